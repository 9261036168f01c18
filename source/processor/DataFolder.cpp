/*
 * Picks the per-user data folder anew at each call, creates it or a named child when missing, and
 * passes a failure on as an empty path.
 */
#include "processor/DataFolder.h"

#include "platform/UserFolders.h"

namespace murl
{
namespace
{
    juce::File chooseDataFolder()
    {
        const auto chosen = getUserDataFolderOverride();

        // The absolute-path test comes first because juce::File expects such a path. An empty or
        // relative override falls back to the product folder, as does one naming a missing folder,
        // which is not created.
        if (juce::File::isAbsolutePath (chosen) && juce::File (chosen).isDirectory())
            return juce::File (chosen);

        return getUserProductFolder();
    }

    juce::String createdOrEmpty (const juce::File& folder)
    {
        if (! folder.isDirectory() && ! folder.createDirectory())
            return {};

        return folder.getFullPathName();
    }
} // namespace

juce::String getDataFolderPath()
{
    return createdOrEmpty (chooseDataFolder());
}

juce::String getDataFolderChildPath (const juce::String& name)
{
    const auto dataFolder = getDataFolderPath();

    if (dataFolder.isEmpty())
        return {};

    return createdOrEmpty (juce::File (dataFolder).getChildFile (name));
}

juce::File getPresetFolder()
{
    const auto path = getDataFolderChildPath ("Presets");
    return path.isEmpty() ? juce::File() : juce::File (path);
}
} // namespace murl
