/*
 * Tests a graph's drag handle in two parts: how mouse gestures turn into axis values, and how the
 * styles place and draw themselves. Both fixtures use axes with one value per pixel, so expected
 * values follow directly from pixel distances. In the first part a recording listener receives the
 * new values while the handle keeps its own. In the second the handles live in an editor, and the
 * tests look for painted pixels in snapshots. Setting a value directly does not move a handle:
 * updatePosition() has to run before its anchor and bounds are read.
 */
#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/foundation/EditorTestFixture.h"
#include "gui/widgets/graphs/GraphDragHandle.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"
#include "RecordingHandleListener.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace drumvex3::test;

/** One value per pixel: x 0..200 left to right, y 0..100 bottom to top. */
void setUpAxes (murl::DisplayAxisLinear& xAxis, murl::DisplayAxisLinear& yAxis)
{
    xAxis.setRange (0.0, 200.0);
    xAxis.setPixelRange (0.0f, 200.0f);
    yAxis.setRange (0.0, 100.0);
    // The reversed pixel range makes values grow upwards: 30 lies at pixel 70.
    yAxis.setPixelRange (100.0f, 0.0f);
}

/** A 200 x 100 parent with one value per pixel. */
class DragHandleTest : public ::testing::Test
{
protected:
    DragHandleTest()
    {
        setUpAxes (xAxis, yAxis);
        parent.setSize (200, 100);
    }

    // Sets the values before updatePosition(), which derives the anchor and bounds from them. The
    // handle points to the fixture's axes and listener; the caller owns it and drops it at the end
    // of the test, before those go.
    std::unique_ptr<murl::GraphDragHandle> makeHandle (int style, double x, double y)
    {
        auto handle = std::make_unique<murl::GraphDragHandle> (&xAxis, &yAxis, style);
        handle->xValue = x;
        handle->yValue = y;
        handle->listener = &listener;
        parent.addAndMakeVisible (*handle);
        handle->updatePosition();
        return handle;
    }

    /** Press at the handle's centre, then moves by `steps` (pixels, each from the press point), no release. */
    static void pressAndMove (murl::GraphDragHandle& handle, const std::vector<juce::Point<float>>& steps,
                              juce::ModifierKeys mods = {})
    {
        const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        const auto start = handle.getLocalBounds().getCentre().toFloat();
        handle.mouseDown (makeMouseEvent (handle, start, held));
        // Positions are in the handle's own coordinates. With a listener attached the handle stays
        // where it is between the steps, so `start` remains valid for all of them.
        for (auto step : steps)
            handle.mouseDrag (makeMouseEvent (handle, start + step, held, 1, start));
    }

    murl::DisplayAxisLinear xAxis, yAxis;
    juce::Component parent;
    RecordingHandleListener listener;
};

TEST_F (DragHandleTest, BoundsFollowTheStyle)
{
    // `initial` supplies the sides that a style takes over from its current bounds; where it is
    // empty, the style sets both sides itself.
    struct Case { int style; double x, y; juce::Rectangle<int> initial, expected; };
    // In the first case x = 100.4 rounds to 100, and y = 49.4 lies at pixel 50.6, which rounds to
    // 51. Half of 15, rounded down, is 7, so the box starts at (93, 44). Style 2 keeps its width
    // and centres 12 px of height on pixel 70, from 64 on; style 3 does the same across its x.
    const Case cases[] = {
        { 1, 100.4, 49.4, {}, { 93, 44, 15, 15 } },
        { 12, 100.4, 49.4, {}, { 92, 43, 16, 16 } },
        { 0, 50.0, 50.0, { 0, 0, 10, 6 }, { 45, 47, 10, 6 } },
        { 2, 50.0, 30.0, { 0, 0, 200, 3 }, { 0, 64, 200, 12 } },
        { 3, 50.0, 30.0, { 0, 0, 3, 100 }, { 44, 0, 12, 100 } },
        { 8, 50.0, 30.0, { 0, 0, 30, 11 }, { 0, 60, 30, 11 } },  // box of h - 1 ends on the level
        { 9, 50.0, 30.0, { 0, 0, 30, 11 }, { 0, 71, 30, 11 } },
        { 10, 50.0, 50.0, {}, { 44, 44, 13, 13 } },
        { 19, 50.0, 50.0, { 0, 0, 1, 14 }, { 44, 0, 13, 14 } },
    };

    for (const auto& c : cases)
    {
        murl::GraphDragHandle handle (&xAxis, &yAxis, c.style);
        handle.setBounds (c.initial);
        handle.xValue = c.x;
        handle.yValue = c.y;
        handle.updatePosition();
        EXPECT_EQ (handle.getBounds(), c.expected) << "style " << c.style;
    }
}

