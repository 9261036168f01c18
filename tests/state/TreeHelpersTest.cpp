/*
 * Checks the helpers that find children and ancestors by type and those that strip a property or a
 * type of child from a whole subtree. Each test builds a small tree from node() and
 * withChildren(), calls one helper and inspects labels, handles or child counts. A juce::ValueTree
 * is a handle to a shared node and == asks whether two handles share it, so EXPECT_EQ on trees
 * checks identity, not content. The tests that undo open a transaction first, so that a single
 * undo() must bring everything back.
 */
#include "state/Identifiers.h"
#include "state/TreeHelpers.h"
#include "support/TreeBuilding.h"

#include <gtest/gtest.h>

namespace ids = murl::ids;
using drumvex3::test::withChildren;

namespace
{
// The label tells nodes of one type apart in the checks. An empty one leaves the property out, so
// such a node starts without properties.
juce::ValueTree node (const juce::Identifier& type, const juce::String& label = {})
{
    juce::ValueTree tree (type);
    if (label.isNotEmpty())
        tree.setProperty (ids::label, label, nullptr);
    return tree;
}
} // namespace

//==============================================================================
TEST (TreeLookup, GetChildWithTypeFindsTheFirstDirectChild)
{
    // The nested params node sits under trig at index 0, ahead of the direct ones, so a search
    // that went deeper would find "nested" first. The node labelled "second" shows that the first
    // match wins.
    const auto root = withChildren (node (ids::plugindata),
                                     { withChildren (node (ids::trig), { node (ids::params, "nested") }),
                                       node (ids::params, "first"),
                                       node (ids::params, "second") });

    EXPECT_EQ (murl::getChildWithType (root, ids::params)[ids::label].toString(), "first");
    EXPECT_FALSE (murl::getChildWithType (root, ids::sampler).isValid());
    EXPECT_FALSE (murl::getChildWithType ({}, ids::params).isValid());

    // Only direct children count.
    const auto onlyNested = withChildren (node (ids::plugindata), { withChildren (node (ids::trig), { node (ids::params) }) });
    EXPECT_FALSE (murl::getChildWithType (onlyNested, ids::params).isValid());

    // The result is the node itself, not a copy.
    murl::getChildWithType (root, ids::params).setProperty (ids::gain, 2, nullptr);
    EXPECT_EQ ((int) root.getChild (1)[ids::gain], 2);
}

// The lookup takes two steps, each over direct children. The slist directly under root comes
// before sampler, so skipping the first step would return the wrong label.
TEST (TreeLookup, GetChildOfChild)
{
    const auto root = withChildren (node (ids::plugindata),
                                    { node (ids::slist, "top-level slist is not under sampler"),
                                      withChildren (node (ids::sampler), { node (ids::params), node (ids::slist, "this one") }) });

    EXPECT_EQ (murl::getChildOfChild (root, ids::sampler, ids::slist)[ids::label].toString(), "this one");
    EXPECT_FALSE (murl::getChildOfChild (root, ids::sampler, ids::trig).isValid());
    EXPECT_FALSE (murl::getChildOfChild (root, ids::trig, ids::params).isValid());

    const auto withoutSampler = withChildren (node (ids::plugindata), { node (ids::slist) });
    EXPECT_FALSE (murl::getChildOfChild (withoutSampler, ids::sampler, ids::slist).isValid());
    EXPECT_FALSE (murl::getChildOfChild ({}, ids::sampler, ids::slist).isValid());
}

TEST (TreeLookup, GetAncestorWithType)
{
    // Built from the bottom up, with a handle kept for the nodes that are compared later. The
    // checks hold only if withChildren() inserts the given nodes themselves, as a copy would not
    // equal the kept handle.
    auto layer = node (ids::sample, "layer");
    auto innerGroup = withChildren (node (ids::sgroup, "inner"), { layer });
    auto outerGroup = withChildren (node (ids::sgroup, "outer"), { innerGroup });
    auto list = withChildren (node (ids::slist), { outerGroup });
    auto root = withChildren (node (ids::plugindata), { withChildren (node (ids::sampler), { list }) });

    EXPECT_EQ (murl::getAncestorWithType (layer, ids::sample), layer);              // the node itself
    // Both groups lie above layer; the walk upwards meets innerGroup first and stops there.
    EXPECT_EQ (murl::getAncestorWithType (layer, ids::sgroup), innerGroup);         // the nearest one
    EXPECT_EQ (murl::getAncestorWithType (layer, ids::slist), list);
    EXPECT_EQ (murl::getAncestorWithType (layer, ids::plugindata), root);
    EXPECT_EQ (murl::getAncestorWithType (list, ids::slist), list);
    EXPECT_FALSE (murl::getAncestorWithType (layer, ids::trig).isValid());
    EXPECT_FALSE (murl::getAncestorWithType (list, ids::sgroup).isValid());          // below is not above
    EXPECT_FALSE (murl::getAncestorWithType ({}, ids::slist).isValid());
}

