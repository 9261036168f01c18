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
/** Puts a stand-in `xdg-open` first on PATH for its lifetime: a script that
    writes its argument count and each argument on a line of `record`. */
class FakeOpenerOnPath
{
public:
    explicit FakeOpenerOnPath (const juce::File& folder) : record (folder.getChildFile ("record.txt"))
    {
        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "out='" + record.getFullPathName() + ".tmp'\n"
                                "echo \"$#\" > \"$out\"\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                                "mv \"$out\" '" + record.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        if (const char* path = std::getenv ("PATH"))
            previousPath = path;
        ::setenv ("PATH", (folder.getFullPathName() + ":" + juce::String (previousPath)).toRawUTF8(), 1);
    }

    ~FakeOpenerOnPath()   { ::setenv ("PATH", previousPath.c_str(), 1); }

    /** The recorded lines once the script has finished (empty after 20 s).
        Runs the message loop meanwhile, which may still hold the click that
        starts the opener. */
    juce::StringArray waitForRecord() const
    {
        pumpUntil ([this] { return record.existsAsFile(); });
        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    const juce::File record;

private:
    std::string previousPath;
};

/** How many children of this process have ended without being reaped
    (zombies): the children every thread started, read from /proc. */
inline int countUnreapedChildren()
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
                const auto nameEnd = stat.rfind (')');
                if (nameEnd != std::string::npos && stat.compare (nameEnd + 1, 3, " Z ") == 0)
                    ++count;
            }
        }

        ::closedir (tasks);
    }

    return count;
}
} // namespace drumvex3::test
