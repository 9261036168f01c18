// The product's promise measured on audio: a synthetic drum track with known
// hits goes through the shipped plug-in with one layer holding a unit impulse
// and the dry signal off, so every trigger is one click in the output. Each
// hit must fire exactly once, the bleed never, on time and louder for louder
// hits.
#include "support/BuildPaths.h"
#include "RenderSession.h"
#include "SyntheticDrumTrack.h"
#include "TriggerCheck.h"
#include "support/DrumTrackDetectorSettings.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryHome.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace drumvex3::render;
using namespace drumvex3::signals;

constexpr double trackRate = 48000.0;

/** Triggers 1 ms apart or more are told apart; the click is one sample. */
constexpr int triggerGap = (int) (0.001 * trackRate);
/** A trigger within 10 ms of a hit belongs to it (fast repeats are 60 ms apart). */
constexpr std::int64_t searchWindow = (std::int64_t) (0.010 * trackRate);

/** The detection look-ahead of each latency mode at 48 kHz: a hit plays at
    its loudest input sample within that time, delayed by the whole latency. */
int lookAheadOf (int latencyMode)
{
    const int samples[] = { 0, 96, 240, 480 };
    return samples[latencyMode];
}

/** Writes `audio` as a 32-bit float WAV file at the test rate. */
juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    EXPECT_TRUE (drumvex3::test::writeWavFile (file, audio, trackRate, 32)) << file.getFullPathName();
    return file;
}

struct RenderedRun
{
    std::vector<FoundTrigger> triggers;
    int latency = 0;
};

class DrumReplacement : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::AudioBuffer<float> impulse (1, 1);
        impulse.setSample (0, 0, 1.0f);
        click = writeWav (scratch.folder.getChildFile ("click.wav"), impulse);
    }

    void makeTrack (double seconds)
    {
        DrumTrackSettings settings;
        settings.sampleRate = trackRate;
        settings.seconds = seconds;
        settings.quietestHit = 0.3f; // -10.5 dB
        settings.loudestHit = 0.95f;
        track = makeDrumTrack (settings);
        input = writeWav (scratch.folder.getChildFile ("track.wav"), track.audio);
    }

    /** Renders the track through the shipped module (or the processor
        in-process) with the click as the only layer, the detector set for
        the track, then `changes`. */
    RenderedRun render (int latencyMode, const std::vector<PropertyEdit>& changes = {}, int blockSize = 512,
                        bool inProcess = false)
    {
        RenderOptions options;
        options.input = input;
        options.inProcess = inProcess;
        options.output = scratch.folder.getChildFile ("out" + juce::String (blockSize) + (inProcess ? "p" : "") + ".wav");
        options.pluginBundle = juce::File (drumvex3::test::builtBundlePath());
        options.sample = click;
        options.blockSize = blockSize;
        for (const auto& [path, value] : drumvex3::test::drumTrackDetectorSettings())
            options.edits.push_back ({ path, value });
        options.edits.push_back ({ "trig/params/latencymode", juce::String (latencyMode) });
        options.edits.insert (options.edits.end(), changes.begin(), changes.end());

        juce::String error;
        const auto report = runRender (options, error);
        EXPECT_TRUE (report.has_value()) << error;
        RenderedRun run;
        if (! report)
            return run;
        run.latency = report->latencySamples;
        run.triggers = findTriggers (drumvex3::test::readWavFile (options.output).audio, triggerGap);
        return run;
    }

    drumvex3::test::TemporaryHome home;
    drumvex3::test::TemporaryFolder scratch { "drumvex3-end-to-end" };
    DrumTrack track;
    juce::File input, click;
};

TEST_F (DrumReplacement, EveryHitFiresOnceOnTimeAndLouderHitsTriggerLouder)
{
    makeTrack (12.0);
    ASSERT_GT (track.hits.size(), 25u);

    struct Case
    {
        int mode;
        int latency;
    };
    for (const auto& c : { Case { 1, 96 }, Case { 2, 1200 }, Case { 3, 24000 } })
    {
        SCOPED_TRACE ("latency mode " + std::to_string (c.mode));
        const auto run = render (c.mode);
        EXPECT_EQ (run.latency, c.latency);

        const auto check = checkTriggers (track, run.triggers, run.latency, lookAheadOf (c.mode), searchWindow);
        EXPECT_TRUE (check.missed().empty());
        EXPECT_TRUE (check.doubled().empty());
        EXPECT_TRUE (check.strayTriggers.empty());
        EXPECT_TRUE (check.bleedThatFired.empty());
        EXPECT_TRUE (check.mistimed (1).empty());
        EXPECT_GE (check.levelRankCorrelation(), 0.95);
        std::cout << "latency mode " << c.mode << ": " << check.describe (1);
        if (HasFailure())
            ADD_FAILURE() << check.describe (1);
    }
}

