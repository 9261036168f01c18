/*
 * Exercises a multi-stage envelope from its setup to its sample-by-sample run. setStage() turns a
 * duration, a target and two control points into a stage kind, curve coefficients and a step per
 * sample; seek() then places the envelope at a time, and advance() returns the curve value of the
 * current stage and steps on. That value runs from 0 to 1 within a stage, and getLevel() scales it
 * between the previous stage's target and the stage's own. The sample rate has to be set before
 * the stages, seek() has to come before the run, and lastStage has to be read before advance().
 * Copying, rate changes and running are also checked for not allocating memory.
 */
#include "state/MultiStageBezEnv.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using murl::MultiStageBezEnv;
using Stage = MultiStageBezEnv::Stage;

namespace
{
// The arguments of setStage() after the index, in the same order. The helpers below fill it by
// position, so the fields must not be reordered. Control points are relative to the stage: x is
// the share of the duration, y the share of the way to the target.
struct StageShape
{
    double durationMs, target, c1x, c1y, c2x, c2y;
};

constexpr double third = 1.0 / 3.0, twoThirds = 2.0 / 3.0;

// Control points at one and two thirds of the diagonal make X(t) equal to t, so the curve is a
// straight line at even speed.
StageShape straight (double durationMs, double target) { return { durationMs, target, third, third, twoThirds, twoThirds }; }
// Both x values at 0 mark a stage that keeps the previous level for its whole length.
StageShape holding (double durationMs, double target) { return { durationMs, target, 0.0, 0.0, 0.0, 0.0 }; }
StageShape curved (double durationMs, double target, double c1x, double c1y, double c2x, double c2y)
{
    return { durationMs, target, c1x, c1y, c2x, c2y };
}

using StepFunction = float (*) (Stage&, double increment) noexcept;

// The stage's own step (advanceByKind) is `expected`: from the same start both
// give the same values, positions and curve parameters for a few samples
// (enough to tell hold, linear and Bezier steps apart).
void expectStepsLike (const Stage& stage, StepFunction expected)
{
    // Steps two copies, so that neither run disturbs the other or the caller's stage.
    auto viaKind = stage, viaFunction = stage;

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (viaKind.advanceByKind (0.1), expected (viaFunction, 0.1)) << "sample " << i;
        EXPECT_EQ (viaKind.x, viaFunction.x) << "sample " << i;
        EXPECT_EQ (viaKind.t, viaFunction.t) << "sample " << i;
    }
}

// Builds an envelope from its stage shapes; the first one supplies only the starting level.
MultiStageBezEnv makeEnvelope (std::initializer_list<StageShape> specs, double sampleRate = 48000.0)
{
    MultiStageBezEnv env;
    // Has to come before setStage(), which works out the increment from it; assigning the field
    // later would leave the increments as they were.
    env.sampleRate = sampleRate;
    env.setNumStages ((int) specs.size());
    int i = 0;
    for (const auto& s : specs)
    {
        // Stage 0 has its duration forced to 0, since its target is where stage 1 starts from and
        // it is not played itself.
        env.setStage (i, i == 0 ? 0.0 : s.durationMs, s.target, s.c1x, s.c1y, s.c2x, s.c2y);
        ++i;
    }
    return env;
}

bool isAligned16 (const void* p) { return reinterpret_cast<std::uintptr_t> (p) % 16 == 0; }

// The Bezier curve through (0,0), (x1,y1), (x2,y2), (1,1) in double precision,
// straight from the Bernstein form, as an independent reference.
double bernstein (double a, double b, double u)
{
    const auto v = 1.0 - u;
    // The end point (0,0) adds nothing and (1,1) adds u cubed, so only the two inner points appear
    // as parameters.
    return 3.0 * v * v * u * a + 3.0 * v * u * u * b + u * u * u;
}

// One output sample: the stage it belongs to, the curve value within that stage, and the level
// after scaling between the two targets.
struct RunSample
{
    int levelStage;
    float curveValue;
    float level;
};

// Runs the envelope sample by sample until it finishes, as the sound engine does.
std::vector<RunSample> runToEnd (MultiStageBezEnv& env, size_t limit = 1000000)
{
    std::vector<RunSample> samples;
    // A current stage of -1 means finished. A held loop does not get there by itself, so the limit
    // ends such runs.
    while (env.currentStage >= 0 && samples.size() < limit)
    {
        // advance() may move on to the next stage, but the value it returns still belongs to the
        // stage before the step. Reading lastStage afterwards would scale the last sample of a
        // stage between the wrong targets.
        const auto k = env.lastStage;
        const auto c = env.advance();
        samples.push_back ({ k, c, env.getLevel (k, c) });
    }
    return samples;
}

// The stage sequence of a run, one entry per stage entered.
std::vector<int> stageSequence (const std::vector<RunSample>& samples)
{
    // Neighbouring samples of the same stage become one entry, so stages 1, 1, 2, 2, 3, 3, 2 read
    // as 1, 2, 3, 2. A return to an earlier stage stays visible.
    std::vector<int> sequence;
    for (const auto& s : samples)
        if (sequence.empty() || sequence.back() != s.levelStage)
            sequence.push_back (s.levelStage);
    return sequence;
}
} // namespace

