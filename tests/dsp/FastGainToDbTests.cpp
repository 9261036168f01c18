/*
 * Checks the gain to decibel conversion at four known gains and at inputs without a finite
 * logarithm, which have to give exactly -1000 dB.
 */
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <limits>

TEST (FastGainToDb, DecibelsOfGainsAndSilence)
{
    EXPECT_NEAR (murl::fastGainToDb (1.0f), 0.0f, 1e-5f); // fastLog2 (1) is within 1e-6 of 0
    EXPECT_NEAR (murl::fastGainToDb (0.5f), -6.0206f, 1e-4f);
    EXPECT_NEAR (murl::fastGainToDb (2.0f), 6.0206f, 1e-4f);
    EXPECT_NEAR (murl::fastGainToDb (0.1f), -20.0f, 1e-3f);

    for (const auto silent : { 0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (murl::fastGainToDb (silent), -1000.0f) << silent;
}
