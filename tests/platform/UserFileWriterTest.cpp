/*
 * Exercises saving as all or nothing: the target ends up with the complete new content or keeps
 * its old bytes, and a save that returns leaves no file of its own beside it. Failures come from
 * simulated write errors in this process, from a file size limit in a child process and from a
 * child that exits halfway through a save. Seeded byte patterns tell old content from new, and
 * folder listings reveal temporary files. The child that exits does leave one, which a later save
 * removes once it is old enough.
 */
#include "platform/UserFileWriter.h"

#include "support/FileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace murl;
using drumvex3::test::TemporaryFolder;

namespace
{
// The same seed gives the same bytes again, and different seeds keep old and new content apart, so
// a comparison shows which save a file holds.
juce::MemoryBlock patternBytes (size_t size, int seed)
{
    juce::MemoryBlock data (size);
    juce::Random random (seed);
    for (size_t i = 0; i < size; ++i)
        static_cast<char*> (data.getData())[i] = (char) random.nextInt (256);
    return data;
}

// A file that can't be read gives an empty block just as an empty file does, so the save of no
// data is checked with existsAsFile as well.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** The names in `folder` besides `keep`: what a save left behind. */
juce::StringArray strayNames (const juce::File& folder, const juce::String& keep)
{
    // The flags don't ask to ignore hidden files, so a temporary file whose name starts with a dot
    // is found too.
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (f.getFileName() != keep)
            names.add (f.getFileName());
    // A folder listing has no defined order, while the callers compare with a fixed list.
    names.sort (false);
    return names;
}
} // namespace

