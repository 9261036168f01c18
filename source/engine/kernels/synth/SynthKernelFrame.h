#pragma once

#include "engine/kernels/SourceFrameSteps.h"
#include "engine/kernels/synth/NoiseSources.h"
#include "engine/kernels/synth/SynthOscillators.h"

#include <atomic>
#include <cstdint>

namespace murl
{
/** The frame of the oscillator and noise kernels: one instance per synth
    render-mode word (synthRenderWords), the source and the three feature bits
    fixed at compile time.

    Per sample, in this order: the source sample into `voiceLeft`; the
    modulation and filter envelopes (0x80, 0x100) step and push their levels
    into their routes, so what those routes move acts in the same sample; the
    pitch factor p = pitch destination x baseRate; the envelopes take their
    next speed; the control step (a noise high-pass check and, with 0x200, a
    filter snapshot when the control counter is 0; the counter runs in noise
    and filter words); the volume envelope's level, the gain and the pan; last
    the oscillator's increment and phase move to the next sample. After the
    loop: the rest of the noise high pass, the note filter on the one channel,
    the amplitude curve and gains, the mono pan onto both outputs, and the end
    test: the voice is finished once its volume envelope has run out, whatever
    level it ends on. Where the voice allows it, the envelopes step and push
    through the whole call before the loop instead, with the same results
    (source_frame::runWithEnvelopes).

    `Voice` is the generator voice (the fields it reads are named after it).
    Audio thread; allocation-free, lock-free.
*/
template <std::int32_t Mode, typename Voice>
void renderSynthVoice (Voice& voice, int numSamples, VoiceRenderContext& context) noexcept
{
    static_assert ((Mode & RenderMode::synth) != 0, "not a synth word");
    constexpr bool isNoise = (Mode & RenderMode::noise) != 0;
    constexpr bool filters = (Mode & RenderMode::noteFilter) != 0;
    auto* const left = context.voiceLeft.data();

    const auto& sound = *voice.sound;
    const auto soundPan = sound.pan.load (std::memory_order_relaxed);
    const auto baseFrequency = voice.synth->frequency.load (std::memory_order_relaxed);

    NoiseHighpassRuns highpass (voice.noiseHighpass, left);
    auto filterStage = source_frame::makeFilterStage (context, sound);

    // The volume envelope runs on real time here, and steps ahead with the others where they may.
    source_frame::runWithEnvelopes<Mode, true> (voice, context, numSamples, [&] (auto envelopesAhead)
    {
        constexpr bool ahead = decltype (envelopesAhead)::value;

        for (int i = 0; i < numSamples; ++i)
        {
            if constexpr (isNoise)
            {
                if constexpr ((Mode & RenderMode::pinkNoise) != 0)
                    left[i] = voice.pinkNoise.nextSample();
                else if constexpr ((Mode & RenderMode::whiteNoise) != 0)
                    left[i] = whiteNoiseSample (voice.noiseRandom);
                else
                    left[i] = brownNoiseSample (voice.noiseRandom, voice.brownNoiseLevel);
                highpass.sampleWritten();
            }
            else
            {
                left[i] = oscillatorSample<Mode> (voice.oscillator);
            }

            const auto pitchFactor = source_frame::pushEnvelopesAndTakeIncrement<Mode, ahead> (voice, context, i);

            if constexpr (isNoise)
                if (voice.controlCounter == 0)
                    highpass.check (i, (double) pitchFactor * baseFrequency);

            if constexpr (filters)
                source_frame::snapshotFilter<ahead> (filterStage, voice, context, i);
            else if constexpr (isNoise)
                voice.controlCounter = (voice.controlCounter + 1) & 31;

            source_frame::writeLevelGainAndPan<ahead> (voice, context, i, soundPan);

            if constexpr (! isNoise)
                advanceOscillator (voice.oscillator, pitchFactor, voice.inverseSampleRate, baseFrequency);
        }
    });

    if constexpr (isNoise)
        highpass.finish (numSamples);

    source_frame::finish<Mode> (voice, filterStage, context, numSamples);
}
} // namespace murl
