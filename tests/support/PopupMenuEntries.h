#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace drumvex3::test
{
/** A menu item as a test reads it. */
struct MenuEntry
{
    juce::String text;
    bool enabled;
    juce::PopupMenu::Item item;
};

/** The items of a menu in order, separators left out. */
inline std::vector<MenuEntry> menuEntries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            entries.push_back ({ it.getItem().text, it.getItem().isEnabled, it.getItem() });
    return entries;
}

/** Runs the action of the item with that text, as the menu does when it is chosen. */
inline void chooseEntry (const juce::PopupMenu& menu, const juce::String& text)
{
    for (auto& entry : menuEntries (menu))
        if (entry.text == text)
        {
            ASSERT_NE (entry.item.customCallback, nullptr);
            entry.item.customCallback->menuItemTriggered();
            return;
        }
    ADD_FAILURE() << "no entry " << text;
}
} // namespace drumvex3::test
