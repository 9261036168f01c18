#pragma once

#include "state/MultiStageBezEnv.h"

#include <cstdint>

namespace murl
{
/** The render-mode word: the bit mask in each voice that names its source
    (sample, oscillator, noise, live input; one or two channels), which
    envelopes run and on which time base, and whether it has a per-note filter.
    Each valid word selects one specialised render kernel; note start composes
    it (compose), the dispatcher looks its kernel up (findRenderKernel).
*/
namespace RenderMode
{
    enum Bits : std::int32_t
    {
        sample = 0x1,                    /**< the source is a sample */
        synth = 0x2,                     /**< an oscillator or noise */
        twoChannels = 0x4,               /**< a stereo sample or a two-channel live input */
        noise = 0x8,                     /**< with synth and one colour bit */
        pinkNoise = 0x10,
        whiteNoise = 0x20,
        brownNoise = 0x40,
        modulationEnvelope = 0x80,       /**< modEnv runs and feeds its routes */
        filterEnvelope = 0x100,          /**< filterEnv runs (only with noteFilter) */
        noteFilter = 0x200,              /**< the voice has a per-note filter */
        volumeOnPlaybackTime = 0x400,    /**< volEnv follows the playback rate */
        filterOnPlaybackTime = 0x800,    /**< only with filterEnvelope */
        modulationOnPlaybackTime = 0x1000, /**< only with modulationEnvelope */
        noVolumeEnvelope = 0x2000,       /**< a sample whose volume envelope has at most one stage */
        sine = 0x4000,
        triangle = 0x8000,
        square = 0x10000,
        saw = 0x20000,
        liveInput = 0x40000              /**< the source is the live input */
    };

    /** The kinds of sound a voice plays. */
    enum class SourceKind
    {
        sample,
        synth,
        liveInput
    };

    /** What the word depends on, as note start has set the voice up. */
    struct Setup
    {
        SourceKind kind = SourceKind::sample;
        /** Stereo sample, or live input with two channels. */
        bool twoChannels = false;
        /** The synth's "osctype" (0 sine, 1 triangle, 2 saw, 3 square, 4 pink,
            5 white, 6 brown noise); unused for other kinds. */
        int oscillatorType = 0;
        /** The voice's envelope copies (never null). */
        const MultiStageBezEnv* volumeEnvelope = nullptr;
        const MultiStageBezEnv* modulationEnvelope = nullptr;
        const MultiStageBezEnv* filterEnvelope = nullptr;
        /** The envelopes' route lists hold at least one route. */
        bool modulationRouted = false;
        bool filterRouted = false;
        /** The voice has a per-note filter. */
        bool hasNoteFilter = false;
    };

    /** True when a routed envelope does anything: more than one stage, or a
        first stage whose target is not 0 (NaN counts as 0). No stages: false. */
    inline bool envelopeIsActive (const MultiStageBezEnv& envelope) noexcept
    {
        if (envelope.stages.empty())
            return false;
        const auto firstTarget = envelope.stages.front().target;
        return envelope.stages.size() > 1 || firstTarget < 0.0 || firstTarget > 0.0;
    }

    /** The word for a voice set up as described. An oscillator type outside
        0 to 6 gives the base word 0x2, which selects no kernel. */
    inline std::int32_t compose (const Setup& s) noexcept
    {
        const auto isSample = s.kind == SourceKind::sample;
        std::int32_t word = 0;

        switch (s.kind)
        {
            case SourceKind::sample:
                word = sample | (s.twoChannels ? twoChannels : 0);
                if (s.volumeEnvelope->stages.size() <= 1)
                    word |= noVolumeEnvelope;
                else if (s.volumeEnvelope->followsPlaybackTime)
                    word |= volumeOnPlaybackTime;
                break;

            case SourceKind::synth:
            {
                constexpr std::int32_t byOscillatorType[] = { synth | sine,  synth | triangle, synth | saw,
                                                              synth | square, synth | noise | pinkNoise,
                                                              synth | noise | whiteNoise, synth | noise | brownNoise };
                word = (s.oscillatorType >= 0 && s.oscillatorType < 7) ? byOscillatorType[s.oscillatorType] : synth;
                break;
            }

            case SourceKind::liveInput:
                word = liveInput | (s.twoChannels ? twoChannels : 0);
                break;
        }

        if (s.modulationRouted && envelopeIsActive (*s.modulationEnvelope))
        {
            word |= modulationEnvelope;
            if (isSample && s.modulationEnvelope->followsPlaybackTime)
                word |= modulationOnPlaybackTime;
        }

        if (s.hasNoteFilter)
        {
            if (s.filterRouted && envelopeIsActive (*s.filterEnvelope))
            {
                word |= filterEnvelope;
                if (isSample && s.filterEnvelope->followsPlaybackTime)
                    word |= filterOnPlaybackTime;
            }
            word |= noteFilter;
        }

        return word;
    }
} // namespace RenderMode
} // namespace murl
