#include "platform/UserFolders.h"

#include "platform/UntrustedFiles.h"

#include <algorithm>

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
    // Far above any real path; a larger file names no folder.
    constexpr juce::int64 maxDataPathFileBytes = 64 * 1024;

    // Read as outside input: a pipe in its place would block JUCE's reading.
    juce::MemoryBlock data;
    if (! readUntrustedFile (getUserProductFolder().getChildFile ("DataPath"), maxDataPathFileBytes, data))
        return {};

    // The first line must be UTF-8: JUCE's paths are Unicode text, and its
    // file operations step through a name's bytes as UTF-8 characters, so a
    // folder whose name is other bytes cannot be used (finding its parent or a
    // child already goes wrong). JUCE's text reading would decode such a line
    // as Windows-1252 instead and so might name another, existing folder.
    const auto* begin = static_cast<const char*> (data.getData());
    const auto* end = std::find_if (begin, begin + data.getSize(), [] (char c) { return c == '\n' || c == 0; });
    if (! juce::CharPointer_UTF8::isValidString (begin, (int) (end - begin)))
        return {};

    return juce::String::fromUTF8 (begin, (int) (end - begin)).trim();
   #endif
}
} // namespace murl
