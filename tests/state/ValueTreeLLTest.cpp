/*
 * Checks a ValueTree listener that owns a handle, tree, and passes changes on to callbacks: a
 * general one for properties, one per named property, and one each for children added and removed.
 * Binding the handle connects nothing yet; the listener must also be added to that same handle.
 * After that, assigning another node to the handle moves the registration with it.
 */
#include "state/Identifiers.h"
#include "state/ValueTreeLL.h"

#include <gtest/gtest.h>

#include <vector>

namespace ids = murl::ids;

TEST (ValueTreeLL, CallbackBeforeBindingGetsTheVoidValueOnce)
{
    murl::ValueTreeLL listener;
    std::vector<juce::var> seen;
    listener.addPropertyCallback (ids::gain, [&] (juce::var& v) { seen.push_back (v); });
    // Adding a callback calls it at once with the current value, which is void while no tree is
    // bound.
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_TRUE (seen[0].isVoid());

    // Not listening until registered: a bound node's changes do not arrive.
    juce::ValueTree node (ids::sample);
    listener.tree = node;
    node.setProperty (ids::gain, 1.0, nullptr);
    EXPECT_EQ (seen.size(), 1u);
}

TEST (ValueTreeLL, FollowsThePropertiesOfTheListenedNode)
{
    juce::ValueTree node (ids::sample), child (ids::envvol);
    node.appendChild (child, nullptr);
    node.setProperty (ids::gain, 0.5, nullptr);

    murl::ValueTreeLL listener;
    listener.tree = node;
    // JUCE keeps listeners per handle, so the listener is added through its own tree member and
    // not through node.
    listener.tree.addListener (&listener);

    std::vector<juce::String> calls;
    listener.onPropertyChanged = [&] (juce::ValueTree& changed, const juce::Identifier& p) { calls.push_back ("any " + changed.getType().toString() + "." + p.toString()); };
    listener.addPropertyCallback (ids::gain, [&] (juce::var& v)
    {
        calls.push_back ("gain " + v.toString());
        v = 99; // a mutable copy: the tree keeps its value
    });
    EXPECT_EQ (calls, (std::vector<juce::String> { "gain 0.5" }));
    EXPECT_EQ ((double) node[ids::gain], 0.5);

    calls.clear();
    node.setProperty (ids::gain, 0.75, nullptr);
    child.setProperty (ids::gain, 0.1, nullptr); // below the node: only the general callback
    node.setProperty (ids::pan, 0.2, nullptr);   // no per-property callback for it
    node.removeProperty (ids::gain, nullptr);
    // For one change the general callback runs before the one for the property. Removing gain
    // passes a void value, whose text is empty, hence the final "gain " with nothing after it.
    EXPECT_EQ (calls, (std::vector<juce::String> { "any sample.gain", "gain 0.75", "any envvol.gain", "any sample.pan",
                                                   "any sample.gain", "gain " }));

    // A second callback for the same property replaces the first.
    calls.clear();
    listener.addPropertyCallback (ids::gain, [&] (juce::var&) { calls.push_back ("second"); });
    node.setProperty (ids::gain, 1.0, nullptr);
    // The first entry comes from adding the callback, before the tree changes.
    EXPECT_EQ (calls, (std::vector<juce::String> { "second", "any sample.gain", "second" }));

    // Children added or removed anywhere below.
    std::vector<juce::String> childCalls;
    listener.onChildAdded = [&] (juce::ValueTree& parent, juce::ValueTree& c) { childCalls.push_back ("added " + c.getType().toString() + " to " + parent.getType().toString()); };
    listener.onChildRemoved = [&] (juce::ValueTree& parent, juce::ValueTree& c, int index) { childCalls.push_back ("removed " + c.getType().toString() + " from " + parent.getType().toString() + " at " + juce::String (index)); };
    child.appendChild (juce::ValueTree (ids::stages), nullptr);
    node.appendChild (juce::ValueTree (ids::filter), nullptr);
    node.removeChild (0, nullptr);
    EXPECT_EQ (childCalls, (std::vector<juce::String> { "added stages to envvol", "added filter to sample", "removed envvol from sample at 0" }));
}

TEST (ValueTreeLL, RegistrationMovesWithTheHandle)
{
    juce::ValueTree first (ids::sample), second (ids::synth1);
    murl::ValueTreeLL listener;
    listener.tree = first;
    listener.tree.addListener (&listener);

    int calls = 0;
    listener.addPropertyCallback (ids::gain, [&] (juce::var&) { ++calls; });
    // Adding the callback has already called it once, so the count starts afresh here.
    calls = 0;

    // JUCE moves the handle's listeners to the node it is assigned, so first falls silent and
    // second is heard.
    listener.tree = second;
    first.setProperty (ids::gain, 1.0, nullptr);
    EXPECT_EQ (calls, 0);
    second.setProperty (ids::gain, 1.0, nullptr);
    EXPECT_EQ (calls, 1);
}
