#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** Opens `target` (a file, folder or web address) with the desktop's default
    handler, as openWithDefaultHandler does, and tells the user when no
    program could open it: an alert over `associatedComponent`, titled with
    `what` ("the manual"), that names the target. The failure may be known
    only after the handler ended, so the alert may come later; none comes when
    the component is gone by then. Message thread. */
void openOrTellFailure (const juce::String& target, const juce::String& what, juce::Component& associatedComponent);
} // namespace murl
