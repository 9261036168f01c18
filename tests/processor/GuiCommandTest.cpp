/*
 * Tests the command channel: a node appended to the "guievents" tree is run during the append and
 * then removed. TestProduct logs each command's type and the preset files it is told to load, and
 * its onGuiCommand hook lets a test look in while a command runs, with fallBack() continuing to
 * the normal handling. Since all this happens inside postGuiEvent(), results are checked right
 * after it without pumping messages. Exports report back through properties set on the command
 * node itself.
 */
#include "support/TestProduct.h"

#include "processor/DataFolder.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using GuiCommandTest = FreshHomeTest;

juce::ValueTree command (const juce::Identifier& type, const juce::String& filePath = {})
{
    juce::ValueTree node (type);

    // An empty path leaves the property out altogether, which is how the tests below post a
    // command without a path.
    if (filePath.isNotEmpty())
        node.setProperty (ids::filepath, filePath, nullptr);

    return node;
}

TEST_F (GuiCommandTest, ACommandRunsOnceDuringTheAppendAndLeavesNoTrace)
{
    TestProduct processor;
    const auto preset = home.getFolder().getChildFile ("a.wbx5preset");
    // Stays at -1 if the hook is never called, so a command that did not run cannot pass for one
    // that saw an empty channel.
    int guiEventsSizeWhileRunning = -1;

    processor.onGuiCommand = [&] (const juce::ValueTree& c, std::function<void()> fallBack) {
        guiEventsSizeWhileRunning = processor.getGuiEventsTree().getNumChildren();
        // While it runs, the command is still a child of the channel; it is removed after the
        // handler returns.
        EXPECT_EQ (c.getParent(), processor.getGuiEventsTree());
        fallBack();
    };

    processor.postGuiEvent (command (ids::loadprogram, preset.getFullPathName()));

    EXPECT_EQ (processor.commandsRun, std::vector<juce::Identifier> { ids::loadprogram });
    EXPECT_EQ (guiEventsSizeWhileRunning, 1);
    EXPECT_EQ (processor.getGuiEventsTree().getNumChildren(), 0);
    ASSERT_EQ (processor.loadedPresetFiles.size(), 1);
    EXPECT_EQ (processor.loadedPresetFiles[0], preset);

    // Neither the append nor the removal may reach the undo history, or undoing would bring back a
    // command and run it again.
    EXPECT_FALSE (processor.getUndoManager().canUndo());
    EXPECT_EQ (processor.getUndoManager().getNumActionsInCurrentTransaction(), 0);
}

TEST_F (GuiCommandTest, AppendingDirectlyToTheChannelWorksLikePosting)
{
    TestProduct processor;
    auto channel = processor.getGuiEventsTree();

    // The channel handle refers to the same tree as the processor's, so a plain append triggers
    // the command just as postGuiEvent() does.
    channel.appendChild (command ("somethingunknown"), nullptr);

    EXPECT_EQ (processor.commandsRun, std::vector<juce::Identifier> { "somethingunknown" });
    EXPECT_EQ (channel.getNumChildren(), 0) << "an unknown command is removed without effect";
    EXPECT_TRUE (processor.loadedPresetFiles.isEmpty());
}

// What counts is that the parent is the processor's own channel, not the node's type or the
// parent's name. Nodes elsewhere are neither run nor removed.
TEST_F (GuiCommandTest, ANodeOfTheSameTypeElsewhereRunsNothing)
{
    TestProduct processor;

    auto elsewhere = command (ids::loadprogram, "/tmp/x.wbx5preset");
    processor.getTrigParams().appendChild (elsewhere, nullptr);

    // Not even under another node that happens to be called "guievents".
    juce::ValueTree fakeChannel (ids::guievents);
    processor.getTrigParams().appendChild (fakeChannel, nullptr);
    fakeChannel.appendChild (command (ids::loadprogram, "/tmp/y.wbx5preset"), nullptr);

    EXPECT_TRUE (processor.commandsRun.empty());
    EXPECT_TRUE (processor.loadedPresetFiles.isEmpty());
    EXPECT_EQ (elsewhere.getParent(), processor.getTrigParams());
}

