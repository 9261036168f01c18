/*
 * Ties function objects to the properties of one tree node and sends writes back through an undo
 * manager. A write goes from a PropertyRef into the tree, whose notification then leads to the
 * registered callbacks, so no method calls them after writing.
 */
#include "state/DataTree.h"

namespace murl
{
//==============================================================================
DataTree::PropertyRef& DataTree::PropertyRef::operator= (const juce::var& newValue)
{
    if (tree->isValid())
        tree->setProperty (property, newValue, undoManager);
    return *this;
}

juce::var DataTree::PropertyRef::getValue() const
{
    return tree->getProperty (property);
}

//==============================================================================
DataTree::DataTree()
{
    // Listening on the still invalid handle makes the registration follow any
    // node assigned to `tree` later, also by widgets that assign it directly.
    tree.addListener (this);
}

DataTree::DataTree (const juce::Identifier& nodeType)
    : TreeCallbacks (juce::ValueTree (nodeType))
{
    tree.addListener (this);
}

//==============================================================================
void DataTree::setTree (const juce::ValueTree& newTree, juce::UndoManager* newUndoManager)
{
    tree = newTree;
    tree.addListener (this); // a second registration is ignored
    undoManager = newUndoManager;
}

void DataTree::addPropertyCallback (const juce::Identifier& property, PropertyCallback callback)
{
    if (! callback)
    {
        propertyCallbacks.erase (property);
        return;
    }

    // The map gets a copy and the parameter serves the first call, so a callback that replaces or
    // erases its own entry does not destroy the function being run.
    propertyCallbacks[property] = callback;
    callWithCurrentValue (std::move (callback), property);
}

void DataTree::appendChild (const juce::ValueTree& child)
{
    // The last test looks through all levels above the node, which keeps a tree from ending up
    // inside itself.
    if (! tree.isValid() || ! child.isValid() || child.getParent() == tree || child == tree || tree.isAChildOf (child))
        return;

    auto moved = child;
    // A node has one parent at most. Detaching it through the same undo manager lets an undo
    // return it to its former place.
    if (auto formerParent = moved.getParent(); formerParent.isValid())
        formerParent.removeChild (moved, undoManager);

    tree.appendChild (moved, undoManager);
}

//==============================================================================
int readIntProperty (const DataTree::PropertyRef& ref)
{
    return (int) ref.getValue();
}

float readFloatProperty (const DataTree::PropertyRef& ref)
{
    return (float) (double) ref.getValue();
}

double readDoubleProperty (const DataTree::PropertyRef& ref)
{
    return (double) ref.getValue();
}
} // namespace murl
