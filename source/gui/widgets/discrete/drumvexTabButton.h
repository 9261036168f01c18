#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** The tab of the editor's page and tab bars: a rounded panel in the scheme's
    background colours, raised (full size, "backgroundtop") when selected, with
    its text horizontal or running from top to bottom. It paints itself
    entirely, without the look-and-feel. The owner toggles it (radio groups
    and connected edges work as for any text button). Message thread. */
class drumvexTabButton : public juce::TextButton
{
public:
    /** A 20 x 100 tab with vertical text, all edges pulled in when unselected. */
    explicit drumvexTabButton (const juce::String& buttonText);

    /** 0: text horizontal; 1: text from top to bottom; anything else: no text. */
    void setOrientation (int newOrientation);
    int getOrientation() const noexcept   { return orientation; }

    /** The text font: 7/12 of the height (horizontal) or of the width (vertical). */
    juce::Font getTextFont() const;

    /** How far an unselected tab's edges are pulled in: 2 while pressed, 1 while
        hovered, else 1.5. */
    static float getEdgeInset (bool isPressed, bool isMouseOver) noexcept;

    /** The panel of a `width` x `height` tab: all of it when selected, else
        with the flagged edges pulled in by `inset`. */
    static juce::Rectangle<float> getPanelArea (float width, float height, bool isSelected, float inset,
                                                bool left, bool top, bool right, bool bottom) noexcept;

    void paint (juce::Graphics&) override;

    /** Shift of the text in horizontal mode. */
    juce::Point<float> textOffset;
    /** Which edges of an unselected tab are pulled in. */
    bool insetLeft = true, insetTop = true, insetRight = true, insetBottom = true;

private:
    int orientation = 1;

    bool isPressedByAMouse() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (drumvexTabButton)
};
} // namespace murl
