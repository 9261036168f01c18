#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** A range bar: a thin rail with a handle at each end of a sub-range of 0..1
    and a body between them (the visible part of a graph display, a zoom
    window).

    Dragging a handle moves one end (never closer than `minWidth` to the
    other), dragging the body moves the window, a press beside the body pages
    by 80 % of the window, and the wheel scrolls it by 0.15 of a wheel step.
    The two values are the juce::Slider's minimum and maximum values (style
    TwoValueHorizontal, range 0..1). Panes set the three colours from the
    scheme ("scrollbarrail", "scrollbarhandle", "scrollbarhandleselected")
    and choose the direction and the enabled handles. Message thread only.
*/
class GrabRangeSlider : public juce::Slider
{
public:
    /** What the mouse is acting on. */
    enum Zone : int { none = 0, minimumHandle, maximumHandle, body, pageBack, pageForward, wheelInProgress };

    /** 600 x 400 px, window 0.25 .. 0.75 (set without notification). */
    explicit GrabRangeSlider (const juce::String& name);
    ~GrabRangeSlider() override;

    /** Recomputes the five zones from the size and the current values; paint
        runs it first, and a resize too (mouse handling uses the last layout). */
    void layOut();

    //==============================================================================
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    juce::Colour trackColour { 200, 200, 200 };
    juce::Colour handleColour { 64, 64, 64 };
    juce::Colour activeHandleColour { 200, 100, 0 };
    bool minHandleEnabled = true;
    bool maxHandleEnabled = true;
    bool horizontal = true;          ///< false: vertical with the minimum at the bottom
    float minWidth = 0.1f;           ///< smallest distance between the two values, kept within 0 .. 0.99

    float thickness = 0.0f;          ///< t: the height (horizontal) or width; from the last layout
    float minDistance = 0.0f;        ///< 2t
    float trackLength = 0.0f;        ///< L: the travel of the values
    float valuePerPixel = 0.0f;      ///< (1 - minWidth) / L
    juce::Rectangle<float> backArea, minHandleArea, bodyArea, maxHandleArea, forwardArea;
    int activeZone = none;
    juce::Point<int> lastMousePosition;
    juce::Time lastWheelTime;

    /** A minimum width limited to 0 .. 0.99 (not-a-number gives 0): at 1 or
        more the layout would divide by zero. */
    static float limitMinWidth (float width) noexcept;

private:
    void page (bool forward);
    void paintHandle (juce::Graphics& g, juce::Rectangle<float> zone, bool isMinimum, bool active) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrabRangeSlider)
};
} // namespace murl
