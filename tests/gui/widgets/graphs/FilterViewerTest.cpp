/*
 * Tests the handles with which a filter band is edited on top of an EQ display. The test display
 * acts as the viewer's host and supplies axes, gain scale and filter factory, and makeBand()
 * connects a value tree to the viewer together with the undo manager. Tests then drag, click or
 * scroll the handles, either with direct mouse events or through a real window, and read the
 * result back from the shared tree. The round axis scales, 60 px an octave and 5 px a dB, make the
 * expected values easy to work out by hand.
 */
#include "dsp/filters/DetectorFilterFactory.h"
#include "gui/widgets/graphs/FilterViewer.h"
#include "gui/widgets/graphs/GraphDisplay.h"
#include "state/Identifiers.h"
#include "state/ranges/ParameterRangeCatalogue.h"
#include "support/ComponentSnapshot.h"
#include "FrequencyTestDisplay.h"
#include "gui/widgets/WidgetTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace drumvex3::test;
namespace ids = murl::ids;

/** An EQ display of 600 x 400 px: 15.625..16000 Hz (60 px an octave) across,
    -40..40 dB (5 px a dB) up, with the detector's filter kinds. It counts the
    wheel events that reach it. */
class TestEQDisplay : public FrequencyTestDisplay,
                      public murl::FilterViewerHost
{
public:
    TestEQDisplay() : FrequencyTestDisplay ({ 15.625, 16000.0 }, { -40.0, 40.0 }, 600, 400) {}

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override   { ++wheels; }
    void mouseDown (const juce::MouseEvent&) override                                       { ++presses; }

    // The display is its own host, so the viewer converts between pixels and values with the same
    // axes the tests use for their expectations.
    murl::GraphDisplay& getDisplay() override                  { return *this; }
    murl::DisplayAxisLogarithmic& getFrequencyAxis() override  { return frequencyAxis; }
    murl::DisplayAxisLinear& getGainAxis() override            { return levelAxis; }
    murl::FilterFactory* getFilterFactory() override           { return &factory; }

    murl::DetectorFilterFactory factory;
    // Presses are counted as well as wheel events, to tell whether a click went through the
    // viewer.
    int wheels = 0, presses = 0;
};

class FilterViewerTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first because it provides the editor. Viewer and display get
        // equal bounds, so a pixel taken from the display's axes can be used unchanged in the
        // viewer.
        WidgetTest::SetUp();
        editor->addAndMakeVisible (display);
        display.setBounds (0, 0, 600, 400);
        viewer = std::make_unique<murl::FilterViewer> (display);
        viewer->setBounds (display.getLocalBounds());
    }

    void TearDown() override
    {
        // The viewer was built on the display and goes first, before the base fixture takes down
        // its own part.
        viewer.reset();
        WidgetTest::TearDown();
    }

    /** A band of the given kind (its position in the detector factory), selected or not. */
    void makeBand (int type, double frequency, double gain, double bandwidth, double poles, bool selected)
    {
        // These properties are set without an undo manager, so undo() in a test returns to the
        // values given here instead of removing them. Bandwidth comes before poles in the argument
        // list.
        band = juce::ValueTree ("eqband");
        band.setProperty (ids::type, type, nullptr);
        band.setProperty (ids::freq, frequency, nullptr);
        band.setProperty (ids::gain, gain, nullptr);
        band.setProperty (ids::bw, bandwidth, nullptr);
        band.setProperty (ids::poles, poles, nullptr);
        band.setProperty (ids::enabled, true, nullptr);
        band.setProperty (ids::selected, selected, nullptr);
        // Only changes made through the viewer use the undo manager. The tree must be complete at
        // this point, since the calls below place the handles from its properties.
        viewer->band.setTree (band, &undoManager());
        viewer->updateHandles();
        viewer->setHandlesVisible (selected);
    }

    // ValueTree is a shared handle, so this reads what the viewer has written to the band.
    double property (const juce::Identifier& id) const   { return static_cast<double> (band[id]); }

    static juce::Point<float> centreOf (juce::Component& c)   { return c.getLocalBounds().getCentre().toFloat(); }

    TestEQDisplay display;
    std::unique_ptr<murl::FilterViewer> viewer;
    juce::ValueTree band;
};

