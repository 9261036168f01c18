/*
 * Runs the detector, levels and recording pages against the processor's state trees and checks
 * that the two stay in step. Data goes both ways: a test either writes a property straight into a
 * tree with a null undo manager and reads the control, or operates a control inside gesture() and
 * reads the tree, often followed by undo and redo. Such direct writes leave no undo step, so an
 * undo takes back the gesture alone. JUCE delivers triggerClick() later, as a message, so pump()
 * has to run between a click and the check of its result.
 */
#include "support/TriggerViewFixture.h"

#include "support/ComponentSnapshot.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using TriggerPagesTest = TriggerViewTest;

// A missing node comes back as an invalid tree whose properties read as 0. None of the limits
// expected below is 0, so a missing node fails the comparison instead of crashing the test.
juce::ValueTree valueRangeOf (Drumvex3AudioProcessor& p)   { return p.getTrigTree().getChildWithName (ids::dispvaluerange); }
} // namespace

//============================================================================== trigger pane
TEST_F (TriggerPagesTest, MatchFitsTheViewToTheThresholdsAsOneUndoStep)
{
    struct Case
    {
        const char* name;
        double lo, hi, hysteresis;
        double min, max;
    };

    // The expected limits fit a margin of 9 % of the span from lo minus hysteresis up to hi. First
    // row: -40 - 3 = -43, the span is 43, the margin 3.87, giving -46.87 and 3.87. Second row: -98
    // - 10 = -108, the margin is 9.72 and the lower end would be -117.72, which is cut to -100.
    // The upper end keeps the 9.72, so the margin comes from the span before the cut.
    const Case cases[] = {
        { "-40 / 0 / 3", -40, 0, 3, -46.87, 3.87 },
        { "lo -98 and hysteresis 10: limited at -100", -98, 0, 10, -100, 9.72 },
    };

    auto& pane = paneInMode (0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setThresholds (c.lo, c.hi, c.hysteresis);
        gesture ([&] { pane.getMatchButton().triggerClick(); });
        pump();
        EXPECT_NEAR ((double) valueRangeOf (*processor)[ids::min], c.min, 1e-4);
        EXPECT_NEAR ((double) valueRangeOf (*processor)[ids::max], c.max, 1e-4);
        EXPECT_NEAR (pane.getDisplay().getLevelAxis().minimum, c.min, 1e-4) << "the display follows";

        // One undo has to bring back both limits. If they were written as two steps, one of them
        // would keep its fitted value. The undo also gives the next row the same starting range of
        // -55 to 5.
        ASSERT_TRUE (undoManager().undo());
        EXPECT_EQ ((double) valueRangeOf (*processor)[ids::min], -55.0);
        EXPECT_EQ ((double) valueRangeOf (*processor)[ids::max], 5.0);
    }
}

TEST_F (TriggerPagesTest, TheGridBoxFollowsTimegridInEveryPane)
{
    // This reference is still used after paneInMode() has been called for modes 1 and 2, so the
    // box must outlive those calls.
    auto& grid = paneInMode (0).getGridBox();
    EXPECT_EQ (grid.getText(), "no grid");

    // The synchronous notification runs the box's listeners before the call returns, so the
    // property can be read without a pump().
    gesture ([&] { grid.setSelectedItemIndex (3, juce::sendNotificationSync); });
    EXPECT_EQ ((int) trigParams()[ids::timegrid], 3);
    pump();
    EXPECT_EQ (paneInMode (1).getGridBox().getText(), "1/8t") << "one set of view properties";
    EXPECT_EQ (paneInMode (2).getGridBox().getText(), "1/8t");

    // No item stands for 9, so the box drops its selection, and that change is then written back
    // over the 9 as -1. A value outside the list therefore does not survive while the box is
    // bound.
    trigParams().setProperty (ids::timegrid, 9, nullptr);
    pump (50);
    EXPECT_EQ (grid.getText(), "");
    EXPECT_EQ (grid.getSelectedItemIndex(), -1);
    EXPECT_EQ ((int) trigParams()[ids::timegrid], -1) << "the emptied box stores what it shows";
}

