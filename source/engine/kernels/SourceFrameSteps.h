#pragma once

#include "engine/modulation/EnvelopeRunner.h"
#include "engine/modulation/RouteLevelRuns.h"
#include "engine/kernels/RenderKernelSteps.h"
#include "engine/voice/RenderMode.h"
#include "engine/voice/VoiceFilterStage.h"
#include "engine/voice/VoiceRenderContext.h"

#include <atomic>
#include <cstdint>
#include <iterator>
#include <type_traits>

namespace murl
{
/** Steps that the render kernels share around their own source step. The
    filter stage, the envelope steps and pushes (per sample, or for the whole
    call ahead of the loop: runWithEnvelopes) and the envelopes' next speeds
    serve every kernel (the sample body too); the level, gain and pan step and
    finish() the frames of the oscillator, noise and live-input kernels.
    `Mode` is the kernel's render-mode word (its 0x80, 0x100 and 0x200 bits
    switch steps on, 0x1000 and 0x800 put the envelopes on playback time; 0x4
    means the source filled two channels), `Voice` the generator voice. Audio
    thread, allocation-free.
*/
namespace source_frame
{
    /** The filter stage of one call, with the sound's filter settings as they are now. */
    template <typename Sound>
    inline VoiceFilterStage makeFilterStage (VoiceRenderContext& context, const Sound& sound) noexcept
    {
        return VoiceFilterStage (context, { sound.filterFrequency.load (std::memory_order_relaxed),
                                            sound.filterGain.load (std::memory_order_relaxed),
                                            sound.filterBandwidth.load (std::memory_order_relaxed) });
    }

    /** The modulation (0x80) and filter (0x100) envelopes step at the speed
        they hold and push their levels into their routes, so the
        destinations those routes feed are current for the rest of the sample. */
    template <std::int32_t Mode, typename Voice>
    inline void pushEnvelopes (Voice& voice) noexcept
    {
        if constexpr ((Mode & RenderMode::modulationEnvelope) != 0)
            voice.modEnvRoutes.push (voice.modEnv.value (voice.modEnv.step (voice.modEnv.env.rate)));
        if constexpr ((Mode & RenderMode::filterEnvelope) != 0)
            voice.filterEnvRoutes.push (voice.filterEnv.value (voice.filterEnv.step (voice.filterEnv.env.rate)));
    }

    /** The envelopes stepped ahead of a call's loop (see
        GeneratorVoice::envelopesStepAhead), for kernels whose routed
        envelopes run on real time: the modulation (0x80) and filter (0x100)
        envelopes step through all `numSamples` samples into the context's
        envelope level arrays, each taking its next speed as the loop would,
        and with `volumeToo` the volume envelope steps into ampLevel. Their
        curve steps then follow each other closely instead of waiting behind
        every sample's pushes; followSteppedLevels pushes the stored levels and
        the results are the same. */
    template <std::int32_t Mode, bool volumeToo, typename Voice>
    inline void stepEnvelopesAhead (Voice& voice, VoiceRenderContext& context, int numSamples) noexcept
    {
        auto* const modulationLevel = context.modulationEnvelopeLevel.data();
        auto* const filterLevel = context.filterEnvelopeLevel.data();
        auto* const ampLevel = context.ampLevel.data();

        for (int i = 0; i < numSamples; ++i)
        {
            if constexpr ((Mode & RenderMode::modulationEnvelope) != 0)
            {
                modulationLevel[i] = voice.modEnv.value (voice.modEnv.step (voice.modEnv.env.rate));
                voice.modEnv.env.rate = (double) voice.modEnv.stageSpeed();
            }
            if constexpr ((Mode & RenderMode::filterEnvelope) != 0)
            {
                filterLevel[i] = voice.filterEnv.value (voice.filterEnv.step (voice.filterEnv.env.rate));
                voice.filterEnv.env.rate = (double) voice.filterEnv.stageSpeed();
            }
            if constexpr (volumeToo)
            {
                const auto speed = voice.volEnv.stageSpeed();
                ampLevel[i] = voice.volEnv.value (voice.volEnv.step ((double) speed));
            }
        }
    }