// These numbers are positions in the detector's factory and do not match the types in the
// preview's tests, where 1 is a low pass.
constexpr int peakType = 3, bandStopType = 4, bandPassType = 5, highPassType = 1, gainType = 0, tiltType = 6;

TEST_F (FilterViewerTest, HandlesFollowTheKind)
{
    struct Case { int type; bool edges, poles, movesVertically; };
    // A band stop has no vertical movement: its main handle sits at 0 dB even though the band's
    // gain is 12.
    const Case cases[] = {
        { gainType, false, false, true }, { highPassType, false, true, true }, { peakType, true, true, true },
        { bandStopType, true, true, false }, { bandPassType, true, true, true }, { tiltType, false, false, true },
    };

    for (const auto& c : cases)
    {
        // Hiding removes the edge and poles handles of the previous kind. Without it the next
        // makeBand() would find handles already shown and would not create the set that fits the
        // new kind.
        viewer->setHandlesVisible (false);
        makeBand (c.type, 1000.0, 12.0, 2.0, 4.0, true);
        EXPECT_EQ (viewer->bandwidthLowHandle != nullptr, c.edges) << c.type;
        EXPECT_EQ (viewer->bandwidthHighHandle != nullptr, c.edges) << c.type;
        EXPECT_EQ (viewer->polesHandle != nullptr, c.poles) << c.type;
        EXPECT_EQ (viewer->mainHandle->movableY, c.movesVertically) << c.type;
        EXPECT_DOUBLE_EQ (viewer->mainHandle->yValue, c.movesVertically ? 12.0 : 0.0) << c.type;
    }

    // Hiding deletes the optional handles but keeps the main one, so an unselected band can still
    // be grabbed.
    viewer->setHandlesVisible (false);
    EXPECT_EQ (viewer->bandwidthLowHandle, nullptr);
    EXPECT_EQ (viewer->polesHandle, nullptr);
    EXPECT_TRUE (viewer->mainHandle->isVisible());
}

