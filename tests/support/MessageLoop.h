#pragma once

#include <juce_events/juce_events.h>

namespace drumvex3::test
{
/** Runs the message loop until `done()` holds or `timeoutMs` have passed, and
    returns whether it holds. For what a loaded machine may deliver late (a
    click's message, a menu's window, a timer's work): a fixed dispatch time
    can end before it arrives. */
template <typename Predicate>
bool pumpUntil (Predicate&& done, int timeoutMs = 20000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}
} // namespace drumvex3::test
