/*
 * Renders synth notes through the kernels of the synthRenderWords table and checks the samples and
 * the state left in the voice. The first fixture walks the whole table with strongly modulated
 * notes; the second renders single words with flat envelopes, so that output can be compared
 * exactly with twins stepped by hand. A note has to be started on a voice before it is rendered,
 * and the voice then carries its state from call to call. The kernels write into the fixture's one
 * shared context from index 0, so each result has to be read or copied before the next call.
 */
#include "engine/kernels/SynthKernelTestVoice.h"

#include "engine/kernels/synth/SynthKernelFrame.h"
#include "engine/kernels/synth/SynthRenderKernels.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace murl
{
namespace
{
    using drumvex3::test::makeEnvelope;
    using drumvex3::test::makeRule;
    using Voice = drumvex3::test::SynthKernelTestVoice;
    using Kernel = void (*) (Voice&, int, VoiceRenderContext&) noexcept;

    // The words are template arguments, so the table is unrolled at compile time into one kernel
    // per word. The order is kept: kernels[k] renders synthRenderWords[k], which the tests rely on
    // when they pair the two by index.
    template <size_t... k>
    constexpr auto makeKernels (std::index_sequence<k...>)
    {
        return std::array<Kernel, sizeof...(k)> { &renderSynthVoice<synthRenderWords[k], Voice>... };
    }
    // The length comes from the table itself, so a word added there is tested here without further
    // changes.
    constexpr auto kernels = makeKernels (std::make_index_sequence<std::size (synthRenderWords)>());

    struct Rendered
    {
        // The samples of all calls joined together, so that notes rendered in different block
        // sizes can be compared as a whole.
        std::vector<float> left, right;
        // The voice's state after the last call, not the position at which it ended.
        bool finished = false;
    };

    /** A note of word `index`'s kernel: pitch and cutoff modulated by their
        envelopes, a volume envelope that ends before the note does, rendered
        in calls of the given sizes (cycled) for `total` samples. */
    struct SynthKernelTest : ::testing::Test
    {
        // The longest single call in these tests is 1000 samples, which has to fit in the prepared
        // 1024.
        SynthKernelTest() { context.prepare (1024, 0, 0); }

        void startNote (Voice& voice, std::int32_t word, double frequency = 2000.0)
        {
            // Lasts 3 + 6 + 8 = 17 ms, which is 816 samples at 48 kHz, so a render of 1000 samples
            // runs past the end of the note.
            const auto vol = makeEnvelope ({ { 0.0, 0.0 }, { 3.0, 1.0 }, { 6.0, 0.6 }, { 8.0, 0.0 } });
            // Ends after 15 ms (720 samples) and the filter envelope after 7 ms (336 samples), so
            // the three envelopes end at different points of the note.
            const auto mod = makeEnvelope ({ { 0.0, 0.0 }, { 10.0, 1.0 }, { 5.0, 0.2 } });
            const auto filter = makeEnvelope ({ { 0.0, 1.0 }, { 7.0, 0.0 } });
            // Oscillators: pitch up to 2.5 octaves (through the quarter-rate
            // fallback at 2 kHz). Noise: the modulation envelope moves the gain.
            // The filter envelope moves the pan. (A note filter or noise high pass
            // whose setting changes within a block filters the whole run before
            // the change with the new setting, so only unchanged settings give the
            // same note in any block size.)
            const auto isNoise = (word & RenderMode::noise) != 0;
            // For oscillators the modulation envelope's peak of 1 means 30 semitones, a factor of
            // 2^2.5 or about 5.66. With 2000 Hz and a base rate of 1.25 that is 2500 * 5.66, about
            // 14140 Hz, above the 12000 Hz that are a quarter of 48 kHz.
            const std::vector<ModulationRule> rules = { isNoise ? makeRule (2, 1, -20.0f, 0.0f)
                                                                : makeRule (2, 2, 0.0f, 30.0f),
                                                        makeRule (3, 9, -80.0f, 50.0f) };
            voice.makeRoom (8, rules);
            // The noise high pass takes up the base rate only at a control step, not at note
            // start. Any value but 1 would therefore change its setting inside a block and break
            // the equality between block sizes.
            voice.baseRate = isNoise ? 1.0f : 1.25f;
            // The filter type has to agree with the word: type 1 only where the kernel has the
            // note filter bit, otherwise 0.
            voice.startSynthNote (Voice::oscillatorTypeOf (word), frequency, (word & RenderMode::noteFilter) ? 1 : 0, vol,
                                  mod, filter, rules);
        }

        // Cycles through `sizes`, which must not be empty and must hold positive values, or the
        // loop would not advance.
        Rendered render (Voice& voice, size_t kernel, int total, std::initializer_list<int> sizes)
        {
            Rendered out;
            auto size = sizes.begin();
            for (int done = 0; done < total;)
            {
                // Cuts the last call short so that exactly `total` samples come out, whatever the
                // sizes add up to.
                const auto n = std::min (*size, total - done);
                kernels[kernel](voice, n, context);
                // Copied after each call, because the next one writes over the same buffers from
                // index 0.
                out.left.insert (out.left.end(), context.voiceLeft.data(), context.voiceLeft.data() + n);
                out.right.insert (out.right.end(), context.voiceRight.data(), context.voiceRight.data() + n);
                done += n;
                if (++size == sizes.end())
                    size = sizes.begin();
            }
            out.finished = voice.finished;
            return out;
        }

        VoiceRenderContext context;
    };

    // Vectors are compared for exact equality, so state that is lost, repeated or rounded
    // differently at a call boundary fails the test.
    TEST_F (SynthKernelTest, OneBlockEqualsManyBlocksForEveryWord)
    {
        for (size_t k = 0; k < kernels.size(); ++k)
        {
            const auto word = synthRenderWords[k];
            // Three fresh voices started alike, so their noise sequences agree too and only the
            // block sizes and the step-ahead flag differ.
            Voice whole, split, splitAhead;
            startNote (whole, word);
            startNote (split, word);
            startNote (splitAhead, word);
            splitAhead.envelopesStepAhead = true; // nothing here feeds an envelope stage

            const auto inOne = render (whole, k, 1000, { 1000 });
            // The sizes add up to 125, so eight rounds give the 1000 samples. The boundaries fall
            // after samples 1, 21, 85, 92 and 125, mostly off the voice's 32-sample control grid.
            const auto inBlocks = render (split, k, 1000, { 1, 20, 64, 7, 33 });
            const auto inBlocksAhead = render (splitAhead, k, 1000, { 1, 20, 64, 7, 33 });

            EXPECT_EQ (inOne.left, inBlocks.left) << std::hex << word;
            EXPECT_EQ (inOne.right, inBlocks.right) << std::hex << word;
            EXPECT_EQ (inOne.finished, inBlocks.finished) << std::hex << word;
            EXPECT_EQ (inBlocksAhead.left, inBlocks.left) << std::hex << word << ", stepped ahead";
            EXPECT_EQ (inBlocksAhead.right, inBlocks.right) << std::hex << word << ", stepped ahead";
            EXPECT_EQ (inBlocksAhead.finished, inBlocks.finished) << std::hex << word << ", stepped ahead";
            EXPECT_TRUE (inOne.finished) << std::hex << word; // the volume envelope ran out after 17 ms

            // Something was heard, and it is not the same signal on every word.
            float peak = 0.0f;
            for (auto x : inOne.left)
                peak = std::max (peak, std::abs (x));
            EXPECT_GT (peak, 0.001f) << std::hex << word;
        }
    }

    // Covers each word with and without envelopes stepped ahead. Eight blocks of 100 samples pass
    // the ends of the filter and modulation envelopes at 336 and 720 and stop just before the
    // volume envelope's at 816.
    TEST_F (SynthKernelTest, RendersWithoutAllocating)
    {
        for (size_t k = 0; k < kernels.size(); ++k)
            for (const auto ahead : { false, true })
            {
                Voice voice;
                startNote (voice, synthRenderWords[k]);
                voice.envelopesStepAhead = ahead;
                // Only the kernel calls are counted; creating and starting the voice stay outside
                // because they may allocate.
                EXPECT_NO_ALLOCATION ({
                    for (int block = 0; block < 8; ++block)
                        kernels[k](voice, 100, context);
                });
            }
    }
} // namespace
} // namespace murl

