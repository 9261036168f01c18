#include "platform/DesktopOpener.h"

#include "support/JucePrinters.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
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

    /** The recorded lines once the script has finished (empty after 5 s). */
    juce::StringArray waitForRecord() const
    {
        for (int i = 0; i < 500 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    const juce::File record;

private:
    std::string previousPath;
};
} // namespace

TEST (DesktopOpener, PassesTheTargetAsOneArgumentWithoutAShell)
{
    const drumvex3::test::TemporaryFolder folder;
    const FakeOpenerOnPath opener (folder.folder);

    const auto marker = folder.folder.getChildFile ("touched");
    const juce::String targets[] = {
        folder.folder.getChildFile ("My Presets; touch " + marker.getFullPathName()).getFullPathName(),
        "$(touch " + marker.getFullPathName() + ") 'quoted' \"double\" `back` | > *",
        "https://example.invalid/drumvex3/updatecheck.php?v=3.7.5&x=1",
    };

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target);
        opener.record.deleteFile();
        ASSERT_TRUE (murl::openWithDefaultHandler (target));
        const juce::StringArray expected { "1", target };
        EXPECT_EQ (opener.waitForRecord(), expected);
    }

    EXPECT_FALSE (marker.exists()) << "nothing ran the target as a command";
}

TEST (DesktopOpener, AnEmptyTargetStartsNothing)
{
    const drumvex3::test::TemporaryFolder folder;
    const FakeOpenerOnPath opener (folder.folder);

    EXPECT_FALSE (murl::openWithDefaultHandler ({}));
    juce::Thread::sleep (100);
    EXPECT_FALSE (opener.record.exists());
}
