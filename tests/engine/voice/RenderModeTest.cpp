/*
 * Checks how compose turns a Setup into the word that selects a render kernel. The source kind
 * gives a base of 0x1 for samples, 0x2 for synths or 0x40000 for live input, and options and
 * envelopes that count add their bits to it. The tests build envelopes, point a Setup at them,
 * change one property at a time and compare the whole word, so a stray bit fails as surely as an
 * absent one.
 */
#include "engine/voice/RenderMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using murl::MultiStageBezEnv;
namespace RenderMode = murl::RenderMode;
using Kind = RenderMode::SourceKind;

namespace
{
// An envelope of `numStages` stages (0 = none) whose first target is `firstTarget`.
MultiStageBezEnv envelope (int numStages, double firstTarget = 0.0, bool playbackTime = false)
{
    MultiStageBezEnv env;
    env.setNumStages (numStages);
    // With 0 stages the target is dropped, so the case of 0 stages and target 1.0 differs from an
    // empty envelope in nothing.
    if (numStages > 0)
        env.stages[0].target = firstTarget;
    env.followsPlaybackTime = playbackTime;
    return env;
}

struct Envelopes
{
    MultiStageBezEnv volume = envelope (1, 1.0), modulation = envelope (1), filter = envelope (1);
};

// The setup points into `e`, so `e` must outlive it. Later changes to `e` show in the next compose
// without a new setup.
RenderMode::Setup setupFor (Kind kind, const Envelopes& e)
{
    RenderMode::Setup s;
    s.kind = kind;
    s.volumeEnvelope = &e.volume;
    s.modulationEnvelope = &e.modulation;
    s.filterEnvelope = &e.filter;
    return s;
}
} // namespace

TEST (RenderMode, SampleWordsFollowTheVolumeEnvelopeAndOptions)
{
    Envelopes e;
    auto s = setupFor (Kind::sample, e);

    // One-stage volume envelope, no filter: no volume envelope runs.
    EXPECT_EQ (RenderMode::compose (s), 0x2001);
    s.twoChannels = true;
    EXPECT_EQ (RenderMode::compose (s), 0x2005);
    s.twoChannels = false;

    // A routed two-stage modulation envelope (a route to pitch), then on playback time.
    e.modulation = envelope (2);
    s.modulationRouted = true;
    EXPECT_EQ (RenderMode::compose (s), 0x2081);
    e.modulation.followsPlaybackTime = true;
    EXPECT_EQ (RenderMode::compose (s), 0x3081);

    // Multi-stage volume envelope on real time, a filter, no active envelopes.
    e = Envelopes {};
    e.volume = envelope (3, 0.0);
    s = setupFor (Kind::sample, e);
    s.hasNoteFilter = true;
    EXPECT_EQ (RenderMode::compose (s), 0x201);
    s.hasNoteFilter = false; // a filter type the factory does not know
    EXPECT_EQ (RenderMode::compose (s), 0x1);
    e.volume.followsPlaybackTime = true;
    EXPECT_EQ (RenderMode::compose (s), 0x401);

    // Filter envelope: only with a filter; on playback time 0x900.
    e.filter = envelope (1, 0.5);
    s.filterRouted = true;
    EXPECT_EQ (RenderMode::compose (s), 0x401);
    s.hasNoteFilter = true;
    // 0x401 gains 0x200 for the filter and 0x100 for its envelope, whose single stage aims at 0.5.
    // Playback time then adds 0x800, which makes 0xf01.
    EXPECT_EQ (RenderMode::compose (s), 0x701);
    e.filter.followsPlaybackTime = true;
    EXPECT_EQ (RenderMode::compose (s), 0xf01);
}

// A routed envelope counts when it has more than one stage, or a single stage with a non-zero
// target of either sign. NaN must not count, although NaN != 0 is true, so a plain comparison with
// zero would give the wrong word.
TEST (RenderMode, EnvelopesCountOnlyWhenRoutedAndActive)
{
    struct Case
    {
        int stages;
        double firstTarget;
        bool routed;
        bool expectBit;
    };
    const Case cases[] = {
        { 2, 0.0, true, true },   { 1, 0.3, true, true },    { 1, 0.0, true, false },
        { 0, 1.0, true, false },  { 5, 0.0, false, false },  { 1, std::numeric_limits<double>::quiet_NaN(), true, false },
        { 1, -0.2, true, true },
    };
    for (const auto& c : cases)
    {
        Envelopes e;
        e.modulation = envelope (c.stages, c.firstTarget);
        e.filter = envelope (c.stages, c.firstTarget);
        auto s = setupFor (Kind::sample, e);
        s.modulationRouted = s.filterRouted = c.routed;
        s.hasNoteFilter = true;
        const auto word = RenderMode::compose (s);
        EXPECT_EQ ((word & 0x80) != 0, c.expectBit) << c.stages << " stages, first " << c.firstTarget;
        EXPECT_EQ ((word & 0x100) != 0, c.expectBit) << c.stages << " stages, first " << c.firstTarget;
    }
}

TEST (RenderMode, SynthWordsByOscillatorType)
{
    Envelopes e;
    e.volume = envelope (3);
    e.volume.followsPlaybackTime = true; // never a bit for synths
    e.modulation = envelope (2, 0.0, true);
    auto s = setupFor (Kind::synth, e);

    const std::int32_t expected[] = { 0x4002, 0x8002, 0x20002, 0x10002, 0x1a, 0x2a, 0x4a };
    for (int type = 0; type < 7; ++type)
    {
        s.oscillatorType = type;
        EXPECT_EQ (RenderMode::compose (s), expected[type]) << type;
    }
    // Types outside 0 to 6 get no oscillator bits, which leaves the bare synth base.
    for (int type : { -1, 7, 100 })
    {
        s.oscillatorType = type;
        EXPECT_EQ (RenderMode::compose (s), 0x2) << type;
    }

    // White noise with a routed modulation envelope and a filter: no playback-time bits.
    s.oscillatorType = 5;
    s.modulationRouted = true;
    s.hasNoteFilter = true;
    // This is 0x2a for the oscillator, 0x80 for the modulation envelope and 0x200 for the filter.
    // 0x1000 stays off although that envelope follows playback time.
    EXPECT_EQ (RenderMode::compose (s), 0x2aa);
}

TEST (RenderMode, LiveInputWords)
{
    Envelopes e;
    e.volume = envelope (4);
    auto s = setupFor (Kind::liveInput, e);
    EXPECT_EQ (RenderMode::compose (s), 0x40000);
    s.twoChannels = true;
    EXPECT_EQ (RenderMode::compose (s), 0x40004);
    e.filter = envelope (3, 0.0, true);
    s.filterRouted = s.hasNoteFilter = true;
    // 0x4 for two channels, 0x200 for the filter and 0x100 for its envelope. As with synths,
    // following playback time adds nothing here.
    EXPECT_EQ (RenderMode::compose (s), 0x40304);
}
