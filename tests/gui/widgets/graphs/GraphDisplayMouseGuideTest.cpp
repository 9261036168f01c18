/*
 * Drives two mouse guides, one on the level axis and one on the frequency axis, over a 400 x 200
 * graph display and checks their visibility, position and text. The fixture adds the display to an
 * editor, builds both guides against its axes and hands them synthetic mouse events. Guides defer
 * at first: a move stores the value and raises a pending flag, and applyPendingUpdate then carries
 * the value to the handle, which does the drawing. The reference tuning is static state that
 * outlives a test, so set-up puts it to 440 Hz each time.
 */
#include "gui/foundation/EditorTestFixture.h"
#include "gui/widgets/graphs/GraphDisplayMouseGuide.h"
#include "state/ranges/ReferenceTuning.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"
#include "FrequencyTestDisplay.h"

#include <gtest/gtest.h>

namespace
{
using namespace drumvex3::test;

/** A 400 x 200 display: frequencies 20..20000 Hz across, -60..0 dB up. */
struct GuidedDisplay : FrequencyTestDisplay
{
    GuidedDisplay() : FrequencyTestDisplay ({ 20.0, 20000.0 }, { -60.0, 0.0 }, 400, 200) {}
};

class MouseGuideTest : public ComponentsInEditorTest<>
{
protected:
    void SetUp() override
    {
        murl::ReferenceTuning::set (440.0f);
        // Ownership goes to the fixture base; the pointer kept here is what both guides are built
        // on.
        display = &add (std::make_unique<GuidedDisplay>(), { 0, 0, 400, 200 });
        levelGuide = std::make_unique<murl::GraphDisplayMouseGuide> (display, &display->levelAxis, true);
        frequencyGuide = std::make_unique<murl::GraphDisplayMouseGuide> (display, &display->frequencyAxis, false);
    }

    void TearDown() override
    {
        // The guides go first, while the display they were built on still exists; the base
        // tear-down comes last.
        levelGuide.reset();
        frequencyGuide.reset();
        ComponentsInEditorTest<>::TearDown();
    }

    // Calling the handlers directly bypasses the display's mouse listeners, so each guide has to
    // be given its events here, in display coordinates.
    void move (juce::Point<float> p)
    {
        display->mouseEnter (makeMouseEvent (*display, p));
        levelGuide->mouseEnter (makeMouseEvent (*display, p));
        levelGuide->mouseMove (makeMouseEvent (*display, p));
        frequencyGuide->mouseEnter (makeMouseEvent (*display, p));
        frequencyGuide->mouseMove (makeMouseEvent (*display, p));
    }

    GuidedDisplay* display = nullptr;
    std::unique_ptr<murl::GraphDisplayMouseGuide> levelGuide, frequencyGuide;
};

TEST_F (MouseGuideTest, GuidesAreHiddenChildrenThatTakeNoClicks)
{
    for (auto* guide : { levelGuide.get(), frequencyGuide.get() })
    {
        EXPECT_EQ (guide->handle->getParentComponent(), display);
        EXPECT_FALSE (guide->handle->isVisible());
        // Both flags start as true, so the check fails if the call leaves them unwritten.
        bool clicks = true, childClicks = true;
        guide->handle->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks);
    }
    EXPECT_EQ (levelGuide->handle->style, 5);
    EXPECT_EQ (levelGuide->handle->getHeight(), 12);
    EXPECT_EQ (frequencyGuide->handle->style, 6);
    EXPECT_EQ (frequencyGuide->handle->getWidth(), 28);
}

TEST_F (MouseGuideTest, ADeletedGuideNoLongerListensToTheDisplay)
{
    // Real mouse input arrives through a native window, so the editor has to be on the desktop and
    // visible.
    editor->addToDesktop (0);
    editor->setVisible (true);
    // A guide still registered with the display after this would be called through a dangling
    // pointer by the movement below.
    frequencyGuide.reset();

    // A real mouse movement over the display reaches its mouse listeners.
    ASSERT_TRUE (wheelThroughPeer (*editor, { 100.0f, 100.0f }, 0.5f));
    EXPECT_TRUE (levelGuide->mouseInside) << "the remaining guide still hears the mouse";
    editor->removeFromDesktop();
}

