#pragma once

#include "engine/LiveInputReplay.h"
#include "engine/RenderKernelSteps.h"
#include "engine/RenderMode.h"
#include "engine/VoiceFilterStage.h"
#include "engine/VoiceRenderContext.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace murl
{
/** The frame of the live-input kernels for one input channel: one instance per
    word of liveInputRenderWords without 0x4, the three feature bits fixed at
    compile time.

    Per sample, in this order: the ring read at the voice's read time (2 ms
    behind its time line, see LiveInputReplay.h) into `voiceLeft`, faded when
    the voice has been cut; the modulation and filter envelopes (0x80, 0x100)
    step and push their levels into their routes; the playback increment
    inc = pitch destination x baseRate; the envelopes take their next speed; a
    filter snapshot every 32 samples of the voice (0x200); the volume
    envelope's level, the gain and the pan; last `position` moves on by inc.
    After the loop: the note filter (0x200, when the voice has one), the
    amplitude curve and gains, the mono pan, and the end test (the volume
    envelope has run out). A cut only fades; it does not end the voice.

    `streamTime` is the stream time in seconds of the call's first sample; the
    rings must already hold the current block. `Voice` is the generator voice.
    Audio thread; allocation-free, lock-free.
*/
template <std::int32_t Mode, typename Voice>
void renderLiveInputVoice (Voice& voice, int numSamples, VoiceRenderContext& context, double streamTime) noexcept
{
    static_assert ((Mode & RenderMode::liveInput) != 0, "not a live-input word");
    static_assert ((Mode & RenderMode::twoChannels) == 0, "one input channel only");
    constexpr bool runsModulation = (Mode & RenderMode::modulationEnvelope) != 0;
    constexpr bool runsFilterEnvelope = (Mode & RenderMode::filterEnvelope) != 0;
    constexpr bool filters = (Mode & RenderMode::noteFilter) != 0;

    auto* const left = context.voiceLeft.data();
    auto* const ampLevel = context.ampLevel.data();
    auto* const gainCurve = context.gainCurve.data();
    auto* const panCurve = context.panCurve.data();

    const auto& sound = *voice.sound;
    const auto& ring = context.liveInput[0];
    const auto endTime = context.liveInputEndTime;
    const auto latency = context.liveInputLatency;
    const auto period = voice.inverseSampleRate;
    const auto cutTime = voice.inputEndTime;

    VoiceFilterStage filterStage (context, { sound.filterFrequency.load (std::memory_order_relaxed),
                                             sound.filterGain.load (std::memory_order_relaxed),
                                             sound.filterBandwidth.load (std::memory_order_relaxed) });

    for (int i = 0; i < numSamples; ++i)
    {
        const auto now = streamTime + i * period;
        const auto target = voice.position * period + voice.eventTime - liveInputLag;
        const auto readTime = liveInputReadTime (now, target, period, latency != 0);
        const auto point = liveInputReadPoint (readTime, endTime, voice.sampleRate, voice.startDelay, latency);
        left[i] = readLiveInput (ring, point) * liveInputCutGain (readTime, cutTime);

        if constexpr (runsModulation)
            voice.modEnvRoutes.push (voice.modEnv.value (voice.modEnv.step (voice.modEnv.env.rate)));
        if constexpr (runsFilterEnvelope)
            voice.filterEnvRoutes.push (voice.filterEnv.value (voice.filterEnv.step (voice.filterEnv.env.rate)));

        const auto increment = voice.pitchDest.value * voice.baseRate;

        if constexpr (runsModulation)
            voice.modEnv.env.rate = voice.modEnv.stageSpeed();
        if constexpr (runsFilterEnvelope)
            voice.filterEnv.env.rate = voice.filterEnv.stageSpeed();

        if constexpr (filters)
            filterStage.snapshot (voice.controlCounter, i, voice.cutoffDest.value, voice.filterGainDest.value,
                                  voice.bandwidthDest.value);

        const auto speed = voice.volEnv.stageSpeed();
        ampLevel[i] = voice.volEnv.value (voice.volEnv.step (speed));
        gainCurve[i] = voice.volumeDest.value * voice.voiceGain;
        panCurve[i] = voice.panDest.value + sound.pan.load (std::memory_order_relaxed);

        voice.position += (double) increment;
    }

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
