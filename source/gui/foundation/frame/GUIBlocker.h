#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace murl
{
/** A dimming overlay: fills its whole area with black at alpha 0x3f and calls
    onClick (when set) once on mouse release; the action may delete the
    blocker. Its owner sizes it over the editor; it is made 600 x 400.
    Message thread. */
class GUIBlocker : public juce::Component
{
public:
    GUIBlocker();

    /** Called on mouse release; empty by default (clicks are then ignored). */
    std::function<void()> onClick;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUIBlocker)
};
} // namespace murl
