/*
 * Holds the set-up, drag and wheel behaviour that value controls share. Positions live in the
 * control's own slider value, while RelativeDrag keeps the running state of one drag: begin has to
 * come before step, and the owner must check and clear the dragging flag, since step does neither.
 */
#include "ControlGestures.h"

#include "gui/widgets/views/ViewportWheelTimer.h"
#include "gui/foundation/drawing/Fonts.h"

#include <cmath>

namespace murl
{
void prepareNormalisedSlider (juce::Slider& control)
{
    control.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    control.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    control.setRange (0.0, 1.0, 0.0);
}

void prepareValueLabel (juce::Label& label)
{
    label.setFont (lunokaFont13());
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
}

void placeValueLabel (juce::Label& label, const juce::Component& control)
{
    const auto height = control.getHeight();
    // A control 50 px high puts the text at y 36; one 10 px high gives -2, so it sticks out
    // equally above and below.
    const auto y = height >= 14 ? height - 14 : (height - 14) / 2;
    label.setBounds ((control.getWidth() - 38) / 2, y, 38, 14);
}

//==============================================================================
void RelativeDrag::begin (const juce::MouseEvent& e, double controlValue)
{
    lastMousePosition = e.getPosition();
    dragging = true;
    dragValue = (float) controlValue;
}

void RelativeDrag::step (juce::Slider& control, const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    const auto delta = (position.x - lastMousePosition.x) - (position.y - lastMousePosition.y);
    lastMousePosition = position;

    if (delta == 0)
        return;

    const auto fine = e.mods.isCtrlDown();
    // Moving 5 px right and 3 px up gives 8, or 0.032 of the range; from 0.99 the sum becomes
    // 1.022 while the slider stays at 1.
    dragValue += (float) (delta * (fine ? finePerPixel : perPixel));
    control.setValue (control.snapValue (dragValue, fine ? juce::Slider::velocityDrag : juce::Slider::absoluteDrag),
                      juce::sendNotification);
}

//==============================================================================
void applyWheelStep (juce::Slider& control, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel,
                     juce::Time& lastWheelTime, WheelAxis axis, bool respectViewport)
{
    if (! control.isEnabled() || e.eventTime == lastWheelTime)
        return;

    // Stored before the remaining checks, so a repeat of an event ignored below is dropped as
    // well.
    lastWheelTime = e.eventTime;

    const auto mostlyHorizontal = std::abs (wheel.deltaX) > std::abs (wheel.deltaY);

    if (mostlyHorizontal != (axis == WheelAxis::horizontal))
        return;

    if (respectViewport)
        if (auto* viewport = ViewportWheelTimer::findAbove (control); viewport != nullptr && viewport->wasScrolledRecently())
            return;

    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    const auto delta = axis == WheelAxis::horizontal ? wheel.deltaX : wheel.deltaY;
    const auto current = control.getValue();
    // On a linear 0..1 control at 0.5, a delta of 0.2 gives 0.53, a step of 0.03, or 0.0015 with
    // Ctrl. Where the limit leaves no movement the step is 0 and no notification is sent.
    const auto q = juce::jlimit (0.0, 1.0, control.valueToProportionOfLength (current) + delta * 0.15);
    auto step = (control.proportionOfLengthToValue (q) - current)
              * (e.mods.isCtrlDown() ? 0.05 : 1.0);

    if (wheel.isReversed)
        step = -step;

    if (step != 0.0)
        control.setValue (control.snapValue (current + step, juce::Slider::notDragging), juce::sendNotificationSync);
}
} // namespace murl
