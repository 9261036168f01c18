// Two SharedSettingsFile objects over one file stand for two processes here:
// each holds its own copy, as a process does.

#include "processor/SharedSettingsFile.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

using namespace murl;
using drumvex3::test::TemporaryFolder;

namespace
{
// Saves and reads only when a test asks.
constexpr SharedSettingsFile::Timing settingsSavedOnRequest { .millisecondsBeforeSaving = 1000000,
                                                              .millisecondsBetweenReads = 1000000,
                                                              .millisecondsBeforeRetry = 1000000,
                                                              .lockTimeoutMs = 50 };

class SharedSettingsFileTest : public ::testing::Test
{
protected:
    // Declared before `file`, whose initialiser reads `temp.folder`: members are initialised in
    // declaration order, so swapping the two would read the folder before it exists.
    TemporaryFolder temp;
    const juce::File file = temp.folder.getChildFile ("Drumvex3.settings");

    // Each call makes a new object on the same path, so two calls give two copies that meet only
    // through the file. Destroying a copy saves what it has not saved yet, so how long a copy
    // lives decides what the file holds.
    std::unique_ptr<SharedSettingsFile> openProcessCopy() const
    {
        return std::make_unique<SharedSettingsFile> (file, settingsSavedOnRequest);
    }

    // Reads the file through a plain PropertiesFile made for this one call, so a check sees what
    // is on disk and not what some copy holds in memory. The array is returned by value because
    // the PropertiesFile is gone when the call ends.
    juce::StringPairArray savedValues() const
    {
        juce::PropertiesFile::Options options;
        options.ignoreCaseOfKeyNames = false;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return juce::PropertiesFile (file, options).getAllProperties();
    }
};

TEST_F (SharedSettingsFileTest, ASaveWritesOnlyThisCopysChangesOverWhatTheFileHolds)
{
    // Both copies open before any save, so neither starts out with values the other wrote.
    auto first = openProcessCopy(), second = openProcessCopy();

    first->setValue ("guiscale", "150");
    first->setValue ("tuning", "432");
    ASSERT_TRUE (first->save());

    second->setValue ("tuning", "415");
    ASSERT_TRUE (second->save()) << "the later save of a setting wins";
    EXPECT_EQ (second->getValue ("guiscale"), "150") << "and the save takes the other's change into the copy";

    // This copy still holds tuning 432 in memory, but that value was saved and is no longer a
    // pending change. Only guicolorscheme is pending, so the save leaves 415 in the file; writing
    // the whole copy would bring 432 back.
    first->setValue ("guicolorscheme", "Night");
    ASSERT_TRUE (first->save());

    const auto saved = savedValues();
    EXPECT_EQ (saved["guiscale"], "150");
    EXPECT_EQ (saved["tuning"], "415") << "the first copy's stale tuning was not written back";
    EXPECT_EQ (saved["guicolorscheme"], "Night");
    EXPECT_EQ (saved.size(), 3);
    EXPECT_FALSE (first->needsToBeSaved());

    // The lock file beside it is hidden: no listing of the folder shows it.
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false),
               juce::Array<juce::File> { file });
}

// A default fills a gap; it never replaces what another process saved
// before this one saved its default.
TEST_F (SharedSettingsFileTest, ADefaultNeverReplacesAValueAnotherProcessSaved)
{
    auto starting = openProcessCopy(), other = openProcessCopy();

    // A default can be read at once, yet stays weaker than a value found in the file. After the
    // reload below, guiscale goes from 125 to the saved 150, while tuning, which the file lacks,
    // stays 440 and is written by the next save.
    starting->setValueIfMissing ("guiscale", "125");
    starting->setValueIfMissing ("tuning", "440");
    EXPECT_EQ (starting->getValue ("guiscale"), "125");

    other->setValue ("guiscale", "150");
    ASSERT_TRUE (other->save());

    ASSERT_TRUE (starting->reload());
    EXPECT_EQ (starting->getValue ("guiscale"), "150") << "a read lets the saved value win";
    ASSERT_TRUE (starting->save());

    const auto saved = savedValues();
    EXPECT_EQ (saved["guiscale"], "150");
    EXPECT_EQ (saved["tuning"], "440");

    starting->setValueIfMissing ("tuning", "415");
    EXPECT_FALSE (starting->needsToBeSaved()) << "a default for a key that has a value is nothing";
}

