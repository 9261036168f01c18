/*
 * Compares the kernel word tables of synth and live input with two independently built sets: the
 * products of their feature bits, and the words that note start composes. A word composed but
 * absent from its table fails the test.
 */
#include "engine/kernels/liveinput/LiveInputRenderKernels.h"
#include "engine/kernels/synth/SynthRenderKernels.h"

#include "engine/kernels/ComposedRenderWords.h"

#include "engine/voice/RenderMode.h"

#include <gtest/gtest.h>

#include <set>

namespace murl
{
namespace
{
    using drumvex3::test::composedRenderWords;

    // Seven sources times six feature sets give 42 words, for example 0x4002 | 0x280 = 0x4282. The
    // bit 0x100 appears only together with 0x200.
    TEST (SynthRenderWords, AreTheSixFeatureCombinationsOfTheSevenSources)
    {
        const std::set<std::int32_t> table (std::begin (synthRenderWords), std::end (synthRenderWords));
        std::set<std::int32_t> expected;
        for (const auto base : { 0x4002, 0x8002, 0x10002, 0x20002, 0x1a, 0x2a, 0x4a })
            for (const auto features : { 0, 0x80, 0x200, 0x280, 0x300, 0x380 })
                expected.insert (base | features);

        // The set drops duplicates, so the size of the array itself has to be checked to rule out
        // a repeated word.
        EXPECT_EQ (std::size (synthRenderWords), 42u);
        EXPECT_EQ (table, expected);
    }

    TEST (SynthRenderWords, CoverEveryWordNoteStartComposesForASynth)
    {
        const std::set<std::int32_t> table (std::begin (synthRenderWords), std::end (synthRenderWords));
        std::set<std::int32_t> composed;
        for (int type = 0; type < 7; ++type)
            for (const auto word : composedRenderWords (RenderMode::SourceKind::synth, type, false))
            {
                EXPECT_TRUE (table.count (word)) << std::hex << word;
                composed.insert (word);
            }
        // Equality also works the other way: a table word that no note start composes fails.
        EXPECT_EQ (composed, table);
    }

    TEST (LiveInputRenderWords, AreAllSixteenCombinationsAndCoverNoteStart)
    {
        const std::set<std::int32_t> table (std::begin (liveInputRenderWords), std::end (liveInputRenderWords));
        std::set<std::int32_t> expected;
        // Each of the four low bits of the counter switches one feature, so 5 gives 0x40000 | 0x4
        // | 0x100 = 0x40104.
        for (int bits = 0; bits < 16; ++bits)
            expected.insert (0x40000 | ((bits & 1) ? 0x4 : 0) | ((bits & 2) ? 0x80 : 0) | ((bits & 4) ? 0x100 : 0)
                             | ((bits & 8) ? 0x200 : 0));
        EXPECT_EQ (std::size (liveInputRenderWords), 16u);
        EXPECT_EQ (table, expected);

        std::set<std::int32_t> composed;
        for (const auto channels : { false, true })
            for (const auto word : composedRenderWords (RenderMode::SourceKind::liveInput, 0, channels))
            {
                EXPECT_TRUE (table.count (word)) << std::hex << word;
                composed.insert (word);
            }
        EXPECT_EQ (composed.size(), 12u); // the words with 0x100 but not 0x200 are never composed
    }
} // namespace
} // namespace murl