TEST_F (TriggerPagesTest, PaneChildrenTakeTheirPlaces)
{
    auto& pane = paneInMode (0);
    pane.setSize (300, 200);
    // The 14 px grid box takes the bottom strip, 200 - 14 = 186, which is also the height of the
    // display. The level bar is another 14 px shorter, 172, and the time bar starts at 46, where
    // the grid box ends.
    EXPECT_EQ (pane.getGridBox().getBounds(), juce::Rectangle<int> (0, 186, 46, 14));
    EXPECT_EQ (pane.getDisplay().getBounds(), juce::Rectangle<int> (10, 0, 290, 186));
    EXPECT_EQ (pane.getLevelRangeBar().getBounds(), juce::Rectangle<int> (0, 0, 10, 172));
    EXPECT_EQ (pane.getTimeRangeBar().getBounds(), juce::Rectangle<int> (46, 188, 254, 10));
    // The button is wider than the 10 px bar and centred on it: -2 to 12 has its middle at 5, like
    // 0 to 10. It therefore reaches 2 px past the pane's left edge.
    EXPECT_EQ (pane.getMatchButton().getBounds(), juce::Rectangle<int> (-2, 169, 14, 14));
    EXPECT_FALSE (pane.getTimeRangeBar().maxHandleEnabled);
    // The time axis stops short of the display's right edge by the width of the meter, so the
    // curve and the meter do not share pixels.
    EXPECT_EQ (pane.getDisplay().getTimeAxis().pixelEnd, 290.0f - TriggerDisplay::meterWidth);
}

