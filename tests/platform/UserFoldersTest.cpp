/*
 * Checks where the user's data folders lie and how the first line of a file in the product folder
 * can name another place. Each test creates its TemporaryHome before it asks for a folder, because
 * the expected paths are those below that home. An empty string stands for no override.
 */
#include "platform/UserFolders.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
bool writeFile (const juce::File& file, const juce::String& text)
{
    // FileOutputStream goes on at the end of an existing file, so without this each case would be
    // appended to the one before.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A null line ending leaves the text's own line ends as they are, so the "\r\n" case reaches
    // the file unchanged.
    return out.openedOk() && out.writeText (text, false, false, nullptr);
}

TEST (UserFoldersTest, FollowHomeAndKeepMakerAndProductAsSeparateFolders)
{
    const drumvex3::test::TemporaryHome home;

    EXPECT_EQ (murl::getUserApplicationDataFolder(), home.getApplicationDataFolder());
    EXPECT_EQ (murl::getUserProductFolder(), home.getApplicationDataFolder().getChildFile ("Brumvale").getChildFile ("Drumvex3"));
    EXPECT_EQ (murl::getUserProductFolder().getParentDirectory().getFileName(), "Brumvale");
}

TEST (UserFoldersTest, TheOverrideIsTheFirstLineOfTheDataPathFile)
{
    const drumvex3::test::TemporaryHome home;
    const auto overrideFile = murl::getUserProductFolder().getChildFile ("DataPath");

    EXPECT_EQ (murl::getUserDataFolderOverride(), "");

    ASSERT_TRUE (overrideFile.getParentDirectory().createDirectory());

    // An empty first line still counts as the first: the path on the second line is not used.
    // Spaces around the path go, those within it stay.
    const struct { const char* content; const char* expected; } cases[] {
        { "/srv/drums", "/srv/drums" },
        { "  /srv/drums with space  \n", "/srv/drums with space" },
        { "/srv/drums\r\n/other", "/srv/drums" },
        { "\n/srv/drums", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (writeFile (overrideFile, c.content));
        EXPECT_EQ (murl::getUserDataFolderOverride(), c.expected) << "file content \"" << c.content << "\"";
    }
}
} // namespace

namespace
{
TEST (UserFoldersTest, APipeInPlaceOfTheDataPathFileNamesNoFolder)
{
    const drumvex3::test::TemporaryHome home;
    const auto overrideFile = murl::getUserProductFolder().getChildFile ("DataPath");
    ASSERT_TRUE (overrideFile.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (overrideFile.getFullPathName().toRawUTF8(), 0600), 0);

    // Opening a pipe without a writer in the plain way would wait, so getting an answer at all is
    // part of the check.
    EXPECT_EQ (murl::getUserDataFolderOverride(), "");
}
} // namespace
