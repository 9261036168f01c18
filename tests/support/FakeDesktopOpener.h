#pragma once

#include "support/MessageLoop.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <unistd.h>

namespace drumvex3::test
{
/** Sets PATH for its lifetime. */
class ScopedPath
{
public:
    explicit ScopedPath (const juce::String& path)
    {
        if (const char* previous = std::getenv ("PATH"))
            previousPath = previous;
        ::setenv ("PATH", path.toRawUTF8(), 1);
    }

    ~ScopedPath()   { ::setenv ("PATH", previousPath.c_str(), 1); }

    const std::string& previous() const noexcept   { return previousPath; }

private:
    std::string previousPath;
};

/** Puts a stand-in `xdg-open` first on PATH for its lifetime: a script that
    writes its argument count and each argument on a line of `record`. Told
    to, it then waits until `release` exists, and ends with `exitStatus`. */
class FakeOpenerOnPath
{
public:
    explicit FakeOpenerOnPath (const juce::File& folder, int exitStatus = 0, bool waitsForRelease = false)
        : record (folder.getChildFile ("record.txt")), release (folder.getChildFile ("release")),
          path (folder.getFullPathName() + ":" + juce::String (std::getenv ("PATH")))
    {
        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "out='" + record.getFullPathName() + ".tmp'\n"
                                "echo \"$#\" > \"$out\"\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                                "mv \"$out\" '" + record.getFullPathName() + "'\n"
                                + (waitsForRelease ? "while [ ! -e '" + release.getFullPathName() + "' ]; do sleep 0.02; done\n" : juce::String())
                                + "exit " + juce::String (exitStatus) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
    }

    /** The recorded lines once the script has finished (empty after 20 s).
        Runs the message loop meanwhile, which may still hold the click that
        starts the opener. */
    juce::StringArray waitForRecord() const
    {
        pumpUntil ([this] { return record.existsAsFile(); });
        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    const juce::File record, release;

private:
    ScopedPath path;
};

/** How many children of this process there are, started by any thread and
    not yet reaped; only those that have ended (zombies) when `onlyEnded`.
    Read from /proc. JUCE's window system asks `gsettings` and `dconf` for the
    desktop's scale and theme and leaves one unreaped when it answers later
    than JUCE waits (200 ms, on a loaded machine): those are not counted. */
inline int countChildren (bool onlyEnded = false)
{
    // Streams, since /proc files report a size of 0.
    const auto firstLine = [] (const std::string& path)
    {
        std::ifstream in (path);
        std::string line;
        std::getline (in, line);
        return line;
    };

    int count = 0;

    if (auto* tasks = ::opendir ("/proc/self/task"))
    {
        while (auto* task = ::readdir (tasks))
        {
            if (task->d_name[0] == '.')
                continue;

            std::istringstream children (firstLine (std::string ("/proc/self/task/") + task->d_name + "/children"));
            for (std::string child; children >> child;)
            {
                // "pid (name) state ...": the name may hold spaces, so read after its last ')'.
                const auto stat = firstLine ("/proc/" + child + "/stat");
                const auto nameStart = stat.find ('('), nameEnd = stat.rfind (')');
                if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd < nameStart)
                    continue;
                const auto name = stat.substr (nameStart + 1, nameEnd - nameStart - 1);
                if (name == "gsettings" || name == "dconf")
                    continue;
                if (! onlyEnded || stat.compare (nameEnd + 1, 3, " Z ") == 0)
                    ++count;
            }
        }

        ::closedir (tasks);
    }

    return count;
}

/** How many children of this process have ended without being reaped (zombies). */
inline int countUnreapedChildren()
{
    return countChildren (true);
}
} // namespace drumvex3::test
