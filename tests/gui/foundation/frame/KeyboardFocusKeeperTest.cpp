#include "gui/foundation/frame/KeyboardFocusKeeper.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** A window of two text fields, as a host shows an editor's. */
struct TwoFieldWindow : juce::Component
{
    TwoFieldWindow()
    {
        for (auto* field : { &kept, &other })
            addAndMakeVisible (field);
        kept.setBounds (10, 10, 180, 24);
        other.setBounds (10, 50, 180, 24);
        setBounds (200, 200, 200, 90);
        addToDesktop (0);
        setVisible (true);
    }

    juce::TextEditor kept, other;
};
} // namespace

TEST (KeyboardFocusKeeper, TakesTheFocusBackForItsWholeMomentNotOnlyAtItsFirstTry)
{
    auto windowHolder = std::make_unique<TwoFieldWindow>();
    auto& window = *windowHolder;
    ASSERT_TRUE (drumvex3::test::pumpUntil ([&] { window.other.grabKeyboardFocus(); return window.other.hasKeyboardFocus (false); }))
        << "the window never took the input focus";

    murl::keepKeyboardFocus (window.kept);
    ASSERT_TRUE (drumvex3::test::pumpUntil ([&] { return window.kept.hasKeyboardFocus (false); }));

    // Some tries later, well inside the keeper's moment, the focus moves away
    // (in a host: the window manager answering the click): it comes back.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    window.other.grabKeyboardFocus();
    ASSERT_TRUE (window.other.hasKeyboardFocus (false));
    EXPECT_TRUE (drumvex3::test::pumpUntil ([&] { return window.kept.hasKeyboardFocus (false); }, 1000));

    // With its field gone, the keeper lets go of itself at its next try.
    windowHolder.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}
