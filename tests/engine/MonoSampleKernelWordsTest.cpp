/*
 * Checks the table of render words for one-channel samples in two independent ways. One test
 * builds the words from their bit groups, the other feeds combinations of note settings to
 * RenderMode::compose and collects the results. Both compare with tableWords, a set built from the
 * table, so the order of the table does not matter.
 */
#include "engine/MonoSampleKernels.h"

#include "engine/RenderMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace murl
{
namespace
{
    const std::set<std::int32_t> tableWords (std::begin (monoSampleRenderWords), std::end (monoSampleRenderWords));

    TEST (MonoSampleKernelWords, AreTheOneChannelSampleWordsOfTheRenderModeTable)
    {
        // Three volume, three modulation and four filter choices give 3 * 3 * 4 = 36 words; 0x1 |
        // 0x400 | 0x80 | 0x200, for example, is 0x681.
        std::set<std::int32_t> expected;
        for (const auto volume : { 0, 0x400, 0x2000 })
            for (const auto modulation : { 0, 0x80, 0x1080 })
                for (const auto filter : { 0, 0x200, 0x300, 0xb00 })
                    expected.insert (0x1 | volume | modulation | filter);

        EXPECT_EQ (std::size (monoSampleRenderWords), 36u);
        EXPECT_EQ (tableWords, expected); // and so no word twice
    }

    MultiStageBezEnv envelope (int numStages, bool playbackTime)
    {
        MultiStageBezEnv env;
        env.setNumStages (numStages);
        for (auto& stage : env.stages)
            stage.target = 0.5;
        env.followsPlaybackTime = playbackTime;
        return env;
    }

    TEST (MonoSampleKernelWords, CoverEveryWordNoteStartComposesForAMonoSample)
    {
        std::set<std::int32_t> composed;

        // Bits 0 to 6 switch one setting each and a set bit 7 skips the round, so 128 combinations
        // reach compose; those that give the same word merge in the set.
        for (int bits = 0; bits < 256; ++bits)
        {
            const auto flag = [bits] (int k) { return (bits >> k) & 1; };
            const auto volume = envelope (flag (0) ? 3 : 1, flag (1));
            const auto modulation = envelope (2, flag (3));
            const auto filter = envelope (2, flag (6));

            RenderMode::Setup setup;
            setup.kind = RenderMode::SourceKind::sample;
            setup.volumeEnvelope = &volume;
            setup.modulationEnvelope = &modulation;
            setup.filterEnvelope = &filter;
            setup.modulationRouted = flag (2);
            setup.hasNoteFilter = flag (4);
            setup.filterRouted = flag (5);
            if (flag (7))
                continue;

            const auto word = RenderMode::compose (setup);
            EXPECT_TRUE (tableWords.count (word)) << std::hex << word;
            composed.insert (word);
        }

        EXPECT_EQ (composed, tableWords);
    }
} // namespace
} // namespace murl
