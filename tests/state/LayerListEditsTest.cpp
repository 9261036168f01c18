/*
 * Runs the edits of the layer list on small trees: moving and grouping by drop, ungrouping,
 * renaming, and the numbers that stand for a preview. A row gives the list as text, parseList()
 * builds the tree, the edit changes it in place, and printList() turns it back into text for the
 * comparison. The drop tests hand one UndoManager to the whole edit and expect a single undo to
 * bring the first text back. Nodes are looked up before the edit starts, so the names in a row
 * refer to the list as it was.
 */
#include "state/Identifiers.h"
#include "state/LayerListEdits.h"
#include "support/SampleListNotation.h"

#include <gtest/gtest.h>

#include <optional>

using drumvex3::test::parseList;
using drumvex3::test::printList;

namespace
{
/** The node a test names: "#i" the list's entry at index i (a group), else the layer of that label. */
juce::ValueTree findNode (const juce::ValueTree& list, const std::string& name)
{
    // The name must not be empty, and "#" must be followed by a number, or std::stoi throws. "#1"
    // in "a [ b c ] d" is the group, since the index counts top-level entries from 0.
    return name.front() == '#' ? list.getChild (std::stoi (name.substr (1))) : drumvex3::test::layerLabelled (list, name);
}

// Collects the nodes in the order of the names, which is also the order the edits have to keep. A
// ValueTree refers to a shared node, so the results still point at the same layers after these
// have moved.
std::vector<juce::ValueTree> findNodes (const juce::ValueTree& list, const std::vector<std::string>& names)
{
    std::vector<juce::ValueTree> nodes;
    for (const auto& name : names)
        nodes.push_back (findNode (list, name));
    return nodes;
}

/** A list in the notation of parseList() in which a layer labelled "s<n>" has "storage" n. */
juce::ValueTree parseListWithSounds (const std::string& text)
{
    auto list = parseList (text);
    // Taking the layer by value is enough: the copy refers to the same node, so the property lands
    // in the list.
    const auto giveSound = [] (juce::ValueTree layer)
    {
        const auto label = layer[murl::ids::label].toString();
        // "s12" gets storage 12, while "n" or "syn" gets none and so stands for a layer without a
        // sound.
        if (label.startsWithChar ('s') && label.substring (1).containsOnly ("0123456789"))
            layer.setProperty (murl::ids::storage, label.substring (1).getIntValue(), nullptr);
    };
    for (auto entry : list)
    {
        giveSound (entry);
        for (auto member : entry)
            giveSound (member);
    }
    return list;
}
} // namespace

TEST (LayerListDrops, MovesIntoTheTargetAtTheDropIndexThenSmallGroupsDissolve)
{
    struct Row
    {
        const char* what;
        std::string before;
        std::string target; // "list" or "#i"
        std::vector<std::string> dropped;
        int insertIndex;
        std::string after;
    };
    // The insert index counts the target's entries before anything is taken out. For "a b c" with
    // a dropped at 2, removing a shifts the place to 1 and gives "b a c". Layers that come from
    // outside the target, as a and d in the fourth row, shift nothing.
    const std::vector<Row> rows {
        { "two layers to the end keep their order", "a b c d", "list", { "a", "b" }, 4, "c d a b" },
        { "two layers to the top", "a b c d", "list", { "c", "d" }, 0, "c d a b" },
        { "one layer down by one", "a b c", "list", { "a" }, 2, "b a c" },
        { "top-level layers into a group at its index", "a [ b c ] d", "#1", { "a", "d" }, 1, "[ b a d c ]" },
        { "out of a group that keeps one: the group goes", "[ a b ] c", "list", { "a" }, 2, "b c a" },
        { "all out of a group: the group goes", "[ a b ] c", "list", { "a", "b" }, 2, "c a b" },
        { "a selected group moves with its members", "[ a* b* ]* c", "list", { "#0", "a", "b" }, 2, "c [ a* b* ]*" },
        { "a group into itself stays, the others move", "[ a b ] c", "#0", { "#0", "c" }, 0, "[ c a b ]" },
    };

    for (const auto& row : rows)
    {
        juce::UndoManager undoManager;
        auto list = parseList (row.before);
        auto target = row.target == "list" ? list : findNode (list, row.target);

        // When a group is dropped together with its own members, they must stay inside it: "#0", a
        // and b move as one entry.
        murl::moveNodesInto (target, findNodes (list, row.dropped), row.insertIndex, &undoManager);
        murl::dissolveSmallGroups (list, &undoManager);
        EXPECT_EQ (printList (list), row.after) << row.what;

        // No new transaction is begun between the move and the dissolving, so one undo has to
        // revert both.
        undoManager.undo();
        EXPECT_EQ (printList (list), row.before) << row.what << " (undone)";
    }
}

