/*
 * Checks the functions that sort, list, name and step through preset files. They translate between
 * a preset's name, which is its path below the preset folder without the extension, and a file on
 * disk. The recurring rule is that a name must not lead out of the preset folder: looking for a
 * folder then falls back to the preset folder itself, and stepping finds nothing. Most tests build
 * a small folder tree to work on, while the comparison and the host names need no files. The last
 * test ends a save halfway and looks at what the lists then show.
 */
#include "processor/PresetFiles.h"

#include "platform/UserFileWriter.h"
#include "support/FileSizeLimit.h"
#include "support/JucePrinters.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace murl;
using drumvex3::test::TemporaryFolder;

TEST (PresetFiles, SortInNaturalOrderIgnoringCase)
{
    // Nothing is created under this path, so the order must come from the names alone.
    const juce::File root ("/tmp/p");
    struct Case { const char* first; const char* second; };
    // Digits compare as numbers, so 9 comes before 10 although the character 1 sorts before 9.
    // With equal stems, as in "x.a" and "x.b", the extension decides.
    for (const auto& c : { Case { "A 9.wbx5preset", "A 10.wbx5preset" }, Case { "kick.wbx5preset", "Kick 2.wbx5preset" },
                           Case { "a.wbx5preset", "B.wbx5preset" }, Case { "x.a", "x.b" } })
    {
        EXPECT_TRUE (comparePresetFiles (root.getChildFile (c.first), root.getChildFile (c.second))) << c.first;
        // The reverse must be false, because a sort needs a strict order: two files may not each
        // come before the other.
        EXPECT_FALSE (comparePresetFiles (root.getChildFile (c.second), root.getChildFile (c.first))) << c.second;
    }
}

TEST (PresetFiles, ProgramChangesStayInsideThePresetFolder)
{
    TemporaryFolder temp;
    const auto presets = temp.folder.getChildFile ("Presets");
    presets.getChildFile ("Drums").createDirectory();
    temp.folder.getChildFile ("Presets Old").createDirectory(); // a sibling whose name starts with the folder's

    const auto sep = juce::File::getSeparatorString();
    struct Case { juce::String name; juce::File expected; };
    // The result is the folder part of the name, whether or not it exists, as "Missing" shows.
    // Names that climb out give the preset folder. An absolute path needs care because
    // getChildFile takes it as it stands, and "Presets Old" because its path begins with the same
    // characters as "Presets", which would fool a plain text comparison.
    const Case cases[] = {
        { "Init", presets },
        { "Drums" + sep + "Kick", presets.getChildFile ("Drums") },
        { "Missing" + sep + "Preset", presets.getChildFile ("Missing") },
        { ".." + sep + ".." + sep + "Elsewhere", presets },
        { "Drums" + sep + ".." + sep + ".." + sep + "x", presets },
        { "/etc/passwd", presets },
        { ".." + sep + "Presets Old" + sep + "Kick", presets },
        { temp.folder.getChildFile ("Presets Old").getChildFile ("Kick").getFullPathName(), presets },
    };
    for (const auto& c : cases)
        EXPECT_EQ (programChangeFolder (presets, c.name), c.expected) << c.name;
}

TEST (PresetFiles, ListsOnlyPresetsDirectlyInTheFolderSorted)
{
    TemporaryFolder temp;
    // Created out of order, with mixed case and one foreign extension, so the expected list
    // depends on both the sorting and the filter.
    for (auto name : { "b 10.wbx5preset", "B 9.wbx5preset", "a.wbx5preset", "notes.txt" })
        temp.folder.getChildFile (name).replaceWithText ("x");
    temp.folder.getChildFile ("sub").createDirectory();
    temp.folder.getChildFile ("sub/c.wbx5preset").replaceWithText ("x");

    juce::StringArray names;
    for (const auto& f : listPresetFiles (temp.folder))
        names.add (f.getFileName());
    EXPECT_EQ (names, juce::StringArray ({ "a.wbx5preset", "B 9.wbx5preset", "b 10.wbx5preset" }));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE (listPresetFiles (temp.folder.getChildFile ("none")).isEmpty());
}

