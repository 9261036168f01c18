#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** Receiver of the events of graph handles (drag handles and rotary handles).
    The first argument is always the sending handle. Every operation does
    nothing by default; `handleDragHint` returns false. Message thread only. */
class GraphHandleListener
{
public:
    virtual ~GraphHandleListener() = default;

    /** Mouse-down on a handle. */
    virtual void handleDragStarted (juce::Component* /*handle*/, const juce::MouseEvent& /*event*/) {}

    /** A drag step or a reset click produced `newValues` (x, y). The listener
        checks them, stores them and sets the handle back. */
    virtual void handleMoved (juce::Component* /*handle*/, juce::Point<double> /*newValues*/) {}

    /** Mouse-up after a mouse-down on the handle. */
    virtual void handleDragEnded (juce::Component* /*handle*/, const juce::MouseEvent& /*event*/) {}

    /** A double click on the handle. */
    virtual void handleDoubleClicked (juce::Component* /*handle*/, const juce::MouseEvent& /*event*/) {}

    /** A right click without Ctrl. */
    virtual void handleRightClicked (juce::Component* /*handle*/, const juce::MouseEvent& /*event*/) {}

    /** Every drag step: a request to auto-scroll when (x, y) (parent pixels)
        lies within `edgeZone` px of an edge, by at most `maximumSpeed` px. */
    virtual bool handleDragHint (juce::Component* /*handle*/, int /*x*/, int /*y*/, int /*edgeZone*/, int /*maximumSpeed*/) { return false; }

    virtual void handleMouseEnter (juce::Component* /*handle*/, const juce::MouseEvent& /*event*/) {}
    virtual void handleMouseExit (juce::Component* /*handle*/, const juce::MouseEvent& /*event*/) {}
    virtual void handleMouseMove (juce::Component* /*handle*/, const juce::MouseEvent& /*event*/) {}
    virtual void handleMouseWheelMove (juce::Component* /*handle*/, const juce::MouseEvent& /*event*/,
                                       const juce::MouseWheelDetails& /*wheel*/) {}
};
} // namespace murl
