/*
 * Checks the wrapper that holds a tree node, listens to it and passes changes on to callbacks. A
 * general callback hears changes in the node and below it, and a per-property callback hears that
 * property on the held node alone and is also called once when registered. Most tests bind a
 * wrapper, register callbacks that write into a CallLog, change the tree through plain handles or
 * the wrapper, and compare the log in order. Because registration itself logs an entry, tests
 * either expect that entry or clear the log first.
 */
#include "state/DataTree.h"
#include "state/Identifiers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using murl::DataTree;
namespace ids = murl::ids;

namespace
{
/** Records every call a wrapper makes, in order, as short texts. */
struct CallLog
{
    std::vector<std::string> entries;

    // Puts the log behind the three general callbacks. The functions keep a pointer to this log,
    // so it must not move or go away while the tree can still change.
    void attachGeneralCallbacks (DataTree& dataTree)
    {
        dataTree.onPropertyChanged = [this] (juce::ValueTree& node, const juce::Identifier& property)
        { entries.push_back ("changed " + node.getType().toString().toStdString() + "." + property.toString().toStdString()); };
        dataTree.onChildAdded = [this] (juce::ValueTree& parent, juce::ValueTree& child)
        { entries.push_back ("added " + child.getType().toString().toStdString() + " to " + parent.getType().toString().toStdString()); };
        dataTree.onChildRemoved = [this] (juce::ValueTree& parent, juce::ValueTree& child, int index)
        {
            // The index is the position the child had before it was removed, since afterwards it
            // has none.
            entries.push_back ("removed " + child.getType().toString().toStdString() + " from "
                               + parent.getType().toString().toStdString() + " at " + std::to_string (index));
        };
    }

    // Makes a callback that logs its name and the value. The name is copied into the function,
    // which outlives the argument. A void value is written as "void" because its text is empty and
    // would look like an empty string.
    DataTree::PropertyCallback callbackNamed (const std::string& name)
    {
        return [this, name] (const juce::var& value)
        { entries.push_back (name + " " + (value.isVoid() ? std::string ("void") : value.toString().toStdString())); };
    }
};

using Log = std::vector<std::string>;
} // namespace

//==============================================================================
TEST (DataTree, RegistrationCallsOnceWithTheCurrentValueOrVoid)
{
    juce::ValueTree node (ids::params);
    node.setProperty (ids::gain, 3.5, nullptr);

    CallLog log;
    DataTree unbound;
    // With no node bound there is nothing to read, yet the callback still runs once, with void.
    // The code that registers can thus set its initial state without asking whether a node is
    // there.
    unbound.addPropertyCallback (ids::gain, log.callbackNamed ("unbound"));

    DataTree bound;
    bound.setTree (node, nullptr);
    bound.addPropertyCallback (ids::gain, log.callbackNamed ("present"));
    bound.addPropertyCallback (ids::freq, log.callbackNamed ("missing"));

    EXPECT_EQ (log.entries, (Log { "unbound void", "present 3.5", "missing void" }));
}

TEST (DataTree, BindingLaterDeliversOnlyLaterChangesOfTheNewNode)
{
    juce::ValueTree node (ids::params);
    node.setProperty (ids::gain, 1, nullptr);

    CallLog log;
    DataTree dataTree;
    dataTree.addPropertyCallback (ids::gain, log.callbackNamed ("gain"));
    // The node already has gain 1, but binding does not report it: the log goes from "gain void"
    // straight to "gain 2". Code that needs the present value after a rebinding has to read it.
    dataTree.setTree (node, nullptr); // rebinding calls nothing
    node.setProperty (ids::gain, 2, nullptr);

    juce::ValueTree other (ids::params);
    dataTree.setTree (other, nullptr); // the map survives the rebinding
    node.setProperty (ids::gain, 3, nullptr); // the former node is no longer heard
    other.setProperty (ids::gain, 4, nullptr);

    EXPECT_EQ (log.entries, (Log { "gain void", "gain 2", "gain 4" }));
}

TEST (DataTree, AssigningTheTreeFieldDirectlyMovesTheListening)
{
    juce::ValueTree first (ids::params), second (ids::params);
    CallLog log;
    DataTree dataTree;
    dataTree.addPropertyCallback (ids::gain, log.callbackNamed ("gain"));

    // Assigns the public field and leaves out setTree. A JUCE listener belongs to the ValueTree
    // object and not to the node, so assignment takes the listening along: value 2 on the first
    // node goes unheard and 3 on the second arrives.
    dataTree.tree = first;
    first.setProperty (ids::gain, 1, nullptr);
    dataTree.tree = second;
    first.setProperty (ids::gain, 2, nullptr);
    second.setProperty (ids::gain, 3, nullptr);

    EXPECT_EQ (log.entries, (Log { "gain void", "gain 1", "gain 3" }));
}