TEST (UserFileWriter, ReplacesWholeFilesAndLeavesNothingBeside)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Kit.wbx5preset");
    const auto first = patternBytes (100, 1), second = patternBytes (200'000, 2);

    ASSERT_TRUE (writeUserFile (file, first));
    ASSERT_TRUE (writeUserFile (file, second)) << "larger than any buffer, so written in several steps";
    EXPECT_EQ (contentOf (file), second);
    EXPECT_EQ (strayNames (temp.folder, file.getFileName()), juce::StringArray());

    ASSERT_TRUE (writeUserFile (file, juce::MemoryBlock())) << "no data is an empty file, not a failure";
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);

    // Five letters, two of which take two bytes each: 3 + 2 * 2 = 7, where a byte-order mark would
    // make 10. The literal is split before the "e" because a hex escape would otherwise take it as
    // one more digit.
    ASSERT_TRUE (writeUserFile (file, juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e"))));
    EXPECT_EQ (file.getSize(), 7) << "UTF-8 without a byte-order mark";

    // A file the user made private stays private.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (writeUserFile (file, first));
    // The mode is read back after the save because a file put in place of the old one has its own
    // mode, unless the old one is carried over.
    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST (UserFileWriter, AContentThatSeeksBackIsWrittenAsItEnds)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("out.wav");
    ASSERT_TRUE (writeUserFile (file, [] (juce::OutputStream& out)
    {
        // As a WAV writer does: a header with a size filled in at the end.
        out.writeInt (0);
        for (int i = 0; i < 30'000; ++i)
            out.writeInt (i);
        // Going back overwrites the first four bytes and must not cut off what follows: the length
        // stays at 30,001 ints of four bytes, 120,004 in all.
        out.setPosition (0);
        out.writeInt (-1);
        return juce::Result::ok();
    }));

    juce::FileInputStream in (file);
    ASSERT_TRUE (in.openedOk());
    EXPECT_EQ (in.getTotalLength(), 4 * 30'001);
    EXPECT_EQ (in.readInt(), -1);
    // The int i lies behind the header at 4 * (i + 1), so offset 120,000 holds the last one,
    // 29,999.
    in.setPosition (4 * 30'000);
    EXPECT_EQ (in.readInt(), 29'999);
}

TEST (UserFileWriter, EveryFailureKeepsTheOldFileAndSaysWhy)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Kit.wbx5preset");
    const auto old = patternBytes (5000, 3);
    ASSERT_TRUE (writeUserFile (file, old));
    const auto plainFile = temp.folder.getChildFile ("plain");
    ASSERT_TRUE (writeUserFile (plainFile, juce::String ("x")));
    const auto folderInTheWay = temp.folder.getChildFile ("Kit.xml");
    ASSERT_TRUE (folderInTheWay.createDirectory());

    // Each save runs only when the loop calls it. A simulated write failure is a local of its
    // lambda, so it is destroyed before the checks look at the folder and before the next case
    // starts.
    struct Case { const char* what; std::function<UserFileWrite()> save; juce::String reason; };
    // 12,288 bytes stay below the 16 KiB a file stream may buffer, so an error can first appear at
    // the last flush. The 40,000 bytes of the third case go past that and can meet it in an
    // earlier write.
    const auto twelveKiB = patternBytes (12 * 1024, 4);
    const Case cases[] {
        { "a full disk below the first 16 KiB", [&] { ScopedUserFileWriteFailure full (4096, ENOSPC); return writeUserFile (file, twelveKiB); },
          "the disk is full" },
        { "a full disk at the first byte", [&] { ScopedUserFileWriteFailure full (0, ENOSPC); return writeUserFile (file, twelveKiB); },
          "the disk is full" },
        { "a full disk past 16 KiB", [&] { ScopedUserFileWriteFailure full (20'000, ENOSPC); return writeUserFile (file, patternBytes (40'000, 5)); },
          "the disk is full" },
        { "a read-only disk", [&] { ScopedUserFileWriteFailure readOnly (0, EROFS); return writeUserFile (file, twelveKiB); },
          "the disk is read-only" },
        { "a content that cannot be made", [&] { return writeUserFile (file, [] (juce::OutputStream& out)
                                                                        {
                                                                            // Something has already been written when the
                                                                            // content gives up, so this half must not reach the
                                                                            // target. The content's own reason has to come back
                                                                            // unchanged.
                                                                            out.writeString ("half");
                                                                            return juce::Result::fail ("the audio cannot be encoded");
                                                                        }); },
          "the audio cannot be encoded" },
        { "a missing folder", [&] { return writeUserFile (temp.folder.getChildFile ("missing/Kit.wbx5preset"), old); },
          "the folder does not exist" },
        { "a file where the folder should be", [&] { return writeUserFile (plainFile.getChildFile ("Kit.wbx5preset"), old); },
          "the folder does not exist" },
        { "a folder of the name", [&] { return writeUserFile (folderInTheWay, old); }, "a folder of that name is in the way" },
        { "no absolute path", [&] { return writeUserFile (juce::File(), old); }, "the path is not an absolute path" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = c.save();
        EXPECT_FALSE (result);
        EXPECT_EQ (result.reason, c.reason);
        EXPECT_EQ (contentOf (file), old);
        // Both names come from the set-up above, so a third one would be a leftover of the failed
        // save.
        EXPECT_EQ (strayNames (temp.folder, file.getFileName()), juce::StringArray ({ "Kit.xml", "plain" }));
    }
    // The folder is empty, so a save that tried to clear its way could have removed it without an
    // error.
    EXPECT_TRUE (folderInTheWay.isDirectory());

    // The reason is passed in lower case, and the message makes a sentence of it, with a capital
    // letter and a full stop.
    const auto told = describeFailedSave ("The preset", file, { false, "the disk is full" });
    EXPECT_TRUE (told.contains (file.getFullPathName())) << told;
    EXPECT_TRUE (told.contains ("The disk is full. The file that was there is kept as it was.")) << told;
}

// The real file system, cut short by a file size limit in a child process:
// the kernel takes the first part of a write and refuses the rest, as a disk
// that fills up does. A preset of 4 to 16 KiB fits a file stream's buffer
// whole, so only its last flush meets the short write.
TEST (UserFileWriter, AFileSystemThatTakesOnlyPartOfTheFileKeepsTheOldOne)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Kit.wbx5preset");
    const auto old = patternBytes (3000, 6);

    // The limit is the largest size in bytes the child may give a file: 39,999 refuses just the
    // last of 40,000 bytes, while 1 << 20 is 1,048,576 and leaves room.
    struct Case { const char* what; size_t size; juce::int64 limit; bool fits; };
    const Case cases[] {
        { "a 12 KiB preset cut at 4 KiB", 12 * 1024, 4096, false },
        { "a 12 KiB preset, no room at all", 12 * 1024, 0, false },
        { "a 40 KiB preset cut past 16 KiB", 40'000, 20'000, false },
        { "a 40 KiB preset one byte short", 40'000, 39'999, false },
        { "a 40 KiB preset with room to spare", 40'000, 1 << 20, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written anew for each case and outside the limit, since a case that fits leaves the new
        // data in the file.
        ASSERT_TRUE (writeUserFile (file, old));
        const auto data = patternBytes (c.size, 7);
        const auto exitCode = drumvex3::test::runWithFileSizeLimit (c.limit, [&]
        {
            // The child reports through its exit code alone, so the reason is compared here. A
            // failure with another reason gives 2, which no case expects.
            const auto result = writeUserFile (file, data);
            return result ? 0 : result.reason == "the file is larger than the disk or the system allows" ? 1 : 2;
        });

        EXPECT_EQ (exitCode, c.fits ? 0 : 1) << "0: written, 1: the failure told with its reason";
        EXPECT_EQ (contentOf (file), c.fits ? data : old);
        EXPECT_EQ (strayNames (temp.folder, file.getFileName()), juce::StringArray());
    }
}

TEST (UserFileWriter, LeftoversOfSavesACrashCutShortAreHiddenAndCleanedUpLater)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Kit.wbx5preset");
    const auto old = patternBytes (3000, 8);
    ASSERT_TRUE (writeUserFile (file, old));

    // A save killed halfway: the process ends inside the write.
    drumvex3::test::runWithFileSizeLimit (1 << 30, [&]
    {
        // The limit of 1 << 30 bytes is far above what is written. The child process is needed so
        // that the exit below ends it and not the test.
        writeUserFile (file, [] (juce::OutputStream& out)
        {
            // 100,000 bytes are more than a 16 KiB buffer holds, so the save is under way on disk
            // when ::_exit ends the process without running destructors that could clean up.
            out.writeRepeatedByte ('x', 100'000);
            ::_exit (3);
            // Not reached, but it gives the lambda the return type a content must have.
            return juce::Result::ok();
        });
        return 0;
    });

    EXPECT_EQ (contentOf (file), old);
    const auto leftovers = temp.folder.findChildFiles (juce::File::findFiles, false, "*");
    // The preset and one leftover. As their order is not defined, the next line picks the one that
    // isn't the preset.
    ASSERT_EQ (leftovers.size(), 2);
    const auto leftover = leftovers[0] == file ? leftovers[1] : leftovers[0];
    EXPECT_TRUE (isUnfinishedSave (leftover)) << leftover.getFileName();
    EXPECT_FALSE (isUnfinishedSave (file));
    EXPECT_TRUE (temp.folder.findChildFiles (juce::File::findFiles, false, "*.wbx5preset").contains (file));
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false, "*.wbx5preset").size(), 1)
        << "no listing of presets shows the leftover";

    // A young leftover may be another process's save in progress: it stays.
    ASSERT_TRUE (writeUserFile (file, old));
    EXPECT_TRUE (leftover.existsAsFile());

    // An old one goes with the next save of the same file.
    ASSERT_TRUE (leftover.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));
    ASSERT_TRUE (writeUserFile (file, old));
    EXPECT_FALSE (leftover.existsAsFile());
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (UserFileWriter, LongNamesStillGetATemporaryFile)
{
    TemporaryFolder temp;
    // 250 bytes of UTF-8 in two-byte letters: the longest names file systems take.
    juce::String name;
    while (name.getNumBytesAsUTF8() < 236)
        name << juce::String (juce::CharPointer_UTF8 ("\xc3\xa4"));
    // The loop stops at 118 letters or 236 bytes, and the extension adds 11, which makes 247. Only
    // 8 bytes are left up to 255, so a temporary name can't just add a long ending to this one.
    const auto file = temp.folder.getChildFile (name + ".wbx5preset");
    ASSERT_LE (file.getFileName().getNumBytesAsUTF8(), 255u);

    const auto data = patternBytes (100, 9);
    ASSERT_TRUE (writeUserFile (file, data));
    EXPECT_EQ (contentOf (file), data);
}