// Commands nest like function calls: the inner one runs and is removed within the outer one's
// postGuiEvent(), while the outer node keeps its place.
TEST_F (GuiCommandTest, ACommandPostedFromACommandFinishesFirst)
{
    TestProduct processor;
    std::vector<juce::String> order;
    int outerStillInChannel = -1;

    processor.onGuiCommand = [&] (const juce::ValueTree& c, std::function<void()> fallBack) {
        if (c.hasType (ids::midipresetchange))
        {
            order.push_back ("outer begins");
            processor.postGuiEvent (command (ids::loadprogram, "/presets/kick.wbx5preset"));
            // Index 0 shows that removing the inner command took away the right node and left the
            // outer one in the channel.
            outerStillInChannel = processor.getGuiEventsTree().indexOf (c);
            // The count is 1 because the inner command has already gone and the outer one has not
            // yet.
            order.push_back ("outer ends with " + juce::String (processor.getGuiEventsTree().getNumChildren()) + " node");
        }
        else
        {
            order.push_back ("inner");
            fallBack();
        }
    };

    processor.postGuiEvent (command (ids::midipresetchange));

    EXPECT_EQ (order, (std::vector<juce::String> { "outer begins", "inner", "outer ends with 1 node" }));
    EXPECT_EQ (outerStillInChannel, 0);
    EXPECT_EQ (processor.getGuiEventsTree().getNumChildren(), 0);
    ASSERT_EQ (processor.loadedPresetFiles.size(), 1);
    EXPECT_EQ (processor.loadedPresetFiles[0].getFullPathName(), "/presets/kick.wbx5preset");
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

// The load is still requested both times, but with an empty File, so a relative path is never
// resolved against the working directory.
TEST_F (GuiCommandTest, APathThatIsNotAbsoluteLoadsNothingUsable)
{
    TestProduct processor;

    processor.postGuiEvent (command (ids::loadprogram, "relative.wbx5preset"));
    processor.postGuiEvent (command (ids::loadprogram));

    ASSERT_EQ (processor.loadedPresetFiles.size(), 2);
    EXPECT_EQ (processor.loadedPresetFiles[0], juce::File());
    EXPECT_EQ (processor.loadedPresetFiles[1], juce::File());
}

//==============================================================================
TEST_F (GuiCommandTest, ExportWritesTheCurrentState)
{
    TestProduct processor;
    processor.getTrigParams().setProperty (ids::thresholdmin, -42.0, nullptr);

    const auto target = home.getFolder().getChildFile ("Export Me.wbx5preset");
    processor.postGuiEvent (command (ids::exportprogram, target.getFullPathName()));

    ASSERT_TRUE (target.existsAsFile());
    juce::MemoryBlock expected;
    // Taken after the export, yet it must match byte for byte: the command that was in the channel
    // during the write may not show up in the file.
    processor.getStateInformation (expected);

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, expected);

    // The file is a plain binary ValueTree, so it can be read back without a processor.
    const auto readBack = juce::ValueTree::readFromData (written.getData(), written.getSize());
    EXPECT_EQ (static_cast<double> (readBack.getChildWithName (ids::trig).getChildWithName (ids::params)[ids::thresholdmin]), -42.0);

    // Writing again replaces the file and leaves no temporary beside it.
    processor.getTrigParams().setProperty (ids::thresholdmin, -6.0, nullptr);
    processor.postGuiEvent (command (ids::exportprogram, target.getFullPathName()));
    // loadFileAsData() appends to the block. Without the reset the old state would come first and
    // -42 would be read again.
    written.reset();
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (static_cast<double> (juce::ValueTree::readFromData (written.getData(), written.getSize())
                                        .getChildWithName (ids::trig).getChildWithName (ids::params)[ids::thresholdmin]),
               -6.0);
    // The target is the one file directly in this folder; a second would be a leftover of the
    // replacement.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);

    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

TEST_F (GuiCommandTest, ExportingTheInitPresetRenewsTheReferenceState)
{
    TestProduct processor;
    // Sets up the reference state before the hold time changes, so that the two differ and a
    // renewal can be seen.
    processor.finishInitialState();
    processor.getTrigParams().setProperty (ids::holdtime, 321.0, nullptr);
    ASSERT_FALSE (processor.getInitState().isEquivalentTo (processor.getRootTree()));

    // Another preset leaves the reference alone ...
    processor.postGuiEvent (command (ids::exportprogram, murl::getPresetFolder().getChildFile ("Other.wbx5preset").getFullPathName()));
    EXPECT_FALSE (processor.getInitState().isEquivalentTo (processor.getRootTree()));

    // ... the Init preset renews it.
    const auto initPath = murl::getPresetFolder().getChildFile ("Init.wbx5preset").getFullPathName();
    processor.postGuiEvent (command (ids::exportprogram, initPath));
    EXPECT_TRUE (processor.getInitState().isEquivalentTo (processor.getRootTree()))
        << "the copy is the live state, without the command that made it";
    // ValueTree's comparison operators test whether two handles share one node, while
    // isEquivalentTo() compares contents. A shared node would let later edits change the reference
    // too.
    EXPECT_NE (processor.getInitState(), processor.getRootTree()) << "a copy, not the live tree";
    EXPECT_EQ (murl::PluginProcessor::getInitPresetFile(), murl::getPresetFolder().getChildFile ("Init.wbx5preset"));
}

// Whatever the point of failure, the old bytes, the reference state and the folder must stay as
// they were, and the command must carry the reason.
TEST_F (GuiCommandTest, AnExportThatCannotBeWrittenKeepsTheOldFileAndSaysWhy)
{
    TestProduct processor;
    processor.finishInitialState();
    // This is a handle and not a copy, so the later comparisons find out whether the reference was
    // replaced by another tree.
    const auto before = processor.getInitState();

    // The Init preset and another one, each with the bytes of an older save.
    const auto init = murl::PluginProcessor::getInitPresetFile();
    const auto other = murl::getPresetFolder().getChildFile ("Other.wbx5preset");
    // The 13 bytes are the text without its terminating zero.
    const juce::MemoryBlock old ("an older save", 13);
    for (const auto& file : { init, other })
        ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The size is measured before this change, and the last check relies on it staying the same: a
    // double takes up eight bytes whatever its value.
    processor.getTrigParams().setProperty (ids::holdtime, 321.0, nullptr);
    const auto size = (juce::int64) state.getSize();

    struct Case { const char* what; juce::int64 failAt; };
    // The failures fall at the first byte, in the middle and at the very last byte, where a nearly
    // complete file could most easily be taken for a good one.
    const Case cases[] { { "no room at all", 0 }, { "room for half", size / 2 }, { "one byte short", size - 1 } };
    for (const auto& c : cases)
    {
        for (const auto& file : { init, other })
        {
            SCOPED_TRACE (juce::String (c.what) + " " + file.getFileName());
            const auto written = postOntoAFullDisk (processor, command (ids::exportprogram, file.getFullPathName()), c.failAt);
            EXPECT_FALSE (written);
            EXPECT_EQ (written.reason, "the disk is full");

            juce::MemoryBlock kept;
            // The block is new in each round, so it holds this file's bytes and nothing from the
            // round before.
            ASSERT_TRUE (file.loadFileAsData (kept));
            EXPECT_EQ (kept, old);
            EXPECT_EQ (processor.getInitState(), before) << "a failed save of Init leaves the reference";
        }
    }
    // The two older saves are all that is left after six failed exports.
    EXPECT_EQ (murl::getPresetFolder().getNumberOfChildFiles (juce::File::findFiles), 2) << "no temporary file stays";

    const auto missing = home.getFolder().getChildFile ("no such folder").getChildFile ("x.wbx5preset");
    // The handle is kept because the command leaves the channel during the post, and the answer is
    // then read from the node's properties.
    auto intoNowhere = command (ids::exportprogram, missing.getFullPathName());
    processor.postGuiEvent (intoNowhere);
    EXPECT_EQ (intoNowhere[ids::reason].toString(), "the folder does not exist");
    // A command without a path must also be answered with a failure and removed, not left in the
    // channel.
    auto withoutPath = command (ids::exportprogram);
    processor.postGuiEvent (withoutPath);
    EXPECT_FALSE ((bool) withoutPath[ids::written]);

    EXPECT_FALSE (missing.exists());
    EXPECT_EQ (processor.getGuiEventsTree().getNumChildren(), 0);
    EXPECT_EQ (processor.getInitState(), before);

    // With room again the same command writes and says so.
    auto written = command (ids::exportprogram, other.getFullPathName());
    processor.postGuiEvent (written);
    EXPECT_TRUE ((bool) written[ids::written]);
    // Success leaves the reason empty, so a reader can tell the outcomes apart by either property.
    EXPECT_EQ (written[ids::reason].toString(), "");
    EXPECT_EQ (other.getSize(), size);
}
} // namespace