// Without look-ahead a hit fires when its level stops rising: every hit still
// once and nothing else, at most 1 ms after its onset, never before.
TEST_F (DrumReplacement, WithoutLookAheadEveryHitStillFiresOnce)
{
    makeTrack (12.0);
    const auto run = render (0);
    EXPECT_EQ (run.latency, 0);
    const auto check = checkTriggers (track, run.triggers, 0, 0, searchWindow);
    EXPECT_TRUE (check.everyHitOnceAndNothingElse (searchWindow)) << check.describe (searchWindow);
    for (const auto& match : check.hits)
    {
        const auto sinceOnset = match.timingError + (match.peak - match.hit.onset);
        EXPECT_GE (sinceOnset, 0) << "hit at " << match.hit.onset;
        EXPECT_LE (sinceOnset, triggerGap) << "hit at " << match.hit.onset;
    }
}

// The check above can fail: with the threshold above the quietest hit, the
// checker finds the hits that went missing, the quietest among them.
TEST_F (DrumReplacement, AThresholdAboveTheQuietestHitMissesIt)
{
    makeTrack (12.0);
    const auto quietest = std::min_element (track.hits.begin(), track.hits.end(),
                                            [] (const DrumHit& a, const DrumHit& b) { return a.level < b.level; });
    const auto aboveQuietestDb = juce::Decibels::gainToDecibels (quietest->level) + 1.0f;

    const auto run = render (2, { { "trig/params/thresholdmin", juce::String (aboveQuietestDb) } });
    const auto check = checkTriggers (track, run.triggers, run.latency, lookAheadOf (2), searchWindow);
    EXPECT_FALSE (check.everyHitOnceAndNothingElse (1));

    const auto missed = check.missed();
    ASSERT_FALSE (missed.empty()) << check.describe (1);
    EXPECT_LT (missed.size(), track.hits.size()); // the louder ones still fire
    EXPECT_NE (std::find (missed.begin(), missed.end(), (size_t) (quietest - track.hits.begin())), missed.end());
    for (const auto index : missed)
        EXPECT_LT (track.hits[index].level, juce::Decibels::decibelsToGain (aboveQuietestDb + 1.0f));
    std::cout << "threshold " << aboveQuietestDb << " dB: " << check.describe (1);
}

// A long render through the shipped module at two block sizes: the block size
// must not move a hit. The processor run in-process agrees.
TEST_F (DrumReplacement, BlockSizeMovesNoHitOverAMinute)
{
    makeTrack (60.0);
    const auto large = render (2, {}, 512);
    ASSERT_GT (large.triggers.size(), 150u);

    struct Case
    {
        int blockSize;
        bool inProcess;
    };
    for (const auto& c : { Case { 64, false }, Case { 512, true } })
    {
        SCOPED_TRACE ("block " + std::to_string (c.blockSize) + (c.inProcess ? " in-process" : " hosted"));
        const auto other = render (2, {}, c.blockSize, c.inProcess);
        EXPECT_EQ (other.latency, large.latency);
        ASSERT_EQ (other.triggers.size(), large.triggers.size());
        for (size_t i = 0; i < other.triggers.size(); ++i)
        {
            EXPECT_EQ (other.triggers[i].start, large.triggers[i].start) << "trigger " << i;
            EXPECT_EQ (other.triggers[i].level, large.triggers[i].level) << "trigger " << i;
        }
    }

    // Over a minute a fast repeat may land on a much louder hit, under whose
    // decay it never rises: only such hits may go missing.
    const auto check = checkTriggers (track, large.triggers, large.latency, lookAheadOf (2), searchWindow);
    EXPECT_TRUE (check.doubled().empty());
    EXPECT_TRUE (check.strayTriggers.empty());
    EXPECT_TRUE (check.mistimed (1).empty());
    EXPECT_GE (check.levelRankCorrelation(), 0.95);
    for (const auto index : check.missed())
    {
        ASSERT_GT (index, 0u);
        const auto& earlier = track.hits[index - 1];
        const auto& hit = track.hits[index];
        EXPECT_FALSE (drumvex3::test::repeatCanRetrigger (earlier.level, hit.level, (double) (hit.onset - earlier.onset) / trackRate))
            << "hit " << index << " at " << hit.onset;
    }
    std::cout << "60 s at blocks 64 and 512: " << check.describe (1);
    if (HasFailure())
        ADD_FAILURE() << check.describe (1);
}
} // namespace