TEST_F (DragHandleTest, MarkerFlagSideFlipsNearTheEnds)
{
    struct Case { bool pointsLeft, autoFlip; double x; int expectedX; };
    // The flag is 13 px wide and shares one column with the marker. Pointing left it starts 12 px
    // before x, so 100 gives 88; pointing right it starts at x itself. At 195 a right flag would
    // reach 208, past the end at 200, and flips to 183.
    const Case cases[] = {
        { true, false, 5.0, -7 },   // fixed side even at the edge
        { true, true, 5.0, 5 },     // a left flag at the left end moves right
        { true, true, 100.0, 88 },
        { false, true, 100.0, 100 },
        { false, true, 195.0, 183 }, // a right flag at the right end moves left
    };

    for (const auto& c : cases)
    {
        murl::GraphDragHandle handle (&xAxis, &yAxis, 4);
        handle.flagPointsLeft = c.pointsLeft;
        handle.flagAutoFlip = c.autoFlip;
        handle.xValue = c.x;
        handle.updatePosition();
        EXPECT_EQ (handle.getX(), c.expectedX) << c.x;
        EXPECT_EQ (handle.getWidth(), 13);
    }
}

TEST_F (DragHandleTest, ValuesBeyondTheAxisAreDrawnAtTheEdgeUnlessClampingIsOff)
{
    auto handle = makeHandle (1, 250.0, 50.0);
    EXPECT_FALSE (handle->inRange);
    // Clamping affects the drawn anchor alone. The raw position and the value keep 250, so showing
    // a handle at the edge does not change what it stands for.
    EXPECT_FLOAT_EQ (handle->anchor.x, 200.0f);
    EXPECT_FLOAT_EQ (handle->rawPosition.x, 250.0f);
    EXPECT_DOUBLE_EQ (handle->xValue, 250.0);

    handle->clampToAxes = false;
    handle->updatePosition();
    // With clamping off inRange is true beyond the axis as well, so it does not tell whether the
    // value lies on the axis.
    EXPECT_TRUE (handle->inRange);
    EXPECT_FLOAT_EQ (handle->anchor.x, 250.0f);
}

TEST_F (DragHandleTest, OffsetMovesTheDrawingButDragsMapTheOffsetFreePosition)
{
    auto handle = makeHandle (1, 100.0, 50.0);
    handle->offset = { 0.0f, 5.0f };
    handle->updatePosition();
    EXPECT_EQ (handle->anchor, juce::Point<float> (100.0f, 55.0f));

    pressAndMove (*handle, { { 10.0f, 0.0f } });
    ASSERT_EQ (listener.moves.size(), 1u);
    EXPECT_NEAR (listener.moves[0].x, 110.0, 1.0e-4);
    // The handle is drawn at pixel 55. Mapping that position back would give 45, so the offset has
    // to be taken out before the conversion.
    EXPECT_NEAR (listener.moves[0].y, 50.0, 1.0e-4);
}

TEST_F (DragHandleTest, AHandleThatDoesNotMoveVerticallyIgnoresVerticalMoves)
{
    auto handle = makeHandle (1, 100.0, 50.0);
    handle->movableY = false;

    pressAndMove (*handle, { { 0.0f, 10.0f }, { 0.0f, 20.0f } });
    EXPECT_TRUE (listener.moves.empty());
    // A move that changes nothing leaves the remembered position on the anchor, and no callback is
    // made.
    EXPECT_EQ (handle->lastMousePosition, juce::Point<int> (100, 50));

    // The handle starts at x = 93, and 12.5 counts as the whole pixel 12, so the new x is 105. The
    // vertical part of the same move is dropped.
    handle->mouseDrag (makeMouseEvent (*handle, { 12.5f, 27.5f }, juce::ModifierKeys::leftButtonModifier));
    ASSERT_EQ (listener.moves.size(), 1u);
    EXPECT_NEAR (listener.moves[0].x, 105.0, 1.0e-4);
    EXPECT_NEAR (listener.moves[0].y, 50.0, 1.0e-4);
    EXPECT_DOUBLE_EQ (handle->xValue, 100.0) << "with a listener the handle keeps its values";
}

