#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace murl
{
class PluginEditor;

/**
    A tree-view item bound to one state-tree node. It is named after the
    node's type and "label", rebuilds its sub-items when children of its node
    are added, removed or reordered, and keeps the openness the node's
    "collapsed" property asks for. The item's selection is the node's
    "selected", mirrored both ways: a click writes it through the undo
    manager, a change of the property (an undo too) selects the row without
    writing back. Items dropped on it move their nodes into its node. The
    layer list derives its items from it. Message thread only.
*/
class SelectableTreeItem : public juce::TreeViewItem,
                           public juce::ValueTree::Listener
{
public:
    /** `undoManager` (not owned, may be null) takes every write of the item. */
    explicit SelectableTreeItem (const juce::ValueTree& node, juce::UndoManager* undoManager = nullptr);
    ~SelectableTreeItem() override;

    const juce::ValueTree& getNode() const noexcept   { return node; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    /** The node's type name followed directly by its "label" text. */
    juce::String getUniqueName() const override;
    int getItemHeight() const override   { return 16; }
    void itemOpennessChanged (bool isNowOpen) override;
    /** Passes a popup-menu click on to the owner view as a press on the view. */
    void itemClicked (const juce::MouseEvent& event) override;
    void itemSelectionChanged (bool isNowSelected) override;
    /** Moves the nodes of the view's selected items into this node at the
        drop's index and dissolves the groups left too small. */
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

    /** Rebuilds the sub-items from the node's children (items made by
        createSubItem, with the children's selection and openness). */
    virtual void refreshSubItems();

    /** The item for a child node; null (no row) unless a derived list says otherwise. */
    virtual SelectableTreeItem* createSubItem (const juce::ValueTree&)   { return nullptr; }

    /** How strongly the row is highlighted, 0 (not) to 1 (full). */
    float getHighlightLevel() const noexcept   { return highlightLevel; }
    /** Sets the highlight and repaints the row when it changed. */
    void setHighlightLevel (float level);

    /** The editor of the tree view's parent component (a PluginComponent);
        null when the item is in no tree view or that parent is no PluginComponent. */
    PluginEditor* getPluginEditor();

    /** For a child change of the item's own node: rebuild, tell the view, and
        set the openness to match "collapsed". */
    void childrenChanged (juce::ValueTree& parent);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override            { childrenChanged (parent); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override     { childrenChanged (parent); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override             { childrenChanged (parent); }

protected:
    /** Opens or closes the item as "collapsed" asks; true when its openness changed. */
    bool applyCollapsed();

    juce::ValueTree node;
    juce::UndoManager* undoManager = nullptr;

private:
    float highlightLevel = 0.0f;
};

/** The nodes of the view's selected items, top to bottom (items that are no
    SelectableTreeItem are left out). */
std::vector<juce::ValueTree> getSelectedTrees (const juce::TreeView& view);
} // namespace murl
