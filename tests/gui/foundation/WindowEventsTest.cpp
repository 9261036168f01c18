// A window's X events reach it even when Xlib took them off the connection
// while it waited for a reply: the event loop only looks at the connection
// when its socket turns readable, and by then the socket is empty.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
struct EnterCounter final : juce::Component
{
    void mouseEnter (const juce::MouseEvent&) override   { ++enters; }
    int enters = 0;
};

void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Moves the pointer and waits for the server: the position query is a round
    trip, so it returns after the server has sent the crossing events, which
    Xlib reads into its own queue on the way to the reply. */
void warpPointerAndWait (juce::Point<int> to)
{
    juce::Desktop::setMousePosition (to);
    EXPECT_EQ (juce::Desktop::getMousePosition(), to);
}
} // namespace

TEST (WindowEvents, AnEnterThatXlibReadWhileWaitingForAReplyArrivesWithoutFurtherTraffic)
{
    // The pointer stays where a later test on the same server expects it.
    const auto pointerBefore = juce::Desktop::getMousePosition();
    warpPointerAndWait ({ 20, 20 });

    EnterCounter window;
    window.setBounds (200, 200, 100, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    pumpMessages (300);   // shown and painted: nothing more comes from the server
    ASSERT_EQ (window.enters, 0);

    warpPointerAndWait (window.getScreenBounds().getCentre());
    pumpMessages (200);
    EXPECT_EQ (window.enters, 1);

    window.removeFromDesktop();
    warpPointerAndWait (pointerBefore);
}
