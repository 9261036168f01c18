#include "support/TriggerViewFixture.h"

#include "dsp/FastMath.h"
#include "support/ComponentSnapshot.h"
#include "support/TriggerDisplayData.h"

#include <cmath>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using Handle = TriggerDisplay::ThresholdHandle;

class TriggerDisplayTest : public TriggerViewTest
{
protected:
    TriggerDisplay& display()   { return detectorPage().getTriggerPane().getDisplay(); }

    void expectThresholds (double lo, double hi)
    {
        EXPECT_NEAR (stored (ids::thresholdmin), lo, 1e-4);
        EXPECT_NEAR (stored (ids::thresholdmax), hi, 1e-4);
    }

    /** One undo brings back lo and hi together. */
    void expectOneUndoRestores (double lo, double hi)
    {
        ASSERT_TRUE (undoManager().undo());
        expectThresholds (lo, hi);
    }
};

/** The display painted alone, at 1 image pixel per component pixel. */
juce::Image paintedDisplay (TriggerDisplay& d)
{
    return d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST_F (TriggerDisplayTest, ThresholdDragsPushTheOtherThresholdAlongAndUndoAsOneStep)
{
    struct Case
    {
        const char* name;
        Handle handle;
        double loBefore, hiBefore, v;
        double lo, hi;
    };

    const Case cases[] = {
        { "min line 5 dB above the max", Handle::minimumLine, -40, 0, 5, 5, 6 },
        { "min flag to 19.5 with hi 20", Handle::minimumFlag, -40, 20, 19.5, 19, 20 },
        { "min line below the range", Handle::minimumLine, -40, 0, -130, -100, 0 },
        { "max line below -99", Handle::maximumLine, -40, 0, -105, -100, -99 },
        { "max flag below the min", Handle::maximumFlag, -40, 0, -45, -46, -45 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setThresholds (c.loBefore, c.hiBefore);
        gesture ([&] { display().handleMoved (&display().getThresholdHandle (c.handle), { 0.0, c.v }); });
        expectThresholds (c.lo, c.hi);

        // The handles follow the tree, not the drag.
        EXPECT_NEAR (display().getThresholdHandle (Handle::minimumLine).yValue, c.lo, 1e-4);
        EXPECT_NEAR (display().getThresholdHandle (Handle::maximumFlag).yValue, c.hi, 1e-4);
        expectOneUndoRestores (c.loBefore, c.hiBefore);
    }
}

TEST_F (TriggerDisplayTest, TypedThresholdsFollowTheSameRulesAsDrags)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    eqParams().setProperty (ids::visible, true, nullptr);

    struct Case
    {
        const char* name;
        Handle handle;
        const char* text;
        double lo, hi;   // after the edit; NaN: nothing written
    };

    const auto nothing = std::nan ("");
    const Case cases[] = {
        { "12.5 behaves as a drag to 12.5", Handle::minimumFlag, "12.5", 12.5, 13.5 },
        { "-150 with hi 0", Handle::minimumLine, "-150", -100, 0 },
        { "text without a number reads 0 dB", Handle::minimumFlag, "abc", 0, 1 },
        { "an infinite value writes nothing", Handle::minimumFlag, "inf", nothing, nothing },
        { "not a number writes nothing", Handle::maximumFlag, "nan", nothing, nothing },
        { "a maximum with a decimal comma", Handle::maximumLine, "-41,5", -42.5, -41.5 },
    };

    // A click on a caption, which does nothing, comes before each double-click
    // so that it is not taken as the continuation of the previous case's clicks.
    juce::Component* quietSpot = nullptr;
    for (auto* child : detectorPage().getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == "latency")
            quietSpot = label;
    ASSERT_NE (quietSpot, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setThresholds (-40, 0);

        auto& handle = display().getThresholdHandle (c.handle);
        mouse.click (mouse.centreOf (*quietSpot));
        gesture ([&] { mouse.doubleClick (mouse.centreOf (handle)); });
        auto* valueEditor = findOpenValueEditor();
        ASSERT_NE (valueEditor, nullptr);
        const auto minimum = c.handle == Handle::minimumFlag || c.handle == Handle::minimumLine;
        EXPECT_EQ (valueEditor->getNameLabel().getText(), minimum ? "threshold level" : "maximum trigger gain");
        EXPECT_EQ (valueEditor->getValueLabel().getText(), minimum ? "-40.00" : "0.00");

        auto* textEditor = valueEditor->getValueLabel().getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        gesture ([&] {
            textEditor->setText (c.text, false);
            textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            pump (50);
        });
        EXPECT_EQ (findOpenValueEditor(), nullptr);

        if (std::isnan (c.lo))
        {
            expectThresholds (-40, 0);
            EXPECT_FALSE (undoManager().canUndo());
            continue;
        }

        expectThresholds (c.lo, c.hi);
        expectOneUndoRestores (-40, 0);
    }
}

TEST_F (TriggerDisplayTest, ZonesAndZoneHandlesFollowTheLayerListAndTheMode)
{
    setThresholds (-40, 0);
    setLayers ({ { ids::sample }, { ids::synth1 }, { ids::sample } });

    struct Case
    {
        int mode;
        int handles, style;
        bool maximumShown;
    };

    for (const auto& c : { Case { 0, 2, 7, true }, Case { 1, 2, 2, true }, Case { 2, 0, 0, false } })
    {
        SCOPED_TRACE (c.mode);
        auto& d = paneInMode (c.mode).getDisplay();
        EXPECT_EQ (d.mode, c.mode);
        ASSERT_EQ (d.getLevelZones().size(), 3u);
        EXPECT_FLOAT_EQ (d.getTotalWeight(), 3.0f);
        ASSERT_EQ (d.getNumZoneHandles(), c.handles);

        for (int k = 0; k < c.handles; ++k)
        {
            auto& handle = d.getZoneHandle (k);
            EXPECT_EQ (handle.style, c.style);
            EXPECT_FALSE (handle.movableX);
            EXPECT_NEAR (handle.yValue, d.getLevelZones()[(size_t) k].boundary, 1e-4);
            EXPECT_NEAR (handle.getBounds().getCentreY(), d.getLevelAxis().valueToPixel (handle.yValue), 1.0);
            EXPECT_EQ (handle.getWidth(), c.mode == 0 ? d.getWidth() : d.getWidth() - 12);
            // The thresholds lie above every zone handle.
            EXPECT_LT (d.getIndexOfChildComponent (&handle), d.getIndexOfChildComponent (&d.getThresholdHandle (Handle::maximumLine)));
        }

        EXPECT_EQ (d.getThresholdHandle (Handle::maximumLine).isVisible(), c.maximumShown);
        EXPECT_EQ (d.getThresholdHandle (Handle::maximumFlag).isVisible(), c.maximumShown);
        EXPECT_TRUE (d.getThresholdHandle (Handle::minimumFlag).isVisible());
        EXPECT_EQ (paneInMode (c.mode).getMatchButton().isVisible(), c.mode != 2);
    }

    // Weights that add up to nothing usable: no zones and no handles.
    for (const auto weight : { 0.0, std::nan ("") })
    {
        SCOPED_TRACE (weight);
        for (auto layer : layerList())
            layer.setProperty (ids::triggerWeight, weight, nullptr);
        EXPECT_TRUE (display().getLevelZones().empty());
        EXPECT_EQ (display().getNumZoneHandles(), 0);
        EXPECT_EQ (display().getTotalWeight(), 0.0f);
    }

    // An empty group gets no zone until it holds a layer.
    setLayers ({ { ids::sample } });
    juce::ValueTree group (ids::sgroup);
    layerList().appendChild (group, nullptr);
    EXPECT_EQ (display().getLevelZones().size(), 1u);
    EXPECT_EQ (display().getNumZoneHandles(), 0);
    group.appendChild (juce::ValueTree (ids::sample), nullptr);
    EXPECT_EQ (display().getLevelZones().size(), 2u);
    EXPECT_EQ (display().getNumZoneHandles(), 1);
}

TEST_F (TriggerDisplayTest, DraggingAZoneBoundaryMovesWeightAsOneUndoStep)
{
    setThresholds (-40, 0);
    auto layers = setLayers ({ { ids::sample }, { ids::sample } });
    auto& handle = display().getZoneHandle (0);
    ASSERT_NEAR (handle.yValue, -20.0, 1e-4);

    gesture ([&] { display().handleMoved (&handle, { 0.0, -10.0 }); });
    EXPECT_NEAR ((double) layers[0][ids::triggerWeight], 0.5, 1e-5);
    EXPECT_NEAR ((double) layers[1][ids::triggerWeight], 1.5, 1e-5);
    EXPECT_NEAR (handle.yValue, -10.0, 1e-4) << "the boundary follows the weights";

    ASSERT_TRUE (undoManager().undo());
    EXPECT_FALSE (layers[0].hasProperty (ids::triggerWeight));
    EXPECT_FALSE (layers[1].hasProperty (ids::triggerWeight));

    // With Shift every zone on each side gives or receives the same share.
    layers = setLayers ({ { ids::sample }, { ids::sample }, { ids::sample }, { ids::sample } });
    {
        ScopedModifiers shift (juce::ModifierKeys::shiftModifier);
        gesture ([&] { display().handleMoved (&display().getZoneHandle (1), { 0.0, -20.0 + 10.0 }); });
    }
    const double expected[] = { 0.5, 0.5, 1.5, 1.5 };
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR ((double) layers[k][ids::triggerWeight], expected[k], 1e-5) << k;
}

TEST_F (TriggerDisplayTest, PressesPostTestHitsAtTheClickedLevelExceptOnTheRecordPage)
{
    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        showPageOfMode (mode);
        recorder->clear();
        auto& d = paneInMode (mode).getDisplay();
        const auto y = d.getLevelAxis().valueToPixel (-20.0);

        d.mouseDown (makeMouseEvent (d, { 40.0f, y }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        d.mouseUp (makeMouseEvent (d, { 40.0f, y }));

        ASSERT_EQ (commands().size(), mode == 2 ? 1u : 2u);
        if (mode != 2)
        {
            EXPECT_TRUE (commands()[0].hasType (ids::tdmousedown));
            EXPECT_NEAR ((double) commands()[0][ids::gain], murl::fastDbToGain ((float) d.getLevelAxis().pixelToValue (y)), 1e-6);
            EXPECT_NEAR ((double) commands()[0][ids::gain], 0.1, 0.001);
        }
        EXPECT_TRUE (commands().back().hasType (ids::tdmouseup));
    }
}

TEST_F (TriggerDisplayTest, SignalMeterHitsAndGridMarksAreDrawnFromThePublishedBlobs)
{
    setThresholds (-40, 0);
    setLayers ({});
    eqParams().setProperty (ids::visible, true, nullptr);
    auto& d = display();
    const auto w = d.getWidth();
    const auto background = editor->getSchemeColour (ids::dispbackground);
    const auto over = [&] (const juce::Identifier& colour) { return background.overlaidWith (editor->getSchemeColour (colour)); };
    const auto row = [&] (double dB) { return (int) d.getLevelAxis().valueToPixel (dB); };

    // One point, at the display clock: a band from the left edge to now, and the meter.
    const double now = 30.0;
    publishTriggerData (*processor, now, { { now, murl::fastDbToGain (-30.0f), murl::fastDbToGain (-10.0f) } }, {});
    ASSERT_EQ (d.getSignalPoints().size(), 1u);
    auto image = paintedDisplay (d);
    for (const auto x : { 2, w / 2, w - 26 })
        EXPECT_TRUE (coloursMatch (image.getPixelAt (x, row (-20.0)), over (ids::triggersignal), 2)) << x;
    EXPECT_TRUE (coloursMatch (image.getPixelAt (w - 12, row (-20.0)), over (ids::triggerfill), 2)) << "meter below the level";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (w - 12, row (-5.0)), background, 2)) << "nothing above the level";

    // Hits fill down from their level; grid marks on whole beats are twice as opaque.
    const auto timeAt = [&] (float x) { return now + d.getTimeAxis().pixelToValue (x); };
    const std::vector<murl::DetectorDisplayEvent> events {
        { timeAt (40.0f), murl::DetectorDisplayEvent::detectedHit, murl::fastDbToGain (-20.0f), (float) (timeAt (50.0f) - timeAt (40.0f)), 0.0f },
        { timeAt (100.5f), murl::DetectorDisplayEvent::gridMark, 1.0f, 0.0f, 0.0f },
        { timeAt (120.5f), murl::DetectorDisplayEvent::gridMark, 0.5f, 0.0f, 0.0f },
        { timeAt (140.0f), murl::DetectorDisplayEvent::midiNoteOn, murl::fastDbToGain (-20.0f), 1.0f, 440.0f },
    };
    publishTriggerData (*processor, now, {}, events);
    ASSERT_EQ (d.getEvents().size(), 4u);
    ASSERT_TRUE (d.getSignalPoints().empty());
    image = paintedDisplay (d);

    EXPECT_TRUE (coloursMatch (image.getPixelAt (45, row (-30.0)), over (ids::triggerfill), 2)) << "hit bar";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (45, row (-5.0)), background, 2)) << "above the hit";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (145, row (-30.0)), background, 2)) << "a MIDI note draws nothing here";

    const auto darkening = [&] (int x) { return (int) background.getRed() - (int) image.getPixelAt (x, row (-25.0)).getRed(); };
    EXPECT_GT (darkening (100), 0);
    EXPECT_NEAR (darkening (100), 2 * darkening (120), 2);

    // A blob arriving while the page is hidden is not taken.
    eqParams().setProperty (ids::visible, false, nullptr);
    publishTriggerData (*processor, now, { { now, 0.5f, 0.5f } }, {});
    EXPECT_TRUE (d.getSignalPoints().empty());
    EXPECT_EQ (d.getEvents().size(), 4u);
}

