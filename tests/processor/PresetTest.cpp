/*
 * Checks how presets move between files, the program name and the processor's state. A preset is a
 * saved processor state in a file below the preset folder, and the progname property says which
 * one is current. Loads and exports are triggered by posting GUI events, while a host's program
 * change goes through loadPresetByIndex and picks from the folder of the current name. Tests
 * interested in the loaded values set loadPresetFilesForReal, while the program change test reads
 * loadedPresetFiles to see which file was picked.
 */
#include "support/TestProduct.h"

#include "processor/DataFolder.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using PresetTest = FreshHomeTest;

// Saves the processor's present state with one parameter changed, then puts the parameter back. A
// test that later finds this threshold in the processor therefore knows that it came from loading
// the file.
juce::File writePreset (TestProduct& processor, const juce::String& relativePath, double threshold)
{
    const auto before = processor.getTrigParams()[ids::thresholdmin];
    processor.getTrigParams().setProperty (ids::thresholdmin, threshold, nullptr);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    processor.getTrigParams().setProperty (ids::thresholdmin, before, nullptr);

    // The path may name subfolders or climb out with "..", which the sibling folder cases use.
    // Missing folders are created before the write.
    const auto file = murl::getPresetFolder().getChildFile (relativePath + ".wbx5preset");
    file.getParentDirectory().createDirectory();
    // An EXPECT, since GoogleTest's ASSERT macros return without a value and so cannot be used in
    // a function that returns one.
    EXPECT_TRUE (file.replaceWithData (chunk.getData(), chunk.getSize()));
    return file;
}

TEST_F (PresetTest, TheFirstInstanceWritesAndLoadsInitOnce)
{
    const auto initPreset = murl::PluginProcessor::getInitPresetFile();
    {
        // The scope ends the first instance before the file is deleted, so the second starts as a
        // later session would.
        TestProduct first;
        first.loadPresetFilesForReal = true;
        first.initDefaultState();
        // This marker is separate from the file itself. It is what lets a later start tell a
        // deleted Init from one that has not been written yet.
        EXPECT_TRUE ((bool) first.getGlobalParamsTree()[ids::initpresetcreated]);
        EXPECT_TRUE (initPreset.existsAsFile());
        EXPECT_EQ (first.getParamsTree()[ids::progname].toString(), "Init");
        EXPECT_FALSE (first.getUndoManager().canUndo());
        EXPECT_TRUE (first.getInitState().isValid());
    }

    // A user who deletes Init later starts from the built-in state; it is not written again.
    ASSERT_TRUE (initPreset.deleteFile());
    TestProduct second;
    second.loadPresetFilesForReal = true;
    second.initDefaultState();
    EXPECT_FALSE (initPreset.exists());
    // With Init gone there is no file to load, and none may be attempted.
    EXPECT_TRUE (second.loadedPresetFiles.isEmpty());
}

TEST_F (PresetTest, ProgramChangesPickFromTheCurrentPresetsFolder)
{
    TestProduct processor;
    processor.initDefaultState();
    const auto sep = juce::File::getSeparatorString();
    // Sorted naturally and ignoring case, the folder reads A 9, A 10, b, which are programs 0, 1
    // and 2.
    const auto a9 = writePreset (processor, "Drums" + sep + "A 9", -1.0);
    const auto a10 = writePreset (processor, "Drums" + sep + "A 10", -2.0);
    const auto b = writePreset (processor, "Drums" + sep + "b", -3.0);
    writePreset (processor, "Single" + sep + "only", -4.0);
    // A sibling folder whose name starts with the preset folder's, with presets of its own.
    const auto sibling = ".." + sep + murl::getPresetFolder().getFileName() + " Old" + sep;
    // Two presets, so that program 1 would find Snare if the sibling were wrongly taken as the
    // current folder. The expected result is that nothing loads.
    writePreset (processor, sibling + "Kick", -5.0);
    writePreset (processor, sibling + "Snare", -6.0);

    struct Case { juce::String progname; int program; juce::File expected; };
    // The folder comes from the current name and the program number picks from its sorted list.
    // Program 1 from "b" gives A 10, and program 5, beyond the three presets, lands on b. Nothing
    // loads if the pick is already current or if the folder holds a single preset.
    const Case cases[] = {
        { "Drums" + sep + "A 9", 5, b },
        { "Drums" + sep + "A 9", 0, {} },            // already the current one
        { "Drums" + sep + "b", 0, a9 },
        { "Drums" + sep + "b", 1, a10 },
        { "Drums" + sep + "gone", 1, a10 },          // a name without a file still selects its folder
        { "Single" + sep + "only", 3, {} },          // one preset in the folder: nothing happens
        { ".." + sep + ".." + sep + "Drums" + sep + "b", 0, {} }, // outside: the preset folder (Init only)
        { sibling + "Kick", 1, {} },
    };

    for (const auto& c : cases)
    {
        // One processor serves all the cases, so the record of the previous case has to go first.
        processor.loadedPresetFiles.clear();
        // Set directly, which makes the name current without loading anything. It also allows
        // names that have no file.
        processor.getParamsTree().setProperty (ids::progname, c.progname, nullptr);
        processor.loadPresetByIndex (c.program);
        SCOPED_TRACE (c.progname + " program " + juce::String (c.program));
        if (c.expected == juce::File())
            EXPECT_TRUE (processor.loadedPresetFiles.isEmpty());
        else
            EXPECT_EQ (processor.loadedPresetFiles, juce::Array<juce::File> { c.expected });
    }
}

