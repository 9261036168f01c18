#include "platform/DesktopOpener.h"

#include <juce_events/juce_events.h>

#include "support/FakeDesktopOpener.h"
#include "support/JucePrinters.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using drumvex3::test::FakeOpenerOnPath;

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

TEST (DesktopOpener, AnEndedHandlerIsReapedWithoutAnotherCall)
{
    const drumvex3::test::TemporaryFolder folder;
    const FakeOpenerOnPath opener (folder.folder);

    ASSERT_TRUE (murl::openWithDefaultHandler (folder.folder.getFullPathName()));
    ASSERT_EQ (opener.waitForRecord().size(), 2);

    // The handler has ended; the opener reaps it while the message loop runs.
    auto unreaped = -1;
    for (int i = 0; i < 40 && unreaped != 0; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        unreaped = drumvex3::test::countUnreapedChildren();
    }
    EXPECT_EQ (unreaped, 0);
}
