#pragma once

#include "dsp/filters/RootSection.h"

namespace murl
{
/** Coefficients of one biquad stage, a0 = 1:
    H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    The default is the stage that passes its input unchanged. */
struct BiquadCoefficients
{
    double a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;

    bool operator== (const BiquadCoefficients&) const noexcept = default;
};

/** The power response of a biquad, A0 = 1:
    |H|^2 = (B0 phi0 + B1 phi1 + B2 phi2) / (phi0 + A1 phi1 + A2 phi2), with
    phi1 = sin^2(w/2), phi0 = 1 - phi1 and phi2 = 4 phi0 phi1. */
struct PowerDescription
{
    double B0 = 1.0, B1 = 1.0, B2 = 0.0, A1 = 1.0, A2 = 0.0;
};

/** A matched digital section and the section that corrects its magnitude
    towards the Nyquist frequency (neutral when none is needed). */
struct ConvertedSection
{
    RootSection matched, correction;
};

/** Power ratios of +-0.01 dB: a digital section whose power at the Nyquist
    frequency lies within them of the analog one needs no correction. */
inline constexpr double lowestMatchedPowerRatio = 0.9977000638225533;
inline constexpr double highestMatchedPowerRatio = 1.0023052380778996;

//==============================================================================
/* Analog sections become digital ones without the bilinear transform: every
   root maps through z = e^(2 pi s) (s in cycles per sample), the gain is matched
   at (almost) DC, and where the mapped section misses the analog magnitude at
   the Nyquist frequency by more than 0.01 dB a second biquad is fitted to the
   remaining power ratio. The frequency axis is not warped, so the digital
   response follows the analog design up to the Nyquist frequency.

   Everything here works on fixed-size records and never allocates: it runs in
   updateCoefficients on the audio thread. */

/** Maps the roots of an analog section to the z domain and matches the gain.
    With `foldAboveNyquist`, a complex root above the Nyquist frequency is first
    moved to it at the same distance from the origin of the s domain. */
RootSection matchSection (const RootSection& analog, bool foldAboveNyquist = true) noexcept;

/** |H_analog(j x)|^2 / |H_digital(e^(j 2 pi x))|^2 at x cycles per sample; x is
    lowered in steps of 0.0001 while a digital zero lies exactly on it. */
double powerRatio (const RootSection& analog, const RootSection& digital, double x) noexcept;

/** The matched section of an analog section and its Nyquist correction. */
ConvertedSection convertSection (const RootSection& analog) noexcept;

/** The biquad (a0 = 1, minimum phase) whose power response is the given one.
    Descriptions with negative terms are solved in complex arithmetic and the
    real parts taken. */
BiquadCoefficients biquadFromPower (const PowerDescription& power) noexcept;

/** The digital root section of a biquad; a biquad with b0 = 0 becomes a
    silent section (gain 0). */
RootSection sectionFromBiquad (const BiquadCoefficients& biquad) noexcept;

/** The biquad coefficients of a digital root section. */
BiquadCoefficients biquadFromSection (const RootSection& digital) noexcept;

/** phi0, phi1 and phi2 of a power description at f cycles per sample. */
void powerBasisAt (double f, double& phi0, double& phi1, double& phi2) noexcept;

/** Multiplies a split complex spectrum by a stage's response at unit-circle
    points given as cos w and sin w. Points with sin w <= 0.02 at the start of
    the list are evaluated in double precision (in groups of four), the rest in
    single precision. */
void evaluateStageResponse (const BiquadCoefficients& stage, const float* cosW, const float* sinW, int numPoints,
                            float* real, float* imaginary) noexcept;
} // namespace murl
