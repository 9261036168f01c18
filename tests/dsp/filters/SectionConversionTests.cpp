#include "dsp/filters/FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

using namespace drumvex3::test;
using murl::BiquadCoefficients;
using murl::RootSection;

namespace
{
constexpr auto noRoot = RootSection::none;

// A second-order analog Butterworth low pass at w cycles per sample, gain 1 at DC.
RootSection lowpassSection (double w)
{
    murl::RootSectionList list;
    list.makeButterworth (2, 0.0);
    list.scaleFrequency (w);
    list.normaliseGain (0.0, 1.0);
    return list.sections[0];
}

murl::PowerDescription powerOf (const BiquadCoefficients& c)
{
    const auto square = [] (double v) { return v * v; };
    const auto A0 = square (1.0 + c.a1 + c.a2);
    return { square (c.b0 + c.b1 + c.b2) / A0, square (c.b0 - c.b1 + c.b2) / A0, -4.0 * c.b0 * c.b2 / A0,
             square (1.0 - c.a1 + c.a2) / A0, -4.0 * c.a2 / A0 };
}

void expectNeutral (const RootSection& s)
{
    EXPECT_TRUE (s.isNeutral());
    EXPECT_EQ (murl::biquadFromSection (s), BiquadCoefficients {});
}
} // namespace

TEST (SectionConversion, NeutralSectionGivesTwoNeutralSections)
{
    const auto converted = murl::convertSection (RootSection {});
    expectNeutral (converted.matched);
    expectNeutral (converted.correction);
}

