/*
 * Checks a two-handled range bar that works on values from 0 to 1, and its variant bound to the
 * min and max properties of a node. The plain tests lay the bar out, read its areas and send
 * synthetic mouse and wheel events to points taken from them. The bound tests check the same
 * actions through the node: normalised values are converted by a parameter range, written with
 * undo and read back when the node changes. Areas are positions for the current values, so a test
 * lays the bar out again after a drag before it aims at a handle or the body.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/bound/GrabRangeSlider.h"
#include "gui/widgets/bound/GrabRangeSliderVT.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace drumvex3::test;
namespace ids = murl::ids;
using Zone = murl::GrabRangeSlider::Zone;

/** A 200 x 10 horizontal bar, laid out. */
struct Bar : murl::GrabRangeSlider
{
    Bar() : GrabRangeSlider ("bar")   { setSize (200, 10); }

    void setWindow (double minimum, double maximum)
    {
        // Set silently, so preparing a window counts as no user action.
        setMinAndMaxValues (minimum, maximum, juce::dontSendNotification);
        // Updates the areas at once, so that tests can read them without painting the bar.
        layOut();
    }
};

TEST (GrabRangeSliderTest, ConstructionDefaults)
{
    murl::GrabRangeSlider bar ("bar");
    EXPECT_EQ (bar.getName(), "bar");
    // The size and window before an owner sets them; tests that leave a bar unbound rely on 0.25
    // and 0.1 staying as they are.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    EXPECT_EQ (bar.getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_EQ (bar.getMinValue(), 0.25);
    EXPECT_EQ (bar.getMaxValue(), 0.75);
    EXPECT_EQ (bar.trackColour, juce::Colour (200, 200, 200));
    EXPECT_EQ (bar.minWidth, 0.1f);
}

TEST (GrabRangeSliderTest, LayoutOfTwoHundredByTen)
{
    Bar bar;
    bar.setWindow (0.0, 0.1);
    EXPECT_FLOAT_EQ (bar.thickness, 10.0f);
    EXPECT_FLOAT_EQ (bar.minDistance, 20.0f);
    // The track is what remains of 200 px after one 8 px handle and the 20 px minimum distance:
    // 200 - 8 - 20 = 172. It stands for the values 0 to 0.9, as the minimum cannot pass 1 -
    // minWidth.
    EXPECT_FLOAT_EQ (bar.trackLength, 172.0f);
    EXPECT_FLOAT_EQ (bar.valuePerPixel, 0.9f / 172.0f);
    EXPECT_FLOAT_EQ (bar.maxHandleArea.getX() - bar.minHandleArea.getX(), 20.0f) << "handles at the minimum distance";

    bar.setWindow (0.25, 0.75);
    // The lower handle sits at 172 * 0.25 / 0.9 = 47.8 px. For the upper one the minimum width is
    // first taken off the value, 0.75 - 0.1 = 0.65, and the minimum distance is then added in
    // pixels: 124.2 + 20 = 144.2 px. This way the handles never overlap at the smallest window.
    const auto p1 = 172.0f * 0.25f / 0.9f, p2 = 0.65f * 172.0f / 0.9f + 20.0f;
    EXPECT_EQ (bar.backArea, juce::Rectangle<float>::leftTopRightBottom (0, 0, p1, 10));
    EXPECT_EQ (bar.minHandleArea, (juce::Rectangle<float> (p1, 0, 8, 10)));
    EXPECT_EQ (bar.bodyArea, juce::Rectangle<float>::leftTopRightBottom (p1 + 8, 0, p2, 10));
    EXPECT_EQ (bar.maxHandleArea, (juce::Rectangle<float> (p2, 0, 8, 10)));
    EXPECT_EQ (bar.forwardArea, juce::Rectangle<float>::leftTopRightBottom (p2 + 8, 0, 200, 10));

    // The upper handle starts at 172 + 20 = 192 px, and its 8 px end exactly at the bar's edge.
    bar.setWindow (0.9, 1.0);
    EXPECT_FLOAT_EQ (bar.maxHandleArea.getRight(), 200.0f) << "the window at the end reaches the end";

    // One handle: the other is a 1 px strip at its end, and the track is longer.
    bar.maxHandleEnabled = false;
    bar.layOut();
    EXPECT_FLOAT_EQ (bar.trackLength, 176.0f);
    EXPECT_EQ (bar.maxHandleArea, (juce::Rectangle<float> (199, 0, 1, 10)));
}