TEST_F (PresetTest, TheNameFollowsOnlyAnAppliedPreset)
{
    TestProduct processor;
    processor.loadPresetFilesForReal = true;
    processor.initDefaultState();
    const auto preset = writePreset (processor, "Refused", -9.0);

    // A refused state must leave everything as it was. The name may change only once the state has
    // been applied, or the display would claim a preset whose values are not there.
    processor.refuseUpgrades = true;
    processor.postGuiEvent (juce::ValueTree (ids::loadprogram).setProperty (ids::filepath, preset.getFullPathName(), nullptr));
    EXPECT_EQ (processor.getParamsTree()[ids::progname].toString(), "Init");
    EXPECT_NE ((double) processor.getTrigParams()[ids::thresholdmin], -9.0);

    processor.refuseUpgrades = false;
    // The same event again, now accepted, which shows that the refusal above was the only reason
    // the name stayed.
    processor.postGuiEvent (juce::ValueTree (ids::loadprogram).setProperty (ids::filepath, preset.getFullPathName(), nullptr));
    EXPECT_EQ (processor.getParamsTree()[ids::progname].toString(), "Refused");

    // A file outside the preset folder is named by its file name.
    const auto outside = home.getFolder().getChildFile ("Elsewhere.wbx5preset");
    ASSERT_TRUE (preset.copyFileTo (outside));
    processor.postGuiEvent (juce::ValueTree (ids::loadprogram).setProperty (ids::filepath, outside.getFullPathName(), nullptr));
    EXPECT_EQ (processor.getParamsTree()[ids::progname].toString(), "Elsewhere");

    // So is one in a sibling folder whose name merely starts with the preset folder's.
    const auto presetFolder = murl::getPresetFolder();
    // The folder's path begins with the preset folder's path as text, so a comparison by
    // characters would treat the file as an inside one and cut a wrong name out of its path.
    const auto sibling = presetFolder.getSiblingFile (presetFolder.getFileName() + " Old").getChildFile ("Kick.wbx5preset");
    ASSERT_TRUE (sibling.getParentDirectory().createDirectory());
    ASSERT_TRUE (preset.copyFileTo (sibling));
    processor.postGuiEvent (juce::ValueTree (ids::loadprogram).setProperty (ids::filepath, sibling.getFullPathName(), nullptr));
    EXPECT_EQ (processor.getParamsTree()[ids::progname].toString(), "Kick");
}

TEST_F (PresetTest, HostsSeeFolderSeparatorsAsBars)
{
    TestProduct processor;
    const auto sep = juce::File::getSeparatorString();
    processor.getParamsTree().setProperty (ids::progname, "Drums" + sep + "Kick", nullptr);
    EXPECT_EQ (processor.getProgramName (0), "Drums|Kick");
    // The way back: the bar a host sends becomes the platform's separator, so the stored name
    // again works as a path below the preset folder.
    processor.changeProgramName (0, "Toms|Floor");
    EXPECT_EQ (processor.getParamsTree()[ids::progname].toString(), "Toms" + sep + "Floor");

    // The one program always has a name: an empty one shows the Init preset's.
    processor.changeProgramName (0, {});
    // The stored name stays empty; "Init" is supplied only when the host asks.
    EXPECT_EQ (processor.getParamsTree()[ids::progname].toString(), "");
    EXPECT_EQ (processor.getProgramName (0), "Init");
}

TEST_F (PresetTest, ExportingInitChangesTheReferenceState)
{
    TestProduct processor;
    processor.loadPresetFilesForReal = true;
    processor.initDefaultState();
    processor.getTrigParams().setProperty (ids::thresholdmin, -11.0, nullptr);
    // Exporting to the Init file's own path is what makes this more than an ordinary export: the
    // processor must also take the new state as its reference at once, without loading the file
    // again.
    processor.postGuiEvent (juce::ValueTree (ids::exportprogram)
                                .setProperty (ids::filepath, murl::PluginProcessor::getInitPresetFile().getFullPathName(), nullptr));
    // The reference is a whole state tree, so the parameter sits under trig and then params. A
    // missing node would give an invalid tree whose threshold reads as 0, which fails the check.
    const auto reference = processor.getInitState().getChildWithName (ids::trig).getChildWithName (ids::params);
    EXPECT_EQ ((double) reference[ids::thresholdmin], -11.0);
}
} // namespace