//==============================================================================
TEST (TreeRemoval, RemovePropertyRecursivelyReachesEveryLevel)
{
    auto leaf = node (ids::stage);
    auto middle = withChildren (node (ids::stages), { node (ids::stage), leaf });
    auto root = withChildren (node (ids::envvol), { middle, node (ids::modlist) });
    for (auto* n : { &root, &middle, &leaf })
    {
        n->setProperty (ids::vd, "blob", nullptr);
        n->setProperty (ids::target, 0.5, nullptr);
    }
    // Child 1 is modlist, a second branch, so four of the five nodes now carry vd, here as a
    // number instead of a text.
    root.getChild (1).setProperty (ids::vd, 1, nullptr);

    juce::UndoManager undoManager;
    const auto before = root.createCopy();
    undoManager.beginNewTransaction();
    murl::removePropertyRecursively (root, ids::vd, &undoManager);

    int nodesWithVd = 0, nodesWithTarget = 0;
    // A std::function, so that the lambda can call itself by name. It captures count by reference,
    // which is why the new body assigned further down recurses into itself too.
    std::function<void (const juce::ValueTree&)> count = [&] (const juce::ValueTree& t)
    {
        nodesWithVd += t.hasProperty (ids::vd) ? 1 : 0;
        nodesWithTarget += t.hasProperty (ids::target) ? 1 : 0;
        for (const auto& child : t)
            count (child);
    };
    count (root);
    EXPECT_EQ (nodesWithVd, 0);
    EXPECT_EQ (nodesWithTarget, 3); // other properties stay

    ASSERT_TRUE (undoManager.undo());
    // The copy consists of other nodes, so only a comparison by content can match it.
    EXPECT_TRUE (root.isEquivalentTo (before));

    // Without an undo manager the removal is immediate and not recorded.
    murl::removePropertyRecursively (root, ids::vd, nullptr);
    count = [&] (const juce::ValueTree& t)
    {
        EXPECT_FALSE (t.hasProperty (ids::vd));
        for (const auto& child : t)
            count (child);
    };
    count (root);
    murl::removePropertyRecursively ({}, ids::vd, nullptr); // an invalid tree is left alone
}

TEST (TreeRemoval, RemoveChildrenOfTypeRecursively)
{
    // Types of the children of the root after the call, as texts; the root starts
    // as [vd, filter(vd, stage(vd)), vd, vd, filter, vd].
    auto nestedVd = node (ids::vd, "nested");
    auto vdWithNestedVd = withChildren (node (ids::vd, "outer"), { nestedVd });
    auto filterWithVds = withChildren (node (ids::filter), { vdWithNestedVd, withChildren (node (ids::stage), { node (ids::vd) }) });
    // Two vd nodes stand side by side at 2 and 3, where a forward loop that removes one and then
    // steps on would skip the next.
    auto root = withChildren (node (ids::eq),
                              { node (ids::vd), filterWithVds, node (ids::vd), node (ids::vd), node (ids::filter), node (ids::vd) });

    juce::UndoManager undoManager;
    const auto before = root.toXmlString();
    int removals = 0;
    // JUCE also tells a listener about changes further down the tree, so registering at root
    // counts the removals at every level.
    struct Counter : juce::ValueTree::Listener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++n; }
    } counter (removals);
    root.addListener (&counter);

    undoManager.beginNewTransaction();
    murl::removeChildrenOfTypeRecursively (root, ids::vd, &undoManager);

    ASSERT_EQ (root.getNumChildren(), 2);
    EXPECT_TRUE (root.getChild (0).hasType (ids::filter));
    EXPECT_TRUE (root.getChild (1).hasType (ids::filter));
    ASSERT_EQ (filterWithVds.getNumChildren(), 1);
    EXPECT_EQ (filterWithVds.getChild (0).getNumChildren(), 0);
    // The nested node left with its parent and was not visited.
    EXPECT_EQ (nestedVd.getParent(), vdWithNestedVd);
    // Four directly under root, the outer one under filter and the one under stage; removing the
    // nested node as well would make it seven.
    EXPECT_EQ (removals, 6);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (root.toXmlString(), before);
    // The counter is destroyed before root, so it is first taken off the handle it was added to.
    root.removeListener (&counter);
}

TEST (TreeRemoval, RemoveChildrenOfTypeRemovesAStartNodeOfTheType)
{
    auto start = withChildren (node (ids::vd), { node (ids::vd) });
    auto parent = withChildren (node (ids::params), { node (ids::gain), start });

    murl::removeChildrenOfTypeRecursively (start, ids::vd, nullptr);
    // The start node itself is of the type, so it is taken out of parent and its children are not
    // searched.
    EXPECT_FALSE (start.getParent().isValid());
    EXPECT_EQ (parent.getNumChildren(), 1);
    EXPECT_EQ (start.getNumChildren(), 1); // its own child of the type left with it

    // A start node of the type without parent stays as it is.
    murl::removeChildrenOfTypeRecursively (start, ids::vd, nullptr);
    EXPECT_EQ (start.getNumChildren(), 1);
    murl::removeChildrenOfTypeRecursively ({}, ids::vd, nullptr);
}
