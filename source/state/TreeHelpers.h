#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Small free functions over state-tree nodes, shared by the processor, the
    state upgrade, the envelope model and the editor panes. They hold no state
    and run on the caller's thread (the message thread in every use). */
namespace murl
{
/** The first direct child of `tree` of the given type; an invalid tree when
    there is none or `tree` is invalid. Later children of the same type are
    never found. */
juce::ValueTree getChildWithType (const juce::ValueTree& tree, const juce::Identifier& type);

/** The child of type `typeB` of the child of type `typeA`; invalid when either is missing. */
juce::ValueTree getChildOfChild (const juce::ValueTree& tree, const juce::Identifier& typeA, const juce::Identifier& typeB);

/** `node` itself when it has the type, else its nearest ancestor of that type,
    else an invalid tree. */
juce::ValueTree getAncestorWithType (const juce::ValueTree& node, const juce::Identifier& type);

/** Removes `property` from `tree` and from every node below it, through the
    undo manager when one is given. */
void removePropertyRecursively (juce::ValueTree tree, const juce::Identifier& property, juce::UndoManager* undoManager);

/** Removes every node of `type` from the subtree: a node of the type leaves its
    parent with everything below it (which is not searched further). The start
    node itself is removed from its parent when it has the type. The removals go
    through the undo manager when one is given. */
void removeChildrenOfTypeRecursively (juce::ValueTree tree, juce::Identifier type, juce::UndoManager* undoManager);
} // namespace murl
