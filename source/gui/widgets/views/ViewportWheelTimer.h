#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/**
    A viewport that arbitrates the mouse wheel between scrolling and the
    controls inside it. Once a scroll is under way, wheel events that follow
    each other within 0.3 s keep scrolling, and knobs and drag labels passing
    under the pointer ignore them (they ask `wasScrolledRecently`). After a
    pause, a slider, or a component whose property "grabvertwheel" is true,
    under the pointer keeps vertical wheel movements and the list stays put.
    Horizontal movements scroll whenever there is horizontal room.

    Without a viewed component the viewport ignores the wheel. Message thread.
*/
class ViewportWheelTimer : public juce::Viewport
{
public:
    explicit ViewportWheelTimer (const juce::String& name = {}) : juce::Viewport (name) {}

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** True while less than 0.3 s (wall clock) have passed since the last
        wheel event the viewport claimed. */
    bool wasScrolledRecently() const;

    /** Wall-clock milliseconds of the last claimed wheel event; 0 at first. */
    juce::int64 lastWheelScrollTime = 0;

    /** The wall clock in milliseconds, as the time stamp uses it. */
    static juce::int64 nowMs()   { return juce::Time::currentTimeMillis(); }

    /** The first ViewportWheelTimer among the parents of `component`, or null. */
    static ViewportWheelTimer* findAbove (juce::Component& component);

    static constexpr double scrollPauseSeconds = 0.3;
};
} // namespace murl
