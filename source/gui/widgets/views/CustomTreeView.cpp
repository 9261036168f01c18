/*
 * Sorts a press on the tree by button, position, held keys and selection, in that order; each
 * early return keeps the later cases from running.
 */
#include "CustomTreeView.h"

namespace murl
{
namespace
{
// Counts the item and its whole subtree, closed branches included; a null root gives 0.
int countSelected (const juce::TreeViewItem* item)
{
    if (item == nullptr)
        return 0;

    auto count = item->isSelected() ? 1 : 0;

    for (int i = 0; i < item->getNumSubItems(); ++i)
        count += countSelected (item->getSubItem (i));

    return count;
}
} // namespace

void CustomTreeView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (listener != nullptr)
            listener->treeViewRightClicked (e);

        return;
    }

    // Only y counts, so blank space beside an item still belongs to that item.
    if (getItemAt (e.getEventRelativeTo (this).y) != nullptr)
        return;

    const auto held = juce::ModifierKeys::currentModifiers;

    if (held.isShiftDown() || held.isCtrlDown() || held.isAltDown())
        return;

    if (countSelected (getRootItem()) > 0)
    {
        clearSelectedItems();
        return;
    }

    if (listener != nullptr)
        listener->treeViewBackgroundClicked (e);
}
} // namespace murl