TEST (DataTree, ASecondCallbackForTheSameIdentifierReplacesTheFirst)
{
    DataTree dataTree (ids::params);
    CallLog log;
    dataTree.addPropertyCallback (ids::gain, log.callbackNamed ("first"));
    // Replacing counts as a registration, so the new callback runs at once with void. The write of
    // 7 then reaches it alone.
    dataTree.addPropertyCallback (ids::gain, log.callbackNamed ("second"));
    dataTree.tree.setProperty (ids::gain, 7, nullptr);

    EXPECT_EQ (log.entries, (Log { "first void", "second void", "second 7" }));
    EXPECT_EQ (dataTree.propertyCallbacks.size(), 1u);

    // An empty function removes the callback.
    dataTree.addPropertyCallback (ids::gain, {});
    // The count of three is the same as before the removal, so neither the removal nor the write
    // of 8 called anything.
    dataTree.tree.setProperty (ids::gain, 8, nullptr);
    EXPECT_EQ (log.entries.size(), 3u);
    EXPECT_TRUE (dataTree.propertyCallbacks.empty());
}

TEST (DataTree, CallbackMapIsOrderedByIdentifierText)
{
    DataTree dataTree (ids::params);
    // Registered out of order, so that an order of insertion would not pass.
    for (const auto* id : { &ids::pan, &ids::drywet, &ids::bypass, &ids::q, &ids::dryWetMode, &ids::gain, &ids::a })
        dataTree.addPropertyCallback (*id, [] (const juce::var&) {});

    std::vector<juce::String> order;
    for (const auto& [id, callback] : dataTree.propertyCallbacks)
        order.push_back (id.toString());

    // Character order of the texts: an upper-case 'W' sorts before a lower-case one.
    EXPECT_EQ (order, (std::vector<juce::String> { "a", "bypass", "dryWetMode", "drywet", "gain", "pan", "q" }));
}

TEST (DataTree, NotificationRulesForChangesInTheSubtree)
{
    // Each row changes the tree one way and lists what the wrapper must report.
    struct Row
    {
        const char* what;
        std::function<void (juce::ValueTree& wrapped, juce::ValueTree& child)> change;
        Log expected;
    };

    // The rows run in sequence on one tree and build on each other. Removing gain needs the first
    // row to have set it, removing the grandchild needs the row that added it, and the filter goes
    // last because other rows use it. A new row must fit the state left by those before it.
    const std::vector<Row> rows {
        { "own property set", [] (auto& w, auto&) { w.setProperty (ids::gain, 2, nullptr); },
          { "changed params.gain", "gain 2" } },
        { "general callback comes before the per-property one",
          [] (auto& w, auto&) { w.setProperty (ids::freq, 100, nullptr); },
          { "changed params.freq", "freq 100" } },
        { "property without callback", [] (auto& w, auto&) { w.setProperty (ids::pan, 0.5, nullptr); },
          { "changed params.pan" } },
        { "same identifier on a child node", [] (auto&, auto& c) { c.setProperty (ids::gain, 9, nullptr); },
          { "changed filter.gain" } },
        { "own property removed", [] (auto& w, auto&) { w.removeProperty (ids::gain, nullptr); },
          { "changed params.gain", "gain void" } },
        { "grandchild added",
          [] (auto&, auto& c) { c.appendChild (juce::ValueTree (ids::stage), nullptr); },
          { "added stage to filter" } },
        { "grandchild removed", [] (auto&, auto& c) { c.removeChild (0, nullptr); },
          { "removed stage from filter at 0" } },
        { "child removed", [] (auto& w, auto&) { w.removeChild (1, nullptr); },
          { "removed filter from params at 1" } },
    };

    juce::ValueTree wrapped (ids::params);
    wrapped.setProperty (ids::bypass, true, nullptr);
    // Takes position 0, which puts the filter at 1, so the last row shows that a real index is
    // passed on.
    wrapped.appendChild (juce::ValueTree (ids::filters), nullptr);
    auto child = juce::ValueTree (ids::filter);
    wrapped.appendChild (child, nullptr);

    DataTree dataTree;
    dataTree.setTree (wrapped, nullptr);
    CallLog log;
    dataTree.addPropertyCallback (ids::gain, log.callbackNamed ("gain"));
    dataTree.addPropertyCallback (ids::freq, log.callbackNamed ("freq"));
    // No row touches bypass, so an entry for it would mean that a change had called the callback
    // of another property.
    dataTree.addPropertyCallback (ids::bypass, log.callbackNamed ("bypass"));
    log.attachGeneralCallbacks (dataTree);

    for (const auto& row : rows)
    {
        // Also drops the entries made by the registrations before the loop.
        log.entries.clear();
        row.change (wrapped, child);
        EXPECT_EQ (log.entries, row.expected) << row.what;
    }
}

