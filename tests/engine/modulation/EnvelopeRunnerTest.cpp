/*
 * Steps the volume envelope runner sample by sample and checks which stage each sample belongs to
 * and what level it has. Stage k runs from the level of point k - 1 to that of point k, and stage
 * -1 means the envelope has ended and holds its last level. The fixture's start() begins a note;
 * run() then steps it and records the samples. The runner keeps its state between calls of run(),
 * so a test either continues the note or starts it again.
 */
#include "ModulationTestVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using drumvex3::test::makeEnvelope;
using drumvex3::test::makeRule;
using drumvex3::test::ModulationTestVoice;
using Engine = murl::ModulationEngine;

namespace
{
// 48 samples per ms at the test voice's rate.
constexpr int samplesPerMs = 48;

/** One sample of the volume runner: the stage the step ran in and the level. */
struct Sample
{
    // The stage before the step, so the last sample of a stage still counts for that stage.
    int stage;
    float level;
};

/** Steps the volume runner `n` times at `speed`, calling `before` (sample
    index) ahead of every step. */
std::vector<Sample> run (murl::EnvelopeRunner& runner, int n, double speed = 1.0,
                         const std::function<void (int)>& before = {})
{
    std::vector<Sample> samples;

    for (int i = 0; i < n; ++i)
    {
        if (before)
            before (i);

        // Read ahead of the step, because the step may already move on to the next stage.
        const auto stage = runner.env.currentStage;
        // The speed passed in stands for the playback increment; the stage's own modulated speed
        // is multiplied in on every sample.
        const auto shape = runner.step (speed * runner.stageSpeed());
        samples.push_back ({ stage, runner.value (shape) });
    }

    return samples;
}

/** The stage of each run of equal stage indices, in order (-1 for the end). */
std::vector<int> stageOrder (const std::vector<Sample>& samples)
{
    // Joins neighbouring samples of the same stage, so 1, 1, 2, 2, 3, 2 becomes 1, 2, 3, 2. A
    // stage that repeats directly after itself shows up only once.
    std::vector<int> order;
    for (const auto& s : samples)
        if (order.empty() || order.back() != s.stage)
            order.push_back (s.stage);
    return order;
}

// Counts over all runs of the stage together, so a looped stage adds up its rounds.
int samplesIn (const std::vector<Sample>& samples, int stage)
{
    return (int) std::count_if (samples.begin(), samples.end(), [stage] (const Sample& s) { return s.stage == stage; });
}

/** Index of the first sample of the n-th run of `stage` (n from 0). */
std::size_t startOfRun (const std::vector<Sample>& samples, int stage, int n = 0)
{
    // `n` is decremented only at the start of a matching run, because the earlier conditions
    // short-circuit. If there is no such run the result is the size, which is not a valid index.
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i].stage == stage && (i == 0 || samples[i - 1].stage != stage) && n-- == 0)
            return i;
    return samples.size();
}

struct RunnerTest : ::testing::Test
{
    // Room for the stages and rules is made before the note starts. The other two envelopes are
    // constant, so only the volume envelope moves.
    void start (const murl::MultiStageBezEnv& vol, const std::vector<murl::ModulationRule>& rules = {})
    {
        voice.makeRoom (vol.getNumStages(), rules);
        voice.startNote (vol, constant, constant, rules);
    }

    ModulationTestVoice voice;
    // Refers to the voice's own runner, so each new start() takes effect here without fetching it
    // again.
    murl::EnvelopeRunner& runner = voice.volEnv;
    const murl::MultiStageBezEnv constant = makeEnvelope ({ { 0, 0.0 } });
};
} // namespace