TEST (PresetFiles, SteppingWrapsInItsFolderOrRunsThroughAllFoldersInMenuOrder)
{
    TemporaryFolder temp;
    const auto presets = temp.folder.getChildFile ("Presets");
    for (auto name : { "Init", "Zap", "Drums/Kick A", "Drums/Kick B", "Drums/Deep/Low", "Solo/One" })
        presets.getChildFile (juce::String (name) + ".wbx5preset").create();
    presets.getChildFile ("Drums/notes.txt").create();
    temp.folder.getChildFile ("Outside/a.wbx5preset").create();
    temp.folder.getChildFile ("Outside/b.wbx5preset").create();

    const auto sep = juce::File::getSeparatorString();
    // The table is written with slashes for legibility and converted to the platform's separator
    // before use.
    const auto name = [&] (juce::String n) { return n.replace ("/", sep); };
    struct Case { juce::String current; bool all; int direction; juce::String expected; };   // "" : nothing loads
    // Across all folders the order is Drums/Deep/Low, Drums/Kick A, Drums/Kick B, Solo/One, Init,
    // Zap. Stepping on from Zap wraps to Drums/Deep/Low, and stepping back from there returns to
    // Zap. Within one folder only its own files count, so one step back from Init wraps to Zap. An
    // unknown name has no place in the order and so no neighbour.
    const Case cases[] = {
        // one folder: wraps at both ends, subfolders and other files left out
        { "Drums/Kick A", false, 1, "Drums/Kick B" },
        { "Drums/Kick B", false, 1, "Drums/Kick A" },
        { "Drums/Kick A", false, -1, "Drums/Kick B" },
        { "Init", false, -1, "Zap" },
        // all folders: subfolders first (deepest first), then the folder's own files
        { "Drums/Deep/Low", true, 1, "Drums/Kick A" },
        { "Drums/Kick B", true, 1, "Solo/One" },
        { "Solo/One", true, 1, "Init" },
        { "Zap", true, 1, "Drums/Deep/Low" },
        { "Drums/Deep/Low", true, -1, "Zap" },
        // nothing: a single file, an unknown name, names leaving the preset folder
        { "Solo/One", false, 1, "" },
        { "Drums/Kick C", false, 1, "" },
        { "Drums/Kick C", true, 1, "" },
        { "../Outside/a", false, 1, "" },
        { "../Outside/a", true, 1, "" },
        { temp.folder.getChildFile ("Outside/a").getFullPathName(), false, 1, "" },
    };
    for (const auto& c : cases)
    {
        // An empty text stands for no file and must not go through presetFileForName, which would
        // build a path from it.
        const auto expected = c.expected.isEmpty() ? juce::File() : presetFileForName (presets, name (c.expected));
        EXPECT_EQ (steppedPresetFile (presets, name (c.current), c.all, c.direction), expected)
            << c.current << (c.all ? " across all folders" : "") << " step " << c.direction;
    }

    // Neither an unset folder nor a missing one has files to step through; both must give the
    // empty file.
    EXPECT_EQ (steppedPresetFile ({}, "Init", true, 1), juce::File());
    EXPECT_EQ (steppedPresetFile (temp.folder.getChildFile ("missing"), "Init", false, 1), juce::File());
}

TEST (PresetFiles, HostNamesUseABarForTheFolderSeparator)
{
    const auto stored = "Drums" + juce::File::getSeparatorString() + "Kick";
    EXPECT_EQ (presetNameForHost (stored), "Drums|Kick");
    EXPECT_EQ (presetNameFromHost ("Drums|Kick"), stored);
}

TEST (PresetFiles, ASaveKilledMidwayLeavesNoFileThePresetListsShow)
{
    TemporaryFolder temp;
    const auto preset = temp.folder.getChildFile ("Kick.wbx5preset");
    ASSERT_TRUE (writeUserFile (preset, juce::String ("an older save")));

    // The host dies while the preset is written.
    drumvex3::test::runWithFileSizeLimit (1 << 30, [&]
    {
        // _exit ends the process at once, without destructors or clean-up, so the writer cannot
        // remove its unfinished file. The 50,000 bytes stay far below the limit of 1 << 30, which
        // therefore plays no part here.
        writeUserFile (preset, [] (juce::OutputStream& out)
        {
            out.writeRepeatedByte (1, 50'000);
            ::_exit (9);
            // Not reached; it gives the lambda the return type the writer expects.
            return juce::Result::ok();
        });
        return 0;
    });

    // The old save is intact because the new bytes went to a separate file, which takes the
    // preset's place only once it is complete.
    EXPECT_EQ (preset.loadFileAsString(), "an older save");
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "the cut temporary file is there";
    EXPECT_EQ (listPresetFiles (temp.folder), juce::Array<juce::File> ({ preset }));
    // With the leftover in the list there would be two presets, and the step would load a
    // half-written one.
    EXPECT_EQ (steppedPresetFile (temp.folder, "Kick", true, 1), juce::File()) << "no second preset to step to";
}