TEST (DataTree, ANodeOfTheSameTypeBelowIsNotTheWrappedNode)
{
    juce::ValueTree parent (ids::eq);
    juce::ValueTree wrapped (ids::params);
    parent.appendChild (wrapped, nullptr);

    DataTree dataTree;
    // The wrapper is bound to the outer eq node, not to the params node below it.
    dataTree.setTree (parent, nullptr);
    CallLog log;
    dataTree.addPropertyCallback (ids::gain, log.callbackNamed ("gain"));
    log.attachGeneralCallbacks (dataTree);
    log.entries.clear();

    // A copy of the wrapped node, of the same type, below it.
    auto copy = parent.createCopy();
    parent.appendChild (copy, nullptr);
    // Appending the copy is itself reported as an added child; clearing leaves just the property
    // change to compare.
    log.entries.clear();
    copy.setProperty (ids::gain, 1, nullptr);

    // The general callback hears the change below, while the callback for gain stays silent. The
    // held node is thus recognised by identity, as both nodes are of type eq.
    EXPECT_EQ (log.entries, (Log { "changed eq.gain" }));
}

TEST (DataTree, WriteProxyGoesThroughTheUndoManagerAndFiresOwnCallbacks)
{
    juce::UndoManager undoManager;
    juce::ValueTree node (ids::params);
    node.setProperty (ids::gain, 1.0, nullptr);

    DataTree dataTree;
    dataTree.setTree (node, &undoManager);
    CallLog log;
    dataTree.addPropertyCallback (ids::gain, log.callbackNamed ("gain"));

    // Puts the write into a transaction of its own, so that one undo takes back this write and
    // nothing else.
    undoManager.beginNewTransaction();
    dataTree[ids::gain] = 6.0;
    EXPECT_EQ ((double) node[ids::gain], 6.0);
    EXPECT_DOUBLE_EQ (murl::readDoubleProperty (dataTree[ids::gain]), 6.0);

    // Undo changes the node from outside the wrapper, and the wrapper hears it like any other
    // change. That is why the log ends with a second "gain 1.0".
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ ((double) node[ids::gain], 1.0);
    EXPECT_EQ (log.entries, (Log { "gain 1.0", "gain 6.0", "gain 1.0" }));
}

TEST (DataTree, WriteProxyOfAnUnboundWrapperChangesAndCallsNothing)
{
    juce::UndoManager undoManager;
    DataTree dataTree;
    // Sets the undo manager with no node bound, so the later check shows that a write without a
    // node records no empty step.
    dataTree.undoManager = &undoManager;
    CallLog log;
    dataTree.addPropertyCallback (ids::gain, log.callbackNamed ("gain"));
    log.attachGeneralCallbacks (dataTree);
    log.entries.clear();

    dataTree[ids::gain] = 5;

    EXPECT_TRUE (log.entries.empty());
    EXPECT_FALSE (dataTree.tree.isValid());
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (murl::readIntProperty (dataTree[ids::gain]), 0);
}

TEST (DataTree, PropertyRefWritesToTheNodeHeldAtWriteTimeWithTheUndoManagerOfItsCreation)
{
    juce::UndoManager first, second;
    DataTree dataTree;
    dataTree.setTree (juce::ValueTree (ids::params), &first);
    // The reference takes the undo manager present now but looks up the node only when it is
    // written to. After the rebinding, 3 therefore lands in the filter node while the step is
    // recorded in the first undo manager. A reference kept across a rebinding mixes the two.
    auto ref = dataTree[ids::gain];

    juce::ValueTree later (ids::filter);
    dataTree.setTree (later, &second);
    ref = 3;

    EXPECT_EQ ((int) later[ids::gain], 3);
    EXPECT_TRUE (first.canUndo());
    EXPECT_FALSE (second.canUndo());
}

