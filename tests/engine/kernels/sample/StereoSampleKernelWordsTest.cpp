/*
 * Checks the table of two-channel sample words from two sides: against the mono words with the
 * twoChannels bit added, and against the words that note start composes.
 */
#include "engine/kernels/sample/StereoSampleKernels.h"

#include "engine/kernels/ComposedRenderWords.h"

#include "engine/kernels/sample/MonoSampleKernels.h"
#include "engine/voice/RenderMode.h"

#include <gtest/gtest.h>

#include <set>

namespace murl
{
namespace
{
    TEST (StereoSampleKernelWords, AreTheMonoWordsWithTheTwoChannelBit)
    {
        std::set<std::int32_t> expected;
        for (const auto word : monoSampleRenderWords)
            expected.insert (word | RenderMode::twoChannels);

        const std::set<std::int32_t> table (std::begin (stereoSampleRenderWords), std::end (stereoSampleRenderWords));
        // Counted on the array, since the set drops duplicates and would hide a word listed twice.
        EXPECT_EQ (std::size (stereoSampleRenderWords), 36u);
        EXPECT_EQ (table, expected);
    }

    TEST (StereoSampleKernelWords, NoteStartComposesThemForTwoChannelSamples)
    {
        const std::set<std::int32_t> table (std::begin (stereoSampleRenderWords), std::end (stereoSampleRenderWords));
        const auto composed = drumvex3::test::composedRenderWords (RenderMode::SourceKind::sample, 0, true);
        // Names each composed word that the table lacks; the equality below also catches table
        // words that nothing composes.
        for (const auto word : composed)
            EXPECT_TRUE (table.count (word)) << std::hex << word;

        EXPECT_EQ (composed, table);
    }
} // namespace
} // namespace murl
