#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/**
    The editor's drop-down list: its item menu opens inside the plug-in
    editor, with items as tall as the box plus 2 pixels and at least as wide
    as the box, and can be told to prefer opening upwards. An empty box opens
    no menu. Message thread only.
*/
class ComboBoxLargeItems : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    /** Opens the item menu asynchronously (called by the box when clicked). */
    void showPopup() override;

    /** The options the item menu opens with: target the box, minimum width
        the box's width, item height the box's height + 2, the selected item
        visible, parent the first juce::AudioProcessorEditor above the box (else
        its top-level component), upwards when `popupUpwards` is set. */
    juce::PopupMenu::Options getPopupOptions();

    /** Prefer opening the item menu above the box (for boxes near the bottom of a pane). */
    bool popupUpwards = false;
};
} // namespace murl
