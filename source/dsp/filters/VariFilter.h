#pragma once

#include "dsp/filters/ConfigurableBiquadCascadeFilter.h"
#include "dsp/filters/RootSectionList.h"

namespace murl
{
/** A biquad cascade designed from an analog root-section list of selectable
    order: the base of the low and high pass, band pass, band stop, peak and
    shelving kinds.

    Every kind designs in three steps in updateCoefficients: build and transform
    the analog list, normalise its gain, convert and load it into the cascade
    (which starts a coefficient ramp). The design runs on the audio thread
    whenever an owner changes a parameter, so it never allocates: the list is a
    fixed array inside the filter. The response queries answer from the analog
    list, so the editor draws the analog design curve.

    Until its first updateCoefficients a new filter passes audio unchanged and
    reports 0 dB everywhere.
*/
class VariFilter : public ConfigurableBiquadCascadeFilter<24, 2>
{
public:
    VariFilter() = default;

    /** The base rule, then `order` = the integer part of the requested count
        (before any rounding to an even count), kept within 1..16. */
    void setPoles (double count) noexcept override;

    void getMagnitudeResponse (std::span<float> frequencies) noexcept override;
    void applyAnalogResponse (const float* frequencies, float* real, float* imaginary, int numPoints) const noexcept override;
    void applyPowerResponse (const float* frequencies, float* power, int numPoints) const noexcept override;

    /** From any variable filter: copies its analog list, its order, its stage
        count and the targets of its stages. The coefficients in use, a running
        ramp and the state stay, so the audio follows the copy from the next
        reset(). Answers true for every filter (copying nothing from other
        families). */
    bool copyParametersFrom (const Filter& other) noexcept override;

    //==============================================================================
    /** The pole count as last requested. */
    int order = 2;

    /** The analog design of the last updateCoefficients. */
    RootSectionList prototype;

protected:
    /** The frequency placed exactly on the grid of getMagnitudeResponse, or 0 for none. */
    virtual double getExactResponseFrequency() const noexcept { return 0.0; }

    /** frequency in cycles per sample. */
    double getDesignFrequency() const noexcept { return frequency * sampleInterval; }

    /** The lower band edge, half the bandwidth below w. */
    double getLowerBandEdge (double w) const noexcept;

    /** The prototype order of the band kinds: ceil(order / 2). */
    int getBandPrototypeOrder() const noexcept { return (order + 1) / 2; }

    /** Appends the peaking section that gives a first-order list its resonance
        of g dB at w (neutral for small g). */
    void appendResonanceSection (double w, double g) noexcept;

    /** Converts the prototype into stages and starts the ramp to them. */
    void loadPrototype() noexcept { cascade.setFromAnalog (prototype); }
};

//==============================================================================
/** Butterworth low pass; `gain` is the resonance in dB (first order: the
    cutoff moves down for negative values, a peaking section adds positive ones). */
class VariFilterLowpass : public VariFilter
{
public:
    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<VariFilterLowpass>(); }
    const char* getName() const noexcept override { return "Low pass"; }
    unsigned getTypeCode() const noexcept override { return lowPassKind | hasPoles | hasGain; }
    float getDefaultPoles() const noexcept override { return 4.0f; }
    void updateCoefficients() noexcept override;

protected:
    double getExactResponseFrequency() const noexcept override { return gain > 6.0 ? frequency : 0.0; }
};

/** Butterworth high pass; `gain` is the resonance in dB as for the low pass. */
class VariFilterHighpass : public VariFilter
{
public:
    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<VariFilterHighpass>(); }
    const char* getName() const noexcept override { return "High pass"; }
    unsigned getTypeCode() const noexcept override { return highPassKind | hasPoles | hasGain; }
    float getDefaultPoles() const noexcept override { return 4.0f; }
    void updateCoefficients() noexcept override;

protected:
    double getExactResponseFrequency() const noexcept override { return gain > 6.0 ? frequency : 0.0; }
};

/** Butterworth band stop around `frequency`, `bandwidth` octaves wide; no gain. */
class VariFilterBandstop : public VariFilter
{
public:
    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<VariFilterBandstop>(); }
    const char* getName() const noexcept override { return "Band stop"; }
    unsigned getTypeCode() const noexcept override { return bandKind | evenPolesOnly | hasPoles | hasBandwidth; }
    float getDefaultPoles() const noexcept override { return 4.0f; }
    void updateCoefficients() noexcept override;

protected:
    double getExactResponseFrequency() const noexcept override { return frequency; }
};

/** Butterworth band pass around `frequency`, `bandwidth` octaves wide, with a
    pass-band level of `gain` dB; the minimum of the filter gain range (-40 dB)
    counts as silence. */
class VariFilterBandpass : public VariFilter
{
public:
    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<VariFilterBandpass>(); }
    const char* getName() const noexcept override { return "Band pass"; }
    unsigned getTypeCode() const noexcept override { return bandKind | bandPassKind | evenPolesOnly | hasPoles | hasGain | hasBandwidth; }
    float getDefaultPoles() const noexcept override { return 2.0f; }
    void updateCoefficients() noexcept override;

    /** 2 poles, 1000 Hz, 0 dB, q 0.71, bandwidth 2 octaves. */
    void resetToDefaults() noexcept override;

protected:
    double getExactResponseFrequency() const noexcept override { return frequency; }
};

/** Peak (or dip) of `gain` dB at `frequency`, `bandwidth` octaves wide; 0 dB
    far from the centre. */
class VariFilterPeak : public VariFilter
{
public:
    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<VariFilterPeak>(); }
    const char* getName() const noexcept override { return "Peak"; }
    unsigned getTypeCode() const noexcept override { return equaliserKind | evenPolesOnly | hasPoles | hasGain | hasBandwidth; }
    float getDefaultPoles() const noexcept override { return 2.0f; }
    void updateCoefficients() noexcept override;

protected:
    double getExactResponseFrequency() const noexcept override { return frequency; }
};
} // namespace murl
