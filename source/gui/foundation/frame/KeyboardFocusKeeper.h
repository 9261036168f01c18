#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** For a moment after a text field opened or took the keyboard focus, gives
    it the focus again whenever it lacks it or its window lacks the window
    system's input focus.

    In a host on Linux the editor is a window inside the host's window, and a
    window manager answers the click that opened or focused the field by
    focusing the host's window, at about the time the field takes the focus:
    the keys then go to the host, or JUCE drops the field's request because
    its window was not focused at that instant. The keeper takes the focus back
    every 40 ms for 600 ms; it ends early when the field goes. Message thread. */
void keepKeyboardFocus (juce::Component& field);
} // namespace murl