//==============================================================================
TEST (MultiStageBezEnv, NewRecordHoldsAConstantLevelOfOne)
{
    MultiStageBezEnv env;

    ASSERT_EQ (env.getNumStages(), 1);
    // The room is there from the start so that a prepared record can take a copy without
    // allocating.
    EXPECT_GE (env.stages.capacity(), 16u);
    EXPECT_TRUE (isAligned16 (env.stages.data()));
    EXPECT_EQ (env.stages[0].target, 1.0);
    EXPECT_EQ (env.stages[0].durationMs, 0.0);
    EXPECT_EQ (env.stages[0].increment, 1.0);

    EXPECT_EQ (env.sampleRate, 44100.0);
    EXPECT_EQ (env.currentStage, -1);
    EXPECT_EQ (env.lastStage, 0);
    EXPECT_EQ (env.loopStart, -1);
    EXPECT_EQ (env.loopEnd, -1);
    EXPECT_EQ (env.value, 0.0f);
    EXPECT_EQ (env.rate, 1.0);
    EXPECT_FALSE (env.noteReleased);
    EXPECT_FALSE (env.followsPlaybackTime);

    // There is no stage after 0 to run, so seeking leaves the envelope finished, and its level is
    // the only target, 1.
    env.seek (0.0);
    EXPECT_EQ (env.currentStage, -1);
    EXPECT_EQ (env.getLevel (env.lastStage, env.value), 1.0f);
}

TEST (MultiStageBezEnv, ControlPointsChooseTheStageKind)
{
    struct Case
    {
        double c1x, c1y, c2x, c2y;
        int kind;
    };

    // Hold is decided on the raw x values, the diagonal on the clamped ones. At 10 ms x may not go
    // below 0.04, so (0.01, 0.01) becomes (0.04, 0.01). That is 0.03 off the diagonal, far more
    // than the 1e-5 allowed, and the stage is a Bezier.
    const Case cases[] = {
        { third, third, twoThirds, twoThirds, MultiStageBezEnv::linear },
        { 0.5, 0.5, 0.5, 0.5, MultiStageBezEnv::linear },
        { 0.25, 0.250005, 0.75, 0.75, MultiStageBezEnv::linear }, // within 1e-5 of the diagonal
        { 0.25, 0.3, 0.75, 0.75, MultiStageBezEnv::bezier },
        { 0.3, 0.2, 0.7, 0.9, MultiStageBezEnv::bezier },
        { 0.0, 0.7, 0.0, 0.2, MultiStageBezEnv::hold },        // both x at 0, whatever the y values
        { 0.0, 0.0, 0.0, 0.0, MultiStageBezEnv::hold },        // a stage node without control points
        { 0.0, 0.5, 0.5, 0.5, MultiStageBezEnv::bezier },      // one x at 0 is clamped to the margin, off the diagonal
        { 0.01, 0.01, 0.99, 0.99, MultiStageBezEnv::bezier },  // on the diagonal only before clamping
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.c1x << ", " << c.c1y << ", " << c.c2x << ", " << c.c2y);
        auto env = makeEnvelope ({ straight (0, 0), curved (10.0, 1.0, c.c1x, c.c1y, c.c2x, c.c2y) });
        const auto& s = env.stages[1];

        EXPECT_EQ (s.kind, c.kind);
        const StepFunction expectedStep = c.kind == MultiStageBezEnv::hold     ? &Stage::advanceHold
                                          : c.kind == MultiStageBezEnv::linear ? &Stage::advanceLinear
                                                                               : &Stage::advanceBezier;
        expectStepsLike (s, expectedStep);
        // The comparison above stepped copies, so the stage itself must still be at its start.
        EXPECT_EQ (s.t, 0.0f);
        EXPECT_EQ (s.x, 0.0);
    }
}

