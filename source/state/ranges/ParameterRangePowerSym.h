#pragma once

#include "state/ranges/ParameterRange.h"

namespace murl
{
/**
    A range with a power curve on each side of a centre value that sits at the
    middle of the travel (position 0.5): fine steps near the centre, coarse ones
    towards both ends, as for bipolar modulation amounts. Not clamped.
*/
class ParameterRangePowerSym : public ParameterRange
{
public:
    ParameterRangePowerSym (float minimum, float maximum, const juce::String& unit, float centre, float exponent);

    float convertTo0to1 (float value) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;

    float getCentre() const noexcept { return centre; }
    float getExponent() const noexcept { return exponent; }

private:
    float centre, exponent;
};
} // namespace murl
