#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** Told about right clicks on a CustomTreeView and about clicks on its empty area. */
class CustomTreeViewListener
{
public:
    virtual ~CustomTreeViewListener() = default;

    /** A left click on an empty part of the tree while no item is selected. */
    virtual void treeViewBackgroundClicked (const juce::MouseEvent&) {}

    /** The right button went down on the tree view. */
    virtual void treeViewRightClicked (const juce::MouseEvent&) {}
};

//==============================================================================
/**
    A tree view that reports right clicks, and clicks on its empty area: the
    first such click clears the selection, the next one (nothing selected)
    reaches the listener. Clicks with Shift, Ctrl or Alt on the empty area do
    nothing. Message thread only.
*/
class CustomTreeView : public juce::TreeView
{
public:
    using juce::TreeView::TreeView;

    void mouseDown (const juce::MouseEvent& e) override;

    /** Not owned; must outlive the view or be reset. */
    CustomTreeViewListener* listener = nullptr;
};
} // namespace murl
