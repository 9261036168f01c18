#pragma once

#include <juce_core/juce_core.h>

namespace murl
{
/** The user's per-user application-data folder: the roaming AppData folder on
    Windows, ~/Library on macOS, ~/.config on Linux (JUCE's locations, which
    follow HOME on Linux). */
juce::File getUserApplicationDataFolder();

/** The product's own folder in the application-data folder, <maker>/<product>
    (Brumvale/Drumvex3): the home of the shared settings file and the default
    data folder. Built explicitly from its parts so that no platform ever sees
    a folder name with a separator inside it. Not created here. */
juce::File getUserProductFolder();

/** The folder the user chose for the product's data (presets, detector presets,
    colour schemes), or an empty string when they chose none.

    Windows: the registry value HKEY_CURRENT_USER\Software\<maker>\<product>\DataPath.
    Elsewhere: the first line of the text file "DataPath" in getUserProductFolder()
    (~/.config/Brumvale/Drumvex3/DataPath on Linux), with surrounding white space
    removed, read as outside input (a pipe or a file over 64 KiB names nothing).
    A first line that is not UTF-8 names nothing either: JUCE's file paths are
    Unicode text and cannot reach a folder whose name is other bytes. The text
    is returned as found; whether it names a usable folder is the caller's
    decision. Message thread.
*/
juce::String getUserDataFolderOverride();
} // namespace murl