TEST_F (FilterViewerTest, PeakBandwidthEdgesSitAtHalfGainAroundTheCentre)
{
    makeBand (peakType, 1000.0, 12.0, 2.0, 2.0, true);
    ASSERT_NE (viewer->bandwidthLowHandle, nullptr);
    // The bandwidth is the distance between the two edges in octaves: 2 octaves around 1000 Hz
    // reach one octave each way, to 500 and 2000 Hz. For a peak the edges sit at half its gain, 12
    // / 2 = 6 dB.
    EXPECT_NEAR (viewer->bandwidthLowHandle->xValue, 500.0, 1.0e-3);
    EXPECT_NEAR (viewer->bandwidthHighHandle->xValue, 2000.0, 1.0e-3);
    EXPECT_DOUBLE_EQ (viewer->bandwidthLowHandle->yValue, 6.0);
    EXPECT_DOUBLE_EQ (viewer->bandwidthHighHandle->yValue, 6.0);
    EXPECT_EQ (viewer->polesRange, &murl::pr::polesEven);

    const auto fill = editor->getSchemeColour ("bandwidthfill");
    const auto image = snapshot (*viewer);
    // The edges lie at about 300 and 420 px. The fill is sampled 20 px right of their middle, away
    // from the main handle's column, and at row 20, far above the 12 dB level. Ten pixels outside
    // either edge nothing may be painted.
    const auto x500 = (int) display.frequencyAxis.valueToPixel (500.0), x2000 = (int) display.frequencyAxis.valueToPixel (2000.0);
    EXPECT_TRUE (coloursMatch (image.getPixelAt ((x500 + x2000) / 2 + 20, 20), fill, 2));
    EXPECT_EQ (image.getPixelAt (x500 - 10, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (x2000 + 10, 20).getAlpha(), 0);
}

TEST_F (FilterViewerTest, DraggingAnEdgeAcrossTheCentreSwapsTheEdgesInOneUndoStep)
{
    makeBand (peakType, 1000.0, 12.0, 2.0, 2.0, true);
    // Plain pointers remember which object was which before the drag. They stay usable because the
    // viewer exchanges the two handles instead of creating new ones.
    auto* low = viewer->bandwidthLowHandle.get();
    auto* high = viewer->bandwidthHighHandle.get();

    // A real drag of the lower edge (500 Hz) over the centre to 4000 Hz.
    showEditorWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    const auto from = mouse.centreOf (*low);
    // 4000 Hz is two octaves above the centre, so the mirrored edges end up four octaves apart, at
    // 250 and 4000 Hz.
    const auto to = juce::Point<float> (display.frequencyAxis.valueToPixel (4000.0), from.y);
    gesture ([&] { mouse.drag (from, to, {}, 8); });

    EXPECT_NEAR (property (ids::bw), 4.0, 0.04) << "one pixel is 1/60 octave";
    // The dragged object must live on as the new upper edge, since it is the one receiving the
    // mouse events until the button is released.
    EXPECT_EQ (viewer->bandwidthHighHandle.get(), low);
    EXPECT_EQ (viewer->bandwidthLowHandle.get(), high);
    // Edges at equal distances in octaves multiply to the square of the centre: 250 * 4000 = 1000
    // * 1000.
    EXPECT_NEAR (high->xValue * low->xValue, 1000.0 * 1000.0, 1.0) << "the edges lie around the centre";
    EXPECT_NEAR (property (ids::freq), 1000.0, 1.0e-9) << "the centre stays";
    ASSERT_TRUE (undoManager().undo());
    EXPECT_DOUBLE_EQ (property (ids::bw), 2.0) << "the whole drag was one step";

    // Onto the centre: the ratio is limited to 1.0001, the bandwidth then to its minimum.
    viewer->handleMoved (low, { 1000.0, 6.0 });
    // A ratio of 1.0001 is only about 0.0003 octaves between the edges, far below the minimum of
    // 0.01.
    EXPECT_NEAR (property (ids::bw), 0.01, 1.0e-6);
}

TEST_F (FilterViewerTest, EdgesOfABandSelectedWhileTheViewerHadNoHeightCanBeGrabbedAfterItGrows)
{
    // Only the viewer loses its height. The display keeps its size, so the axes still map
    // frequencies while the edge handles are created.
    viewer->setBounds (0, 0, 600, 0);
    makeBand (peakType, 1000.0, 12.0, 2.0, 2.0, true);
    ASSERT_NE (viewer->bandwidthLowHandle, nullptr);

    viewer->setBounds (display.getLocalBounds());
    for (auto* edge : { viewer->bandwidthLowHandle.get(), viewer->bandwidthHighHandle.get() })
        EXPECT_EQ (edge->getHeight(), viewer->getHeight());

    // Dragging the lower edge (500 Hz) one octave down doubles the ratio to the centre.
    showEditorWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    // Row 350 is -30 dB, far from the edge's own level of 6 dB. The grab therefore succeeds only
    // if the handle covers the viewer's new height.
    const auto from = mouse.at (*viewer, { display.frequencyAxis.valueToPixel (500.0), 350.0f });
    gesture ([&] { mouse.drag (from, from - juce::Point<float> (60.0f, 0.0f)); });
    EXPECT_NEAR (property (ids::bw), 4.0, 0.04);
}

TEST_F (FilterViewerTest, ClicksOffTheHandlesPassThroughToTheDisplay)
{
    makeBand (peakType, 1000.0, 12.0, 2.0, 2.0, false);
    showEditorWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());

    // The viewer lies over the whole display; only its handles take clicks.
    struct Case { const char* what; juce::Point<float> at; int displayPresses; bool selected; };
    // The positions are worked out after the window is shown. The first lies on no handle; the
    // second must select the band without the display hearing the press.
    const Case cases[] = {
        { "empty area", { 100.0f, 300.0f }, 1, false },
        { "main handle", mouse.centreOf (*viewer->mainHandle), 0, true },
    };

    for (const auto& c : cases)
    {
        display.presses = 0;
        // Both results are reset for each case, so a selection made by one click cannot be taken
        // for the effect of the next.
        band.setProperty (ids::selected, false, nullptr);
        gesture ([&] { mouse.click (c.at); });
        EXPECT_EQ (display.presses, c.displayPresses) << c.what;
        EXPECT_EQ (static_cast<bool> (band[ids::selected]), c.selected) << c.what;
    }
}

