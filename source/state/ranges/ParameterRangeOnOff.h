#pragma once

#include "state/ranges/ParameterRange.h"

namespace murl
{
/**
    A switch: every value other than 0 is on (position 1), 0 is off (position 0).
    Shows "on" for positive values and "off" otherwise; reads "on", "true",
    "yes" as 1, "off", "false", "no" as 0 and other texts as their number.
    Host slots with this range present themselves as boolean parameters.
*/
class ParameterRangeOnOff : public ParameterRange
{
public:
    using ParameterRange::ParameterRange;

    float convertTo0to1 (float value) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;
    juce::String valueToText (float value) const override;
    float textToValue (const juce::String& text) const override;
    int getNumSteps() const noexcept override;
    bool isDiscrete() const noexcept override;
};
} // namespace murl
