/*
 * Runs the sample list edits on trees written in a short text notation and compares the printed
 * result with the expected text. In that notation a name is a layer, brackets enclose a group, and
 * a star marks the node before it as selected. Tests that pass an undo manager open a transaction
 * after building the list, so a single undo has to bring back the starting text. The remaining
 * tests cover collecting layers, looking up labels, creating nodes and setting the selection.
 */
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "support/SampleListNotation.h"

#include <gtest/gtest.h>

using drumvex3::test::parseList;
using drumvex3::test::printList;
namespace ids = murl::ids;

namespace
{
// Keeps the order of the layers, so comparing the result also checks the order in which they were
// collected. A layer without a label yields an empty string.
std::vector<std::string> labelsOf (const std::vector<juce::ValueTree>& layers)
{
    std::vector<std::string> labels;
    for (const auto& layer : layers)
        labels.push_back (layer[ids::label].toString().toStdString());
    return labels;
}
} // namespace

//==============================================================================
TEST (SampleListGrouping, GroupsAndUngroupsTheSelectedLayers)
{
    struct Row
    {
        const char* what;
        std::string before;
        int mode;
        std::string after;
    };

    // Mode -1 ungroups; modes from 0 up group the selected layers. The new group stands where the
    // first selected layer or its old group was, and groups left with fewer than two members
    // dissolve. In "a [ b c* ] d" the new group holding c goes in front of the old one holding b;
    // each has one member, so both dissolve and leave "a c* b d". When the selection is exactly
    // one whole group, grouping leaves that group as it is.
    const std::vector<Row> rows {
        { "one selected layer alone: grouped and dissolved again", "a b* c", 1, "a b* c" },
        { "two layers at 3 and 5 of six", "l0 l1 l2 l3* l4 l5*", 0, "l0 l1 l2 [ l3* l5* ]* l4" },
        { "exactly all members of a group", "a [ b* c* ] d", 2, "a [ b* c* ] d" },
        { "exactly all members of a group of three", "[ a* b* c* ] d", 1, "[ a* b* c* ] d" },
        { "ungroup both members of a group at index 2", "a b [ c* d* ] e", -1, "a b c* d* e" },
        { "the first of two members: both groups dissolve", "a [ b* c ] d", 1, "a b* c d" },
        { "the second of two members: the grouped one first", "a [ b c* ] d", 1, "a c* b d" },
        { "two of a group of three", "[ a* b c* ]", 0, "[ a* c* ]* b" },
        { "ungroup part of a group", "a [ b* c d* ] e", -1, "a b* d* c e" },
        { "ungroup top-level layers only", "a* b*", -1, "a* b*" },
        { "layers from two groups and the top level", "[ a* b ] c* [ d e* ]", 3, "[ a* c* e* ]* b d" },
        { "a top-level layer and a whole group", "a* [ b* c* ] d", 0, "[ a* b* c* ]* d" },
        { "nothing selected changes nothing, not even empty groups", "a [ ] [ b ] c", 1, "a [ ] [ b ] c" },
        { "ungroup with nothing selected", "[ a b ] [ ]", -1, "[ a b ] [ ]" },
        { "ungroup with only the group selected moves nothing", "a [ b c ]* d", -1, "a [ b c ]* d" },
        { "small groups elsewhere dissolve too", "a* [ ] b* [ c ]", 0, "[ a* b* ]* c" },
    };

    for (const auto& row : rows)
    {
        for (const bool withUndo : { false, true })
        {
            juce::UndoManager undoManager;
            auto list = parseList (row.before);
            // A ValueTree is a handle to shared data, so a plain copy would change along with the
            // list. createCopy makes an independent deep copy that keeps the starting state.
            const auto original = list.createCopy();
            // undo() reverts one whole transaction. Opening it here puts all steps of the edit
            // into the same one, so the single undo() below must revert them together.
            undoManager.beginNewTransaction();

            murl::groupSelectedLayers (list, row.mode, withUndo ? &undoManager : nullptr);
            EXPECT_EQ (printList (list), row.after) << row.what << (withUndo ? " (with undo)" : "");

            if (withUndo)
            {
                // The whole edit is one undoable sequence.
                undoManager.undo();
                EXPECT_EQ (printList (list), row.before) << row.what << " (undone)";
                // The printed text shows only part of a tree. This compares all properties and
                // children, so a leftover or lost property is found even where the text matches.
                EXPECT_TRUE (list.isEquivalentTo (original)) << row.what << " (undone)";
            }
            else
            {
                EXPECT_FALSE (undoManager.canUndo()) << row.what;
            }
        }
    }
}

