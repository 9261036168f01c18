/*
 * Checks that a linear ramp moves evenly from where it stands to its target, ends exactly on it
 * and stays there. Each test gives rampTo() a target and a length in steps, then moves on with
 * advance(), singly or by several steps, or jumps to the end with finish().
 */
#include "dsp/LinearRamp.h"

#include <gtest/gtest.h>

using murl::LinearRamp;

TEST (LinearRamp, LandsExactlyOnTheTargetAndStops)
{
    // Targets and lengths whose increments do not add up exactly in binary.
    struct Case { double from, to, steps; };
    for (const auto c : { Case { 1.0, 0.0, 2205.0 }, Case { 0.1, 0.7, 100.0 }, Case { 3.0, -1.0 / 3.0, 7.0 } })
    {
        LinearRamp<double> ramp;
        ramp.setValue (c.from);
        ramp.rampTo (c.to, c.steps);
        EXPECT_TRUE (ramp.isRunning());

        // Stops one step short: up to there a small rounding error is allowed, while the last step
        // has to equal the target.
        for (int i = 1; i < (int) c.steps; ++i)
        {
            ramp.advance();
            ASSERT_NEAR (ramp.current, c.from + (c.to - c.from) * i / c.steps, 1.0e-12) << "step " << i;
        }
        ramp.advance();
        EXPECT_EQ (ramp.current, c.to);
        EXPECT_FALSE (ramp.isRunning());

        ramp.advance (10.0);
        EXPECT_EQ (ramp.current, c.to) << "an ended ramp stays put";
    }
}

TEST (LinearRamp, WholeBlocksMatchSingleSteps)
{
    LinearRamp<double> stepped, blocked;
    stepped.setValue (0.25);
    blocked.setValue (0.25);
    stepped.rampTo (1.0, 2400.0);
    blocked.rampTo (1.0, 2400.0);

    // The first four blocks use 1090 of the 2400 steps; the last, 2000 long, runs 690 past the
    // end.
    for (const auto block : { 480, 1, 97, 512, 2000 })
    {
        for (int i = 0; i < block; ++i)
            stepped.advance();
        blocked.advance ((double) block);
        ASSERT_EQ (blocked.current, stepped.current) << "after a block of " << block;
        ASSERT_EQ (blocked.remaining, stepped.remaining);
    }
    EXPECT_EQ (blocked.current, 1.0);
}

TEST (LinearRamp, ANewTargetRestartsFromWhereItStands)
{
    LinearRamp<float> ramp;
    // With no setValue() the ramp starts at 0, so 4 of 10 steps give 0.4; 2 of the next 8 then
    // take off 0.1.
    ramp.rampTo (1.0f, 10.0f);
    ramp.advance (4.0f);
    EXPECT_FLOAT_EQ (ramp.current, 0.4f);

    ramp.rampTo (0.0f, 8.0f);
    ramp.advance (2.0f);
    EXPECT_FLOAT_EQ (ramp.current, 0.3f);

    // A fractional length (a partial fade at full-fade speed) still ends on the target.
    ramp.rampTo (0.0f, 2.5f);
    // Half a step of the 2.5 is left after this, so the next advance overshoots and has to stop at
    // 0.
    ramp.advance (2.0f);
    EXPECT_GT (ramp.current, 0.0f);
    ramp.advance (2.0f);
    EXPECT_EQ (ramp.current, 0.0f);

    ramp.rampTo (5.0f, 3.0f);
    ramp.finish();
    EXPECT_EQ (ramp.current, 5.0f);
    EXPECT_FALSE (ramp.isRunning());
}
