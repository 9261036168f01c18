/*
 * Checks that a list of ValueTree nodes can be read, written and listened to as if it were one
 * node. The helpers build small trees of labelled layers, and the tests then compare selected
 * labels, values with their mixed flag, or the text log of a Recorder. Data goes both ways: writes
 * through a list reach its nodes, while direct writes to a node, or an undo, come back to the list
 * as callbacks. Lists built from one tree share its nodes, so a write through one is visible in
 * the other. Many checks depend on the order of earlier steps, because a list remembers whether a
 * property was mixed.
 */
#include "state/Identifiers.h"
#include "state/MultiValueTree.h"
#include "support/TreeBuilding.h"

#include <gtest/gtest.h>

#include <vector>

namespace ids = murl::ids;
using drumvex3::test::withChildren;
using murl::MultiValueTree;

namespace
{
// An unselected layer gets no "selected" property at all, rather than one set to false, so
// selection filtering is tested against a missing property.
juce::ValueTree layer (const juce::Identifier& type, const juce::String& label, bool selected)
{
    juce::ValueTree node (type);
    node.setProperty (ids::label, label, nullptr);
    if (selected)
        node.setProperty (ids::selected, true, nullptr);
    return node;
}

std::vector<juce::String> labels (const MultiValueTree& list)
{
    std::vector<juce::String> result;
    for (int i = 0; i < list.size(); ++i)
        result.push_back (list.getTree (i)[ids::label].toString());
    return result;
}

// Three layers holding the given values of "gain" (void: property missing).
juce::ValueTree threeLayers (const juce::var& a, const juce::var& b, const juce::var& c)
{
    // The three layers are selected, so a list built from this tree holds a, b and c whether or
    // not it is limited to the selection.
    auto list = withChildren (juce::ValueTree (ids::slist),
                              { layer (ids::sample, "a", true), layer (ids::synth1, "b", true), layer (ids::input, "c", true) });
    const juce::var values[] = { a, b, c };
    for (int i = 0; i < 3; ++i)
        if (! values[i].isVoid())
            list.getChild (i).setProperty (ids::gain, values[i], nullptr);
    return list;
}

// Turns callbacks into text in order of arrival, so one comparison checks kind, node, count and
// order together. Nodes are named by their label; a node without one leaves the name empty.
struct Recorder : MultiValueTree::Listener
{
    explicit Recorder (bool hearMixedChanges = false) : wantsMixed (hearMixedChanges) {}

    void multiValueTreePropertyChanged (MultiValueTree&, juce::ValueTree& node, const juce::Identifier& property) override
    {
        events.push_back ("changed " + property.toString() + " " + node[ids::label].toString());
    }
    void multiValueTreeChildAdded (MultiValueTree&, juce::ValueTree& parent, juce::ValueTree& child) override
    {
        events.push_back ("added " + child.getType().toString() + " to " + parent[ids::label].toString());
    }
    void multiValueTreeChildRemoved (MultiValueTree&, juce::ValueTree& parent, juce::ValueTree& child) override
    {
        events.push_back ("removed " + child.getType().toString() + " from " + parent[ids::label].toString());
    }
    void multiValueTreeWillChange (MultiValueTree&, const juce::Identifier& property) override
    {
        events.push_back ("will change " + property.toString());
    }
    // Decides whether this listener also hears a change that leaves a property mixed before and
    // after. With the default false it hears only changes that start, end or happen outside a
    // mixed state.
    bool wantsMixedChanges() override { return wantsMixed; }

    bool wantsMixed;
    std::vector<juce::String> events;
};

using Events = std::vector<juce::String>;
} // namespace