TEST (DataTree, ConstructionFromATypeHoldsANewNode)
{
    DataTree dataTree (ids::sampler);
    EXPECT_TRUE (dataTree.tree.isValid());
    EXPECT_TRUE (dataTree.getTree().hasType (ids::sampler));
    // Equality of handles means the same node, so a change made through either one is seen by
    // both.
    EXPECT_EQ (dataTree.getTree(), dataTree.tree); // the same node, not a copy
    EXPECT_EQ (dataTree.tree.getNumChildren(), 0);
    EXPECT_EQ (dataTree.tree.getNumProperties(), 0);
    EXPECT_EQ (dataTree.undoManager, nullptr);

    CallLog log;
    dataTree.addPropertyCallback (ids::label, log.callbackNamed ("label"));
    dataTree[ids::label] = "kick";
    EXPECT_EQ (log.entries, (Log { "label void", "label kick" }));
}

TEST (DataTree, DestroyedWrapperStopsListening)
{
    juce::ValueTree node (ids::params);
    int calls = 0;
    {
        DataTree dataTree;
        dataTree.setTree (node, nullptr);
        dataTree.onPropertyChanged = [&] (auto&, auto&) { ++calls; };
        dataTree.addPropertyCallback (ids::gain, [&] (const juce::var&) { ++calls; });
        // The registration has already called once; the reset leaves the count at zero for what
        // happens after the wrapper is gone.
        calls = 0;
    }
    // The node outlives the wrapper through its own handle. A listener still attached here would
    // be called on a destroyed object.
    node.setProperty (ids::gain, 1, nullptr);
    EXPECT_EQ (calls, 0);
}

TEST (DataTree, CallbackMayReplaceItselfWhileRunning)
{
    DataTree dataTree (ids::params);
    std::vector<int> seen;
    // The registration passes void, which reads as 0. Writing 1 adds 1 and puts a new callback in
    // place, which runs at once with the current value and adds 101. Writing 2 reaches the new one
    // alone and adds 102. The wrapper must not let the function it is running be destroyed while
    // its entry is exchanged.
    dataTree.addPropertyCallback (ids::gain, [&] (const juce::var& v)
    {
        seen.push_back ((int) v);
        if ((int) v == 1)
            dataTree.addPropertyCallback (ids::gain, [&] (const juce::var& w) { seen.push_back (100 + (int) w); });
    });

    dataTree[ids::gain] = 1; // replaced inside; the replacement runs at once with 1
    dataTree[ids::gain] = 2;
    EXPECT_EQ (seen, (std::vector<int> { 0, 1, 101, 102 }));
}

//==============================================================================
TEST (DataTreeAppendChild, MovesTheChildFromItsFormerParentUndoably)
{
    juce::UndoManager undoManager;
    juce::ValueTree formerParent (ids::slist);
    // A sibling in front puts the child at position 1, so the undo has to restore the position as
    // well as the parent.
    formerParent.appendChild (juce::ValueTree (ids::sample), nullptr);
    juce::ValueTree child (ids::sgroup);
    formerParent.appendChild (child, nullptr);

    DataTree dataTree;
    dataTree.setTree (juce::ValueTree (ids::slist), &undoManager);
    // Added without the undo manager, so it stays after the undo and accounts for the one child
    // left at the end.
    dataTree.tree.appendChild (juce::ValueTree (ids::synth1), nullptr);
    CallLog log;
    log.attachGeneralCallbacks (dataTree);

    undoManager.beginNewTransaction();
    dataTree.appendChild (child);

    EXPECT_EQ (child.getParent(), dataTree.tree);
    EXPECT_EQ (dataTree.tree.indexOf (child), 1); // appended last
    EXPECT_EQ (formerParent.getNumChildren(), 1);
    // Taking the child from its former parent is not logged, as that parent lies outside the held
    // tree.
    EXPECT_EQ (log.entries, (Log { "added sgroup to slist" }));

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (child.getParent(), formerParent);
    EXPECT_EQ (formerParent.indexOf (child), 1);
    EXPECT_EQ (dataTree.tree.getNumChildren(), 1);
}

TEST (DataTreeAppendChild, WithoutUndoManagerNothingIsRecorded)
{
    juce::UndoManager unused;
    juce::ValueTree formerParent (ids::slist), child (ids::sample);
    formerParent.appendChild (child, nullptr);

    // A wrapper made from a type has no undo manager, so the move is carried out directly; the
    // child still leaves its former parent.
    DataTree dataTree (ids::sgroup);
    dataTree.appendChild (child);
    EXPECT_EQ (child.getParent(), dataTree.tree);
    EXPECT_EQ (formerParent.getNumChildren(), 0);
    EXPECT_FALSE (unused.canUndo());
}

