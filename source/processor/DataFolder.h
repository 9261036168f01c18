#pragma once

#include <juce_core/juce_core.h>

namespace murl
{
/** The per-user data folder that holds presets, detector presets and colour
    schemes, created (with missing parents) when it does not exist.

    It is the folder the user named as override (getUserDataFolderOverride) when
    that names an existing folder, else Brumvale/Drumvex3 in the user's
    application-data folder. Returns an empty string when the folder cannot be
    created. Message thread.
*/
juce::String getDataFolderPath();

/** The full path of the named folder inside the data folder ("Presets",
    "Detector", "ColorSchemes"), created when missing; empty when it cannot be
    created or when the data folder itself is unavailable. Message thread. */
juce::String getDataFolderChildPath (const juce::String& name);

/** The data folder's "Presets" folder, created when missing; an empty
    juce::File (== juce::File()) when it cannot be created. Message thread. */
juce::File getPresetFolder();
} // namespace murl