// Reading the file again between saves keeps what this process has not saved yet.
TEST_F (SharedSettingsFileTest, AReadKeepsTheUnsavedChanges)
{
    auto first = openProcessCopy(), second = openProcessCopy();

    int broadcasts = 0;
    // Counts into the test's own variable through a reference, so the test can set the count back
    // to 0 between steps.
    struct Counter final : juce::ChangeListener
    {
        explicit Counter (int& n) : count (n) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
        int& count;
    } counter (broadcasts);
    first->addChangeListener (&counter);

    first->setValue ("tuning", "432");
    second->setValue ("guiscale", "150");
    ASSERT_TRUE (second->save());

    // Delivers the notification still pending from `setValue` and drops it from the count, so that
    // the next count comes from the reload alone.
    first->dispatchPendingMessages();
    broadcasts = 0;
    ASSERT_TRUE (first->reload());
    EXPECT_EQ (first->getValue ("tuning"), "432");
    EXPECT_EQ (first->getValue ("guiscale"), "150");
    first->dispatchPendingMessages();
    EXPECT_EQ (broadcasts, 1) << "the other's change is broadcast";

    ASSERT_TRUE (first->reload());
    first->dispatchPendingMessages();
    EXPECT_EQ (broadcasts, 1) << "an unchanged file is no change";

    EXPECT_TRUE (first->needsToBeSaved());
    ASSERT_TRUE (first->save());
    EXPECT_EQ (savedValues()["tuning"], "432");
    // Needed before the end of the test: `counter` was declared after `first` and is destroyed
    // before it, which would leave `first` with a dangling listener.
    first->removeChangeListener (&counter);
}

// A save that cannot complete keeps the old file and the change, which a
// later save writes; a copy going away saves what is left.
TEST_F (SharedSettingsFileTest, AFailedSaveKeepsTheOldFileAndTheChange)
{
    // One way to make saves fail. The object returned by `makeSavesFail` keeps the failure going
    // for as long as it lives; `shared_ptr<void>` lets unrelated guard types share one field and
    // still destroys each correctly.
    struct Failure
    {
        const char* what;
        std::function<std::shared_ptr<void>()> makeSavesFail;
        const char* reason;
    };
    const Failure failures[] = {
        { "a full disk", [] { return std::make_shared<ScopedUserFileWriteFailure> (10, ENOSPC); }, "the disk is full" },
        { "another process holding the lock",
          [this] { return std::make_shared<InterProcessFileLock> (file.getSiblingFile (".Drumvex3.settings.lock"), 0); },
          "another program kept the file locked" },
    };

    for (const auto& failure : failures)
    {
        SCOPED_TRACE (failure.what);
        // The previous case left guiscale and tuning in the file, so each case starts without one.
        file.deleteFile();
        {
            auto copy = openProcessCopy();
            copy->setValue ("guiscale", "125");
            ASSERT_TRUE (copy->save());
            const auto before = file.loadFileAsString();

            copy->setValue ("guiscale", "150");
            {
                // Lives to the end of this inner block, so the saves inside it fail and the one
                // after it can succeed.
                const auto failing = failure.makeSavesFail();
                const auto result = copy->save();
                EXPECT_FALSE (result.written);
                EXPECT_EQ (result.reason, failure.reason);
                EXPECT_FALSE (copy->saveIfNeeded());
                EXPECT_EQ (file.loadFileAsString(), before);
                EXPECT_TRUE (copy->needsToBeSaved());
                EXPECT_EQ (copy->getValue ("guiscale"), "150");
            }

            // No new `setValue` comes first: the 150 that failed to save must still be pending for
            // this call to write it.
            ASSERT_TRUE (copy->saveIfNeeded());
            EXPECT_EQ (savedValues()["guiscale"], "150");

            // Nothing saves this explicitly, so only the destruction of `copy` at the end of the
            // block can bring 432 into the file.
            copy->setValue ("tuning", "432");
        }
        EXPECT_EQ (savedValues()["tuning"], "432") << "saved as the copy went";
    }
}
} // namespace
