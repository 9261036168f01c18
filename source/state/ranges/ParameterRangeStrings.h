#pragma once

#include "state/ranges/ParameterRangeInt.h"

namespace murl
{
/**
    A list of named entries: the value i (0, 1, 2 ...) stands for the i-th text.
    Typed texts select the first entry equal to them, else the first entry that
    contains them (regardless of case), else the integer they start with.
    Combo boxes and radio-button groups build their items from the texts.
*/
class ParameterRangeStrings : public ParameterRangeInt
{
public:
    /** The range 0..(number of texts - 1), without unit. */
    explicit ParameterRangeStrings (const juce::StringArray& texts);

    juce::String valueToText (float value) const override;
    float textToValue (const juce::String& text) const override;
    bool isDiscrete() const noexcept override;

    /** The entry texts in value order. */
    const juce::StringArray& getTexts() const noexcept { return texts; }

private:
    juce::StringArray texts;
};
} // namespace murl
