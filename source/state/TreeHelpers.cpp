/*
 * Searches state trees by node type and strips properties or nodes from whole subtrees. A
 * ValueTree passed by value still refers to the same shared node, so the removing functions change
 * the caller's tree. Lookups report failure with an invalid tree.
 */
#include "state/TreeHelpers.h"

namespace murl
{
juce::ValueTree getChildWithType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    for (const auto& child : tree)
        if (child.hasType (type))
            return child;
    return {};
}

juce::ValueTree getChildOfChild (const juce::ValueTree& tree, const juce::Identifier& typeA, const juce::Identifier& typeB)
{
    // When the first lookup fails, the second searches an invalid tree, which has no children, and
    // so fails too.
    return getChildWithType (getChildWithType (tree, typeA), typeB);
}

juce::ValueTree getAncestorWithType (const juce::ValueTree& node, const juce::Identifier& type)
{
    for (auto candidate = node; candidate.isValid(); candidate = candidate.getParent())
        if (candidate.hasType (type))
            return candidate;
    return {};
}

void removePropertyRecursively (juce::ValueTree tree, const juce::Identifier& property, juce::UndoManager* undoManager)
{
    tree.removeProperty (property, undoManager);
    for (int i = 0; i < tree.getNumChildren(); ++i)
        removePropertyRecursively (tree.getChild (i), property, undoManager);
}

void removeChildrenOfTypeRecursively (juce::ValueTree tree, juce::Identifier type, juce::UndoManager* undoManager)
{
    if (! tree.isValid())
        return;

    if (tree.hasType (type))
    {
        // A node without a parent cannot be removed from anything; it is left as it is, children
        // included.
        if (auto parent = tree.getParent(); parent.isValid())
            parent.removeChild (tree, undoManager);
        return;
    }

    // Last to first, so that a removal never shifts a child still to be visited.
    for (int i = tree.getNumChildren(); --i >= 0;)
        removeChildrenOfTypeRecursively (tree.getChild (i), type, undoManager);
}
} // namespace murl
