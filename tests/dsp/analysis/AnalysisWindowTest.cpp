/*
 * Checks the analysis window fill against known points of each window formula, then for symmetry,
 * for calls that must write nothing and for skew centres at or past the edges. The known points
 * run as one parameterised test, a row per point; the other tests loop over window kinds
 * themselves. All of them fill a caller-owned float buffer and inspect it afterwards.
 */
#include "dsp/analysis/AnalysisWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace
{
using namespace murl;

constexpr int windowPoints = 80; // t = i / 80, so 0.05, 0.125, 0.25 ... are exact points

struct WindowValue
{
    int kind;
    // The centre of a skewed kind as a fraction of the window; rows of unskewed kinds pass 0.5.
    double parameter;
    int index; // t = index / windowPoints
    double expected;

    // googletest finds this overload through the argument's type and uses it to describe a row in
    // its messages, in place of a dump of its bytes.
    friend void PrintTo (const WindowValue& c, std::ostream* os)
    {
        *os << "kind " << c.kind << ", p " << c.parameter << ", t " << (double) c.index / windowPoints;
    }
};

class AnalysisWindowValues : public testing::TestWithParam<WindowValue>
{
};

TEST_P (AnalysisWindowValues, MatchesTheWindowFormula)
{
    const auto& c = GetParam();
    // The fill value -7 lies outside the 0 .. 1 of the expected values, so a point that was never
    // written fails.
    std::vector<float> values (windowPoints, -7.0f);
    fillAnalysisWindow (c.kind, values.data(), windowPoints, c.parameter);
    EXPECT_NEAR (values[(size_t) c.index], c.expected, 2.0e-6) << "kind " << c.kind << " at t = " << (double) c.index / windowPoints;
}

// Index 20 is t = 0.25, where the first cosine term is zero: Hann leaves 0.5, Hamming 0.53836, and
// Blackman 0.42 - 0.08 = 0.34. A skewed kind stretches each side separately: with its centre at
// 0.25, Hann reaches 0.5 at index 10, halfway up, and at index 50, halfway from 0.25 to 1. The
// Planck tapers reach 0.5 in the middle of each slope and are 1 between the slopes, from 0.25 to
// 0.75 for the first and from 0.1 to 0.9 for the second.
INSTANTIATE_TEST_SUITE_P (
    KnownPoints, AnalysisWindowValues,
    testing::Values (
        WindowValue { sineWindow, 0.5, 0, 0.0 }, WindowValue { sineWindow, 0.5, 20, 0.70710678 },
        WindowValue { sineWindow, 0.5, 40, 1.0 },
        WindowValue { hannWindow, 0.5, 0, 0.0 }, WindowValue { hannWindow, 0.5, 20, 0.5 },
        WindowValue { hannWindow, 0.5, 40, 1.0 },
        WindowValue { hammingWindow, 0.5, 0, 0.07672 }, WindowValue { hammingWindow, 0.5, 20, 0.53836 },
        WindowValue { hammingWindow, 0.5, 40, 1.0 },
        WindowValue { blackmanWindow, 0.5, 0, 0.0 }, WindowValue { blackmanWindow, 0.5, 20, 0.34 },
        WindowValue { blackmanWindow, 0.5, 40, 1.0 },
        WindowValue { blackmanHarrisWindow, 0.5, 0, 0.00006 }, WindowValue { blackmanHarrisWindow, 0.5, 20, 0.21747 },
        WindowValue { blackmanHarrisWindow, 0.5, 40, 1.0 },
        WindowValue { blackmanNuttallWindow, 0.5, 0, 0.0003628 },
        WindowValue { blackmanNuttallWindow, 0.5, 20, 0.2269824 }, WindowValue { blackmanNuttallWindow, 0.5, 40, 1.0 },
        WindowValue { nuttallWindow, 0.5, 0, 0.0 }, WindowValue { nuttallWindow, 0.5, 20, 0.211536 },
        WindowValue { nuttallWindow, 0.5, 40, 1.0 },
        // Skewed kinds: the centre (value 1) moves to t = parameter.
        WindowValue { skewedHannWindow, 0.5, 20, 0.5 }, WindowValue { skewedHannWindow, 0.25, 20, 1.0 },
        WindowValue { skewedHannWindow, 0.25, 10, 0.5 }, WindowValue { skewedHannWindow, 0.25, 50, 0.5 },
        WindowValue { skewedHannWindow, 0.25, 0, 0.0 },
        WindowValue { skewedGaussianWindow, 0.5, 40, 1.0 }, WindowValue { skewedGaussianWindow, 0.5, 0, 0.0021874911 },
        WindowValue { skewedGaussianWindow, 0.5, 20, 0.2162651668 }, WindowValue { skewedGaussianWindow, 0.75, 60, 1.0 },
        WindowValue { skewedNarrowGaussianWindow, 0.5, 0, 0.0003354626 },
        WindowValue { skewedNarrowGaussianWindow, 0.5, 20, 0.1353352832 },
        WindowValue { skewedNarrowGaussianWindow, 0.25, 20, 1.0 },
        WindowValue { planckTaper25Window, 0.5, 0, 0.0 }, WindowValue { planckTaper25Window, 0.5, 10, 0.5 },
        WindowValue { planckTaper25Window, 0.5, 20, 1.0 }, WindowValue { planckTaper25Window, 0.5, 60, 1.0 },
        WindowValue { planckTaper25Window, 0.5, 70, 0.5 },
        WindowValue { planckTaper10Window, 0.5, 0, 0.0 }, WindowValue { planckTaper10Window, 0.5, 4, 0.5 },
        WindowValue { planckTaper10Window, 0.5, 8, 1.0 }, WindowValue { planckTaper10Window, 0.5, 72, 1.0 },
        WindowValue { planckTaper10Window, 0.5, 76, 0.5 }));

TEST (AnalysisWindow, UnskewedWindowsArePeriodicAndSymmetric)
{
    // A periodic window of N points is symmetric about N/2: w[i] == w[N - i].
    for (int kind = sineWindow; kind <= planckTaper10Window; ++kind)
    {
        std::vector<float> w (windowPoints);
        // Parameter 0.5 puts the centre of a skewed kind at N/2, so such a kind has to be
        // symmetric as well.
        fillAnalysisWindow (kind, w.data(), windowPoints, 0.5);
        // Point 0 is left out because its mirror, point N, is one past the end of the buffer.
        for (int i = 1; i < windowPoints; ++i)
            EXPECT_NEAR (w[(size_t) i], w[(size_t) (windowPoints - i)], 1.0e-6) << "kind " << kind << ", i " << i;
        EXPECT_NE (w[0], w[(size_t) windowPoints / 2]) << "kind " << kind << " is not flat";
    }
}

TEST (AnalysisWindow, UnknownKindsAndEmptyCountsLeaveTheValuesAlone)
{
    for (const int kind : { -1, 12, 99 })
    {
        // 3.25 is exact in float and above the windows' peak of 1, so equality shows whether a
        // value was overwritten.
        std::vector<float> w (16, 3.25f);
        fillAnalysisWindow (kind, w.data(), 16, 0.5);
        EXPECT_TRUE (std::all_of (w.begin(), w.end(), [] (float v) { return v == 3.25f; })) << "kind " << kind;
    }

    std::vector<float> w (4, 3.25f);
    fillAnalysisWindow (hannWindow, w.data(), 0, 0.5);
    // A negative count has to act like 0; converted to an unsigned size it would run far past the
    // four values.
    fillAnalysisWindow (hannWindow, w.data(), -4, 0.5);
    EXPECT_TRUE (std::all_of (w.begin(), w.end(), [] (float v) { return v == 3.25f; }));
}

// Not-a-number is tried beside the out-of-range centres because an ordinary clamp passes it
// through, and it would then spread into the window values. The range check also catches a centre
// that leaves values finite but outside 0 .. 1.
TEST (AnalysisWindow, SkewParametersAtOrBeyondTheEdgesGiveFiniteWindows)
{
    // A centre at 0 or 1 would divide by zero; it is held just inside.
    for (const auto p : { 0.0, 1.0, -2.0, 3.0, std::numeric_limits<double>::quiet_NaN() })
        for (const int kind : { skewedHannWindow, skewedGaussianWindow, skewedNarrowGaussianWindow })
        {
            std::vector<float> w (windowPoints);
            fillAnalysisWindow (kind, w.data(), windowPoints, p);
            for (const auto v : w)
                ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << "kind " << kind << ", p " << p;
        }
}
} // namespace
