#pragma once

#include "gui/foundation/PluginEditor.h"
#include "support/FakeHostEnvironment.h"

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

/** Runs `action` as one user gesture: with a mouse button held (so the
    editor's grouping waits), its asynchronous messages delivered, then idle
    ticks close the undo step. */
template <typename Action>
void runGesture (FakeHostEnvironment& environment, murl::PluginEditor& editor, Action&& action)
{
    environment.mouseButtonDown = true;
    std::forward<Action> (action)();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    environment.mouseButtonDown = false;
    idleTicks (editor);
}
} // namespace drumvex3::test
