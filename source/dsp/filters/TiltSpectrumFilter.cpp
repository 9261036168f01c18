/*
 * Builds a straight slope in dB per decade from a chain of small first-order shelves and runs it
 * as seven digital stages. updateCoefficients rebuilds the analog list from gain, frequency and
 * sample rate, converts it section by section, levels the stages at the pivot and hands them to
 * the cascade. The response queries read that analog list, so they show the design of the last
 * update or copy, not parameters set since.
 */
#include "dsp/filters/TiltSpectrumFilter.h"

#include "dsp/filters/SectionConversion.h"

#include <array>
#include <cmath>
#include <numbers>

namespace murl
{
namespace
{
// 8 Hz to 40 kHz in seven steps of 5000^(1/7).
constexpr std::array<double, 8> cornersHz { 8.0,
                                            27.009358746006203,
                                            91.18818248380772,
                                            307.86679176268024,
                                            1039.4105780875273,
                                            3509.2266484949646,
                                            11847.74518378069,
                                            39999.99999999998 };

constexpr int numTiltSections = 4;
constexpr int highPassSection = numTiltSections;

// A second-order Butterworth pole pair at 3 Hz (135 degrees), in Hz.
constexpr double highPassPoleHz = 2.1213203435596424;
constexpr double highPassPoleImaginaryHz = 2.121320343559643;

// The sections whose Nyquist error is negligible are only mapped, as is the high pass.
RootSection mapWithoutFolding (const RootSection& section) noexcept
{
    return section.isNeutral() ? RootSection {} : matchSection (section, false);
}
} // namespace

//==============================================================================
void TiltSpectrumFilter::updateCoefficients() noexcept
{
    const auto sr = sampleRate;
    // d is the square root of one shelf's step: each pole goes to its corner times d and the
    // matching zero to the corner divided by d. At -3.01 dB per decade d is about 0.912, so the 8
    // Hz corner gets a pole near 7.3 Hz and a zero near 8.8 Hz, a fall of about 1.6 dB.
    const auto d = gain * 0.2642121431668585 <= -200.0 ? 0.0 : std::pow (10.0, gain * 0.013210607158342925);

    analog.order = 2 * numTiltSections;

    for (int k = 0; k < numTiltSections; ++k)
    {
        const auto low = cornersHz[(size_t) (2 * k)], high = cornersHz[(size_t) (2 * k + 1)];
        analog.sections[(size_t) k] = { -d * low / sr, -d * high / sr, false, -low / (d * sr), -high / (d * sr), false, 1.0 };
    }

    analog.sections[(size_t) highPassSection] = { -highPassPoleHz / sr, highPassPoleImaginaryHz / sr, true, 0.0, 0.0, false, 1.0 };

    const auto pivot = frequency / sr;
    analog.normaliseGain (pivot, 1.0);

    std::array<RootSection, numStages> digital;
    digital[0] = mapWithoutFolding (analog.sections[0]);
    digital[1] = mapWithoutFolding (analog.sections[1]);

    // The upper sections fill two stages each, the matched form and its correction: k = 2 goes to
    // stages 2 and 3, k = 3 to 4 and 5, which leaves 6 for the high pass.
    for (int k = 2; k < numTiltSections; ++k)
    {
        const auto converted = convertSection (analog.sections[(size_t) k]);
        digital[(size_t) (2 * k - 2)] = converted.matched;
        digital[(size_t) (2 * k - 1)] = converted.correction;
    }

    digital[6] = mapWithoutFolding (analog.sections[(size_t) highPassSection]);

    // Every digital section, the correction ones too, passes the pivot at exactly 0 dB.
    const auto c = 2.0 * std::cos (2.0 * std::numbers::pi * pivot);

    for (auto& section : digital)
    {
        const auto ratio = section.digitalZeroPower (c) / section.digitalPolePower (c);

        // A ratio of 4 gives a gain of 0.5; one that is not finite and positive leaves the
        // converted gain alone.
        if (std::isfinite (ratio) && ratio > 0.0)
            section.gain = 1.0 / std::sqrt (ratio);
    }

    cascade.setSections (digital.data(), numStages);
}

//==============================================================================
void TiltSpectrumFilter::getMagnitudeResponse (std::span<float> frequencies) noexcept
{
    analog.getMagnitudeDb (frequencies, sampleRate, 0.0);
}

void TiltSpectrumFilter::applyAnalogResponse (const float* frequencies, float* real, float* imaginary,
                                              int numPoints) const noexcept
{
    analog.applyComplexResponse (frequencies, real, imaginary, numPoints);
}

void TiltSpectrumFilter::applyPowerResponse (const float* frequencies, float* power, int numPoints) const noexcept
{
    analog.applyPowerResponse (frequencies, power, numPoints);
}

// Gain and frequency are not copied here, so the next updateCoefficients designs from this
// filter's own values again.
bool TiltSpectrumFilter::copyParametersFrom (const Filter& other) noexcept
{
    if (const auto* source = dynamic_cast<const TiltSpectrumFilter*> (&other))
    {
        analog = source->analog;
        cascade.copyTargetsFrom (source->cascade);
    }

    return true;
}

void TiltSpectrumFilter::resetToDefaults() noexcept
{
    applyDefaults (poles, 1000.0, -3.01, 0.71, 1.0);
}
} // namespace murl