TEST_F (DragHandleTest, CtrlTurnsTwentyPixelsIntoOne)
{
    auto handle = makeHandle (1, 100.0, 50.0);
    pressAndMove (*handle, { { 20.0f, 0.0f } }, juce::ModifierKeys::ctrlModifier);
    ASSERT_EQ (listener.moves.size(), 1u);
    EXPECT_NEAR (listener.moves.back().x, 101.0, 1.0e-4);

    // Releasing ctrl continues from the current position.
    const auto start = handle->getLocalBounds().getCentre().toFloat();
    // The ctrl drag ended 20 px from the press with the value at 101. Going on to 30 px without
    // ctrl adds the remaining 10 px in full, which gives 111; measuring from the press point again
    // would jump to 130.
    handle->mouseDrag (makeMouseEvent (*handle, start + juce::Point<float> (30.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, start));
    EXPECT_NEAR (listener.moves.back().x, 111.0, 1.0e-4);
}

TEST_F (DragHandleTest, ShiftLocksTheDominantDirectionUntilReleased)
{
    auto handle = makeHandle (1, 100.0, 50.0);
    handle->axisLockEnabled = true;
    const auto shift = juce::ModifierKeys::shiftModifier;

    pressAndMove (*handle, { { 5.0f, 2.0f } }, shift);
    // 5 px across against 2 px down makes the horizontal direction dominant, which is stored as 1;
    // 0 means no lock.
    EXPECT_EQ (handle->axisLock, 1);
    ASSERT_EQ (listener.moves.size(), 1u);
    EXPECT_NEAR (listener.moves.back().x, 105.0, 1.0e-4);
    EXPECT_NEAR (listener.moves.back().y, 50.0, 1.0e-4);

    const auto start = handle->getLocalBounds().getCentre().toFloat();
    const auto held = juce::ModifierKeys (shift).withFlags (juce::ModifierKeys::leftButtonModifier);
    // The vertical distance is now the larger one, but the direction chosen at the first step
    // holds while shift is down.
    handle->mouseDrag (makeMouseEvent (*handle, start + juce::Point<float> (6.0f, 12.0f), held, 1, start));
    EXPECT_EQ (handle->axisLock, 1);
    EXPECT_NEAR (listener.moves.back().y, 50.0, 1.0e-4);

    // Between (6, 12) and (7, 13) the mouse moves 1 px down, so y goes from 50 to 49. Counting the
    // whole 13 px from the press would make the handle jump to 37 as soon as shift is released.
    handle->mouseDrag (makeMouseEvent (*handle, start + juce::Point<float> (7.0f, 13.0f), juce::ModifierKeys::leftButtonModifier, 1, start));
    EXPECT_EQ (handle->axisLock, 0);
    EXPECT_NEAR (listener.moves.back().x, 107.0, 1.0e-4);
    EXPECT_NEAR (listener.moves.back().y, 49.0, 1.0e-4) << "the freed drag continues from the locked coordinate";

    handle->mouseUp (makeMouseEvent (*handle, start, {}));
    EXPECT_EQ (handle->axisLock, 0);
    EXPECT_FALSE (handle->dragging);
}

TEST_F (DragHandleTest, AltResetsAtMouseDownAndEveryDragStep)
{
    auto handle = makeHandle (1, 100.0, 50.0);
    handle->resetEnabled = true;
    handle->defaultValues = { 20.0, 80.0 };

    pressAndMove (*handle, { { 4.0f, 0.0f }, { 9.0f, 3.0f } }, juce::ModifierKeys::altModifier);
    // One report comes from the mouse press and one from each of the two drag steps. While alt is
    // held, the distance moved has no effect.
    ASSERT_EQ (listener.moves.size(), 3u);
    for (auto values : listener.moves)
        EXPECT_EQ (values, juce::Point<double> (20.0, 80.0));

    // Ctrl with the right button resets too; without a listener the handle takes the values itself.
    handle->listener = nullptr;
    const auto centre = handle->getLocalBounds().getCentre().toFloat();
    handle->mouseDown (makeMouseEvent (*handle, centre, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier)));
    EXPECT_DOUBLE_EQ (handle->xValue, 20.0);
    EXPECT_DOUBLE_EQ (handle->yValue, 80.0);
}

