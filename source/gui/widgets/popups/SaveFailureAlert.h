#pragma once

#include "platform/UserFileWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** Tells the user that a save failed: an alert over `associatedComponent`
    (so at its editor's scale) with `title` ("Preset not saved."), naming
    `what` was saved ("The preset"), the file and the reason. Message thread. */
void tellFailedSave (const juce::String& title, const juce::String& what, const juce::File& target,
                     const UserFileWrite& result, juce::Component* associatedComponent);
} // namespace murl