namespace murl
{
namespace
{
    /** Single notes with a flat volume envelope (level 1 from the start, so the
        amplitude curve is 1 and the gain stage passes the source through). */
    struct SynthFrameTest : SynthKernelTest
    {
        // All envelopes default to a single point and so have ended from the start. The voice
        // counts as finished after its first call, but the kernel goes on writing samples at the
        // held level, which lets tests render as long as they like.
        void startFlatNote (Voice& voice, int type, std::vector<ModulationRule> rules = {},
                            const MultiStageBezEnv& mod = makeEnvelope ({ { 0.0, 0.0 } }), int filterType = 0)
        {
            voice.makeRoom (8, rules);
            voice.startSynthNote (type, 441.0, filterType, makeEnvelope ({ { 0.0, 1.0 } }), mod,
                                  makeEnvelope ({ { 0.0, 0.0 } }), rules);
        }

        // Hides the base fixture's render: the word is chosen at compile time and the output stays
        // in the context, where the next call replaces it.
        template <std::int32_t Mode>
        void render (Voice& voice, int n)
        {
            renderSynthVoice<Mode> (voice, n, context);
        }
    };

    // Each output is source * gain * pan factor. The centre gives 1 on both sides and a full pan
    // the square root of 2 on one side, and a pan of 3 gives the same as 1, so the range is
    // limited.
    TEST_F (SynthFrameTest, GainAndMonoPanOntoBothOutputs)
    {
        const struct
        {
            float pan, left, right;
        } cases[] = { { 1.0f, 0.0f, 1.4142135f }, { -1.0f, 1.4142135f, 0.0f }, { 0.0f, 1.0f, 1.0f },
                      { 3.0f, 0.0f, 1.4142135f } };

        for (const auto& c : cases)
        {
            Voice voice;
            startFlatNote (voice, 0);
            voice.voiceGain = 0.5f;
            voice.sound->pan = c.pan;

            // Copied before rendering, because the kernel moves the voice's own oscillator on.
            PolyBLEP twin = voice.oscillator;
            render<0x4002> (voice, 64);
            for (int i = 0; i < 64; ++i)
            {
                // The sample is read at the current phase and the phase advanced afterwards; the
                // other order would shift the expected signal by one sample.
                const auto gained = fastSine (twin.phase) * 0.5f;
                ASSERT_EQ (context.voiceLeft[(size_t) i], gained * c.left) << c.pan << " " << i;
                ASSERT_EQ (context.voiceRight[(size_t) i], gained * c.right) << c.pan << " " << i;
                advanceOscillator (twin, 1.0f, voice.inverseSampleRate, 441.0);
            }
        }
    }

