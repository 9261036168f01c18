/*
 * Plays synth and live input sounds the way the engine does, from note start to the retired voice.
 * Starting a voice on a published sound settles its render word, the dispatcher finds the kernel
 * for that word, and renderVoices mixes the result into the context, from which it is read back.
 * Voices that have ended move from the active list to the free list. The fixture's voice, lists
 * and output buffers are reused within a test, so they are reset where a test plays several notes.
 */
#include "engine/kernels/KernelTestSounds.h"

#include "engine/sound/InputSound.h"
#include "engine/kernels/liveinput/LiveInputRenderKernels.h"
#include "engine/voice/RenderDispatcher.h"
#include "engine/kernels/synth/SynthOscillators.h"
#include "engine/kernels/synth/SynthRenderKernels.h"
#include "engine/sound/TriggerSynth.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace murl
{
namespace
{
    using namespace kernel_test;

    TEST (SynthVoiceRender, EveryOscillatorNoiseAndLiveInputWordHasItsKernel)
    {
        for (const auto word : synthRenderWords)
            EXPECT_NE (findRenderKernel (word), nullptr) << std::hex << word;
        for (const auto word : liveInputRenderWords)
            EXPECT_NE (findRenderKernel (word), nullptr) << std::hex << word;

        // The family must list its words in table order, not just contain them.
        const auto family = synthRenderKernels();
        ASSERT_EQ (family.size(), std::size (synthRenderWords));
        for (size_t k = 0; k < family.size(); ++k)
            EXPECT_EQ (family[k].word, synthRenderWords[k]);
    }

    /** A synth sound of oscillator type `type` whose volume envelope rises over
        10 ms and falls back to 0 over 10 ms. */
    TriggerSynth::Ptr makeSynth (int type, double frequency)
    {
        // The envelopes belong to the shape, which is edited and then published before a voice
        // starts on the sound; type and frequency are set on the sound directly.
        TriggerSynth::Ptr synth (new TriggerSynth (0));
        auto& shape = synth->editShape();
        setEnvelope (shape.volumeEnvelope, { 0.0, 1.0, 0.0 });
        setEnvelope (shape.modEnvelope, { 0.0 });
        setEnvelope (shape.filterEnvelope, { 0.0 });
        synth->publishShape();
        synth->oscType = type;
        synth->frequency = frequency;
        return synth;
    }

    struct SynthVoiceRenderTest : ::testing::Test
    {
        SynthVoiceRenderTest()
        {
            context.prepare (512, 0, 4096);
            // Room is reserved up front so that moving a retired voice to the free list does not
            // allocate inside the counted section.
            active.reserve (4);
            freeList.reserve (4);
        }

        /** Renders spans of 256 samples into `out` until the voice is retired
            (at most `maxSpans`). */
        void playOut (int maxSpans)
        {
            // Cleared because the buffer is reused: if the voice ends early, the spans that are
            // not rendered must read as silence and not as the previous note.
            std::fill (out.begin(), out.end(), 0.0f);
            for (int span = 0; span < maxSpans && ! active.empty(); ++span)
            {
                // Each span passes its own start time, span * 256 / rate, so the voice sees
                // continuous time.
                renderVoices (active, freeList, 0, 256, span * 256.0 / rate, context);
                context.readDelayedStereo (out.data() + span * 256, right.data(), 256);
            }
        }

        // `out` holds eight spans, which is the limit for `maxSpans`. `right` holds a single span
        // and is overwritten each time.
        std::vector<float> out = std::vector<float> (8 * 256), right = std::vector<float> (256);

        VoiceRenderContext context;
        PreparedVoice voice;
        std::vector<GeneratorVoice*> active, freeList;
    };

    // For each type the composed word must be in the table, the voice must be retired, rendering
    // must not allocate, and something must be heard.
    TEST_F (SynthVoiceRenderTest, EachOscillatorTypePlaysUntilItsEnvelopeEndsAndIsRetired)
    {
        for (int type = 0; type < 7; ++type)
        {
            const auto synth = makeSynth (type, 440.0);
            start (voice, *synth);
            ASSERT_NE (std::find (std::begin (synthRenderWords), std::end (synthRenderWords), voice.renderMode),
                       std::end (synthRenderWords))
                << type;

            active = { &voice };
            // Emptied for each type, because the test expects exactly one retired voice
            // afterwards.
            freeList.clear();
            EXPECT_NO_ALLOCATION ({ playOut (8); });

            EXPECT_TRUE (active.empty()) << type; // 20 ms of envelope: gone after 4 spans
            EXPECT_EQ (freeList.size(), 1u) << type;
            // The largest value by magnitude, so a peak on the negative side counts as well.
            const auto peak = std::abs (*std::max_element (out.begin(), out.end(), [] (float a, float b) {
                return std::abs (a) < std::abs (b);
            }));
            EXPECT_GT (peak, 0.01f) << type;
        }
    }

    TEST_F (SynthVoiceRenderTest, ASineVoiceIsTheFastSineUnderItsEnvelope)
    {
        const auto synth = makeSynth (0, 441.0);
        // Replaces the envelope from makeSynth by a constant level of 1 for one second, far longer
        // than the single span. The change has to be published again before the note starts.
        setEnvelope (synth->editShape().volumeEnvelope, { 1.0, 1.0 }, 1000.0);
        synth->publishShape();
        start (voice, *synth);
        active = { &voice };
        playOut (1);

        // Level 1 throughout, pan 0, gain 1: the oscillator's own samples, the
        // first at the start phase 0.25 with the increment the voice held.
        PolyBLEP twin;
        twin.phase = 0.25;
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ (out[(size_t) i], fastSine (twin.phase)) << i;
            advanceOscillator (twin, 1.0f, 1.0 / rate, 441.0);
        }
    }

    // Two voices started on the same sound must not share or repeat a noise sequence, or layered
    // hits would just add up to a louder copy.
    TEST_F (SynthVoiceRenderTest, TwoVoicesOnOneNoiseSoundPlayDifferentNoise)
    {
        for (const auto type : { 4, 5, 6 })
        {
            const auto synth = makeSynth (type, 100.0);
            PreparedVoice other;
            start (voice, *synth);
            start (other, *synth);

            std::vector<float> first (256), second (256);
            for (auto* v : { static_cast<GeneratorVoice*> (&voice), static_cast<GeneratorVoice*> (&other) })
            {
                // Calls the kernel directly, without the mix, so each voice's raw output can be
                // copied from the context before the other overwrites it.
                findRenderKernel (v->renderMode) (*v, 256, context, 0.0);
                std::copy_n (context.voiceLeft.data(), 256, (v == &voice ? first : second).begin());
            }
            EXPECT_NE (first, second) << type;
        }
    }

    // The expected signal is the ring read 2 ms behind the note's time. Since the input is a ramp,
    // each output value tells directly which ring position was read.
    TEST_F (SynthVoiceRenderTest, ALiveInputVoiceReplaysTheInputRing)
    {
        InputSound::Ptr input (new InputSound (0));
        auto& shape = input->editShape();
        setEnvelope (shape.volumeEnvelope, { 1.0, 1.0 }, 1000.0);
        setEnvelope (shape.modEnvelope, { 0.0 });
        setEnvelope (shape.filterEnvelope, { 0.0 });
        input->publishShape();

        // 4096 samples of input, a slow ramp, written up to stream time 1 s.
        auto& ring = context.liveInput[0];
        for (int k = 0; k < ring.capacity; ++k)
            ring.data[(size_t) k] = (float) k / 4096.0f;
        ring.writePosition = 0;
        // A full ring with write position 0 has its oldest sample at index 0. With the end time at
        // capacity / rate, index k stands for stream time k / rate.
        ring.filled = ring.capacity;
        context.liveInputEndTime = ring.capacity / rate;
        context.liveInputLatency = 0;

        // A hit at full level: the level routes add 0 dB.
        std::array<float, ModulationEngine::numSources> values {};
        values[ModulationEngine::levelAbsolute] = 1.0f;
        values[ModulationEngine::levelAbsoluteUnscaled] = 1.0f;
        // The note starts at 0.05 s, the same time that is passed to renderVoices, so the first
        // rendered sample is the first of the note.
        voice.startNote (input.get(), 0.0, rate, 0, 0, false, 1.0f, 1.0f, 0.05, 1, values.data());
        EXPECT_EQ (voice.renderMode, 0x40000);
        active = { &voice };
        std::vector<float> replayLeft (64), replayRight (64);
        renderVoices (active, freeList, 0, 64, 0.05, context);
        context.readDelayedStereo (replayLeft.data(), replayRight.data(), 64);

        for (int i = 0; i < 64; ++i)
        {
            const auto readSample = (0.05 + i / rate - 0.002) * rate;
            // One ring sample is a step of 1 / 4096, about 0.00024, so the tolerance of 0.00001
            // allows a position error of about 0.04 samples.
            ASSERT_NEAR (replayLeft[(size_t) i], readSample / 4096.0, 1.0e-5) << i;
            ASSERT_EQ (replayRight[(size_t) i], replayLeft[(size_t) i]);
        }
    }
} // namespace
} // namespace murl
