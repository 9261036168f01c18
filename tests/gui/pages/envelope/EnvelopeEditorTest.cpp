/*
 * Drives an envelope editor against value trees that hold envelopes as stages, and reads the
 * trees, the editor's members or a rendered image back to check the result. A test usually sets up
 * layers, writes points into their envelopes, shows the editor bound to the selected layers, then
 * edits by mouse or by a direct call. The layer trees, the visible range and the undo history are
 * shared with the product editor, so one edit can be checked in several layers and undone. Mouse
 * tests also need the window on screen before they make a mouse for it. The last tests play the
 * result through the processor and draw pictures of it.
 */
#include "support/ProductEditorFixture.h"

#include "engine/voice/GeneratorVoice.h"
#include "gui/pages/envelope/EnvelopeEditor.h"
#include "gui/pages/envelope/EnvelopeEditorRules.h"
#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/shell/SoundEditor.h"
#include "support/AllocationCounter.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"

using namespace drumvex3::test;
namespace ids = murl::ids;
using Points = std::vector<juce::Point<double>>;

namespace
{
// Control points are fractions of their stage's time and level span. At one and two thirds of the
// diagonal the cubic curve is a straight line, run through at an even pace.
const juce::Point<double> straight1 { 1.0 / 3.0, 1.0 / 3.0 }, straight2 { 2.0 / 3.0, 2.0 / 3.0 };

// The returned tree refers to the layer's own data, so writing to it changes the layer itself.
// With no child of that type it is an invalid tree.
juce::ValueTree envelopeOf (const juce::ValueTree& layer, const juce::Identifier& type = ids::envvol)
{
    return layer.getChildWithName (type);
}

/** Replaces the envelope's points (time ms, level) by straight stages and
    sets its loop, without undo. */
void setPoints (juce::ValueTree envelope, const Points& points, int loopStart = -1, int loopEnd = -1)
{
    // Stages store the time since the point before, not an absolute time. Points at 0, 200, 600
    // and 800 ms become durations 0, 200, 400 and 200, so the list must be in time order to avoid
    // negative durations.
    auto stages = envelope.getChildWithName (ids::stages);
    stages.removeAllChildren (nullptr);
    auto previous = 0.0;
    for (const auto& p : points)
    {
        stages.appendChild (murl::MultiStageBezEnvVT::createStageTree (p.y, p.x - previous, straight1, straight2), nullptr);
        previous = p.x;
    }
    // The loop indices go in unchecked, so a case can store a loop such as 2..1 or 1..9 and see
    // how the editor treats it. The default -1 means no loop point.
    envelope.setProperty (ids::loopstart, loopStart, nullptr);
    envelope.setProperty (ids::loopend, loopEnd, nullptr);
}

// Undoes the conversion of setPoints by adding the durations up. Durations 0, 200 and 400 give the
// times 0, 200 and 600.
Points pointsOf (const juce::ValueTree& envelope)
{
    Points points;
    auto time = 0.0;
    for (const auto& stage : envelope.getChildWithName (ids::stages))
    {
        // The first stage's own duration is ignored, so point 0 reads as 0 ms whatever its stage
        // holds.
        time += points.empty() ? 0.0 : (double) stage[ids::duration];
        points.push_back ({ time, (double) stage[ids::target] });
    }
    return points;
}

// Indices come out in ascending order, so a test can compare them with a plain sorted list.
std::vector<int> selectedOf (const juce::ValueTree& envelope)
{
    std::vector<int> selected;
    const murl::MultiStageBezEnvVT binding (envelope);
    for (int i = 0; i < binding.getNumStages(); ++i)
        if (binding.isStageSelected (i))
            selected.push_back (i);
    return selected;
}

// Writes the flag of each stage, not just the listed ones, so the result replaces any earlier
// selection and an empty list clears it. Nothing goes on the undo history.
void select (const juce::ValueTree& envelope, std::initializer_list<int> indices)
{
    murl::MultiStageBezEnvVT binding (envelope);
    for (int i = 0; i < binding.getNumStages(); ++i)
        binding.setStageSelected (i, std::find (indices.begin(), indices.end(), i) != indices.end(), nullptr);
}

std::pair<int, int> loopOf (const juce::ValueTree& envelope)
{
    return murl::MultiStageBezEnvVT (envelope).getLoopPoints();
}

void expectPoints (const Points& actual, const Points& expected, double tolerance = 1.0e-9)
{
    // Stops here when the counts differ, because the loop would read past the shorter list. The
    // assertion leaves just this helper; the calling test goes on.
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR (actual[i].x, expected[i].x, tolerance) << "time of point " << i;
        EXPECT_NEAR (actual[i].y, expected[i].y, tolerance) << "level of point " << i;
    }
}

// Adds an envelope editor of its own to the product editor's fixture. It reads the editor's
// members directly, so a test can check handles and axes without going through the picture.
class EnvelopeEditorTest : public ProductEditorTest
{
protected:
    void TearDown() override
    {
        // The envelope editor was made from the product editor and is a child of one of its pages,
        // so it has to go before the base fixture takes its part down.
        envelopeEditor.reset();
        ProductEditorTest::TearDown();
    }

    SoundEditor& soundEditor()        { return editor->getGeneratorPage().getSoundEditor(); }
    juce::ValueTree visibleRange()    { return processor->getRootGrandchild (ids::sampler, ids::params).getChildWithName (ids::visrange); }

    /** An editor of the selected layers' envelopes of `type`, shown where
        the Oscillator page's envelope section will place it. */
    EnvelopeEditor& showEditor (const juce::Identifier& type = ids::envvol, bool withReferences = false)
    {
        // The tab is chosen first, so that the page is the one on show when the editor is added
        // and takes its size from it.
        params().setProperty (ids::soundedittab, (int) SoundEditor::oscillatorTab, nullptr);
        auto& page = soundEditor().getPage (SoundEditor::oscillatorTab);
        // A second call in one test builds the new editor first and then destroys the old one,
        // which takes itself off the page. References returned by an earlier call are then
        // dangling, so loops fetch a new one.
        envelopeEditor = std::make_unique<EnvelopeEditor> (editor.get());
        page.addAndMakeVisible (*envelopeEditor);
        envelopeEditor->setBounds (0, 0, page.getWidth(), page.getHeight() - 20);
        bind (type, withReferences);
        return *envelopeEditor;
    }

    /** Binds the editor again to the selected layers, as the section does
        when the selection changes. */
    void bind (const juce::Identifier& type = ids::envvol, bool withReferences = false)
    {
        // The selection is collected anew on each call, so layers that were replaced or changed
        // since the last call are picked up and compared again. Without references an empty
        // MultiValueTree is passed in their place.
        const murl::MultiValueTree selected (layerList(), true);
        envelopeEditor->attachToMVT (selected.getChildWithName (type), selected,
                                     withReferences ? selected.getChildWithName (ids::envvol) : murl::MultiValueTree(),
                                     visibleRange());
    }

    /** Sets the same points on the `type` envelope of every layer. */
    static void setPointsOfAll (const std::vector<juce::ValueTree>& layers, const Points& points, int loopStart = -1,
                                int loopEnd = -1, const juce::Identifier& type = ids::envvol)
    {
        for (const auto& layer : layers)
            setPoints (envelopeOf (layer, type), points, loopStart, loopEnd);
    }

    // Handle i belongs to point i. There is no range check, and edits can remove handles, so look
    // the handle up again after each edit rather than keep the reference.
    murl::GraphDragHandle& point (int i)   { return *envelopeEditor->pointHandles[(size_t) i]; }

    /** The centre of a handle in the window's coordinates. */
    juce::Point<float> windowPointOf (WindowMouse& mouse, murl::GraphDragHandle& handle)
    {
        // The anchor is in the envelope editor's own coordinates and moves with the point, so it
        // has to be read just before the gesture that uses it.
        return mouse.at (*envelopeEditor, handle.anchor);
    }

