/*
 * Checks what stored paths, file contents and XML text must pass before they are used. A path that
 * is not absolute here becomes the empty File, a read yields either the whole file or an empty
 * block, and XML that is refused yields no document. The block is filled before the reads, so
 * bytes left from an earlier use would show up as a failure.
 */
#include "platform/UntrustedFiles.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace murl;
using drumvex3::test::TemporaryFolder;

TEST (UntrustedFiles, OnlyAbsolutePathsOfThisPlatformNameFiles)
{
    EXPECT_EQ (fileFromStoredPath ("/tmp/kick.wav"), juce::File ("/tmp/kick.wav"));

    // Drive and share forms are not absolute on a POSIX system. Like relative names they must give
    // the empty File, not a file below the working directory.
    for (const auto* path : { "", "kick.wav", "samples/kick.wav", "C:\\Samples\\kick.wav",
                              "\\\\server\\share\\kick.wav", "D:/Samples/kick.wav" })
        EXPECT_EQ (fileFromStoredPath (path), juce::File()) << path;
}

TEST (UntrustedFiles, ReadsRegularFilesUpToTheLimit)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("data.bin");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    juce::MemoryBlock data ("stale", 5);
    ASSERT_TRUE (readUntrustedFile (file, 10, data));
    EXPECT_EQ (data.toString(), "0123456789");

    // The file has 10 bytes: a limit of 10 takes it, a limit of 9 refuses it and empties the
    // block, so a first part can't be mistaken for the file.
    EXPECT_FALSE (readUntrustedFile (file, 9, data));
    EXPECT_EQ (data.getSize(), 0u);

    const auto empty = temp.folder.getChildFile ("empty.bin");
    ASSERT_TRUE (empty.create());
    // Success with size 0: only the return value tells an empty file from a refused one.
    EXPECT_TRUE (readUntrustedFile (empty, 10, data));
    EXPECT_EQ (data.getSize(), 0u);

    // A link to a regular file counts as that file.
    const auto link = temp.folder.getChildFile ("link.bin");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    EXPECT_TRUE (readUntrustedFile (link, 100, data));
    EXPECT_EQ (data.getSize(), 10u);
}

TEST (UntrustedFiles, PipesDevicesFoldersAndMissingFilesAreNotFound)
{
    TemporaryFolder temp;
    const auto pipe = temp.folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (pipe.existsAsFile()); // what JUCE alone would accept

    juce::MemoryBlock data ("stale", 5);
    // A plain open of a pipe without a writer waits, and /dev/zero has no end, so a reader that
    // took either for a file would hang or fill memory up to the limit.
    for (const auto& file : { pipe, juce::File ("/dev/zero"), juce::File ("/dev/null"), temp.folder,
                              temp.folder.getChildFile ("missing.wav"), juce::File() })
    {
        EXPECT_FALSE (readUntrustedFile (file, maxSampleFileBytes, data)) << file.getFullPathName();
        EXPECT_EQ (data.getSize(), 0u);
    }
}

namespace
{
// Depth counts the elements open at once: a depth of 2 gives two start tags followed by two end
// tags.
juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}
} // namespace

TEST (UntrustedFiles, XmlIsParsedOnlyWithinTheNestingLimit)
{
    struct Case
    {
        juce::String text;
        bool parsed;
        const char* what;
    };
    // The limit is on depth, not on the number of elements: 100,000 siblings are only two levels
    // deep and pass, while 50,000 levels fail.
    const Case cases[] = {
        { R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="guiscale" val="125.0"/>
  <VALUE name="x"><inner a='1'>text &amp; more</inner></VALUE>
</PROPERTIES>)", true, "a settings file as JUCE writes it" },
        { nested (maxXmlFileDepth), true, "nesting at the limit" },
        { nested (maxXmlFileDepth + 1), false, "one level deeper" },
        { nested (50000), false, "50k levels" },
        { "<r>" + juce::String::repeatedString ("<a/>", 100000) + "</r>", true, "many empty siblings" },
        { "<r><!-- <a><a><a> --><![CDATA[<a><a>]]><?pi <a>?><b x=\"<a><a>\" y='/>'/></r>", true, "markup inside comments, data and values" },
        { "<!DOCTYPE r [<!ENTITY e \"<a>\">]><r>&e;</r>", false, "a document type declaration" },
        // The parser ends <a b=c> at the unquoted value and reads the rest as
        // content, so a quote after it must not hide the elements that follow.
        { "<r><a b=c \">" + nested (maxXmlFileDepth + 1) + "\"></a></r>", false, "an unquoted value" },
        { "<r><a\"b c=\">" + nested (maxXmlFileDepth + 1) + "\"></a></r>", false, "a quote inside a name" },
        { "<r></r></r>", false, "more ends than starts" },
        { "<r><a x=\"1\"", false, "a tag cut short" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseUntrustedXml (c.text) != nullptr, c.parsed) << c.what;
}
