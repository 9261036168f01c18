#pragma once

#include "state/ranges/ParameterRange.h"

namespace murl
{
/**
    A range whose travel follows a power curve: position = t^(1/exponent), t
    being the value's linear share of the range. An exponent above 1 gives the
    low values more travel (times, amounts), one below 1 the high values (levels).
    Positions of values outside the range are clamped to 0..1.
*/
class ParameterRangePower : public ParameterRange
{
public:
    ParameterRangePower (float minimum, float maximum, const juce::String& unit, float exponent);

    float convertTo0to1 (float value) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;

    float getExponent() const noexcept { return exponent; }

private:
    float exponent;
};
} // namespace murl
