#pragma once

#include "state/TreeCallbacks.h"

namespace murl
{
/** Follows one state-tree node and turns its change notifications into function
    objects: one callback per property of the node itself, plus three optional
    general callbacks for any property change, child addition and child removal
    anywhere below it. Writes made through operator[] and appendChild() go through
    the wrapper's undo manager.

    The processor builds subtrees with it and every pane follows its settings
    through one. Message thread only: callbacks run synchronously inside the
    tree's notification, on the thread that changed the tree.

    The fields are public because widgets bind a wrapper by assigning `tree` and
    `undoManager` directly: the wrapper is registered as listener of its own
    handle from construction, so the registration moves with every assignment.
    A wrapper must be destroyed before its undo manager.
*/
class DataTree : public TreeCallbacks<const juce::var&>
{
public:
    //==============================================================================
    /** A write handle on one property of whatever node the wrapper holds at the
        time of the write. It keeps the undo manager the wrapper had when the
        handle was made. It must not outlive its wrapper. */
    class PropertyRef
    {
    public:
        PropertyRef (juce::ValueTree& treeToUse, const juce::Identifier& propertyToUse, juce::UndoManager* undoManagerToUse) noexcept
            : tree (&treeToUse), property (propertyToUse), undoManager (undoManagerToUse)
        {
        }

        /** Sets the property through the undo manager, notifying every listener
            (the wrapper's own callbacks included). Does nothing while the wrapper
            holds no node. */
        PropertyRef& operator= (const juce::var& newValue);

        /** The property's current value; void when there is no node or no such property. */
        juce::var getValue() const;

    private:
        juce::ValueTree* tree;
        juce::Identifier property;
        juce::UndoManager* undoManager;
    };

    //==============================================================================
    /** An unbound wrapper: no node, no undo manager, no callbacks. */
    DataTree();

    /** A wrapper holding a new, empty node of the given type, without undo manager. */
    explicit DataTree (const juce::Identifier& nodeType);

    //==============================================================================
    /** Binds the wrapper to a node and an undo manager (may be null). Calls no
        callback: values of the new node arrive with its next changes, or when a
        callback is registered again. The callback map is kept. */
    void setTree (const juce::ValueTree& newTree, juce::UndoManager* newUndoManager);

    /** Stores `callback` for `property` (replacing an earlier one; an empty
        function removes it), then calls it at once with the property's current
        value: void when the property is missing or no node is bound. */
    void addPropertyCallback (const juce::Identifier& property, PropertyCallback callback);

    /** A write handle on a property of the bound node. */
    PropertyRef operator[] (const juce::Identifier& property) noexcept { return { tree, property, undoManager }; }

    /** Another handle on the bound node (the same node, not a copy). */
    juce::ValueTree getTree() const { return tree; }

    /** Appends a child to the bound node through the undo manager, first taking it
        from a former parent. Nothing happens when either node is invalid, when
        the child already belongs to the node, or when it is the node itself or
        one of its ancestors. */
    void appendChild (const juce::ValueTree& child);

    //==============================================================================
    juce::UndoManager* undoManager = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataTree)
};

//==============================================================================
/** The referenced property as an int (juce::var's conversion); 0 when void. */
int readIntProperty (const DataTree::PropertyRef& ref);

/** The referenced property as a float (the var's double value, narrowed); 0 when void. */
float readFloatProperty (const DataTree::PropertyRef& ref);

/** The referenced property as a double (juce::var's conversion); 0 when void. */
double readDoubleProperty (const DataTree::PropertyRef& ref);
} // namespace murl
