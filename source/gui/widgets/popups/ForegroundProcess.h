#pragma once

namespace murl
{
/** True when the window the system shows in front belongs to another process.

    On Linux this compares the process id of the X server's active window
    (the root's "_NET_ACTIVE_WINDOW", then that window's "_NET_WM_PID") with
    our own: juce::Process::isForegroundProcess only knows about JUCE's own
    windows, which an editor embedded in a host rarely has focus of. Whatever
    cannot be found out (no display, no window manager, no pid property)
    counts as not foreign. Message thread. */
bool isForeignProcessInForeground();
} // namespace murl
