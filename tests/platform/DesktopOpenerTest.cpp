/*
 * Hands targets to murl::openWithDefaultHandler while a fake opener stands in on PATH, then checks
 * what the opener received, that its process is reaped, and when the failure callback runs. The
 * tests that start a handler first wait for the record it writes or for its process to go, and
 * reaping needs the message loop to run meanwhile. The temporary folder is declared before the
 * fake that lives in it, so it is destroyed after it.
 */
#include "platform/DesktopOpener.h"

#include <juce_events/juce_events.h>

#include "support/FakeDesktopOpener.h"
#include "support/JucePrinters.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>


using drumvex3::test::FakeOpenerOnPath;

using drumvex3::test::pumpUntil;

TEST (DesktopOpener, PassesTheTargetAsOneArgumentWithoutAShell)
{
    const drumvex3::test::TemporaryFolder folder;
    const FakeOpenerOnPath opener (folder.folder);

    const auto marker = folder.folder.getChildFile ("touched");
    // The first two would create the marker if a shell ran them, through the semicolon or the
    // $(...); the third holds & and ?, which a shell also treats specially.
    const juce::String targets[] = {
        folder.folder.getChildFile ("My Presets; touch " + marker.getFullPathName()).getFullPathName(),
        "$(touch " + marker.getFullPathName() + ") 'quoted' \"double\" `back` | > *",
        "https://example.invalid/drumvex3/updatecheck.php?v=3.7.5&x=1",
    };

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target);
        // Without this, waitForRecord could return the record of the previous target.
        opener.record.deleteFile();
        ASSERT_TRUE (murl::openWithDefaultHandler (target));
        // One argument, then its text: a target split at its spaces would not match.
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
    // A record that must not appear cannot be waited for, so a handler started by mistake gets 100
    // ms to write one.
    juce::Thread::sleep (100);
    EXPECT_FALSE (opener.record.exists());
}

TEST (DesktopOpener, AnEndedHandlerIsReapedWithoutAnotherCall)
{
    const drumvex3::test::TemporaryFolder folder;
    const FakeOpenerOnPath opener (folder.folder);

    ASSERT_TRUE (murl::openWithDefaultHandler (folder.folder.getFullPathName()));
    // Shows that the handler ran, so that no children later means it was reaped.
    ASSERT_EQ (opener.waitForRecord().size(), 2);

    // The handler ends once it has written its record; the opener reaps it
    // while the message loop runs, however late a loaded machine lets it end.
    EXPECT_TRUE (pumpUntil ([] { return drumvex3::test::countChildren() == 0; }))
        << drumvex3::test::countUnreapedChildren() << " ended handler(s) left unreaped";
}

TEST (DesktopOpener, AHandlerStillRunningAtATickIsReapedOnceItEnds)
{
    const drumvex3::test::TemporaryFolder folder;
    // Exit status 0, and the handler stays alive until the release file is created.
    const FakeOpenerOnPath opener (folder.folder, 0, true);

    ASSERT_TRUE (murl::openWithDefaultHandler (folder.folder.getFullPathName()));
    ASSERT_EQ (opener.waitForRecord().size(), 2);

    // The reaper looks twice a second: over a second, it finds the handler running.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1200);
    ASSERT_EQ (drumvex3::test::countChildren(), 1) << "the handler waits for its release";

    opener.release.create();
    EXPECT_TRUE (pumpUntil ([] { return drumvex3::test::countChildren() == 0; }))
        << drumvex3::test::countUnreapedChildren() << " ended handler(s) left unreaped";
}

TEST (DesktopOpener, AFailureIsToldWhenNoProgramCouldOpenTheTarget)
{
    struct Case
    {
        const char* name;
        bool hasOpener;
        int exitStatus;
        bool runsPastATick, told;
    };
    // Any non-zero exit status counts as a failure. The row without an opener must keep
    // runsPastATick false, as that branch dereferences opener.
    const Case cases[] = {
        { "opened", true, 0, false, false },
        { "opened after a while", true, 0, true, false },
        { "no program for the target", true, 3, false, true },
        { "failed after a while", true, 4, true, true },
        { "no xdg-open on PATH", false, 0, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const drumvex3::test::TemporaryFolder folder;
        // Both live outside the if, so that the changed PATH lasts until the end of the pass.
        std::unique_ptr<FakeOpenerOnPath> opener;
        std::unique_ptr<drumvex3::test::ScopedPath> emptyPath;
        if (c.hasOpener)
            opener = std::make_unique<FakeOpenerOnPath> (folder.folder, c.exitStatus, c.runsPastATick);
        else
            emptyPath = std::make_unique<drumvex3::test::ScopedPath> (folder.folder.getFullPathName());

        int told = 0;
        // True even with no xdg-open to be found: that failure arrives through the callback, not
        // the result.
        ASSERT_TRUE (murl::openWithDefaultHandler ("https://example.invalid/", [&told] { ++told; }));

        if (c.runsPastATick)
        {
            ASSERT_EQ (opener->waitForRecord().size(), 2);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1200);
            EXPECT_EQ (told, 0) << "told while the handler still runs";
            opener->release.create();
        }

        // Once the handler is reaped, whatever is to be told has been.
        ASSERT_TRUE (pumpUntil ([] { return drumvex3::test::countChildren() == 0; }));
        // Counting, rather than setting a flag, also catches a failure told twice.
        EXPECT_EQ (told, c.told ? 1 : 0);
    }
}
