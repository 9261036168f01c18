/*
 * Checks a linear slider bound to a tree node: where clicks and drags land on the track, which
 * wheel direction counts, and how origin, text and default come from the attached range. Unlike
 * the knob, a press already jumps to the clicked position, and a drag then continues from there.
 * Most expected values follow from the track geometry that the fixture sets up.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/bound/kvSlider2VT.h"
#include "support/ComponentSnapshot.h"
#include "support/JucePrinters.h"

namespace
{
using namespace drumvex3::test;
using MK = juce::ModifierKeys;

class LinearSliderTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        range.setDefaultValue (0.25f);
        slider.vertical = false;
        editor->addAndMakeVisible (slider);
        // The track keeps 4 px free at both ends, so 108 px leave 100 px of travel and a value v
        // sits at x = 4 + 100 v. A click at 29 therefore means 0.25, and clicks at 1 or 107 are
        // limited to the ends.
        slider.setBounds (0, 0, 108, 20);
        slider.attachWithParamRange (node, testProperty, &range, &undoManager());
    }

    murl::ParameterRange range { 0.0f, 1.0f, {} };
    murl::kvSlider2VT slider { "Sort" };
};

TEST_F (LinearSliderTest, ClicksJumpToTheClickedPositionOnTheTrack)
{
    struct Case { float x; double expected; };
    const Case cases[] = { { 54.0f, 0.5 }, { 4.0f, 0.0 }, { 104.0f, 1.0 }, { 1.0f, 0.0 }, { 107.0f, 1.0 }, { 29.0f, 0.25 } };

    for (const auto& c : cases)
    {
        // 0.7 matches none of the expected results, so every click has a change to write and an
        // undo step to show.
        node.setProperty (testProperty, 0.7, nullptr);
        const auto before = stored();
        gesture ([&] { click (slider, { c.x, 10.0f }); });
        EXPECT_NEAR (stored(), c.expected, 1.0e-6) << c.x;
        expectOneUndoStep (before, c.expected);
    }
}

TEST_F (LinearSliderTest, DragMovesWithTheMouseAndCtrlMovesATwentieth)
{
    struct Case { int modifiers; double expected; };
    // The press at x = 54 jumps to 0.5 in both rows. The following 40 px add 0.4, or 0.4 / 20 =
    // 0.02 with Ctrl. The undo at the end of the loop puts the node back to 0 for the next row.
    const Case cases[] = { { 0, 0.9 }, { MK::ctrlModifier, 0.52 } };

    for (const auto& c : cases)
    {
        gesture ([&] { dragAlong (slider, { { 54, 10 }, { 74, 10 }, { 94, 10 } }, MK (c.modifiers)); });
        EXPECT_NEAR (stored(), c.expected, 1.0e-6);
        expectOneUndoStep (0.0, c.expected);
        ASSERT_TRUE (undoManager().undo());
    }
}

TEST_F (LinearSliderTest, VerticalSliderGrowsUpwards)
{
    slider.vertical = true;
    slider.setBounds (0, 0, 20, 108);
    EXPECT_FLOAT_EQ (slider.pixelOf (1.0), 4.0f);
    EXPECT_FLOAT_EQ (slider.pixelOf (0.0), 104.0f);
    // Upright, the pixel is 104 - 100 v, so y = 29 gives 0.75.
    gesture ([&] { click (slider, { 10.0f, 29.0f }); });
    EXPECT_NEAR (stored(), 0.75, 1.0e-6);
}

TEST_F (LinearSliderTest, WheelFollowsTheSlidersOwnAxis)
{
    const juce::Time t0 (5'000'000);
    struct Case { float dx, dy; double expected; };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0 },    // ordinary vertical wheel: across a horizontal slider
        { 0.5f, 0.5f, 0.0 },    // diagonal: not mostly along
        { 1.0f, 0.0f, 0.15 },   // horizontal: along it
    };

    int n = 0;
    for (const auto& c : cases)
    {
        wheelAt (slider, c.dx, c.dy, t0 + juce::RelativeTime (0.01 * ++n));
        EXPECT_NEAR (stored(), c.expected, 1.0e-6) << c.dx << " " << c.dy;
    }
}

TEST_F (LinearSliderTest, OriginTextAndDefaultFollowTheRange)
{
    murl::ParameterRange symmetric (-1.0f, 1.0f, "st");
    symmetric.setDefaultValue (0.0f);
    EXPECT_EQ (slider.getOrigin(), 0.0f) << "0..1 starts at the left end";

    slider.attachWithParamRange (node, testProperty, &symmetric, &undoManager());
    EXPECT_EQ (slider.getOrigin(), 0.5f);

    node.setProperty (testProperty, 0.5, nullptr);
    // The slider reports a position: 0.5 in a range from -1 to 1 is 1.5 / 2 = 0.75.
    EXPECT_EQ (slider.getValue(), 0.75);
    EXPECT_EQ (slider.getValueLabel().getText(), symmetric.valueToText (0.5f));

    gesture ([&] { click (slider, { 90.0f, 10.0f }, MK (MK::altModifier)); });
    EXPECT_EQ (stored(), 0.0);

    gesture ([&] { slider.getValueLabel().setText ("7", juce::sendNotificationSync); });
    EXPECT_EQ (stored(), 1.0) << "typed beyond the range: the limit";
    EXPECT_EQ (slider.getValueLabel().getText(), symmetric.valueToText (1.0f));
}
} // namespace

TEST_F (LinearSliderTest, TheTrackIsTheGrooveColourUnlessItsOwnerSetsOne)
{
    // At 0 the thumb sits near x = 4; a value around 0.76 would put it on the sampled x = 80.
    node.setProperty (testProperty, 0.0, nullptr);
    // Four image pixels per component pixel: the 1.5 px track covers whole
    // image pixels across the slider's centre, past the thumb and any tick.
    const auto trackPixel = [this] { return snapshot (slider, 4.0f).getPixelAt (4 * 80, 4 * 10).withAlpha ((juce::uint8) 255); };

    EXPECT_EQ (trackPixel(), murl::findSchemeColour (&slider, murl::ids::backgroundbottom).withAlpha ((juce::uint8) 255));

    slider.setColour (juce::Slider::trackColourId, juce::Colours::magenta);
    EXPECT_EQ (trackPixel(), juce::Colours::magenta);
}
