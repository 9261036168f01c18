/*
 * Covers two operations on the selected layers: sorting them among the places they already occupy,
 * and gathering them into new groups. The list tests compare printed text for the result and the
 * whole tree for undo, which also covers properties the notation leaves out. The level test works
 * on a flat vector of layers and the order of indices computed for it. The group builder is
 * checked in parts too: the text gives a count, the count gives sizes, and the sizes shape the
 * groups.
 */
#include "state/Identifiers.h"
#include "state/LayerSorting.h"
#include "state/SampleListOperations.h"
#include "support/NonFiniteValues.h"
#include "support/SampleListNotation.h"

#include <gtest/gtest.h>

#include <climits>

using drumvex3::test::layerLabelled;
using drumvex3::test::notANumber;
using drumvex3::test::parseList;
using drumvex3::test::printList;
namespace ids = murl::ids;
using Mode = murl::LayerSortMode;

//============================================================================== slots
TEST (LayerSorting, SortsTheSelectedLayersInTheirOwnSlots)
{
    struct Row
    {
        const char* what;
        std::string before;
        Mode mode;
        std::string after;
    };

    // The selected layers are collected across group borders, ordered, and put back into the same
    // slots. In the first row the four slots receive KICK1, kick2, Kick10, snare; 2 comes before
    // 10 because digits compare as numbers. Unselected entries do not move, so group sizes stay
    // the same.
    const std::vector<Row> rows {
        { "labels in natural order, case-blind, across the top level and a group",
          "Kick10* x kick2* [ snare* KICK1* ]", Mode::byLabel, "KICK1* x kick2* [ Kick10* snare* ]" },
        { "two layers of different groups swap groups; both keep their sizes",
          "[ b* c ] [ a* d ]", Mode::byLabel, "[ a* c ] [ b* d ]" },
        { "reverse: unselected layers and groups keep their places",
          "a* [ b* c ] d e*", Mode::reverse, "e* [ b* c ] d a*" },
        { "one selected layer goes back into its own slot", "a b* c", Mode::reverse, "a b* c" },
        { "nothing selected", "b a [ d c ]", Mode::byLabel, "b a [ d c ]" },
    };

    for (const auto& row : rows)
    {
        juce::UndoManager undoManager;
        auto list = parseList (row.before);
        // A deep copy is needed here, since a plain ValueTree copy would refer to the same node
        // and change along with the list.
        const auto original = list.createCopy();
        undoManager.beginNewTransaction();

        murl::sortSelectedLayers (list, row.mode, &undoManager);
        EXPECT_EQ (printList (list), row.after) << row.what;

        undoManager.undo();
        EXPECT_TRUE (list.isEquivalentTo (original)) << row.what << " (undone)";
    }
}

