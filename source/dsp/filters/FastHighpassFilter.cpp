#include "dsp/filters/FastHighpassFilter.h"

#include "dsp/filters/SectionConversion.h"

#include <array>
#include <cmath>

namespace murl
{
namespace
{
struct FitPoint
{
    double f, phi0, phi1, phi2;
};

FitPoint fitPointAt (double f) noexcept
{
    FitPoint point { f, 0.0, 0.0, 0.0 };
    powerBasisAt (f, point.phi0, point.phi1, point.phi2);
    return point;
}

// Near the Nyquist frequency, in the middle and near DC: the three points where
// the digital section's power equals the analog one.
const std::array<FitPoint, 3> fitPoints { fitPointAt (0.49), fitPointAt (0.049), fitPointAt (0.0049) };

// The power of a root pair as a polynomial in X = w^2: {X^2, X, 1} coefficients.
struct PowerPolynomial
{
    double x2 = 0.0, x1 = 0.0, x0 = 1.0;
};

PowerPolynomial powerPolynomialOf (double a, double b, bool complex) noexcept
{
    if (complex)
    {
        const auto radiusSquared = a * a + b * b;
        return { 1.0, 2.0 * (a * a - b * b), radiusSquared * radiusSquared };
    }

    const auto finiteA = a != RootSection::none, finiteB = b != RootSection::none;

    if (finiteA && finiteB)
        return { 1.0, a * a + b * b, a * a * b * b };
    if (finiteA || finiteB)
        return { 0.0, 1.0, finiteA ? a * a : b * b };
    return {};
}

bool isExtremum (double x) noexcept
{
    return x > 0.0 && x < 0.25;
}

double determinant3 (const std::array<std::array<double, 3>, 3>& m) noexcept
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
         - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
         + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}
} // namespace

//==============================================================================
bool hasPowerExtremum (const RootSection& analog) noexcept
{
    const auto gainSquared = analog.gain * analog.gain;
    auto numerator = powerPolynomialOf (analog.zeroA, analog.zeroB, analog.zerosComplex);
    numerator = { numerator.x2 * gainSquared, numerator.x1 * gainSquared, numerator.x0 * gainSquared };
    const auto denominator = powerPolynomialOf (analog.poleA, analog.poleB, analog.polesComplex);

    // d/dX of N(X) / D(X) vanishes where N'D - ND' = 0.
    const auto h = numerator.x2, g = numerator.x1, f = numerator.x0;
    const auto v = denominator.x2, U = denominator.x1, u = denominator.x0;
    const auto quadratic = h * U - g * v;
    const auto linear = 2.0 * (h * u - f * v);
    const auto constant = g * u - f * U;

    if (quadratic == 0.0)
        return linear != 0.0 && isExtremum (-constant / linear);

    const auto discriminant = linear * linear - 4.0 * quadratic * constant;

    if (discriminant < 0.0)
        return false;

    const auto root = std::sqrt (discriminant);
    return isExtremum ((-linear + root) / (2.0 * quadratic)) || isExtremum ((-linear - root) / (2.0 * quadratic));
}

namespace
{
// One digital section per analog high-pass section: the mapped section where
// it meets the analog magnitude at the Nyquist frequency (or where the power
// response has a peak, or the section is first order), else the fit.
RootSection designMatchedMagnitudeSection (const RootSection& analog) noexcept
{
    if (analog.isNeutral())
        return {};

    const auto mapped = matchSection (analog, false);

    if (! analog.polesComplex || hasPowerExtremum (analog))
        return mapped;

    if (analog.poleB <= 0.5)
    {
        const auto atNyquist = powerRatio (analog, mapped, 0.5);

        if (atNyquist > lowestMatchedPowerRatio && atNyquist < highestMatchedPowerRatio)
            return mapped;
    }

    // A biquad with a double zero at DC has the numerator power x0 phi1^2; solve
    // x0 phi1^2 = P (phi0 + x1 phi1 + x2 phi2) at the three fit points.
    std::array<std::array<double, 3>, 3> m {};
    std::array<double, 3> rhs {};

    for (size_t i = 0; i < fitPoints.size(); ++i)
    {
        const auto& p = fitPoints[i];
        const auto power = sectionPower (analog, p.f);
        m[i] = { p.phi1 * p.phi1, -power * p.phi1, -power * p.phi2 };
        rhs[i] = power * p.phi0;
    }

    const auto det = determinant3 (m);
    std::array<double, 3> x {};

    if (det != 0.0)
    {
        for (size_t column = 0; column < 3; ++column)
        {
            auto replaced = m;

            for (size_t row = 0; row < 3; ++row)
                replaced[row][column] = rhs[row];

            x[column] = determinant3 (replaced) / det;
        }
    }

    PowerDescription power;
    power.B0 = 0.0;
    power.B1 = x[0];
    power.B2 = -x[0] / 4.0;
    power.A1 = x[1];
    power.A2 = x[2];
    return sectionFromBiquad (biquadFromPower (power));
}
} // namespace

//==============================================================================
void FastHighpassFilter::updateCoefficients() noexcept
{
    prototype.makeButterworth (order, 0.0);
    prototype.toHighpass();
    prototype.scaleFrequency (getDesignFrequency());

    std::array<RootSection, RootSectionList::maxSections> digital;
    const auto numSections = prototype.getNumSectionsInUse();

    for (int k = 0; k < numSections; ++k)
        digital[(size_t) k] = designMatchedMagnitudeSection (prototype.sections[(size_t) k]);

    cascade.setSections (digital.data(), numSections);
}
} // namespace murl