    /** After stepEnvelopesAhead: pushes the stored levels of the whole call
        and writes the values the voice's gain, pitch, cutoff, filter gain,
        bandwidth and pan destinations hold after each sample's pushes into
        the context's value arrays. A destination at a time (RouteLevelRuns)
        where that gives the sample-by-sample results, else sample by sample. */
    template <std::int32_t Mode, typename Voice>
    inline void followSteppedLevels (Voice& voice, VoiceRenderContext& context, int numSamples) noexcept
    {
        RouteLevelRun runs[2];
        int numRuns = 0;
        if constexpr ((Mode & RenderMode::modulationEnvelope) != 0)
            runs[numRuns++] = { &voice.modEnvRoutes, context.modulationEnvelopeLevel.data() };
        if constexpr ((Mode & RenderMode::filterEnvelope) != 0)
            runs[numRuns++] = { &voice.filterEnvRoutes, context.filterEnvelopeLevel.data() };

        ModulationDestination* const destinations[] { &voice.volumeDest, &voice.pitchDest, &voice.cutoffDest,
                                                      &voice.filterGainDest, &voice.bandwidthDest, &voice.panDest };
        float* const values[] { context.volumeValue.data(), context.pitchValue.data(), context.cutoffValue.data(),
                                context.filterGainValue.data(), context.bandwidthValue.data(), context.panValue.data() };
        constexpr int numDestinations = (int) std::size (destinations);

        if (RouteLevelRuns::follow (runs, numRuns, destinations, values, numDestinations, numSamples))
            return;

        for (int i = 0; i < numSamples; ++i)
        {
            for (int r = 0; r < numRuns; ++r)
                runs[r].list->push (runs[r].levels[i]);
            for (int k = 0; k < numDestinations; ++k)
                values[k][i] = destinations[k]->value;
        }
    }

    /** Runs a kernel's per-sample loop, `loop (ahead)` with `ahead` a
        std::bool_constant. True when the envelopes stepped through the call
        first (stepEnvelopesAhead, then followSteppedLevels): the word's routed
        envelopes run on real time and the voice allows it
        (GeneratorVoice::envelopesStepAhead); the loop then reads each
        sample's destination values with valueAfterPushes and neither steps
        nor pushes. False when the loop steps and pushes the envelopes itself
        (pushEnvelopes, takeEnvelopeSpeeds), as it does for a word without
        routed envelopes. `volumeToo`: the volume envelope runs on real time
        and steps ahead with them. */
    template <std::int32_t Mode, bool volumeToo, typename Voice, typename Loop>
    inline void runWithEnvelopes (Voice& voice, VoiceRenderContext& context, int numSamples, Loop&& loop) noexcept
    {
        constexpr bool routed = (Mode & (RenderMode::modulationEnvelope | RenderMode::filterEnvelope)) != 0;
        constexpr bool onRealTime = (Mode & (RenderMode::modulationOnPlaybackTime | RenderMode::filterOnPlaybackTime)) == 0;

        // A volume envelope alone gains nothing from stepping ahead: nothing
        // else in the loop waits for it.
        if constexpr (routed && onRealTime)
        {
            if (voice.envelopesStepAhead)
            {
                stepEnvelopesAhead<Mode, volumeToo> (voice, context, numSamples);
                followSteppedLevels<Mode> (voice, context, numSamples);
                loop (std::true_type {});
                return;
            }
        }
        loop (std::false_type {});
    }

    /** A destination's value in sample i after that sample's pushes: the one
        followed ahead (`ahead`), else the destination's own. */
    template <bool ahead>
    inline float valueAfterPushes (const ModulationDestination& destination, const AlignedVector<float>& followed,
                                   int i) noexcept
    {
        if constexpr (ahead)
            return followed[(size_t) i];
        else
            return destination.value;
    }

