#pragma once

#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/popups/BorderlessPopup.h"
#include "gui/widgets/popups/PopupValueEditor.h"
#include "support/FakeHostEnvironment.h"

#include <memory>
#include <utility>

namespace drumvex3::test
{
/** Lets the editor's GUI timer run idle ticks: it closes the current undo
    step as it does between gestures. */
inline void idleTicks (murl::PluginEditor& editor)
{
    for (int i = 0; i < 7; ++i)
        editor.timerCallback();
}

/** Delivers every message posted so far, and those they post in turn, however
    long a loaded machine takes: a fixed dispatch time can end before them. */
inline void deliverPostedMessages()
{
    for (int round = 0; round < 3; ++round)
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        for (int slice = 0; ! *delivered && slice < 500; ++slice)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

/** Runs `action` as one user gesture: with a mouse button held (so the
    editor's grouping waits), its asynchronous messages delivered, then idle
    ticks close the undo step. */
template <typename Action>
void runGesture (FakeHostEnvironment& environment, murl::PluginEditor& editor, Action&& action)
{
    environment.mouseButtonDown = true;
    std::forward<Action> (action)();
    deliverPostedMessages();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    environment.mouseButtonDown = false;
    idleTicks (editor);
}

/** The value editor of the open (modal) borderless popup, or null. While
    its text is being edited its label is modal too (JUCE's labels are). */
inline murl::PopupValueEditor* findOpenValueEditor()
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* popup = dynamic_cast<murl::BorderlessPopup*> (modal.getModalComponent (i)))
            return dynamic_cast<murl::PopupValueEditor*> (popup->getChildComponent (0));

    return nullptr;
}
} // namespace drumvex3::test
