#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace drumvex3::test
{
/** The open (modal) alert window, e.g. an asynchronous question or text
    dialog; null when none is open. */
inline juce::AlertWindow* findOpenAlertWindow()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return window;
    return nullptr;
}

/** The text an alert window shows besides its title and buttons (its
    accessible labels hold the message). */
inline juce::String alertText (juce::AlertWindow& window)
{
    juce::String text;
    for (auto* child : window.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            text << label->getText();
    return text;
}

/** Clicks the alert window's button of that text and delivers the answer. */
inline void pressAlertButton (juce::AlertWindow& window, const juce::String& buttonText)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == buttonText)
            button->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace drumvex3::test
