#include "processor/DataFolder.h"
#include "platform/UserFolders.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
class DataFolderTest : public ::testing::Test
{
protected:
    drumvex3::test::TemporaryHome home;

    juce::File defaultFolder() const
    {
        return home.getApplicationDataFolder().getChildFile ("Brumvale").getChildFile ("Drumvex3");
    }

    void writeOverride (const juce::String& text) const
    {
        const auto file = defaultFolder().getChildFile ("DataPath");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.writeText (text, false, false, nullptr));
    }
};

TEST_F (DataFolderTest, DefaultsToTheProductFolderAndCreatesIt)
{
    ASSERT_FALSE (defaultFolder().exists());

    EXPECT_EQ (murl::getDataFolderPath(), defaultFolder().getFullPathName());
    EXPECT_TRUE (defaultFolder().isDirectory());
}

TEST_F (DataFolderTest, ChildFoldersAreCreatedOnDemand)
{
    const auto presets = murl::getPresetFolder();
    EXPECT_EQ (presets, defaultFolder().getChildFile ("Presets"));
    EXPECT_TRUE (presets.isDirectory());

    // Asking again for an existing folder succeeds too.
    EXPECT_EQ (murl::getPresetFolder(), presets);

    const auto schemes = murl::getDataFolderChildPath ("ColorSchemes");
    EXPECT_EQ (schemes, defaultFolder().getChildFile ("ColorSchemes").getFullPathName());
    EXPECT_TRUE (juce::File (schemes).isDirectory());
}

TEST_F (DataFolderTest, AnOverrideNamingAnExistingFolderIsUsed)
{
    const auto chosen = home.getFolder().getChildFile ("My Drum Data");
    ASSERT_TRUE (chosen.createDirectory());
    writeOverride ("  " + chosen.getFullPathName() + "  \r\nsecond line is ignored\n");

    EXPECT_EQ (murl::getUserDataFolderOverride(), chosen.getFullPathName());
    EXPECT_EQ (murl::getDataFolderPath(), chosen.getFullPathName());
    EXPECT_EQ (murl::getPresetFolder(), chosen.getChildFile ("Presets"));
    EXPECT_TRUE (chosen.getChildFile ("Presets").isDirectory());
}

TEST_F (DataFolderTest, AnOverrideThatNamesNoExistingFolderFallsBackToTheDefault)
{
    const juce::String overrides[] {
        home.getFolder().getChildFile ("missing").getFullPathName(),
        "relative/folder",
        "",
    };

    for (const auto& text : overrides)
    {
        writeOverride (text);
        EXPECT_EQ (murl::getDataFolderPath(), defaultFolder().getFullPathName()) << "override \"" << text << "\"";
        EXPECT_TRUE (defaultFolder().isDirectory());
    }

    EXPECT_FALSE (home.getFolder().getChildFile ("missing").exists()) << "a missing override folder is not created";

    // An override naming a file, not a folder, is ignored as well.
    const auto plainFile = home.getFolder().getChildFile ("notAFolder.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    writeOverride (plainFile.getFullPathName());
    EXPECT_EQ (murl::getDataFolderPath(), defaultFolder().getFullPathName());
}

// JUCE's paths are Unicode text: a folder whose name is not UTF-8 cannot be
// used (JUCE's file operations misread it), and decoding the line as another
// text encoding must not lead to a different folder that happens to exist.
TEST_F (DataFolderTest, AnOverrideWhoseNameIsNotUtf8FallsBackToTheDefault)
{
    const auto base = home.getFolder().getFullPathName().toStdString();
    const std::string latin1 = base + "/Drums caf\xe9";
    ASSERT_EQ (::mkdir (latin1.c_str(), 0700), 0);
    ASSERT_TRUE (home.getFolder().getChildFile (juce::CharPointer_UTF8 ("Drums caf\xc3\xa9")).createDirectory());
    {
        const auto file = defaultFolder().getChildFile ("DataPath");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (latin1.data(), latin1.size()));
    }

    EXPECT_EQ (murl::getUserDataFolderOverride(), "");
    EXPECT_EQ (murl::getPresetFolder(), defaultFolder().getChildFile ("Presets"));
    EXPECT_FALSE (home.getFolder().getChildFile (juce::CharPointer_UTF8 ("Drums caf\xc3\xa9")).getChildFile ("Presets").exists());
}

TEST_F (DataFolderTest, NoOverrideFileMeansNoOverride)
{
    EXPECT_EQ (murl::getUserDataFolderOverride(), "");
}

TEST_F (DataFolderTest, AFolderThatCannotBeCreatedGivesEmptyAnswers)
{
    // ~/.config is a file, so nothing can be created below it.
    ASSERT_TRUE (home.getApplicationDataFolder().replaceWithText ("in the way"));

    EXPECT_EQ (murl::getDataFolderPath(), "");
    EXPECT_EQ (murl::getDataFolderChildPath ("Presets"), "");
    EXPECT_EQ (murl::getPresetFolder(), juce::File());
}
} // namespace