// The x values are kept between a margin and 1 minus that margin; the y values only between 0 and
// 1. The margin is 0.1 divided by the duration in ms, held within 0.04 and 0.4, so short stages
// cannot be as steep as long ones.
TEST (MultiStageBezEnv, ControlPointsAreClampedIntoDurationDependentMargins)
{
    struct Case
    {
        double durationMs, c1x, c1y, c2x, c2y;
        float x1, y1, x2, y2;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // At 1 ms the margin is 0.1, so 0.01 becomes 0.1 and 0.99 becomes 0.9. A duration of 0 is
    // taken as infinitely short and gets 0.4, but a negative or NaN duration gets 0.04. In the
    // last row the NaN x reads as 0 and is then raised to 0.04.
    const Case cases[] = {
        { 10.0, 0.01, 0.5, 0.99, 0.5, 0.04f, 0.5f, 0.96f, 0.5f },     // margin 0.01 -> at least 0.04
        { 0.2, 0.01, 0.5, 0.99, 0.5, 0.4f, 0.5f, 1.0f - 0.4f, 0.5f },  // margin 0.5 -> at most 0.4
        { 0.0, 0.01, 0.5, 0.99, 0.5, 0.4f, 0.5f, 1.0f - 0.4f, 0.5f },  // zero duration: widest margin
        { 1.0, 0.01, 0.5, 0.99, 0.5, 0.1f, 0.5f, 1.0f - 0.1f, 0.5f },  // 0.1 / 1 ms
        { 1.0, 0.3, 1.5, 0.7, -0.2, 0.3f, 1.0f, 0.7f, 0.0f },          // y clamped to 0..1
        { nan, 0.01, 0.5, 0.99, 0.5, 0.04f, 0.5f, 0.96f, 0.5f },       // unreadable duration: narrowest margin
        { -5.0, 0.01, 0.5, 0.99, 0.5, 0.04f, 0.5f, 0.96f, 0.5f },
        { 10.0, 0.3, nan, nan, 0.9, 0.3f, 0.0f, 0.04f, 0.9f },         // NaN reads as 0 before clamping
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "duration " << c.durationMs << " c1x " << c.c1x);
        MultiStageBezEnv env;
        env.setNumStages (2);
        env.setStage (1, c.durationMs, 1.0, c.c1x, c.c1y, c.c2x, c.c2y);
        const auto& s = env.stages[1];
        EXPECT_EQ (s.x1, c.x1);
        EXPECT_EQ (s.y1, c.y1);
        EXPECT_EQ (s.x2, c.x2);
        EXPECT_EQ (s.y2, c.y2);
    }
}

TEST (MultiStageBezEnv, BezierCoefficientsDescribeTheCurveThroughTheControlPoints)
{
    for (auto [c1x, c1y, c2x, c2y] : { std::array { 0.3, 0.2, 0.7, 0.9 }, std::array { 0.9, 0.05, 0.1, 0.95 },
                                       std::array { 0.1, 1.0, 0.5, 1.0 } })
    {
        auto env = makeEnvelope ({ straight (0, 0), curved (50.0, 1.0, c1x, c1y, c2x, c2y) });
        const auto& s = env.stages[1];
        ASSERT_EQ (s.kind, MultiStageBezEnv::bezier);
        // The slope of X is ax3 * t * t + bx2 * t + cx, so these two products are kept ready for
        // the solver and must follow any change of ax and bx.
        EXPECT_EQ (s.ax3, 3.0f * s.ax);
        EXPECT_EQ (s.bx2, 2.0f * s.bx);

        // Steps of an eighth are exact in binary, so the loop really reaches u = 1 and tests the
        // end point.
        for (double u = 0.0; u <= 1.0; u += 0.125)
        {
            // The reference uses the stage's stored control points, so clamping plays no part in
            // the comparison.
            EXPECT_NEAR (s.curveX ((float) u), bernstein (s.x1, s.x2, u), 1e-6) << "u " << u;
            EXPECT_NEAR (s.curveY ((float) u), bernstein (s.y1, s.y2, u), 1e-6) << "u " << u;
            // The derivative of the Bernstein form, built from the differences between
            // neighbouring control points: x1 - 0, x2 - x1 and 1 - x2.
            const auto slope = 3.0 * (1 - u) * (1 - u) * s.x1 + 6.0 * (1 - u) * u * (s.x2 - s.x1) + 3.0 * u * u * (1 - s.x2);
            EXPECT_NEAR (s.curveXSlope ((float) u), slope, 1e-5) << "u " << u;
        }
    }
}

