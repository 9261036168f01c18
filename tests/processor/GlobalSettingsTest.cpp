/*
 * Checks how processors share one settings file object. A change to one processor's global tree
 * reaches that object at once and the other processors once messages have been pumped, so tests
 * call pumpMessages() before looking at a second instance. The object exists while at least one
 * processor does and is saved when the last one goes; the inner scopes in the tests bring about
 * that moment.
 */
#include "platform/UntrustedFiles.h"
#include "support/TestProduct.h"

#include <sys/stat.h>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using GlobalSettingsTest = FreshHomeTest;

TEST_F (GlobalSettingsTest, TheFileLivesInTheProductFolderOfTheApplicationData)
{
    EXPECT_EQ (murl::GlobalSettings::getFileLocation(), settingsFile());
    // The path is spelled out here so that a mistake shared by settingsFile() and the tested
    // function would still show.
    EXPECT_EQ (murl::GlobalSettings::getFileLocation().getFullPathName(),
               home.getFolder().getFullPathName() + "/.config/Brumvale/Drumvex3/Drumvex3.settings");
}

TEST_F (GlobalSettingsTest, FirstStartWritesTheSixKeysWhenTheLastInstanceGoes)
{
    ASSERT_FALSE (settingsFile().exists());

    {
        TestProduct processor;
        EXPECT_NE (murl::GlobalSettings::getSharedFile(), nullptr);
    }

    // The processor has been destroyed at the closing brace above, which both saved the file and
    // released the shared object.
    EXPECT_EQ (murl::GlobalSettings::getSharedFile(), nullptr) << "the last instance deletes the file object";
    ASSERT_TRUE (settingsFile().existsAsFile());

    // No stray folder named after the whole maker\product path.
    EXPECT_FALSE (home.getFolder().getChildFile ("Brumvale\\Drumvex3").exists());

    const auto saved = readSettings();
    EXPECT_EQ (saved["tooltips"], "1");
    EXPECT_EQ (saved["cycleallpresets"], "0");
    // Numbers are compared by value, so the way they are written as text does not matter.
    EXPECT_EQ (saved["guiscale"].getDoubleValue(), 125.0);
    EXPECT_EQ (saved["tuning"].getDoubleValue(), 440.0);
    EXPECT_EQ (saved["guicolorscheme"], "Bright");
    EXPECT_EQ (saved["guirate"].getDoubleValue(), 30.0);
    // With the six keys checked above, the count proves that nothing else is written.
    EXPECT_EQ (saved.size(), 6);
}

TEST_F (GlobalSettingsTest, TwoInstancesShareAChangeThroughTheFile)
{
    TestProduct first, second;
    const auto* sharedFile = murl::GlobalSettings::getSharedFile();

    first.getGlobalParamsTree().setProperty (ids::guiscale, 150.0, nullptr);
    EXPECT_EQ (sharedFile->getValue ("guiscale").getDoubleValue(), 150.0) << "the file takes the change at once";

    // Attached after the first instance's change but before the messages run, so it counts what
    // arrives from the other instance and nothing earlier.
    PropertyRecorder secondGlobal (second.getGlobalParamsTree());
    pumpMessages();

    EXPECT_EQ (static_cast<double> (second.getGlobalParamsTree()[ids::guiscale]), 150.0);
    EXPECT_EQ (secondGlobal.count (ids::guiscale), 1) << "arrives once, as a property change";
    EXPECT_EQ (static_cast<double> (first.getGlobalParamsTree()[ids::guiscale]), 150.0);

    // Keys beyond the six defaults travel the same way, in the other direction too.
    second.getGlobalParamsTree().setProperty (ids::showdisplayhints, false, nullptr);
    pumpMessages();
    EXPECT_TRUE (first.getGlobalParamsTree().hasProperty (ids::showdisplayhints));
    EXPECT_FALSE (static_cast<bool> (first.getGlobalParamsTree()[ids::showdisplayhints]));
}

// The interval is 1000 / 60 = 16.67 ms, cut to 16. The instance that made the change has it at
// once, the other one after the messages have run.
TEST_F (GlobalSettingsTest, ASharedRateChangeRetimesEveryInstance)
{
    TestProduct first, second;

    first.getGlobalParamsTree().setProperty (ids::guirate, 60.0, nullptr);
    EXPECT_EQ (first.getTimerInterval(), 16);
    pumpMessages();
    EXPECT_EQ (second.getTimerInterval(), 16);
}

