/*
 * Checks the table of mono sample words against two independent sources: a product of volume,
 * modulation and filter bits spelled out by hand, and the words composedRenderWords gives for a
 * sample source. Both checks compare sets, so the order of the table is free.
 */
#include "engine/kernels/sample/MonoSampleKernels.h"

#include "engine/kernels/ComposedRenderWords.h"

#include "engine/voice/RenderMode.h"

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
        std::set<std::int32_t> expected;
        for (const auto volume : { 0, 0x400, 0x2000 })
            for (const auto modulation : { 0, 0x80, 0x1080 })
                for (const auto filter : { 0, 0x200, 0x300, 0xb00 })
                    expected.insert (0x1 | volume | modulation | filter);

        // The set hides repeats, so the array length counts too: 3 * 3 * 4 = 36.
        EXPECT_EQ (std::size (monoSampleRenderWords), 36u);
        EXPECT_EQ (tableWords, expected); // and so no word twice
    }

    TEST (MonoSampleKernelWords, CoverEveryWordNoteStartComposesForAMonoSample)
    {
        const auto composed = drumvex3::test::composedRenderWords (RenderMode::SourceKind::sample, 0, false);
        for (const auto word : composed)
            EXPECT_TRUE (tableWords.count (word)) << std::hex << word;

        // Equality also fails on a table word that is never composed.
        EXPECT_EQ (composed, tableWords);
    }
} // namespace
} // namespace murl
