/*
 * Resolves stored preset names to files, lists and orders those files, and finds the neighbour of
 * the current one. Stepping builds the current path from its name, gathers candidates recursively
 * and looks for that path among them. Nothing is cached, so each call sees the folders as they are
 * on disk.
 */
#include "processor/PresetFiles.h"

namespace murl
{
bool comparePresetFiles (const juce::File& a, const juce::File& b)
{
    auto order = a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false);
    // Subfolders are sorted with this too: "Pads 1.5" and "Pads 1.6" both reduce to "Pads 1", and
    // only the extension separates them.
    if (order == 0)
        order = a.getFileExtension().compareNatural (b.getFileExtension(), false);
    return order < 0;
}

juce::File presetFileForName (const juce::File& presetFolder, const juce::String& presetName)
{
    // Appending keeps a dot in the name: "Bass 1.5" keeps its ".5", which replacing the extension
    // would cut off.
    return presetFolder.getChildFile (presetName + "." + presetFileExtension);
}

juce::File programChangeFolder (const juce::File& presetFolder, const juce::String& presetName)
{
    const auto folder = presetFileForName (presetFolder, presetName).getParentDirectory();
    // isAChildOf is false for the folder itself, hence the separate equality test for presets at
    // the top level.
    return folder == presetFolder || folder.isAChildOf (presetFolder) ? folder : presetFolder;
}

juce::Array<juce::File> listPresetFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*.") + presetFileExtension);
    std::sort (files.begin(), files.end(), comparePresetFiles);
    return files;
}

namespace
{
constexpr int deepestPresetLevel = 6, mostPresetFiles = 65536;

void collectPresetFiles (const juce::File& folder, int depth, juce::Array<juce::File>& files)
{
    if (files.size() >= mostPresetFiles || depth > deepestPresetLevel)
        return;

    auto subfolders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    std::sort (subfolders.begin(), subfolders.end(), comparePresetFiles);
    for (const auto& subfolder : subfolders)
        collectPresetFiles (subfolder, depth + 1, files);

    files.addArray (listPresetFiles (folder));
}
} // namespace

juce::File steppedPresetFile (const juce::File& presetFolder, const juce::String& presetName, bool acrossAllFolders,
                              int direction)
{
    if (presetFolder == juce::File())
        return {};

    const auto current = presetFileForName (presetFolder, presetName);
    const auto root = acrossAllFolders ? presetFolder : current.getParentDirectory();
    // Only own-folder stepping can fail here; across all folders, an outside name simply matches
    // no candidate below.
    if (root != presetFolder && ! root.isAChildOf (presetFolder))
        return {};
    if (! root.isDirectory())
        return {};

    juce::Array<juce::File> candidates;
    candidates.ensureStorageAllocated (392);
    // Starting at the deepest level lists only the root's own files, since its subfolders are
    // already one level too deep.
    collectPresetFiles (root, acrossAllFolders ? 0 : deepestPresetLevel, candidates);
    if (candidates.size() < 2)
        return {};

    for (int i = 0; i < candidates.size(); ++i)
    {
        if (candidates[i].getFullPathName().equalsIgnoreCase (current.getFullPathName()))
        {
            // Adding the size keeps the left side of % from going negative: with 5 files, stepping
            // -1 from index 0 gives 4 % 5 = 4, and +1 from 4 gives 10 % 5 = 0.
            const auto target = candidates[(i + direction + candidates.size()) % candidates.size()];
            return target.getFullPathName() == current.getFullPathName() ? juce::File() : target;
        }
    }
    return {};
}

juce::String presetNameForHost (const juce::String& presetName)
{
    return presetName.replaceCharacter (juce::File::getSeparatorChar(), '|');
}

juce::String presetNameFromHost (const juce::String& hostName)
{
    return hostName.replaceCharacter ('|', juce::File::getSeparatorChar());
}
} // namespace murl
