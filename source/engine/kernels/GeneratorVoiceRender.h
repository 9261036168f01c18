#pragma once

#include "engine/voice/GeneratorVoice.h"
#include "engine/kernels/RenderKernelSteps.h"
#include "engine/kernels/RenderKernelTable.h"
#include "engine/voice/RenderMode.h"
#include "engine/kernels/sample/SampleKernelSteps.h"
#include "engine/kernels/SourceFrameSteps.h"
#include "engine/voice/VoiceFilterStage.h"
#include "engine/voice/VoiceRenderContext.h"

#include <array>
#include <atomic>
#include <iterator>
#include <limits>
#include <utility>

/*  The body of the render kernel family, GeneratorVoice::render<Mode>.

    Only the source files that instantiate a family's kernels include this
    header. The template argument is the voice's render-mode word; its bits
    switch the optional steps on or off at compile time, so every instance is
    one straight per-sample loop:

    per sample  source position; modulation and filter envelope steps
                pushing into their routes; playback increment and the
                envelopes' next speeds; filter snapshot; volume envelope
                level into ampLevel; gain into gainCurve; pan into
                panCurve; position advance.
    after       the source read at those positions (with fades) into
                voiceLeft (a two-channel sample: channel 1 into voiceRight);
                filter runs over the source channels; amplitude curve of
                ampLevel; the source channels x gain x curve; pan into
                voiceLeft / voiceRight (a two-channel source through the pan
                matrix); the volume envelope's end test.

    A word without a running envelope (no volume, modulation or filter
    envelope) moves no destination inside the loop: its level, gain, pan and
    playback increment are read once, no curves are written, and the tail
    applies them as single values (applySteadyGainAndPan, same results).

    When the envelopes on real time cannot be moved by what the loop pushes
    (GeneratorVoice::envelopesStepAhead), they step through the whole call
    before the loop, their levels are pushed for the whole call a
    destination at a time, and the loop reads each sample's destination
    values from the context (source_frame::runWithEnvelopes): the same values
    as pushing sample by sample, without each sample's curve steps and
    conversions waiting behind the previous sample's.

    A kernel writes voiceLeft and voiceRight from 0 to numSamples - 1 and
    reports the voice's end only through `finished`; fading, mixing and
    retiring belong to the dispatcher.

    The body renders samples of one or two channels (SampleSource); the other
    sources join it with their own source step, chosen at compile time by the
    word's source bits. A two-channel source is filtered on both channels and
    mixed through the full pan matrix (applyGainAndPan).
*/

namespace murl
{
namespace render_kernel_detail
{
    template <std::int32_t Mode>
    constexpr bool has (std::int32_t bits) noexcept
    {
        return (Mode & bits) == bits;
    }

    /** What a sample kernel reads of its sample for one call: the first
        `numChannels` channels, the end of the active range and the fades. A
        voice without audio (or with fewer channels) reads as a sample that
        has already ended. */
    template <int numChannels>
    struct SampleSource
    {
        SampleSource (const TriggerSample* sample, const TriggerSample::SampleAudio* audio) noexcept
        {
            if (sample == nullptr || audio == nullptr || audio->audio.getNumChannels() < numChannels)
                return;

            const auto range = sample->getPlaybackRange (*audio);
            for (int c = 0; c < numChannels; ++c)
                channels[c] = audio->audio.getReadPointer (c);
            activeEnd = (double) range.activeEnd;
            fadeInEnd = range.fadeInEnd;
            fadeOutStart = range.fadeOutStart;
            fadeInSlope = range.fadeInSlope;
            fadeOutSlope = range.fadeOutSlope;
        }

        /** The faded frames at the call's `numSamples` playback positions
            into the context's voice channels; false (and zeros from there)
            once a position is at or past the end of the range. */
        bool readAll (VoiceRenderContext& context, int numSamples) const noexcept
        {
            float* const out[2] = { context.voiceLeft.data(), context.voiceRight.data() };
            return readSampleBlock<numChannels> (channels, *this, context.readPosition.data(), numSamples, out,
                                                 context.readIndex.data(), context.readFraction.data());
        }

