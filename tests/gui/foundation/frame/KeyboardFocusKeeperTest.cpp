#include "gui/foundation/frame/KeyboardFocusKeeper.h"
#include "support/MessageLoop.h"
#include "support/TwoFieldWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using drumvex3::test::TwoFieldWindow;
} // namespace

TEST (KeyboardFocusKeeper, TakesTheFocusBackForItsWholeMomentNotOnlyAtItsFirstTry)
{
    auto windowHolder = std::make_unique<TwoFieldWindow> (juce::Point<int> (200, 200));
    auto& kept = windowHolder->upper;
    auto& other = windowHolder->lower;
    ASSERT_TRUE (drumvex3::test::pumpUntil ([&] { other.grabKeyboardFocus(); return other.hasKeyboardFocus (false); }))
        << "the window never took the input focus";

    murl::keepKeyboardFocus (kept);
    ASSERT_TRUE (drumvex3::test::pumpUntil ([&] { return kept.hasKeyboardFocus (false); }));

    // Some tries later, well inside the keeper's moment, the focus moves away
    // (in a host: the window manager answering the click): it comes back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    other.grabKeyboardFocus();
    ASSERT_TRUE (other.hasKeyboardFocus (false));
    EXPECT_TRUE (drumvex3::test::pumpUntil ([&] { return kept.hasKeyboardFocus (false); }, 1000));

    // With its field gone, the keeper lets go of itself at its next try.
    windowHolder.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}