TEST (LayerListDrops, LayersDroppedOnALayerMakeARandomGroupAtItsPlace)
{
    struct Row
    {
        const char* what;
        std::string before;
        std::string layer;
        std::vector<std::string> dropped;
        std::string after;
    };
    // The new group takes the place of the layer dropped on. In the second row b leaves [ b c ]
    // for d, and c, left alone, returns to the top level. A dropped group is not nested: its
    // members are taken and the emptied group goes.
    const std::vector<Row> rows {
        { "the layer first, then the dropped ones in order", "a b c d", "c", { "a", "d" }, "b [ c a d ]" },
        { "a member taken from a two-member group dissolves it", "a [ b c ] d", "d", { "b" }, "a c [ d b ]" },
        { "a dropped group stays out, its members come", "[ a* b* ]* c", "c", { "#0", "a", "b" }, "[ c a* b* ]" },
        { "nothing dropped: a group of one dissolves", "a b", "b", {}, "a b" },
    };

    for (const auto& row : rows)
    {
        juce::UndoManager undoManager;
        auto list = parseList (row.before);

        // The 0 is the mode of the new group, read back as sgroupmode below.
        const auto group = murl::groupLayersByDrop (findNode (list, row.layer), findNodes (list, row.dropped), 0, &undoManager);
        EXPECT_EQ (printList (list), row.after) << row.what;
        // With nothing dropped the group of one has dissolved again and has no parent, so there
        // are no group properties to check.
        if (group.getParent().isValid())
        {
            EXPECT_EQ ((int) group[murl::ids::sgroupmode], 0) << row.what;
            EXPECT_EQ (group[murl::ids::label].toString(), "Group") << row.what;
        }

        undoManager.undo();
        EXPECT_EQ (printList (list), row.before) << row.what << " (undone)";
    }
}

TEST (LayerListGroupMenu, UngroupActsOnTheRowsGroupAndEverySelectedGroup)
{
    struct Row
    {
        const char* what;
        std::string before;
        int group;
        std::string after;
    };
    const std::vector<Row> rows {
        { "an unselected row and a selected group", "[ a b ] [ c d ]* e", 0, "a b c d e" },
        { "a selected row and another selected group", "[ a b ]* [ c d ] [ e f ]*", 0, "a b [ c d ] e f" },
        { "the one group alone", "x [ a b ] [ c d ]", 1, "x a b [ c d ]" },
    };

    for (const auto& row : rows)
    {
        auto list = parseList (row.before);
        const auto group = list.getChild (row.group);
        // Only the row's group is passed in, so the other selected groups have to be found through
        // its parent; the group must still be in the list at this point.
        murl::ungroupGroups (list, murl::groupsActedOnWith (group), nullptr);
        EXPECT_EQ (printList (list), row.after) << row.what;
    }
}

TEST (LayerListGroupMenu, ARenameReachesEverySelectedGroup)
{
    auto list = parseList ("[ a b ]* [ c d ] [ e f ]* [ g h ]*");
    murl::renameSelectedGroups (list, "Toms", nullptr);
    std::vector<juce::String> labels;
    for (const auto& group : list)
        labels.push_back (group[murl::ids::label].toString());
    // The second group is not selected and keeps the label it got from parseList().
    EXPECT_EQ (labels, (std::vector<juce::String> { "Toms", "Group", "Toms", "Toms" }));
}

TEST (LayerListPreviews, ValuesOfTheSelectionGroupsAndLayers)
{
    struct Row
    {
        const char* what;
        std::string list;
        std::vector<int> values;
    };
    // A layer is previewed by its storage number, 0 included, and a group by a negative number: -1
    // for the first group that has members, -2 for the second. In the fourth row the groups give
    // -1 and -2, then s7 and s4 follow; s2 and s3 add nothing because their selected group already
    // plays them.
    const std::vector<Row> rows {
        { "an empty first group is not counted", "[ ] [ s1* ]*", { -1 } },
        { "a top-level layer plays its sound", "s4 s5*", { 5 } },
        { "a selected member of an unselected group plays alone", "s0* s1 [ s2* s3 ]", { 0, 2 } },
        { "groups first, then layers, in list order", "s7* [ s2* s3* ]* s4* [ s5 s6 ]*", { -1, -2, 7, 4 } },
        { "a layer without sound posts nothing", "n* s1*", { 1 } },
        { "everything selected: each group and top-level layer once", "s0* [ s1* s2* ]* s3* [ s4* s5* ]*", { -1, -2, 0, 3 } },
        { "nothing selected", "s1 [ s2 s3 ]", {} },
    };
    for (const auto& row : rows)
        EXPECT_EQ (murl::selectionPreviewValues (parseListWithSounds (row.list)), row.values) << row.what;

    const auto list = parseListWithSounds ("[ ] [ s1 ] n [ s2 s3 ] s4");
    // Groups are numbered here without regard to selection. The empty group gets no value and uses
    // up no number, so [ s1 ] is -1 and [ s2 s3 ] is -2.
    const std::vector<std::optional<int>> expected { std::nullopt, -1, std::nullopt, -2, 4 };
    for (int i = 0; i < list.getNumChildren(); ++i)
    {
        const auto entry = list.getChild (i);
        const auto value = entry.hasType (murl::ids::sgroup) ? murl::groupPreviewValue (entry) : murl::layerPreviewValue (entry);
        EXPECT_EQ (value, expected[(size_t) i]) << "entry " << i;
    }
    // The group holds a layer, so the empty result comes from having no list to be counted in, not
    // from being empty.
    auto unlisted = murl::createSampleGroup (0);
    unlisted.appendChild (juce::ValueTree (murl::ids::sample), nullptr);
    EXPECT_EQ (murl::groupPreviewValue (unlisted), std::nullopt) << "a group outside a list";
}
