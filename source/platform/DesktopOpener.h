#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace murl
{
/** Opens a file, a folder or a web address with the desktop's default
    handler (the file manager for a folder, the browser for a web address).

    The target reaches the handler as one argument of its own, never through
    a shell, so spaces, quotes or shell characters in a path stay part of the
    path. On Linux this starts `xdg-open` (found through PATH); the call
    returns once the handler has started, without waiting for it, and the
    handler is reaped within half a second of its end. Returns
    false when the target is empty or the handler could not be started.

    `onFailure`, when given, hears that no program could open the target: at
    once when the handler could not be started, else when the handler is
    reaped having ended with a failure status (on Linux also when there is no
    `xdg-open` to run, or it found no program for the target). Message thread.
*/
bool openWithDefaultHandler (const juce::String& target, std::function<void()> onFailure = {});

/** What the platform calls its file manager, for menu texts ("manage presets
    in file manager.."). */
juce::String getFileManagerName();
} // namespace murl