TEST_F (DragHandleTest, RightClickIsReportedAtMouseUpOrAtMouseDown)
{
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    for (bool onMouseDown : { false, true })
    {
        // Clears the counts in place. The recorder keeps its address, which is what the handles
        // point to.
        listener = {};
        auto handle = makeHandle (1, 100.0, 50.0);
        handle->rightClickOnMouseDown = onMouseDown;
        const auto centre = handle->getLocalBounds().getCentre().toFloat();

        handle->mouseDown (makeMouseEvent (*handle, centre, right));
        EXPECT_EQ (listener.rightClicks, onMouseDown ? 1 : 0);
        handle->mouseUp (makeMouseEvent (*handle, centre, right));
        EXPECT_EQ (listener.rightClicks, 1) << "once, at " << (onMouseDown ? "mouse-down" : "mouse-up");
        // A right press is also framed by a start and an end, so a listener can rely on the two
        // coming as a pair.
        EXPECT_EQ (listener.started, 1);
        EXPECT_EQ (listener.ended, 1);
    }

    // A right drag, or ctrl held, is no right click.
    listener = {};
    auto handle = makeHandle (1, 100.0, 50.0);
    const auto centre = handle->getLocalBounds().getCentre().toFloat();
    handle->mouseDown (makeMouseEvent (*handle, centre, right));
    handle->mouseDrag (makeMouseEvent (*handle, centre + juce::Point<float> (3.0f, 0.0f), right, 1, centre));
    // The release is back at the press point, so its position alone would look like a click. The
    // drag step in between has to be remembered.
    handle->mouseUp (makeMouseEvent (*handle, centre, right, 1, centre));
    const auto ctrlRight = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier);
    // Ctrl with the right button belongs to the reset gesture and must not be reported as a right
    // click as well.
    handle->mouseDown (makeMouseEvent (*handle, centre, ctrlRight));
    handle->mouseUp (makeMouseEvent (*handle, centre, ctrlRight));
    EXPECT_EQ (listener.rightClicks, 0);
}

TEST_F (DragHandleTest, HooksReplaceTheListener)
{
    auto handle = makeHandle (1, 100.0, 50.0);
    int downs = 0;
    std::vector<juce::Point<double>> hooked;
    // The hooks take over from a listener that is still attached: onMouseDown stands in for its
    // start call and onValuesChanged for its value call.
    handle->onMouseDown = [&] (const juce::MouseEvent&) { ++downs; };
    handle->onValuesChanged = [&] (juce::Point<double> v) { hooked.push_back (v); };

    // Ten pixels up is negative in screen coordinates but raises the value, so y goes from 50 to
    // 60.
    pressAndMove (*handle, { { 10.0f, -10.0f } });
    EXPECT_EQ (downs, 1);
    EXPECT_EQ (listener.started, 0);
    EXPECT_TRUE (listener.moves.empty());
    ASSERT_EQ (hooked.size(), 1u);
    EXPECT_NEAR (hooked[0].x, 110.0, 1.0e-4);
    EXPECT_NEAR (hooked[0].y, 60.0, 1.0e-4);
}

//==============================================================================
class DragHandleDrawingTest : public ComponentsInEditorTest<>
{
protected:
    DragHandleDrawingTest()   { setUpAxes (xAxis, yAxis); }

    // The default bounds suit the styles that set their own size; a style that takes a side from
    // its bounds needs them passed in. The fixture base owns the handle, so the returned reference
    // holds for the rest of the test and several handles can be added.
    murl::GraphDragHandle& addHandle (int style, double x, double y, juce::Rectangle<int> bounds = { 0, 0, 16, 16 })
    {
        auto& handle = add (std::make_unique<murl::GraphDragHandle> (&xAxis, &yAxis, style), bounds);
        handle.xValue = x;
        handle.yValue = y;
        handle.colour = juce::Colours::red;
        handle.updatePosition();
        return handle;
    }

    murl::DisplayAxisLinear xAxis, yAxis;
};

TEST_F (DragHandleDrawingTest, ThresholdTextsDropTrailingZeros)
{
    struct Case { double level; const char* text; };
    // The level is rounded to one decimal and a zero decimal is then dropped: -12.34 gives -12.3
    // and -24.0 gives -24.
    const Case cases[] = { { -24.0, "-24dB" }, { -3.5, "-3.5dB" }, { 0.0, "0dB" }, { -12.34, "-12.3dB" }, { -6.0, "-6dB" } };

    auto& handle = addHandle (8, 0.0, 0.0, { 0, 0, 40, 13 });
    for (const auto& c : cases)
    {
        // The text is made from yValue itself, so no updatePosition() is needed, and levels below
        // this axis's minimum of 0 still read correctly.
        handle.yValue = c.level;
        EXPECT_EQ (handle.getThresholdText(), c.text);
    }
}

