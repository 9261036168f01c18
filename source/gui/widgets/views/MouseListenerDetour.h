#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/**
    Passes moves, presses, drags, releases and wheel moves it hears on to a
    target component, in the target's coordinates; entering, leaving and
    double clicks stay where they are. A row component inside a view attaches
    one to itself and its labels, targeting the view's content, so that the
    view selects, drags and scrolls over the row while the row's buttons keep
    their own clicks. Message thread only.
*/
class MouseListenerDetour : public juce::MouseListener
{
public:
    /** `target` is not owned and must outlive the components listened to. */
    explicit MouseListenerDetour (juce::Component& targetComponent) : target (targetComponent) {}

    void mouseMove (const juce::MouseEvent& e) override   { target.mouseMove (e.getEventRelativeTo (&target)); }
    void mouseDown (const juce::MouseEvent& e) override   { target.mouseDown (e.getEventRelativeTo (&target)); }
    void mouseDrag (const juce::MouseEvent& e) override   { target.mouseDrag (e.getEventRelativeTo (&target)); }
    void mouseUp (const juce::MouseEvent& e) override     { target.mouseUp (e.getEventRelativeTo (&target)); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        target.mouseWheelMove (e.getEventRelativeTo (&target), wheel);
    }

private:
    juce::Component& target;
};
} // namespace murl
