// The shared mouse helpers every widget test relies on deliver what a real
// mouse would: presses with the button held, drags relative to the press.
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace drumvex3::test;

// Keeps what each callback was given, so that a test can check it after the helper returns.
// Presses, drags and releases share one list, which preserves their order; wheel moves only add to
// a sum.
class RecordingComponent : public juce::Component
{
public:
    struct Event { char kind; juce::Point<float> position; bool leftHeld; juce::Point<float> offsetFromDown; };
    std::vector<Event> events;
    float wheelDelta = 0.0f;

    void record (char kind, const juce::MouseEvent& e)
    {
        // The button state comes from the event's own modifiers, not from JUCE's global ones.
        events.push_back ({ kind, e.position, e.mods.isLeftButtonDown(), e.getOffsetFromDragStart().toFloat() });
    }

    void mouseDown (const juce::MouseEvent& e) override   { record ('d', e); }
    void mouseDrag (const juce::MouseEvent& e) override   { record ('m', e); }
    void mouseUp (const juce::MouseEvent& e) override     { record ('u', e); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& w) override   { wheelDelta += w.deltaY; }
};

TEST (SyntheticMouse, DragDeliversPressMovesAndReleaseWithTheButtonHeld)
{
    RecordingComponent c;
    c.setSize (100, 100);
    // Two steps make four events: the press, a move halfway at (20, 30), a move at the end, offset
    // (20, 40) from the press, and the release.
    drag (c, { 10.0f, 10.0f }, { 30.0f, 50.0f }, {}, 2);

    ASSERT_EQ (c.events.size(), 4u);
    EXPECT_EQ (c.events[0].kind, 'd');
    EXPECT_TRUE (c.events[0].leftHeld);
    EXPECT_EQ (c.events[1].kind, 'm');
    EXPECT_EQ (c.events[1].position, juce::Point<float> (20.0f, 30.0f));
    EXPECT_EQ (c.events[2].offsetFromDown, juce::Point<float> (20.0f, 40.0f));
    EXPECT_TRUE (c.events[2].leftHeld);
    EXPECT_EQ (c.events[3].kind, 'u');
    EXPECT_FALSE (c.events[3].leftHeld);
}

TEST (SyntheticMouse, ModifiersAndWheelReachTheComponent)
{
    RecordingComponent c;
    c.setSize (100, 100);
    click (c, { 5.0f, 5.0f });
    ASSERT_EQ (c.events.size(), 2u);
    EXPECT_EQ (c.events[0].kind, 'd');
    EXPECT_EQ (c.events[1].kind, 'u');

    wheel (c, { 5.0f, 5.0f }, 0.25f);
    wheel (c, { 5.0f, 5.0f }, 0.5f);
    EXPECT_FLOAT_EQ (c.wheelDelta, 0.75f);

    {
        // The current modifiers are global to the process, so Alt must drop again when this scope
        // ends, or later tests would see it held.
        ScopedModifiers held { juce::ModifierKeys (juce::ModifierKeys::altModifier) };
        EXPECT_TRUE (juce::ModifierKeys::currentModifiers.isAltDown());
    }
    EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isAltDown());
}
} // namespace