// No messages are pumped here, so the saved values must come from the shared object. The first
// instance never got word of "Night", and its own later change must not undo it.
TEST_F (GlobalSettingsTest, AChangeMadeJustBeforeTheLastInstanceGoesIsSaved)
{
    {
        TestProduct first;
        {
            TestProduct second;
            second.getGlobalParamsTree().setProperty (ids::guicolorscheme, "Night", nullptr);
        }
        first.getGlobalParamsTree().setProperty (ids::lastexportfolder, "/tmp/exports", nullptr);
    }

    const auto saved = readSettings();
    EXPECT_EQ (saved["guicolorscheme"], "Night");
    EXPECT_EQ (saved["lastexportfolder"], "/tmp/exports");
}

TEST_F (GlobalSettingsTest, AReloadedFileReachesEveryInstance)
{
    TestProduct first, second;

    // Another process (or the product's own re-read) changes the file.
    writeSettings ({ { "guiscale", "200" }, { "tooltips", "0" } });
    // The new text on disk is not noticed by itself; this re-reads it, and the pumped messages
    // then carry the values to both trees.
    ASSERT_TRUE (murl::GlobalSettings::reloadSharedFile());
    pumpMessages();

    for (auto* p : { &first, &second })
    {
        EXPECT_EQ (static_cast<double> (p->getGlobalParamsTree()[ids::guiscale]), 200.0);
        EXPECT_FALSE (static_cast<bool> (p->getGlobalParamsTree()[ids::tooltips]));
    }
}

// Reading such a file naively would block on a pipe and recurse once per
// level of a nested file; such files give the defaults, which replace them on saving.
TEST_F (GlobalSettingsTest, AFileThatCannotBeReadSafelyGivesTheDefaults)
{
    // Well-formed XML nested 50,000 levels deep, so the depth is the problem and not the syntax.
    const auto deep = "<?xml version=\"1.0\"?><PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 50000)
                    + juce::String::repeatedString ("</VALUE>", 50000) + "</PROPERTIES>";
    const std::function<bool (const juce::File&)> hostileFiles[] = {
        [] (const juce::File& file) { return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; },
        [&] (const juce::File& file) { return file.replaceWithText (deep); },
    };

    for (const auto& makeHostile : hostileFiles)
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        // mkfifo() fails if the path already exists, and after the first round the saved defaults
        // are lying there.
        settingsFile().deleteFile();
        ASSERT_TRUE (makeHostile (settingsFile()));

        {
            TestProduct processor;
            // Reaching this line at all shows that the constructor did not hang on the pipe or run
            // out of stack.
            EXPECT_EQ (static_cast<double> (processor.getGlobalParamsTree()[ids::guiscale]), 125.0);
        }

        EXPECT_EQ (readSettings()["guiscale"].getDoubleValue(), 125.0) << "the defaults replace the file";
    }

    // Reading the file again later is guarded the same way: the settings stay
    // as they were, and the next save replaces the file.
    TestProduct processor;
    processor.getGlobalParamsTree().setProperty (ids::guiscale, 175.0, nullptr);
    // Saving now leaves no change pending, so the later save is due to the tuning change alone.
    ASSERT_TRUE (murl::GlobalSettings::getSharedFile()->saveIfNeeded());
    settingsFile().deleteFile();
    ASSERT_EQ (::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
    // The refused reload must report failure and keep 175 in memory, not fall back to the default
    // of 125.
    EXPECT_FALSE (murl::GlobalSettings::reloadSharedFile());
    EXPECT_EQ (murl::GlobalSettings::getSharedFile()->getValue ("guiscale").getDoubleValue(), 175.0);

    // saveIfNeeded() writes when a value has changed since the last save, so this change is what
    // makes it replace the pipe.
    processor.getGlobalParamsTree().setProperty (ids::tuning, 432.0, nullptr);
    ASSERT_TRUE (murl::GlobalSettings::getSharedFile()->saveIfNeeded());
    // Asserted before reading, because opening a pipe that nobody writes to would block the test.
    ASSERT_TRUE (murl::isRegularFile (settingsFile()));
    const auto saved = readSettings();
    EXPECT_EQ (saved["guiscale"].getDoubleValue(), 175.0);
    EXPECT_EQ (saved["tuning"].getDoubleValue(), 432.0);
    EXPECT_EQ (saved.size(), 6);
}

// The first object is gone after the inner scope, so 175 can reach the later processor only
// through the file on disk.
TEST_F (GlobalSettingsTest, ANewFileObjectIsMadeAfterTheLastInstanceWent)
{
    {
        TestProduct processor;
        processor.getGlobalParamsTree().setProperty (ids::guiscale, 175.0, nullptr);
    }

    TestProduct later;
    EXPECT_EQ (static_cast<double> (later.getGlobalParamsTree()[ids::guiscale]), 175.0);
}
} // namespace