    // The envelope needs 96 samples. After the first 64 it still rises; the second call reaches
    // 128 and passes the end, and the voice finishes although the last level is 1.0 and not 0.
    TEST_F (SynthFrameTest, TheVoiceEndsWhenItsVolumeEnvelopeRunsOutWhateverItsLastLevel)
    {
        Voice voice;
        // 2 ms rise to 1.0 = 96 samples at 48 kHz.
        voice.makeRoom (8, {});
        voice.startSynthNote (3, 441.0, 0, makeEnvelope ({ { 0.0, 0.0 }, { 2.0, 1.0 } }),
                              makeEnvelope ({ { 0.0, 0.0 } }), makeEnvelope ({ { 0.0, 0.0 } }), {});
        render<0x10002> (voice, 64);
        EXPECT_FALSE (voice.finished);
        render<0x10002> (voice, 64);
        EXPECT_TRUE (voice.finished);
        // The block is delivered in full, at the envelope's held level.
        EXPECT_NE (context.voiceLeft[63], 0.0f);
    }

    // With zero samples the outputs, the phase and the control counter must stay as they are,
    // while `finished` is still updated. The 42 is a marker that would be overwritten by any
    // written sample.
    TEST_F (SynthFrameTest, AnEmptyCallWritesNothingButStillRunsTheEndTest)
    {
        Voice voice;
        startFlatNote (voice, 0, {}, makeEnvelope ({ { 0.0, 0.0 } }), 1);
        const auto before = voice.oscillator.phase;
        context.voiceLeft[0] = context.voiceRight[0] = 42.0f;
        render<0x4202> (voice, 0);
        EXPECT_EQ (context.voiceLeft[0], 42.0f);
        EXPECT_EQ (context.voiceRight[0], 42.0f);
        EXPECT_EQ (voice.oscillator.phase, before);
        EXPECT_EQ (voice.controlCounter, 1);
        EXPECT_TRUE (voice.finished); // a one-stage volume envelope is finished from the start

        Voice noise;
        startFlatNote (noise, 5);
        const auto walk = noise.brownNoiseLevel;
        // Seeded like the voice's own generator. If the empty call had drawn even one number, the
        // next value of the two would differ.
        juce::Random twin (77);
        // The brown noise word uses both the random generator and the walk level, so one call
        // checks that neither moves.
        render<0x4a> (noise, 0);
        EXPECT_EQ (noise.noiseRandom.nextInt(), twin.nextInt());
        EXPECT_EQ (noise.brownNoiseLevel, walk);
    }

