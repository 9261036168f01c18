#pragma once

#include "gui/foundation/drawing/DisplayAxis.h"
#include "gui/widgets/graphs/GraphHandleListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace murl
{
/** A small child component of a graph display standing for one editable
    point (an EQ band, a threshold, a marker, an envelope node, a mouse guide).

    It holds two values, maps them to pixels through two axes (normally the
    display's), places its bounds around that pixel by its style number (0 to
    22), and turns drags into new values (Ctrl for fine steps, Shift for an
    axis lock, Alt or Ctrl+right button for the default values). With a hook or
    a listener it never stores its own edits: the receiver checks the values,
    stores them, sets `xValue`/`yValue` back and calls `updatePosition`.

    Owners read and write the members directly and call `updatePosition` after
    changing values, axes or offsets. Message thread only.
*/
class GraphDragHandle : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    /** Maps the number shown by the mouse-guide styles (5 and 6). */
    struct ValueMapping
    {
        virtual ~ValueMapping() = default;
        virtual float map (float value) const = 0;
    };

    /** The axes are not owned and must outlive the handle. */
    GraphDragHandle (DisplayAxis* xAxis, DisplayAxis* yAxis, int style);
    ~GraphDragHandle() override;

    /** Recomputes `inRange`, `anchor`, `rawPosition` and the bounds. */
    virtual void updatePosition();

    /** Sets the values at a pixel position of the parent and updates. */
    void setPixelPosition (juce::Point<float> position);

    /** Text of the mouse-guide styles: the value in fixed notation, for a
        vertical guide at least 20 px high followed by "hz" and a note line. */
    juce::String getGuideText() const;

    /** Where a mouse guide's value box lies in its display (the parent's
        coordinates); empty while the guide is hidden or shows no box. */
    juce::Rectangle<float> getGuideReadoutArea() const;

    /** Where a marker's flag (style 4) lies in the parent; empty for other
        styles and while the flag is hidden. */
    juce::Rectangle<float> getMarkerFlagArea() const;

    /** Text of the threshold flags (styles 8 and 9): `yValue` with 3
        significant digits above 10 in magnitude, else 2, and "dB". */
    juce::String getThresholdText() const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    std::function<void (const juce::MouseEvent&)> onMouseDown;       ///< replaces handleDragStarted when set
    std::function<void (juce::Point<double>)> onValuesChanged;       ///< replaces handleMoved when set
    std::function<void (const juce::MouseEvent&)> onDoubleClick;     ///< replaces handleDoubleClicked when set
    DisplayAxis* xAxis = nullptr;          ///< not owned
    DisplayAxis* yAxis = nullptr;          ///< not owned
    double xValue = 0.0, yValue = 0.0;
    bool selected = false;                 ///< draw the style's selection decoration
    bool movableX = true, movableY = true;
    juce::Point<float> pinnedPosition;     ///< raw pixel position of an immovable axis when pinFixedAxis is set
    bool pinFixedAxis = false;
    bool clampToAxes = true;               ///< draw at the values clamped into the axis ranges
    bool inRange = true;                   ///< both values lie within their axis ranges (computed)
    juce::Point<float> anchor;             ///< clamped pixel position plus offset, parent coordinates (computed)
    juce::Point<float> rawPosition;        ///< unclamped pixel position plus offset (computed)
    juce::Point<float> offset;
    float angle = 0.0f;                    ///< radians, direction of the arrow and arc styles
    float shrink = 0.0f;                   ///< shortens the arrow of styles 13 and 14, px
    float shape = 0.0f;                    ///< shape of style 22
    juce::Colour colour { juce::Colours::black };
    juce::Colour outlineColour { juce::Colours::transparentBlack };
    juce::String text;                     ///< letter or number of styles 4, 17, 18, 19
    juce::Colour circleColour { juce::Colours::white };
    int style = 0;
    GraphHandleListener* listener = nullptr;  ///< not owned
    juce::Point<int> lastMousePosition;    ///< parent coordinates
    juce::Point<float> lastDelta;          ///< last non-zero drag step, px
    bool mouseOver = false;
    bool dragging = false;
    juce::Point<double> dragStartValues;
    juce::Point<float> dragStartPosition;
    bool axisLockEnabled = false;          ///< Shift-drags lock to the dominant direction
    bool rightClickOnMouseDown = false;
    int axisLock = 0;                      ///< 0 none, 1 horizontal only, 2 vertical only
    bool flagPointsLeft = true;            ///< style 4
    bool flagAutoFlip = false;             ///< style 4
    juce::Point<float> dragPosition;       ///< accumulated drag position (raw position minus offset)
    bool resetEnabled = false;             ///< Alt-click or Ctrl+right-click sets defaultValues
    juce::Point<double> defaultValues;
    const ValueMapping* valueMapping = nullptr;  ///< not owned
    float grabSize = 6.0f;                 ///< half thickness of line styles 2, 3, 7, px

private:
    bool isResetClick (const juce::MouseEvent& event) const;
    bool flagLiesLeft (float anchorX) const;
    void deliver (juce::Point<double> values);
    void paintMarkerFlag (juce::Graphics& g, juce::Point<float> a);
    /** The square a marker's flag fills a quarter circle of, for anchor `a` (own coordinates). */
    juce::Rectangle<float> markerFlagBox (juce::Point<float> a) const;
    bool showsMarkerFlag() const;
    void paintThresholdFlag (juce::Graphics& g, juce::Point<float> a);
    void paintArrow (juce::Graphics& g, juce::Point<float> a);
    void paintMarkerTab (juce::Graphics& g, juce::Point<float> a);
    void paintShapedHandle (juce::Graphics& g, juce::Point<float> a);
    void paintGuide (juce::Graphics& g);
    /** The guide's value box in its own coordinates for `textWidth`; empty when none is shown. */
    juce::Rectangle<float> guideReadoutBox (float textWidth) const;

    bool movedSinceMouseDown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphDragHandle)
};

/** Eight one-pixel lines of 4 px in the current colour marking the corners of
    `area`, each pointing inwards along an edge. */
void drawSelectionCorners (juce::Graphics& g, juce::Rectangle<float> area);
} // namespace murl