TEST (MultiStageBezEnv, IncrementFollowsDurationAndSampleRate)
{
    struct Case
    {
        double sampleRate, durationMs, increment;
    };

    // The increment is the share of the stage that one sample covers. 10 ms at 44100 Hz are 441
    // samples, hence 1/441. Durations of 0 or less would give a division by zero or a step
    // backwards and use 1 instead.
    const Case cases[] = {
        { 44100.0, 10.0, 1000.0 / (10.0 * 44100.0) },
        { 96000.0, 250.0, 1000.0 / (250.0 * 96000.0) },
        { 48000.0, 0.0, 1.0 },  // a zero-length stage passes in one sample
        { 48000.0, -3.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        MultiStageBezEnv env;
        env.sampleRate = c.sampleRate;
        env.setNumStages (2);
        env.setStage (1, c.durationMs, 0.5, third, third, twoThirds, twoThirds);
        EXPECT_DOUBLE_EQ (env.stages[1].increment, c.increment) << c.sampleRate << " Hz, " << c.durationMs << " ms";
        // A negative duration is stored as given; only the increment treats it like zero.
        EXPECT_EQ (env.stages[1].durationMs, c.durationMs);
        EXPECT_EQ (env.stages[1].target, 0.5);
    }
}

TEST (MultiStageBezEnv, ResizingAppendsNewlyConstructedStages)
{
    auto env = makeEnvelope ({ straight (0, 0.2), curved (50.0, 0.7, 0.3, 0.2, 0.7, 0.9), holding (5.0, 0.1) }, 96000.0);

    // Cutting down to one stage and growing again must not bring the old curved and holding stages
    // back.
    env.setNumStages (1);
    env.setNumStages (4);
    ASSERT_EQ (env.getNumStages(), 4);
    EXPECT_EQ (env.stages[0].target, 0.2);

    for (int i = 1; i < 4; ++i)
    {
        const auto& s = env.stages[(size_t) i];
        EXPECT_EQ (s.kind, MultiStageBezEnv::linear) << i;
        expectStepsLike (s, &Stage::advanceLinear);
        EXPECT_EQ (s.durationMs, 10.0) << i;
        // For 10 ms at 96000 Hz the computed value would be 1/960. An appended stage therefore
        // runs at the wrong speed until setStage() or setSampleRate() has worked out its
        // increment.
        EXPECT_EQ (s.increment, 0.1) << i; // fixed, whatever the sample rate
        EXPECT_EQ (s.target, 0.0) << i;
        EXPECT_EQ (s.x1, 1.0f / 3.0f) << i;
        EXPECT_EQ (s.y2, 2.0f / 3.0f) << i;
        // The linear coefficient is three times the first control point, so 1/3 gives 1 and the
        // higher ones vanish: X(t) = t.
        EXPECT_EQ (s.cx, 1.0f) << i;
        EXPECT_EQ (s.cy, 1.0f) << i;
        EXPECT_EQ (s.ax, 0.0f) << i;
    }
}

TEST (MultiStageBezEnv, StageArrayGrowsByHalfAndStaysAligned)
{
    MultiStageBezEnv env;
    ASSERT_EQ (env.stages.capacity(), 16u);

    env.setNumStages (17);
    // 16 plus half is 24, which is enough for 17. For the 100 stages below, 24 plus half is only
    // 36, so the size asked for is taken instead.
    EXPECT_EQ (env.stages.capacity(), 24u);
    EXPECT_TRUE (isAligned16 (env.stages.data()));

    env.setNumStages (100);
    EXPECT_EQ (env.stages.capacity(), 100u);
    EXPECT_TRUE (isAligned16 (env.stages.data()));

    // A negative count is treated as 0 and empties the array.
    env.setNumStages (-1);
    EXPECT_EQ (env.getNumStages(), 0);
}

TEST (MultiStageBezEnv, CopiesAreIndependentAndCopyingIntoRoomAllocatesNothing)
{
    const auto source = makeEnvelope ({ straight (0, 0), straight (10, 1), curved (20, 0, 0.3, 0.2, 0.7, 0.9) });
    MultiStageBezEnv voiceCopy; // a record prepared in advance: room for 16 stages

    // Three stages fit into the 16 reserved, so assignment can reuse the buffer. A record with too
    // little room would have to allocate here.
    EXPECT_NO_ALLOCATION (voiceCopy = source);
    ASSERT_EQ (voiceCopy.getNumStages(), 3);
    // Both records must own their stages: a shared buffer would let a running copy move the
    // position of its source.
    EXPECT_NE (voiceCopy.stages.data(), source.stages.data());
    EXPECT_EQ (voiceCopy.stages[2].kind, MultiStageBezEnv::bezier);

    voiceCopy.stages[1].target = 0.25;
    EXPECT_EQ (source.stages[1].target, 1.0);
}

TEST (MultiStageBezEnv, CopyWithinCapacityCutsInsteadOfAllocating)
{
    auto source = makeEnvelope ({ straight (0, 0.1), straight (10, 1), holding (20, 0.5), straight (5, 0.2), straight (5, 0) });
    source.loopStart = 1;
    source.loopEnd = 3;
    source.followsPlaybackTime = true;

    struct Case
    {
        int maxStages, reservedStages, expectedStages;
    };

    // The number copied is the smallest of the source's 5 stages, the maximum asked for and the
    // room reserved, and not below 0. With 100 asked but room for 2, only 2 arrive.
    for (const auto& c : { Case { 100, 16, 5 }, Case { 3, 16, 3 }, Case { 100, 2, 2 }, Case { -1, 16, 0 } })
    {
        MultiStageBezEnv copy;
        // A new record already has room for 16, and reserve() does not shrink it. The memory is
        // given up first, so that the case with room for 2 really has only that.
        copy.stages.clear();
        copy.stages.shrink_to_fit();
        copy.stages.reserve ((std::size_t) c.reservedStages);

        EXPECT_NO_ALLOCATION (copy.copyWithinCapacity (source, c.maxStages));
        ASSERT_EQ (copy.getNumStages(), c.expectedStages) << c.maxStages << " / " << c.reservedStages;
        EXPECT_TRUE (copy.followsPlaybackTime);
        EXPECT_EQ (copy.loopStart, 1);
        // The loop limits are copied as they are, even when the stages they name were cut off. The
        // loop end may then lie past the last stage, and the runner has to cope with that.
        EXPECT_EQ (copy.loopEnd, 3);
        EXPECT_EQ (copy.sampleRate, 48000.0);

        for (int i = 0; i < c.expectedStages; ++i)
            EXPECT_EQ (copy.stages[(std::size_t) i].target, source.stages[(std::size_t) i].target);
    }
}

TEST (MultiStageBezEnv, SetSampleRateRecomputesEveryIncrement)
{
    auto env = makeEnvelope ({ straight (0, 0), straight (10, 1), straight (0, 0.5), holding (250, 0) }, 44100.0);

    // Once the stages are set, the rate must be changed through this call and not through the
    // field, because the increments depend on it.
    EXPECT_NO_ALLOCATION (env.setSampleRate (96000.0));
    EXPECT_EQ (env.sampleRate, 96000.0);
    EXPECT_DOUBLE_EQ (env.stages[1].increment, 1000.0 / (10.0 * 96000.0));
    EXPECT_EQ (env.stages[2].increment, 1.0) << "a zero-length stage keeps passing in one sample";
    EXPECT_DOUBLE_EQ (env.stages[3].increment, 1000.0 / (250.0 * 96000.0));
    EXPECT_EQ (env.stages[0].increment, 1.0);
}

//==============================================================================
TEST (MultiStageBezEnv, SeekPositionsBeforeInsideAndPastTheEnd)
{
    // Stages: start 0.2; 10 ms straight to 1.0; zero-length to 0.5; 20 ms curve to 0.
    const auto base = makeEnvelope ({ straight (0, 0.2), straight (10, 1.0), straight (0, 0.5),
                                      curved (20, 0.0, 0.3, 0.2, 0.7, 0.9) });

    struct Case
    {
        double timeMs;
        int currentStage, lastStage;
        double x;
        float value;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The time is used up stage by stage. At 25 ms the first 10 go to stage 1 and none to stage 2,
    // which leaves 15 of 20 ms in stage 3, or x = 0.75. At exactly 10 ms the zero-length stage is
    // skipped too. Value is 0 while a stage is waiting to run and 1 when finished, so that
    // getLevel() then gives the last target.
    const Case cases[] = {
        { -5.0, 1, 1, 0.0, 0.0f },   // before the start: from the start
        { 0.0, 1, 1, 0.0, 0.0f },
        { nan, 1, 1, 0.0, 0.0f },
        { 2.5, 1, 1, 0.25, 0.0f },
        { 10.0, 3, 3, 0.0, 0.0f },   // a stage's end belongs to the next stage with length
        { 25.0, 3, 3, 0.75, 0.0f },
        { 30.0, -1, 3, 0.0, 1.0f },  // at the end: finished on the last stage's target
        { 1.0e6, -1, 3, 0.0, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "time " << c.timeMs);
        auto env = base;
        // Set beforehand to show that seek() clears it. A release therefore has to be flagged
        // after seeking.
        env.noteReleased = true;
        env.seek (c.timeMs);

        EXPECT_FALSE (env.noteReleased);
        EXPECT_EQ (env.currentStage, c.currentStage);
        EXPECT_EQ (env.lastStage, c.lastStage);
        EXPECT_EQ (env.value, c.value);

        if (c.currentStage >= 0)
        {
            const auto& s = env.stages[(size_t) c.currentStage];
            EXPECT_DOUBLE_EQ (s.x, c.x);
            // A Bezier stage needs the parameter t at which X(t) equals x, and seek() has to solve
            // for it. The other kinds work from x alone and leave t at 0.
            if (s.kind == MultiStageBezEnv::bezier)
                EXPECT_NEAR (s.curveX (s.t), (float) s.x, 1e-5f);
            else
                EXPECT_EQ (s.t, 0.0f);
        }
        else
        {
            EXPECT_EQ (env.getLevel (env.lastStage, env.value), 0.0f); // the last stage's target
        }
    }
}

TEST (MultiStageBezEnv, SeekSolvesTheCurveParameterEvenOnSteepCurves)
{
    // The last curve has x control points crossed as far as the margins allow:
    // X is nearly flat in the middle, where plain Newton steps overshoot.
    for (auto [c1x, c1y, c2x, c2y] : { std::array { 0.3, 0.2, 0.7, 0.9 }, std::array { 0.1, 0.9, 0.2, 1.0 },
                                       std::array { 0.99, 0.0, 0.01, 1.0 } })
    {
        // At 100 ms the crossed x values 0.99 and 0.01 are clamped to 0.96 and 0.04. The slope of
        // X at t = 0.5 is then 0.72 - 1.38 + 0.72 = 0.06: still rising, so there is one solution,
        // but a full Newton step from there goes about 17 times as far as the error in x.
        const auto base = makeEnvelope ({ straight (0, 0), curved (100, 1.0, c1x, c1y, c2x, c2y) });

        for (double time = 1.0; time < 100.0; time += 3.7)
        {
            auto env = base;
            env.seek (time);
            ASSERT_EQ (env.currentStage, 1);
            const auto& s = env.stages[1];
            // Compares X(t) with the wanted position and not t itself, since in the flat middle a
            // large change of t hardly shows in x.
            EXPECT_NEAR (s.curveX (s.t), time / 100.0, 1.2e-5) << "c1x " << c1x << " time " << time;
            EXPECT_GE (s.t, 0.0f);
            EXPECT_LE (s.t, 1.0f);
        }
    }
}

//==============================================================================
TEST (MultiStageBezEnv, RunnerReachesEveryStageTargetAtTheStageEnd)
{
    constexpr double rate = 48000.0;
    auto env = makeEnvelope ({ straight (0, 0.1),
                               straight (5.0, 0.9),                      // linear
                               holding (3.0, 0.3),                       // hold
                               curved (7.0, 0.6, 0.3, 0.2, 0.7, 0.9),    // Bezier
                               straight (0.0, 0.0),                      // zero length
                               curved (2.0, 1.0, 0.6, 0.1, 0.9, 0.4) }, // Bezier, slow start
                             rate);
    // Converted to float because levels are float; the exact comparisons below would fail against
    // the double 0.1.
    std::vector<float> targets;
    for (const auto& s : env.stages)
        targets.push_back ((float) s.target);

    env.seek (0.0);
    const auto run = runToEnd (env);
    // The stages with length add up to 17 ms, or 816 samples at 48 kHz, so reaching this bound
    // would mean the envelope does not finish.
    ASSERT_LT (run.size(), 10000u);
    EXPECT_EQ (stageSequence (run), (std::vector<int> { 1, 2, 3, 4, 5 }));

    for (int stage = 1; stage < env.getNumStages(); ++stage)
    {
        SCOPED_TRACE (testing::Message() << "stage " << stage);
        std::vector<RunSample> inStage;
        for (const auto& r : run)
            if (r.levelStage == stage)
                inStage.push_back (r);

        const auto& s = env.stages[(size_t) stage];
        // For instance 5 ms at 48 kHz are 240 samples. Adding up the increments may round to
        // either side of 1, hence the tolerance of one sample.
        const auto expectedLength = s.durationMs * rate / 1000.0;
        // An increment of 1 uses up the stage in a single step, yet that one sample is still
        // played and shows the previous target.
        if (s.durationMs == 0.0)
            EXPECT_EQ (inStage.size(), 1u);
        else
            EXPECT_NEAR ((double) inStage.size(), expectedLength, 1.0);

        // Every stage starts exactly at its predecessor's target.
        EXPECT_EQ (inStage.front().level, targets[(size_t) stage - 1]);

        const auto rise = targets[(size_t) stage] - targets[(size_t) stage - 1];
        if (s.kind == MultiStageBezEnv::hold)
        {
            // A holding stage stays on the level it found, here 0.9, and its own target 0.3 first
            // appears as the start of the next stage.
            for (const auto& r : inStage)
                EXPECT_EQ (r.level, targets[(size_t) stage - 1]);
        }
        else if (s.durationMs > 0.0)
        {
            // Its last sample lies within one increment of the target, times
            // the curve's slope there.
            const auto endSlope = s.kind == MultiStageBezEnv::bezier ? (1.0 - s.y2) / (1.0 - s.x2) : 1.0;
            // The slope at the end is (1 - y2) / (1 - x2), the direction from the last control
            // point to (1,1). It is 0.1 / 0.3 for stage 3 but 0.6 / 0.1 = 6 for stage 5, whose
            // last sample may thus lie much further from the target. The factor 1.5 leaves room
            // for the bend of the curve.
            EXPECT_NEAR (inStage.back().level, targets[(size_t) stage], std::abs (rise) * (endSlope * s.increment * 1.5 + 1.0e-5));
        }

        if (s.kind == MultiStageBezEnv::linear)
        {
            // Sample j sits at x = j * increment, counted from 0, because advance() returns the
            // value from before its step.
            for (size_t j = 0; j < inStage.size(); ++j)
                EXPECT_NEAR (inStage[j].level, targets[(size_t) stage - 1] + rise * (double) j * s.increment, 1e-5) << j;
        }
    }

    // The target is reached where the stage ends: the next stage starts on it
    // (checked above), and the finished envelope holds the last one.
    EXPECT_EQ (env.currentStage, -1);
    EXPECT_EQ (env.value, 1.0f);
    EXPECT_EQ (env.lastStage, 5);
    EXPECT_EQ (env.getLevel (env.lastStage, env.value), 1.0f);
    // Advancing a finished envelope is allowed: it keeps returning 1 and does not start again.
    EXPECT_EQ (env.advance(), 1.0f);
    EXPECT_EQ (env.currentStage, -1);
}

TEST (MultiStageBezEnv, BezierStepTracksTheCurveAndStaysMonotonic)
{
    // Control points whose y values rise give a rising curve; the one Newton
    // step per sample must keep the curve parameter on X(t) = x and the curve
    // value rising (to within single-precision rounding: on long stages the
    // per-sample rise is smaller than a float step).
    const std::array<double, 4> curves[] = {
        { 0.3, 0.2, 0.7, 0.9 },
        { 0.1, 0.9, 0.2, 1.0 },   // fast attack
        { 0.8, 0.0, 0.9, 0.1 },   // slow start
        { 0.5, 0.0, 0.5, 1.0 },   // S-curve
        { 0.99, 0.0, 0.01, 1.0 }, // x control points crossed as far as the margins allow
        { 0.0, 0.5, 0.5, 0.5 },   // first x at the margin
    };

    for (const auto& c : curves)
    {
        // The lengths go from about 13 samples, 0.3 ms at 44.1 kHz, where one step covers 0.076 of
        // the stage and strains the single Newton step, to 384000 samples, 2000 ms at 192 kHz,
        // where rounding adds up.
        for (double durationMs : { 0.3, 2.0, 10.0, 100.0, 2000.0 })
        {
            for (double rate : { 44100.0, 192000.0 })
            {
                SCOPED_TRACE (testing::Message() << "curve " << c[0] << "," << c[1] << "," << c[2] << "," << c[3]
                                                 << " duration " << durationMs << " rate " << rate);
                auto env = makeEnvelope ({ straight (0, 0), curved (durationMs, 1.0, c[0], c[1], c[2], c[3]) }, rate);
                // A reference into the running envelope, not a copy: it shows x and t as advance()
                // changes them. It stays valid because the stage array is not resized during the
                // run.
                const auto& s = env.stages[1];
                ASSERT_EQ (s.kind, MultiStageBezEnv::bezier);
                env.seek (0.0);

                auto previous = 0.0f;
                auto largestDip = 0.0f;
                auto largestTrackingError = 0.0;
                size_t n = 0;

                while (env.currentStage == 1)
                {
                    const auto xBefore = s.x;
                    // Both have to be saved first, as advance() overwrites them with the next
                    // position.
                    const auto tBefore = s.t;
                    const auto value = env.advance();

                    // The value belongs to the parameter before the step, which sits on x before the step.
                    EXPECT_EQ (value, s.curveY (tBefore));
                    // Errors are measured along x: how far the point on the curve is from where
                    // the elapsed time says it should be.
                    largestTrackingError = std::max (largestTrackingError, std::abs (s.curveX (tBefore) - xBefore));
                    largestDip = std::max (largestDip, previous - value);
                    previous = value;
                    ++n;
                }

                EXPECT_LT (largestDip, 1.0e-6f);
                EXPECT_LT (largestTrackingError, 0.005);
                // After the loop this is the last value of the stage. Even the shortest stages
                // must have come close to the target by then, so that the change to the next stage
                // makes no large jump.
                EXPECT_GE (previous, 0.9f);
                EXPECT_LT (previous, 1.0f + 4.0e-6f); // rounding, amplified by a steep curve end
                EXPECT_NEAR ((double) n, durationMs * rate / 1000.0, 1.0);
            }
        }
    }
}

TEST (MultiStageBezEnv, RateScalesTheStageLength)
{
    for (double speed : { 0.5, 1.0, 2.0, 4.0 })
    {
        auto env = makeEnvelope ({ straight (0, 0), straight (10.0, 1.0), curved (10.0, 0.0, 0.3, 0.2, 0.7, 0.9) }, 48000.0);
        env.seek (0.0);
        // The rate multiplies the step and leaves the increments alone, so it can be changed
        // without setting up the stages again.
        env.rate = speed;
        const auto run = runToEnd (env);
        // At rate 1 the two stages take 480 samples each, 960 in all; at rate 4 it is 240. Each
        // stage may be off by one sample, hence 2.
        EXPECT_NEAR ((double) run.size(), 2.0 * 480.0 / speed, 2.0) << "rate " << speed;
    }
}

TEST (MultiStageBezEnv, LoopRepeatsWhileHeldAndIsLeftAfterRelease)
{
    // Stages 0 to 4 of 1 ms each at 8 kHz (8 samples each), loop 1 to 3.
    const auto base = makeEnvelope ({ straight (0, 0.0), straight (1, 0.2), straight (1, 0.4), straight (1, 0.6),
                                      straight (1, 0.0) },
                                    8000.0);

    {
        SCOPED_TRACE ("held");
        auto env = base;
        env.loopStart = 1;
        env.loopEnd = 3;
        env.seek (0.0);
        // 72 samples are nine stages of 8. The increment is 1/8, which is exact in binary, so the
        // stage borders fall exactly on multiples of 8.
        const auto run = runToEnd (env, 8 * 9);
        // After the loop end the run goes on with the stage behind the loop start, so stage 1 is
        // played once and 2 and 3 repeat.
        EXPECT_EQ (stageSequence (run), (std::vector<int> { 1, 2, 3, 2, 3, 2, 3, 2, 3 }));
        // At every wrap the level jumps from the loop end's target back to the loop start's.
        EXPECT_EQ (run[24].level, 0.2f);
    }

    {
        SCOPED_TRACE ("released in the loop start stage");
        auto env = base;
        env.loopStart = 1;
        env.loopEnd = 3;
        env.seek (0.0);
        // Has to follow seek(), which clears the flag.
        env.noteReleased = true;
        const auto run = runToEnd (env);
        // When the loop start stage ends after a release, the run jumps straight to the loop end
        // stage and leaves out what lies between, here stage 2.
        EXPECT_EQ (stageSequence (run), (std::vector<int> { 1, 3, 4 }));
        EXPECT_EQ (run[8].level, 0.4f); // stage 3 starts from its own predecessor's target
    }

    {
        SCOPED_TRACE ("released inside the loop");
        auto env = base;
        env.loopStart = 1;
        env.loopEnd = 3;
        env.seek (0.0);
        // 32 samples play stages 1, 2, 3 and 2, so the release arrives just before the second pass
        // of stage 3.
        auto run = runToEnd (env, 8 * 4);
        env.noteReleased = true;
        const auto rest = runToEnd (env);
        run.insert (run.end(), rest.begin(), rest.end());
        // Stage 3 is still played to its end, and then the run goes on to stage 4 where a held
        // note would return to stage 2.
        EXPECT_EQ (stageSequence (run), (std::vector<int> { 1, 2, 3, 2, 3, 4 }));
    }

    struct NoLoop
    {
        int start, end;
    };
    // A loop needs a start of 0 or more and an end greater than the start. Equal, reversed or
    // unset limits, even if only the start is unset, let the stages run through once.
    for (auto [start, end] : { NoLoop { -1, -1 }, NoLoop { 3, 3 }, NoLoop { 4, 2 }, NoLoop { -1, 3 } })
    {
        SCOPED_TRACE (testing::Message() << "no loop " << start << ", " << end);
        auto env = base;
        env.loopStart = start;
        env.loopEnd = end;
        env.seek (0.0);
        EXPECT_EQ (stageSequence (runToEnd (env)), (std::vector<int> { 1, 2, 3, 4 }));
    }

    {
        SCOPED_TRACE ("loop end past the last stage");
        auto env = base;
        env.loopStart = 2;
        env.loopEnd = 9;
        env.seek (0.0);
        // After the release the end of stage 2 leads to stage 9, which does not exist. The
        // envelope must finish there and not read past the array. Limits like these can come from
        // copyWithinCapacity(), which cuts stages but keeps the loop.
        env.noteReleased = true;
        EXPECT_EQ (stageSequence (runToEnd (env)), (std::vector<int> { 1, 2 }));
        EXPECT_EQ (env.currentStage, -1);
    }
}

TEST (MultiStageBezEnv, EveryPassOfALoopRetracesItsCurvedStages)
{
    // Loop 1 to 3 re-enters the curved stages 2 and 3 (12 samples each at 8 kHz):
    // each pass must start their curves afresh and so repeat the first pass.
    auto env = makeEnvelope ({ straight (0, 0.0), straight (1, 0.2), curved (1.5, 0.9, 0.1, 0.8, 0.3, 1.0),
                               curved (1.5, 0.1, 0.6, 0.0, 0.9, 0.4), straight (1, 0.0) },
                             8000.0);
    ASSERT_EQ (env.stages[2].kind, MultiStageBezEnv::bezier);
    ASSERT_EQ (env.stages[3].kind, MultiStageBezEnv::bezier);
    env.loopStart = 1;
    env.loopEnd = 3;
    env.seek (0.0);

    // 8 samples for stage 1 and then four passes of 24, 12 for each curved stage.
    const auto run = runToEnd (env, 8 + 4 * 24);
    ASSERT_EQ (stageSequence (run), (std::vector<int> { 1, 2, 3, 2, 3, 2, 3, 2, 3 }));
    // Skips stage 1, which is not repeated, so that an offset of 24 from here is exactly one pass.
    const auto firstPass = run.begin() + 8;
    for (int pass = 1; pass < 4; ++pass)
        for (int i = 0; i < 24; ++i)
        {
            const auto& seen = firstPass[pass * 24 + i];
            const auto& first = firstPass[i];
            ASSERT_EQ (seen.levelStage, first.levelStage) << "pass " << pass << ", sample " << i;
            // The comparison is exact on purpose: a remainder of x or t carried over from the last
            // pass would show even as a tiny difference.
            ASSERT_EQ (seen.level, first.level) << "pass " << pass << ", sample " << i;
        }
}

TEST (MultiStageBezEnv, RunningAllocatesNothing)
{
    auto env = makeEnvelope ({ straight (0, 0), straight (2, 1), holding (2, 0.5), curved (2, 0, 0.3, 0.2, 0.7, 0.9) });
    env.loopStart = 1;
    env.loopEnd = 3;

    // Starts in the middle of stage 1 and covers seeking, many turns of the loop, the release and
    // the finished state. A loop turn is 192 samples at 48 kHz, so 2000 samples go round about ten
    // times. The sum is checked so that the results are really used.
    EXPECT_NO_ALLOCATION ({
        env.seek (1.0);
        auto sum = 0.0f;
        for (int i = 0; i < 2000; ++i)
        {
            const auto k = env.lastStage;
            sum += env.getLevel (k, env.advance());
        }
        env.noteReleased = true;
        for (int i = 0; i < 2000; ++i)
            sum += env.advance();
        EXPECT_GT (sum, 0.0f);
    });
    // After the release at most the stages up to the loop end remain, 96 samples each, so the
    // second 2000 samples are more than enough to finish.
    EXPECT_EQ (env.currentStage, -1);
}
