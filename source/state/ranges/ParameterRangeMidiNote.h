#pragma once

#include "state/ranges/ParameterRangeInt.h"

namespace murl
{
/**
    A range of MIDI note numbers shown as note names ("C4" is 60, "C-1" is 0);
    values outside 0..127 show an empty text. Typed texts are note names or
    note numbers (clamped to 0..127).
*/
class ParameterRangeMidiNote : public ParameterRangeInt
{
public:
    using ParameterRangeInt::ParameterRangeInt;

    juce::String valueToText (float value) const override;
    float textToValue (const juce::String& text) const override;
};
} // namespace murl
