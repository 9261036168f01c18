#pragma once

#include "state/ranges/ParameterRangeInt.h"

namespace murl
{
/**
    A range of whole numbers that admits only even ones (filter orders of
    symmetrical filters): an odd position result goes up to the next even number,
    odd texts read as the nearest even number (halves away from zero).
*/
class ParameterRangeEvenInt : public ParameterRangeInt
{
public:
    using ParameterRangeInt::ParameterRangeInt;

    float convertFrom0to1 (float normalised) const noexcept override;
    juce::String valueToText (float value) const override;
    float textToValue (const juce::String& text) const override;
};
} // namespace murl