TEST_F (DragHandleDrawingTest, ThresholdFlagSitsAboveOrBelowTheLevel)
{
    for (int style : { 8, 9 })
    {
        auto& handle = addHandle (style, 0.0, 50.0, { 0, 0, 40, 13 });
        // The flag is looked up in its opaque colour, whatever alpha the scheme entry carries.
        const auto area = paintedArea (snapshot (handle), scheme ("thresholdflag").withAlpha ((juce::uint8) 255));
        EXPECT_FALSE (area.isEmpty());
        EXPECT_EQ (area.getWidth(), 40) << style;
        EXPECT_GE (area.getHeight(), 11) << style;
    }
}

TEST_F (DragHandleDrawingTest, StartMarkerHidesLeftOfTheRange)
{
    auto& start = addHandle (4, 50.0, 0.0, { 0, 0, 13, 14 });
    start.text = "S";
    EXPECT_FALSE (paintedArea (snapshot (start)).isEmpty());

    // Clamping would place the marker at x = 0 and keep it visible there, so the start marker has
    // to be hidden on purpose.
    start.xValue = -10.0;
    start.updatePosition();
    EXPECT_TRUE (paintedArea (snapshot (start)).isEmpty());

    // Nothing but the text changes here, so the text "S" is what selects the hiding.
    start.text = "E";
    EXPECT_FALSE (paintedArea (snapshot (start)).isEmpty()) << "other markers stay at the clamped position";

    // Unclamped (as the waveform's markers), a marker just past either end
    // shows no sliver of its flag.
    start.clampToAxes = false;
    // One unit is one pixel here. A 13 px flag anchored that close to an end could still reach
    // into the visible range. The text is still "E", so hiding now depends on the position and not
    // on the start marker's own rule.
    for (const auto x : { xAxis.minimum - 1.0, xAxis.maximum + 1.0 })
    {
        start.xValue = x;
        start.updatePosition();
        EXPECT_TRUE (paintedArea (snapshot (start)).isEmpty()) << x;
        EXPECT_TRUE (start.getMarkerFlagArea().isEmpty()) << x;
    }
}

TEST_F (DragHandleDrawingTest, SelectedDotShowsAHaloAtAThirdOfTheAlpha)
{
    auto& dot = addHandle (12, 50.0, 50.0);
    // The anchor is in the parent's coordinates; taking off the handle's position gives the
    // matching pixel in its snapshot.
    const auto a = (dot.anchor - dot.getPosition().toFloat()).toInt();
    EXPECT_EQ (snapshot (dot).getPixelAt (a.x + 3, a.y).getAlpha(), 0);

    dot.selected = true;
    const auto image = snapshot (dot);
    // 3 px beside the centre lies outside the plain dot but inside the halo. A third of the full
    // alpha of 255 is 85.
    EXPECT_NEAR (image.getPixelAt (a.x + 3, a.y).getAlpha(), 85, 1);
    EXPECT_EQ (image.getPixelAt (a.x, a.y).getAlpha(), 255);
}

TEST_F (DragHandleDrawingTest, ArrowPointsAtTheAnchorFromItsAngle)
{
    auto& arrow = addHandle (13, 50.0, 50.0);
    // At a quarter turn the body lies to the right of the anchor and the tip points left, so the
    // checks below read the arrow's extent along x.
    arrow.angle = juce::MathConstants<float>::halfPi;
    const auto a = (arrow.anchor - arrow.getPosition().toFloat()).toInt();
    const auto area = paintedArea (snapshot (arrow));
    EXPECT_EQ (area.getRight(), a.x + 5) << "the base lies 5 px right of the anchor";
    EXPECT_GE (area.getX(), a.x - 1);
    EXPECT_LE (area.getX(), a.x + 1) << "the tip lies on the anchor";
    EXPECT_NEAR (area.getCentreY(), a.y, 1);
}

TEST_F (DragHandleDrawingTest, OutOfRangeDotIsOutlined)
{
    auto& dot = addHandle (1, 50.0, 50.0);
    const auto a = (dot.anchor - dot.getPosition().toFloat()).toInt();
    EXPECT_EQ (snapshot (dot).getPixelAt (a.x, a.y).getAlpha(), 255);

    // 150 is above the axis maximum of 100. The dot is drawn at the top edge as an outline, so its
    // centre pixel turns transparent.
    dot.yValue = 150.0;
    dot.updatePosition();
    // The handle has moved, so the anchor's place inside the snapshot has to be worked out again.
    const auto b = (dot.anchor - dot.getPosition().toFloat()).toInt();
    EXPECT_EQ (snapshot (dot).getPixelAt (b.x, b.y).getAlpha(), 0);
}

