#pragma once

#include "engine/kernels/liveinput/LiveInputReplay.h"
#include "engine/kernels/SourceFrameSteps.h"

#include <atomic>
#include <cstdint>

namespace murl
{
/** The frame of the live-input kernels: one instance per word of
    liveInputRenderWords, the channel count (0x4) and the three feature bits
    fixed at compile time.

    Per sample, in this order: the ring read at the voice's read time (2 ms
    behind its time line, see LiveInputReplay.h) into `voiceLeft` (and ring 1
    into `voiceRight` for two input channels), faded when the voice has been
    cut; the modulation and filter envelopes (0x80, 0x100)
    step and push their levels into their routes; the playback increment
    inc = pitch destination x baseRate; the envelopes take their next speed; a
    filter snapshot every 32 samples of the voice (0x200); the volume
    envelope's level, the gain and the pan; last `position` moves on by inc.
    After the loop: the note filter (0x200, when the voice has one) over
    each channel, the amplitude curve and gains, the mono pan or the stereo
    balance, and the end test (the volume
    envelope has run out). A cut only fades; it does not end the voice.
    Where the voice allows it, the envelopes step and push through the whole
    call before the loop instead, with the same results
    (source_frame::runWithEnvelopes).

    `streamTime` is the stream time in seconds of the call's first sample; the
    rings must already hold the current block. `Voice` is the generator voice.
    Audio thread; allocation-free, lock-free.
*/
template <std::int32_t Mode, typename Voice>
void renderLiveInputVoice (Voice& voice, int numSamples, VoiceRenderContext& context, double streamTime) noexcept
{
    static_assert ((Mode & RenderMode::liveInput) != 0, "not a live-input word");
    constexpr bool filters = (Mode & RenderMode::noteFilter) != 0;
    constexpr bool twoChannels = (Mode & RenderMode::twoChannels) != 0;
    auto* const left = context.voiceLeft.data();
    auto* const right = context.voiceRight.data();

    const auto& sound = *voice.sound;
    const auto soundPan = sound.pan.load (std::memory_order_relaxed);
    const auto& ring = context.liveInput[0];
    const auto endTime = context.liveInputEndTime;
    const auto latency = context.liveInputLatency;
    const auto period = voice.inverseSampleRate;
    const auto cutTime = voice.inputEndTime;

    auto filterStage = source_frame::makeFilterStage (context, sound);

    // The volume envelope runs on real time here, and steps ahead with the others where they may.
    source_frame::runWithEnvelopes<Mode, true> (voice, context, numSamples, [&] (auto envelopesAhead)
    {
        constexpr bool ahead = decltype (envelopesAhead)::value;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto now = streamTime + i * period;
            const auto target = voice.position * period + voice.eventTime - liveInputLag;
            const auto readTime = liveInputReadTime (now, target, period, latency != 0);
            const auto point = liveInputReadPoint (readTime, endTime, voice.sampleRate, voice.startDelay, latency);
            const auto cutGain = liveInputCutGain (readTime, cutTime);
            left[i] = readLiveInput (ring, point) * cutGain;
            if constexpr (twoChannels)
                right[i] = readLiveInput (context.liveInput[1], point) * cutGain;

            const auto increment = source_frame::pushEnvelopesAndTakeIncrement<Mode, ahead> (voice, context, i);

            if constexpr (filters)
                source_frame::snapshotFilter<ahead> (filterStage, voice, context, i);

            source_frame::writeLevelGainAndPan<ahead> (voice, context, i, soundPan);

            voice.position += (double) increment;
        }
    });

    source_frame::finish<Mode> (voice, filterStage, context, numSamples);
}
} // namespace murl
