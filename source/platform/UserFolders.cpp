#include "platform/UserFolders.h"

namespace murl
{
juce::File getUserApplicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File getUserProductFolder()
{
    return getUserApplicationDataFolder().getChildFile (JucePlugin_Manufacturer)
                                         .getChildFile (JucePlugin_Name);
}

juce::String getUserDataFolderOverride()
{
   #if JUCE_WINDOWS
    return juce::WindowsRegistry::getValue (juce::String ("HKEY_CURRENT_USER\\Software\\")
                                            + JucePlugin_Manufacturer "\\" JucePlugin_Name "\\DataPath")
               .trim();
   #else
    const auto overrideFile = getUserProductFolder().getChildFile ("DataPath");

    if (! overrideFile.existsAsFile())
        return {};

    return overrideFile.loadFileAsString().upToFirstOccurrenceOf ("\n", false, false).trim();
   #endif
}
} // namespace murl
