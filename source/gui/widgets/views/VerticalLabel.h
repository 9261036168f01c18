#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** A label whose text runs from top to bottom (tops of the letters to the
    right), centred; no background, outline or editor is drawn. Message thread. */
class VerticalLabel : public juce::Label
{
public:
    using juce::Label::Label;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalLabel)
};
} // namespace murl