//==============================================================================
TEST (MultiValueTree, SelectionListsLayersInListOrder)
{
    // The tree mixes entries that count with ones that must be skipped. Layers directly inside a
    // group take the group's place in the order, so C comes before B. The groups themselves, the
    // filter and E in the nested group stay out even though they are selected.
    const auto sampleList = withChildren (
        juce::ValueTree (ids::slist),
        { layer (ids::sample, "A", true),
          layer (ids::filter, "not a layer", true),
          withChildren (layer (ids::sgroup, "group", true),
                        { layer (ids::input, "C", true), layer (ids::sample, "D", false),
                          withChildren (layer (ids::sgroup, "inner group", true), { layer (ids::sample, "E", true) }) }),
          layer (ids::synth1, "B", true),
          layer (ids::sample, "F", false) });

    // The second argument limits the list to selected layers: true drops D and F, false keeps
    // them.
    EXPECT_EQ (labels (MultiValueTree (sampleList, true)), (std::vector<juce::String> { "A", "C", "B" }));
    EXPECT_EQ (labels (MultiValueTree (sampleList, false)), (std::vector<juce::String> { "A", "C", "D", "B", "F" }));
    EXPECT_EQ (MultiValueTree (juce::ValueTree(), false).size(), 0);

    // The list holds the layer nodes themselves.
    MultiValueTree selection (sampleList, true);
    // ValueTree equality compares node identity, not content, so a copy of C would fail here. C is
    // the first child of the group, which sits at index 2 because the filter also takes an index
    // in the parent.
    EXPECT_EQ (selection.getTree (1), sampleList.getChild (2).getChild (0));
    // The selection has three entries, so 3 is one past the end. An index out of range gives an
    // invalid tree.
    EXPECT_FALSE (selection.getTree (3).isValid());
    EXPECT_FALSE (selection.getTree (-1).isValid());
}