TEST (GrabRangeSliderTest, LayoutIsReadyBeforeTheFirstPaint)
{
    Bar bar;
    // The constructor only sets the size, so resizing alone must have laid out the areas; a press
    // could otherwise arrive before they exist.
    EXPECT_FLOAT_EQ (bar.trackLength, 172.0f);
    EXPECT_FALSE (bar.bodyArea.isEmpty());
}

TEST (GrabRangeSliderTest, PressBesideTheBodyPagesByEightyPercent)
{
    struct Case { double minimum, maximum; float x; double newMinimum, newMaximum; int zone; };
    // A page is 80 % of the window's width, and the width is kept at the ends. A window of 0.25 to
    // 0.75 moves by 0.4 to 0.65 to 1.15 and is pushed back to 0.5 to 1.0; a window 0.1 wide moves
    // by only 0.08.
    const Case cases[] = {
        { 0.25, 0.75, 195.0f, 0.5, 1.0, Zone::pageForward },
        { 0.5, 1.0, 5.0f, 0.1, 0.6, Zone::pageBack },
        { 0.25, 0.75, 5.0f, 0.0, 0.5, Zone::pageBack },
        { 0.1, 0.2, 190.0f, 0.18, 0.28, Zone::pageForward },
    };

    for (const auto& c : cases)
    {
        Bar bar;
        bar.setWindow (c.minimum, c.maximum);
        // The page happens on the press itself, and the zone stays active until the release.
        bar.mouseDown (makeMouseEvent (bar, { c.x, 5.0f }, juce::ModifierKeys::leftButtonModifier));
        EXPECT_EQ (bar.activeZone, c.zone);
        EXPECT_NEAR (bar.getMinValue(), c.newMinimum, 1e-9) << c.x;
        EXPECT_NEAR (bar.getMaxValue(), c.newMaximum, 1e-9) << c.x;
        bar.mouseUp (makeMouseEvent (bar, { c.x, 5.0f }));
        EXPECT_EQ (bar.activeZone, Zone::none);
    }
}

TEST (GrabRangeSliderTest, HandleDragsStopAtTheMinimumWidth)
{
    Bar bar;
    bar.setWindow (0.25, 0.75);
    // Taken before any drag. The upper centre is used again further down, which works because the
    // same window is restored first.
    const auto minCentre = bar.minHandleArea.getCentre(), maxCentre = bar.maxHandleArea.getCentre();

    dragAlong (bar, { minCentre, minCentre + juce::Point<float> (10.0f, 0.0f) });
    // Ten pixels are 10 * 0.9 / 172 = 0.052, so the minimum moves to about 0.302.
    EXPECT_NEAR (bar.getMinValue(), 0.25 + 10.0 * 0.9 / 172.0, 1e-6);
    EXPECT_EQ (bar.getMaxValue(), 0.75);

    // The first drag moved the handle, so its area is brought up to date before the next press
    // aims at it.
    bar.layOut();
    dragAlong (bar, { bar.minHandleArea.getCentre(), { 199.0f, 5.0f } });
    EXPECT_NEAR (bar.getMinValue(), 0.65, 1e-6) << "stops at maximum - minWidth";

    bar.setWindow (0.25, 0.75);
    dragAlong (bar, { maxCentre, { 0.0f, 5.0f } });
    EXPECT_NEAR (bar.getMaxValue(), 0.35, 1e-6) << "stops at minimum + minWidth";
    EXPECT_EQ (bar.getMinValue(), 0.25);

    // Ctrl gives a tenth of the movement.
    bar.setWindow (0.25, 0.75);
    const auto centre = bar.maxHandleArea.getCentre();
    dragAlong (bar, { centre, centre + juce::Point<float> (20.0f, 0.0f) }, juce::ModifierKeys::ctrlModifier);
    EXPECT_NEAR (bar.getMaxValue(), 0.75 + 2.0 * 0.9 / 172.0, 1e-6);
}