//============================================================================== detector column
TEST_F (TriggerPagesTest, DetectorColumnLaysOutBesideTheEqPane)
{
    auto& page = detectorPage();
    // The positions below are worked out from this size, so the test stops here if the page has
    // another one.
    ASSERT_EQ (page.getBounds(), juce::Rectangle<int> (25, 28, 615, 242));
    const auto w = page.getWidth(), h = page.getHeight();

    const auto eqArea = DetectorPane::eqArea (page.getLocalBounds());
    EXPECT_EQ (eqArea, juce::Rectangle<int> (0, 0, 220, h));
    EXPECT_EQ (page.getEQPane().getBounds(), eqArea);
    // The loop takes in hidden children too, so a control added to the page later must also keep
    // clear of the EQ area.
    for (auto* child : page.getChildren())
        if (child != &page.getEQPane())
        {
            EXPECT_FALSE (child->getBounds().intersects (eqArea)) << child->getName();
        }

    // The pane starts 1 px after the 220 px EQ area. Its width is 615 - 276 = 339, so it ends at
    // 560 and leaves a column of 55 px for the controls on the right.
    EXPECT_EQ (page.getTriggerPane().getBounds(), juce::Rectangle<int> (221, 0, w - 276, h));
    EXPECT_EQ (page.getLatencyBox().getBounds(), juce::Rectangle<int> (w - 51, 17, 48, 15));
    EXPECT_EQ (page.getAnalyticButton().getBounds(), juce::Rectangle<int> (w - 52, 54, 50, 16));
    EXPECT_EQ (page.getWindowKnob().getBounds(), juce::Rectangle<int> (w - 52, 98, 50, 50));
    // The two knobs lie exactly on top of each other, which works because transient detection
    // shows one and hides the other.
    EXPECT_EQ (page.getSensitivityKnob().getBounds(), page.getRetriggerKnob().getBounds());
    EXPECT_EQ (page.getHysteresisValue().getBounds(), juce::Rectangle<int> (w - 54, h - 19, 54, 16));
    // The label holds bytes outside ASCII, so they are wrapped as UTF-8; a juce::String made from
    // a plain char pointer expects ASCII.
    EXPECT_EQ (page.getAnalyticButton().getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xcf\x80/2")));
}

TEST_F (TriggerPagesTest, TheTransientFilterSwapsRetriggerForSensitivityOnBothPages)
{
    auto& page = detectorPage();
    auto& tab = recordingPage();
    // Both pages are checked on each call, so a switch made on one page must also show on the
    // other.
    const auto expectTransient = [&] (bool on)
    {
        EXPECT_EQ (page.getTransientButton().getToggleState(), on);
        EXPECT_EQ (page.getSensitivityKnob().isVisible(), on);
        EXPECT_EQ (page.getRetriggerKnob().isVisible(), ! on);
        EXPECT_EQ (tab.getTransientButton().getToggleState(), on);
        EXPECT_EQ (tab.getSensitivityLabel().isVisible(), on);
        EXPECT_EQ (tab.getRetriggerLabel().isVisible(), ! on);
        EXPECT_EQ (tab.getRetriggerCaption().getText(), on ? "sens" : "retrig");
    };

    expectTransient (false);
    gesture ([&] { page.getTransientButton().triggerClick(); });
    pump();
    EXPECT_TRUE ((bool) trigParams()[ids::transientdetection]);
    expectTransient (true);

    // No pump() follows here: undo and redo change the tree at once, and the controls must have
    // followed by the time the call returns.
    ASSERT_TRUE (undoManager().undo());
    expectTransient (false);
    ASSERT_TRUE (undoManager().redo());
    expectTransient (true);

    gesture ([&] { tab.getTransientButton().triggerClick(); });
    pump();
    expectTransient (false);

    // The hidden knob stays bound and follows its property.
    trigParams().setProperty (ids::sensitivity, 150.0, nullptr);
    EXPECT_EQ (page.getSensitivityKnob().getValueText(), "150");
}

// The button shows on for a stored 1 and for no other value tried here. A click writes 0 when it
// shows on and 1 otherwise, so a stored 7 becomes 1 and not 0.
TEST_F (TriggerPagesTest, TheAnalyticEnvelopeButtonWritesOneUnlessItShowsOn)
{
    struct Case
    {
        int stored;
        bool shownOn;
        int afterClick;
    };

    for (auto* button : { &detectorPage().getAnalyticButton(), &recordingPage().getAnalyticButton() })
    {
        for (const auto& c : { Case { 0, false, 1 }, Case { 1, true, 0 }, Case { 7, false, 1 }, Case { -1, false, 1 } })
        {
            SCOPED_TRACE (c.stored);
            trigParams().setProperty (ids::triggeralgorithm, c.stored, nullptr);
            // Drops the steps of earlier rounds, so that the click below is the one step left to
            // undo.
            undoManager().clearUndoHistory();
            EXPECT_EQ (button->getToggleState(), c.shownOn);

            gesture ([&] { button->triggerClick(); });
            pump();
            EXPECT_EQ ((int) trigParams()[ids::triggeralgorithm], c.afterClick);
            EXPECT_EQ (button->getToggleState(), c.afterClick == 1);

            ASSERT_TRUE (undoManager().undo());
            // Undo must restore the stored number itself. After 7 or -1 a plain 0 would look the
            // same on the button but would lose the value.
            EXPECT_EQ ((int) trigParams()[ids::triggeralgorithm], c.stored);
            EXPECT_EQ (button->getToggleState(), c.shownOn);
        }
    }
}

TEST_F (TriggerPagesTest, DetectorControlsAnswerTheHostsQueryAndReset)
{
    auto& page = detectorPage();
    eqParams().setProperty (ids::visible, true, nullptr);
    // Sensitivity and retrigger share one place, so each is asked for its slot while it is the
    // knob on show.
    trigParams().setProperty (ids::transientdetection, true, nullptr);

    EXPECT_EQ (editor->getControlParameterIndex (page.getSensitivityKnob()), 11);
    EXPECT_EQ (editor->getControlParameterIndex (page.getHysteresisValue()), 4);
    EXPECT_EQ (editor->getControlParameterIndex (page.getWindowKnob()), -1) << "the window knob carries no slot";
    trigParams().setProperty (ids::transientdetection, false, nullptr);
    EXPECT_EQ (editor->getControlParameterIndex (page.getRetriggerKnob()), 5);
    auto& display = page.getTriggerPane().getDisplay();
    EXPECT_EQ (editor->getControlParameterIndex (display.getThresholdHandle (TriggerDisplay::minimumLine)), 2);
    EXPECT_EQ (editor->getControlParameterIndex (display.getThresholdHandle (TriggerDisplay::maximumLine)), 3);

    trigParams().setProperty (ids::sensitivity, 30.0, nullptr);
    // Transient detection is off again, so this knob is hidden, yet the reset click must still
    // write its value. The 30 was written without undo, so undoing the reset returns to 30.
    resetClick (page.getSensitivityKnob());
    EXPECT_EQ ((double) trigParams()[ids::sensitivity], 100.0) << "not the range's default of 0";
    ASSERT_TRUE (undoManager().undo());
    EXPECT_EQ ((double) trigParams()[ids::sensitivity], 30.0);
}

//============================================================================== Levels & Output
TEST_F (TriggerPagesTest, TheDryKnobMovesWithTheOutputMode)
{
    auto& tab = levelsPage();
    auto& knob = tab.getDryKnob();
    // Both values differ from the reset values of their modes, so a rebinding that wrote anything
    // into the tree would be noticed.
    params().setProperty (ids::leveldry, -12.0, nullptr);
    params().setProperty (ids::drywet, 40.0, nullptr);
    undoManager().clearUndoHistory();

    struct Mode
    {
        juce::Identifier property;
        const char* title;
        double reset;
        int slot;
        float minimum;
    };
    // One knob serves two properties. The mode decides its binding, title, reset value, range and
    // parameter slot together: slot 0 from -80 for the level, slot 18 from 0 for the mix.
    const Mode sum { ids::leveldry, "dry lev:", -80.0, 0, -80.0f }, blend { ids::drywet, "out mix:", 100.0, 18, 0.0f };

    const auto expectMode = [&] (const Mode& m)
    {
        EXPECT_EQ (knob.getBinding().getPropertyId(), m.property);
        EXPECT_EQ (knob.getTitle(), m.title);
        EXPECT_EQ (knob.getBinding().defaultValue, m.reset);
        EXPECT_EQ (knob.getBinding().getRange()->getMinimum(), m.minimum);
        EXPECT_EQ (editor->getControlParameterIndex (knob), m.slot);
        EXPECT_EQ ((double) params()[ids::leveldry], -12.0) << "values untouched";
        EXPECT_EQ ((double) params()[ids::drywet], 40.0);
    };

    expectMode (sum);
    gesture ([&] { tab.getBlendButton().triggerClick(); });
    pump();
    EXPECT_EQ ((int) params()[ids::dryWetMode], 1);
    expectMode (blend);
    EXPECT_TRUE (tab.getBlendButton().getToggleState());

    // The mode change is itself undoable, and undoing it must rebind the knob as a click does.
    ASSERT_TRUE (undoManager().undo());
    expectMode (sum);
}

TEST_F (TriggerPagesTest, PolyItemsAndStoredValues)
{
    struct Case
    {
        int itemId;
        const char* text;
        int poly;
    };

    // An item stores its id minus one, so id 9 gives 8, except the last: id 10 stores 17 and not
    // 9.
    const Case choices[] = { { 1, "gate", 0 }, { 2, "mono", 1 }, { 3, "2", 2 }, { 9, "8", 8 }, { 10, "inf", 17 } };
    auto& box = levelsPage().getPolyBox();
    auto samplerParams = processor->getSamplerParams();

    for (const auto& c : choices)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (LevelsTab::polyForItem (c.itemId), c.poly);
        // JUCE keeps id 0 for "nothing selected", so the ids start at 1 and the index is one less.
        EXPECT_EQ (box.getItemText (c.itemId - 1), c.text);
        gesture ([&] { box.setSelectedId (c.itemId, juce::sendNotificationSync); });
        EXPECT_EQ ((int) samplerParams[ids::poly], c.poly);
    }

    // Stored values from 9 up show "inf" and stay as they are.
    for (const auto stored : { 9, 16, 17 })
    {
        samplerParams.setProperty (ids::poly, stored, nullptr);
        EXPECT_EQ (box.getText(), "inf") << stored;
        EXPECT_EQ ((int) samplerParams[ids::poly], stored);
    }
    // With no item selected the result is 0, the same as "gate", and not -1.
    EXPECT_EQ (LevelsTab::polyForItem (0), 0);
}

