#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace murl
{
/** A label that, when its text is too wide, drops characters at the start and
    shows ".." in front of the rest, right-justified: the end of a long file
    path stays visible. Message thread. */
class LabelLeftEllipses : public juce::Label
{
public:
    LabelLeftEllipses (const juce::String& name = {}, const juce::String& labelText = {});

    /** ".." and the longest ending of `text` that fits `availableWidth` in
        `font` (with half a pixel to spare); nothing when the text fits as it
        is or when no ending fits. */
    static std::optional<juce::String> elideFromLeft (const juce::String& text, const juce::Font& font, float availableWidth);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelLeftEllipses)
};
} // namespace murl
