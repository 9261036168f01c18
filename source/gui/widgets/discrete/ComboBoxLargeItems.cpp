/*
 * Builds and runs the item menu. showPopup copies the box's root menu, ticks the current item and
 * opens the copy asynchronously with the placement from getPopupOptions. The result returns later
 * in a callback, which first closes the popup state and then selects the chosen id.
 */
#include "ComboBoxLargeItems.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace murl
{
juce::PopupMenu::Options ComboBoxLargeItems::getPopupOptions()
{
    auto* parent = findParentComponentOfClass<juce::AudioProcessorEditor>();

    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (this)
                       .withTargetScreenArea (getScreenBounds())
                       .withItemThatMustBeVisible (getSelectedId())
                       .withMinimumWidth (getWidth())
                       .withStandardItemHeight (getHeight() + 2)
                       .withParentComponent (parent != nullptr ? static_cast<juce::Component*> (parent)
                                                               : getTopLevelComponent());

    // Each with... call returns a changed copy, so the result has to be assigned back.
    if (popupUpwards)
        options = options.withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards);

    return options;
}

void ComboBoxLargeItems::showPopup()
{
    // Working on a copy keeps the ticks set below out of the box's own menu.
    auto menu = *getRootMenu();
    auto hasChoice = false;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (! it.getItem().isSeparator)
            hasChoice = true;

    // A menu without items would open no window and never report back, and
    // the box would stay marked as showing its popup.
    if (! hasChoice)
    {
        hidePopup();
        return;
    }

    const auto selectedId = getSelectedId();

    // Entries with id 0, such as headings, are skipped: without a selection getSelectedId() is 0
    // too, and they would all be ticked.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (auto& item = it.getItem(); item.itemID != 0)
            item.isTicked = item.itemID == selectedId;

    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (getPopupOptions(), [safeThis = juce::Component::SafePointer<ComboBoxLargeItems> (this)] (int result)
    {
        if (safeThis == nullptr)
            return;

        // hidePopup clears the shown mark, dismisses all open menus and repaints.
        safeThis->hidePopup();

        // A result of 0 means the menu was dismissed, so the selection stays.
        if (result != 0)
            safeThis->setSelectedId (result);
    });
}
} // namespace murl
