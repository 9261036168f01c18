#pragma once

#include "gui/foundation/drawing/DisplayAxis.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace murl
{
/** The base component of every graph view (trigger, EQ, waveform, envelope
    and filter displays).

    Subclasses point `xAxis` and `yAxis` at axis members of their own and
    queue grid lines and labels from `paintBackground` (`drawGridLine`,
    `drawLinearGrid`). `paintCachedBackground` draws that background layer
    (fill, faint edge strips, lines, then labels) and, while `cacheBackground`
    is on, keeps it as one image at the screen's physical pixel size, so that
    an ordinary repaint only blits it. Subclasses call `clearBackgroundCache`
    whenever their background changes; a size or scale change is noticed
    without it.

    Wheel movements over the display go to the linked range bars: mostly
    horizontal ones to the horizontal bar, the others to the vertical one.

    Message thread only.
*/
class GraphDisplay : public juce::Component
{
public:
    /** A value label queued for the background layer. */
    struct GridLabel
    {
        juce::Rectangle<float> area;
        juce::String text;
        int justification = juce::Justification::left;
        juce::Colour colour;
    };

    /** A grid line queued for the background layer: a thin filled rectangle. */
    struct GridLineRect
    {
        juce::Rectangle<float> area;
        juce::Colour colour;
    };

    /** The display's two colours. Unless a pane sets them, the display takes
        the scheme's "dispbackground" and "dispruler" (findWidgetColour). */
    enum ColourIds
    {
        backgroundColourId = 0x70000100,   ///< filled before the grid unless fully transparent
        gridColourId       = 0x70000101    ///< what the grids are drawn in
    };

    /** 600 x 400 px, opaque. */
    GraphDisplay();
    ~GraphDisplay() override;

    //==============================================================================
    /** Links the range bars that receive the wheel movements (either may be null,
        which clears that link). The bars are held weakly. */
    void setRangeSliders (juce::Component* horizontal, juce::Component* vertical);

    /** Paints the background layer, through the cache while `cacheBackground` is
        on. Draws nothing while the display has no area. */
    void paintCachedBackground (juce::Graphics& g);

    /** Drops the cached layer so that the next paint renders it again. */
    void clearBackgroundCache();

    /** Draws the background layer from the queues: background fill, edge strips,
        grid lines in order, then labels in `murl::lunokaFont10`. */
    void drawQueuedGridItems (juce::Graphics& g);

    /** Queues one grid line at `value` of `axis` (and `label` unless it is empty)
        in a `GridLineStyle` placement; nothing when the value lies outside the
        axis range or the placement skips it. `length` is the style's line length. */
    void drawGridLine (juce::Graphics& g, DisplayAxis& axis, float value, const juce::String& label,
                       const float& length, const int& style, const juce::Colour& colour);

    /** Areas (display coordinates) that grid labels keep clear of, such as the
        mouse guides' readouts or an envelope's point numbers: a label that
        would overlap one is left out. Other areas than before render the
        background layer again at the next paint; true then (the caller
        repaints unless it is painting). */
    bool setLabelFreeAreas (std::vector<juce::Rectangle<float>> areas);

    /** Queues a linear grid along the vertical `axis`: labelled major lines at
        least 24 px apart (labels without sign, dropped within 8 px of the
        axis's bottom end), and unless `fullGrid` shorter minor and half-step
        ticks. Nothing when the display has no height. */
    void drawLinearGrid (juce::Graphics& g, DisplayAxis& axis, const int& style, bool fullGrid);

    //==============================================================================
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    /** Moves the display's mouse guides to the current values. */
    virtual void updateMouseGuides() {}

    /** Scrolls the visible range when a drag at (x, y) comes within `margin` px
        of the left or right edge, by at most `maximumSpeed` px a step; true
        when it scrolled. The base scrolls nothing. */
    virtual bool autoScrollAtEdge (int x, int y, int margin, int maximumSpeed = 10);

    /** Fills the clip with the background colour unless it is fully transparent. */
    virtual void fillBackground (juce::Graphics& g);

    /** The plotting area for the given bounds. */
    virtual juce::Rectangle<float> getPlotArea (juce::Rectangle<float> bounds);

    /** Queues the background's grid lines and labels. Anything drawn directly
        is covered by the background fill unless that is transparent. */
    virtual void paintBackground (juce::Graphics& g);

    //==============================================================================
    std::vector<GridLabel> gridLabels;
    std::vector<GridLineRect> gridLines;
    std::vector<juce::Rectangle<float>> labelFreeAreas;
    juce::Component::SafePointer<juce::Component> horizontalRangeSlider;
    juce::Component::SafePointer<juce::Component> verticalRangeSlider;
    bool cacheBackground = true;
    juce::Image cachedBackground;          ///< the layer at physical pixel size (RGB over an opaque background); null when absent
    float labelWidth = 15.0f;              ///< width of the value-label column, px
    bool fixedMouseX = false, fixedMouseY = false;
    float fixedMouseXPosition = 0.0f, fixedMouseYPosition = 0.0f;
    bool edgeLeft = false, edgeTop = false, edgeRight = false, edgeBottom = false;
    DisplayAxis* xAxis = nullptr;          ///< not owned
    DisplayAxis* yAxis = nullptr;          ///< not owned
    juce::Rectangle<float> plotArea;       ///< a width of 0 or less means the whole component
    /** The background and grid colours (own, else the scheme's). */
    juce::Colour getBackgroundColour()   { return findWidgetColour (*this, backgroundColourId, ids::dispbackground); }
    juce::Colour getGridColour()         { return findWidgetColour (*this, gridColourId, ids::dispruler); }

    /** A new colour means a new background layer. */
    void colourChanged() override;

    /** The part of a queued label's area its text takes. */
    static juce::Rectangle<float> textBox (const GridLabel& label);

private:
    juce::Rectangle<float> getBoundsInEditor() const;
    void renderBackgroundLayer (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphDisplay)
};
} // namespace murl