//==============================================================================
TEST_F (RunnerTest, LinearStageRampsFromTheStartLevel)
{
    // 10 ms are 480 samples. Sample 0 has the start level itself, sample 240 is halfway at 0.2 +
    // 0.5 * 0.8 = 0.6, and sample 480 is the first after the end, at exactly 1.0.
    start (makeEnvelope ({ { 0, 0.2 }, { 10, 1.0 } }));
    const auto samples = run (runner, 600);

    EXPECT_EQ (samples[0].level, 0.2f);
    EXPECT_NEAR (samples[240].level, 0.6f, 1e-4f);
    EXPECT_EQ (samplesIn (samples, 1), 10 * samplesPerMs);
    EXPECT_EQ (stageOrder (samples), (std::vector<int> { 1, -1 }));

    for (std::size_t i = 1; i < 480; ++i)
        ASSERT_GT (samples[i].level, samples[i - 1].level) << i;

    EXPECT_EQ (samples[480].level, 1.0f);
    EXPECT_EQ (samples.back().level, 1.0f);
}

TEST_F (RunnerTest, HoldStageKeepsItsStartLevel)
{
    // The hold ignores its target of 0.8 for all 480 samples. The target only appears as the level
    // from which stage 2 starts, so the level jumps there.
    auto env = makeEnvelope ({ { 0, 0.2 }, { 10, 0.8 }, { 10, 0.0 } });
    env.setStage (1, 10.0, 0.8, 0.0, 0.0, 0.0, 0.0); // both x control points at 0: a hold
    start (env);
    const auto samples = run (runner, 1200);

    ASSERT_EQ (samplesIn (samples, 1), 480);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (samples[(std::size_t) i].level, 0.2f) << i;

    EXPECT_EQ (samples[480].level, 0.8f);
    EXPECT_LT (samples[481].level, 0.8f);
}

TEST_F (RunnerTest, ZeroLengthStageLastsOneSampleAtItsStartLevel)
{
    // Stage 2 has no length but still takes one sample, at the 0.5 that stage 1 reached. Its
    // target of 0.9 is first heard in the next sample, as the start of stage 3.
    start (makeEnvelope ({ { 0, 0.0 }, { 1, 0.5 }, { 0, 0.9 }, { 1, 0.1 } }));
    const auto samples = run (runner, 200);

    ASSERT_EQ (samplesIn (samples, 2), 1);
    const auto i = startOfRun (samples, 2);
    EXPECT_EQ (samples[i].level, 0.5f);
    EXPECT_EQ (samples[i + 1].level, 0.9f);
}

TEST_F (RunnerTest, LoopRepeatsUntilReleased)
{
    // A loop from point 1 to point 3 repeats stages 2 and 3. Nine stages of 48 samples give stage
    // 1 and four rounds.
    const auto env = makeEnvelope ({ { 0, 0.0 }, { 1, 1.0 }, { 1, 0.4 }, { 1, 0.7 } }, false, 1, 3);
    start (env);
    const auto samples = run (runner, 48 * 9);

    EXPECT_EQ (stageOrder (samples), (std::vector<int> { 1, 2, 3, 2, 3, 2, 3, 2, 3 }));
    // Every wrap jumps from L[3] back to the start of stage 2, which ramps from L[1].
    EXPECT_EQ (samples[startOfRun (samples, 2, 1)].level, 1.0f);
}

TEST_F (RunnerTest, ReleaseLeavesALongLoopAtItsEnd)
{
    // The effect of a release depends on when it comes: before the loop, in its first round or in
    // a later one. Each start() also clears the earlier release.
    const auto env = makeEnvelope ({ { 0, 0.0 }, { 1, 1.0 }, { 1, 0.4 }, { 1, 0.7 } }, false, 1, 3);

    // Released during stage 1: stage 3 follows directly, from L[2].
    start (env);
    auto samples = run (runner, 48 * 4, 1.0, [this] (int i) { if (i == 10) runner.release(); });
    EXPECT_EQ (stageOrder (samples), (std::vector<int> { 1, 3, -1 }));
    EXPECT_EQ (samples[startOfRun (samples, 3)].level, 0.4f);
    EXPECT_EQ (samples.back().level, 0.7f);

    // Released during stage 2: stages 2 and 3 finish, then the envelope ends.
    start (env);
    samples = run (runner, 48 * 6, 1.0, [this] (int i) { if (i == 60) runner.release(); });
    EXPECT_EQ (stageOrder (samples), (std::vector<int> { 1, 2, 3, -1 }));

    // Released in the second round: the loop plays to its end, then ends.
    start (env);
    // Sample 144 begins the second round, so the release falls 10 samples into its stage 2.
    samples = run (runner, 48 * 8, 1.0, [this] (int i) { if (i == 48 * 3 + 10) runner.release(); });
    EXPECT_EQ (stageOrder (samples), (std::vector<int> { 1, 2, 3, 2, 3, -1 }));
}