    // Modulation is worked out after a sample is made: at the jump the increment has already
    // doubled while the output still equals the plain voice's, and only the following sample
    // differs.
    TEST_F (SynthFrameTest, APitchRouteChangeAtASampleShapesTheNextSample)
    {
        // The modulation envelope holds 0 for 1 ms, then jumps to 1: +12 semitones.
        const auto mod = makeEnvelope ({ { 0.0, 0.0 }, { 1.0, 1.0 }, { 10.0, 1.0 } }, true);
        const std::vector<ModulationRule> rules = { makeRule (2, 2, 0.0f, 12.0f) };
        Voice routed, plain;
        startFlatNote (routed, 1, rules, mod);
        startFlatNote (plain, 1);

        int jump = -1;
        // Calls of one sample expose the oscillator's state after every single sample.
        for (int i = 0; i < 100; ++i)
        {
            render<0x8082> (routed, 1);
            const auto routedOut = context.voiceLeft[0];
            render<0x8002> (plain, 1);
            const auto plainOut = context.voiceLeft[0];

            if (jump < 0)
            {
                // Checked before the increments are compared, so the jump sample itself must still
                // be equal.
                ASSERT_EQ (routedOut, plainOut) << i;
                if (routed.oscillator.phaseIncrement != plain.oscillator.phaseIncrement)
                {
                    jump = i;
                    // 12 semitones are one octave, a factor of 2.
                    EXPECT_DOUBLE_EQ (routed.oscillator.phaseIncrement, 2.0 * plain.oscillator.phaseIncrement);
                }
            }
            else if (i == jump + 1)
            {
                EXPECT_NE (routedOut, plainOut);
            }
        }
        // 1 ms is 48 samples, so the jump is expected near there. A jump that never came leaves -1
        // and fails here.
        EXPECT_GT (jump, 40);
        EXPECT_LT (jump, 60);
    }