TEST (GrabRangeSliderTest, BodyDragKeepsTheWidthAndStopsAtTheEnds)
{
    Bar bar;
    bar.setWindow (0.25, 0.75);
    const auto centre = bar.bodyArea.getCentre();

    dragAlong (bar, { centre, centre + juce::Point<float> (-10.0f, 0.0f) });
    EXPECT_NEAR (bar.getMinValue(), 0.25 - 10.0 * 0.9 / 172.0, 1e-6);
    EXPECT_NEAR (bar.getMaxValue() - bar.getMinValue(), 0.5, 1e-9);

    bar.layOut();
    // The target is 200 px beyond the bar. The window must stop when its maximum reaches 1,
    // without the minimum moving on and narrowing it.
    dragAlong (bar, { bar.bodyArea.getCentre(), { 400.0f, 5.0f } });
    EXPECT_NEAR (bar.getMaxValue(), 1.0, 1e-9);
    EXPECT_NEAR (bar.getMinValue(), 0.5, 1e-9);
}

TEST (GrabRangeSliderTest, OnlyTheMinimumHandleDragsTheMinimumFromAnywhere)
{
    Bar bar;
    bar.maxHandleEnabled = false;
    bar.setWindow (0.25, 0.75);
    const auto onBody = bar.bodyArea.getCentre();

    // With the upper handle off, a press on the body no longer moves the whole window: the minimum
    // follows the mouse and the maximum stays.
    dragAlong (bar, { onBody, onBody + juce::Point<float> (10.0f, 0.0f) });
    EXPECT_GT (bar.getMinValue(), 0.25);
    EXPECT_EQ (bar.getMaxValue(), 0.75);
}