TEST (MultiValueTree, MixedStateComparesValuesAsVarDoes)
{
    struct Case
    {
        const char* name;
        juce::var a, b, c;
        bool mixed;
    };

    // An int and a double of equal value count as equal, text is compared with case, and a missing
    // property reads as void. Void matches void but not 1.0, so a property missing in one node
    // makes the list mixed, while one missing everywhere does not.
    const Case cases[] = {
        { "1 and 1.0", 1, 1.0, 1, false },
        { "equal doubles", 0.5, 0.5, 0.5, false },
        { "one differs", 0.5, 0.5, 0.75, true },
        { "first differs", 2, 1, 1, true },
        { "equal texts", "x", "x", "x", false },
        { "texts differ in case", "x", "X", "x", true },
        { "missing everywhere", {}, {}, {}, false },
        { "missing in one", 1.0, {}, 1.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MultiValueTree list (threeLayers (c.a, c.b, c.c), false);
        EXPECT_EQ (list.computeIsMixed (ids::gain), c.mixed);

        // Starts as the opposite of the expected result, so the last check passes only if
        // getProperty really writes the flag.
        bool mixed = ! c.mixed;
        // The value returned is the first node's, even when mixed: "first differs" gives 2
        // although the other two hold 1.
        EXPECT_EQ (list.getProperty (ids::gain, mixed), c.a);
        EXPECT_EQ (mixed, c.mixed);
    }
}

TEST (MultiValueTree, SingleAndEmptyLists)
{
    const auto sampleList = threeLayers (1.0, 2.0, 3.0);

    MultiValueTree single;
    single.addTree (sampleList.getChild (1));
    bool mixed = true;
    EXPECT_EQ ((double) single.getProperty (ids::gain, mixed), 2.0);
    EXPECT_FALSE (mixed);

    // A single entry that lacks its node is mixed.
    const auto lacking = single.getChildWithName (ids::envvol);
    // A derived list keeps one entry per source entry, with an invalid tree where the child is
    // missing, so indices still line up with the source list.
    EXPECT_EQ (lacking.size(), 1);
    EXPECT_FALSE (lacking.areAllValid());
    EXPECT_TRUE (lacking.computeIsMixed (ids::gain));

    // An empty list reads void and leaves the flag alone.
    MultiValueTree empty;
    // Both starting values are needed: with only one, a getProperty that wrote that same value
    // would go unnoticed.
    for (bool flag : { true, false })
    {
        mixed = flag;
        EXPECT_TRUE (empty.getProperty (ids::gain, mixed).isVoid());
        EXPECT_EQ (mixed, flag);
    }
}

TEST (MultiValueTree, DerivedListWithAMissingChildIsMixedAndAnnouncesWrites)
{
    auto sampleList = threeLayers (1, 1, 1);
    // Only layers a and c get an envelope, which leaves a gap in the middle of the derived list.
    // Envelope a has a label so that the recorder can name it.
    juce::ValueTree envelopeA (ids::envvol), envelopeC (ids::envvol);
    envelopeA.setProperty (ids::label, "envelope a", nullptr);
    envelopeA.setProperty (ids::pitchtrack, 0, nullptr);
    envelopeC.setProperty (ids::pitchtrack, 0, nullptr);
    sampleList.getChild (0).appendChild (envelopeA, nullptr);
    sampleList.getChild (2).appendChild (envelopeC, nullptr);

    const MultiValueTree layers (sampleList, false);
    auto envelopes = layers.getChildWithName (ids::envvol);
    ASSERT_EQ (envelopes.size(), 3);
    EXPECT_FALSE (envelopes.getTree (1).isValid());
    EXPECT_FALSE (envelopes.areAllValid());

    bool mixed = false;
    EXPECT_EQ ((int) envelopes.getProperty (ids::pitchtrack, mixed), 0);
    EXPECT_TRUE (mixed); // equal values, but one layer lacks the envelope

    Recorder recorder;
    envelopes.addListener (&recorder);
    // The write skips the invalid entry and reaches both envelopes, yet listeners get one
    // "changed", carrying the first node. "will change" comes before it; lists without a missing
    // entry do not send it in the other tests.
    envelopes.setProperty (ids::pitchtrack, 1, nullptr);
    EXPECT_EQ (recorder.events, (Events { "will change pitchtrack", "changed pitchtrack envelope a" }));
    EXPECT_EQ ((int) envelopeA[ids::pitchtrack], 1);
    EXPECT_EQ ((int) envelopeC[ids::pitchtrack], 1);

    // Every write is announced, also one that changes nothing.
    recorder.events.clear();
    envelopes.setProperty (ids::pitchtrack, 1, nullptr);
    EXPECT_EQ (recorder.events, (Events { "will change pitchtrack" }));
    envelopes.removeListener (&recorder);

    // The other derivations.
    EXPECT_EQ (envelopes.getParent().getTree (0), sampleList.getChild (0));
    EXPECT_FALSE (envelopes.getParent().getTree (1).isValid());
    // Layer a's first child is its envelope; layer b has no children, so its entry becomes
    // invalid. The parent of the three layers is the same list node, which is valid.
    EXPECT_EQ (layers.getChild (0).getTree (0), envelopeA);
    EXPECT_FALSE (layers.getChild (0).areAllValid());
    EXPECT_TRUE (layers.getParent().areAllValid());
}

TEST (MultiValueTree, WritingAValueEveryNodeHoldsDoesNothing)
{
    // Layer b holds a double and the others ints. They compare as equal, so the list is not mixed,
    // but a stray write would show up as a changed type.
    auto sampleList = threeLayers (1, 1.0, 1);
    MultiValueTree list (sampleList, false), secondList (sampleList, false);
    Recorder own, second;
    list.addListener (&own);
    secondList.addListener (&second);

    struct NodeSpy : juce::ValueTree::Listener
    {
        int changes = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    } nodeSpy;
    // A ValueTree listener also hears changes in the nodes below, so one spy on the parent covers
    // the three layers.
    sampleList.addListener (&nodeSpy);

    juce::UndoManager undo;
    undo.beginNewTransaction();
    list.setProperty (ids::gain, 1.0, &undo);
    // Without an undo manager, ValueTree itself also compares the type, so passing this int on to
    // layer b would replace its 1.0. The list has to stop the write before it reaches the nodes.
    list.setProperty (ids::gain, 1, nullptr);

    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (own.events.empty());
    EXPECT_TRUE (second.events.empty());
    EXPECT_EQ (nodeSpy.changes, 0);
    EXPECT_TRUE (sampleList.getChild (0)[ids::gain].isInt()); // untouched, type included
    EXPECT_TRUE (sampleList.getChild (1)[ids::gain].isDouble());
    sampleList.removeListener (&nodeSpy);
}

TEST (MultiValueTree, WritingNotifiesItsListenersOnceAndOtherListsPerNode)
{
    auto sampleList = threeLayers (0.5, 0.25, 0.5);
    MultiValueTree list (sampleList, false), secondList (sampleList, false);
    Recorder own, second (true); // the second hears every node's change, mixed or not
    list.addListener (&own);
    list.addListener (&own); // registered once
    secondList.addListener (&second);

    bool mixed = false;
    // Reading the property makes the list remember that gain is mixed, which later decides who
    // hears a change.
    list.getProperty (ids::gain, mixed);
    ASSERT_TRUE (mixed);

    juce::UndoManager undo;
    undo.beginNewTransaction();
    list.setProperty (ids::gain, 0.5, &undo);

    // Only the node that differed changed; the list's own listeners hear the
    // write once, with the first node, and not again through the node.
    EXPECT_EQ (own.events, (Events { "changed gain a" }));
    EXPECT_EQ (second.events, (Events { "changed gain b" }));
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
    list.getProperty (ids::gain, mixed);
    EXPECT_FALSE (mixed);

    own.events.clear();
    second.events.clear();
    // A new transaction keeps this write apart from the previous one, so the first undo below
    // takes back only the 0.8.
    undo.beginNewTransaction();
    list.setProperty (ids::gain, 0.8, &undo);
    EXPECT_EQ (own.events, (Events { "changed gain a" }));
    EXPECT_EQ (second.events, (Events { "changed gain a", "changed gain b", "changed gain c" }));
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 3);

    // Undo is a change from outside: c restored makes the values differ, b
    // restored keeps them differing (a plain listener does not hear that), a
    // restored makes them equal again.
    own.events.clear();
    // Undo runs the three actions backwards: 0.8, 0.8, 0.5 becomes mixed and is heard, 0.8, 0.5,
    // 0.5 stays mixed and is not, and 0.5 in all three is equal again and heard.
    undo.undo();
    EXPECT_EQ ((double) sampleList.getChild (2)[ids::gain], 0.5);
    EXPECT_EQ (own.events, (Events { "changed gain c", "changed gain a" }));

    // A redo of the list's own write is a change from outside too: the list
    // and its listeners hear it and know the values agree again.
    own.events.clear();
    undo.redo();
    EXPECT_EQ (own.events, (Events { "changed gain a", "changed gain c" }));
    list.getProperty (ids::gain, mixed);
    EXPECT_FALSE (mixed);
    undo.undo();

    list.removeListener (&own);
    // Takes back the first write, returning b to 0.25. The count of 4 below is two events from the
    // redo and two from the undo after it, so the removed listener heard nothing here.
    undo.undo();
    EXPECT_EQ (own.events.size(), 4u);
    EXPECT_EQ ((double) sampleList.getChild (1)[ids::gain], 0.25);
}

