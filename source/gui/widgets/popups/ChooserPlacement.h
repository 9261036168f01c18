#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** Centres the file chooser that has just opened (JUCE's own browser, the
    modal window launchAsync leaves) on `component`, kept on the screen: JUCE
    opens it centred on the main screen or on whichever JUCE window is active,
    which in a host is not the editor. Nothing when no such chooser is open
    (a native chooser, or none). Call right after launchAsync. Message thread. */
void centreOpenFileChooserOn (juce::Component& component);
} // namespace murl