TEST (GrabRangeSliderTest, DisabledBarPagesAndWheelsButDoesNotDrag)
{
    Bar bar;
    bar.setWindow (0.25, 0.75);
    bar.setEnabled (false);
    const auto centre = bar.bodyArea.getCentre();
    dragAlong (bar, { centre, centre + juce::Point<float> (10.0f, 0.0f) });
    EXPECT_EQ (bar.getMinValue(), 0.25);

    // Paging still works while disabled and leaves the window at 0.5 to 1.0, so the wheel step
    // below ends at 0.5 - 0.015 = 0.485.
    bar.mouseDown (makeMouseEvent (bar, { 195.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    bar.mouseUp (makeMouseEvent (bar, { 195.0f, 5.0f }));
    EXPECT_EQ (bar.getMaxValue(), 1.0);

    wheelAt (bar, 0.0f, -0.1f, juce::Time (5000));
    EXPECT_NEAR (bar.getMinValue(), 0.485, 1e-9);
}

TEST (GrabRangeSliderTest, WheelScrollsByFifteenHundredthsPerStep)
{
    struct Case { float deltaX, deltaY; double shift; };
    // The horizontal delta counts with its sign reversed, and only if it is larger than the
    // vertical one; on a tie the vertical delta decides, as the last case shows.
    const Case cases[] = { { 0.1f, 0.0f, -0.015 }, { 0.1f, 0.05f, -0.015 }, { 0.0f, 0.1f, 0.015 }, { 0.1f, 0.1f, 0.015 } };

    for (const auto& c : cases)
    {
        // A new bar for each case, since they share one time stamp and a bar ignores a wheel event
        // whose time it has already handled.
        Bar bar;
        bar.setWindow (0.25, 0.75);
        wheelAt (bar, c.deltaX, c.deltaY, juce::Time (1000));
        EXPECT_NEAR (bar.getMinValue(), 0.25 + c.shift, 1e-9) << c.deltaX << ", " << c.deltaY;
        EXPECT_NEAR (bar.getMaxValue(), 0.75 + c.shift, 1e-9) << c.deltaX << ", " << c.deltaY;
        EXPECT_EQ (bar.activeZone, Zone::none) << "the wheel zone lasts for one step";
    }

    Bar bar;
    bar.setWindow (0.25, 0.75);
    wheelAt (bar, 0.0f, 0.1f, juce::Time (1000));
    // The time stamp is repeated on purpose: a second step would give 0.28.
    wheelAt (bar, 0.0f, 0.1f, juce::Time (1000));
    EXPECT_NEAR (bar.getMinValue(), 0.265, 1e-9) << "the same event twice moves once";

    {
        ScopedModifiers held (juce::ModifierKeys::leftButtonModifier);
        // A new time stamp, so that the held button is the only reason for the bar not to move.
        wheelAt (bar, 0.0f, 0.1f, juce::Time (2000));
        EXPECT_NEAR (bar.getMinValue(), 0.265, 1e-9) << "no wheel while a button is held";
    }

    bar.setWindow (0.49, 0.99);
    // The full step would reach 0.505 to 1.005, so the window is moved back by 0.005 as a whole.
    wheelAt (bar, 0.0f, 0.1f, juce::Time (3000));
    EXPECT_NEAR (bar.getMaxValue(), 1.0, 1e-9);
    EXPECT_NEAR (bar.getMinValue(), 0.5, 1e-9) << "stops at the end with the width kept";
}

TEST (GrabRangeSliderTest, VerticalBarHasItsMinimumAtTheBottom)
{
    murl::GrabRangeSlider bar ("vertical");
    bar.horizontal = false;
    bar.setSize (10, 200);
    bar.setMinAndMaxValues (0.25, 0.75, juce::dontSendNotification);
    bar.layOut();

    EXPECT_GT (bar.minHandleArea.getY(), bar.maxHandleArea.getY());
    // Y grows downwards, so the position is counted back from 200 - 8 = 192 px: 192 - 47.8 = 144.2
    // px.
    EXPECT_FLOAT_EQ (bar.minHandleArea.getY(), 192.0f - 172.0f * 0.25f / 0.9f);
    EXPECT_EQ (bar.backArea.getBottom(), 200.0f);
    EXPECT_EQ (bar.forwardArea.getY(), 0.0f);

    const auto centre = bar.bodyArea.getCentre();
    dragAlong (bar, { centre, centre + juce::Point<float> (0.0f, -10.0f) });
    EXPECT_NEAR (bar.getMinValue(), 0.25 + 10.0 * 0.9 / 172.0, 1e-6) << "up increases";
}

TEST (GrabRangeSliderTest, MinimumWidthIsKeptWhereTheLayoutStaysFinite)
{
    struct Case { float width, expected; };
    // Positions are divided by 1 - minWidth, so a width of 1 would divide by zero. Values from 1
    // upwards become 0.99, while negative ones and NaN become 0.
    for (const auto& c : { Case { 0.1f, 0.1f }, Case { 1.0f, 0.99f }, Case { 7.0f, 0.99f }, Case { -1.0f, 0.0f },
                           Case { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
        EXPECT_EQ (murl::GrabRangeSlider::limitMinWidth (c.width), c.expected) << c.width;

    Bar bar;
    // Assigned directly, without the limiting function, so the layout has to apply the limit
    // itself.
    bar.minWidth = 1.0f;
    bar.layOut();
    EXPECT_TRUE (std::isfinite (bar.minHandleArea.getX()));
    EXPECT_TRUE (std::isfinite (bar.maxHandleArea.getX()));
}

TEST (GrabRangeSliderTest, EndsCloserThanTheMinimumWidthStayOrdered)
{
    Bar bar;
    // The window is 0.05 wide, less than the minimum width of 0.1, which a drag has to cope with.
    bar.setWindow (0.5, 0.55);
    dragAlong (bar, { bar.minHandleArea.getCentre(), bar.minHandleArea.getCentre() + juce::Point<float> (5.0f, 0.0f) });
    // Although the mouse moves right, the limit is maximum - minWidth = 0.45, so the minimum jumps
    // left and does not pass the maximum.
    EXPECT_LE (bar.getMinValue(), 0.45 + 1e-9);

    bar.setWindow (0.5, 0.55);
    dragAlong (bar, { bar.maxHandleArea.getCentre(), bar.maxHandleArea.getCentre() + juce::Point<float> (-5.0f, 0.0f) });
    // The upper end likewise goes to 0.5 + 0.1 = 0.6, even though the mouse moves left.
    EXPECT_NEAR (bar.getMaxValue(), 0.6, 1e-6);
    EXPECT_LE (bar.getMinValue(), bar.getMaxValue());
}

TEST (GrabRangeSliderTest, PaintShowsRailHandlesAndTheActivePart)
{
    Bar bar;
    bar.setWindow (0.25, 0.75);
    auto image = snapshot (bar);
    const auto body = bar.bodyArea.getCentre().toInt();
    EXPECT_EQ (image.getPixelAt (body.x, 5), bar.handleColour);
    EXPECT_EQ (image.getPixelAt ((int) bar.minHandleArea.getCentreX(), 5), bar.handleColour);
    EXPECT_EQ (image.getPixelAt (20, 0).getAlpha(), 0) << "the rail is 1.1 px thin";
    EXPECT_GT (image.getPixelAt (20, 5).getAlpha(), 0);

    // There is no release, so the body is still the active zone when the next picture is taken;
    // the handles must keep their normal colour.
    bar.mouseDown (makeMouseEvent (bar, bar.bodyArea.getCentre(), juce::ModifierKeys::leftButtonModifier));
    image = snapshot (bar);
    EXPECT_EQ (image.getPixelAt (body.x, 5), bar.activeHandleColour);
    EXPECT_EQ (image.getPixelAt ((int) bar.minHandleArea.getCentreX(), 5), bar.handleColour);
}

//==============================================================================
class GrabRangeSliderVTTest : public WidgetTest
{
protected:
    // Ten seconds in all, so the stored 2.5 and 7.5 appear on the bar as 0.25 and 0.75.
    murl::ParameterRange range { 0.0f, 10.0f, "s" };
    murl::GrabRangeSliderVT bar { "visible" };

    void SetUp() override
    {
        WidgetTest::SetUp();
        node.setProperty (ids::min, 2.5, nullptr);
        node.setProperty (ids::max, 7.5, nullptr);
        // Leaves no undo history behind, so that an undo in a test can only take back the test's
        // own gesture.
        undoManager().clearUndoHistory();
        editor->addAndMakeVisible (bar);
        bar.setBounds (0, 0, 200, 10);
    }

    double storedMin() const   { return (double) node[ids::min]; }
    double storedMax() const   { return (double) node[ids::max]; }
};

TEST_F (GrabRangeSliderVTTest, AttachingShowsTheNodeAndItsMinimumWidth)
{
    // Unlike the two ends, the minimum width is stored already normalised: 0.2 is used as it is
    // and not divided by the range.
    node.setProperty (ids::minwidth, 0.2, nullptr);
    bar.attachToRangeNode (node, &range, &undoManager());
    EXPECT_NEAR (bar.getMinValue(), 0.25, 1e-6);
    EXPECT_NEAR (bar.getMaxValue(), 0.75, 1e-6);
    EXPECT_FLOAT_EQ (bar.minWidth, 0.2f);

    node.setProperty (ids::minwidth, 3.0, nullptr);
    bar.attachToRangeNode (node, &range, &undoManager());
    EXPECT_FLOAT_EQ (bar.minWidth, 0.99f) << "a saved width of 1 or more is limited";
}

TEST_F (GrabRangeSliderVTTest, NodeWithoutBothEndsLeavesTheBarUnbound)
{
    juce::ValueTree partial ("partial");
    partial.setProperty (ids::min, 1.0, nullptr);
    // A node with only one end is refused, as is an invalid one. The bar then keeps its defaults
    // and must not write to the node or add the missing end.
    bar.attachToRangeNode (partial, &range, &undoManager());
    bar.attachToRangeNode ({}, &range, &undoManager());
    EXPECT_EQ (bar.getMinValue(), 0.25);
    EXPECT_FLOAT_EQ (bar.minWidth, 0.1f);

    bar.mouseDown (makeMouseEvent (bar, { 195.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    // Delivers pending messages first, so that a late write to the node would be noticed.
    pump();
    EXPECT_EQ ((double) partial[ids::min], 1.0);
    EXPECT_FALSE (partial.hasProperty (ids::max));
}

TEST_F (GrabRangeSliderVTTest, PagingWritesBothEndsInOneUndoStep)
{
    bar.attachToRangeNode (node, &range, &undoManager());
    bar.layOut();

    gesture ([&] { bar.mouseDown (makeMouseEvent (bar, { 195.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier)); });
    EXPECT_NEAR (storedMin(), 5.0, 1e-5);
    EXPECT_NEAR (storedMax(), 10.0, 1e-5);
    EXPECT_TRUE (node[ids::min].isDouble());

    // One undo must bring back both properties; if each end were its own step, only one would
    // return.
    ASSERT_TRUE (undoManager().undo());
    EXPECT_NEAR (storedMin(), 2.5, 1e-6);
    EXPECT_NEAR (storedMax(), 7.5, 1e-6);
    EXPECT_NEAR (bar.getMinValue(), 0.25, 1e-6) << "the bar follows the undone node";
    EXPECT_NEAR (bar.getMaxValue(), 0.75, 1e-6);
}

TEST_F (GrabRangeSliderVTTest, HandleDragWritesTheMovedEnd)
{
    bar.attachToRangeNode (node, &range, &undoManager());
    bar.layOut();
    const auto centre = bar.minHandleArea.getCentre();

    // Movement is measured from the press, so the two moves amount to 38 px and not 19 + 38. That
    // is 0.199 of the range, or about 1.99 s on top of 2.5.
    gesture ([&] { dragAlong (bar, { centre, centre + juce::Point<float> (19.0f, 0.0f), centre + juce::Point<float> (38.0f, 0.0f) }); });
    EXPECT_NEAR (storedMin(), 2.5 + 38.0 * 0.9 / 172.0 * 10.0, 1e-4);
    EXPECT_NEAR (storedMax(), 7.5, 1e-5);
}

TEST_F (GrabRangeSliderVTTest, NodeChangesMoveTheBarBeyondTheEchoThreshold)
{
    bar.attachToRangeNode (node, &range, &undoManager());

    node.setProperty (ids::min, 3.0, nullptr);
    EXPECT_NEAR (bar.getMinValue(), 0.3, 1e-6);

    // The bar's own writes come back to it as node changes, so tiny differences are ignored:
    // 0.00005 leaves the bar alone, while 0.0002 below moves it.
    node.setProperty (ids::max, 7.5 + 0.0005, nullptr);   // 0.00005 normalised
    EXPECT_NEAR (bar.getMaxValue(), 0.75, 1e-6);

    node.setProperty (ids::max, 7.5 + 0.002, nullptr);    // 0.0002 normalised
    EXPECT_NEAR (bar.getMaxValue(), 0.7502, 1e-6);

    juce::ValueTree child ("child");
    node.appendChild (child, nullptr);
    // A ValueTree listener also hears about changes in child nodes. The child uses the same
    // property name, so the bar has to compare the node as well; otherwise it would try to jump
    // towards 0.9.
    child.setProperty (ids::min, 9.0, nullptr);
    EXPECT_NEAR (bar.getMinValue(), 0.3, 1e-6) << "children's properties are not the bar's";
}
} // namespace
