#include "processor/PresetFiles.h"

namespace murl
{
bool comparePresetFiles (const juce::File& a, const juce::File& b)
{
    auto order = a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false);
    if (order == 0)
        order = a.getFileExtension().compareNatural (b.getFileExtension(), false);
    return order < 0;
}

juce::File presetFileForName (const juce::File& presetFolder, const juce::String& presetName)
{
    return presetFolder.getChildFile (presetName + "." + presetFileExtension);
}

juce::File programChangeFolder (const juce::File& presetFolder, const juce::String& presetName)
{
    const auto folder = presetFileForName (presetFolder, presetName).getParentDirectory();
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

juce::String presetNameForHost (const juce::String& presetName)
{
    return presetName.replaceCharacter (juce::File::getSeparatorChar(), '|');
}

juce::String presetNameFromHost (const juce::String& hostName)
{
    return hostName.replaceCharacter ('|', juce::File::getSeparatorChar());
}

bool replaceFileSafely (const juce::File& file, const juce::MemoryBlock& data)
{
    juce::TemporaryFile temporary (file);
    if (! temporary.getFile().replaceWithData (data.getData(), data.getSize()))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace murl
