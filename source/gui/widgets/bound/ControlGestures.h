#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** Sets up a control's juce::Slider base to hold a normalised position:
    rotary drag style (the controls handle the mouse themselves), no text
    box, range 0..1 without interval. */
void prepareNormalisedSlider (juce::Slider& control);

/** The value text under a knob or slider: lunokaFont13, no border, centred,
    transparent to the mouse. */
void prepareValueLabel (juce::Label& label);

/** Places the value text 38 x 14 px, centred across `control` at its bottom
    (centred up and down too on a control lower than 14 px). */
void placeValueLabel (juce::Label& label, const juce::Component& control);

//==============================================================================
/** The relative drag of the knob and the drag label: right and up increase,
    0.004 of the range per pixel (0.0004 with Ctrl). The accumulated value is
    not limited, so after overshooting an end the movement back first uses up
    the excess. */
struct RelativeDrag
{
    static constexpr double perPixel = 0.004, finePerPixel = 0.0004;

    /** Mouse-down: remembers the position and the control's value. */
    void begin (const juce::MouseEvent& e, double controlValue);

    /** Mouse-drag while dragging: moves the control (through its snapValue,
        asynchronous notification). Nothing when the movement nets to 0. */
    void step (juce::Slider& control, const juce::MouseEvent& e);

    juce::Point<int> lastMousePosition;
    bool dragging = false;
    float dragValue = 0.0f;
};

//==============================================================================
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
