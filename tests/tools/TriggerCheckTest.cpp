/*
 * Checks the functions that judge a trigger's output against a drum track with known hits: finding
 * bursts in audio, comparing level order, locating a hit's loudest sample, and sorting triggers
 * into right and wrong. The later tests share one small hand-made track, so every expected
 * position can be worked out by hand. A trigger is due at the hit's loudest sample within the
 * look-ahead, plus a fixed offset.
 */
#include "TriggerCheck.h"

#include <gtest/gtest.h>

namespace
{
using namespace drumvex3::signals;

TEST (TriggerCheck, FindsBurstsSeparatedBySilenceOnAnyChannel)
{
    // With a gap of 10, the samples at 200 and 205 form one burst although they are on different
    // channels; it starts at 200 and takes the larger magnitude, 0.7. With a gap of 3, the 4
    // silent samples between them split it, giving 5.
    juce::AudioBuffer<float> output (2, 1000);
    output.clear();
    output.setSample (0, 100, 0.5f);
    output.setSample (0, 200, 0.2f); // 0.0 between: one burst with a gap shorter than 10
    output.setSample (1, 205, -0.7f);
    output.setSample (1, 400, 0.1f);
    output.setSample (0, 999, 0.3f);

    const auto triggers = findTriggers (output, 10);
    ASSERT_EQ (triggers.size(), 4u);
    const FoundTrigger expected[] = { { 100, 0.5f }, { 200, 0.7f }, { 400, 0.1f }, { 999, 0.3f } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (triggers[i].start, expected[i].start);
        EXPECT_FLOAT_EQ (triggers[i].level, expected[i].level);
    }
    EXPECT_EQ (findTriggers (output, 3).size(), 5u);
}

TEST (TriggerCheck, RankCorrelation)
{
    struct Case
    {
        std::vector<float> a, b;
        double expected;
    };
    // In the third row two ranks are swapped, so the squared differences add up to 2 and 1 - 6 * 2
    // / (4 * 15) = 0.8. The last two rows have no spread in a list, where a correlation is
    // undefined; 0 is expected.
    const Case cases[] = {
        { { 0.1f, 0.5f, 0.3f }, { 1.0f, 9.0f, 2.0f }, 1.0 },
        { { 0.1f, 0.5f, 0.3f }, { 9.0f, 1.0f, 2.0f }, -1.0 },
        { { 1.0f, 2.0f, 3.0f, 4.0f }, { 1.0f, 3.0f, 2.0f, 4.0f }, 0.8 },
        { { 1.0f, 1.0f, 2.0f }, { 1.0f, 2.0f, 3.0f }, std::sqrt (0.75) }, // ties share their mean rank
        { { 1.0f }, { 2.0f }, 0.0 },
        { { 1.0f, 1.0f }, { 1.0f, 2.0f }, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (rankCorrelation (c.a, c.b), c.expected, 1.0e-12) << c.a.size() << " values";
}

/** Three one-sample hits and one bleed hit; hit 2 is loudest 3 samples after its onset. */
DrumTrack smallTrack()
{
    DrumTrack track;
    // setSize does not promise silence, so the buffer has to be cleared before the hits are set.
    track.audio.setSize (1, 3000);
    track.audio.clear();
    track.hits = { { 100, 0.5f }, { 500, 0.9f }, { 900, 0.3f } };
    track.bleed = { { 1300, 0.05f } };
    for (const auto& hit : track.hits)
        track.audio.setSample (0, (int) hit.onset, hit.level);
    track.audio.setSample (0, 903, -0.35f);
    track.audio.setSample (0, 1300, 0.05f);
    return track;
}

TEST (TriggerCheck, FindsLoudestSamplesWithinTheLookAhead)
{
    const auto track = smallTrack();
    // The window leaves out its end: a look-ahead of 3 covers 900 to 902, and only 4 reaches the
    // louder -0.35 at 903. A look-ahead of 0 still gives the onset.
    EXPECT_EQ (loudestSample (track, track.hits[2], 0), 900);
    EXPECT_EQ (loudestSample (track, track.hits[2], 3), 900);
    EXPECT_EQ (loudestSample (track, track.hits[2], 4), 903);
    EXPECT_EQ (loudestSample (track, { 2999, 0.1f }, 100), 2999); // stops at the end
}

TEST (TriggerCheck, ReportsEachKindOfFault)
{
    const auto track = smallTrack();
    constexpr std::int64_t offset = 50;
    constexpr int lookAhead = 10;
    // The third trigger is due at 903 + 50 = 953, not 950, because the loudest sample counts and
    // not the onset.
    const std::vector<FoundTrigger> right = { { 150, 0.4f }, { 550, 0.8f }, { 953, 0.2f } };

    struct Case
    {
        const char* name;
        std::vector<FoundTrigger> triggers;
        std::vector<size_t> missed, doubled, mistimed;
        size_t stray, onBleed;
        double correlation;
    };
    // The lists hold hit indices from zero. A trigger on the bleed counts as stray too. In the
    // last row the ranks are 2, 3, 1 against 3, 1, 2, which gives 1 - 6 * 6 / (3 * 8) = -0.5.
    const Case cases[] = {
        { "all right", right, {}, {}, {}, 0, 0, 1.0 },
        { "one missing", { right[0], right[2] }, { 1 }, {}, {}, 0, 0, 1.0 },
        { "one twice", { right[0], right[1], { 560, 0.1f }, right[2] }, {}, { 1 }, {}, 0, 0, 1.0 },
        { "one late", { right[0], { 552, 0.8f }, right[2] }, {}, {}, { 1 }, 0, 0, 1.0 },
        { "one early", { { 148, 0.4f }, right[1], right[2] }, {}, {}, { 0 }, 0, 0, 1.0 },
        { "on the bleed", { right[0], right[1], right[2], { 1351, 0.1f } }, {}, {}, {}, 1, 1, 1.0 },
        { "elsewhere", { right[0], right[1], right[2], { 2000, 0.1f } }, {}, {}, {}, 1, 0, 1.0 },
        { "levels reversed", { { 150, 0.8f }, { 550, 0.2f }, { 953, 0.4f } }, {}, {}, {}, 0, 0, -0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto check = checkTriggers (track, c.triggers, offset, lookAhead, 20);
        EXPECT_EQ (check.missed(), c.missed);
        EXPECT_EQ (check.doubled(), c.doubled);
        EXPECT_EQ (check.mistimed (1), c.mistimed);
        EXPECT_EQ (check.strayTriggers.size(), c.stray);
        EXPECT_EQ (check.bleedThatFired.size(), c.onBleed);
        EXPECT_NEAR (check.levelRankCorrelation(), c.correlation, 1.0e-12);
        // Neither the bleed count nor the correlation is needed here: bleed triggers are already
        // among the strays, and reversed levels still count as every hit firing once.
        const auto clean = c.missed.empty() && c.doubled.empty() && c.mistimed.empty() && c.stray == 0;
        EXPECT_EQ (check.everyHitOnceAndNothingElse (1), clean) << check.describe (1);
        EXPECT_EQ (check.describe (1).contains ("missed"), ! c.missed.empty());
    }

    // A tolerance of 2 accepts the late and early triggers; the worst keeps its sign.
    const auto late = checkTriggers (track, { right[0], { 552, 0.8f }, right[2] }, offset, lookAhead, 20);
    EXPECT_TRUE (late.everyHitOnceAndNothingElse (2));
    EXPECT_EQ (late.worstTimingError(), 2);
    const auto early = checkTriggers (track, { { 148, 0.4f }, right[1], right[2] }, offset, lookAhead, 20);
    EXPECT_EQ (early.worstTimingError(), -2);
}
} // namespace