    // The kernel reads the sound's frequency while the note runs, so a change needs no new note.
    // The new increment is 0.5 * 1000 / 48000, about 0.0104.
    TEST_F (SynthFrameTest, ABaseFrequencyChangeMovesTheNextIncrement)
    {
        Voice voice;
        startFlatNote (voice, 2);
        voice.baseRate = 0.5f;
        render<0x20002> (voice, 10);
        voice.synth->frequency = 1000.0;
        render<0x20002> (voice, 1);
        EXPECT_EQ (voice.oscillator.phaseIncrement, 0.5 * (1.0 / 48000.0) * 1000.0);
    }

    TEST_F (SynthFrameTest, PinkNoiseIsTheVoicesGeneratorThroughTheHighPass)
    {
        Voice voice;
        startFlatNote (voice, 4);
        // Taken before the first render, so the copy produces the same sequence as the voice.
        auto generator = voice.pinkNoise;
        FastHighpassFilter highpass;
        highpass.prepare (Voice::rate, 1);
        highpass.frequency = 441.0;
        highpass.updateCoefficients();
        highpass.reset();

        std::vector<float> expected (300);
        for (auto& x : expected)
            x = generator.nextSample();
        float* channel = expected.data();
        // The buffer refers to the memory of `expected` without copying it, so the filter works on
        // that vector in place.
        juce::AudioBuffer<float> view (&channel, 1, 300);
        highpass.process (view);

        std::vector<float> left, right;
        // 100 + 17 + 183 = 300: the voice filters in three pieces what the twin filtered in one,
        // so the filter state has to survive the calls.
        for (const auto n : { 100, 17, 183 })
        {
            render<0x1a> (voice, n);
            left.insert (left.end(), context.voiceLeft.data(), context.voiceLeft.data() + n);
            right.insert (right.end(), context.voiceRight.data(), context.voiceRight.data() + n);
        }
        EXPECT_EQ (left, expected);
        EXPECT_EQ (right, expected);
    }

    // The cutoff is renewed once every 32 samples of the note, counted across calls. 20 + 11 = 31
    // samples leave it at 441 Hz, and the next one brings 1.5 * 441 = 661.5 Hz.
    TEST_F (SynthFrameTest, TheHighPassFollowsThePitchOnTheVoicesGridAcrossBlocks)
    {
        Voice voice;
        startFlatNote (voice, 4);
        voice.baseRate = 1.5f;
        EXPECT_EQ (voice.noiseHighpass.frequency, 441.0); // note start leaves baseRate out

        render<0x1a> (voice, 20);
        EXPECT_EQ (voice.noiseHighpass.frequency, 441.0);
        render<0x1a> (voice, 11); // note samples 20..30
        EXPECT_EQ (voice.noiseHighpass.frequency, 441.0);
        render<0x1a> (voice, 1); // the 32nd sample
        EXPECT_EQ (voice.noiseHighpass.frequency, 1.5 * 441.0);
        EXPECT_EQ (voice.controlCounter, 1);
    }

    // One voice plays three notes in a row. A note start must not reseed the random generator, but
    // it does set the brown walk back to 0.
    TEST_F (SynthFrameTest, WhiteAndBrownNotesContinueOneRandomSequenceThatPinkLeavesAlone)
    {
        Voice voice;
        juce::Random twin (77);

        startFlatNote (voice, 5);
        render<0x2a> (voice, 10);
        // Mirrors the white note's draws, one per sample, to keep the twin in step.
        for (int i = 0; i < 10; ++i)
            twin.nextFloat();

        startFlatNote (voice, 4);
        render<0x1a> (voice, 10);

        startFlatNote (voice, 6);
        EXPECT_EQ (voice.brownNoiseLevel, 0.0);
        render<0x4a> (voice, 10);
        double walk = 0.0;
        for (int i = 0; i < 10; ++i)
            stepBrownWalk (walk, twin.nextDouble());
        EXPECT_EQ (voice.brownNoiseLevel, walk);
        // Equal next values show that the voice drew exactly as often as the twin, with nothing
        // taken by the pink note in between.
        EXPECT_EQ (voice.noiseRandom.nextInt(), twin.nextInt());
    }
} // namespace
} // namespace murl
