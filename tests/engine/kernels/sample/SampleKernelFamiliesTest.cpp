#include "engine/kernels/KernelTestSounds.h"

#include "engine/kernels/sample/MonoSampleKernels.h"
#include "engine/voice/RenderMode.h"
#include "engine/kernels/sample/StereoSampleKernels.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace murl
{
namespace
{
    using namespace kernel_test;

    TEST (SampleKernels, EverySampleWordHasItsOwnKernelAndNoOtherWordDoes)
    {
        std::set<RenderKernel> distinctKernels;
        for (const auto& family : { RenderKernelFamily (monoSampleRenderKernels()), stereoSampleRenderKernels() })
            EXPECT_EQ (family.size(), 36u);

        for (const auto* words : { std::begin (monoSampleRenderWords), std::begin (stereoSampleRenderWords) })
            for (int k = 0; k < 36; ++k)
            {
                const auto kernel = findRenderKernel (words[k]);
                ASSERT_NE (kernel, nullptr) << std::hex << words[k];
                distinctKernels.insert (kernel);
            }
        EXPECT_EQ (distinctKernels.size(), 72u);

        // Filter-envelope words without a filter, words with bits that never
        // go together, base words without a source, and an oscillator type
        // out of range select nothing here.
        for (const auto word : { 0x0, 0x4, 0x2, 0x3, 0x2101, 0x105, 0x2105, 0x1001, 0x1005, 0x801, 0x805, 0x2401, 0x2405 })
            EXPECT_EQ (findRenderKernel (word), nullptr) << std::hex << word;
    }

    TEST (SampleKernels, SampleEndingMidBlockSilencesTheSourceAndKeepsTheFilterTail)
    {
        VoiceRenderContext context;
        context.prepare (256, 0, 0);
        const auto square = [] (int i) { return i % 2 == 0 ? 1.0f : -0.5f; };

        for (const auto numChannels : { 1, 2 })
            for (const auto filtered : { false, true })
            {
                auto sound = makeSample (50, std::vector<std::function<float (int)>> ((size_t) numChannels, square));
                if (filtered)
                    sound->filterType = 1;
                PreparedVoice v;
                start (v, *sound);

                findRenderKernel (v.renderMode) (v, 100, context, 0.0);
                EXPECT_TRUE (v.finished);
                EXPECT_EQ (v.position, 100.0); // the position goes on past the end

                float tailLeft = 0.0f, tailRight = 0.0f;
                for (int i = 50; i < 100; ++i)
                {
                    tailLeft = std::max (tailLeft, std::abs (context.voiceLeft[(size_t) i]));
                    tailRight = std::max (tailRight, std::abs (context.voiceRight[(size_t) i]));
                }
                const auto what = testing::Message() << numChannels << " channels, filtered " << filtered;
                if (filtered)
                {
                    EXPECT_GT (tailLeft, 1e-4f) << what;
                    EXPECT_GT (tailRight, 1e-4f) << what;
                }
                else
                {
                    EXPECT_EQ (tailLeft, 0.0f) << what;
                    EXPECT_EQ (tailRight, 0.0f) << what;
                }
            }
    }

    /** Two sines, one per channel of `word`'s sample. */
    std::vector<std::function<float (int)>> channelsFor (std::int32_t word)
    {
        std::vector<std::function<float (int)>> channels { [] (int i) { return std::sin (0.05f * (float) i) * 0.8f; } };
        if ((word & RenderMode::twoChannels) != 0)
            channels.push_back ([] (int i) { return std::cos (0.13f * (float) i) * 0.4f - 0.1f; });
        return channels;
    }

    /** A sound for `word` of one or two channels with every optional step of
        the word switched on; the modulation envelope also moves the pan (by
        a rule) and the filter envelope moves the gain. The filter envelope
        does not move the filter here: a filter change starts its glide at
        the start of the run that leads to the changing snapshot, and a run
        never reaches back across a block start, so a changing filter setting
        makes the result depend on where blocks begin. */
    TriggerSample::Ptr steadyFilterSoundFor (std::int32_t word)
    {
        const auto stereo = (word & RenderMode::twoChannels) != 0;
        auto sound = makeSample (3000, channelsFor (word));
        switchOnStepsOf (*sound, word, stereo ? -0.2f : 0.3f, ModulationEngine::gain);

        if ((word & RenderMode::modulationEnvelope) != 0)
        {
            ModulationRule panRule;
            panRule.source = ModulationEngine::modulationEnvelope;
            panRule.target = ModulationEngine::pan;
            panRule.min = -60.0f;
            panRule.max = 90.0f;
            sound->editShape().rules.push_back (panRule);
            sound->publishShape();
        }
        return sound;
    }

    TEST (SampleKernels, BlockSizeDoesNotChangeTheResult)
    {
        constexpr int total = 1500;
        VoiceRenderContext context;
        context.prepare (2048, 256, 0);
        PreparedVoice voice; // plays every note in turn, as a pool voice would

        for (const auto word : { 0x281, 0x1481, 0x2001, 0x2281, 0xf81,                   // one channel
                                 0x5, 0x605, 0x385, 0x1f85, 0x2b85, 0x3285 }) // two channels
        {
            auto sound = steadyFilterSoundFor (word);
            start (voice, *sound);
            ASSERT_EQ (voice.renderMode, word);
            const auto whole = renderInSpans (voice, context, total, total);

            for (const auto span : { 1, 20, 64 })
            {
                PreparedVoice other;
                start (other, *sound);
                const auto pieces = renderInSpans (other, context, total, span);
                const auto what = [&]
                { return testing::Message() << "word " << std::hex << word << std::dec << ", spans of " << span; };
                EXPECT_EQ (pieces.left, whole.left) << what();
                EXPECT_EQ (pieces.right, whole.right) << what();
                EXPECT_EQ (other.position, voice.position) << what();
                EXPECT_EQ (other.lastPan, voice.lastPan) << what();
                EXPECT_EQ (other.controlCounter, voice.controlCounter) << what();
            }

            // Both outputs carry sound.
            float peakLeft = 0.0f, peakRight = 0.0f;
            for (int i = 0; i < total; ++i)
            {
                peakLeft = std::max (peakLeft, std::abs (whole.left[(size_t) i]));
                peakRight = std::max (peakRight, std::abs (whole.right[(size_t) i]));
            }
            EXPECT_GT (peakLeft, 0.01f) << std::hex << word;
            EXPECT_GT (peakRight, 0.01f) << std::hex << word;
        }
    }

    /** A sound for `word` with its steps switched on (the filter envelope on
        the cutoff) and the modulation envelope also on the pan, plus a rule
        from `ruleSource` to `ruleTarget` when that source is not 0. */
    TriggerSample::Ptr routedSoundFor (std::int32_t word, int ruleSource = 0, int ruleTarget = 0)
    {
        auto sound = makeSample (4000, channelsFor (word));
        switchOnStepsOf (*sound, word, 0.3f);

        for (const auto& [source, target] : { std::pair { (int) ModulationEngine::modulationEnvelope, (int) ModulationEngine::pan },
                                              std::pair { ruleSource, ruleTarget } })
            if (source != 0)
            {
                ModulationRule rule;
                rule.source = source;
                rule.target = target;
                rule.min = -60.0f;
                rule.max = 90.0f;
                sound->editShape().rules.push_back (rule);
            }
        sound->publishShape();
        return sound;
    }

    /** What a rendering leaves: both outputs, and the raw sum and value of
        each of the voice's fixed destinations and the value and output of
        each envelope route, in that order. */
    struct SteppedRender
    {
        Rendered out;
        std::vector<float> state;
    };

    /** Renders `sound` on a new voice in spans of 300, with the envelopes
        stepped ahead of their pushes or step by step with them. */
    SteppedRender renderStepping (TriggerSound& sound, bool ahead, VoiceRenderContext& context, std::int32_t word)
    {
        PreparedVoice voice;
        start (voice, sound);
        EXPECT_EQ (voice.renderMode, word);
        voice.envelopesStepAhead = ahead;

        SteppedRender rendered { renderInSpans (voice, context, 2500, 300), {} };
        for (const auto* destination : { &voice.volumeDest, &voice.pitchDest, &voice.cutoffDest, &voice.filterGainDest,
                                         &voice.bandwidthDest, &voice.panDest })
            rendered.state.insert (rendered.state.end(), { destination->rawValue, destination->value });
        for (const auto* list : { &voice.modEnvRoutes, &voice.filterEnvRoutes })
            for (const auto* route : list->routes)
                rendered.state.insert (rendered.state.end(), { route->sourceValue, route->output });
        return rendered;
    }

    TEST (SampleKernels, EnvelopesSteppedAheadGiveTheStepByStepResult)
    {
        VoiceRenderContext context;
        context.prepare (512, 0, 0);

        // Every envelope on real time, one or two channels; the volume envelope
        // on playback time or absent; a volume envelope alone. The hit level
        // sets every envelope's speeds, which the stepping ahead must take.
        // With a route too large to follow a destination at a time, the stored
        // levels are pushed sample by sample instead.
        struct Case { std::int32_t word; bool withHugeRoute = false; };
        for (const auto [word, withHugeRoute] : { Case { 0x381 }, Case { 0x385 }, Case { 0x781 }, Case { 0x2385 },
                                                  Case { 0x81 }, Case { 0x305 }, Case { 0x201 }, Case { 0x381, true },
                                                  Case { 0x385, true } })
        {
            auto sound = routedSoundFor (word);
            for (const auto& [target, octaves] : { std::pair { ModulationEngine::volumeSpeed, 0.5f },
                                                   std::pair { ModulationEngine::modulationSpeed, 0.7f },
                                                   std::pair { ModulationEngine::filterSpeed, -0.4f } })
            {
                ModulationRule rule;
                rule.source = ModulationEngine::levelAbsolute;
                rule.target = target;
                rule.max = octaves;
                sound->editShape().rules.push_back (rule);
            }
            if (withHugeRoute)
            {
                ModulationRule rule;
                rule.source = ModulationEngine::modulationEnvelope;
                rule.target = ModulationEngine::filterBandwidth;
                rule.max = 1.0e21f;
                sound->editShape().rules.push_back (rule);
            }
            sound->publishShape();

            const auto what = testing::Message() << std::hex << word << (withHugeRoute ? " with a huge route" : "");
            PreparedVoice voice;
            start (voice, *sound);
            EXPECT_TRUE (voice.envelopesStepAhead) << what;
            EXPECT_NO_ALLOCATION (findRenderKernel (voice.renderMode) (voice, 512, context, 0.0));

            const auto ahead = renderStepping (*sound, true, context, word);
            const auto stepByStep = renderStepping (*sound, false, context, word);
            EXPECT_EQ (ahead.out.left, stepByStep.out.left) << what;
            EXPECT_EQ (ahead.out.right, stepByStep.out.right) << what;
            EXPECT_EQ (ahead.state, stepByStep.state) << what;
            EXPECT_GT (*std::max_element (ahead.out.left.begin(), ahead.out.left.end()), 0.01f) << what;
        }
    }

    TEST (SampleKernels, EnvelopesFeedingAStageStepSampleBySample)
    {
        VoiceRenderContext context;
        context.prepare (512, 0, 0);
        constexpr auto word = 0x385;

        for (const auto source : { ModulationEngine::modulationEnvelope, ModulationEngine::filterEnvelope })
        {
            for (const auto target : { ModulationEngine::gain, ModulationEngine::pitch, ModulationEngine::filterCutoff,
                                       ModulationEngine::pan })
            {
                auto sound = routedSoundFor (word, source, target);
                PreparedVoice voice;
                start (voice, *sound);
                EXPECT_TRUE (voice.envelopesStepAhead) << source << " to " << target;
            }

            for (const auto target : { ModulationEngine::volumeSpeed, ModulationEngine::modulationSpeed,
                                       ModulationEngine::filterSpeed, ModulationEngine::volumeLevel,
                                       ModulationEngine::modulationLevel, ModulationEngine::filterLevel })
            {
                auto sound = routedSoundFor (word, source, target);
                PreparedVoice voice;
                start (voice, *sound);
                EXPECT_FALSE (voice.envelopesStepAhead) << source << " to " << target;

                // Stepped ahead anyway, the envelopes would miss what the pushes change.
                if (target == ModulationEngine::volumeSpeed || target == ModulationEngine::filterLevel)
                {
                    EXPECT_NE (renderStepping (*sound, true, context, word).out.left,
                               renderStepping (*sound, false, context, word).out.left)
                        << source << " to " << target;
                }
            }
        }
    }
} // namespace
} // namespace murl
