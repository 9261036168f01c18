/*
 * Designs tilt filters at 48 kHz and checks the straight line they should follow, in dB per decade
 * through 0 dB at the pivot. A test sets slope and pivot through the helper, then reads the result
 * in up to three ways: from the digital cascade's coefficients, from the drawn curve, and from a
 * sine run through the filter. The cascade carries a high pass that the drawn curve leaves out, so
 * the two are compared only where that high pass has almost no effect.
 */
#include "dsp/filters/FilterTestHelpers.h"

#include "dsp/filters/TiltSpectrumFilter.h"

#include <gtest/gtest.h>

using namespace drumvex3::test;

namespace
{
constexpr double rate = 48000.0;

// The filter has no slope or pivot field: the pivot goes in as frequency and the slope as gain.
std::unique_ptr<murl::TiltSpectrumFilter> makeTilt (double slope, double pivot = 1000.0)
{
    auto tilt = std::make_unique<murl::TiltSpectrumFilter>();
    prepareFilter (*tilt, rate, 1, 2.0, pivot, slope);
    return tilt;
}
} // namespace

TEST (TiltSpectrumFilter, SlopeZeroIsFlatApartFromTheThreeHertzHighPass)
{
    const auto tiltOwner = makeTilt (0.0);
    auto& tilt = *tiltOwner;
    ASSERT_EQ (tilt.cascade.getNumStages(), murl::TiltSpectrumFilter::numStages);
    EXPECT_EQ (tilt.analog.getNumSectionsInUse(), 4);

    // At 30 Hz, a decade above its corner, the high pass costs 10 * log10 (1 + 0.1^4) = 0.0004 dB,
    // well inside the tolerance.
    for (const auto hz : { 30.0, 100.0, 1000.0, 5000.0, 12000.0, 20000.0, 23000.0 })
        EXPECT_NEAR (cascadeLevelDb (tilt.cascade, hz, rate), 0.0, 0.01) << hz << " Hz";

    // A second-order Butterworth high pass: -3 dB at its corner, 40 dB per decade below.
    EXPECT_NEAR (cascadeLevelDb (tilt.cascade, 3.0, rate), -3.01, 0.1);
    EXPECT_NEAR (cascadeLevelDb (tilt.cascade, 0.3, rate), -40.0, 0.2);

    // The drawn curve leaves the high pass out.
    EXPECT_NEAR (drawnLevelDb (tilt, 1.0), 0.0, 1.0e-4);
    EXPECT_NEAR (drawnLevelDb (tilt, 10000.0), 0.0, 1.0e-4);

    EXPECT_NEAR (measureSineLevelDb<float> (tilt, 200.0, 1, 256, 4800, 4800), 0.0, 0.01);
}

TEST (TiltSpectrumFilter, SlopeIsDbPerDecadeThroughZeroAtThePivot)
{
    struct Case
    {
        double slope, pivot;
    };

    // The default -3.01 around 1 kHz, a steep positive one and another pivot.
    for (const auto c : { Case { -3.01, 1000.0 }, Case { 10.0, 1000.0 }, Case { 6.0, 250.0 }, Case { -12.0, 4000.0 } })
    {
        const auto owner = makeTilt (c.slope, c.pivot);
        auto& tilt = *owner;
        const auto context = ::testing::Message() << "slope " << c.slope << " around " << c.pivot << " Hz";

        EXPECT_NEAR (cascadeLevelDb (tilt.cascade, c.pivot, rate), 0.0, 1.0e-9) << context;
        EXPECT_NEAR (drawnLevelDb (tilt, c.pivot), 0.0, 1.0e-3) << context;

        // Within the corners the response stays close to the straight line.
        for (const auto hz : { 50.0, 100.0, 300.0, 1000.0, 3000.0, 10000.0, 15000.0 })
        {
            // For slope 10 around 1 kHz, 100 Hz is one decade down, so the line is at -10 dB and
            // may be missed by 0.11 dB.
            const auto line = c.slope * std::log10 (hz / c.pivot);
            const auto tolerance = 0.01 * std::abs (c.slope) + 0.01;
            EXPECT_NEAR (cascadeLevelDb (tilt.cascade, hz, rate), line, tolerance) << context << " at " << hz;
            EXPECT_NEAR (drawnLevelDb (tilt, hz), line, tolerance) << context << " drawn at " << hz;
        }
    }

    // The default, heard: about +3 dB a decade below the pivot and -3 dB a decade above.
    const auto heardOwner = makeTilt (-3.01);
    auto& heard = *heardOwner;
    EXPECT_NEAR (measureSineLevelDb<float> (heard, 100.0, 1, 512, 9600, 9600), 3.01, 0.15);
    heard.reset();
    EXPECT_NEAR (measureSineLevelDb<double> (heard, 10000.0, 2, 512, 4800, 4800), -3.01, 0.15);
}

TEST (TiltSpectrumFilter, DefaultsCopiesAndNewInstances)
{
    murl::TiltSpectrumFilter tilt;
    tilt.setSampleRate (rate);
    EXPECT_NEAR (drawnLevelDb (tilt, 100.0), 0.0, 1.0e-9); // neutral until designed

    // This designs as well as setting the fields: the curve below is right without a call to
    // updateCoefficients.
    tilt.resetToDefaults();
    EXPECT_EQ (tilt.gain, -3.01);
    EXPECT_EQ (tilt.frequency, 1000.0);
    EXPECT_EQ (tilt.bandwidth, 1.0);
    EXPECT_NEAR (drawnLevelDb (tilt, 100.0), 3.01, 0.15);

    // A new instance takes only the type, not the design, so it draws flat until the copy.
    auto copy = tilt.createInstance();
    EXPECT_NEAR (drawnLevelDb (*copy, 100.0), 0.0, 1.0e-9);
    EXPECT_TRUE (copy->copyParametersFrom (tilt));
    copy->setSampleRate (rate);
    EXPECT_NEAR (drawnLevelDb (*copy, 100.0), drawnLevelDb (tilt, 100.0), 1.0e-6);

    // The reference cast throws if createInstance returned another type, which fails the test.
    const auto& copied = dynamic_cast<const murl::TiltSpectrumFilter&> (*copy);
    ASSERT_EQ (copied.cascade.getNumStages(), tilt.cascade.getNumStages());
    for (int s = 0; s < tilt.cascade.getNumStages(); ++s)
        EXPECT_EQ (copied.cascade.getStage (s).target, tilt.cascade.getStage (s).target);

    // The pole count plays no part in the design.
    const auto twoPolesOwner = makeTilt (-3.01);
    auto& twoPoles = *twoPolesOwner;
    const auto eightPolesOwner = makeTilt (-3.01);
    auto& eightPoles = *eightPolesOwner;
    eightPoles.setPoles (8.0);
    // setPoles is followed by a full redesign, so an influence of the pole count would show in the
    // stages.
    eightPoles.updateCoefficients();
    EXPECT_EQ (eightPoles.cascade.getNumStages(), twoPoles.cascade.getNumStages());
    EXPECT_NEAR (cascadeLevelDb (eightPoles.cascade, 100.0, rate), cascadeLevelDb (twoPoles.cascade, 100.0, rate), 1.0e-12);
}