// Unlike a longer loop, a loop of one stage is not played to its end: the release cuts it off in
// the middle and the level jumps to that stage's target.
TEST_F (RunnerTest, ReleaseLeavesARunningSingleStageLoopAtOnce)
{
    const auto env = makeEnvelope ({ { 0, 0.0 }, { 1, 1.0 }, { 1, 0.6 }, { 1, 0.3 }, { 1, 0.0 } }, false, 2, 3);
    start (env);
    auto samples = run (runner, 48 * 5);
    EXPECT_EQ (stageOrder (samples), (std::vector<int> { 1, 2, 3 })) << "stage 3 repeats";
    // Of the 240 samples, stages 1 and 2 take 96; the other 144 are three rounds of stage 3, which
    // stageOrder shows as one.
    EXPECT_EQ (samplesIn (samples, 3), 48 * 3);

    // A release 10 samples into stage 3 starts stage 4 with the next step, from L[3].
    start (env);
    samples = run (runner, 48 * 5, 1.0, [this] (int i) { if (i == 48 * 2 + 10) runner.release(); });
    EXPECT_EQ (stageOrder (samples), (std::vector<int> { 1, 2, 3, 4, -1 }));
    EXPECT_EQ (samplesIn (samples, 3), 10);
    EXPECT_EQ (samples[48 * 2 + 10].level, 0.3f);
    EXPECT_TRUE (runner.hasEndedSilent());

    // The loop stage as the last stage: the release ends the envelope.
    start (makeEnvelope ({ { 0, 0.0 }, { 1, 1.0 }, { 1, 0.5 } }, false, 1, 2));
    // Released 5 samples into stage 2. With no stage left to follow, the envelope ends at once and
    // holds the last target, 0.5.
    samples = run (runner, 48 * 3, 1.0, [this] (int i) { if (i == 48 + 5) runner.release(); });
    EXPECT_EQ (stageOrder (samples), (std::vector<int> { 1, 2, -1 }));
    EXPECT_EQ (samples.back().level, 0.5f);
}

