#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** Which wheel axis a control takes. */
enum class WheelAxis
{
    vertical,     ///< deltaY; mostly horizontal movements are ignored
    horizontal    ///< deltaX; mostly vertical movements are ignored
};

/** The wheel rule shared by the knob, the drag label and the linear slider,
    acting on the control's normalised value (its juce::Slider range 0..1).

    Nothing happens when the control is disabled or the event repeats the time
    of the last handled one (`lastWheelTime`, updated here); nor when the
    movement is mostly across `axis`, when `respectViewport` is set and the
    first ViewportWheelTimer above the control was scrolled recently, or while
    a mouse button is held. Otherwise the value moves by 0.15 of the wheel
    delta (x 0.05 with Ctrl, negated for reversed wheels), through the
    control's snapValue, with a synchronous notification. Message thread. */
void applyWheelStep (juce::Slider& control, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel,
                     juce::Time& lastWheelTime, WheelAxis axis, bool respectViewport);
} // namespace murl