TEST (SectionConversion, MatchedSectionHasTheAnalogMagnitudeAtTheMatchFrequency)
{
    struct Case
    {
        const char* name;
        RootSection analog;
        double matchAt;
    };

    auto highpass = lowpassSection (0.02);
    highpass.zeroA = highpass.zeroB = 0.0; // double zero at s = 0, no gain at DC

    const Case cases[] = {
        { "low pass", lowpassSection (0.02), 0.0 },
        { "high pass", highpass, 0.0001 },
        { "real roots", { -0.01, -0.2, false, -0.05, noRoot, false, 3.0 }, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto digital = murl::matchSection (c.analog);
        EXPECT_NEAR (std::abs (digitalResponse (digital, c.matchAt)), std::abs (analogResponse (c.analog, c.matchAt)),
                     1.0e-9 * std::abs (analogResponse (c.analog, c.matchAt)))
            << c.name;
        EXPECT_NEAR (murl::powerRatio (c.analog, digital, c.matchAt), 1.0, 1.0e-9) << c.name;
    }
}

TEST (SectionConversion, SectionThatMeetsTheNyquistMagnitudeGetsNoCorrection)
{
    // A mapped all-pole section is louder at the Nyquist frequency than its
    // analog design (by 7.8 dB for a low second-order cutoff); it meets it only
    // for poles far above the Nyquist frequency, folded onto it, or for a
    // resonant pair just above it.
    const auto plainFarAbove = lowpassSection (3.0);
    const auto converted = murl::convertSection (plainFarAbove);
    const auto ratio = murl::powerRatio (plainFarAbove, converted.matched, 0.5);
    ASSERT_GE (ratio, 0.9977000638225533);
    ASSERT_LE (ratio, 1.0023052380778996);
    expectNeutral (converted.correction);

    const auto resonant = [] (double w)
    {
        murl::RootSectionList list;
        list.makeButterworth (2, 12.0);
        list.scaleFrequency (w);
        list.normaliseGain (0.0, 1.0);
        return list.sections[0];
    };
    const auto ratioAt = [&] (double w) { return murl::powerRatio (resonant (w), murl::matchSection (resonant (w)), 0.5); };
    auto below = 0.48, above = 0.58;
    ASSERT_LT (ratioAt (below), 1.0);
    ASSERT_GT (ratioAt (above), 1.0);

    for (int i = 0; i < 60; ++i)
        (ratioAt ((below + above) / 2.0) < 1.0 ? below : above) = (below + above) / 2.0;

    ASSERT_NEAR (ratioAt (below), 1.0, 0.001);
    expectNeutral (murl::convertSection (resonant (below)).correction);

    // A low cutoff needs a correction.
    EXPECT_FALSE (murl::convertSection (lowpassSection (0.002)).correction.isNeutral());
}

TEST (SectionConversion, CorrectionFitsTheRemainingPowerRatioAtItsFitFrequencies)
{
    for (const auto w : { 0.1, 0.25, 0.4 })
    {
        const auto analog = lowpassSection (w);
        const auto converted = murl::convertSection (analog);
        ASSERT_FALSE (converted.correction.isNeutral()) << w;

        EXPECT_NEAR (std::norm (digitalResponse (converted.correction, 0.0)), 1.0, 1.0e-9) << w;

        for (const auto f : { 0.25, 1.0 / 3.0, 0.42, 0.5 })
        {
            const auto ratio = murl::powerRatio (analog, converted.matched, f);
            EXPECT_NEAR (std::norm (digitalResponse (converted.correction, f)), ratio, 1.0e-9 * ratio) << w << " at " << f;
        }
    }
}

TEST (SectionConversion, PoleAboveNyquistIsFoldedAtTheSameDistanceFromTheOrigin)
{
    const RootSection analog { -0.1, 0.6, true, noRoot, noRoot, false, 1.0 };
    const auto folded = murl::matchSection (analog);
    const auto radius = std::exp (-2.0 * std::numbers::pi * std::sqrt (0.1 * 0.1 + 0.6 * 0.6 - 0.25));
    EXPECT_NEAR (folded.poleA, -radius, 1.0e-15);
    EXPECT_NEAR (folded.poleB, 0.0, 1.0e-15);

    const auto unfolded = murl::matchSection (analog, false);
    const auto plainRadius = std::exp (-2.0 * std::numbers::pi * 0.1);
    EXPECT_NEAR (unfolded.poleA, plainRadius * std::cos (2.0 * std::numbers::pi * 0.6), 1.0e-15);
    EXPECT_NEAR (unfolded.poleB, plainRadius * std::abs (std::sin (2.0 * std::numbers::pi * 0.6)), 1.0e-15);
}

TEST (SectionConversion, PowerRatioStepsOffADigitalZeroOnTheFrequency)
{
    // Digital zeros exactly at z = -1 (Nyquist) and z = 1 (DC).
    const RootSection analog { -0.01, 0.2, true, noRoot, noRoot, false, 1.0 };
    const RootSection digital { 0.5, 0.3, true, -1.0, 1.0, false, 1.0 };

    const auto atNyquist = murl::powerRatio (analog, digital, 0.5);
    EXPECT_TRUE (std::isfinite (atNyquist));
    EXPECT_EQ (atNyquist, murl::powerRatio (analog, digital, 0.5 - 0.0001));

    const auto atDc = murl::powerRatio (analog, digital, 0.0);
    EXPECT_TRUE (std::isfinite (atDc));
    EXPECT_EQ (atDc, murl::powerRatio (analog, digital, -0.0001));
}

TEST (SectionConversion, BiquadFromPowerRecoversMinimumPhaseBiquads)
{
    // Stable biquads with their zeros inside the unit circle; some have negative
    // power terms (b0 b2 > 0 or a2 > 0), which take the complex route.
    const BiquadCoefficients cases[] = {
        { -1.2, 0.5, 0.3, 0.1, -0.05 },
        { -1.8, 0.85, 0.02, 0.04, 0.02 },
        { 0.3, 0.2, 1.0, -1.9, 0.95 },
        { -0.5, -0.2, 2.0, 0.5, 0.1 },
        { 0.0, 0.0, 0.7, -0.2, 0.0 },
        { -1.99, 0.9901, 1.0, -1.98, 0.9802 },
    };

    for (const auto& c : cases)
    {
        const auto back = murl::biquadFromPower (powerOf (c));
        EXPECT_NEAR (back.a1, c.a1, 1.0e-9);
        EXPECT_NEAR (back.a2, c.a2, 1.0e-9);
        EXPECT_NEAR (back.b0, c.b0, 1.0e-9);
        EXPECT_NEAR (back.b1, c.b1, 1.0e-9);
        EXPECT_NEAR (back.b2, c.b2, 1.0e-9);
    }
}

// The complex route of biquadFromPower as it was first written, with the
// library's complex divisions: the reference for the real-part formula.
BiquadCoefficients biquadFromPowerWithComplexDivision (const murl::PowerDescription& p)
{
    const Complex B0 (p.B0), B1 (p.B1), B2 (p.B2), A1 (p.A1), A2 (p.A2);
    const auto rootA1 = std::sqrt (A1), rootB0 = std::sqrt (B0), rootB1 = std::sqrt (B1);
    const auto w = (rootA1 + 1.0) / 2.0;
    const auto g = w + std::sqrt (w * w + A2);
    const auto u = (rootB0 + rootB1) / 2.0;
    const auto h = u + std::sqrt (u * u + B2);
    return { std::real ((1.0 - rootA1) / g), std::real (-A2 / (g * g)), std::real (h / g),
             std::real ((rootB0 - rootB1) / g), std::real (-B2 / (h * g)) };
}

std::vector<double> filteredThroughBiquad (const BiquadCoefficients& c, const std::vector<double>& input)
{
    std::vector<double> output (input.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        output[i] = c.b0 * input[i] + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1, x1 = input[i], y2 = y1, y1 = output[i];
    }
    return output;
}

TEST (SectionConversion, ComplexRouteFiltersAsWithTheLibrarysComplexDivision)
{
    // Power descriptions with negative terms: those of stable biquads (b0 b2 > 0
    // or a2 > 0, whose intermediate values stay real) and fitted ones whose
    // square roots turn complex (negative A1 or B1, w^2 + A2 or u^2 + B2 below
    // 0), as a Nyquist correction can produce. Each output sample of the
    // recovered biquad stays within 1e-6 (-120 dB) of the signal's level
    // through the biquad the library's complex division gives.
    std::vector<murl::PowerDescription> cases;
    for (const auto& c : { BiquadCoefficients { -1.2, 0.5, 0.3, 0.1, -0.05 }, BiquadCoefficients { -1.8, 0.85, 0.02, 0.04, 0.02 },
                           BiquadCoefficients { 0.3, 0.2, 1.0, -1.9, 0.95 }, BiquadCoefficients { -1.99, 0.9901, 1.0, -1.98, 0.9802 },
                           BiquadCoefficients { -1.9955, 0.99551, 2.5e-6, 5.0e-6, 2.5e-6 } })
        cases.push_back (powerOf (c));
    cases.push_back ({ 1.0, 0.8, -0.1, -0.2, 0.3 });
    cases.push_back ({ 1.0, -0.05, 0.02, 0.9, -0.3 });
    cases.push_back ({ 1.0, 0.6, -0.5, 0.7, -0.6 });
    cases.push_back ({ 1.0, 1.4, 0.3, -0.1, -0.2 });
    cases.push_back ({ 1.0, 0.97, -0.26, 1.1, -0.32 });

    const auto length = 512;
    std::vector<std::vector<double>> signals (4, std::vector<double> ((size_t) length, 0.0));
    signals[0][0] = 1.0; // impulse
    std::uint32_t noise = 12345u;
    for (size_t i = 0; i < (size_t) length; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        signals[1][i] = (double) noise / 4294967296.0 - 0.5;
        signals[2][i] = std::sin (0.013 * (double) i);
        signals[3][i] = std::sin (3.0 * (double) i) * (i < 100 ? 1.0 : 0.001);
    }

    for (const auto& power : cases)
    {
        ASSERT_TRUE (power.B1 < 0.0 || power.B2 < 0.0 || power.A1 < 0.0 || power.A2 < 0.0)
            << "the case must take the complex route";

        const auto reference = biquadFromPowerWithComplexDivision (power);
        const auto recovered = murl::biquadFromPower (power);

        for (size_t s = 0; s < signals.size(); ++s)
        {
            const auto expected = filteredThroughBiquad (reference, signals[s]);
            const auto actual = filteredThroughBiquad (recovered, signals[s]);
            auto level = 0.0;
            for (const auto v : expected)
                level = std::max (level, std::abs (v));

            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR (actual[i], expected[i], 1.0e-6 * level)
                    << "power " << power.B0 << ", " << power.B1 << ", " << power.B2 << ", " << power.A1 << ", "
                    << power.A2 << ", signal " << s << ", sample " << i;
        }
    }
}

TEST (SectionConversion, SectionsAndBiquadsConvertBothWays)
{
    const BiquadCoefficients cases[] = {
        { -1.2, 0.5, 0.3, 0.1, -0.05 }, // complex poles, real zeros
        { -0.3, -0.4, 2.0, 1.0, 0.5 },  // real poles, complex zeros
        { 0.0, 0.0, 1.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto section = murl::sectionFromBiquad (c);
        const auto back = murl::biquadFromSection (section);
        EXPECT_NEAR (back.a1, c.a1, 1.0e-12);
        EXPECT_NEAR (back.a2, c.a2, 1.0e-12);
        EXPECT_NEAR (back.b0, c.b0, 1.0e-12);
        EXPECT_NEAR (back.b1, c.b1, 1.0e-12);
        EXPECT_NEAR (back.b2, c.b2, 1.0e-12);

        for (const auto x : { 0.0, 0.1, 0.3 })
            EXPECT_NEAR (std::abs (digitalResponse (section, x) - stageResponse (c, x)), 0.0, 1.0e-12);
    }

    // Without a zero polynomial to normalise the section is silent, not NaN.
    const auto silent = murl::sectionFromBiquad ({ -0.5, 0.1, 0.0, 0.0, 0.0 });
    EXPECT_EQ (silent.gain, 0.0);
    EXPECT_EQ (murl::biquadFromSection (silent).b1, 0.0);
}

TEST (SectionConversion, StageResponseMatchesTheTransferFunctionDownToLowFrequencies)
{
    // A sharp high pass at 5 Hz (48 kHz): its low-frequency response depends on
    // cos w beyond single precision, which the leading points get from sin w.
    murl::RootSectionList list;
    list.makeButterworth (2, 0.0);
    list.toHighpass();
    list.scaleFrequency (5.0 / 48000.0);
    const auto stage = murl::biquadFromSection (murl::matchSection (list.sections[0]));

    std::vector<double> hz { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 100, 1000, 10000, 23000 };
    std::vector<float> c, s, re (hz.size(), 1.0f), im (hz.size(), 0.0f);

    for (const auto f : hz)
    {
        const auto w = 2.0 * std::numbers::pi * f / 48000.0;
        c.push_back ((float) std::cos (w));
        s.push_back ((float) std::sin (w));
    }

    murl::evaluateStageResponse (stage, c.data(), s.data(), (int) hz.size(), re.data(), im.data());

    for (size_t i = 0; i < hz.size(); ++i)
    {
        // The reference takes the angle of the same single-precision point.
        const auto x = std::atan2 ((double) s[i], (double) c[i]) / (2.0 * std::numbers::pi);
        const auto expected = stageResponse (stage, x);
        EXPECT_NEAR (toDb (std::hypot (re[i], im[i])), toDb (std::abs (expected)), 0.001) << hz[i] << " Hz";
    }
}