TEST (SampleListGrouping, NewGroupCarriesTheModeAndTheLabel)
{
    for (const int mode : { 0, 1, 2, 3 })
    {
        // Both layers are selected and nothing else is in the list, so the new group must end up
        // as the only top-level node.
        auto list = parseList ("a* b*");
        murl::groupSelectedLayers (list, mode, nullptr);
        ASSERT_EQ (list.getNumChildren(), 1);
        const auto group = list.getChild (0);
        EXPECT_TRUE (group.hasType (ids::sgroup));
        EXPECT_EQ ((int) group[ids::sgroupmode], mode);
        EXPECT_EQ (group[ids::label].toString(), "Group");
    }
}

TEST (SampleListGrouping, DissolveSmallGroups)
{
    // A group with no member disappears, and a group with one member is replaced by that member in
    // the same place. In the first row b and e move up to the top level, both empty groups vanish,
    // and the pair c d stays grouped. The third row shows that a member keeps its own selection
    // while its group's selection is lost.
    const std::vector<std::pair<std::string, std::string>> rows {
        { "[ ] a [ b ] [ c d ] [ ] [ e ]", "a b [ c d ] e" },
        { "[ ]", "" },
        { "[ a* ]* [ b ]", "a* b" },
        { "a b", "a b" },
        { "", "" },
    };
    for (const auto& [before, after] : rows)
    {
        juce::UndoManager undoManager;
        auto list = parseList (before);
        undoManager.beginNewTransaction();
        murl::dissolveSmallGroups (list, &undoManager);
        EXPECT_EQ (printList (list), after) << before;
        undoManager.undo();
        EXPECT_EQ (printList (list), before) << before << " (undone)";
    }
}

//==============================================================================
TEST (SampleListLayers, CollectLayersInTreeOrder)
{
    // The group is selected but its member b is not, which separates a layer's own selection from
    // that of its group.
    auto list = parseList ("a* [ b c* ]* d");
    list.getChild (1).appendChild (juce::ValueTree (ids::filter), nullptr); // no layer
    list.appendChild (juce::ValueTree (ids::synth1).setProperty (ids::label, "s", nullptr), nullptr);
    list.appendChild (juce::ValueTree (ids::input).setProperty (ids::label, "i", nullptr).setProperty (ids::selected, true, nullptr), nullptr);
    list.appendChild (juce::ValueTree (ids::params).setProperty (ids::label, "not a layer", nullptr), nullptr);

    // The vector starts with an unrelated node, so a function that only appended would return one
    // entry too many.
    std::vector<juce::ValueTree> layers { juce::ValueTree (ids::sample) }; // emptied first
    // The six are the four parsed layers plus the synth and the input node. The filter inside the
    // group, the params node and the group itself do not count.
    EXPECT_EQ (murl::collectLayers (list, layers, false), 6);
    EXPECT_EQ (labelsOf (layers), (std::vector<std::string> { "a", "b", "c", "d", "s", "i" }));

    // Only the layers' own "selected" counts, not their group's.
    EXPECT_EQ (murl::collectLayers (list, layers, true), 3);
    EXPECT_EQ (labelsOf (layers), (std::vector<std::string> { "a", "c", "i" }));

    // The collected trees are the list's own nodes.
    layers.front().setProperty (ids::gain, 1, nullptr);
    // The property was set through the collected handle. Finding it in the list shows that both
    // refer to the same node, so callers can edit layers through the collected vector.
    EXPECT_TRUE (list.getChild (0).hasProperty (ids::gain));

    EXPECT_EQ (murl::collectLayers ({}, layers, false), 0);
    EXPECT_TRUE (layers.empty());
}

TEST (SampleListLayers, IsLayerLabelUsed)
{
    const auto list = parseList ("Kick [ Snare Rim ]");
    const std::vector<std::pair<const char*, bool>> rows {
        { "Kick", true },
        { "Rim", true },     // inside a group
        { "kick", false },   // letter case counts
        { "Kick ", false },
        { "Sn", false },
        { "Group", false },  // a group's label is no layer's label
        { "", false },
    };
    for (const auto& [label, used] : rows)
        EXPECT_EQ (murl::isLayerLabelUsed (list, label), used) << label;

    EXPECT_FALSE (murl::isLayerLabelUsed (parseList (""), "Kick"));
}

