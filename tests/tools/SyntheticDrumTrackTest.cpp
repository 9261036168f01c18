#include "SyntheticDrumTrack.h"

#include <gtest/gtest.h>

namespace
{
using namespace drumvex3::signals;

TEST (SyntheticDrumTrack, HitsPeakAtTheirOnsetsAboveBleedAndNoise)
{
    DrumTrackSettings settings;
    settings.seconds = 20.0;
    const auto track = makeDrumTrack (settings);

    ASSERT_EQ (track.audio.getNumSamples(), 20 * 48000);
    ASSERT_GT (track.hits.size(), 30u);
    ASSERT_GT (track.bleed.size(), 20u);

    int fastRepeats = 0;
    for (size_t i = 0; i < track.hits.size(); ++i)
    {
        const auto& hit = track.hits[i];
        EXPECT_GE (hit.level, settings.quietestHit);
        EXPECT_LE (hit.level, settings.loudestHit);
        // The onset sample carries the hit's level, give or take the bleed
        // and the noise: a new hit cuts the earlier one's ringing, so a fast
        // repeat is not made quieter by a tail in opposite phase.
        EXPECT_NEAR (track.audio.getSample (0, (int) hit.onset), hit.level, settings.bleedLevel + settings.noiseFloor)
            << "hit " << i;
        if (i > 0 && hit.onset - track.hits[i - 1].onset == (std::int64_t) (settings.fastRepeatSeconds * 48000))
            ++fastRepeats;
    }
    EXPECT_GT (fastRepeats, 0);

    // Around each bleed hit (kick tail included) the signal stays below the
    // quietest target hit, so a threshold between the two can tell them apart.
    for (const auto& hit : track.bleed)
        EXPECT_LT (track.audio.getMagnitude (0, (int) hit.onset, 2400), 0.75f * settings.quietestHit);
}

TEST (SyntheticDrumTrack, SameSeedSameTrack)
{
    DrumTrackSettings settings;
    settings.seconds = 3.0;
    const auto a = makeDrumTrack (settings), b = makeDrumTrack (settings);
    settings.seed = 2;
    const auto c = makeDrumTrack (settings);
    ASSERT_EQ (a.hits.size(), b.hits.size());
    for (int i = 0; i < a.audio.getNumSamples(); ++i)
        ASSERT_EQ (a.audio.getSample (0, i), b.audio.getSample (0, i));
    EXPECT_NE (a.hits.front().level, c.hits.front().level);
}
} // namespace