TEST (DataTreeAppendChild, RefusedCasesChangeNothing)
{
    struct Row
    {
        const char* what;
        // A function and not a node, because each row gets a newly built tree and the child is
        // chosen from it. The node itself and its ancestors would close a loop in the tree.
        std::function<juce::ValueTree (DataTree&)> childFor;
    };
    const std::vector<Row> rows {
        { "invalid child", [] (DataTree&) { return juce::ValueTree(); } },
        { "the node itself", [] (DataTree& d) { return d.tree; } },
        { "its parent", [] (DataTree& d) { return d.tree.getParent(); } },
        { "its grandparent", [] (DataTree& d) { return d.tree.getParent().getParent(); } },
        { "already its child", [] (DataTree& d) { return d.tree.getChild (0); } },
    };

    for (const auto& row : rows)
    {
        juce::UndoManager undoManager;
        juce::ValueTree root (ids::plugindata), middle (ids::sampler), node (ids::slist);
        root.appendChild (middle, nullptr);
        middle.appendChild (node, nullptr);
        // Two children are needed for the last row: it appends the first one again, and moving
        // that to the end would change their order and show in the XML.
        node.appendChild (juce::ValueTree (ids::sample), nullptr);
        node.appendChild (juce::ValueTree (ids::synth1), nullptr);
        // A text snapshot of the whole tree from the root, so a change to the ancestors or the
        // order of children would be noticed too.
        const auto before = root.toXmlString();

        DataTree dataTree;
        dataTree.setTree (node, &undoManager);
        CallLog log;
        log.attachGeneralCallbacks (dataTree);
        dataTree.appendChild (row.childFor (dataTree));

        EXPECT_EQ (root.toXmlString(), before) << row.what;
        EXPECT_TRUE (log.entries.empty()) << row.what;
        EXPECT_FALSE (undoManager.canUndo()) << row.what;
    }

    // An unbound wrapper appends nothing.
    DataTree unbound;
    juce::ValueTree orphan (ids::sample);
    // With no node to hold it, the child must stay without a parent.
    unbound.appendChild (orphan);
    EXPECT_FALSE (unbound.tree.isValid());
    EXPECT_FALSE (orphan.getParent().isValid());
}

//==============================================================================
TEST (DataTreeReadProperty, ConvertsLikeVar)
{
    struct Row
    {
        juce::var value;
        int asInt;
        float asFloat;
        double asDouble;
    };
    // Integers are cut towards zero, so -2.75 gives -2 and 0.1 gives 0. Text is read as a number
    // as far as it goes: "12.5" gives 12 as an integer and "abc" gives 0. The first row stands for
    // a property that is not set.
    const std::vector<Row> rows {
        { juce::var(), 0, 0.0f, 0.0 },
        { 42, 42, 42.0f, 42.0 },
        { -2.75, -2, -2.75f, -2.75 },
        { 0.1, 0, 0.1f, 0.1 },
        { true, 1, 1.0f, 1.0 },
        { "12.5", 12, 12.5f, 12.5 },
        { "abc", 0, 0.0f, 0.0 },
    };

    for (const auto& row : rows)
    {
        DataTree dataTree (ids::params);
        // Skipping the write leaves the property missing, which is not the same as a property
        // holding a void value.
        if (! row.value.isVoid())
            dataTree[ids::val] = row.value;

        const auto ref = dataTree[ids::val];
        EXPECT_EQ (murl::readIntProperty (ref), row.asInt) << row.value.toString();
        EXPECT_EQ (murl::readFloatProperty (ref), row.asFloat) << row.value.toString();
        EXPECT_EQ (murl::readDoubleProperty (ref), row.asDouble) << row.value.toString();
    }

    // No node at all reads as 0.
    DataTree unbound;
    // Reading through a wrapper without a node gives 0 in the three types, the same as a missing
    // property, so callers cannot tell the two apart by the number.
    EXPECT_EQ (murl::readIntProperty (unbound[ids::val]), 0);
    EXPECT_EQ (murl::readFloatProperty (unbound[ids::val]), 0.0f);
    EXPECT_EQ (murl::readDoubleProperty (unbound[ids::val]), 0.0);
}
