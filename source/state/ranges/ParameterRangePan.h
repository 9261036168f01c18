#pragma once

#include "state/ranges/ParameterRange.h"

namespace murl
{
/**
    A stereo position, linear (the catalogue uses -100..100): negative values
    show as "50L", positive ones as "25R", the centre as "0". Typed texts
    containing "l" or "r" read as left or right, "center" and "off" as 0.
    The value-to-text and text-to-value hooks replace these rules when set.
*/
class ParameterRangePan : public ParameterRange
{
public:
    using ParameterRange::ParameterRange;

    juce::String valueToText (float value) const override;
    float textToValue (const juce::String& text) const override;
};
} // namespace murl
