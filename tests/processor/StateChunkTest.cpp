/*
 * Checks how a processor writes its state into a chunk and how it takes one back. The tests get a
 * chunk from `getStateInformation` or build one as a tree, in some cases alter it, and hand it to
 * `setStateInformation` or load it as a preset file. They then compare the processor's trees, its
 * undo history and the disk with what a load may change. Each test calls `initDefaultState` first,
 * so that later values differ from a known start.
 */
#include "support/TestProduct.h"

#include "processor/DataFolder.h"
#include "processor/PresetFiles.h"
#include "processor/StateStream.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using StateChunkTest = FreshHomeTest;

// Parses a chunk without loading it into a processor, so a test sees what was stored before a load
// fills in or drops anything. A tree that is not valid means the reader refused the bytes.
juce::ValueTree readChunk (const juce::MemoryBlock& chunk)
{
    return murl::readStateTree (chunk.getData(), chunk.getSize());
}

TEST_F (StateChunkTest, SavedStatesCarryTheStampAndNoRunTimeValues)
{
    TestProduct processor;
    processor.initDefaultState();
    // Brings the instance into use before saving, so that the run-time properties checked below
    // are not missing merely because the instance was idle.
    processor.prepareToPlay (48000.0, 256);
    processor.editorOpened();
    processor.getParamsTree().setProperty (ids::timestamp, 1234, nullptr);
    // A ValueTree keeps properties and children apart, so the same identifier is set as both; the
    // save has to leave out each of them.
    processor.getTrigParams().setProperty (ids::vd, juce::MemoryBlock (16, true), nullptr);
    processor.getTrigParams().appendChild (juce::ValueTree (ids::vd), nullptr);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto saved = readChunk (chunk);
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ (saved[ids::magic].toString(), "Drumvex3");
    EXPECT_EQ (saved[ids::version].toString(), "3.5.1");
    EXPECT_EQ (saved[ids::pluginversion].toString(), "3.7.5");
    // These two subtrees are kept out on the way in as well, as the last test checks.
    EXPECT_FALSE (saved.getChildWithName (ids::globalparams).isValid());
    EXPECT_FALSE (saved.getChildWithName (ids::guievents).isValid());

    const auto params = saved.getChildWithName (ids::params);
    for (const auto& property : { ids::samplerate, ids::wrappertype, ids::numinch, ids::numoutch, ids::editorsopen,
                                  ids::timestamp, ids::presetundotimestamp })
        EXPECT_FALSE (params.hasProperty (property)) << property.toString();
    const auto trigParams = saved.getChildWithName (ids::trig).getChildWithName (ids::params);
    EXPECT_FALSE (trigParams.hasProperty (ids::vd));
    EXPECT_FALSE (trigParams.getChildWithName (ids::vd).isValid());

    // Run-time values do not make two saves of the same settings differ.
    processor.getParamsTree().setProperty (ids::timestamp, 99, nullptr);
    // Comparing the blocks compares every byte, so the order in which properties are written
    // counts as well as their values.
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    EXPECT_EQ (again, chunk);
}

TEST_F (StateChunkTest, ASettingTheChunkLacksTakesItsDefault)
{
    TestProduct processor;
    processor.initDefaultState();
    // Differs from the default of 50, so the check can tell a reset from a merge: merging the
    // partial chunk over the current values would leave 500 here.
    processor.getTrigParams().setProperty (ids::holdtime, 500.0, nullptr);

    juce::ValueTree partial (ids::plugindata);
    partial.setProperty (ids::magic, "Drumvex3", nullptr);
    juce::ValueTree trig (ids::trig), params (ids::params);
    params.setProperty (ids::thresholdmin, -12.0, nullptr);
    trig.appendChild (params, nullptr);
    partial.appendChild (trig, nullptr);
    juce::MemoryBlock chunk;
    {
        // The stream must be destroyed before the chunk is used, because only then is the block
        // trimmed from its spare capacity to the bytes written.
        juce::MemoryOutputStream out (chunk, false);
        partial.writeToStream (out);
    }

    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -12.0);
    EXPECT_EQ ((double) processor.getTrigParams()[ids::holdtime], 50.0) << "the default, not the value before the load";
}

