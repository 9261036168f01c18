#pragma once

#include <limits>

namespace murl
{
/** One second-order factor of a filter design: a pole pair, a zero pair and a
    linear gain, H(s) = gain * Z(s) / P(s).

    Analog sections hold roots in the s domain in cycles per sample (frequency
    in Hz divided by the sample rate), so the frequency x lies at s = j*x.
    Digital sections use the same record with roots in the z domain.

    A pair is either complex (A = real part, B = imaginary part, B >= 0, the
    conjugate pair A +- jB) or two real roots A and B. A real root at +infinity
    stands for "no root": a first-order section has poleB = +inf, an all-pole
    section zeroA = zeroB = +inf. The neutral section (the default) has all four
    root values 0, no complex pair and gain 1: its poles and zeros cancel.

    A plain value type, usable on any thread.
*/
struct RootSection
{
    /** The value that stands for a missing real root. */
    static constexpr double none = std::numeric_limits<double>::infinity();

    double poleA = 0.0;
    double poleB = 0.0;
    bool polesComplex = false;
    double zeroA = 0.0;
    double zeroB = 0.0;
    bool zerosComplex = false;
    double gain = 1.0;

    /** True for gain 1 with all four root values 0 (the flags are not looked at). */
    bool isNeutral() const noexcept;

    /** |P(j*x)|^2 of the analog poles, given x^2. */
    double polePower (double xSquared) const noexcept;

    /** |Z(j*x)|^2 of the analog zeros (without the gain), given x^2. */
    double zeroPower (double xSquared) const noexcept;

    /** |P(e^(j*2*pi*x))|^2 of digital poles, given c = 2 cos(2*pi*x). */
    double digitalPolePower (double c) const noexcept;

    /** |Z(e^(j*2*pi*x))|^2 of digital zeros (without the gain), given c = 2 cos(2*pi*x). */
    double digitalZeroPower (double c) const noexcept;
};

/** |H(j*x)|^2 of an analog section at x cycles per sample: gain^2 * Z / P. */
double sectionPower (const RootSection& section, double x) noexcept;
} // namespace murl
