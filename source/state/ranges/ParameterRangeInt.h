#pragma once

#include "state/ranges/ParameterRange.h"

namespace murl
{
/**
    A range of whole numbers from the minimum to the maximum. Positions snap to
    the integers; texts are integers (or fixed texts); typed texts are read as
    integers, without decimal comma handling.
*/
class ParameterRangeInt : public ParameterRange
{
public:
    ParameterRangeInt (int minimum, int maximum, const juce::String& unit);

    float convertTo0to1 (float value) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;
    juce::String valueToText (float value) const override;
    float textToValue (const juce::String& text) const override;

    /** The number of integers in the range. */
    int getNumSteps() const noexcept override;
};
} // namespace murl