TEST_F (StateChunkTest, ForeignOrRefusedStatesChangeNothing)
{
    TestProduct processor;
    processor.initDefaultState();
    processor.getUndoManager().beginNewTransaction();
    // Goes through the undo manager so that there is a history which a wrongly accepted load would
    // clear.
    processor.getTrigParams().setProperty (ids::thresholdmin, -20.0, &processor.getUndoManager());
    // A deep copy is needed: a plain ValueTree assignment shares the same data and would match
    // whatever happened to it.
    const auto before = processor.getRootTree().createCopy();

    juce::MemoryBlock valid;
    processor.getStateInformation (valid);

    // Differs from a valid chunk in its magic alone, so nothing else can be the ground for
    // refusing it.
    auto otherProduct = readChunk (valid);
    otherProduct.setProperty (ids::magic, "Another", nullptr);
    juce::MemoryBlock foreign;
    {
        juce::MemoryOutputStream out (foreign, false);
        otherProduct.writeToStream (out);
    }
    const juce::String upperXml ("<?XML version=\"1.0\"?><plugindata magic=\"Drumvex3\"/>");

    processor.setStateInformation (foreign.getData(), (int) foreign.getSize());
    processor.setStateInformation (upperXml.toRawUTF8(), (int) upperXml.getNumBytesAsUTF8());
    processor.setStateInformation (nullptr, 0);
    // Set only now, so that the three states before it are refused on their own account. The chunk
    // loaded next was saved from these same settings and could leave equal values behind; the
    // `canUndo` check is what tells a refusal from a restore.
    processor.refuseUpgrades = true;
    processor.setStateInformation (valid.getData(), (int) valid.getSize());

    EXPECT_TRUE (processor.getRootTree().isEquivalentTo (before));
    EXPECT_TRUE (processor.getUndoManager().canUndo()) << "the history stays";
}

TEST_F (StateChunkTest, HostRestoreClearsTheHistoryAndAPresetLoadKeepsIt)
{
    TestProduct processor;
    processor.initDefaultState();

    processor.getTrigParams().setProperty (ids::thresholdmin, -6.0, nullptr);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    // Moves the setting away from the saved -6, so that the restore has something visible to do.
    processor.getTrigParams().setProperty (ids::thresholdmin, -30.0, nullptr);

    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -6.0);
    EXPECT_FALSE (processor.getUndoManager().canUndo()) << "a host restore cannot be undone";

    // The same bytes as a preset, loaded while the instance is bypassed.
    processor.getTrigParams().setProperty (ids::thresholdmin, -30.0, nullptr);
    processor.getParamsTree().setProperty (ids::bypass, true, nullptr);
    // The bypass is set in the tree and in the host parameter alike, after the chunk was saved, so
    // the preset carries no trace of it.
    processor.getHostParam (TestProduct::bypassSlot)->setValue (1.0f);
    const auto preset = murl::getPresetFolder().getChildFile ("Kick.wbx5preset");
    ASSERT_TRUE (preset.replaceWithData (chunk.getData(), chunk.getSize()));
    processor.loadPresetFilesForReal = true;
    // Starts a transaction for the load alone. The -30 above was set without the undo manager, so
    // one undo takes back the load and returns to that value.
    processor.getUndoManager().beginNewTransaction();
    // The load is complete when this call returns: the checks follow with no message loop in
    // between.
    processor.postGuiEvent (juce::ValueTree (ids::loadprogram).setProperty (ids::filepath, preset.getFullPathName(), nullptr));

    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -6.0);
    EXPECT_EQ (processor.getParamsTree()[ids::progname].toString(), "Kick");
    EXPECT_TRUE ((bool) processor.getParamsTree()[ids::bypass]) << "a preset never changes the bypass state";
    // Saved chunks leave this property out, so its value cannot have come from the preset's bytes.
    EXPECT_GT ((juce::int64) processor.getParamsTree()[ids::presetundotimestamp], 0);
    ASSERT_TRUE (processor.getUndoManager().canUndo());
    processor.getUndoManager().undo();
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -30.0) << "the load is undoable";
}

TEST_F (StateChunkTest, CommandsAndSharedSettingsInsideAStateAreNotApplied)
{
    TestProduct processor;
    processor.initDefaultState();
    const auto target = home.getFolder().getChildFile ("written-by-a-hostile-state.wbx5preset");

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    // Starts from a chunk the processor would accept, so that only the two added subtrees are
    // under test.
    auto hostile = readChunk (chunk);
    juce::ValueTree events (ids::guievents), settings (ids::globalparams);
    // The command names a file that does not exist yet, so its appearance would show that the
    // command ran.
    events.appendChild (juce::ValueTree (ids::exportprogram).setProperty (ids::filepath, target.getFullPathName(), nullptr), nullptr);
    settings.setProperty (ids::guiscale, 400.0, nullptr);
    hostile.appendChild (events, nullptr);
    hostile.appendChild (settings, nullptr);
    chunk.reset();
    {
        juce::MemoryOutputStream out (chunk, false);
        hostile.writeToStream (out);
    }

    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FALSE (target.exists());
    EXPECT_NE ((double) processor.getGlobalParamsTree()[ids::guiscale], 400.0);
    // The event must not stay in the tree either, where it could still be acted on after the load.
    EXPECT_EQ (processor.getGuiEventsTree().getNumChildren(), 0);
}
} // namespace
