#include "dsp/filters/SectionConversion.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace murl
{
namespace
{
constexpr auto twoPi = 2.0 * std::numbers::pi;

double mapRealRoot (double root) noexcept
{
    return std::isinf (root) ? 0.0 : std::exp (twoPi * root);
}

void mapPair (double a, double b, bool complex, bool foldAboveNyquist, double& outA, double& outB) noexcept
{
    if (! complex)
    {
        outA = mapRealRoot (a);
        outB = mapRealRoot (b);
        return;
    }

    auto re = a, im = b;

    if (foldAboveNyquist && std::abs (im) > 0.5)
    {
        re = -std::sqrt (re * re + im * im - 0.25);
        im = std::copysign (0.5, im);
    }

    const auto radius = std::exp (twoPi * re);
    outA = radius * std::cos (twoPi * im);
    outB = std::abs (radius * std::sin (twoPi * im));
}

struct PowerBasis
{
    double phi0 = 0.0, phi1 = 0.0, phi2 = 0.0;
};

PowerBasis powerBasis (double f) noexcept
{
    PowerBasis basis;
    powerBasisAt (f, basis.phi0, basis.phi1, basis.phi2);
    return basis;
}

// The two fit frequencies of the correction between the exact points 0.25 and 0.5.
const PowerBasis basisAtThird = powerBasis (1.0 / 3.0);
const PowerBasis basisAt042 = powerBasis (0.42);

/** A frequency x (cycles per sample) with 2 cos(2 pi x), the argument of the
    digital power terms. The design runs on the audio thread at every cutoff
    change and asks about the same few frequencies each time, so their cosines
    are taken once here, by the same expression as for any other frequency. */
struct UnitCirclePoint
{
    explicit UnitCirclePoint (double frequency) noexcept : x (frequency), c (2.0 * std::cos (twoPi * frequency)) {}

    double x, c;
};

const UnitCirclePoint matchPointAtDc { 0.0 }, matchPointNearDc { 0.0001 };
const UnitCirclePoint pointAtNyquist { 0.5 }, pointAtQuarter { 0.25 }, pointAtThird { 1.0 / 3.0 }, pointAt042 { 0.42 };

double powerRatioAt (const RootSection& analog, const RootSection& digital, UnitCirclePoint point) noexcept
{
    // A digital zero sits on at most a couple of frequencies; a few steps always leave it.
    constexpr int maxSteps = 100;

    for (int step = 0;; ++step)
    {
        const auto xSquared = point.x * point.x;
        const auto analogPoles = analog.polePower (xSquared);
        const auto digitalZeros = digital.digitalZeroPower (point.c);

        if (analogPoles * digitalZeros != 0.0 || step == maxSteps)
            return (analog.gain * analog.gain * analog.zeroPower (xSquared) / analogPoles)
                 / (digital.gain * digital.gain * digitalZeros / digital.digitalPolePower (point.c));

        point = UnitCirclePoint (point.x - 0.0001);
    }
}

void rootsOfMonic (double p, double q, double& a, double& b, bool& complex) noexcept
{
    const auto discriminant = p * p - 4.0 * q;

    if (discriminant >= 0.0)
    {
        const auto root = std::sqrt (discriminant);
        a = (-p - root) / 2.0;
        b = (root - p) / 2.0;
        complex = false;
    }
    else
    {
        a = -p / 2.0;
        b = std::sqrt (4.0 * q - p * p) / 2.0;
        complex = true;
    }
}

double realPartOfQuotient (double a, double b) noexcept
{
    return a / b;
}

// Only the real part of a complex quotient is wanted: the plain formula, without
// the library's complex division, whose scaling against overflow these
// coefficient-sized values never need and which costs the redesign of a swept
// voice filter more than the rest of this step.
double realPartOfQuotient (std::complex<double> a, std::complex<double> b) noexcept
{
    return (a.real() * b.real() + a.imag() * b.imag()) / (b.real() * b.real() + b.imag() * b.imag());
}

template <typename Number>
BiquadCoefficients biquadFromPowerIn (Number B0, Number B1, Number B2, Number A1, Number A2) noexcept
{
    using std::sqrt;

    const Number rootA1 = sqrt (A1), rootB0 = sqrt (B0), rootB1 = sqrt (B1);
    const Number w = (rootA1 + 1.0) / 2.0;
    const Number g = w + sqrt (w * w + A2);
    const Number u = (rootB0 + rootB1) / 2.0;
    const Number h = u + sqrt (u * u + B2);

    return { realPartOfQuotient (1.0 - rootA1, g), realPartOfQuotient (-A2, g * g), realPartOfQuotient (h, g),
             realPartOfQuotient (rootB0 - rootB1, g), realPartOfQuotient (-B2, h * g) };
}
} // namespace

//==============================================================================
void powerBasisAt (double f, double& phi0, double& phi1, double& phi2) noexcept
{
    const auto s = std::sin (std::numbers::pi * f);
    phi1 = s * s;
    phi0 = 1.0 - phi1;
    phi2 = 4.0 * phi0 * phi1;
}

RootSection matchSection (const RootSection& analog, bool foldAboveNyquist) noexcept
{
    RootSection digital;
    mapPair (analog.poleA, analog.poleB, analog.polesComplex, foldAboveNyquist, digital.poleA, digital.poleB);
    mapPair (analog.zeroA, analog.zeroB, analog.zerosComplex, foldAboveNyquist, digital.zeroA, digital.zeroB);
    digital.polesComplex = analog.polesComplex;
    digital.zerosComplex = analog.zerosComplex;

    // Match at DC where the analog DC gain is finite and not 0, else just above it.
    const auto finiteDcGain = analog.zerosComplex || (analog.zeroA != 0.0 && analog.zeroB != 0.0);
    const auto& point = finiteDcGain ? matchPointAtDc : matchPointNearDc;
    const auto x = point.x;

    digital.gain = analog.gain * std::sqrt (analog.zeroPower (x * x) * digital.digitalPolePower (point.c)
                                            / (analog.polePower (x * x) * digital.digitalZeroPower (point.c)));
    return digital;
}

double powerRatio (const RootSection& analog, const RootSection& digital, double x) noexcept
{
    return powerRatioAt (analog, digital, UnitCirclePoint (x));
}

ConvertedSection convertSection (const RootSection& analog) noexcept
{
    ConvertedSection result;

    if (analog.isNeutral())
        return result;

    result.matched = matchSection (analog);

    const auto atNyquist = powerRatioAt (analog, result.matched, pointAtNyquist);

    if (atNyquist >= lowestMatchedPowerRatio && atNyquist <= highestMatchedPowerRatio)
        return result;

    // Fit a power response through the remaining ratio: 1 at DC, exact at 0.25
    // and 0.5 by construction of B0..B2, and A1, A2 chosen so that it also
    // meets the ratio at 1/3 and 0.42 of the sample rate.
    const auto atQuarter = powerRatioAt (analog, result.matched, pointAtQuarter);
    const auto atThird = powerRatioAt (analog, result.matched, pointAtThird);
    const auto at042 = powerRatioAt (analog, result.matched, pointAt042);

    const auto row = [&] (const PowerBasis& b, double ratio, double& c1, double& c2, double& d)
    {
        c1 = atNyquist * b.phi1 + b.phi2 * (atQuarter - atNyquist) / 2.0 - ratio * b.phi1;
        c2 = b.phi2 * atQuarter - ratio * b.phi2;
        d = ratio * b.phi0 - b.phi0 - b.phi2 * (atQuarter - 1.0) / 2.0;
    };

    double c11, c12, d1, c21, c22, d2;
    row (basisAtThird, atThird, c11, c12, d1);
    row (basisAt042, at042, c21, c22, d2);

    const auto determinant = c11 * c22 - c12 * c21;
    const auto A1 = determinant != 0.0 ? (d1 * c22 - c12 * d2) / determinant : 0.0;
    const auto A2 = determinant != 0.0 ? (c11 * d2 - d1 * c21) / determinant : 0.0;

    PowerDescription power;
    power.B0 = 1.0;
    power.B1 = atNyquist * A1;
    power.B2 = ((atQuarter - atNyquist) * A1 + atQuarter - 1.0) / 2.0 + A2 * atQuarter;
    power.A1 = A1;
    power.A2 = A2;

    result.correction = sectionFromBiquad (biquadFromPower (power));
    return result;
}

BiquadCoefficients biquadFromPower (const PowerDescription& p) noexcept
{
    if (p.B0 >= 0.0 && p.B1 >= 0.0 && p.B2 >= 0.0 && p.A1 >= 0.0 && p.A2 >= 0.0)
        return biquadFromPowerIn (p.B0, p.B1, p.B2, p.A1, p.A2);

    using Complex = std::complex<double>;
    return biquadFromPowerIn (Complex (p.B0), Complex (p.B1), Complex (p.B2), Complex (p.A1), Complex (p.A2));
}

RootSection sectionFromBiquad (const BiquadCoefficients& biquad) noexcept
{
    RootSection section;
    rootsOfMonic (biquad.a1, biquad.a2, section.poleA, section.poleB, section.polesComplex);

    if (biquad.b0 == 0.0)
    {
        // No zero polynomial to normalise: the stage is silent.
        section.gain = 0.0;
        return section;
    }

    rootsOfMonic (biquad.b1 / biquad.b0, biquad.b2 / biquad.b0, section.zeroA, section.zeroB, section.zerosComplex);
    section.gain = biquad.b0;
    return section;
}

BiquadCoefficients biquadFromSection (const RootSection& s) noexcept
{
    BiquadCoefficients c;
    const auto g = s.gain;

    if (s.polesComplex)
    {
        c.a1 = -2.0 * s.poleA;
        c.a2 = s.poleA * s.poleA + s.poleB * s.poleB;
    }
    else
    {
        c.a1 = -(s.poleA + s.poleB);
        c.a2 = s.poleA * s.poleB;
    }

    c.b0 = g;

    if (s.zerosComplex)
    {
        c.b1 = -2.0 * g * s.zeroA;
        c.b2 = g * (s.zeroA * s.zeroA + s.zeroB * s.zeroB);
    }
    else
    {
        c.b1 = -g * (s.zeroA + s.zeroB);
        c.b2 = g * s.zeroA * s.zeroB;
    }

    return c;
}

void evaluateStageResponse (const BiquadCoefficients& stage, const float* cosW, const float* sinW, int numPoints,
                            float* real, float* imaginary) noexcept
{
    int k = 0;

    // Near DC cos w carries little information in single precision: take the
    // leading low-frequency points from sin w alone, in double precision.
    while (numPoints - k >= 5 && sinW[k] <= 0.02f)
    {
        for (const auto end = k + 4; k < end; ++k)
        {
            const auto s = (double) sinW[k];
            const auto c = std::sqrt (1.0 - s * s);
            const auto c2 = 1.0 - 2.0 * s * s;
            const auto s2 = 2.0 * s * c;
            const std::complex<double> numerator (stage.b0 + stage.b1 * c + stage.b2 * c2, -(stage.b1 * s + stage.b2 * s2));
            const std::complex<double> denominator (1.0 + stage.a1 * c + stage.a2 * c2, -(stage.a1 * s + stage.a2 * s2));
            const auto h = numerator / denominator;
            const auto point = std::complex<double> (real[k], imaginary[k]) * h;
            real[k] = (float) point.real();
            imaginary[k] = (float) point.imag();
        }
    }

    const auto a1 = (float) stage.a1, a2 = (float) stage.a2;
    const auto b0 = (float) stage.b0, b1 = (float) stage.b1, b2 = (float) stage.b2;

    for (; k < numPoints; ++k)
    {
        const auto c = cosW[k], s = sinW[k];
        const auto c2 = c * c - s * s, s2 = 2.0f * s * c;
        const auto nr = b0 + b1 * c + b2 * c2, ni = -(b1 * s + b2 * s2);
        const auto dr = 1.0f + a1 * c + a2 * c2, di = -(a1 * s + a2 * s2);
        const auto scale = 1.0f / (dr * dr + di * di);
        const auto hr = (nr * dr + ni * di) * scale, hi = (ni * dr - nr * di) * scale;
        const auto re = real[k], im = imaginary[k];
        real[k] = re * hr - im * hi;
        imaginary[k] = re * hi + im * hr;
    }
}
} // namespace murl
