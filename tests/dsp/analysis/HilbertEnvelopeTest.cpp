/*
 * Checks an envelope follower that turns a signal into its momentary amplitude, and a routine that
 * computes half-band all-pass coefficients. The coefficients are compared with a reference table.
 * The envelope is judged on sines, for which the right answer is a flat line at the sine's
 * amplitude. An envelope object carries state from one process call to the next, so the tests also
 * cover reset, in-place use and the fall after the input ends.
 */
#include "dsp/analysis/HilbertEnvelope.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

namespace
{
using murl::HilbertEnvelope;

// The phase offset of 0.3 rad makes the signal start away from zero: at amplitude 1 the first
// sample is sin (0.3), about 0.296.
std::vector<float> sine (double frequency, double amplitude, int count, double sampleRate = 44100.0)
{
    std::vector<float> s ((size_t) count);
    for (int i = 0; i < count; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * frequency * i / sampleRate + 0.3));
    return s;
}

TEST (HalfbandAllpassCoefs, MatchTheOrder13DesignWithTransitionBandwidthOneHundredth)
{
    std::array<double, 6> c {};
    murl::computeHalfbandAllpassCoefs (c);

    const std::array<double, 6> expected { 0.12714141, 0.40056790, 0.65282459, 0.82041639, 0.91769428, 0.97631145 };
    for (size_t i = 0; i < c.size(); ++i)
    {
        // The table has eight decimals, so the tolerance is half a unit of the last one.
        EXPECT_NEAR (c[i], expected[i], 5.0e-9) << "c" << i + 1;
        EXPECT_GT (c[i], i == 0 ? 0.0 : c[i - 1]);
        EXPECT_LT (c[i], 1.0);
    }
}

//==============================================================================
struct SineCase
{
    double frequency, amplitude;

    friend void PrintTo (const SineCase& c, std::ostream* os) { *os << c.frequency << " Hz, amplitude " << c.amplitude; }
};

class HilbertEnvelopeSines : public testing::TestWithParam<SineCase>
{
};

TEST_P (HilbertEnvelopeSines, SettleAtTheirAmplitude)
{
    const auto& c = GetParam();
    HilbertEnvelope envelope;
    auto signal = sine (c.frequency, c.amplitude, 20000);
    std::vector<float> out (signal.size());
    envelope.process (signal.data(), out.data(), (int) signal.size());

    // Skip the all-pass chains' settling, then the envelope must stay flat.
    const auto [lowest, highest] = std::minmax_element (out.begin() + 10000, out.end());
    // Bounding both extremes bounds all 10000 remaining samples: for amplitude 0.5 they must lie
    // within 0.495 .. 0.505.
    EXPECT_NEAR (*lowest, c.amplitude, 0.01 * c.amplitude) << c.frequency << " Hz";
    EXPECT_NEAR (*highest, c.amplitude, 0.01 * c.amplitude) << c.frequency << " Hz";
}

INSTANTIATE_TEST_SUITE_P (AcrossTheBand, HilbertEnvelopeSines,
                          testing::Values (SineCase { 300.0, 1.0 }, SineCase { 1000.0, 0.5 }, SineCase { 5000.0, 0.25 },
                                           SineCase { 12000.0, 0.8 }, SineCase { 19000.0, 0.1 }));

TEST (HilbertEnvelope, InPlaceMatchesOutOfPlaceAndResetStartsAfresh)
{
    const auto burst = sine (2500.0, 0.7, 3000);

    HilbertEnvelope a;
    std::vector<float> separate (burst.size());
    a.process (burst.data(), separate.data(), (int) burst.size());

    HilbertEnvelope b;
    auto inPlace = burst;
    b.process (inPlace.data(), inPlace.data(), (int) inPlace.size());
    // Exact equality is intended: with one buffer for input and output, no result may be read back
    // as a later input.
    EXPECT_EQ (inPlace, separate);

    // After a reset the same input gives the same output as a new object.
    a.reset();
    std::vector<float> again (burst.size());
    a.process (burst.data(), again.data(), (int) burst.size());
    EXPECT_EQ (again, separate);

    // An odd count leaves the phase in the middle; a reset must put it back too.
    a.process (burst.data(), again.data(), 7);
    a.reset();
    a.process (burst.data(), again.data(), (int) burst.size());
    EXPECT_EQ (again, separate);
}

TEST (HilbertEnvelope, FallsBackToSilenceAfterASignalStops)
{
    HilbertEnvelope envelope;
    auto signal = sine (1000.0, 1.0, 4000);
    // 4000 samples of sine, then 4000 zeros: out[3999] belongs to the last sine sample, out.back()
    // to the end of the silence.
    signal.resize (8000, 0.0f);
    std::vector<float> out (signal.size());
    EXPECT_NO_ALLOCATION (envelope.process (signal.data(), out.data(), (int) signal.size()));

    EXPECT_GT (out[3999], 0.9f);
    EXPECT_LT (out.back(), 1.0e-4f);
}
} // namespace