// The knob goes by the number of entries directly in the layer list, not by the number of samples.
// Two samples in one group count as one entry and leave it disabled.
TEST_F (TriggerPagesTest, CrossfadeIsEnabledWithMoreThanOneTopLevelEntry)
{
    auto& knob = levelsPage().getCrossfadeKnob();
    setLayers ({});
    EXPECT_FALSE (knob.isEnabled());

    juce::ValueTree group (ids::sgroup);
    group.appendChild (juce::ValueTree (ids::sample), nullptr);
    group.appendChild (juce::ValueTree (ids::sample), nullptr);
    layerList().appendChild (group, nullptr);
    EXPECT_FALSE (knob.isEnabled()) << "one group holding every layer";

    layerList().appendChild (juce::ValueTree (ids::synth1), nullptr);
    EXPECT_TRUE (knob.isEnabled());
    layerList().removeChild (1, nullptr);
    EXPECT_FALSE (knob.isEnabled());
}

TEST_F (TriggerPagesTest, LevelsKnobsResetToTheirOwnValues)
{
    auto& tab = levelsPage();
    auto samplerParams = processor->getSamplerParams();

    struct Case
    {
        const char* name;
        murl::kvKnobVT* knob;
        juce::ValueTree node;
        juce::Identifier property;
        double changed, reset;
    };

    // Each changed value differs from its reset value, so a click that did nothing would fail the
    // row.
    const Case cases[] = {
        { "xfade", &tab.getCrossfadeKnob(), samplerParams, ids::xfade, 60.0, 25.0 },
        { "dynamics", &tab.getDynamicsKnob(), samplerParams, ids::dynamics, 40.0, 100.0 },
        { "mod a", &tab.getModulationKnob (0), samplerParams, ids::mod1, 0.7, 0.0 },
        { "mod b", &tab.getModulationKnob (1), samplerParams, ids::mod2, 0.7, 0.0 },
        { "dry level", &tab.getDryKnob(), params(), ids::leveldry, -10.0, -80.0 },
    };

    setLayers ({ { ids::sample }, { ids::sample } });   // the crossfade knob takes clicks
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The row is const and setProperty() is not, so a copy is needed. A copied ValueTree
        // refers to the same data, so the write reaches the processor's tree.
        auto node = c.node;
        node.setProperty (c.property, c.changed, nullptr);
        resetClick (*c.knob);
        EXPECT_NEAR ((double) node[c.property], c.reset, 1e-6);
    }

    // The same knob now stands for the mix, so its reset must write 100 there.
    params().setProperty (ids::dryWetMode, 1, nullptr);
    params().setProperty (ids::drywet, 30.0, nullptr);
    resetClick (tab.getDryKnob());
    EXPECT_EQ ((double) params()[ids::drywet], 100.0);
}