    void showWindow()
    {
        // Puts the product editor in a window of its own. The tests do this before they make a
        // WindowMouse on it and then assert that the mouse is ready.
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    std::unique_ptr<EnvelopeEditor> envelopeEditor;
};

// The common shape: durations 0, 200, 400 and 200 ms, with both ends at level 0. Point 2 at half
// level has room to move in all directions, which makes it the usual one to drag.
const Points fourPoints { { 0, 0 }, { 200, 1 }, { 600, 0.5 }, { 800, 0 } };
} // namespace

//============================================================================== binding
TEST_F (EnvelopeEditorTest, BindingDecidesTheModeFromTheEnvelopesNotTheirSelections)
{
    auto layers = setLayers ({ { ids::sample, true }, { ids::sample, true }, { ids::sample, true } });
    setPointsOfAll (layers, fourPoints);
    // The three layers now have the same points but three different selections: { 1 }, { 2, 3 }
    // and none. That must not count as a difference between the envelopes.
    select (envelopeOf (layers[0]), { 1 });
    select (envelopeOf (layers[1]), { 2, 3 });

    auto& e = showEditor();
    EXPECT_TRUE (e.singleEnvelopeMode);
    EXPECT_EQ (e.pointHandles.size(), 4u);
    EXPECT_TRUE (e.getHintText().isEmpty());

    // One level in one layer, 0.25 instead of 0.5, is enough to leave single mode. There are then
    // no point handles, as no one curve stands for the whole selection.
    envelopeOf (layers[2]).getChildWithName (ids::stages).getChild (2).setProperty (ids::target, 0.25, nullptr);
    bind();
    EXPECT_FALSE (e.singleEnvelopeMode);
    EXPECT_TRUE (e.pointHandles.empty());
    EXPECT_TRUE (e.getHintText().startsWith ("multiple envelopes shown"));

    // A preset makes them equal: the editor binds again and shows one curve.
    e.applyEnvelopePreset ("adsr");
    // The preset has five points where the curves had four, so a handle count of five shows that
    // the handles were rebuilt for the new curve and not just shown again.
    EXPECT_TRUE (e.singleEnvelopeMode);
    EXPECT_EQ (e.pointHandles.size(), 5u);
    for (const auto& layer : layers)
        expectPoints (pointsOf (envelopeOf (layer)), { { 0, 0 }, { 25, 1 }, { 50, 0.75 }, { 350, 0.75 }, { 650, 0 } });
}