TEST_F (DragHandleDrawingTest, ShapedHandleDrawsAFaintLargerCopyOrAnOutlineWhenSelected)
{
    auto& handle = addHandle (22, 50.0, 50.0);
    handle.shape = 3.0f;
    const auto plain = paintedArea (snapshot (handle));

    handle.selected = true;
    const auto faint = snapshot (handle);
    // The faint copy reaches beyond the handle itself, so the painted area has to grow.
    EXPECT_GT (paintedArea (faint).getWidth(), plain.getWidth());

    // An outline colour replaces the faint copy, so blue has to appear and the image has to change
    // while the selection stays the same.
    handle.outlineColour = juce::Colours::blue;
    const auto outlined = snapshot (handle);
    EXPECT_FALSE (paintedArea (outlined, juce::Colours::blue).isEmpty());
    EXPECT_FALSE (sameImage (faint, outlined));
}

TEST_F (DragHandleDrawingTest, EveryVisibleStyleDrawsAroundItsAnchor)
{
    struct Case { int style; juce::Rectangle<int> bounds; bool drawsSomething; };
    // Styles 0 and 7 are expected to leave the image blank, and the others to paint something.
    // Bounds are listed for the styles that need a size from outside; the rest fall back on a size
    // of their own.
    const Case cases[] = {
        { 0, { 0, 0, 10, 10 }, false }, { 7, { 0, 0, 200, 12 }, false },
        { 1, {}, true }, { 2, { 0, 0, 200, 12 }, true }, { 3, { 0, 0, 12, 100 }, true }, { 4, { 0, 0, 13, 14 }, true },
        { 8, { 0, 0, 40, 13 }, true }, { 9, { 0, 0, 40, 13 }, true }, { 10, {}, true }, { 11, {}, true },
        { 12, {}, true }, { 13, {}, true }, { 14, {}, true }, { 15, {}, true }, { 16, {}, true }, { 17, {}, true },
        { 18, {}, true }, { 19, { 0, 0, 13, 14 }, true }, { 20, { 0, 0, 12, 12 }, true }, { 21, { 0, 0, 12, 12 }, true },
        { 22, {}, true },
    };

    for (const auto& c : cases)
    {
        auto& handle = addHandle (c.style, 50.0, 50.0, c.bounds);
        // Each style gets a text, so one that drew nothing else would not come out blank for lack
        // of it.
        handle.text = "3";
        EXPECT_EQ (! paintedArea (snapshot (handle)).isEmpty(), c.drawsSomething) << "style " << c.style;
    }
}

TEST_F (DragHandleDrawingTest, LineHandlesThickenWhileHovered)
{
    for (int style : { 2, 3 })
    {
        auto& line = addHandle (style, 50.0, 50.4, style == 2 ? juce::Rectangle<int> { 0, 0, 200, 12 } : juce::Rectangle<int> { 0, 0, 12, 100 });
        // Both line widths can touch the same whole pixels, so the painted area may not tell them
        // apart. The sum of all alpha values measures the real coverage instead.
        const auto ink = [] (const juce::Image& image)
        {
            int total = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    total += image.getPixelAt (x, y).getAlpha();
            return total;
        };

        const auto thin = snapshot (line);
        // The line runs along the whole axis: 200 px across for style 2 and 100 px down for style
        // 3.
        EXPECT_EQ (style == 2 ? paintedArea (thin).getWidth() : paintedArea (thin).getHeight(), style == 2 ? 200 : 100);
        line.mouseOver = true;
        // The widths stand in the ratio 1.25 / 0.75 = 1.67. Asking for more than 1.5 leaves room
        // for the rounding of the alpha values.
        EXPECT_GT (ink (snapshot (line)), ink (thin) * 3 / 2) << "1.25 px against 0.75 px, style " << style;
    }
}

TEST_F (DragHandleDrawingTest, SelectionCornersMarkTheFourCorners)
{
    auto& handle = addHandle (11, 50.0, 50.0);
    const auto unselected = paintedArea (snapshot (handle));
    handle.selected = true;
    const auto area = paintedArea (snapshot (handle));
    // The corners lie outside what the unselected handle paints, so selecting it has to widen the
    // painted area.
    EXPECT_GT (area.getWidth(), unselected.getWidth());
    EXPECT_GE (area.getWidth(), 10);
}
} // namespace