TEST_F (TriggerPagesTest, AModulationNameTypedIsOneUndoStepAndANameSetElsewhereShows)
{
    auto& name = levelsPage().getModulationName (0);
    auto samplerParams = processor->getSamplerParams();
    EXPECT_EQ (name.getText(), "a");

    gesture ([&] { name.setText ("kick", juce::sendNotificationSync); });
    EXPECT_EQ (samplerParams[ids::mod1name].toString(), "kick");
    ASSERT_TRUE (undoManager().undo());
    EXPECT_EQ (samplerParams[ids::mod1name].toString(), "a");
    EXPECT_EQ (name.getText(), "a");

    samplerParams.setProperty (ids::mod2name, "snare", nullptr);
    EXPECT_EQ (levelsPage().getModulationName (1).getText(), "snare");
}

//============================================================================== Record Samples
TEST_F (TriggerPagesTest, TheRecordLabelShowsThePresetsShortNameUnlessOneIsStored)
{
    auto& field = recordingPage().getLabelField();

    struct Named
    {
        const char* preset;
        const char* shown;
    };
    // The short name is the part after the last slash or backslash, or the whole name if it has
    // neither.
    for (const auto& c : { Named { "Drums/Kit/Rock A", "Rock A" }, Named { "C:\\Kits\\Snare", "Snare" }, Named { "Plain", "Plain" } })
    {
        params().setProperty (ids::progname, c.preset, nullptr);
        // A ValueTree reports a property only when its value changes. Writing "x" first makes the
        // empty string a real change, so the field is told to refresh in each round.
        params().setProperty (ids::reclabel, "x", nullptr);
        params().setProperty (ids::reclabel, "", nullptr);
        EXPECT_EQ (field.getText(), c.shown) << c.preset;
    }

    params().setProperty (ids::progname, "Drums/Kit/Rock A", nullptr);
    undoManager().clearUndoHistory();

    struct Typed
    {
        const char* text;
        const char* stored;
        const char* shown;
    };
    // The colon is removed before storing. Typing the preset's own short name stores an empty
    // label, as does typing nothing, and the field then shows the short name again. The order
    // matters: the undo below needs "Tom" to be the label just before the last edit.
    for (const auto& c : { Typed { "Snare: top", "Snare top", "Snare top" }, Typed { "Rock A", "", "Rock A" },
                           Typed { "Tom", "Tom", "Tom" }, Typed { "", "", "Rock A" } })
    {
        SCOPED_TRACE (c.text);
        gesture ([&] { field.setText (c.text, juce::sendNotificationSync); });
        EXPECT_EQ (params()[ids::reclabel].toString(), c.stored);
        EXPECT_EQ (field.getText(), c.shown);
    }

    // Undoing the edit that emptied the label brings back the stored one, and back again.
    ASSERT_TRUE (undoManager().undo());
    EXPECT_EQ (field.getText(), "Tom");
    ASSERT_TRUE (undoManager().redo());
    EXPECT_EQ (field.getText(), "Rock A");
}

