/*
 * Builds menu items that carry their own action and runs that action when the item is chosen.
 */
#include "PopupMenuCallback.h"

namespace murl
{
void PopupMenuCallback::addItem (juce::PopupMenu& menu, const juce::String& text, std::function<void()> action,
                                 bool enabled, const juce::String& shortcutKeyDescription)
{
    juce::PopupMenu::Item item (text);
    // JUCE reserves id 0 for no choice, so the item needs another value.
    item.itemID = -1;
    item.customCallback = new PopupMenuCallback (std::move (action));
    item.isEnabled = enabled;
    item.isTicked = false;
    item.shortcutKeyDescription = shortcutKeyDescription;
    menu.addItem (std::move (item));
}

bool PopupMenuCallback::menuItemTriggered()
{
    if (action)
        action();

    return false;
}
} // namespace murl
