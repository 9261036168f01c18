#pragma once

#include "dsp/filters/ConfigurableBiquadCascadeFilter.h"
#include "dsp/filters/RootSectionList.h"

namespace murl
{
/** Tilts the whole spectrum by `gain` dB per decade around the pivot
    `frequency` (0 dB there), for evening out the detector signal before
    detection.

    The design spreads eight real pole/zero pairs geometrically from 8 Hz to
    40 kHz, two per analog section; each pair is a shelf of 0.528 g dB and the
    corners lie 0.528 decades apart, so the shelves add up to a straight slope
    between the outer corners. A fixed 3 Hz second-order high pass keeps DC
    out. The digital filter always runs seven stages (fixed order; the pole
    count, bandwidth and q are ignored), designed only on updates.

    The response queries answer from the four analog sections (the high pass
    is never drawn); processing and applyDigitalResponse are the cascade's.
*/
class TiltSpectrumFilter : public ConfigurableBiquadCascadeFilter<24, 2>
{
public:
    /** A neutral analog list of order 0; flat until the first update. */
    TiltSpectrumFilter() = default;

    void updateCoefficients() noexcept override;

    void getMagnitudeResponse (std::span<float> frequencies) noexcept override;
    void applyAnalogResponse (const float* frequencies, float* real, float* imaginary, int numPoints) const noexcept override;
    void applyPowerResponse (const float* frequencies, float* power, int numPoints) const noexcept override;

    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<TiltSpectrumFilter>(); }

    /** From another tilt: its analog list, order and stage targets; true for any filter. */
    bool copyParametersFrom (const Filter& other) noexcept override;

    const char* getName() const noexcept override { return "Spectral Tilt"; }
    unsigned getTypeCode() const noexcept override { return isSpectralTilt | hasGain; }

    /** Pivot 1000 Hz, slope -3.01 dB per decade, q 0.71, bandwidth 1 (poles unchanged). */
    void resetToDefaults() noexcept override;

    //==============================================================================
    /** The analog design: four tilt sections in use (order 8) followed by the
        3 Hz high pass, which is converted but left out of the responses. */
    RootSectionList analog;

    /** The digital sections the cascade runs. */
    static constexpr int numStages = 7;
};
} // namespace murl