TEST_F (TriggerPagesTest, RecordArmsWithoutUndoAndReadsStop)
{
    auto& button = recordingPage().getRecordButton();
    EXPECT_EQ (button.getButtonText(), "record");

    gesture ([&] { button.triggerClick(); });
    pump();
    EXPECT_TRUE ((bool) params()[ids::recinput]);
    EXPECT_EQ (button.getButtonText(), "stop");
    // Arming must leave no undo step, otherwise an undo meant for an edit would stop or start the
    // recording.
    EXPECT_FALSE (undoManager().canUndo());

    gesture ([&] { button.triggerClick(); });
    pump();
    EXPECT_FALSE ((bool) params()[ids::recinput]);
    EXPECT_EQ (button.getButtonText(), "record");
}

TEST_F (TriggerPagesTest, RecordKnobsResetAndTheColumnSitsAtTheRight)
{
    auto& tab = recordingPage();

    struct Case
    {
        const char* name;
        // A plain Component pointer, because the sensitivity control on this page is a label while
        // the others are knobs.
        juce::Component* control;
        juce::ValueTree node;
        juce::Identifier property;
        double changed, reset;
    };
    const Case cases[] = {
        { "preroll", &tab.getPrerollKnob(), params(), ids::recpreroll, 300.0, 50.0 },
        { "postroll", &tab.getPostrollKnob(), params(), ids::recpostroll, 1000.0, 500.0 },
        { "max num", &tab.getCountLimitKnob(), params(), ids::reccountlim, 30.0, 10.0 },
        { "sens", &tab.getSensitivityLabel(), trigParams(), ids::sensitivity, 30.0, 100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto node = c.node;
        node.setProperty (c.property, c.changed, nullptr);
        resetClick (*c.control);
        EXPECT_NEAR ((double) node[c.property], c.reset, 1e-6);
    }

    params().setProperty (ids::recpreroll, 0.0, nullptr);
    EXPECT_EQ (tab.getPrerollKnob().getValueText(), "off");

    // The column takes the right 101 px: 428 - 101 = 327, which is also the width of the trigger
    // pane. The record button ends at 338 + 80 = 418, 10 px from the edge.
    tab.setSize (428, 216);
    EXPECT_EQ (tab.getPrerollKnob().getX(), 327);
    EXPECT_EQ (tab.getTriggerPane().getBounds(), juce::Rectangle<int> (0, 0, 327, 197));
    EXPECT_EQ (tab.getRecordButton().getBounds(), juce::Rectangle<int> (338, 176, 80, 32));
    EXPECT_EQ (tab.getListenButton().getBounds(), juce::Rectangle<int> (28, 2, 18, 18));
    // A higher child index is painted later and gets the mouse first. The button lies within the
    // pane's area, so with a lower index the pane would cover it.
    EXPECT_GT (tab.getIndexOfChildComponent (&tab.getListenButton()), tab.getIndexOfChildComponent (&tab.getTriggerPane()))
        << "the listen button lies over the trigger pane";
}
