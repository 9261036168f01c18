#include "platform/SharedFileAccess.h"
#include "platform/UserFileWriter.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace murl;
using drumvex3::test::TemporaryFolder;

// Two holders of one process exclude each other as two processes do, and a
// holder that waits gives up after its time.
TEST (InterProcessFileLock, ASecondHolderWaitsForTheFirstAndGivesUpInTime)
{
    TemporaryFolder temp;
    const auto lockFile = temp.folder.getChildFile (".settings.lock");

    {
        const InterProcessFileLock first (lockFile, 0);
        ASSERT_TRUE (first.isHeld()) << first.getFailureReason();
        EXPECT_TRUE (first.getFailureReason().isEmpty());

        const auto start = juce::Time::getMillisecondCounterHiRes();
        const InterProcessFileLock second (lockFile, 100);
        const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_FALSE (second.isHeld());
        EXPECT_EQ (second.getFailureReason(), "another program kept the file locked");
        EXPECT_GE (waited, 100.0);
        EXPECT_LT (waited, 5000.0);
    }

    const InterProcessFileLock afterwards (lockFile, 0);
    EXPECT_TRUE (afterwards.isHeld()) << "released with its holder";
    EXPECT_TRUE (lockFile.existsAsFile()) << "the lock file stays";

    const InterProcessFileLock inMissingFolder (temp.folder.getChildFile ("missing/.lock"), 0);
    EXPECT_FALSE (inMissingFolder.isHeld());
    EXPECT_TRUE (inMissingFolder.getFailureReason().startsWith ("the lock file could not be opened"))
        << inMissingFolder.getFailureReason();
}

// A process that ends while holding the lock (crashing, say) leaves it free.
TEST (InterProcessFileLock, ExcludesAnotherProcessUntilItEnds)
{
    TemporaryFolder temp;
    const auto lockFile = temp.folder.getChildFile (".settings.lock");

    int toChild[2], fromChild[2];
    ASSERT_EQ (::pipe (toChild), 0);
    ASSERT_EQ (::pipe (fromChild), 0);

    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Only system calls here: the child is a copy of a process with threads.
        const InterProcessFileLock held (lockFile, 0);
        const char report = held.isHeld() ? 'y' : 'n';
        [[maybe_unused]] const auto written = ::write (fromChild[1], &report, 1);
        char go;
        [[maybe_unused]] const auto got = ::read (toChild[0], &go, 1);
        ::_exit (0); // without releasing anything itself
    }

    char report = 0;
    ASSERT_EQ (::read (fromChild[0], &report, 1), 1);
    EXPECT_EQ (report, 'y');

    EXPECT_FALSE (InterProcessFileLock (lockFile, 50).isHeld()) << "held by the other process";

    const char go = 'g';
    ASSERT_EQ (::write (toChild[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    for (const auto fd : { toChild[0], toChild[1], fromChild[0], fromChild[1] })
        ::close (fd);

    EXPECT_TRUE (InterProcessFileLock (lockFile, 0).isHeld());
}

// A save renames a new file over the old one; even one of the same size in
// the same millisecond is told apart.
TEST (FileVersion, TellsEverySaveApart)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Drumvex3.settings");

    const auto missing = FileVersion::of (file);
    EXPECT_EQ (missing, FileVersion::of (file));

    ASSERT_TRUE (writeUserFile (file, juce::String ("scale=125")));
    const auto first = FileVersion::of (file);
    EXPECT_NE (first, missing);
    EXPECT_EQ (first, FileVersion::of (file)) << "an untouched file keeps its version";

    ASSERT_TRUE (writeUserFile (file, juce::String ("scale=150")));
    const auto second = FileVersion::of (file);
    EXPECT_NE (second, first);

    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (FileVersion::of (file), missing);
}