    /** Sample i's filter control snapshot (see VoiceFilterStage::snapshot),
        of the cutoff, gain and bandwidth destinations after its pushes. */
    template <bool ahead, typename Voice>
    inline void snapshotFilter (VoiceFilterStage& stage, Voice& voice, const VoiceRenderContext& context, int i) noexcept
    {
        stage.snapshot (voice.controlCounter, i, valueAfterPushes<ahead> (voice.cutoffDest, context.cutoffValue, i),
                        valueAfterPushes<ahead> (voice.filterGainDest, context.filterGainValue, i),
                        valueAfterPushes<ahead> (voice.bandwidthDest, context.bandwidthValue, i));
    }

    /** The speed of a routed envelope's next step: its stage speed, times the
        playback increment on playback time. */
    template <bool onPlaybackTime>
    inline void takeNextSpeed (EnvelopeRunner& runner, float increment) noexcept
    {
        const auto speed = runner.stageSpeed();
        runner.env.rate = onPlaybackTime ? (double) (increment * speed) : (double) speed;
    }

    /** Those envelopes take the speed of their next step: real time, or
        playback time (0x1000, 0x800: only sample words carry them) with the
        sample's playback `increment`. */
    template <std::int32_t Mode, typename Voice>
    inline void takeEnvelopeSpeeds (Voice& voice, float increment) noexcept
    {
        if constexpr ((Mode & RenderMode::modulationEnvelope) != 0)
            takeNextSpeed<(Mode & RenderMode::modulationOnPlaybackTime) != 0> (voice.modEnv, increment);
        if constexpr ((Mode & RenderMode::filterEnvelope) != 0)
            takeNextSpeed<(Mode & RenderMode::filterOnPlaybackTime) != 0> (voice.filterEnv, increment);
    }

    /** Sample i's routed envelopes, stepped and pushed now unless they were
        `ahead`, then its playback increment (pitch destination x baseRate),
        which the envelopes' next speeds take (takeEnvelopeSpeeds). */
    template <std::int32_t Mode, bool ahead, typename Voice>
    inline float pushEnvelopesAndTakeIncrement (Voice& voice, const VoiceRenderContext& context, int i) noexcept
    {
        if constexpr (! ahead)
            pushEnvelopes<Mode> (voice);
        const auto increment = valueAfterPushes<ahead> (voice.pitchDest, context.pitchValue, i) * voice.baseRate;
        if constexpr (! ahead)
            takeEnvelopeSpeeds<Mode> (voice, increment);
        return increment;
    }

    /** The volume envelope steps in real time (unless it stepped `ahead`);
        sample i's envelope level, gain (volume destination x voiceGain) and
        pan (pan destination + the sound's pan) go into the workspace's curves. */
    template <bool ahead, typename Voice>
    inline void writeLevelGainAndPan (Voice& voice, VoiceRenderContext& context, int i, float soundPan) noexcept
    {
        if constexpr (! ahead)
        {
            const auto speed = voice.volEnv.stageSpeed();
            context.ampLevel[(size_t) i] = voice.volEnv.value (voice.volEnv.step (speed));
        }
        context.gainCurve[(size_t) i] = valueAfterPushes<ahead> (voice.volumeDest, context.volumeValue, i) * voice.voiceGain;
        context.panCurve[(size_t) i] = valueAfterPushes<ahead> (voice.panDest, context.panValue, i) + soundPan;
    }

    /** After the loop: the note filter's runs over the source's channels
        (0x200, when the voice has a filter), the amplitude curve and gains,
        then the mono pan of a one-channel source onto both outputs or the
        balance of a two-channel one, and the end test: finished once the
        volume envelope has run out, whatever level it ends on. */
    template <std::int32_t Mode, typename Voice>
    inline void finish (Voice& voice, VoiceFilterStage& filterStage, VoiceRenderContext& context,
                        int numSamples) noexcept
    {
        constexpr int channels = (Mode & RenderMode::twoChannels) != 0 ? 2 : 1;

        if constexpr ((Mode & RenderMode::noteFilter) != 0)
            if (voice.noteFilter != nullptr)
                filterStage.run (*voice.noteFilter, numSamples, channels);

        applyGainAndPan<channels> (voice, context, numSamples);

        if (voice.volEnv.env.currentStage == -1)
            voice.finished = true;
    }
} // namespace source_frame
} // namespace murl