TEST_F (EnvelopeEditorTest, TimeAxisAndScrollLengthFollowTheVisibleRangeTheEnvelopeAndTheSample)
{
    struct Case
    {
        const char* name;
        juce::Identifier type;
        double sampleRate;
        int activeFrames;
        Points points;
        double visibleMax;
        double referenceLength;
    };
    // The expected length is the largest of four values: 1000 ms, the visible maximum, 1.5 times
    // the envelope's end and, for a sample, its active range. In the first case 192000 frames at
    // 48000 Hz are 4000 ms, which beats 1.5 x 2000 = 3000. In the fourth, 1.5 x 20 = 30 loses to
    // 1000.
    const Case cases[] = {
        { "a sample's active range beyond 1.5 x the envelope", ids::sample, 48000.0, 192000, { { 0, 1 }, { 2000, 0 } }, 1000, 4000 },
        { "a sample at rate 0 counts 44.1 kHz", ids::sample, 0.0, 441000, { { 0, 1 } }, 1000, 10000 },
        { "a synth: 1.5 x the envelope", ids::synth1, 0.0, 0, { { 0, 0 }, { 2000, 1 } }, 1000, 3000 },
        { "a short envelope: at least 1000 ms", ids::input, 0.0, 0, { { 0, 0 }, { 20, 1 } }, 600, 1000 },
        { "a wider visible range wins", ids::synth1, 0.0, 0, { { 0, 0 }, { 20, 1 } }, 5000, 5000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layers = setLayers ({ { c.type, true } });
        if (c.type == ids::sample)
        {
            // Rate and active range are written before the editor is shown, so the length is
            // worked out from this case's values. The other layer types are measured by their
            // envelope alone.
            layers[0].setProperty (ids::samplerate, c.sampleRate, nullptr);
            layers[0].getChildWithName (ids::actrange).setProperty (ids::max, c.activeFrames, nullptr);
        }
        setPoints (envelopeOf (layers[0]), c.points);
        visibleRange().setProperty (ids::min, 0.0, nullptr);
        visibleRange().setProperty (ids::max, c.visibleMax, nullptr);

        auto& e = showEditor();
        EXPECT_DOUBLE_EQ (e.referenceLength, c.referenceLength);
        EXPECT_DOUBLE_EQ (e.timeAxis.minimum, 0.0);
        EXPECT_DOUBLE_EQ (e.timeAxis.maximum, c.visibleMax);
    }

    // A range whose end is not after its start shows 0.01 ms from the start.
    visibleRange().setProperty (ids::min, 300.0, nullptr);
    visibleRange().setProperty (ids::max, 200.0, nullptr);
    EXPECT_DOUBLE_EQ (envelopeEditor->timeAxis.minimum, 300.0);
    EXPECT_DOUBLE_EQ (envelopeEditor->timeAxis.maximum, 300.01);
}

TEST_F (EnvelopeEditorTest, SelectionFrameAnchorsDependOnTheSelectedPoints)
{
    auto layers = setLayers ({ { ids::synth1, true } });
    // Points 1 and 2 share the level 0.5 while point 3 is at 1, so the two selections below give
    // one frame without height and one with it.
    setPoints (envelopeOf (layers[0]), { { 0, 0 }, { 200, 0.5 }, { 400, 0.5 }, { 600, 1 }, { 800, 0 } });
    auto& e = showEditor();

    struct Case
    {
        const char* name;
        // The lists live as long as the array of cases, because each case is initialised directly
        // with braces. Building a case from a list made elsewhere would leave this member
        // dangling.
        std::initializer_list<int> selected;
        std::vector<int> visibleAnchors;
    };
    // Anchors are numbered around the frame: 4 is the bottom right corner, 3 and 7 are the middles
    // of the two sides. A frame without height can be stretched in time but not in level, so just
    // those two remain.
    const Case cases[] = {
        { "none", {}, {} },
        { "one point: no frame", { 2 }, {} },
        { "two points at one level: left and right only", { 1, 2 }, { 3, 7 } },
        { "points at different levels: all eight", { 2, 3 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only the selection flags in the tree change here. The frame has to follow them without a
        // new binding.
        select (envelopeOf (layers[0]), c.selected);
        std::vector<int> visible;
        for (int k = 0; k < 8; ++k)
            if (e.frameHandles[(size_t) k]->isVisible())
                visible.push_back (k);
        EXPECT_EQ (visible, c.visibleAnchors);
        // The frame and its anchors come and go together, so a single selected point, which spans
        // no area, shows neither.
        EXPECT_EQ (e.selectionFrameHandle.isVisible(), ! c.visibleAnchors.empty());
    }

    // The frame runs through the selected points, the anchors 2.75 px outside it.
    select (envelopeOf (layers[0]), { 2, 3 });
    // The two points are opposite corners in either order: point 2 is the lower left one and point
    // 3 the upper right one, and the rectangle sorts the coordinates itself.
    const auto frame = juce::Rectangle<float> (point (2).anchor, point (3).anchor);
    EXPECT_EQ (e.selectionFrame, frame);
    EXPECT_NEAR (e.frameHandles[0]->anchor.x, frame.getX() - 2.75f, 1.0e-3f);
    EXPECT_NEAR (e.frameHandles[4]->anchor.y, frame.getBottom() + 2.75f, 1.0e-3f);
}

//============================================================================== drawing
TEST_F (EnvelopeEditorTest, CurveAxesAndHintFollowTheEnvelope)
{
    auto layers = setLayers ({ { ids::synth1, true } });
    // The modulation envelope is used with a single point at 0.25, a level that lies on neither
    // edge of the display.
    setPoints (envelopeOf (layers[0], ids::envmod), { { 0, 0.25 } }, -1, -1);
    auto& e = showEditor (ids::envmod);
    const auto w = (float) e.getWidth(), h = (float) e.getHeight();

    // One point: a flat line from 0 ms to past the right edge, and the hint.
    juce::Path curve;
    e.buildEnvelopePath (curve, e.envelope, false, e.levelAxis);
    // The path starts at x = 4, where 0 ms lies, and is w - 3 wide, so it ends at w + 1, one pixel
    // beyond the right edge. Zero height shows that the line is level.
    EXPECT_EQ (curve.getBounds(), juce::Rectangle<float> (4.0f, e.levelAxis.valueToPixel (0.25), w - 3.0f, 0.0f));
    processor->getGlobalParamsTree().setProperty (ids::showdisplayhints, true, nullptr);
    EXPECT_EQ (e.getHintText(), "double-click to\nadd/remove breakpoints");
    processor->getGlobalParamsTree().setProperty (ids::showdisplayhints, false, nullptr);
    EXPECT_TRUE (e.getHintText().isEmpty());

    struct Case
    {
        int polarity;
        float levelOnePixel;
        bool bipolar;
    };
    // Level 1 sits 8 px below the top, or 4 px above the bottom when polarity 1 turns the display
    // over. The span between them is the height less 12 px, the divisor the drag tests use to turn
    // pixels into levels. Polarity 2 keeps the upright axis and sets the bipolar flag.
    for (const auto& c : { Case { 0, 8.0f, false }, Case { 1, h - 4.0f, false }, Case { 2, 8.0f, true } })
    {
        SCOPED_TRACE (c.polarity);
        // The axis and the flag must follow the property at once, since the loop neither binds nor
        // shows the editor again.
        envelopeOf (layers[0], ids::envmod).setProperty (ids::pol, c.polarity, nullptr);
        EXPECT_EQ (e.valueToPixel ({ 0.0, 1.0 }).y, c.levelOnePixel);
        EXPECT_EQ (e.bipolarDisplay, c.bipolar);
    }
}

TEST_F (EnvelopeEditorTest, LoopBandIsClampedToTheLastPointAndNeedsAValidLoop)
{
    auto layers = setLayers ({ { ids::synth1, true } });
    auto& e = showEditor();
    // The reference is switched off because it would be drawn behind the curve and change the
    // pixels compared below.
    e.showReference = false;

    // Between points 1 and 2 the curve runs along the top: the middle of the
    // height there shows only the background or the band.
    struct Case
    {
        int loopStart, loopEnd;
        bool band;
    };
    // An end beyond the last point, 9 of 2, still gives a band. An end at or before the start, or
    // a missing start, gives none.
    for (const auto& c : { Case { 1, 9, true }, Case { 1, 2, true }, Case { 2, 1, false }, Case { 2, 2, false }, Case { -1, 2, false } })
    {
        SCOPED_TRACE (juce::String (c.loopStart) + ".." + juce::String (c.loopEnd));
        setPoints (envelopeOf (layers[0]), { { 0, 0 }, { 200, 1 }, { 600, 1 } }, c.loopStart, c.loopEnd);
        const auto image = snapshot (e);
        // Halfway between points 1 and 2 lies inside the loop 1..2, so the band has to cover this
        // pixel if it is drawn.
        const auto x = (int) ((point (1).anchor.x + point (2).anchor.x) / 2.0f);
        const auto pixel = image.getPixelAt (x, e.getHeight() / 2);
        // The comparison pixel is at the same height, halfway between the last point and the right
        // edge. In the case 1..9 a band that ran on to the edge would cover both pixels, they
        // would match, and the test would fail: this is what checks the clamping.
        const auto background = image.getPixelAt ((int) (point (2).anchor.x + e.getWidth()) / 2, e.getHeight() / 2);
        EXPECT_EQ (! coloursMatch (pixel, background, 0), c.band) << pixel.toString() << " beside " << background.toString();
    }
}

TEST_F (EnvelopeEditorTest, SampleReferenceMarksItsEndAtTheSampleRateOr44100)
{
    auto layers = setLayers ({ { ids::sample, true } });
    layers[0].getChildWithName (ids::actrange).setProperty (ids::max, 22050, nullptr);

    // The 22050 active frames end at 500 ms for 44100 Hz, at 250 ms for 88200 Hz, and at 500 ms
    // again for rate 0, which is counted as 44100 Hz.
    for (const auto rate : { 0.0, 44100.0, 88200.0 })
    {
        SCOPED_TRACE (rate);
        layers[0].setProperty (ids::samplerate, rate, nullptr);
        // The editor is built anew for each rate, after the property is written, so the picture
        // cannot show a reference made for the rate before.
        auto& e = showEditor();
        const auto endTime = 22050 * 1000.0 / (rate > 0.0 ? rate : 44100.0);
        const auto image = snapshot (e);
        const auto x = (int) e.timeAxis.valueToPixel (endTime);

        // The end line crosses the upper part of the display, where nothing else is drawn.
        EXPECT_FALSE (coloursMatch (image.getPixelAt (x, 14), e.getBackgroundColour(), 0));
        // Six pixels further on the background is plain again, so what was found at x is a narrow
        // line and not a filled area.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (x + 6, 14), e.getBackgroundColour(), 0));
    }
}

//============================================================================== auto-scroll
TEST_F (EnvelopeEditorTest, DragsNearAnEdgeScrollTheVisibleRange)
{
    setLayers ({ { ids::synth1, true } });
    auto& e = showEditor();
    const auto w = e.getWidth();

    struct Case
    {
        const char* name;
        int x;
        double min, max;
        bool scrolls;
        double newMin, newMax;
    };
    // The margin is 16 px and its edge does not count: x = 16 stays, x = 15 scrolls. One step is 5
    // % of the visible span, 50 ms of 1000. From 30..1030 a full step would start at -20, so the
    // range stops at 0..1000 and keeps its length.
    const Case cases[] = {
        { "inside the margins", 100, 300, 1300, false, 300, 1300 },
        { "on the left margin", 16, 300, 1300, false, 300, 1300 },
        { "left: 5 % earlier", 15, 300, 1300, true, 250, 1250 },
        { "left: stops at 0, keeping the span", 2, 30, 1030, true, 0, 1000 },
        { "right: 5 % later, without limit", w - 2, 300, 1300, true, 350, 1350 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case writes the whole range again, because the case before may have scrolled it.
        visibleRange().setProperty (ids::min, c.min, nullptr);
        visibleRange().setProperty (ids::max, c.max, nullptr);
        EXPECT_EQ (e.autoScrollAtEdge (c.x, 50, 16, 10), c.scrolls);
        EXPECT_NEAR ((double) visibleRange()[ids::min], c.newMin, 1.0e-3);
        EXPECT_NEAR ((double) visibleRange()[ids::max], c.newMax, 1.0e-3);
        // Scrolling writes to the visible range's tree, and the axis has to pick the change up
        // from there.
        EXPECT_NEAR (e.timeAxis.minimum, c.newMin, 1.0e-3) << "the axis follows";
    }
}

//============================================================================== dragging
TEST_F (EnvelopeEditorTest, OneDragOfAPointWritesEveryShownEnvelopeAndUndoesInOneStep)
{
    auto layers = setLayers ({ { ids::sample, true }, { ids::sample, true }, { ids::sample, true } });
    setPointsOfAll (layers, fourPoints);
    auto& e = showEditor();
    showWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());

    const auto from = windowPointOf (mouse, point (2));
    // The scale is read before the gesture, so the expected time rests on the axis the drag
    // started with.
    const auto msPerPixel = 1.0 / e.timeAxis.pixelsPerUnit;
    gesture ([&] { mouse.drag (from, from + juce::Point<float> (20.0f, -10.0f)); });

    const auto moved = pointsOf (envelopeOf (layers[0]));
    EXPECT_NEAR (moved[2].x, 600.0 + 20.0 * msPerPixel, 1.0e-4);
    // Ten pixels up on a display whose levels span the height less 12 px. Screen y grows
    // downwards, so the drag by -10 raises the level.
    EXPECT_NEAR (moved[2].y, 0.5 + 10.0 / (e.getHeight() - 12.0), 1.0e-6);
    // Moving point 2 later makes its own stage longer, so the stage after it has to shrink by the
    // same amount for point 3 to stay at 800 ms.
    EXPECT_EQ (moved[3], fourPoints[3]) << "a point after it keeps its time";
    for (const auto& layer : layers)
        expectPoints (pointsOf (envelopeOf (layer)), moved);
    // Pressing an unselected point selects it alone before the drag moves it.
    EXPECT_EQ (selectedOf (envelopeOf (layers[0])), std::vector<int> { 2 });

    // The setup bypasses the undo history, so a single undo that restores three layers shows that
    // the whole drag was one step for all of them.
    EXPECT_TRUE (undoManager().undo());
    for (const auto& layer : layers)
        expectPoints (pointsOf (envelopeOf (layer)), fourPoints);
}

TEST_F (EnvelopeEditorTest, PointDragsKeepTimesAndLevelsInOrder)
{
    auto layers = setLayers ({ { ids::synth1, true } });
    // The editor is shown before any points are written. Each case then replaces the points under
    // the same editor, which has to rebuild its handles from the tree.
    auto& e = showEditor();
    showWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    // The lambdas below take both scales by reference and run inside the loop, so these have to
    // stay in scope and unchanged until it ends.
    const auto msPerPixel = 1.0 / e.timeAxis.pixelsPerUnit;
    const auto levelPerPixel = 1.0 / (e.getHeight() - 12.0);

    struct Case
    {
        const char* name;
        int dragged;
        juce::Point<float> by;
        bool zeroEnds;
        int loopStart, loopEnd;
        std::function<Points()> expected;
    };
    // In the crossing cases a drag of 200 px must pass the neighbour 400 ms away but stay short of
    // the outer point 600 ms away. That holds while one pixel is between 2 and 3 ms, so a change
    // of the page width or the default visible range can upset these expectations without any
    // change to the drag rule.
    const Case cases[] = {
        { "straight up: every time stays", 2, { 0, -20 }, false, -1, -1,
          [&] { return Points { { 0, 0 }, { 200, 1 }, { 600, 0.5 + 20 * levelPerPixel }, { 800, 0 } }; } },
        { "right across the next point: it follows 0.1 ms after", 1, { 200, 0 }, false, -1, -1,
          [&] { const auto t = 200 + 200 * msPerPixel; return Points { { 0, 0 }, { t, 1 }, { t + 0.1, 0.5 }, { 800, 0 } }; } },
        { "left across the previous point: it sits 0.1 ms before", 2, { -200, 0 }, false, -1, -1,
          [&] { const auto t = 600 - 200 * msPerPixel; return Points { { 0, 0 }, { t - 0.1, 1 }, { t, 0.5 }, { 800, 0 } }; } },
        { "below the bottom: held at 0", 1, { 0, 300 }, false, -1, -1,
          [&] { return Points { { 0, 0 }, { 200, 0 }, { 600, 0.5 }, { 800, 0 } }; } },
        { "zero end levels: the ends stay at 0", 3, { 0, -40 }, true, -1, -1,
          [&] { return fourPoints; } },
        { "a loop point dragged takes the other along", 1, { 0, 40 }, false, 1, 2,
          [&] { const auto l = 1.0 - 40 * levelPerPixel; return Points { { 0, 0 }, { 200, l }, { 600, l }, { 800, 0 } }; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPoints (envelopeOf (layers[0]), fourPoints, c.loopStart, c.loopEnd);
        // Point 2 is raised from 0.5 to 1, the level of point 1. A drag 40 px down then takes both
        // loop points to 1 - 40 x levelPerPixel.
        if (c.loopStart >= 0)   // equal loop levels to start from
            envelopeOf (layers[0]).getChildWithName (ids::stages).getChild (2).setProperty (ids::target, 1.0, nullptr);
        // The editor outlives the case, so the option is written each time and does not leak from
        // one case into the next.
        e.zeroEndLevels = c.zeroEnds;

        const auto from = windowPointOf (mouse, point (c.dragged));
        gesture ([&] { mouse.drag (from, from + c.by, {}, 8); });
        const auto moved = pointsOf (envelopeOf (layers[0]));
        expectPoints (moved, c.expected(), 1.0e-4);
        // In a purely vertical drag the times are compared exactly. A time worked out again from a
        // pixel position would differ by rounding, and the tolerance used above would hide that.
        if (c.by.x == 0.0f)
        {
            for (size_t i = 0; i < moved.size(); ++i)
                EXPECT_EQ (moved[i].x, fourPoints[i].x) << "no time moves by a hair in a vertical drag";
        }
    }
}

TEST_F (EnvelopeEditorTest, AGroupFlattensAtTheBottomAndRecoversWithinOneDrag)
{
    // The levels are chosen for a drop of 60 px: 0.3 has to reach the bottom while 0.5 does not.
    // This needs a level span of more than 120 and at most 200 px.
    const Points shape { { 0, 0 }, { 200, 0.9 }, { 300, 0.5 }, { 400, 0.3 }, { 600, 0 } };
    auto layers = setLayers ({ { ids::synth1, true } });
    setPoints (envelopeOf (layers[0]), shape);
    auto& e = showEditor();
    select (envelopeOf (layers[0]), { 1, 2, 3 });
    showWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    const auto levelPerPixel = 1.0 / (e.getHeight() - 12.0);

    // Pressing a selected point (inside the frame, away from its anchors)
    // keeps the selection; each step starts from the levels the drag found,
    // so the shape comes back.
    const auto from = windowPointOf (mouse, point (2));
    // The drag is played step by step instead of through gesture, because the tree has to be read
    // while the button is still down.
    environment.mouseButtonDown = true;
    mouse.press (from);
    mouse.move (from + juce::Point<float> (0.0f, 60.0f));
    const auto down = pointsOf (envelopeOf (layers[0]));
    EXPECT_NEAR (down[1].y, 0.9 - 60 * levelPerPixel, 1.0e-6);
    EXPECT_NEAR (down[2].y, 0.5 - 60 * levelPerPixel, 1.0e-6);
    EXPECT_EQ (down[3].y, 0.0) << "held at the bottom";

    // Positions are measured from the press point, so this is 10 px below the start, not 10 px
    // below the last move. Point 3 has been held at 0 in between. If each step built on the one
    // before, it would have lost its distance to the others.
    mouse.move (from + juce::Point<float> (0.0f, 10.0f));
    mouse.release (from + juce::Point<float> (0.0f, 10.0f));
    environment.mouseButtonDown = false;
    idleTicks (*editor);
    const auto back = pointsOf (envelopeOf (layers[0]));
    for (int i : { 1, 2, 3 })
        EXPECT_NEAR (back[(size_t) i].y, shape[(size_t) i].y - 10 * levelPerPixel, 1.0e-6) << "the group's shape is back";
    EXPECT_EQ (selectedOf (envelopeOf (layers[0])), (std::vector<int> { 1, 2, 3 }));

    // Both moves belong to one undo step, which goes back to the levels before the press and not
    // to the flattened ones.
    EXPECT_TRUE (undoManager().undo());
    expectPoints (pointsOf (envelopeOf (layers[0])), shape);
}

TEST_F (EnvelopeEditorTest, ClicksSelectPointsAndShiftTogglesThem)
{
    auto layers = setLayers ({ { ids::synth1, true } });
    setPoints (envelopeOf (layers[0]), fourPoints);
    showEditor();
    showWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    // Clicks on one point follow each other faster than a person's: they
    // must not count as double clicks (which remove the point).
    const auto doubleClickTimeout = juce::MouseEvent::getDoubleClickTimeout();
    juce::MouseEvent::setDoubleClickTimeout (1);

    struct Step
    {
        int point;
        bool withShift;
        std::vector<int> selected;
    };
    // Point 2 lies inside the frame of every selection here, away from its
    // anchors, which cover the points at the frame's corners.
    for (const auto& s : { Step { 1, false, { 1 } }, Step { 2, true, { 1, 2 } }, Step { 3, true, { 1, 2, 3 } },
                           Step { 2, true, { 1, 3 } }, Step { 2, true, { 1, 2, 3 } }, Step { 2, false, { 2 } } })
    {
        SCOPED_TRACE (juce::String (s.point) + (s.withShift ? " with Shift" : ""));
        gesture ([&] { mouse.click (windowPointOf (mouse, point (s.point)), s.withShift ? shift : juce::ModifierKeys()); });
        EXPECT_EQ (selectedOf (envelopeOf (layers[0])), s.selected);
        EXPECT_EQ (fourPoints, pointsOf (envelopeOf (layers[0]))) << "a click moves nothing";
    }
    juce::MouseEvent::setDoubleClickTimeout (doubleClickTimeout);
}

TEST_F (EnvelopeEditorTest, FrameAnchorsScaleTheSelectionFromTheOppositeCorner)
{
    auto layers = setLayers ({ { ids::synth1, true } });
    setPoints (envelopeOf (layers[0]), { { 0, 0 }, { 200, 0.8 }, { 400, 0.2 }, { 800, 0 } });
    auto& e = showEditor();
    // Points 1 and 2 are at different levels, so the frame has its corner anchors, with point 1 at
    // the top left and point 2 at the bottom right.
    select (envelopeOf (layers[0]), { 1, 2 });
    showWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());

    // Bottom-right anchor 40 px right: point 1 (the top-left corner) stays,
    // point 2 moves right by 40 px scaled by the frame's share of the drag.
    const auto topLeft = point (1).anchor, bottomRight = point (2).anchor;
    // The handle's centre lies a little outside the corner it moves. That offset must not enter
    // the result: the corner has to travel the same 40 px as the mouse.
    const auto from = windowPointOf (mouse, *e.frameHandles[4]);
    gesture ([&] { mouse.drag (from, from + juce::Point<float> (40.0f, 0.0f)); });

    const auto points = pointsOf (envelopeOf (layers[0]));
    EXPECT_NEAR (points[1].x, 200.0, 1.0e-3);
    EXPECT_NEAR (points[1].y, 0.8, 1.0e-6);
    EXPECT_NEAR (e.valueToPixel (points[2]).x, bottomRight.x + 40.0f, 0.01f);
    // The drag is level, so the scaling must change the time alone. The check in pixels covers the
    // way back through the axis too.
    EXPECT_NEAR (e.valueToPixel (points[2]).y, bottomRight.y, 0.01f);
    EXPECT_NEAR (points[3].x, 800.0, 1.0e-6) << "a point after the frame keeps its time";
    EXPECT_NEAR (point (1).anchor.x, topLeft.x, 0.01f);
    EXPECT_NEAR (point (1).anchor.y, topLeft.y, 0.01f);
}

TEST_F (EnvelopeEditorTest, DoubleClickRemovesAPointFromEveryEnvelopeButNeverTheStart)
{
    auto layers = setLayers ({ { ids::synth1, true }, { ids::synth1, true } });
    // The loop 2..3 lies on the two points at 0.5, behind the point to be removed, so its indices
    // have to change for it to stay where it is.
    setPointsOfAll (layers, { { 0, 0 }, { 100, 1 }, { 200, 0.5 }, { 300, 0.5 }, { 400, 0 } }, 2, 3);
    auto& e = showEditor();
    showWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());

    // Point 0 is the start of the envelope, so a double click on it leaves all five points in
    // place.
    gesture ([&] { mouse.doubleClick (windowPointOf (mouse, point (0))); });
    EXPECT_EQ (pointsOf (envelopeOf (layers[0])).size(), 5u);

    gesture ([&] { mouse.doubleClick (windowPointOf (mouse, point (1))); });
    for (const auto& layer : layers)
    {
        // The points behind the removed one keep their times: the stage to 200 ms now lasts 100 +
        // 100 = 200 ms. Both loop indices drop by one, from 2..3 to 1..2.
        expectPoints (pointsOf (envelopeOf (layer)), { { 0, 0 }, { 200, 0.5 }, { 300, 0.5 }, { 400, 0 } });
        EXPECT_EQ (loopOf (envelopeOf (layer)), std::make_pair (1, 2)) << "the loop stays on its points";
    }
    // Handles are renumbered along with the points, so the last point is now reached as point 3.
    EXPECT_EQ (e.pointHandles.size(), 4u);

    // The last point's handle goes with it while it handles the click.
    gesture ([&] { mouse.doubleClick (windowPointOf (mouse, point (3))); });
    for (const auto& layer : layers)
    {
        expectPoints (pointsOf (envelopeOf (layer)), { { 0, 0 }, { 200, 0.5 }, { 300, 0.5 } });
        EXPECT_EQ (loopOf (envelopeOf (layer)), std::make_pair (1, 2));
    }
    EXPECT_EQ (e.pointHandles.size(), 3u);
}

TEST_F (EnvelopeEditorTest, CurveHandlesStayInsideTheirSegment)
{
    auto layers = setLayers ({ { ids::synth1, true } });
    setPoints (envelopeOf (layers[0]), { { 0, 0 }, { 400, 1 }, { 800, 1 } });
    auto& e = showEditor();
    showWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());

    // Stage i is the segment from point i - 1 to point i, so this needs a stage of at least 1.
    const auto middleOf = [&] (int stage) { return (point (stage - 1).anchor + point (stage).anchor) / 2.0f; };
    struct Case
    {
        const char* name;
        int stage;
        bool first;
        juce::Point<float> by;
        juce::Point<double> expected;
    };
    // The expected values are fractions of the segment. In time a handle is held between 4 and 96
    // % of its stage. The second segment has no height, so a vertical move cannot be expressed as
    // a fraction of it and the old value of one third stays.
    const Case cases[] = {
        { "past the end: 96 %", 1, true, { 400, 0 }, { 0.96, 1.0 / 3.0 } },
        { "before the start: 4 %", 1, false, { -400, 0 }, { 0.04, 2.0 / 3.0 } },
        { "a flat segment keeps its height", 2, true, { 0, 30 }, { 1.0 / 3.0, 1.0 / 3.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Writing the points again also gives straight curves again, so each handle starts at one
        // or two thirds.
        setPoints (envelopeOf (layers[0]), { { 0, 0 }, { 400, 1 }, { 800, 1 } });
        // The curve handles of a segment show when the pointer is near it. The call stands in for
        // that movement, since a hidden handle could not be grabbed.
        e.updateControlHandleVisibility (middleOf (c.stage));
        auto& handle = c.first ? *e.control1Handles[(size_t) c.stage] : *e.control2Handles[(size_t) c.stage];
        ASSERT_TRUE (handle.isVisible());

        const auto from = windowPointOf (mouse, handle);
        gesture ([&] { mouse.drag (from, from + c.by); });
        const murl::MultiStageBezEnvVT binding (envelopeOf (layers[0]));
        const auto control = c.first ? binding.getControlPoint1 (c.stage) : binding.getControlPoint2 (c.stage);
        EXPECT_NEAR (control.x, c.expected.x, 1.0e-5);
        EXPECT_NEAR (control.y, c.expected.y, 1.0e-5);
        // Bending a curve must leave the points at both its ends where they were.
        expectPoints (pointsOf (envelopeOf (layers[0])), { { 0, 0 }, { 400, 1 }, { 800, 1 } });
    }

    // The transient markers never write a position before -100 ms.
    e.handleMoved (&e.transientLineHandle, { -150.0, 0.8 });
    EXPECT_EQ ((double) layers[0][ids::transpos], -100.0);
    e.handleMoved (&e.transientFlagHandle, { 35.0, 1.0 });
    EXPECT_EQ ((double) layers[0][ids::transpos], 35.0);
}

//============================================================================== edits
TEST_F (EnvelopeEditorTest, DeletingAndInsertingPoints)
{
    auto layers = setLayers ({ { ids::synth1, true }, { ids::synth1, true } });
    auto& e = showEditor();
    const auto loopPoints = Points { { 0, 0 }, { 100, 0.2 }, { 300, 0.6 }, { 500, 0 } };

    // Only the start point selected: nothing removed, and no rule pass (the
    // loop levels still differ).
    setPointsOfAll (layers, loopPoints, 1, 2);
    bind();
    select (envelopeOf (layers[0]), { 0 });
    e.deleteSelectedPoints();
    for (const auto& layer : layers)
        expectPoints (pointsOf (envelopeOf (layer)), loopPoints);

    // Every point selected: all but the start go, in every envelope.
    select (envelopeOf (layers[0]), { 0, 1, 2, 3 });
    // The second layer has no selection at all and still has to lose its points: the deletion
    // takes its indices from the shown curve and applies them to each envelope.
    select (envelopeOf (layers[1]), {});
    e.deleteSelectedPoints();
    for (const auto& layer : layers)
        expectPoints (pointsOf (envelopeOf (layer)), { { 0, 0 } });

    // Inserting: halfway on the chord, or 16 px right of the last point at its level.
    const auto msPer16Pixels = 16.0 / e.timeAxis.pixelsPerUnit;
    struct Case
    {
        int after;
        Points expected;
    };
    // Between (100, 0.2) and (300, 0.6) the new point is the middle of both coordinates, (200,
    // 0.4). Behind the last point there is no second end, so the new one takes over its level, 0.
    for (const auto& c : { Case { 1, { { 0, 0 }, { 100, 0.2 }, { 200, 0.4 }, { 300, 0.6 }, { 500, 0 } } },
                           Case { 3, { { 0, 0 }, { 100, 0.2 }, { 300, 0.6 }, { 500, 0 }, { 500 + msPer16Pixels, 0 } } } })
    {
        SCOPED_TRACE (c.after);
        setPointsOfAll (layers, loopPoints);
        bind();
        e.insertPointAfter (c.after);
        for (const auto& layer : layers)
            expectPoints (pointsOf (envelopeOf (layer)), c.expected, 1.0e-4);
    }
}

TEST_F (EnvelopeEditorTest, PresetsRebuildEveryShownEnvelope)
{
    struct Case
    {
        const char* name;
        Points points;
        std::pair<int, int> loop;
        int polarity;
    };
    // The envelope shapes loop where they hold a level, for example 2..3 at 0.75 in "adsr", and
    // "ar" has no loop. The three periodic shapes loop from the first to the last point, both at
    // 0.5, and switch to polarity 2. The square has 1 ms edges, hence 1 + 250 + 1 + 250 + 1 = 503
    // ms.
    const Case cases[] = {
        { "ar", { { 0, 0 }, { 25, 1 }, { 525, 0 } }, { -1, -1 }, 0 },
        { "ahr", { { 0, 0 }, { 25, 1 }, { 225, 1 }, { 725, 0 } }, { 1, 2 }, 0 },
        { "adsr", { { 0, 0 }, { 25, 1 }, { 50, 0.75 }, { 350, 0.75 }, { 650, 0 } }, { 2, 3 }, 0 },
        { "ahdsr", { { 0, 0 }, { 25, 1 }, { 50, 1 }, { 75, 0.75 }, { 375, 0.75 }, { 675, 0 } }, { 3, 4 }, 0 },
        { "sine", { { 0, 0.5 }, { 125, 1 }, { 250, 0.5 }, { 375, 0 }, { 500, 0.5 } }, { 0, 4 }, 2 },
        { "triangle", { { 0, 0.5 }, { 125, 1 }, { 375, 0 }, { 500, 0.5 } }, { 0, 3 }, 2 },
        { "square", { { 0, 0.5 }, { 1, 1 }, { 251, 1 }, { 252, 0 }, { 502, 0 }, { 503, 0.5 } }, { 0, 5 }, 2 },
    };

    auto layers = setLayers ({ { ids::synth1, true }, { ids::synth1, true } });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Many points, a loop, negative polarity, every point selected.
        setPointsOfAll (layers, { { 0, 0.3 }, { 10, 1 }, { 20, 0.2 }, { 30, 0.9 }, { 40, 0.1 }, { 50, 0.4 }, { 60, 0 } }, 2, 4,
                        ids::envmod);
        for (const auto& layer : layers)
            envelopeOf (layer, ids::envmod).setProperty (ids::pol, 1, nullptr);
        select (envelopeOf (layers[0], ids::envmod), { 0, 1, 2, 3, 4, 5, 6 });
        // The first case builds the editor and the later ones bind it again, so the presets also
        // run on an editor that has already shown another shape.
        if (envelopeEditor == nullptr) showEditor (ids::envmod); else bind (ids::envmod);

        envelopeEditor->applyEnvelopePreset (c.name);
        for (const auto& layer : layers)
        {
            const auto envelope = envelopeOf (layer, ids::envmod);
            expectPoints (pointsOf (envelope), c.points);
            EXPECT_EQ (loopOf (envelope), c.loop);
            EXPECT_EQ ((int) envelope[ids::pol], c.polarity);
        }
        // Seven points were selected before. The start point survives the rebuild with its flag,
        // while the stages added by the preset come unselected.
        EXPECT_EQ (selectedOf (envelopeOf (layers[0], ids::envmod)), std::vector<int> { 0 }) << "the start keeps its selection";
    }

    // Each quarter of the sine is one curve with a level tangent at its peak or trough.
    envelopeEditor->applyEnvelopePreset ("sine");
    // The second layer is read to show that the curves, and not just the points, reach the other
    // envelopes too.
    const murl::MultiStageBezEnvVT sine (envelopeOf (layers[1], ids::envmod));
    // The first two quarters mirror each other in time, so the control points of each pair add up
    // to 1: 0.326 + 0.674 and 0.512 + 0.488. The fourth quarter leaves the trough with a height of
    // 0, which is a level tangent.
    EXPECT_EQ (sine.getControlPoint1 (1), juce::Point<double> (0.32613179348456883, 0.5122866232565925));
    EXPECT_EQ (sine.getControlPoint2 (2), juce::Point<double> (0.6738682065154311, 0.48771337674340753));
    EXPECT_EQ (sine.getControlPoint1 (4), juce::Point<double> (0.36190728952552886, 0.0));
}

TEST_F (EnvelopeEditorTest, PointSectionAndLoopOperations)
{
    auto layers = setLayers ({ { ids::sample, true }, { ids::sample, true } });
    auto& e = showEditor();
    const Points six { { 0, 0 }, { 100, 1 }, { 200, 0.8 }, { 300, 0.6 }, { 400, 0.4 }, { 500, 0 } };

    // Rebuilds the same state before each operation: points first, because they replace the
    // stages, then the curves on them, then the selection in the first layer, and the binding
    // last. Writing the points clears the loop as well.
    const auto start = [&] (std::initializer_list<int> selected)
    {
        setPointsOfAll (layers, six);
        for (const auto& layer : layers)   // curved sections, to see which get straightened
        {
            murl::MultiStageBezEnvVT binding (envelopeOf (layer));
            for (int i = 1; i < binding.getNumStages(); ++i)
            {
                binding.setControlPoint1 (i, { 0.1, 0.9 }, nullptr);
                binding.setControlPoint2 (i, { 0.8, 0.95 }, nullptr);
            }
        }
        select (envelopeOf (layers[0]), selected);
        bind();
    };
    const auto selected = [&] { return selectedOf (envelopeOf (layers[0])); };

    // The new point lies halfway between 100 and 200 ms and gets index 2, which moves the old
    // point 2 to index 3. The selection stays on index 2 and so passes to the new point.
    start ({ 2 });
    e.addPointLeft (2);
    EXPECT_EQ (selected(), std::vector<int> { 2 }) << "the new point takes the selection";
    EXPECT_NEAR (pointsOf (envelopeOf (layers[1]))[2].x, 150.0, 1.0e-3);

    // On the right the new point becomes index 3 at 250 ms, so index 2 is still the old point and
    // that one stays selected.
    start ({ 2 });
    e.addPointRight (2);
    EXPECT_EQ (selected(), std::vector<int> { 2 });
    EXPECT_NEAR (pointsOf (envelopeOf (layers[1]))[3].x, 250.0, 1.0e-3);

    // Two neighbours get a point between them, and the group of three is selected. Two separate
    // points get one each, so six points become eight. The insertion at the first shifts what
    // follows, which gives the indices 1 + 1 = 2 and 4 + 2 = 6.
    start ({ 2, 3 });
    e.addPointsAtSelection();
    EXPECT_EQ (selected(), (std::vector<int> { 2, 3, 4 }));
    start ({ 1, 4 });
    e.addPointsAtSelection();
    EXPECT_EQ (selected(), (std::vector<int> { 2, 6 }));
    EXPECT_EQ (pointsOf (envelopeOf (layers[1])).size(), 8u);

    start ({ 1, 2, 4 });
    e.straightenSelectedSections();
    for (const auto& layer : layers)
    {
        const murl::MultiStageBezEnvVT binding (envelopeOf (layer));
        for (int i = 1; i < 6; ++i)
        {
            SCOPED_TRACE (i);
            // A section counts as selected when both its ends are. Of the points 1, 2 and 4 just
            // the pair 1 and 2 are neighbours, which makes it stage 2.
            const auto straightened = i == 2;
            EXPECT_EQ (binding.getControlPoint1 (i), straightened ? straight1 : juce::Point<double> (0.1, 0.9));
            EXPECT_EQ (binding.getControlPoint2 (i), straightened ? straight2 : juce::Point<double> (0.8, 0.95));
        }
    }

    // The first point has a handle on its right side alone and the last one on its left side
    // alone, so two control points change. A handle is level when its height equals that of its
    // own point: 0 at the start of a stage, 1 at its end. Its time is kept.
    start ({ 0, 5 });
    e.makeTangentsHorizontal();
    for (const auto& layer : layers)
    {
        const murl::MultiStageBezEnvVT binding (envelopeOf (layer));
        EXPECT_EQ (binding.getControlPoint1 (1), juce::Point<double> (0.1, 0.0)) << "the first point's right handle";
        EXPECT_EQ (binding.getControlPoint2 (1), juce::Point<double> (0.8, 0.95));
        EXPECT_EQ (binding.getControlPoint1 (5), juce::Point<double> (0.1, 0.9));
        EXPECT_EQ (binding.getControlPoint2 (5), juce::Point<double> (0.8, 1.0)) << "the last point's left handle";
    }

    start ({ 3 });
    // An end without a start is stored as -1..3. It is not yet a valid loop, so no levels are
    // matched at this stage.
    e.markLoopEnd (3);
    EXPECT_EQ (loopOf (envelopeOf (layers[1])), std::make_pair (-1, 3));
    EXPECT_FALSE (e.envelope.hasValidLoop());
    // The start completes the loop 1..3, and now the levels are matched: 1 and 0.6 both become (1
    // + 0.6) / 2 = 0.8.
    e.markLoopStart (1);
    for (const auto& layer : layers)
    {
        EXPECT_EQ (loopOf (envelopeOf (layer)), std::make_pair (1, 3));
        EXPECT_NEAR (pointsOf (envelopeOf (layer))[1].y, 0.8, 1.0e-9) << "the loop levels meet at their mean";
        EXPECT_NEAR (pointsOf (envelopeOf (layer))[3].y, 0.8, 1.0e-9);
    }
    e.clearLoop();
    EXPECT_EQ (loopOf (envelopeOf (layers[1])), std::make_pair (-1, -1));

    // The loop spans from the lowest to the highest selected point. Point 2 in between has no
    // effect.
    start ({ 1, 2, 5 });
    e.setLoopToSelection();
    EXPECT_EQ (loopOf (envelopeOf (layers[1])), std::make_pair (1, 5));
}

TEST_F (EnvelopeEditorTest, ResetGivesSampleVolumeFullLevelAndEverythingElseZero)
{
    // One sample and one synth layer are reset in the same call, so the level has to be chosen for
    // each layer and not once for the selection.
    auto layers = setLayers ({ { ids::sample, true }, { ids::synth1, true } });
    for (const auto& type : { ids::envvol, ids::envfilter })
    {
        SCOPED_TRACE (type.toString());
        setPointsOfAll (layers, fourPoints, 1, 2, type);
        for (const auto& layer : layers)
            envelopeOf (layer, type).setProperty (ids::pol, 2, nullptr);
        if (envelopeEditor == nullptr) showEditor (type); else bind (type);

        envelopeEditor->resetEnvelopes();
        // Full level applies to the sample's volume envelope alone. Its filter envelope and both
        // envelopes of the synth layer go to 0.
        const auto sampleLevel = type == ids::envvol ? 1.0 : 0.0;
        expectPoints (pointsOf (envelopeOf (layers[0], type)), { { 0, sampleLevel } });
        expectPoints (pointsOf (envelopeOf (layers[1], type)), { { 0, 0.0 } });
        for (const auto& layer : layers)
        {
            EXPECT_EQ (loopOf (envelopeOf (layer, type)), std::make_pair (-1, -1));
            EXPECT_EQ ((int) envelopeOf (layer, type)[ids::pol], 0);
        }
    }
}

//============================================================================== menu
TEST_F (EnvelopeEditorTest, MenuOffersLfoPresetsOnlyBesideVolumeAndRunsItsEntries)
{
    auto layers = setLayers ({ { ids::synth1, true } });
    setPoints (envelopeOf (layers[0]), fourPoints);
    setPoints (envelopeOf (layers[0], ids::envfilter), fourPoints);

    // Collects the entries of the submenus, one level down. The iterator does not enter submenus
    // by itself, hence the inner loop. Section titles are collected as well, so "classic" and
    // "lfo" appear in the expected lists.
    const auto presetTexts = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                    texts.add (sub.getItem().text);
        return texts;
    };

    auto& e = showEditor();
    EXPECT_EQ (presetTexts (e.buildContextMenu()), (juce::StringArray { "classic", "ar", "ahr", "adsr", "ahdsr" }));
    // The same editor is bound to another envelope type, and the next menu it builds has to follow
    // that binding.
    bind (ids::envfilter);
    EXPECT_EQ (presetTexts (e.buildContextMenu()),
               (juce::StringArray { "classic", "ar", "ahr", "adsr", "ahdsr", "lfo", "sine", "triangle", "square" }));

    // Choosing "select all" runs it.
    const auto menu = e.buildContextMenu();
    // The entry is found by its text and its callback is called directly, without a menu on
    // screen. Renaming the entry would therefore make the check below fail.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "select all")
            it.getItem().customCallback->menuItemTriggered();
    EXPECT_EQ (selectedOf (envelopeOf (layers[0], ids::envfilter)), (std::vector<int> { 0, 1, 2, 3 }));
}

//============================================================================== playing
TEST_F (EnvelopeEditorTest, StagesAddedInTheEditorPlayWholeOnTheNextHit)
{
    processor->getTrigParams().setProperty (ids::latencymode, 0, nullptr);
    // At 48000 Hz a block of 480 samples lasts exactly 10 ms, so an index into the peaks is a time
    // in steps of 10 ms. The 480 samples also stay within the 512 announced here.
    processor->prepareToPlay (48000.0, 512);
    auto layers = setLayers ({ { ids::synth1, true } });
    setPoints (envelopeOf (layers[0]), { { 0, 1 }, { 10, 1 } });

    // Plays a hit and returns the loudest output of each 10 ms after it.
    const auto playHit = [&]
    {
        juce::AudioBuffer<float> buffer (2, 480);
        std::vector<float> peaks;
        // Sixty blocks are 600 ms, long enough for the note of the first hit to die away before
        // the second one is played.
        for (int b = 0; b < 60; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127), 0);
            buffer.clear();
            // The block with the note is the one that starts a voice, so it must manage without
            // allocating, even when the envelope has more stages than before. The other blocks run
            // without this check.
            if (b == 0)
                EXPECT_NO_ALLOCATION (processor->processBlock (buffer, midi));
            else
                processor->processBlock (buffer, midi);
            peaks.push_back (buffer.getMagnitude (0, 0, 480));
        }
        return peaks;
    };

    const auto before = playHit();
    EXPECT_GT (before[0], 0.1f);
    // Block 5 starts 50 ms after the hit, well past the end of the envelope, and has to be exactly
    // silent.
    EXPECT_EQ (before[5], 0.0f) << "a 10 ms envelope";

    // Ten more points through the editor, each 16 px after the last at full
    // level: more stages than a voice holds at first.
    auto& e = showEditor();
    for (int i = 0; i < 10; ++i)
        e.addPointsAtSelection();
    const auto points = pointsOf (envelopeOf (layers[0]));
    ASSERT_EQ (points.size(), 12u);
    // The cast rounds down, so this counts the whole blocks that end before the last point. A last
    // point at 345 ms would give 34.
    const auto lastTenMs = (size_t) (points.back().x / 10.0);
    // The silent block checked at the end has the index lastTenMs + 2 and has to lie within the 60
    // recorded ones.
    ASSERT_LT (lastTenMs + 3, 60u);

    const auto after = playHit();
    for (size_t i = 0; i < lastTenMs; ++i)
        EXPECT_GT (after[i], 0.1f) << "sounding " << i * 10 << " ms after the hit";
    // The blocks lastTenMs and lastTenMs + 1 are left out, because the envelope ends within the
    // first of them and the sound may need a moment to stop.
    EXPECT_EQ (after[lastTenMs + 2], 0.0f) << "ended after the last point";
}

