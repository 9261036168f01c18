#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    {
        // Test processes run in parallel: the name must be unique across
        // processes, not only unused at the moment it is chosen.
        const auto tempFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);

        for (;;)
        {
            folder = tempFolder.getChildFile ("drumvex3-home-" + juce::String ((int) ::getpid()) + "-"
                                              + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

            if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || errno != EEXIST)
                break;
        }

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