TEST (SampleListLayers, CreateSampleNode)
{
    const auto withPath = murl::createSampleNode ("Snare 2", "/samples/snare 2.wav");
    EXPECT_TRUE (withPath.hasType (ids::sample));
    EXPECT_FALSE (withPath.getParent().isValid());
    EXPECT_EQ (withPath[ids::label].toString(), "Snare 2");
    EXPECT_EQ (withPath[ids::filepath].toString(), "/samples/snare 2.wav");
    // The exact count makes sure that no further property, such as a default value, is written to
    // a new node.
    EXPECT_EQ (withPath.getNumProperties(), 2);

    const auto withoutPath = murl::createSampleNode ("Rec 1", {});
    // With an empty path the property is left out altogether, not stored as an empty text.
    EXPECT_FALSE (withoutPath.hasProperty (ids::filepath));
    EXPECT_EQ (withoutPath.getNumProperties(), 1);
}

//==============================================================================
TEST (SampleListSelection, SetAllSelectedExcept)
{
    struct Row
    {
        const char* what;
        std::string before;
        bool value;
        int skipIndex; // index of the top-level node to skip, -1 for none
        std::string after;
        int changed;
    };
    // The count covers only nodes whose selection really changes, and groups count like layers.
    // Deselecting "a* [ b c* ]* d" changes a, c and the group, which makes 3, while b and d were
    // already off. Skipping a group also skips its members, so b stays selected in the fourth row.
    const std::vector<Row> rows {
        { "deselect all", "a* [ b c* ]* d", false, -1, "a [ b c ] d", 3 },
        { "select all", "a* [ b c* ] d", true, -1, "a* [ b* c* ]* d*", 3 },
        { "only the skipped layer was selected", "a b* c", false, 1, "a b* c", 0 },
        { "the skipped group's members are not visited", "a [ b* c ] d*", false, 1, "a [ b* c ] d", 1 },
        { "select all but one", "a b c", true, 2, "a* b* c", 2 },
        { "nothing to change", "a [ b ]", false, -1, "a [ b ]", 0 },
    };

    for (const auto& row : rows)
    {
        juce::UndoManager undoManager;
        auto list = parseList (row.before);
        // getChild returns a handle to the list's own node, so the node to skip is named by
        // identity. The invalid tree used for -1 matches no node in the list.
        const auto skip = row.skipIndex >= 0 ? list.getChild (row.skipIndex) : juce::ValueTree();
        undoManager.beginNewTransaction();
        EXPECT_EQ (murl::setAllSelectedExcept (list, row.value, &undoManager, skip), row.changed) << row.what;
        EXPECT_EQ (printList (list), row.after) << row.what;
        undoManager.undo();
        EXPECT_EQ (printList (list), row.before) << row.what << " (undone)";
    }
}

TEST (SampleListSelection, SetAllSelectedExceptGoesTwoLevelsDownWhateverTheTypes)
{
    // A layer's own children (filter, envelope) are the second level; a group
    // member's children are the third and are not reached.
    auto list = parseList ("a [ b ]");
    auto filter = juce::ValueTree (ids::filter);
    list.getChild (0).appendChild (filter, nullptr);
    auto memberFilter = juce::ValueTree (ids::filter);
    list.getChild (1).getChild (0).appendChild (memberFilter, nullptr);

    // The four are a, its filter, the group and the member b. The member's filter lies one level
    // deeper and gets no property at all.
    EXPECT_EQ (murl::setAllSelectedExcept (list, true, nullptr, {}), 4);
    EXPECT_TRUE ((bool) filter[ids::selected]);
    EXPECT_FALSE (memberFilter.hasProperty (ids::selected));

    // The skipped node may also be a grandchild.
    EXPECT_EQ (murl::setAllSelectedExcept (list, false, nullptr, filter), 3);
    EXPECT_TRUE ((bool) filter[ids::selected]);

    // An invalid list is accepted and reports no changes.
    EXPECT_EQ (murl::setAllSelectedExcept ({}, true, nullptr, {}), 0);
}