TEST_F (EnvelopeEditorTest, TimeAndLevelLabelsGiveWayToThePointNumbers)
{
    // Point 3 lies on the time axis at 500 ms, point 4 at the top right,
    // beside the level labels.
    auto layers = setLayers ({ { ids::synth1, true } });
    visibleRange().setProperty (ids::min, 0.0, nullptr).setProperty (ids::max, 700.0, nullptr);
    setPoints (envelopeOf (layers[0]), { { 0, 0 }, { 30, 1 }, { 200, 0.6 }, { 500, 0 }, { 690, 1 } });
    auto& e = showEditor();

    // Returns the labels that lie under the place of a point's number, whether or not numbers are
    // being shown. Each call renders first, so the labels compared belong to the current state.
    const auto labelsUnderNumbers = [&]
    {
        snapshot (*editor, 1.25f);   // renders the background layer, which queues the labels
        juce::StringArray covered;
        for (const auto& label : e.gridLabels)
            for (const auto& handle : e.pointHandles)
                if (envelopePointNumberArea (handle->anchor).intersects (murl::GraphDisplay::textBox (label)))
                    covered.add (label.text);
        return covered;
    };
    const auto labelTexts = [&]
    {
        snapshot (*editor, 1.25f);
        juce::StringArray texts;
        for (const auto& label : e.gridLabels)
            texts.add (label.text);
        return texts;
    };

    e.showNumbers = false;
    // The option is assigned directly, so the test has to ask for the new drawing itself.
    e.repaint();
    // Checks the setup: if no number would fall on a label in the first place, the empty list
    // expected below would prove nothing.
    ASSERT_TRUE (labelsUnderNumbers().contains ("500")) << "the case puts a number on a label";

    e.showNumbers = true;
    e.repaint();
    EXPECT_TRUE (labelsUnderNumbers().isEmpty()) << labelsUnderNumbers().joinIntoString (" ");
    // The label at 300 ms lies between the points at 200 and 500 ms, clear of their numbers. It
    // guards against simply dropping the whole row of labels.
    EXPECT_TRUE (labelTexts().contains ("300")) << "the labels no number covers stay";

    e.showNumbers = false;
    e.repaint();
    EXPECT_TRUE (labelTexts().contains ("500")) << "hidden numbers give the labels back";

    // The transient flag at the bottom, as the Oscillator page shows it at 0 ms.
    const auto withoutFlag = labelTexts().size();
    processor->getTrigParams().setProperty (ids::latencymode, 2, nullptr);
    e.showTransientMarkers = true;
    e.updateTransientMarkers (0.0);
    ASSERT_TRUE (e.transientFlagHandle.isVisible());
    const auto flag = e.transientFlagHandle.getBounds().toFloat();
    EXPECT_EQ (labelTexts().size(), withoutFlag - 1) << "the time axis's \"0\" goes";
    // The labels were rendered afresh by the count just before, so they already take the flag into
    // account.
    for (const auto& label : e.gridLabels)
        EXPECT_FALSE (flag.intersects (murl::GraphDisplay::textBox (label))) << label.text;
}

