#pragma once

#include "dsp/filters/VariFilter.h"

namespace murl
{
/** The fixed Butterworth high pass that every voice runs on its noise sources.

    Instead of the matched conversion with a correction stage it designs each
    second-order section directly into one digital section whose power response
    equals the analog one at 0.0049, 0.049 and 0.49 of the sample rate (where
    the plainly mapped section would miss the analog magnitude at the Nyquist
    frequency), so a 2-pole filter costs one stage. Only `frequency` and the
    pole count take part; changes ramp like every cascade.

    First-order sections and sections whose power response has an extremum
    below the Nyquist frequency (orders above 2) keep the mapped section.
*/
class FastHighpassFilter : public VariFilter
{
public:
    std::unique_ptr<Filter> createInstance() const override { return std::make_unique<FastHighpassFilter>(); }
    const char* getName() const noexcept override { return "Fast high pass"; }
    unsigned getTypeCode() const noexcept override { return highPassKind | hasPoles | notOfferedAsBand; }
    float getDefaultPoles() const noexcept override { return 2.0f; }
    void updateCoefficients() noexcept override;
};

/** True when the power response of an analog section has an extremum strictly
    between 0 and the Nyquist frequency. */
bool hasPowerExtremum (const RootSection& analog) noexcept;
} // namespace murl
