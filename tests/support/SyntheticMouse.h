#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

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
//==============================================================================
/** A mouse driven through JUCE's real dispatch: every event goes to the window
    (peer) of `window`, a component on the desktop (so an X server is needed),
    as the system sends it. JUCE then picks the component under the pointer
    by its hit-testing (so clicks pass components that let them through),
    sequences double-clicks, keeps a press with the component it started on,
    tells global mouse listeners, and lets a modal component take clicks
    meant for others. Positions are in `window`'s coordinates (`at` converts).

    The button flags are JUCE's: a press carries the pressed button, the
    event that releases it does not (JUCE's mouseUp then reports the button
    released, as on a real mouse). `juce::ModifierKeys::currentModifiers`
    follows the events as a platform's peer sets it. On destruction a held
    button is released and the earlier modifiers come back. */
class WindowMouse
{
public:
    explicit WindowMouse (juce::Component& windowToUse)
        : window (windowToUse), previous (juce::ModifierKeys::currentModifiers) {}

    ~WindowMouse()
    {
        if (held.isAnyMouseButtonDown())
            release (last);

        juce::ModifierKeys::currentModifiers = previous;
    }

    WindowMouse (const WindowMouse&) = delete;
    WindowMouse& operator= (const WindowMouse&) = delete;

    /** False while the window is not on the desktop (events would go nowhere). */
    bool isReady() const   { return window.getPeer() != nullptr; }

    /** A point of `component` in the window's coordinates. */
    juce::Point<float> at (juce::Component& component, juce::Point<float> local) const
    {
        return window.getLocalPoint (&component, local);
    }

    /** The centre of `component` in the window's coordinates. */
    juce::Point<float> centreOf (juce::Component& component) const
    {
        return at (component, component.getLocalBounds().toFloat().getCentre());
    }

    /** Moves the pointer, with a held button a drag. `keys` are the keyboard
        modifiers held during this and the following events. */
    void move (juce::Point<float> position, juce::ModifierKeys keys)   { heldKeys = keys; send (position); }
    void move (juce::Point<float> position)                            { send (position); }

    void press (juce::Point<float> position, juce::ModifierKeys keys = {},
                int button = juce::ModifierKeys::leftButtonModifier)
    {
        heldKeys = keys;
        send (position);    // the pointer arrives before it presses, as a real one does
        held = juce::ModifierKeys (button);
        send (position);
    }

    void release (juce::Point<float> position)
    {
        send (position);
        held = {};
        send (position);
    }

    void click (juce::Point<float> position, juce::ModifierKeys keys = {},
                int button = juce::ModifierKeys::leftButtonModifier)
    {
        press (position, keys, button);
        release (position);
    }

    /** Two clicks in quick succession: JUCE makes the second a double-click. */
    void doubleClick (juce::Point<float> position, juce::ModifierKeys keys = {})
    {
        const juce::ScopedValueSetter<bool> chained (clicksChained, true);
        click (position, keys);
        click (position, keys);
    }

    /** A left-button drag from `from` to `to` in `steps` moves, with press and release. */
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys = {}, int steps = 4)
    {
        press (from, keys);
        for (int i = 1; i <= steps; ++i)
            move (from + (to - from) * ((float) i / (float) steps));
        release (to);
    }

    /** A vertical wheel movement at `position` (deltaY > 0 is away from the user). */
    void wheel (juce::Point<float> position, float deltaY)
    {
        send (position);
        if (auto* peer = window.getPeer())
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, nextTime(), wheelDetails (deltaY));
    }

private:
    juce::int64 nextTime()
    {
        // Strictly increasing. Within a press, and between the clicks of a
        // double-click, a millisecond apart: JUCE takes a press held 300 ms
        // for a long press, and a loaded machine can stall that long between
        // two events. Otherwise close to the clock, which JUCE's fake mouse
        // moves read.
        const bool withinPress = held.isAnyMouseButtonDown() || buttonWasDown || clicksChained;
        time = withinPress ? time + 1 : std::max (time + 1, juce::Time::currentTimeMillis());
        buttonWasDown = held.isAnyMouseButtonDown();
        return time;
    }

    void send (juce::Point<float> position)
    {
        last = position;
        const auto modifiers = heldKeys.withFlags (held.getRawFlags());
        juce::ModifierKeys::currentModifiers = modifiers;

        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    nextTime());
    }

    juce::Component& window;
    juce::ModifierKeys previous, heldKeys, held;
    juce::Point<float> last;
    juce::int64 time = 0;
    bool buttonWasDown = false, clicksChained = false;
};

/** A vertical wheel movement sent through the window of `onDesktop` (see
    WindowMouse): it reaches the component under `position` (window
    coordinates) and every mouse listener of its parents. False when there is
    no window. */
inline bool wheelThroughPeer (juce::Component& onDesktop, juce::Point<float> position, float deltaY)
{
    WindowMouse mouse (onDesktop);
    if (! mouse.isReady())
        return false;

    mouse.wheel (position, deltaY);
    return true;
}
} // namespace drumvex3::test