// Without a loop there is nothing to leave, so the levels stay exactly equal and the runner does
// not even note the release.
TEST_F (RunnerTest, ReleaseWithoutLoopChangesNothing)
{
    const auto env = makeEnvelope ({ { 0, 0.0 }, { 2, 1.0 }, { 2, 0.0 } });
    start (env);
    const auto plain = run (runner, 300);
    start (env);
    const auto released = run (runner, 300, 1.0, [this] (int i) { if (i == 20) runner.release(); });

    ASSERT_EQ (plain.size(), released.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ (plain[i].level, released[i].level) << i;
    EXPECT_FALSE (runner.env.noteReleased);
}

TEST_F (RunnerTest, NoteStartDropsTheLoopUnlessKept)
{
    const auto env = makeEnvelope ({ { 0, 0.0 }, { 1, 1.0 }, { 1, 0.4 } }, false, 1, 2);
    // The third argument keeps or drops the loop, the fourth sets whether the envelope follows
    // playback time.
    runner.startNote (env, 48000.0, false, true, 0.0);
    EXPECT_EQ (stageOrder (run (runner, 200)), (std::vector<int> { 1, 2, -1 }));

    runner.startNote (env, 48000.0, true, false, 0.0);
    EXPECT_EQ (runner.env.loopStart, 1);
    EXPECT_FALSE (runner.env.followsPlaybackTime);
}

TEST_F (RunnerTest, StartTimeAndSampleRatePositionTheCopy)
{
    const auto env = makeEnvelope ({ { 0, 0.0 }, { 10, 1.0 }, { 10, 0.0 } });
    // Starting 15 ms in skips stage 1 and half of stage 2. The 5 ms that remain take 5 * 96 = 480
    // samples at 96 kHz.
    runner.startNote (env, 96000.0, true, true, 15.0);
    EXPECT_EQ (runner.env.currentStage, 2);
    EXPECT_EQ (samplesIn (run (runner, 2000), 2), 5 * 96);
}

TEST_F (RunnerTest, SpeedScalesStageLengths)
{
    const auto env = makeEnvelope ({ { 0, 0.0 }, { 10, 1.0 } });

    // Playback time at double pitch: the kernel passes the playback increment.
    start (env);
    // Speed 2 halves the 480 samples of the stage to 240, and speed 0.5 doubles them to 960.
    EXPECT_EQ (samplesIn (run (runner, 1000, 2.0), 1), 240);
    start (env);
    EXPECT_EQ (samplesIn (run (runner, 1000, 0.5), 1), 960);

    // A speed rule of factor 2 on stage 1.
    start (env, { makeRule (Engine::constant, Engine::volumeSpeed, 2.0f, 2.0f, "1") });
    // Both ends of the rule are 2, so the factor does not depend on the source's value.
    EXPECT_FLOAT_EQ (runner.stageSpeed(), 2.0f);
    EXPECT_EQ (samplesIn (run (runner, 1000), 1), 240);
}

TEST_F (RunnerTest, LevelModulationBendsTheRunningEnvelope)
{
    const auto cc = Engine::midiControllerBase + 11;
    start (makeEnvelope ({ { 0, 0.0 }, { 1, 0.8 } }), { makeRule (cc, Engine::volumeLevel, 0.0f, 50.0f, "1") });

    // With the controller at 0 the rule adds nothing. The stage is over after 48 samples, so the
    // level is held at 0.8.
    auto samples = run (runner, 100);
    EXPECT_EQ (samples.back().level, 0.8f);

    // The rule is evaluated as the runner steps, so the new value acts on the very next sample. It
    // would lift 0.8 above 1, and the level is limited to 1.0.
    voice.engine.setSourceValue (cc, 1.0f);
    samples = run (runner, 1);
    EXPECT_EQ (samples.back().level, 1.0f);
}

TEST_F (RunnerTest, OnlyALastTargetOfZeroEndsSilent)
{
    struct Case
    {
        // The level of the last point; minus zero and NaN count as silent just like 0.
        double lastTarget;
        bool endsSilent;
    };

    for (const auto& c : { Case { 0.0, true }, Case { 0.5, false }, Case { -0.0, true },
                           Case { std::numeric_limits<double>::quiet_NaN(), true } })
    {
        start (makeEnvelope ({ { 0, 0.0 }, { 1, 1.0 }, { 1, c.lastTarget } }));
        // Two stages of 48 samples make 96 steps. After 95 the envelope still runs, and the next
        // step ends it.
        run (runner, 95);
        EXPECT_FALSE (runner.hasEndedSilent()) << "still running, last target " << c.lastTarget;
        run (runner, 1);
        EXPECT_EQ (runner.env.currentStage, -1);
        EXPECT_EQ (runner.hasEndedSilent(), c.endsSilent) << "last target " << c.lastTarget;
    }

    // A single stage is ended by the positioning itself.
    start (makeEnvelope ({ { 0, 0.0 } }));
    EXPECT_TRUE (runner.hasEndedSilent());
    start (makeEnvelope ({ { 0, 0.5 } }));
    EXPECT_FALSE (runner.hasEndedSilent());
}

TEST_F (RunnerTest, EnvelopesWithoutStagesNeverEndSilent)
{
    // With no stages there is no last target to be zero, so the envelope must not report a silent
    // end, even after it has been stepped.
    murl::MultiStageBezEnv empty;
    empty.setNumStages (0);
    start (empty);
    run (runner, 3);
    EXPECT_FALSE (runner.hasEndedSilent());
}