        const float* channels[(std::size_t) numChannels] = {};
        double activeEnd = -std::numeric_limits<double>::infinity();
        double fadeInEnd = 0.0, fadeOutStart = 0.0;
        float fadeInSlope = 1.0f, fadeOutSlope = 1.0f;
    };
} // namespace render_kernel_detail

template <std::int32_t Mode>
void GeneratorVoice::render (int numSamples, VoiceRenderContext& context) noexcept
{
    using namespace render_kernel_detail;
    namespace bits = RenderMode;

    static_assert (has<Mode> (bits::sample), "this body renders samples");

    constexpr bool filters = has<Mode> (bits::noteFilter);
    constexpr bool runsVolEnv = ! has<Mode> (bits::noVolumeEnvelope);
    constexpr int numChannels = has<Mode> (bits::twoChannels) ? 2 : 1;
    // Without a running envelope nothing in the loop moves a destination, so
    // the level, gain, pan and playback increment hold for the whole call.
    constexpr bool steady = ! runsVolEnv && ! has<Mode> (bits::modulationEnvelope)
                            && ! has<Mode> (bits::filterEnvelope);

    const SampleSource<numChannels> source (sample, sampleAudio.get());
    const auto soundPan = sound->pan.load (std::memory_order_relaxed);

    auto filterStage = source_frame::makeFilterStage (context, *sound);

    // Read before the loop's stores, which the compiler cannot tell from the destination.
    const auto steadyIncrement = pitchDest.value * baseRate;

    auto* const ampLevel = context.ampLevel.data();
    auto* const gainCurve = context.gainCurve.data();
    auto* const panCurve = context.panCurve.data();

    auto* const readPosition = context.readPosition.data();

    // Envelopes on real time may step through the whole call first (see
    // runWithEnvelopes); on playback time they need each sample's increment.
    constexpr bool volumeAhead = runsVolEnv && ! has<Mode> (bits::volumeOnPlaybackTime);

    source_frame::runWithEnvelopes<Mode, volumeAhead> (*this, context, numSamples, [&] (auto envelopesAhead)
    {
        constexpr bool ahead = decltype (envelopesAhead)::value;

        for (int i = 0; i < numSamples; ++i)
        {
            // 1. Source position; the source is read for all of them after the loop.
            const auto p = position;
            readPosition[i] = p;

            // 2 - 4. Routed envelopes (unless pushed ahead), playback increment
            // and the routed envelopes' next speeds; nothing moves when steady.
            const auto increment = steady ? steadyIncrement
                                          : source_frame::pushEnvelopesAndTakeIncrement<Mode, ahead> (*this, context, i);

            // 5. Filter control snapshot.
            if constexpr (filters)
                source_frame::snapshotFilter<ahead> (filterStage, *this, context, i);

            // 6. Volume envelope.
            if constexpr (runsVolEnv && ! (ahead && volumeAhead))
            {
                const auto speed = volEnv.stageSpeed();
                const auto shape = volEnv.step (has<Mode> (bits::volumeOnPlaybackTime) ? (double) (increment * speed)
                                                                                 : (double) speed);
                ampLevel[i] = volEnv.value (shape);
            }
            else if constexpr (! runsVolEnv && ! steady)
            {
                ampLevel[i] = volEnv.levelDests[0].value;
            }

            // 7 - 9.
            if constexpr (! steady)
            {
                gainCurve[i] = source_frame::valueAfterPushes<ahead> (volumeDest, context.volumeValue, i) * voiceGain;
                panCurve[i] = source_frame::valueAfterPushes<ahead> (panDest, context.panValue, i) + soundPan;
            }
            position = p + (double) increment;
        }
    });

    // The reads share their divisions across samples, so they run as one pass.
    if (! source.readAll (context, numSamples))
        finished = true;

    // 10. The filter works on the faded sample, before any gain.
    if constexpr (filters)
        filterStage.run (*noteFilter, numSamples, numChannels);

    // 11 - 13.
    if constexpr (steady)
        applySteadyGainAndPan<numChannels> (*this, context, numSamples, volEnv.levelDests[0].value,
                                            volumeDest.value * voiceGain, panDest.value + soundPan);
    else
        applyGainAndPan<numChannels> (*this, context, numSamples);

    // 14. A volume envelope that ran out at level 0 ends the voice.
    if (volEnv.hasEndedSilent())
        finished = true;
}

//==============================================================================
namespace render_kernel_detail
{
    template <std::int32_t Mode, bool withStreamTime>
    void invokeKernel (GeneratorVoice& voice, int numSamples, VoiceRenderContext& context,
                       double streamTime) noexcept
    {
        if constexpr (withStreamTime)
            voice.render<Mode> (numSamples, context, streamTime);
        else
            voice.render<Mode> (numSamples, context);
    }

    template <const auto& words, bool withStreamTime, std::size_t... index>
    constexpr auto makeEntries (std::index_sequence<index...>) noexcept
    {
        return std::array<RenderKernelEntry, sizeof...(index)> {
            RenderKernelEntry { words[index], &invokeKernel<words[index], withStreamTime> }...
        };
    }
} // namespace render_kernel_detail

/** The kernels of a family's constexpr word table, one instance per word, in
    table order. `withStreamTime` for the live-input kernels, whose render
    takes the span's stream time. Call it in the family's own source file. */
template <const auto& words, bool withStreamTime = false>
constexpr auto makeRenderKernelTable() noexcept
{
    return render_kernel_detail::makeEntries<words, withStreamTime> (std::make_index_sequence<std::size (words)>());
}
} // namespace murl
