#pragma once

#include <juce_core/juce_core.h>

namespace murl
{
/** The extension of preset files, without the dot. */
inline constexpr const char* presetFileExtension = "wbx5preset";

/** Order of preset files in lists and for program changes: names without
    extension in natural order ignoring case ("A 9" before "A 10", "kick"
    before "Kick 2"), then the extensions the same way. True when a comes first. */
bool comparePresetFiles (const juce::File& a, const juce::File& b);

/** The preset file that a stored preset name stands for (a path relative to
    the preset folder, without extension). */
juce::File presetFileForName (const juce::File& presetFolder, const juce::String& presetName);

/** The folder whose presets a program change chooses from: the folder of the
    preset named `presetName`. Names come from state files users exchange, so a
    folder that does not lie inside `presetFolder` (".." segments, absolute
    paths) gives the preset folder itself. */
juce::File programChangeFolder (const juce::File& presetFolder, const juce::String& presetName);

/** The preset file one step (`direction` -1 or +1) from the preset named
    `presetName`, wrapping around: among the files of its own folder, or with
    `acrossAllFolders` among every preset file up to six levels deep in menu
    order (subfolders first, each sorted). Gives juce::File() when nothing
    should load: no preset folder, fewer than two candidates, a current preset
    that is not among them, or (names come from exchanged files) a folder
    outside `presetFolder`. */
juce::File steppedPresetFile (const juce::File& presetFolder, const juce::String& presetName, bool acrossAllFolders,
                              int direction);

/** The preset files directly in `folder`, sorted by `comparePresetFiles`. */
juce::Array<juce::File> listPresetFiles (const juce::File& folder);

/** The name a host shows for a preset name: folder separators become "|",
    since hosts treat program names as plain text. */
juce::String presetNameForHost (const juce::String& presetName);

/** The reverse of `presetNameForHost`. */
juce::String presetNameFromHost (const juce::String& hostName);
} // namespace murl
