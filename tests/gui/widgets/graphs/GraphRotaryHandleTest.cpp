/*
 * Drives a rotary graph handle by setting its public fields and calling its mouse methods
 * directly, without a window. The value decides where the dot sits and how the arc is split in two
 * colours, and it may run past 0..1 while the drawing stops at the ends. Dragging and wheel events
 * are checked through a recording listener that the fixture attaches.
 */
#include "gui/widgets/graphs/GraphRotaryHandle.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"
#include "RecordingHandleListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace drumvex3::test;

class RotaryHandleTest : public ::testing::Test
{
protected:
    // The centre is in the parent's coordinates and must match the bounds: 36 + 28 / 2 = 50. The
    // parent is declared first, so it is destroyed after the handle has left it.
    RotaryHandleTest()
    {
        parent.setSize (100, 100);
        parent.addAndMakeVisible (rotary);
        rotary.setBounds (36, 36, 28, 28);
        rotary.centre = { 50.0f, 50.0f };
        rotary.colour = juce::Colours::blue;
        rotary.listener = &listener;
    }

    juce::Component parent;
    GraphRotaryHandle rotary;
    RecordingHandleListener listener;
};

TEST_F (RotaryHandleTest, DotSitsOnTheArcByValue)
{
    // The dot travels 216 degrees, with 0 at the top: (value - 0.5) x 216, after the value is
    // limited to 0..1. So 1.4 lands at 108 degrees, like 1.0.
    struct Case { float value; float degrees; };
    const Case cases[] = { { 0.0f, -108.0f }, { 0.5f, 0.0f }, { 1.0f, 108.0f }, { 1.4f, 108.0f }, { -0.3f, -108.0f } };

    for (const auto& c : cases)
    {
        rotary.value = c.value;
        const auto radians = juce::degreesToRadians (c.degrees);
        // Angles run clockwise from the top and y grows downwards, hence sin for x and -cos for y.
        // At 0.5 the dot is at (14, 2.5).
        const auto expected = juce::Point<float> (14.0f, 14.0f) + juce::Point<float> (std::sin (radians), -std::cos (radians)) * 11.5f;
        const auto dot = rotary.getDotPosition();
        EXPECT_NEAR (dot.x, expected.x, 1.0e-3f) << c.value;
        EXPECT_NEAR (dot.y, expected.y, 1.0e-3f) << c.value;
    }
}

TEST_F (RotaryHandleTest, ArcsShowTheValueInOrangeAndTheRestLight)
{
    const juce::Colour orange (255, 165, 0), light (127, 127, 255);

    struct Case { float value; bool orangeDrawn, lightDrawn; };
    const Case cases[] = { { 0.0f, false, true }, { 0.5f, true, true }, { 1.0f, true, false }, { 1.4f, true, false } };

    for (const auto& c : cases)
    {
        rotary.value = c.value;
        const auto image = snapshot (rotary);
        EXPECT_EQ (! paintedArea (image, orange).isEmpty(), c.orangeDrawn) << c.value;
        EXPECT_EQ (! paintedArea (image, light).isEmpty(), c.lightDrawn) << c.value;
        const auto dot = rotary.getDotPosition().toInt();
        EXPECT_EQ (image.getPixelAt (dot.x, dot.y), juce::Colours::blue) << c.value;
    }
}

TEST_F (RotaryHandleTest, DragRightAndUpRaisesTheValueUnclamped)
{
    struct Case { juce::ModifierKeys mods; double expected; };
    // The drag ends 30 px right and 30 px up, which add to 60 px. That is worth 0.4, or 1/150 per
    // pixel, and 20 times less with ctrl held.
    const Case cases[] = { { {}, 0.4 }, { juce::ModifierKeys::ctrlModifier, 0.02 } };

    for (const auto& c : cases)
    {
        // One listener serves both cases, so the moves are emptied here while the start and end
        // counts add up to 2.
        listener.moves.clear();
        rotary.value = 0.8f;
        const auto held = c.mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> start { 14.0f, 14.0f };
        rotary.mouseDown (makeMouseEvent (rotary, start, held));
        rotary.mouseDrag (makeMouseEvent (rotary, start + juce::Point<float> (10.0f, -10.0f), held, 1, start));
        rotary.mouseDrag (makeMouseEvent (rotary, start + juce::Point<float> (30.0f, -30.0f), held, 1, start));
        EXPECT_TRUE (rotary.dragging);
        rotary.mouseUp (makeMouseEvent (rotary, start + juce::Point<float> (30.0f, -30.0f), c.mods, 1, start));

        ASSERT_EQ (listener.moves.size(), 2u);
        EXPECT_NEAR (listener.moves.back().x, 0.8 + c.expected, 1.0e-5);
        EXPECT_EQ (listener.moves.back().x, listener.moves.back().y);
        EXPECT_NEAR (rotary.value, 0.8 + c.expected, 1.0e-5) << "1.2 is kept, only drawn as 1";
        EXPECT_FALSE (rotary.dragging);
    }
    EXPECT_EQ (listener.started, 2);
    EXPECT_EQ (listener.ended, 2);
}

TEST_F (RotaryHandleTest, TheSameWheelEventReachesTheListenerOnce)
{
    // MouseEvent's fields are const, so a fixed time can be set only by building the event anew.
    // Both calls then pass the same event.
    const auto time = juce::Time (1234567);
    const auto event = makeMouseEvent (rotary, { 14.0f, 14.0f }).withNewPosition (juce::Point<float> (14.0f, 14.0f));
    const juce::MouseEvent stamped (event.source, event.position, event.mods, event.pressure, event.orientation,
                                    event.rotation, event.tiltX, event.tiltY, &rotary, &rotary, time,
                                    event.mouseDownPosition, time, 1, false);
    rotary.mouseWheelMove (stamped, wheelDetails (0.1f));
    rotary.mouseWheelMove (stamped, wheelDetails (0.1f));
    EXPECT_EQ (listener.wheels, 1);

    // A newly built event is used, since a repeat of the stamped one would be dropped anyway.
    rotary.setEnabled (false);
    rotary.mouseWheelMove (makeMouseEvent (rotary, { 14.0f, 14.0f }), wheelDetails (0.1f));
    EXPECT_EQ (listener.wheels, 1) << "a disabled handle passes no wheel on";
}
} // namespace
