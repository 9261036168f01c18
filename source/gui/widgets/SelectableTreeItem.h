#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
class PluginEditor;

/**
    A tree-view item bound to one state-tree node. It is named after the
    node's type and "label", rebuilds its sub-items when children of its node
    are added, removed or reordered, and keeps the openness the node's
    "collapsed" property asks for. The layer list derives its items from it.
    Message thread only.
*/
class SelectableTreeItem : public juce::TreeViewItem,
                           public juce::ValueTree::Listener
{
public:
    explicit SelectableTreeItem (const juce::ValueTree& node);
    ~SelectableTreeItem() override;

    /** The node's type name followed directly by its "label" text. */
    juce::String getUniqueName() const override;

    /** Rebuilds the sub-items from the node's children. */
    virtual void refreshSubItems() = 0;

    /** The editor of the tree view's parent component (a PluginComponent);
        null when the item is in no tree view or that parent is no PluginComponent. */
    PluginEditor* getPluginEditor();

    /** For a child change of the item's own node: rebuild, tell the view, and
        set the openness to match "collapsed". */
    void childrenChanged (juce::ValueTree& parent);

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override            { childrenChanged (parent); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override     { childrenChanged (parent); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override             { childrenChanged (parent); }

protected:
    juce::ValueTree node;
};
} // namespace murl