TEST_F (MouseGuideTest, DeferredUpdatesWaitForTheOwner)
{
    move ({ 200.0f, 100.0f });
    EXPECT_TRUE (levelGuide->updatePending);
    // y = 100 is half of the 200 px height, and the axis runs from -60 dB at the bottom to 0 dB at
    // the top, which gives -30.
    EXPECT_NEAR (levelGuide->yValue, -30.0, 1.0e-4);
    EXPECT_FALSE (levelGuide->handle->isVisible());

    levelGuide->applyPendingUpdate();
    EXPECT_FALSE (levelGuide->updatePending);
    EXPECT_TRUE (levelGuide->handle->isVisible());
    EXPECT_NEAR (levelGuide->handle->yValue, -30.0, 1.0e-4);
    // 100 is the mouse, 5 the guide's offset and 6 half of the 12 px box, so the box starts at 99.
    EXPECT_EQ (levelGuide->handle->getY(), 100 + 5 - 6) << "the line lies 1 px below the box's top";

    // The same position again sets nothing pending.
    levelGuide->mouseMove (makeMouseEvent (*display, { 200.0f, 100.0f }));
    EXPECT_FALSE (levelGuide->updatePending);

    // Without deferring the guide follows every move and hides on exit.
    frequencyGuide->deferUpdates = false;
    frequencyGuide->mouseMove (makeMouseEvent (*display, { 300.0f, 50.0f }));
    EXPECT_TRUE (frequencyGuide->handle->isVisible());
    // The anchor lies 13 px to the right of the mouse: 300 becomes 313.
    EXPECT_NEAR (frequencyGuide->handle->anchor.x, 313.0f, 1.0e-3f);
    frequencyGuide->mouseExit (makeMouseEvent (*display, { 500.0f, 50.0f }));
    EXPECT_FALSE (frequencyGuide->handle->isVisible());
    EXPECT_FALSE (frequencyGuide->updatePending);
}

TEST_F (MouseGuideTest, FixedMousePositionHoldsTheOtherCoordinate)
{
    display->fixedMouseY = true;
    display->fixedMouseYPosition = 40.0f;
    display->fixedMouseX = true;
    display->fixedMouseXPosition = 100.0f;

    move ({ 200.0f, 100.0f });
    // The fixed y of 40 replaces the mouse's 100: a fifth of the way down from 0 dB to -60 dB is
    // -12.
    EXPECT_NEAR (levelGuide->yValue, -12.0, 1.0e-4);
    EXPECT_NEAR (frequencyGuide->xValue, display->frequencyAxis.pixelToValue (100.0f), 1.0e-6);
}

TEST_F (MouseGuideTest, TextsShowValuesAndNotes)
{
    auto& handle = *frequencyGuide->handle;
    struct Case { double frequency; int height; const char* text; };
    // At height 20 a second line names the nearest note and the distance in cents; at 16 the
    // number stands alone. 1000 Hz is 12 * log2 (1000 / 440) = 14.21 semitones above a4, so b5
    // plus 21 cents. 12340 Hz is 57.72 semitones above, so it counts down from the 58th, g9, by 28
    // cents.
    const Case cases[] = {
        { 440.0, 20, "440hz\na4 +0c" },
        { 1000.0, 20, "1.00khz\nb5 +21c" },
        { 12340.0, 20, "12.34khz\ng9 -28c" },
        { 55.5, 16, "55.5" },
        { 5.25, 16, "5.25" },
    };

    for (const auto& c : cases)
    {
        handle.setSize (28, c.height);
        handle.xValue = c.frequency;
        EXPECT_EQ (handle.getGuideText(), c.text) << c.frequency;
    }

    murl::ReferenceTuning::set (432.0f);
    handle.setSize (28, 20);
    handle.xValue = 432.0;
    EXPECT_EQ (handle.getGuideText(), "432hz\na4 +0c");
    // Puts the shared tuning back, as the handle reads it anew for each text.
    murl::ReferenceTuning::set (440.0f);

    levelGuide->handle->yValue = -12.5;
    EXPECT_EQ (levelGuide->handle->getGuideText(), "12.5") << "the sign is dropped";

    struct Halving : murl::GraphDragHandle::ValueMapping
    {
        float map (float value) const override   { return -value / 2.0f; }
    } halving;
    // The handle is given a plain pointer, so the mapping has to outlive the text request below.
    // It turns -12.5 into 6.25.
    levelGuide->handle->valueMapping = &halving;
    EXPECT_EQ (levelGuide->handle->getGuideText(), "6.25") << "the mapped number, without sign";
}

TEST_F (MouseGuideTest, LevelGuideHidesItsLineOutsideTheAxisAndItsBoxAtTheBottom)
{
    auto& handle = *levelGuide->handle;
    // Without deferring, each move reaches the handle at once and the snapshots need no
    // applyPendingUpdate.
    levelGuide->deferUpdates = false;

    move ({ 200.0f, 100.0f });
    EXPECT_GE (paintedArea (snapshot (handle)).getHeight(), 6) << "line and box";

    move ({ 200.0f, 194.5f });  // with the 5 px offset, 0.5 px above the bottom
    const auto lineOnly = paintedArea (snapshot (handle));
    EXPECT_FALSE (lineOnly.isEmpty()) << "the line stays";
    EXPECT_LE (lineOnly.getHeight(), 2) << "no box within 2 px of the bottom";

    // -70 dB lies below the axis minimum of -60, so the value is set on the handle itself instead
    // of through a mouse move.
    handle.yValue = -70.0;
    handle.updatePosition();
    EXPECT_TRUE (paintedArea (snapshot (handle)).isEmpty()) << "nothing outside the axis";
}
} // namespace