TEST_F (FilterViewerTest, ShiftDragOnTheMainHandleWidensByTwoPerOctave)
{
    makeBand (peakType, 1000.0, 12.0, 2.0, 2.0, true);
    auto& handle = *viewer->mainHandle;
    const auto start = centreOf (handle);

    // Shift is set in the global modifier state as well as in the events, so it counts as held
    // wherever the handle looks for it.
    ScopedModifiers shift (juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys held (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    handle.mouseDown (makeMouseEvent (handle, start, held));
    handle.mouseDrag (makeMouseEvent (handle, start + juce::Point<float> (60.0f, 0.0f), held, 1, start));
    // 60 px is one octave, and both edges move outwards by that much: 2 + 2 = 4 octaves. Frequency
    // and gain must stay as they were, although the mouse moved sideways over the main handle.
    EXPECT_NEAR (property (ids::bw), 4.0, 1.0e-4);
    EXPECT_DOUBLE_EQ (property (ids::freq), 1000.0);
    EXPECT_DOUBLE_EQ (property (ids::gain), 12.0);

    // The position is now 120 px from the press, two octaves in all: 2 + 4 = 6. Adding the full
    // distance again to the 4 already reached would give 8.
    handle.mouseDrag (makeMouseEvent (handle, start + juce::Point<float> (120.0f, 0.0f), held, 1, start));
    EXPECT_NEAR (property (ids::bw), 6.0, 1.0e-4) << "each step starts where the handle stands";
    handle.mouseUp (makeMouseEvent (handle, start, {}));
}

TEST_F (FilterViewerTest, MainHandleDragIsOneUndoStepInsideTheFrequencyRange)
{
    makeBand (peakType, 1000.0, 0.0, 2.0, 2.0, false);
    auto& handle = *viewer->mainHandle;

    // 60 px to the right is one octave, 1000 to 2000 Hz, and 50 px up at 5 px a dB is +10 dB.
    gesture ([&] { drag (handle, centreOf (handle), centreOf (handle) + juce::Point<float> (60.0f, -50.0f), {}, 1); });
    EXPECT_NEAR (property (ids::freq), 2000.0, 0.5);
    EXPECT_NEAR (property (ids::gain), 10.0, 1.0e-4);
    EXPECT_TRUE (static_cast<bool> (band[ids::selected])) << "a press selects the band";

    // The press that selects the band and the movement after it share one undo step, so a single
    // undo() must restore frequency, gain and selection together.
    ASSERT_TRUE (undoManager().undo());
    EXPECT_DOUBLE_EQ (property (ids::freq), 1000.0);
    EXPECT_DOUBLE_EQ (property (ids::gain), 0.0);
    EXPECT_FALSE (static_cast<bool> (band[ids::selected]));

    // This drag goes far past the display: 1000 px is more than 16 octaves and 2000 px is 400 dB.
    // Frequency stops at the processor's range and gain at the 40 dB end of the axis.
    gesture ([&] { drag (handle, centreOf (handle), centreOf (handle) + juce::Point<float> (1000.0f, -2000.0f), {}, 1); });
    const auto& range = processor.getFrequencyRange();
    EXPECT_FLOAT_EQ ((float) property (ids::freq), range.getMaximum());
    EXPECT_DOUBLE_EQ (property (ids::gain), 40.0);

    // It starts where the last drag ended, at the upper limits, so the distance must be long
    // enough to cross the whole range downwards.
    gesture ([&] { drag (handle, centreOf (handle), centreOf (handle) + juce::Point<float> (-2000.0f, 2000.0f), {}, 1); });
    EXPECT_FLOAT_EQ ((float) property (ids::freq), range.getMinimum());
    EXPECT_DOUBLE_EQ (property (ids::gain), -40.0);
}

TEST_F (FilterViewerTest, CtrlClickTogglesEnabledOnlyAndDimsTheHandles)
{
    makeBand (peakType, 1000.0, 12.0, 2.0, 2.0, false);
    const auto enabledColour = viewer->mainHandle->colour;
    band.setProperty (ids::selected, false, nullptr);

    {
        // The scope ends the held ctrl key before the checks and undo() below. A ctrl click must
        // not select the band, unlike the plain press in the drag test.
        ScopedModifiers ctrl (juce::ModifierKeys::ctrlModifier);
        gesture ([&] { click (*viewer->mainHandle, centreOf (*viewer->mainHandle), juce::ModifierKeys::ctrlModifier); });
    }
    EXPECT_FALSE (static_cast<bool> (band[ids::enabled]));
    EXPECT_FALSE (static_cast<bool> (band[ids::selected]));

    // The band is not selected, so the edge and poles handles have to be created here before their
    // colours can be read.
    viewer->setHandlesVisible (true);
    viewer->updateHandles();
    EXPECT_NE (viewer->mainHandle->colour, enabledColour);
    // A disabled band halves the opacity of its edges, 64 instead of the 128 expected again after
    // undo().
    EXPECT_EQ (viewer->bandwidthLowHandle->colour.getAlpha(), 64);
    EXPECT_EQ (viewer->polesHandle->colour, viewer->mainHandle->colour);

    ASSERT_TRUE (undoManager().undo());
    EXPECT_TRUE (static_cast<bool> (band[ids::enabled]));
    // Handle colours are worked out in updateHandles(), so it is called again after the undo
    // before comparing them.
    viewer->updateHandles();
    EXPECT_EQ (viewer->mainHandle->colour, enabledColour);
    EXPECT_EQ (viewer->bandwidthLowHandle->colour.getAlpha(), 128);
}

TEST_F (FilterViewerTest, HandleColoursMoveAwayFromTheMiddle)
{
    makeBand (peakType, 1000.0, 12.0, 2.0, 2.0, true);
    const auto c = editor->getSchemeColour ("handle");
    const auto light = std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) > 127;
    const auto m = viewer->mainHandle->colour;
    // A light colour keeps 5/7 of its distance to 255, a dark one 5/7 of its value, cut to a whole
    // number. A red of 200 gives 255 - 55 * 5 / 7, so 215; a red of 70 in a dark colour gives 50.
    const auto expected = light ? (int) (255.0 - (255 - c.getRed()) * 5.0 / 7.0) : (int) (c.getRed() * 5.0 / 7.0);
    EXPECT_EQ (m.getRed(), expected);
    EXPECT_EQ (m.getAlpha(), c.getAlpha());
}

TEST_F (FilterViewerTest, WheelOverHandles)
{
    struct Case { int type; double poles; bool overPoles; bool ctrl; float deltaX, deltaY; double bw, polesAfter; int displayWheels; };
    const Case cases[] = {
        { gainType, 2.0, false, false, 0.0f, 1.0f, 2.0, 2.0, 0 },   // nothing, and the display does not hear it
        { gainType, 2.0, false, false, 1.0f, 0.0f, 2.0, 2.0, 1 },   // horizontal: to the display
        { peakType, 2.0, false, false, 0.0f, 1.0f, 3.5, 2.0, 0 },       // bandwidth over the main handle
        { bandPassType, 4.0, true, false, 0.0f, 1.0f, 2.0, 6.0, 0 },    // 4 + 1.5, limited, rounded
        { bandPassType, 4.0, true, true, 0.0f, 1.0f, 2.0, 4.0, 0 },     // 20 times smaller
        { highPassType, 3.0, false, false, 0.0f, -1.0f, 2.0, 2.0, 0 },  // 3 - 1.5 rounds away from zero
    };

    for (const auto& c : cases)
    {
        // The optional handles are dropped between cases so that makeBand() creates those of the
        // next kind, including the poles handle that some cases point at.
        viewer->setHandlesVisible (false);
        makeBand (c.type, 1000.0, 6.0, 2.0, c.poles, true);
        display.wheels = 0;

        // Cases with overPoles set need a kind that has a poles handle, as the pointer is null
        // otherwise; here both are band passes.
        juce::Component& target = c.overPoles ? static_cast<juce::Component&> (*viewer->polesHandle) : *viewer->mainHandle;
        auto details = wheelDetails (c.deltaY);
        details.deltaX = c.deltaX;
        target.mouseWheelMove (makeMouseEvent (target, centreOf (target), c.ctrl ? juce::ModifierKeys::ctrlModifier : juce::ModifierKeys()),
                               details);

        // One wheel unit is 1.5, so the peak's bandwidth goes from 2 to 3.5. Poles are rounded to
        // what the kind allows: 4 + 1.5 = 5.5 becomes 6 for a band pass, and with ctrl 4 + 0.075
        // stays 4.
        EXPECT_NEAR (property (ids::bw), c.bw, 1.0e-5) << c.type;
        EXPECT_DOUBLE_EQ (property (ids::poles), c.polesAfter) << c.type;
        EXPECT_EQ (display.wheels, c.displayWheels) << c.type;
    }
}

TEST_F (FilterViewerTest, WheelOverAnEdgeGoesToTheDisplay)
{
    makeBand (peakType, 1000.0, 6.0, 2.0, 2.0, true);
    auto& edge = *viewer->bandwidthLowHandle;
    // Edges have no wheel function of their own. The event has to be passed on, so that scrolling
    // the display still works with the mouse on an edge.
    edge.mouseWheelMove (makeMouseEvent (edge, centreOf (edge)), wheelDetails (1.0f));
    EXPECT_EQ (display.wheels, 1);
    EXPECT_DOUBLE_EQ (property (ids::bw), 2.0);
}

TEST_F (FilterViewerTest, PolesHandleWritesWholeOrders)
{
    makeBand (bandPassType, 1000.0, 6.0, 2.0, 4.0, true);
    auto& knob = *viewer->polesHandle;
    // The poles knob is centred on the main handle and moves with it.
    EXPECT_EQ (knob.centre, viewer->mainHandle->rawPosition);
    EXPECT_EQ (knob.getWidth(), 36);

    // The knob's values run from 0 to 1, so 1.7 is limited to the upper end, which is 16 poles.
    viewer->handleMoved (&knob, { 1.7, 1.7 });
    EXPECT_DOUBLE_EQ (property (ids::poles), 16.0);
    viewer->handleMoved (&knob, { 0.5, 0.5 });
    // Half way need not fall on an allowed order. The band must get an even number, and the knob
    // must then show that rounded order and not the 0.5 it was moved to.
    const auto poles = property (ids::poles);
    EXPECT_EQ (std::fmod (poles, 2.0), 0.0) << poles;
    EXPECT_NEAR (knob.value, murl::pr::polesEven.convertTo0to1 ((float) poles), 1.0e-6);
}

TEST_F (FilterViewerTest, GainBandStaysInsideTheRightEnd)
{
    for (double frequency : { 50.0, 1000.0, 30000.0 })
    {
        makeBand (gainType, frequency, 3.0, 1.0, 2.0, false);
        // A gain band has no frequency of its own to show, so its handle stays 5 px inside the 600
        // px width, even for 30000 Hz, which lies beyond the axis.
        EXPECT_NEAR (viewer->mainHandle->anchor.x, 595.0f, 1.0e-3f) << frequency;
    }
}

TEST_F (FilterViewerTest, ShowingShownHandlesAgainCreatesNothing)
{
    makeBand (highPassType, 1000.0, 0.0, 2.0, 2.0, true);
    EXPECT_EQ (viewer->bandwidthLowHandle, nullptr);
    // Only the type changes while the handles remain shown. The second call must leave the
    // existing set alone, so a peak has no edges until the handles have been hidden and shown
    // again.
    band.setProperty (ids::type, peakType, nullptr);
    viewer->setHandlesVisible (true);
    EXPECT_EQ (viewer->bandwidthLowHandle, nullptr);
    EXPECT_NE (viewer->polesHandle, nullptr);
}

TEST_F (FilterViewerTest, TiltBandDrawsItsGuideLines)
{
    makeBand (tiltType, 1000.0, 20.0, 2.0, 2.0, false);
    const auto image = snapshot (*viewer);
    // 1000 Hz and 20 dB map to about (360, 100), with 0 dB at row 200. One sample is taken to the
    // right on the band's level, the other at row 150, half way down to 0 dB.
    const auto px = (int) display.frequencyAxis.valueToPixel (1000.0);
    const auto py = (int) display.levelAxis.valueToPixel (20.0);
    EXPECT_GT (image.getPixelAt (px + 100, py).getAlpha(), 0) << "a decade to the right";
    EXPECT_GT (image.getPixelAt (px, (py + 200) / 2).getAlpha(), 0) << "down to 0 dB";
    EXPECT_EQ (image.getPixelAt (px + 250, py).getAlpha(), 0);
}
} // namespace
