#include "DataTree.h"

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
    : tree (nodeType)
{
    tree.addListener (this);
}

DataTree::~DataTree()
{
    tree.removeListener (this);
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

    // The stored copy may be replaced by the call itself; call a copy.
    propertyCallbacks[property] = callback;
    callback (tree.getProperty (property));
}

void DataTree::appendChild (const juce::ValueTree& child)
{
    if (! tree.isValid() || ! child.isValid() || child.getParent() == tree || child == tree || tree.isAChildOf (child))
        return;

    auto moved = child;
    if (auto formerParent = moved.getParent(); formerParent.isValid())
        formerParent.removeChild (moved, undoManager);

    tree.appendChild (moved, undoManager);
}

//==============================================================================
void DataTree::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (onPropertyChanged)
        onPropertyChanged (node, property);

    // Only the wrapped node itself (the same shared node, not an equal copy)
    // reaches the per-property callbacks.
    if (node != tree)
        return;

    const auto found = propertyCallbacks.find (property);
    if (found == propertyCallbacks.end())
        return;

    // A callback may register callbacks again, replacing itself while it runs.
    const auto callback = found->second;
    callback (node.getProperty (property));
}

void DataTree::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (onChildAdded)
        onChildAdded (parent, child);
}

void DataTree::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex)
{
    if (onChildRemoved)
        onChildRemoved (parent, child, formerIndex);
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
