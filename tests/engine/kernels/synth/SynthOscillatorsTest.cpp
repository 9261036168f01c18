/*
 * Tests the oscillator functions that turn a PolyBLEP's phase and increment into a sample, and the
 * step that advances them. Phase is counted in cycles from 0 up to 1 and the increment in cycles
 * per sample. The waveform functions read the oscillator without moving it; advanceOscillator sets
 * the increment and then the phase. Triangle, square and ramp add corrections near their corners
 * or jumps, and give way to fastSine once the frequency reaches a quarter of the sample rate.
 */
#include "engine/kernels/synth/SynthOscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace murl
{
namespace
{
    // Phase and increment are written after setSampleRate, so the values a test passes are the
    // ones that stand. An increment of 0.01 at 44100 Hz is 441 Hz.
    PolyBLEP oscillatorAt (double phase, double increment, double sampleRate = 44100.0)
    {
        PolyBLEP osc;
        osc.setSampleRate (sampleRate);
        osc.phase = phase;
        osc.phaseIncrement = increment;
        return osc;
    }

    TEST (FastSine, QuarterPhasesAreExact)
    {
        EXPECT_EQ (fastSine (0.0), 0.0f);
        // EXPECT_EQ treats -0 and +0 as equal, so the sign is tested apart: positive at phase 0,
        // negative at phase 0.5.
        EXPECT_FALSE (std::signbit (fastSine (0.0)));
        EXPECT_EQ (fastSine (0.25), 1.0f);
        EXPECT_EQ (fastSine (0.5), 0.0f);
        EXPECT_TRUE (std::signbit (fastSine (0.5)));
        EXPECT_EQ (fastSine (0.75), -1.0f);
    }

    TEST (FastSine, StaysWithinOneMillionthOfTheSineOverTheCycle)
    {
        double worst = 0.0;
        for (int k = 0; k < 200000; ++k)
        {
            const auto phase = k / 200000.0;
            worst = std::max (worst, std::abs ((double) fastSine (phase) - std::sin (2.0 * std::numbers::pi * phase)));
        }
        EXPECT_LT (worst, 1.0e-6);
    }

    TEST (PolyBlepAndBlamp, CorrectOnlyStrictlyInsideTheirZones)
    {
        // 0.25 and the phases used here are exact in binary, so the zone edges can be hit exactly.
        // Halfway into the zone after the wrap polyBlep gives -(1 - 0.5)^2 = -0.25, and polyBlamp
        // gives 0.5^3 / 3 = 1/24.
        const double dt = 0.25;
        EXPECT_EQ (polyBlep (0.0, dt), -1.0);
        EXPECT_EQ (polyBlep (0.125, dt), -0.25);
        EXPECT_EQ (polyBlep (dt, dt), 0.0);
        EXPECT_EQ (polyBlep (0.5, dt), 0.0);
        EXPECT_EQ (polyBlep (1.0 - dt, dt), 0.0);
        EXPECT_EQ (polyBlep (0.875, dt), 0.25);

        EXPECT_DOUBLE_EQ (polyBlamp (0.0, dt), 1.0 / 3.0);
        EXPECT_DOUBLE_EQ (polyBlamp (0.125, dt), 1.0 / 24.0);
        EXPECT_EQ (polyBlamp (dt, dt), 0.0);
        EXPECT_EQ (polyBlamp (1.0 - dt, dt), 0.0);
        EXPECT_DOUBLE_EQ (polyBlamp (0.875, dt), 1.0 / 24.0);

        // A zero increment has no zone at all.
        EXPECT_EQ (polyBlep (0.0, 0.0), 0.0);
        // With dt = 0 no phase lies strictly inside a zone, so the result is 0 and not a NaN from
        // dividing by dt.
        EXPECT_EQ (polyBlamp (0.5, 0.0), 0.0);
    }

    struct WaveformCase
    {
        const char* name;
        // A plain function pointer lets one table hold cases for several waveforms.
        float (*waveform) (const PolyBLEP&);
        double phase;
        float expected;
    };

    TEST (OscillatorWaveforms, ValuesAtFourHundredFortyOneHertz)
    {
        // With an increment of 0.01, phase 0.005 is halfway into the zone. The square gives 1 -
        // 0.25 = 0.75, and the falling ramp 1 - 2 * 0.005 - 0.25 = 0.74. The triangle's peak loses
        // 4 * 0.01 / 3, which leaves 0.98666668; at 0.005 it is far from its corners and stays at
        // 4 * 0.005 = 0.02.
        const WaveformCase cases[] = {
            { "square", squareOscillatorSample, 0.0, 0.0f },
            { "square", squareOscillatorSample, 0.005, 0.75f },
            { "square", squareOscillatorSample, 0.495, 0.75f },
            { "square", squareOscillatorSample, 0.5, 0.0f },
            { "square", squareOscillatorSample, 0.505, -0.75f },
            { "square", squareOscillatorSample, 0.995, -0.75f },
            { "square", squareOscillatorSample, 0.25, 1.0f },
            { "triangle", triangleOscillatorSample, 0.25, 0.98666668f },
            { "triangle", triangleOscillatorSample, 0.245, 0.97833335f },
            { "triangle", triangleOscillatorSample, 0.255, 0.97833335f },
            { "triangle", triangleOscillatorSample, 0.75, -0.98666668f },
            { "triangle", triangleOscillatorSample, 0.005, 0.02f },
            { "ramp", rampOscillatorSample, 0.0, 0.0f },
            { "ramp", rampOscillatorSample, 0.005, 0.74f },
            { "ramp", rampOscillatorSample, 0.995, -0.74f },
            { "ramp", rampOscillatorSample, 0.01, 0.98f },
            { "ramp", rampOscillatorSample, 0.99, -0.98f },
            { "ramp", rampOscillatorSample, 0.5, 0.0f },
        };

        for (const auto& c : cases)
            EXPECT_EQ (c.waveform (oscillatorAt (c.phase, 0.01)), c.expected) << c.name << " at " << c.phase;
    }

    TEST (OscillatorWaveforms, FirstSampleOfANote)
    {
        // Note start puts sine, triangle and square at phase 0.25 and the ramp at 0;
        // the increment is whatever the oscillator held (here the constructor's 100 Hz).
        const PolyBLEP fresh;
        // Changed on a copy, since fresh has to stay at phase 0 for the ramp below.
        auto atPeak = fresh;
        atPeak.phase = 0.25;
        EXPECT_EQ (sineOscillatorSample (atPeak), 1.0f);
        EXPECT_EQ (squareOscillatorSample (atPeak), 1.0f);
        EXPECT_EQ (triangleOscillatorSample (atPeak), 0.99697655f);
        // The rounding of the peak depends on the increment: 100 / 44100 is about 0.00227, and 4/3
        // of it is taken off 1.
        EXPECT_FLOAT_EQ (triangleOscillatorSample (atPeak), (float) (1.0 - 4.0 / 3.0 * fresh.phaseIncrement));
        EXPECT_EQ (rampOscillatorSample (fresh), 0.0f);

        // An increment held at or above the quarter rate: the plain sine.
        for (const auto held : { 0.25, 0.3, 0.6 })
        {
            EXPECT_EQ (triangleOscillatorSample (oscillatorAt (0.25, held)), 1.0f) << held;
            EXPECT_EQ (rampOscillatorSample (oscillatorAt (0.0, held)), 0.0f) << held;
        }
        EXPECT_EQ (rampOscillatorSample (oscillatorAt (0.0, 0.0001)), 0.0f);
    }

    TEST (OscillatorWaveforms, FallBackToTheSineFromAQuarterOfTheSampleRate)
    {
        for (const auto waveform : { triangleOscillatorSample, squareOscillatorSample, rampOscillatorSample })
            for (const auto phase : { 0.1, 0.3, 0.55, 0.9 })
            {
                // 11025 Hz is exactly a quarter of 44100 and already falls back; 11024 Hz, just
                // below, still gives the corrected waveform.
                EXPECT_EQ (waveform (oscillatorAt (phase, 11025.0 / 44100.0)), fastSine (phase));
                EXPECT_EQ (waveform (oscillatorAt (phase, 15000.0 / 44100.0)), fastSine (phase));
                EXPECT_NE (waveform (oscillatorAt (phase, 11024.0 / 44100.0)), fastSine (phase));
            }

        // The threshold follows the oscillator's sample rate.
        EXPECT_NE (squareOscillatorSample (oscillatorAt (0.1, 11025.0 / 48000.0, 48000.0)), fastSine (0.1));
        EXPECT_EQ (squareOscillatorSample (oscillatorAt (0.1, 12000.0 / 48000.0, 48000.0)), fastSine (0.1));

        // The sine has no fallback and no band limit: above half the rate it is
        // the sine of the wrapped phase.
        EXPECT_EQ (sineOscillatorSample (oscillatorAt (0.3, 0.7)), fastSine (0.3));
    }

    TEST (OscillatorWaveforms, DispatchByRenderWord)
    {
        // Phase 0.004 lies inside the correction zone, where square and ramp are close (0.64 and
        // 0.632). The last expectation makes sure they differ, so a mix-up of the two cannot pass.
        const auto osc = oscillatorAt (0.004, 0.01);
        EXPECT_EQ (oscillatorSample<0x4002> (osc), sineOscillatorSample (osc));
        // The bits below 0x4000 vary between these words and do not affect the choice of waveform.
        EXPECT_EQ (oscillatorSample<0x8382> (osc), triangleOscillatorSample (osc));
        EXPECT_EQ (oscillatorSample<0x10202> (osc), squareOscillatorSample (osc));
        EXPECT_EQ (oscillatorSample<0x20082> (osc), rampOscillatorSample (osc));
        EXPECT_NE (squareOscillatorSample (osc), rampOscillatorSample (osc));
    }

    TEST (OscillatorAdvance, IncrementIsPitchTimesFrequencyPerSampleAndPhaseWraps)
    {
        auto osc = oscillatorAt (0.9, 0.0);
        // The oscillator starts with increment 0, yet the phase moves by 2 * 441 / 44100 = 0.02:
        // the new increment already applies to this step.
        advanceOscillator (osc, 2.0f, 1.0 / 44100.0, 441.0);
        EXPECT_EQ (osc.phaseIncrement, 2.0 * (1.0 / 44100.0) * 441.0);
        EXPECT_DOUBLE_EQ (osc.phase, 0.92);

        // A cycle per five samples lands back on the start, every phase in [0, 1).
        osc = oscillatorAt (0.25, 0.0);
        for (int i = 0; i < 1000; ++i)
        {
            // 1.5 * 6400 / 48000 is 0.2 cycles per sample, so 1000 steps make 200 full cycles. The
            // tolerance at the end allows for rounding that adds up over the steps.
            advanceOscillator (osc, 1.5f, 1.0 / 48000.0, 6400.0);
            ASSERT_GE (osc.phase, 0.0);
            ASSERT_LT (osc.phase, 1.0);
        }
        EXPECT_NEAR (osc.phase, 0.25, 1.0e-9);

        // Several cycles per sample keep only the fraction.
        osc = oscillatorAt (0.5, 0.0);
        // 0.5 + 3.25 = 3.75 has to wrap to 0.75; taking off a single cycle would leave 2.75.
        advanceOscillator (osc, 1.0f, 1.0, 3.25);
        EXPECT_EQ (osc.phase, 0.75);
    }
} // namespace
} // namespace murl