//============================================================================== as a user sees it
TEST_F (EnvelopeEditorTest, ScreenshotsOfAMultiStageEnvelopeInTheProductEditor)
{
    // A decaying tone as the sample behind the envelope.
    juce::AudioBuffer<float> tone (1, 24000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.9f * std::exp (-i / 6000.0f) * std::sin (0.02f * (float) i));
    auto layers = setLayers ({});
    auto layer = storedSampleLayer (tone, 48000.0);
    // The binding collects the selected layers, so the flag has to be set before the editor is
    // shown.
    layer.setProperty (ids::selected, true, nullptr);
    layerList().appendChild (layer, nullptr);
    // The pool is rebuilt after the layer is in the list, so that the rebuild takes the new sample
    // in.
    processor->getGenerator().rebuildSoundPool (false);
    visibleRange().setProperty (ids::max, 700.0, nullptr);
    deliverPostedMessages();   // the layer list shows the new layer, as before a user sees it

    auto volume = envelopeOf (layer);
    // The loop 2..3 lies on two points at 0.6, so it is a valid one and its band shows in the
    // picture.
    setPoints (volume, { { 0, 0 }, { 30, 1 }, { 120, 0.6 }, { 300, 0.6 }, { 600, 0 } }, 2, 3);
    // The curves come after the points, because writing points creates new stages with straight
    // lines.
    murl::MultiStageBezEnvVT curves (volume);
    curves.setControlPoint1 (2, { 0.2, 0.8 }, nullptr);
    curves.setControlPoint2 (2, { 0.5, 1.0 }, nullptr);
    curves.setControlPoint1 (4, { 0.3, 0.9 }, nullptr);
    // Points 1 and 2 are at different levels, 1 and 0.6, so the frame shows with all eight
    // anchors.
    select (volume, { 1, 2 });

    auto& e = showEditor (ids::envvol, true);
    e.showNumbers = true;
    // The middle between points 1 and 2 belongs to stage 2, which makes the handles of that stage
    // visible in the picture.
    e.updateControlHandleVisibility ((point (1).anchor + point (2).anchor) / 2.0f);
    e.repaint();

    const auto image = writePictures (*editor, "envelope-editor");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 800);
    EXPECT_TRUE (e.control1Handles[2]->isVisible());
    EXPECT_TRUE (e.frameHandles[0]->isVisible());

    // A bipolar filter envelope: the centre line and the m..0..m grid.
    auto filter = envelopeOf (layer, ids::envfilter);
    filter.setProperty (ids::modfactn, 2.0, nullptr);
    filter.setProperty (ids::pol, 2, nullptr);
    // The editor now edits the filter envelope and gets the volume envelope as its reference.
    bind (ids::envfilter, true);
    envelopeEditor->applyEnvelopePreset ("sine");
    EXPECT_TRUE (writePictures (*editor, "envelope-editor-bipolar").isValid());
}