TEST (LayerSorting, LevelsSortLoudestFirstWithMissingPeaksAsZeroAndNotANumberLast)
{
    auto list = parseList ("s6* syn* s1* nan* p2*");
    const auto set = [&] (const char* label, const juce::Identifier& property, double value)
    {
        layerLabelled (list, label).setProperty (property, value, nullptr);
    };
    // A synth layer has no peak of its own.
    auto synth = juce::ValueTree (ids::synth1).setProperty (ids::label, "syn", nullptr).setProperty (ids::selected, true, nullptr);
    // Replaces the sample labelled "syn" by a synth at the same index. The new node goes in at 1
    // and pushes the old one to 2, which the next line removes; from then on the label finds the
    // synth.
    list.addChild (synth, list.indexOf (layerLabelled (list, "syn")), nullptr);
    list.removeChild (list.getChild (2), nullptr);

    set ("s6", ids::maxpeakgain, -6.0);
    set ("s1", ids::maxpeakgain, -1.0);
    set ("p2", ids::maxpeakgain, 2.0);
    set ("nan", ids::maxpeakgain, (double) notANumber);

    // These handles share their nodes with the list, so the gains set further down are seen here
    // without collecting again.
    std::vector<juce::ValueTree> layers;
    murl::collectLayers (list, layers, true);
    ASSERT_EQ (layers[1].getType(), ids::synth1);

    // The sort returns indices into the vector and leaves the vector as it is, so several modes
    // can be tried on the same layers.
    const auto labelsInOrder = [&] (Mode mode)
    {
        std::vector<std::string> labels;
        for (const auto index : murl::sortedLayerOrder (layers, mode))
            labels.push_back (layers[(size_t) index][ids::label].toString().toStdString());
        return labels;
    };

    // The synth has no peak and counts as 0, which puts it between p2 at 2 and s1 at -1.
    EXPECT_EQ (labelsInOrder (Mode::byPeak), (std::vector<std::string> { "p2", "syn", "s1", "s6", "nan" }));

    set ("s6", ids::gain, 10.0);    //  4
    set ("syn", ids::gain, -2.0);   // -2
    set ("p2", ids::gain, -5.0);    // -3
    // NaN plus 1 is still NaN, so this layer stays last.
    set ("nan", ids::gain, 1.0);
    // The sums are s6 -6 + 10 = 4, s1 -1 with no gain set = -1, syn 0 - 2 = -2 and p2 2 - 5 = -3.
    EXPECT_EQ (labelsInOrder (Mode::byPeakPlusGain), (std::vector<std::string> { "s6", "s1", "syn", "p2", "nan" }));
    // Reverse looks at positions alone: the list order s6, syn, s1, nan, p2 is turned round, and
    // NaN gets no special place.
    EXPECT_EQ (labelsInOrder (Mode::reverse), (std::vector<std::string> { "p2", "nan", "s1", "syn", "s6" }));
}

TEST (LayerSorting, ReverseTwiceRestoresTheList)
{
    auto list = parseList ("a* [ b* c d* ] e [ f* g ] h*");
    const auto original = list.createCopy();

    murl::sortSelectedLayers (list, Mode::reverse, nullptr);
    // Five layers are selected, so d is the middle one and keeps its slot, while a swaps with h
    // and b with f.
    EXPECT_EQ (printList (list), "h* [ f* c d* ] e [ b* g ] a*");
    murl::sortSelectedLayers (list, Mode::reverse, nullptr);
    EXPECT_TRUE (list.isEquivalentTo (original));
}

//============================================================================== group builder
TEST (LayerGroupBuilder, GroupSizesSpreadTheLayersEvenly)
{
    struct Row
    {
        int layers, asked;
        std::vector<int> sizes;
    };

    // The number of groups is capped at half the layers, so that a group has at least two: 10
    // asked of 10 layers gives 5. The sizes follow from rounding up the running total. For 10
    // layers in 4 groups the ends are 2.5, 5, 7.5 and 10, rounded to 3, 5, 8 and 10, which gives
    // 3, 2, 3, 2. With INT_MAX asked, the cap has to come before any arithmetic that could
    // overflow.
    const std::vector<Row> rows {
        { 4, 2, { 2, 2 } },
        { 5, 2, { 3, 2 } },
        { 7, 3, { 3, 2, 2 } },
        { 9, 4, { 3, 2, 2, 2 } },
        { 10, 4, { 3, 2, 3, 2 } },
        { 10, 10, { 2, 2, 2, 2, 2 } },
        { 11, 3, { 4, 4, 3 } },
        { 3, 4, { 3 } },
        { 2, INT_MAX, { 2 } },
        { 1, 4, {} },
        { 0, 4, {} },
        { 10, 0, {} },
        { 10, -1, {} },
    };

    for (const auto& row : rows)
        EXPECT_EQ (murl::groupBuilderSizes (row.layers, row.asked), row.sizes) << row.layers << " layers, " << row.asked << " asked";
}

