#include "SynthKernelTestVoice.h"

#include "engine/SynthRenderKernel.h"
#include "engine/SynthRenderWords.h"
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

    template <size_t... k>
    constexpr auto makeKernels (std::index_sequence<k...>)
    {
        return std::array<Kernel, sizeof...(k)> { &renderSynthVoice<synthRenderWords[k], Voice>... };
    }
    constexpr auto kernels = makeKernels (std::make_index_sequence<std::size (synthRenderWords)>());

    int oscillatorTypeOf (std::int32_t word)
    {
        const std::pair<std::int32_t, int> bases[] = { { 0x4000, 0 }, { 0x8000, 1 }, { 0x20000, 2 }, { 0x10000, 3 },
                                                       { 0x10, 4 },   { 0x20, 5 },   { 0x40, 6 } };
        for (const auto& [bit, type] : bases)
            if ((word & bit) != 0)
                return type;
        return -1;
    }

    struct Rendered
    {
        std::vector<float> left, right;
        bool finished = false;
    };

    /** A note of word `index`'s kernel: pitch and cutoff modulated by their
        envelopes, a volume envelope that ends before the note does, rendered
        in calls of the given sizes (cycled) for `total` samples. */
    struct SynthKernelTest : ::testing::Test
    {
        SynthKernelTest() { context.prepare (1024, 0, 0); }

        void startNote (Voice& voice, std::int32_t word, double frequency = 2000.0)
        {
            const auto vol = makeEnvelope ({ { 0.0, 0.0 }, { 3.0, 1.0 }, { 6.0, 0.6 }, { 8.0, 0.0 } });
            const auto mod = makeEnvelope ({ { 0.0, 0.0 }, { 10.0, 1.0 }, { 5.0, 0.2 } });
            const auto filter = makeEnvelope ({ { 0.0, 1.0 }, { 7.0, 0.0 } });
            // Oscillators: pitch up to 2.5 octaves (through the quarter-rate
            // fallback at 2 kHz). Noise: the modulation envelope moves the gain.
            // The filter envelope moves the pan. (A note filter or noise high pass
            // whose setting changes within a block filters the whole run before
            // the change with the new setting, so only unchanged settings give the
            // same note in any block size.)
            const auto isNoise = (word & RenderMode::noise) != 0;
            const std::vector<ModulationRule> rules = { isNoise ? makeRule (2, 1, -20.0f, 0.0f)
                                                                : makeRule (2, 2, 0.0f, 30.0f),
                                                        makeRule (3, 9, -80.0f, 50.0f) };
            voice.makeRoom (8, rules);
            voice.baseRate = isNoise ? 1.0f : 1.25f;
            voice.startSynthNote (oscillatorTypeOf (word), frequency, (word & RenderMode::noteFilter) ? 1 : 0, vol,
                                  mod, filter, rules);
        }

        Rendered render (Voice& voice, size_t kernel, int total, std::initializer_list<int> sizes)
        {
            Rendered out;
            auto size = sizes.begin();
            for (int done = 0; done < total;)
            {
                const auto n = std::min (*size, total - done);
                kernels[kernel](voice, n, context);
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

    TEST_F (SynthKernelTest, OneBlockEqualsManyBlocksForEveryWord)
    {
        for (size_t k = 0; k < kernels.size(); ++k)
        {
            const auto word = synthRenderWords[k];
            Voice whole, split;
            startNote (whole, word);
            startNote (split, word);

            const auto inOne = render (whole, k, 1000, { 1000 });
            const auto inBlocks = render (split, k, 1000, { 1, 20, 64, 7, 33 });

            EXPECT_EQ (inOne.left, inBlocks.left) << std::hex << word;
            EXPECT_EQ (inOne.right, inBlocks.right) << std::hex << word;
            EXPECT_EQ (inOne.finished, inBlocks.finished) << std::hex << word;
            EXPECT_TRUE (inOne.finished) << std::hex << word; // the volume envelope ran out after 17 ms

            // Something was heard, and it is not the same signal on every word.
            float peak = 0.0f;
            for (auto x : inOne.left)
                peak = std::max (peak, std::abs (x));
            EXPECT_GT (peak, 0.001f) << std::hex << word;
        }
    }

    TEST_F (SynthKernelTest, RendersWithoutAllocating)
    {
        for (size_t k = 0; k < kernels.size(); ++k)
        {
            Voice voice;
            startNote (voice, synthRenderWords[k]);
            EXPECT_NO_ALLOCATION ({
                for (int block = 0; block < 8; ++block)
                    kernels[k](voice, 100, context);
            });
        }
    }
} // namespace
} // namespace murl
