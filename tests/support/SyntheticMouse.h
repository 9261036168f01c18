#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace drumvex3::test
{
/** Sets juce::ModifierKeys::currentModifiers (which code reads instead of
    asking the X server) for its lifetime, then restores the earlier value. */
class ScopedModifiers
{
public:
    explicit ScopedModifiers (juce::ModifierKeys keys) : previous (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = keys;
    }

    ~ScopedModifiers()   { juce::ModifierKeys::currentModifiers = previous; }

    ScopedModifiers (const ScopedModifiers&) = delete;
    ScopedModifiers& operator= (const ScopedModifiers&) = delete;

private:
    juce::ModifierKeys previous;
};

/** A mouse event on `component` at `position` (component coordinates) from the
    desktop's main mouse source, as a component receives it. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys modifiers = {}, int numberOfClicks = 1,
                                        juce::Point<float> mouseDownPosition = { -1.0f, -1.0f })
{
    const auto now = juce::Time::getCurrentTime();
    const auto downPosition = mouseDownPosition.x < 0.0f ? position : mouseDownPosition;

    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
             numberOfClicks, false };
}

/** A left-button press and release at `position`. */
inline void click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = {})
{
    const auto withButton = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    component.mouseDown (makeMouseEvent (component, position, withButton));
    component.mouseUp (makeMouseEvent (component, position, modifiers));
}

/** A left-button drag from `from` to `to` in `steps` moves, with press and release. */
inline void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to,
                  juce::ModifierKeys modifiers = {}, int steps = 4)
{
    const auto withButton = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    component.mouseDown (makeMouseEvent (component, from, withButton));

    for (int i = 1; i <= steps; ++i)
        component.mouseDrag (makeMouseEvent (component, from + (to - from) * ((float) i / (float) steps), withButton, 1, from));

    component.mouseUp (makeMouseEvent (component, to, modifiers, 1, from));
}

/** One step of a plain (not smooth, not inertial) vertical wheel. */
inline juce::MouseWheelDetails wheelDetails (float deltaY)
{
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

/** A vertical wheel movement at `position` (deltaY > 0 is away from the user). */
inline void wheel (juce::Component& component, juce::Point<float> position, float deltaY,
                   juce::ModifierKeys modifiers = {})
{
    component.mouseWheelMove (makeMouseEvent (component, position, modifiers), wheelDetails (deltaY));
}
/** A vertical wheel movement sent through the window of `onDesktop` (a
    component on the desktop, so needing an X server), as the system would
    send it: it reaches the component under `position` (window coordinates)
    and every mouse listener of its parents. False when there is no window. */
inline bool wheelThroughPeer (juce::Component& onDesktop, juce::Point<float> position, float deltaY)
{
    auto* peer = onDesktop.getPeer();
    if (peer == nullptr)
        return false;

    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, juce::Time::currentTimeMillis(), wheelDetails (deltaY));
    return true;
}
} // namespace drumvex3::test