TEST (MultiValueTree, ChangesOfAPropertyThatStaysMixedReachOnlyListenersThatAskForThem)
{
    auto sampleList = threeLayers (1.0, 2.0, 3.0);
    MultiValueTree list (sampleList, false);
    Recorder plain, drawsEachLayer (true);
    list.addListener (&plain);
    list.addListener (&drawsEachLayer);

    auto a = sampleList.getChild (0), b = sampleList.getChild (1), c = sampleList.getChild (2);

    // Not asked for yet: the first change is heard by everyone.
    b.setProperty (ids::gain, 5.0, nullptr);
    EXPECT_EQ (plain.events.size(), 1u);
    EXPECT_EQ (drawsEachLayer.events.size(), 1u);

    // The steps build on each other: each starts from the values the previous one left, so their
    // order matters.
    struct Step
    {
        juce::ValueTree node;
        double value;
        size_t plainHears, drawsEachLayerHears;
    };
    const Step steps[] = {
        { b, 1.0, 0, 1 },  // 1, 1, 3: still mixed
        { c, 1.0, 1, 1 },  // 1, 1, 1: no longer mixed
        { a, 4.0, 1, 1 },  // 4, 1, 1: mixed again
        { a, 7.0, 0, 1 },  // stays mixed
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (testing::Message() << s.node[ids::label].toString() << " = " << s.value);
        plain.events.clear();
        drawsEachLayer.events.clear();
        // The step is const and setProperty is not. The copy is a second handle on the same node,
        // so the layer itself changes.
        auto node = s.node;
        node.setProperty (ids::gain, s.value, nullptr);
        EXPECT_EQ (plain.events.size(), s.plainHears);
        EXPECT_EQ (drawsEachLayer.events.size(), s.drawsEachLayerHears);
    }

    bool mixed = false;
    list.getProperty (ids::gain, mixed);
    EXPECT_TRUE (mixed);

    // Changes below a held node count with the held nodes' own values.
    plain.events.clear();
    juce::ValueTree filter (ids::filter);
    a.appendChild (filter, nullptr);
    // The list hears this through layer a, but judges the mixed state by the layers' own 7, 1, 1.
    // The filter's 9.0 does not count, so the plain listener is not told.
    filter.setProperty (ids::gain, 9.0, nullptr);
    EXPECT_EQ (plain.events, (Events { "added filter to a" })); // gain stays mixed among the layers
    a.removeChild (filter, nullptr);
    EXPECT_EQ (plain.events.back(), "removed filter from a");
}