TEST (LayerGroupBuilder, ReadsTheLeadingNumberOfTheText)
{
    // Leading blanks and a sign are accepted and text after the digits is ignored. Text without a
    // leading number reads as 0, which builds no groups. Numbers too large for an int stop at
    // INT_MAX or -INT_MAX.
    const std::vector<std::pair<const char*, int>> rows {
        { "4", 4 }, { "  3 groups", 3 }, { "+2", 2 }, { "-1", -1 }, { "0", 0 }, { "x", 0 }, { "", 0 }, { "x4", 0 },
        { "99999999999999999999", INT_MAX }, { "-99999999999999999999", -INT_MAX },
    };

    for (const auto& [text, number] : rows)
        EXPECT_EQ (murl::groupCountFromText (text), number) << '"' << text << '"';
}

TEST (LayerGroupBuilder, BuildsGroupsWhereTheFirstSelectedLayerStood)
{
    struct Row
    {
        const char* what;
        std::string before;
        int asked;
        std::string after;
    };

    // In the fourth row a, c, d and e are taken out first and split 2 and 2 at the front; b and f
    // are then alone in their old groups, which dissolve. A single selected layer is too few for a
    // group but still leaves its old one.
    const std::vector<Row> rows {
        { "ten layers into four groups", "a* b* c* d* e* f* g* h* i* j*", 4,
          "[ a* b* c* ]* [ d* e* ]* [ f* g* h* ]* [ i* j* ]*" },
        { "unselected layers between follow the last group", "x a* y b* c* z", 1, "x [ a* b* c* ]* y z" },
        { "three layers, four asked: one group of three", "a* b* c*", 4, "[ a* b* c* ]*" },
        { "grouped layers leave their groups first", "[ a* b ] c* [ d* e* f ]", 2, "[ a* c* ]* [ d* e* ]* b f" },
        { "one layer: it leaves its group, which dissolves", "a [ b* c ]", 4, "a b* c" },
        { "nothing selected", "a [ b c ]", 2, "a [ b c ]" },
    };

    for (const auto& row : rows)
    {
        juce::UndoManager undoManager;
        auto list = parseList (row.before);
        const auto original = list.createCopy();
        undoManager.beginNewTransaction();

        murl::buildGroupsOfSelectedLayers (list, row.asked, &undoManager);
        EXPECT_EQ (printList (list), row.after) << row.what;

        undoManager.undo();
        EXPECT_TRUE (list.isEquivalentTo (original)) << row.what << " (undone)";
    }
}

TEST (LayerGroupBuilder, NewGroupsPlayRandomlyWithoutRepetitionUnderTheirLabel)
{
    auto list = parseList ("a* b* c* d*");
    murl::buildGroupsOfSelectedLayers (list, 2, nullptr);

    ASSERT_EQ (list.getNumChildren(), 2);
    for (const auto& group : list)
    {
        EXPECT_TRUE (group.hasType (ids::sgroup));
        // This mode is 1, unlike the 0 given to groups made by a drop.
        EXPECT_EQ ((int) group[ids::sgroupmode], 1);
        EXPECT_EQ (group[ids::label].toString(), "Group");
        EXPECT_TRUE ((bool) group[ids::selected]);
    }
}

TEST (LayerGroupBuilder, NoPositiveCountChangesNothing)
{
    // The list has three selected layers, one of them in a group, so a count of 0 or less must
    // stop before b is taken out of its group. An empty undo history shows that nothing was
    // changed and then changed back.
    for (const auto asked : { 0, -1, murl::groupCountFromText ("x") })
    {
        juce::UndoManager undoManager;
        auto list = parseList ("a* [ b* c ] d*");
        const auto original = list.createCopy();
        murl::buildGroupsOfSelectedLayers (list, asked, &undoManager);
        EXPECT_TRUE (list.isEquivalentTo (original)) << asked;
        EXPECT_FALSE (undoManager.canUndo()) << asked;
    }
}
