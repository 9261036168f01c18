#pragma once

#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/widgets/graphs/GraphDragHandle.h"

#include <memory>

namespace murl
{
class GraphDisplay;

/** A dashed line with a small value box following the mouse over a graph
    display: a horizontal guide follows the mouse's y and shows the value of a
    vertical axis, a vertical guide follows x and shows a frequency (with its
    note when the box is tall enough).

    Registered as a mouse listener on the display (and its children); the
    visible guide is a handle of style 5 or 6 that takes no clicks. With
    `deferUpdates` mouse events only store the position and the owner shows it
    at its own refresh with `applyPendingUpdate`. Must not outlive its display
    (which normally owns it); deleting it removes the listener. Message thread
    only.
*/
class GraphDisplayMouseGuide : public juce::MouseListener
{
public:
    /** `axis` is the display axis shown: a vertical one for a horizontal guide. */
    GraphDisplayMouseGuide (GraphDisplay* display, DisplayAxis* axis, bool horizontal);
    ~GraphDisplayMouseGuide() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    /** Stores the values at a display pixel; flags and (unless deferred)
        shows them when they changed. */
    void moveToPixel (juce::Point<float> position);

    /** After the display's axes changed: moves to the pixel of the stored values. */
    void updateFromMouse();

    /** Shows the stored state: visibility and values. */
    void applyPendingUpdate();

    bool deferUpdates = true;
    bool updatePending = false;
    double xValue = -1.0, yValue = -1.0;
    bool mouseInside = false;
    GraphDisplay* display = nullptr;       ///< not owned
    DisplayAxisLinear guideAxis;           ///< placeholder axis of the direction the guide does not move in
    std::unique_ptr<GraphDragHandle> handle;

private:
    juce::Point<float> withFixedPositions (juce::Point<float> position) const;
    void changed();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphDisplayMouseGuide)
};
} // namespace murl
