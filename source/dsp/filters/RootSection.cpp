/*
 * Evaluates squared magnitudes of second-order sections straight from their roots, without forming
 * polynomial coefficients. Two helpers hold the formulas, one for the s domain and one for the
 * unit circle, and the members feed them either the pole or the zero pair. sectionPower joins the
 * analog results with the squared gain.
 */
#include "dsp/filters/RootSection.h"

namespace murl
{
namespace
{
// |(jx - r1)(jx - r2)|^2 of a root pair in the s domain.
double analogPairPower (double a, double b, bool complex, double xSquared) noexcept
{
    if (complex)
    {
        // For r = a + jb the product's magnitude equals |r^2 + x^2|, whose parts these are. With a
        // = -3, b = 4, x = 0: (-7)^2 + (-24)^2 = 625 = 25^2.
        const auto real = a * a - b * b + xSquared;
        const auto imaginary = 2.0 * a * b;
        return real * real + imaginary * imaginary;
    }

    auto power = 1.0;
    // A missing root must be skipped, as its infinite square would swamp the product.
    if (a != RootSection::none)
        power *= a * a + xSquared;
    if (b != RootSection::none)
        power *= b * b + xSquared;
    return power;
}

// |(z - r1)(z - r2)|^2 on the unit circle, c = 2 cos(w); a root at 0 contributes 1.
double digitalPairPower (double a, double b, bool complex, double c) noexcept
{
    if (complex)
    {
        const auto real = (a - c) * a - b * b + 1.0;
        const auto imaginary = b * (2.0 * a - c);
        return real * real + imaginary * imaginary;
    }

    // Each factor is |z - r|^2: r = 0.5 at w = 0 (c = 2) gives 0.25. Infinite roots are not
    // skipped here, so an absent one has to be stored as 0.
    return ((a - c) * a + 1.0) * ((b - c) * b + 1.0);
}
} // namespace

bool RootSection::isNeutral() const noexcept
{
    return gain == 1.0 && poleA == 0.0 && poleB == 0.0 && zeroA == 0.0 && zeroB == 0.0;
}

double RootSection::polePower (double xSquared) const noexcept
{
    return analogPairPower (poleA, poleB, polesComplex, xSquared);
}

double RootSection::zeroPower (double xSquared) const noexcept
{
    return analogPairPower (zeroA, zeroB, zerosComplex, xSquared);
}

double RootSection::digitalPolePower (double c) const noexcept
{
    return digitalPairPower (poleA, poleB, polesComplex, c);
}

double RootSection::digitalZeroPower (double c) const noexcept
{
    return digitalPairPower (zeroA, zeroB, zerosComplex, c);
}

double sectionPower (const RootSection& section, double x) noexcept
{
    const auto xSquared = x * x;
    return section.gain * section.gain * section.zeroPower (xSquared) / section.polePower (xSquared);
}
} // namespace murl
