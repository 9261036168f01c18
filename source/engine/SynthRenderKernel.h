#pragma once

#include "engine/NoiseSources.h"
#include "engine/RenderKernelSteps.h"
#include "engine/RenderMode.h"
#include "engine/SynthOscillators.h"
#include "engine/VoiceFilterStage.h"
#include "engine/VoiceRenderContext.h"

#include <juce_audio_basics/juce_audio_basics.h>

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
    level it ends on.

    `Voice` is the generator voice (the fields it reads are named after it).
    Audio thread; allocation-free, lock-free.
*/
template <std::int32_t Mode, typename Voice>
void renderSynthVoice (Voice& voice, int numSamples, VoiceRenderContext& context) noexcept
{
    static_assert ((Mode & RenderMode::synth) != 0, "not a synth word");
    constexpr bool isNoise = (Mode & RenderMode::noise) != 0;
    constexpr bool runsModulation = (Mode & RenderMode::modulationEnvelope) != 0;
    constexpr bool runsFilterEnvelope = (Mode & RenderMode::filterEnvelope) != 0;
    constexpr bool filters = (Mode & RenderMode::noteFilter) != 0;

    auto* const left = context.voiceLeft.data();
    auto* const ampLevel = context.ampLevel.data();
    auto* const gainCurve = context.gainCurve.data();
    auto* const panCurve = context.panCurve.data();

    const auto& sound = *voice.sound;
    const auto& baseFrequency = voice.synth->frequency;

    NoiseHighpassRuns highpass (voice.noiseHighpass, left);
    VoiceFilterStage filterStage (context, { sound.filterFrequency.load (std::memory_order_relaxed),
                                             sound.filterGain.load (std::memory_order_relaxed),
                                             sound.filterBandwidth.load (std::memory_order_relaxed) });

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

        if constexpr (runsModulation)
            voice.modEnvRoutes.push (voice.modEnv.value (voice.modEnv.step (voice.modEnv.env.rate)));
        if constexpr (runsFilterEnvelope)
            voice.filterEnvRoutes.push (voice.filterEnv.value (voice.filterEnv.step (voice.filterEnv.env.rate)));

        const auto pitchFactor = voice.pitchDest.value * voice.baseRate;

        if constexpr (runsModulation)
            voice.modEnv.env.rate = voice.modEnv.stageSpeed();
        if constexpr (runsFilterEnvelope)
            voice.filterEnv.env.rate = voice.filterEnv.stageSpeed();

        if constexpr (isNoise)
            if (voice.controlCounter == 0)
                highpass.check (i, (double) pitchFactor * baseFrequency.load (std::memory_order_relaxed));

        if constexpr (filters)
            filterStage.snapshot (voice.controlCounter, i, voice.cutoffDest.value, voice.filterGainDest.value,
                                  voice.bandwidthDest.value);
        else if constexpr (isNoise)
            voice.controlCounter = (voice.controlCounter + 1) & 31;

        const auto speed = voice.volEnv.stageSpeed();
        ampLevel[i] = voice.volEnv.value (voice.volEnv.step (speed));
        gainCurve[i] = voice.volumeDest.value * voice.voiceGain;
        panCurve[i] = voice.panDest.value + sound.pan.load (std::memory_order_relaxed);

        if constexpr (! isNoise)
            advanceOscillator (voice.oscillator, pitchFactor, voice.inverseSampleRate,
                               baseFrequency.load (std::memory_order_relaxed));
    }

    if constexpr (isNoise)
        highpass.finish (numSamples);

    if constexpr (filters)
        if (voice.noteFilter != nullptr)
            filterStage.run (*voice.noteFilter, numSamples);

    applyAmpCurve (ampLevel, numSamples);
    if (numSamples > 0)
    {
        juce::FloatVectorOperations::multiply (gainCurve, ampLevel, numSamples);
        juce::FloatVectorOperations::multiply (left, gainCurve, numSamples);
    }
    applyMonoPan (voice, panCurve, left, context.voiceRight.data(), numSamples);

    if (voice.volEnv.env.currentStage == -1)
        voice.finished = true;
}
} // namespace murl
