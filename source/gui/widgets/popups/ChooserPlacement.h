#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** Gives the file chooser that has just opened (JUCE's own browser, the
    modal window launchAsync leaves) the scale of `component` and centres it
    on `component`, kept on the screen. JUCE opens it at the desktop's scale,
    centred on the main screen or on whichever JUCE window is active, which in
    a host is neither the editor's scale nor the editor. Nothing when no such
    chooser is open (a native chooser, or none). Call right after
    launchAsync. Message thread. */
void placeOpenFileChooserOn (juce::Component& component);
} // namespace murl