TEST_F (TriggerDisplayTest, TheHysteresisCaptionShowsOnlyOnABandTallEnough)
{
    eqParams().setProperty (ids::visible, true, nullptr);
    setLayers ({});
    auto& d = display();
    const auto pixelsPerDb = (double) d.getHeight() / 60.0;   // the view is -55 .. 5 dB

    // Away from the level labels of whole tens.
    const auto captionPixels = [&] (double bandPixels)
    {
        setThresholds (-33, 0, bandPixels / pixelsPerDb);
        const auto image = paintedDisplay (d);
        const auto top = (int) std::ceil (d.getLevelAxis().valueToPixel (-33.0)) + 1;
        const auto bottom = (int) d.getLevelAxis().valueToPixel (-33.0 - bandPixels / pixelsPerDb);
        const auto fill = image.getPixelAt (60, (top + bottom) / 2).getBrightness();
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 18; x < 38; ++x)
                count += image.getPixelAt (x, y).getBrightness() < fill - 0.02f ? 1 : 0;
        return count;
    };

    EXPECT_EQ (captionPixels (4.0), 0) << "4 px: the text would be 3.6 px high";
    EXPECT_GT (captionPixels (9.0), 0);
}

TEST_F (TriggerDisplayTest, ZonesAreDrawnByMode)
{
    setThresholds (-40, 0);
    setLayers ({ { ids::sample }, { ids::sample } });
    const auto background = editor->getSchemeColour (ids::dispbackground);
    const auto over = [&] (const juce::Identifier& colour) { return background.overlaidWith (editor->getSchemeColour (colour)); };

    // Detector page: the quietest zone stays clear, the one above is striped.
    showPageOfMode (0);
    auto& detector = paneInMode (0).getDisplay();
    auto image = paintedDisplay (detector);
    const auto rowIn = [] (TriggerDisplay& d, double dB) { return (int) d.getLevelAxis().valueToPixel (dB); };
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, rowIn (detector, -10.0)), over (ids::dispzebrastripe), 1));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, rowIn (detector, -30.0)), background, 1));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (100, rowIn (detector, 3.0)), background, 1)) << "shaded above the maximum";

    // Levels & Output: crossfade areas, or at "xfade" 0 a short line at the right.
    showPageOfMode (1);
    auto& levels = paneInMode (1).getDisplay();
    const auto w = levels.getWidth();
    processor->getSamplerParams().setProperty (ids::xfade, 25.0, nullptr);
    image = paintedDisplay (levels);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, rowIn (levels, -17.0)), over (ids::xfadearea), 1));

    processor->getSamplerParams().setProperty (ids::xfade, 0.0, nullptr);
    image = paintedDisplay (levels);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, rowIn (levels, -17.0)), background, 1)) << "no area";
    EXPECT_NE (image.getPixelAt (w - 6, rowIn (levels, -20.0)), background) << "the line";

    // One entry: one zone from hi to lo, numbered 1 in a circle at both sides, no crossfade area.
    setLayers ({ { ids::sample } });
    processor->getSamplerParams().setProperty (ids::xfade, 25.0, nullptr);
    image = paintedDisplay (levels);
    const auto centre = rowIn (levels, -20.0);
    for (const auto x : { 30, w - 12 })
    {
        EXPECT_FALSE (coloursMatch (image.getPixelAt (x + 6, centre), background, 1)) << "the ring at " << x;
    }
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, rowIn (levels, -17.0)), background, 1)) << "no area";

    // Record tab: no zones, no shading above the maximum.
    showPageOfMode (2);
    auto& record = paneInMode (2).getDisplay();
    image = paintedDisplay (record);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, rowIn (record, -10.0)), background, 1));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, rowIn (record, 3.0)), background, 1));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (100, rowIn (record, -50.0)), background, 1)) << "shaded below lo - hysteresis";
}

TEST_F (TriggerDisplayTest, NoTooltipShowsWhileAThresholdIsDragged)
{
    processor->getGlobalParamsTree().setProperty (ids::tooltips, true, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    auto* tips = editor->getTooltipWindow();
    ASSERT_NE (tips, nullptr);

    // A slow drag, held for well over the tooltip's delay: the tip never shows.
    const auto at = mouse.centreOf (display().getThresholdHandle (Handle::minimumLine));
    mouse.move (at);
    mouse.press (at);
    for (int step = 1; step <= 12; ++step)
    {
        mouse.move (at + juce::Point<float> (0.0f, -1.5f * (float) step), juce::ModifierKeys::leftButtonModifier);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        EXPECT_FALSE (tips->isVisible()) << "step " << step;
    }
    mouse.release (at + juce::Point<float> (0.0f, -18.0f));
}
