#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace drumvex3::test
{
/** Points HOME at a new empty folder for its lifetime and deletes the folder
    afterwards, so code that writes per-user files (settings, data folder)
    never touches the real user's files. JUCE resolves "~" and its per-user
    application-data folder (~/.config on Linux) from HOME on every call.

    Create and destroy on the test thread while no other thread reads the
    environment.
*/
class TemporaryHome
{
public:
    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("drumvex3-home", {}, false))
    {
        folder.createDirectory();

        if (const char* home = std::getenv ("HOME"))
            previousHome = home;

        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome.has_value())
            ::setenv ("HOME", previousHome->c_str(), 1);
        else
            ::unsetenv ("HOME");

        folder.deleteRecursively();
    }

    /** The folder HOME points at. */
    const juce::File& getFolder() const noexcept   { return folder; }

    /** ~/.config in this home: JUCE's per-user application-data folder on Linux. */
    juce::File getApplicationDataFolder() const     { return folder.getChildFile (".config"); }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    juce::File folder;
    std::optional<std::string> previousHome;
};
} // namespace drumvex3::test
