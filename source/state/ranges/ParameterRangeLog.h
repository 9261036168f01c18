#pragma once

#include "state/ranges/ParameterRange.h"

namespace murl
{
/**
    A range whose travel is logarithmic: equal ratios of value take equal travel,
    and position 0.5 is the geometric mean of the ends. Both ends must be positive;
    values below 0.000001 map as 0.000001.
*/
class ParameterRangeLog : public ParameterRange
{
public:
    ParameterRangeLog (float minimum, float maximum, const juce::String& unit);

    float convertTo0to1 (float value) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;
};
} // namespace murl
