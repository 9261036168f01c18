#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace murl
{
/**
    A menu item that carries its own action instead of an id for a result
    handler to sort out. When the user chooses the item, the menu asks this
    callback before it closes: the action runs there, synchronously on the
    message thread, and the menu reports 0 (no choice) to its own completion,
    so such items can be mixed with ordinary id items. Owned (reference
    counted) by the menu item that holds it. Message thread only.
*/
class PopupMenuCallback : public juce::PopupMenu::CustomCallback
{
public:
    explicit PopupMenuCallback (std::function<void()> actionToRun) : action (std::move (actionToRun)) {}

    /** Appends an item with id -1 (shared by every item made this way), not
        ticked, running `action` when chosen; an empty action does nothing.
        `shortcutKeyDescription` is shown at the item's right. */
    static void addItem (juce::PopupMenu& menu, const juce::String& text, std::function<void()> action,
                         bool enabled = true, const juce::String& shortcutKeyDescription = {});

    /** Runs the action; false makes the menu report no choice. */
    bool menuItemTriggered() override;

private:
    std::function<void()> action;
};
} // namespace murl