TEST (MultiValueTree, CopiesShareNodesButNotListeners)
{
    auto sampleList = threeLayers (1.0, 1.0, 1.0);
    MultiValueTree original (sampleList, true);
    Recorder originalListener, copyListener;
    original.addListener (&originalListener);

    MultiValueTree copy (original);
    EXPECT_EQ (labels (copy), labels (original));
    copy.addListener (&copyListener);

    // Makes the values 2, 1, 1. Both lists hear it, since the copy listens to the shared nodes by
    // itself, and each listener is called only by the list it was added to.
    sampleList.getChild (0).setProperty (ids::gain, 2.0, nullptr);
    EXPECT_EQ (originalListener.events.size(), 1u);
    EXPECT_EQ (copyListener.events.size(), 1u);

    // Assignment takes the nodes and keeps the target's listeners.
    auto otherList = threeLayers (0.0, 0.0, 0.0);
    copy = MultiValueTree (otherList, false);
    EXPECT_EQ (copy.getTree (0), otherList.getChild (0));
    copyListener.events.clear();
    sampleList.getChild (1).setProperty (ids::gain, 2.0, nullptr);
    EXPECT_TRUE (copyListener.events.empty()); // no longer listening to the old nodes
    // The old nodes had left gain mixed. If that memory survived the assignment, 0, 2, 0 would
    // count as staying mixed and this plain listener would miss the change.
    otherList.getChild (1).setProperty (ids::gain, 2.0, nullptr);
    EXPECT_EQ (copyListener.events.size(), 1u);

    copy = copy; // self-assignment changes nothing
    EXPECT_EQ (copy.size(), 3);

    // addTree and clear.
    copy.addTree (juce::ValueTree());
    EXPECT_EQ (copy.size(), 4);
    EXPECT_TRUE (copy.areAllValid()); // only derivations mark entries invalid
    copy.clear();
    EXPECT_EQ (copy.size(), 0);
    copyListener.events.clear();
    // The listener is still registered, but the cleared list no longer follows these nodes, so
    // nothing arrives.
    otherList.getChild (1).setProperty (ids::gain, 3.0, nullptr);
    EXPECT_TRUE (copyListener.events.empty());
}
