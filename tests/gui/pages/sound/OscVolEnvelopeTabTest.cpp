/*
 * Checks the Oscillator page of the sound editor and its volume envelope, from plain rule
 * functions up to mouse input through a real window. The page tests build layers in the state
 * tree, show and bind the page, act on a control, then read back both the tree and the control's
 * look. User actions mostly run inside gesture(), so that a single undo() can be expected to take
 * back all that one action wrote. Setup writes pass no undo manager and so stay out of that
 * history. Bindings are refreshed after envelopes are replaced wherever the test depends on the
 * editor comparing them anew.
 */
#include "support/ProductEditorFixture.h"

#include "gui/pages/common/LayerPropertyAccessors.h"
#include "gui/pages/envelope/EnvEditorSection.h"
#include "gui/pages/envelope/EnvelopeEditorRules.h"
#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/sound/OscVolEnvelopeTab.h"
#include "gui/pages/shell/SoundEditor.h"
#include "state/ranges/ParameterRangeCatalogue.h"
#include "state/ranges/ProductParameterRanges.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
/** Straight stages through (time ms, level) points, without undo. */
void setVolumePoints (const juce::ValueTree& layer, const std::vector<juce::Point<double>>& points)
{
    // A ValueTree is a handle to a shared node, so changing stages here changes the layer itself
    // and notifies whoever listens to it. The old stages go first, because the points given are
    // the whole new envelope.
    auto stages = layer.getChildWithName (ids::envvol).getChildWithName (ids::stages);
    stages.removeAllChildren (nullptr);
    // Stages store durations, not times, so the points must come in rising time order. Points at
    // 0, 200 and 400 ms become durations 0, 200 and 200. The first stage is the start point and
    // has length 0 when its time is 0.
    auto previous = 0.0;
    for (const auto& p : points)
    {
        // Control points at one third and two thirds of both time and level lie on the line
        // between the ends, which makes the Bezier stage straight. That lets the tests work out a
        // curve's level at a given time by plain interpolation.
        stages.appendChild (murl::MultiStageBezEnvVT::createStageTree (p.y, p.x - previous, { 1.0 / 3.0, 1.0 / 3.0 },
                                                                       { 2.0 / 3.0, 2.0 / 3.0 }),
                            nullptr);
        previous = p.x;
    }
}

// Shared by the page tests and, through a derived class, by the mouse tests. The accessors walk
// from the editor to the control on each call instead of keeping pointers, so a test sees the page
// as it is at that moment.
class OscVolEnvelopeTabTest : public ProductEditorTest
{
protected:
    SoundEditor& soundEditor()        { return editor->getGeneratorPage().getSoundEditor(); }
    OscVolEnvelopeTab& tab()          { return soundEditor().getOscillatorPage(); }
    juce::ValueTree samplerParams()   { return processor->getRootGrandchild (ids::sampler, ids::params); }
    juce::ValueTree detectorParams()  { return processor->getRootGrandchild (ids::trig, ids::params); }

    /** The layers, shown on the Oscillator page (bound again, as the sound
        editor does each time it shows the page). */
    std::vector<juce::ValueTree> showLayers (const std::vector<LayerSpec>& specs)
    {
        // The order matters: layers first, then the page choice, then the binding, which has to
        // see the final layers. The returned handles refer to the same nodes the page edits, so
        // tests can read results straight from them.
        auto layers = setLayers (specs);
        params().setProperty (ids::soundedittab, (int) SoundEditor::oscillatorTab, nullptr);
        rebind();
        return layers;
    }

    // Builds a new multi-value view of the layer list and attaches the page to it. Tests call this
    // after replacing envelopes, since whether the envelopes are all the same is something they
    // need the editor to judge again.
    void rebind()   { tab().attachToMVT (murl::MultiValueTree (layerList(), true)); }

    // The position is relative to the component itself, not to its parent or the window, as
    // click() is given the same component along with it.
    static juce::Point<float> centreOf (juce::Component& c)   { return c.getLocalBounds().getCentre().toFloat(); }
};
} // namespace

//============================================================================== plain rules
TEST (OscVolEnvelopeTabRules, PitchKnobBindingFollowsTheKindsSelected)
{
    // The two flags are "all of them are" answers, so both are true at once just when nothing is
    // selected. The third row pins down which one wins then: the sample binding with its -12..12
    // range.
    struct Case
    {
        const char* name;
        bool allSamples, allInputs;
        juce::Identifier nodeType, property;
        float minimum, maximum;
    };
    const Case cases[] = {
        { "samples only", true, false, ids::sample, ids::pitch, -12.0f, 12.0f },
        { "inputs only", false, true, ids::input, ids::pitch, -24.0f, 0.0f },
        { "an empty selection counts as samples", true, true, ids::sample, ids::pitch, -12.0f, 12.0f },
        { "anything else: the synth note", false, false, ids::synth1, ids::oscpitch, 0.0f, 127.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto binding = OscVolEnvelopeTab::pitchBindingFor (c.allSamples, c.allInputs);
        EXPECT_EQ (binding.nodeType, c.nodeType);
        EXPECT_EQ (binding.property, c.property);
        // The range is a pointer and is read on the next lines, so a null one has to end the test
        // here instead of crashing it.
        ASSERT_NE (binding.range, nullptr);
        EXPECT_EQ (binding.range->getMinimum(), c.minimum);
        EXPECT_EQ (binding.range->getMaximum(), c.maximum);
    }
}

TEST (OscVolEnvelopeTabRules, AmountKeepsItsRelativePositionAcrossTargetRanges)
{
    // The ranges are held by reference, so a row must name ranges that outlive the table, as the
    // shared constants used here do.
    struct Case
    {
        const char* name;
        double amount;
        const murl::ParameterRange& from;
        const murl::ParameterRange& to;
        double expected;
    };
    const Case cases[] = {
        { "middle of 0..1 to the middle of 0..100 %", 0.5, murl::pr::zeroToOne, murl::pr::percent, 50.0 },
        { "top of 0..100 % to the top of the pan amount", 100.0, murl::pr::percent, envAmountPanRange, 100.0 },
        { "below the old range is limited to its bottom", -5.0, murl::pr::percent, murl::pr::zeroToOne, 0.0 },
        { "above the old range is limited to its top", 7.0, murl::pr::zeroToOne, envAmountPanRange, 100.0 },
        { "not a number counts as the bottom", std::nan (""), murl::pr::zeroToOne, envAmountPanRange, 10.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The amount is first limited to the old range, then its position there is carried to the
        // new one. For example 7.0 in 0..1 is limited to 1.0, the top, and gives 100. A value that
        // is not a number takes position 0, which in the 10..100 pan range gives 10, not 0.
        EXPECT_NEAR (EnvEditorSection::convertAmount (c.amount, c.from, c.to), c.expected, 1.0e-4);
    }
}

//============================================================================== the Oscillator page
TEST_F (OscVolEnvelopeTabTest, ControlsFollowTheKindsOfTheSelectedLayers)
{
    struct Case
    {
        const char* name;
        std::vector<LayerSpec> layers;
        juce::Identifier pitchProperty;
        double pitchMinimum, pitchMaximum;
        bool pitchEnabled, synthControlsEnabled;
        juce::String chooserText;
    };
    // In a mixed selection the pitch knob falls back to the synth note and is disabled, while the
    // chooser still shows the synth's waveform. With samples or inputs alone the chooser names the
    // kind instead of a waveform.
    const Case cases[] = {
        { "a sample and a synth", { { ids::sample, true }, { ids::synth1, true } }, ids::oscpitch, 0, 127, false, false, "sine" },
        { "samples only", { { ids::sample, true }, { ids::sample, true } }, ids::pitch, -12, 12, true, false, "sample" },
        { "inputs only", { { ids::input, true } }, ids::pitch, -24, 0, true, false, "input" },
        { "synths only", { { ids::synth1, true }, { ids::synth1, true } }, ids::oscpitch, 0, 127, true, true, "sine" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layers = showLayers (c.layers);
        auto& t = tab();

        const auto& pitchBinding = t.getPitchKnob().getBinding();
        EXPECT_EQ (pitchBinding.getPropertyId(), c.pitchProperty);
        // A binding without a range would be dereferenced just below, so the test stops here in
        // that case.
        ASSERT_NE (pitchBinding.getRange(), nullptr);
        EXPECT_EQ (pitchBinding.getRange()->getMinimum(), c.pitchMinimum);
        EXPECT_EQ (pitchBinding.getRange()->getMaximum(), c.pitchMaximum);
        EXPECT_EQ (t.getPitchKnob().isEnabled(), c.pitchEnabled);
        EXPECT_EQ (t.getFineKnob().isEnabled(), c.synthControlsEnabled);
        EXPECT_EQ (t.getWaveformChooser().isEnabled(), c.synthControlsEnabled);
        EXPECT_EQ (t.getWaveformLabel().isEnabled(), c.synthControlsEnabled);
        EXPECT_EQ (t.getWaveformChooser().getText(), c.chooserText);
        EXPECT_TRUE (t.getGainKnob().isEnabled());

        // The pitch knob writes only into the layers of its kind.
        gesture ([&] { t.getPitchKnob().setValue (1.0, juce::sendNotificationSync); });
        for (const auto& layer : layers)
        {
            // A synth note binding must leave the sample in the mixed selection untouched. In the
            // rows that bind the sample or input pitch, all layers are of the bound kind, so each
            // one must have been written.
            const auto bound = c.pitchProperty == ids::oscpitch ? layer.hasType (ids::synth1) : true;
            // The knob was set to 1.0, its top, so a written layer holds the range maximum. The
            // hasProperty() test is needed because an absent property reads as 0, which is also
            // the maximum for inputs (-24..0); without it an unwritten input would pass.
            EXPECT_EQ (layer.hasProperty (c.pitchProperty) && (double) layer[c.pitchProperty] == c.pitchMaximum, bound)
                << layer.getType().toString();
        }
        // The gain reaches every selected layer, in one undo step.
        gesture ([&] { t.getGainKnob().setValue (layerGainRange.convertTo0to1 (-6.0f), juce::sendNotificationSync); });
        for (const auto& layer : layers)
            EXPECT_NEAR ((double) layer[ids::gain], -6.0, 1.0e-4);
        // One undo has to bring back the gain of all layers. If the knob wrote each layer in its
        // own step, at least one of them would still hold -6 dB in the loop below.
        undoManager().undo();
        for (const auto& layer : layers)
            EXPECT_NE ((double) layer[ids::gain], -6.0);
    }
}

TEST_F (OscVolEnvelopeTabTest, WaveformChooserListsTheWaveformsAndWritesTheirValues)
{
    auto layers = showLayers ({ { ids::synth1, true } });
    auto& chooser = tab().getWaveformChooser();
    ASSERT_EQ (chooser.getNumItems(), 7);
    EXPECT_EQ (chooser.getItemText (2), "square");
    // Item ids are the stored waveform value plus 1000, so "square" at index 2 has id 1003 and
    // value 3. The offset keeps ids away from 0, which a juce::ComboBox reserves for "nothing
    // selected".
    EXPECT_EQ (chooser.getItemId (2), 1003);

    // Id 1006 must arrive in the layer as 6, without the offset. The synchronous notification
    // makes the write happen inside the gesture.
    gesture ([&] { chooser.setSelectedId (1006, juce::sendNotificationSync); });
    EXPECT_EQ ((int) layers[0][ids::osctype], 6);
    EXPECT_EQ (chooser.getText(), "brown noise");
}

TEST_F (OscVolEnvelopeTabTest, PanIsOfferedOnStereoOutputsOnly)
{
    for (const auto& [channels, enabled] : { std::pair { 1, false }, std::pair { 2, true } })
    {
        SCOPED_TRACE (channels);
        // The channel count is set before the layers are shown, so the page is bound with the
        // count already in place. One channel must disable the pan knob and two must enable it.
        params().setProperty (ids::numoutch, channels, nullptr);
        showLayers ({ { ids::sample, true } });
        EXPECT_EQ (tab().getPanKnob().isEnabled(), enabled);
    }
}

TEST_F (OscVolEnvelopeTabTest, TransientFieldShowsForMatchingLatencyModesAndTurnsInvalidWhenLate)
{
    struct Case
    {
        int latencyMode;
        double transient;
        bool shown;
        juce::Identifier colour;
    };
    // The limits themselves are still valid: 20.0 ms in mode 2 and 490.0 ms in mode 3 keep the
    // normal text colour, while 20.5 and 491.0 turn it to the invalid colour. Modes 0 and 1 hide
    // the field.
    const Case cases[] = {
        { 0, 0.0, false, ids::textmain },  { 1, 0.0, false, ids::textmain }, { 2, 20.0, true, ids::textmain },
        { 2, 20.5, true, ids::invaliddata }, { 3, 490.0, true, ids::textmain }, { 3, 491.0, true, ids::invaliddata },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.latencyMode) + " / " + juce::String (c.transient));
        detectorParams().setProperty (ids::latencymode, c.latencyMode, nullptr);
        auto layers = showLayers ({ { ids::sample, true }, { ids::synth1, true } });
        // Both layers start from the same known position, so the edit below begins from a common
        // value and a nonzero one is a real change for both.
        layers[0].setProperty (ids::transpos, 0.0, nullptr);
        layers[1].setProperty (ids::transpos, 0.0, nullptr);

        // Editing the field (both layers) is what turns it red.
        const auto& range = tab().getTransientRange();
        // The field works on 0..1, so the wanted milliseconds go through the page's current range.
        // That range depends on the volume envelopes, so it is asked from the page and not written
        // here as a constant.
        gesture ([&] { tab().getTransientField().setValue (range.convertTo0to1 ((float) c.transient), juce::sendNotificationSync); });
        for (const auto& layer : layers)
            EXPECT_NEAR ((double) layer[ids::transpos], c.transient, 1.0e-3);
        EXPECT_EQ (tab().getTransientField().isVisible(), c.shown);
        EXPECT_EQ (tab().getTransientField().findColour (juce::Label::textColourId),
                   editor->getColourScheme().getColour (c.colour.toString()));
    }
}

TEST_F (OscVolEnvelopeTabTest, TransientRangeFollowsTheLongestVolumeEnvelopeButNotBelowOneSecond)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
    // These envelopes last 400 and 300 ms. Both are shorter than a second, so the maximum stays at
    // its floor of 1000 ms.
    setVolumePoints (layers[0], { { 0, 0 }, { 200, 1 }, { 400, 0 } });
    setVolumePoints (layers[1], { { 0, 0 }, { 300, 1 } });
    EXPECT_EQ (tab().getTransientRange().getMaximum(), 1000.0f);
    EXPECT_NEAR (tab().getTransientRange().getMinimum(), -0.1f, 1.0e-6);

    // Lengthening a stage of one envelope reaches the page as a "duration" change.
    layers[1].getChildWithName (ids::envvol).getChildWithName (ids::stages).getChild (1).setProperty (ids::duration, 1500.0, nullptr);
    // The second envelope now lasts 0 + 1500 ms and becomes the longest, so the maximum follows
    // it. No rebind happens here: the page has to react to the property change by itself.
    EXPECT_EQ (tab().getTransientRange().getMaximum(), 1500.0f);

    layers[1].getChildWithName (ids::envvol).getChildWithName (ids::stages).getChild (1).setProperty (ids::duration, 50.0, nullptr);
    // With this envelope down to 50 ms the longest one is the other, at 400 ms, so the range must
    // shrink back to the floor and not stay at the largest length seen.
    EXPECT_EQ (tab().getTransientRange().getMaximum(), 1000.0f);
}

TEST_F (OscVolEnvelopeTabTest, AltClickResetsPitchPanAndTransient)
{
    // Mode 3 makes the transient field visible and two outputs enable the pan knob. Without these
    // the controls clicked below would be hidden or disabled.
    detectorParams().setProperty (ids::latencymode, 3, nullptr);
    params().setProperty (ids::numoutch, 2, nullptr);
    auto layers = showLayers ({ { ids::synth1, true } });
    // All three values start away from their defaults, so that a reset which does nothing shows up
    // below.
    layers[0].setProperty (ids::oscpitch, 40, nullptr);
    layers[0].setProperty (ids::pan, 50.0, nullptr);
    layers[0].setProperty (ids::transpos, 12.0, nullptr);

    auto& t = tab();
    // The casts give the list one element type, since the controls have different classes. Each
    // click has its own gesture and with it its own chance to be delivered before the next control
    // is touched.
    for (auto* control : { (juce::Component*) &t.getPitchKnob(), (juce::Component*) &t.getPanKnob(),
                           (juce::Component*) &t.getTransientField() })
        gesture ([&] { click (*control, centreOf (*control), juce::ModifierKeys::altModifier); });

    // The pitch resets to note 69, not to the bottom of its 0..127 range, whereas pan and
    // transient go back to 0.
    EXPECT_DOUBLE_EQ ((double) layers[0][ids::oscpitch], 69.0);
    EXPECT_DOUBLE_EQ ((double) layers[0][ids::pan], 0.0);
    EXPECT_DOUBLE_EQ ((double) layers[0][ids::transpos], 0.0);
}

//============================================================================== the envelope section
TEST_F (OscVolEnvelopeTabTest, SectionWithoutTargetsGivesTheEditorTheWidthAndPlacesTheTimeReferenceByLayerKinds)
{
    struct Case
    {
        const char* name;
        std::vector<LayerSpec> layers;
        bool timeShown, timeEnabled;
    };
    // The buttons are shown as soon as the selection contains a sample, but can be used only when
    // there is no other kind beside it. For synths or inputs alone they are hidden, and their
    // enabled flag stays true.
    const Case cases[] = {
        { "samples", { { ids::sample, true } }, true, true },
        { "mixed kinds", { { ids::sample, true }, { ids::synth1, true } }, true, false },
        { "synths", { { ids::synth1, true } }, false, true },
        { "inputs", { { ids::input, true } }, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showLayers (c.layers);
        auto& section = tab().getEnvelopeSection();
        const auto w = section.getWidth(), h = section.getHeight();

        EXPECT_FALSE (section.hasTargetColumn());
        EXPECT_FALSE (section.getTargetCombo().isVisible());
        EXPECT_FALSE (section.getRangeKnob().isVisible());
        // Without a target column the editor begins at x = 0 and takes the full width. The lowest
        // 20 pixels are left for the range bar and the buttons.
        EXPECT_EQ (section.getEditor().getBounds(), juce::Rectangle<int> (0, 0, w, h - 20));
        // The bar gives up 80 pixels on the right for the time reference controls when they are
        // shown, and otherwise runs to 2 pixels before the edge.
        EXPECT_EQ (section.getRangeBar().getRight(), w - (c.timeShown ? 80 : 2));

        for (auto* button : { &section.getAbsButton(), &section.getSmpButton() })
        {
            EXPECT_EQ (button->isVisible(), c.timeShown);
            EXPECT_EQ (button->isEnabled(), c.timeEnabled);
            EXPECT_EQ (button->getY(), h - 18);
        }
        // There are two time labels for two layouts. Without a target column the bottom one goes
        // along with the buttons, and the other stays hidden whatever the layers are.
        EXPECT_EQ (section.getTimeLabelBottom().isVisible(), c.timeShown);
        EXPECT_FALSE (section.getTimeLabel().isVisible());
    }
}

TEST_F (OscVolEnvelopeTabTest, TimeReferenceButtonsWriteEveryEnvelopeInOneUndoStep)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
    auto& section = tab().getEnvelopeSection();
    // A click on this button stores 1 in the pitchtrack property of the envelope, not of the
    // layer. Both sample layers must get it, and the single undo below must take it from both.
    gesture ([&] { click (section.getSmpButton(), centreOf (section.getSmpButton())); });
    for (const auto& layer : layers)
        EXPECT_EQ ((int) layer.getChildWithName (ids::envvol)[ids::pitchtrack], 1);
    undoManager().undo();
    for (const auto& layer : layers)
        EXPECT_NE ((int) layer.getChildWithName (ids::envvol)[ids::pitchtrack], 1);
}

TEST_F (OscVolEnvelopeTabTest, TargetColumnConvertsTheAmountAndDisablesTheKnobForNoneOrMixed)
{
    // The third value of a LayerSpec sets the modulation target, as the checks further down read 9
    // back from envmod. Both layers share it, so the target column starts with one common choice.
    auto layers = setLayers ({ { ids::synth1, true, 9 }, { ids::synth1, true, 9 } });
    EnvEditorSection section (editor.get());
    section.setSize (428, 159);
    for (const auto& [text, code] : { std::pair { "none", 0 }, std::pair { "pan", 9 }, std::pair { "gain", 1 } })
        section.addTargetItem (text, code);
    // Neither this call nor the next adds an item, which is why three items are expected after
    // five calls. With the offset of 1000, a code of -1000 would also give the id 0 that a combo
    // box cannot use.
    section.addTargetItem ({}, 5);
    section.addTargetItem ("unused", -1000);
    EXPECT_EQ (section.getTargetCombo().getNumItems(), 3);
    EXPECT_TRUE (section.hasTargetColumn());
    // Having target items switches the layout: the target column takes 59 of the 428 pixels and
    // leaves 369 for the editor.
    EXPECT_EQ (section.getEditor().getWidth(), 428 - 59);

    const murl::MultiValueTree selected (layerList(), true);
    for (const auto& layer : layers)
        layer.getChildWithName (ids::envmod).setProperty (ids::modfactn, 55.0, nullptr);   // the middle of 10..100
    // The section is attached directly, not through the page, so this test controls which envelope
    // it edits. The targets were added beforehand, so the combo box can select 1009 for target 9
    // at once.
    section.attachToMVT (selected.getChildWithName (ids::envmod), selected, selected.getChildWithName (ids::envvol));
    EXPECT_EQ (section.getTargetCombo().getSelectedId(), 1009);
    EXPECT_TRUE (section.getRangeKnob().isEnabled());
    EXPECT_TRUE (section.getRangeKnob().isVisible());

    // pan (10..100) to gain: the same relative amount, in one undo step with the target.
    const auto* gainRange = getModulationTargetRange (1, false);
    // The range is used through this pointer in the loop below, so a null result has to stop the
    // test here.
    ASSERT_NE (gainRange, nullptr);
    gesture ([&] { section.getTargetCombo().setSelectedId (1001, juce::sendNotificationSync); });
    for (const auto& layer : layers)
    {
        const auto envelope = layer.getChildWithName (ids::envmod);
        EXPECT_EQ ((int) envelope[ids::target], 1);
        // 55 in 10..100 is (55 - 10) / 90 = 0.5. After the change of target the stored amount must
        // again lie at 0.5, now measured in the gain range; keeping the raw 55 would mean a
        // different strength.
        EXPECT_NEAR (gainRange->convertTo0to1 ((float) (double) envelope[ids::modfactn]), 0.5f, 1.0e-4f);
    }
    EXPECT_NEAR (section.getRangeKnob().getValue(), 0.5, 1.0e-3);
    // Target and amount were written by one gesture, so a single undo must restore both. Otherwise
    // an amount converted for gain would be left beside the pan target.
    undoManager().undo();
    for (const auto& layer : layers)
    {
        EXPECT_EQ ((int) layer.getChildWithName (ids::envmod)[ids::target], 9);
        EXPECT_DOUBLE_EQ ((double) layer.getChildWithName (ids::envmod)[ids::modfactn], 55.0);
    }
    EXPECT_EQ (section.getTargetCombo().getSelectedId(), 1009);

    // Id 1000 is target 0, "none". There is no amount to set for it, so the knob must be disabled.
    gesture ([&] { section.getTargetCombo().setSelectedId (1000, juce::sendNotificationSync); });
    EXPECT_FALSE (section.getRangeKnob().isEnabled());

    // The first layer still has target 0, so the two now differ. The combo box shows "..." instead
    // of picking one of them, and the knob stays disabled because no single range fits both.
    layers[1].getChildWithName (ids::envmod).setProperty (ids::target, 9, nullptr);
    EXPECT_EQ (section.getTargetCombo().getText(), "...");
    EXPECT_FALSE (section.getRangeKnob().isEnabled());
}

TEST_F (OscVolEnvelopeTabTest, RangeBarWritesTheEndsItsDragMovesAndKeepsFourMilliseconds)
{
    showLayers ({ { ids::synth1, true } });
    auto& section = tab().getEnvelopeSection();
    auto& bar = section.getRangeBar();
    auto visibleRange = samplerParams().getChildWithName (ids::visrange);
    ASSERT_TRUE (visibleRange.isValid());
    gesture ([&] {
        visibleRange.setProperty (ids::min, 200.0, nullptr);
        visibleRange.setProperty (ids::max, 600.0, nullptr);
    });
    // The bar works in fractions of this length while the tree holds milliseconds, so the checks
    // divide by it. The minimum width of 4 ms becomes a fraction in the same way.
    const auto length = section.getEditor().referenceLength;
    EXPECT_NEAR (bar.getMinValue(), 200.0 / length, 1.0e-9);
    EXPECT_NEAR (bar.getMaxValue(), 600.0 / length, 1.0e-9);
    EXPECT_NEAR (bar.minWidth, 4.0 / length, 1.0e-6);

    const auto y = bar.getHeight() / 2.0f;
    // Converts milliseconds to a pixel inside the bar, the inverse of what a drag on it has to do.
    // It takes the bar's full width as the reference length.
    const auto toPixel = [&] (double ms) { return (float) (ms / length) * (float) bar.getWidth(); };

    // The body moves both ends by the same amount.
    gesture ([&] {
        drag (bar, { bar.bodyArea.getCentreX(), y }, { bar.bodyArea.getCentreX() + 20.0f, y });
        pump();
    });
    // Where 20 pixels lead in milliseconds depends on the bar's width, so the test checks the
    // direction and the unchanged length of 600 - 200 = 400 ms. These values then serve as the
    // start for the next drag.
    const auto movedMin = (double) visibleRange[ids::min], movedMax = (double) visibleRange[ids::max];
    EXPECT_GT (movedMin, 200.0);
    EXPECT_NEAR (movedMax - movedMin, 400.0, 1.0);

    // The maximum thumb moves only its own end, never closer than 4 ms.
    gesture ([&] {
        // The target lies 50 pixels left of the minimum, so the thumb would cross it if nothing
        // held it back. It must stop 4 ms above the minimum, and the minimum must not be pushed
        // along.
        drag (bar, bar.maxHandleArea.getCentre(), { toPixel (movedMin) - 50.0f, y });
        pump();
    });
    EXPECT_DOUBLE_EQ ((double) visibleRange[ids::min], movedMin);
    EXPECT_NEAR ((double) visibleRange[ids::max] - movedMin, 4.0, 0.01);
}

TEST_F (OscVolEnvelopeTabTest, NumbersAndReferenceTogglesAreSharedBySectionsAndRepaintOnlyOnAChange)
{
    showLayers ({ { ids::sample, true } });
    auto& shown = tab().getEnvelopeSection();
    // A second, separate section attached to the filter envelope, while the page shows the volume
    // envelope. Sharing the toggles must therefore come from the common sampler parameters and not
    // from editing the same envelope.
    EnvEditorSection other (editor.get());
    const murl::MultiValueTree selected (layerList(), true);
    other.attachToMVT (selected.getChildWithName (ids::envfilter), selected, selected.getChildWithName (ids::envvol));

    gesture ([&] { click (shown.getNumbersButton(), centreOf (shown.getNumbersButton())); });
    EXPECT_TRUE ((bool) samplerParams()[ids::showenvnumbers]);
    EXPECT_TRUE (shown.getEditor().showNumbers);
    EXPECT_TRUE (other.getEditor().showNumbers);
    EXPECT_TRUE (other.getNumbersButton().getToggleState());

    // The starting state is read rather than assumed, so the check holds whichever way the
    // reference envelope is set by default.
    const auto referenceWas = (bool) samplerParams()[ids::showrefenv];
    gesture ([&] { click (other.getReferenceButton(), centreOf (other.getReferenceButton())); });
    EXPECT_EQ ((bool) samplerParams()[ids::showrefenv], ! referenceWas);
    EXPECT_EQ (shown.getEditor().showReference, ! referenceWas);

    // Writing the same value again leaves the editor's flag (and its picture) alone.
    shown.getEditor().showNumbers = false;
    // The flag was cleared behind the section's back just before. A ValueTree does not notify when
    // a property gets the value it already has, so the flag must stay false; if it came back, the
    // editor would have refreshed without a change.
    samplerParams().setProperty (ids::showenvnumbers, true, nullptr);
    EXPECT_FALSE (shown.getEditor().showNumbers);

    // The write above passed no undo manager, so the last undoable step is still the click on the
    // reference button, and that is the one taken back.
    undoManager().undo();
    EXPECT_EQ ((bool) samplerParams()[ids::showrefenv], referenceWas);
}

//============================================================================== keys and transient markers
TEST_F (OscVolEnvelopeTabTest, EditorKeysDeleteSelectAllAndShowTheWholeEnvelope)
{
    using K = juce::KeyPress;
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier,
               alt = juce::ModifierKeys::altModifier;
    struct Case
    {
        const char* name;
        K key;
        bool consumed;
        std::vector<double> timesAfter;
        int selectedAfter;          ///< count of selected points
        double visibleMaxAfter;     ///< -1: unchanged
    };
    // The points lie at these times and the first three of them are selected in each row, so a key
    // that is not used leaves these times and a count of 3.
    const std::vector<double> all { 0, 10, 20, 30, 40 };
    // Delete removes points 1 and 2 but not the start point, which stays selected, hence one
    // selected point. The points at 30 and 40 ms keep their times: the stage after the gap grows
    // from 10 to 30 ms to fill it.
    const Case cases[] = {
        { "Delete keeps the start point", K (K::deleteKey), true, { 0, 30, 40 }, 1, -1 },
        { "Backspace too", K (K::backspaceKey), true, { 0, 30, 40 }, 1, -1 },
        { "Shift+Delete is not used", K (K::deleteKey, shift, 0), false, all, 3, -1 },
        { "Ctrl+A selects all", K ('a', ctrl, 'a'), true, all, 5, -1 },
        { "Ctrl+Shift+A is not used", K ('a', ctrl | shift, 'A'), false, all, 3, -1 },
        { "R: 50 ms for 45 ms or less", K ('r', 0, 'r'), true, all, 3, 50 },
        { "Alt+R is not used", K ('r', alt, 'r'), false, all, 3, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
        // 700 differs from the 50 ms that R sets here, so a changed and an unchanged visible range
        // can be told apart.
        samplerParams().getChildWithName (ids::visrange).setProperty (ids::max, 700.0, nullptr);
        for (const auto& layer : layers)
        {
            setVolumePoints (layer, { { 0, 0 }, { 10, 1 }, { 20, 0.8 }, { 30, 0.5 }, { 40, 0 } });
            murl::MultiStageBezEnvVT binding (layer.getChildWithName (ids::envvol));
            for (int i : { 0, 1, 2 })
                binding.setStageSelected (i, true, nullptr);
        }
        // The envelopes and their selection were written after the page was bound, so it is bound
        // again before the key arrives. Both layers are equal at this point, which the keys need
        // in order to act.
        rebind();
        auto& section = tab().getEnvelopeSection();

        bool consumed = false;
        // The key goes straight to the section, so the test does not depend on keyboard focus. The
        // return value tells whether the key was taken or is left for others to handle.
        gesture ([&] { consumed = section.keyPressed (c.key); });
        EXPECT_EQ (consumed, c.consumed);
        for (const auto& layer : layers)
        {
            murl::MultiStageBezEnvVT binding (layer.getChildWithName (ids::envvol));
            std::vector<double> times;
            auto time = 0.0;
            int selected = 0;
            for (int i = 0; i < binding.getNumStages(); ++i)
            {
                // Turns durations back into times. The first stage is the start point, so its
                // duration is left out and its time is 0.
                time += i == 0 ? 0.0 : binding.getStageDuration (i);
                times.push_back (time);
                selected += binding.isStageSelected (i) ? 1 : 0;
            }
            EXPECT_EQ (times, c.timesAfter);
            // The times are checked on both layers, the number of selected points on the first.
            // Comparing ValueTrees with == asks whether they are the same node, not whether their
            // contents match.
            if (layer == layers[0])
            {
                EXPECT_EQ (selected, c.selectedAfter);
            }
        }
        const auto visibleMax = (double) samplerParams().getChildWithName (ids::visrange)[ids::max];
        EXPECT_DOUBLE_EQ (visibleMax, c.visibleMaxAfter < 0 ? 700.0 : c.visibleMaxAfter);
    }
}

TEST_F (OscVolEnvelopeTabTest, RShowsALongEnvelopeWithRoomAndKeysDoNothingWithDifferentEnvelopes)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
    for (const auto& layer : layers)
        setVolumePoints (layer, { { 0, 0 }, { 100, 1 }, { 400, 0 } });
    rebind();
    auto& section = tab().getEnvelopeSection();
    gesture ([&] { EXPECT_TRUE (section.keyPressed (juce::KeyPress ('r', 0, 'r'))); });
    auto visibleRange = samplerParams().getChildWithName (ids::visrange);
    EXPECT_DOUBLE_EQ ((double) visibleRange[ids::min], 0.0);
    // The envelope ends at 400 ms and a tenth is added as room, which gives 440. In the key table
    // above, a 40 ms envelope gets 50 instead of 44.
    EXPECT_NEAR ((double) visibleRange[ids::max], 440.0, 1.0e-9);

    // Different envelopes: every key is taken and changes nothing.
    setVolumePoints (layers[1], { { 0, 0 }, { 50, 1 }, { 300, 0 } });
    // A selected point gives Delete something it could remove. Without it the comparison below
    // would hold even if the key were acted on.
    murl::MultiStageBezEnvVT (layers[0].getChildWithName (ids::envvol)).setStageSelected (1, true, nullptr);
    rebind();
    ASSERT_FALSE (section.getEditor().singleEnvelopeMode);
    // The copy is deep, so later edits do not reach it. It covers the layers but not the visible
    // range, which is set afterwards and checked by itself.
    const auto before = layerList().createCopy();
    visibleRange.setProperty (ids::max, 900.0, nullptr);
    for (const auto& key : { juce::KeyPress (juce::KeyPress::deleteKey), juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 'a'),
                             juce::KeyPress ('r', 0, 'r') })
        gesture ([&] { EXPECT_TRUE (section.keyPressed (key)); });
    EXPECT_TRUE (layerList().isEquivalentTo (before));
    EXPECT_DOUBLE_EQ ((double) visibleRange[ids::max], 900.0);
}

TEST_F (OscVolEnvelopeTabTest, TransientMarkersShowForMatchingModesInTheLimitColour)
{
    struct Case
    {
        const char* name;
        int latencyMode;
        double first, second;
        bool shown;
        juce::Identifier colour;
    };
    // The limits match those of the transient field: 20 ms in mode 2 and 490 ms in mode 3 are
    // still accepted. In the last row mode 2 would allow markers, but the layers stand at 5 and 10
    // ms, so there is no common position to mark.
    const Case cases[] = {
        { "mode 2, 25 ms: too late", 2, 25.0, 25.0, true, ids::invaliddata },
        { "mode 2, 20 ms", 2, 20.0, 20.0, true, ids::dispruler },
        { "mode 3, 490 ms", 3, 490.0, 490.0, true, ids::dispruler },
        { "mode 3, 491 ms", 3, 491.0, 491.0, true, ids::invaliddata },
        { "mode 0", 0, 0.0, 0.0, false, ids::dispruler },
        { "mode 1", 1, 0.0, 0.0, false, ids::dispruler },
        { "different positions", 2, 5.0, 10.0, false, ids::dispruler },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The mode is written before the layers are shown, so the binding starts with it. The
        // changes of position below then have to update the markers without another bind.
        detectorParams().setProperty (ids::latencymode, c.latencyMode, nullptr);
        auto layers = showLayers ({ { ids::sample, true }, { ids::synth1, true } });
        auto& e = tab().getEnvelopeSection().getEditor();
        EXPECT_TRUE (e.showTransientMarkers);
        // Only the transient layer's own change moves the markers: it comes last.
        layers[1].setProperty (ids::transpos, -50.0, nullptr);
        // The second layer is at -50 while this is written, so the positions differ for a moment
        // even in the rows that end up equal. The -50 also makes the write that follows a real
        // change, since setting an equal value would notify nobody.
        layers[0].setProperty (ids::transpos, c.first, nullptr);
        layers[1].setProperty (ids::transpos, c.second, nullptr);   // the transient layer: the last one

        EXPECT_EQ (e.transientLineHandle.isVisible(), c.shown);
        EXPECT_EQ (e.transientFlagHandle.isVisible(), c.shown);
        EXPECT_EQ (e.transientLineHandle.colour, editor->getColourScheme().getColour (c.colour.toString()));
        // The position is tracked even while the markers are hidden: in the last row it has to be
        // 10, the value of the last layer, and not the 5 of the first.
        EXPECT_DOUBLE_EQ (e.transientLineHandle.xValue, c.second);
    }

    // An editor that is not asked to show them never does.
    detectorParams().setProperty (ids::latencymode, 2, nullptr);
    // One layer in mode 2 has no differing positions to hide the markers, so the editor's own
    // showTransientMarkers setting is what must keep them off.
    setLayers ({ { ids::sample, true } });
    EnvelopeEditor plain (editor.get());
    const murl::MultiValueTree selected (layerList(), true);
    plain.attachToMVT (selected.getChildWithName (ids::envvol), selected, {}, {});
    EXPECT_FALSE (plain.transientLineHandle.isVisible());
}

//============================================================================== pictures
TEST_F (OscVolEnvelopeTabTest, PicturesOfTheOscillatorPage)
{
    // Mode 2 and two outputs bring the transient field, the markers and the pan knob into the
    // pictures in their usable state.
    detectorParams().setProperty (ids::latencymode, 2, nullptr);
    params().setProperty (ids::numoutch, 2, nullptr);
    // Wide enough for the longest envelope drawn below, which ends at 650 ms.
    samplerParams().getChildWithName (ids::visrange).setProperty (ids::max, 700.0, nullptr);

    auto samples = showLayers ({ { ids::sample, true } });
    setVolumePoints (samples[0], { { 0, 0 }, { 30, 1 }, { 120, 0.6 }, { 300, 0.6 }, { 600, 0 } });
    // 12 ms is within the 20 ms limit of mode 2, so the marker is drawn in its normal colour.
    samples[0].setProperty (ids::transpos, 12.0, nullptr);
    rebind();
    // The picture's content is not compared with anything. The test checks that an image was made
    // and how wide it is, so a change of appearance has to be judged by looking at the pictures.
    auto image = writePictures (*editor, "oscillator-tab-sample");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 800);

    auto synths = showLayers ({ { ids::synth1, true } });
    synths[0].setProperty (ids::osctype, 2, nullptr);
    setVolumePoints (synths[0], { { 0, 0 }, { 10, 1 }, { 200, 0.3 }, { 500, 0 } });
    rebind();
    EXPECT_EQ (tab().getWaveformChooser().getText(), "saw");
    EXPECT_TRUE (writePictures (*editor, "oscillator-tab-synth").isValid());

    // Three kinds of layer with three different envelopes take the editor out of its single
    // envelope mode, so this picture shows several curves at once.
    auto several = showLayers ({ { ids::synth1, true }, { ids::sample, true }, { ids::input, true } });
    setVolumePoints (several[0], { { 0, 0 }, { 10, 1 }, { 200, 0.3 }, { 500, 0 } });
    setVolumePoints (several[1], { { 0, 0 }, { 60, 0.8 }, { 400, 0 } });
    setVolumePoints (several[2], { { 0, 0 }, { 5, 1 }, { 650, 0 } });
    rebind();
    EXPECT_FALSE (tab().getEnvelopeSection().getEditor().singleEnvelopeMode);
    EXPECT_TRUE (writePictures (*editor, "oscillator-tab-multi-envelope").isValid());

    // A section with a target column (as the modulation envelope pages build
    // it), laid over the page.
    auto targeted = showLayers ({ { ids::sample, true, 1 } });
    EnvEditorSection section (editor.get());
    for (const auto& [text, code] : { std::pair { "none", 0 }, std::pair { "gain", 1 }, std::pair { "pitch", 2 } })
        section.addTargetItem (text, code);
    // The section is a local object and its parent does not own it. When it is destroyed at the
    // end of the test, the component destructor removes it from the tab.
    tab().addAndMakeVisible (section);
    // Taking the bounds of the page's own section lays this one exactly over it, so the picture
    // shows the target column at the size the page really gives.
    section.setBounds (tab().getEnvelopeSection().getBounds());
    const murl::MultiValueTree selected (layerList(), true);
    section.attachToMVT (selected.getChildWithName (ids::envmod), selected, selected.getChildWithName (ids::envvol));
    EXPECT_EQ (section.getTargetCombo().getText(), "gain");
    EXPECT_TRUE (writePictures (*editor, "envelope-section-targets").isValid());
}

//============================================================================== mouse on the editor's background
TEST (EnvelopeEditorMouseRules, RubberBandIncludesItsSmallerEdgesAndExcludesItsLargerOnes)
{
    struct Case
    {
        const char* name;
        std::array<double, 4> corners;
        bool timeOnly;
        juce::Point<double> point;
        bool inside;
    };
    // The corners are time, level, time, level. Both directions are half open: with times 100 and
    // 300, a point at 100 is in and one at 300 is out. The corners are sorted first, so the
    // direction of the drag does not matter. With timeOnly the levels are ignored and the time
    // rule still holds.
    const Case cases[] = {
        { "inside", { 100, 0.2, 300, 0.8 }, false, { 200, 0.5 }, true },
        { "on the smaller time", { 100, 0.2, 300, 0.8 }, false, { 100, 0.5 }, true },
        { "on the larger time", { 100, 0.2, 300, 0.8 }, false, { 300, 0.5 }, false },
        { "on the smaller level", { 100, 0.2, 300, 0.8 }, false, { 200, 0.2 }, true },
        { "on the larger level", { 100, 0.2, 300, 0.8 }, false, { 200, 0.8 }, false },
        { "corners in any order", { 300, 0.8, 100, 0.2 }, false, { 100, 0.2 }, true },
        { "above the band", { 100, 0.2, 300, 0.8 }, false, { 200, 1.0 }, false },
        { "time only: any level", { 100, 0.2, 300, 0.3 }, true, { 200, 1.0 }, true },
        { "time only: still by time", { 100, 0.2, 300, 0.3 }, true, { 350, 0.25 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rubberBandContains (c.corners, c.timeOnly, c.point), c.inside) << c.name;
}

TEST (EnvelopeEditorMouseRules, CurveIsNearWithinFourPixelsOnly)
{
    // A straight piece along y = 0 followed by a curve that ends at (150, 50), so the distance is
    // checked against both kinds of segment.
    juce::Path curve;
    curve.startNewSubPath (0.0f, 0.0f);
    curve.lineTo (100.0f, 0.0f);
    curve.quadraticTo (150.0f, 0.0f, 150.0f, 50.0f);
    // The distance must be less than 4, so 3.9 is near and exactly 4.0 is not. (153, 50) is 3
    // pixels from the end of the curve. (-5, 0) lies on the line's extension but 5 pixels before
    // its start, so the line must not count as endless.
    for (const auto& [point, near] : { std::pair { juce::Point<float> (50.0f, 3.9f), true }, std::pair { juce::Point<float> (50.0f, 4.0f), false },
                                       std::pair { juce::Point<float> (153.0f, 50.0f), true }, std::pair { juce::Point<float> (-5.0f, 0.0f), false } })
        EXPECT_EQ (pathPassesNear (curve, point, 4.0f), near) << point.toString();
}

namespace
{
// Adds what real mouse input needs: an editor in a window, a fixed visible range, and conversions
// from envelope values to window positions.
class EnvelopeEditorMouseTest : public OscVolEnvelopeTabTest
{
protected:
    /** Two sample layers with the same four points, on the Oscillator page in a window. */
    std::vector<juce::ValueTree> showFourPoints (std::initializer_list<int> selected = {})
    {
        // The visible range of 0 to 1000 ms puts all four points on the screen, with room after
        // the last one at 800 ms. The tests choose their positions in milliseconds on that basis.
        auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
        samplerParams().getChildWithName (ids::visrange).setProperty (ids::min, 0.0, nullptr);
        samplerParams().getChildWithName (ids::visrange).setProperty (ids::max, 1000.0, nullptr);
        for (const auto& layer : layers)
        {
            setVolumePoints (layer, { { 0, 0 }, { 200, 1 }, { 600, 0.5 }, { 800, 0 } });
            murl::MultiStageBezEnvVT binding (layer.getChildWithName (ids::envvol));
            for (int i : selected)
                binding.setStageSelected (i, true, nullptr);
        }
        rebind();
        // Putting the editor on the desktop gives it a native window, through which WindowMouse
        // sends its events. They then take the normal path to the component under the pointer.
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Empties the history after the setup, so that an undo in a test can reach nothing but
        // what the test itself did.
        undoManager().clearUndoHistory();
        return layers;
    }

    EnvelopeEditor& envelopeEditor()   { return tab().getEnvelopeSection().getEditor(); }

    /** Window position of a value (ms, level) of the editor. */
    juce::Point<float> windowAt (WindowMouse& mouse, juce::Point<double> value)
    {
        // Goes from value to editor pixel to window position. The result holds only for the
        // visible range at the time of the call, so it has to be worked out again after scrolling
        // or zooming.
        return mouse.at (envelopeEditor(), envelopeEditor().valueToPixel (value));
    }

    std::vector<int> selectedPoints (const juce::ValueTree& layer)
    {
        // Collects indices in rising order, so results can be compared with a plain list. Index 0
        // is the start point.
        std::vector<int> selected;
        const murl::MultiStageBezEnvVT binding (layer.getChildWithName (ids::envvol));
        for (int i = 0; i < binding.getNumStages(); ++i)
            if (binding.isStageSelected (i))
                selected.push_back (i);
        return selected;
    }
};
} // namespace

TEST_F (EnvelopeEditorMouseTest, ClicksDeselectUnlessShiftIsHeld)
{
    auto layers = showFourPoints ({ 1, 2 });
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    // At 400 ms the curve is halfway between levels 1 and 0.5, at 0.75. Level 0.1 is far below it,
    // so the click meets neither the curve nor a point.
    const auto empty = windowAt (mouse, { 400, 0.1 });

    {
        // Shift is held as the current keyboard state as well as sent with the click. The
        // surrounding block ends it, so the next click comes without Shift and must deselect.
        const ScopedModifiers shift (juce::ModifierKeys::shiftModifier);
        gesture ([&] { mouse.click (empty, juce::ModifierKeys::shiftModifier); });
    }
    EXPECT_EQ (selectedPoints (layers[0]), (std::vector<int> { 1, 2 }));

    gesture ([&] { mouse.click (empty); });
    EXPECT_TRUE (selectedPoints (layers[0]).empty());
}

TEST_F (EnvelopeEditorMouseTest, RightClickDeselectsBeforeTheMenuIsBuilt)
{
    auto layers = showFourPoints ({ 1, 2 });
    WindowMouse mouse (*editor);
    // Points 1 and 2 are selected beforehand, so the menu would have something to delete if the
    // click did not clear the selection first.
    gesture ([&] { mouse.click (windowAt (mouse, { 400, 0.1 }), {}, juce::ModifierKeys::rightButtonModifier); });
    EXPECT_TRUE (selectedPoints (layers[0]).empty());
    const auto menu = envelopeEditor().buildContextMenu();
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
        texts.add (item.getItem().text);
    // The entry depends on a selection. Its absence shows that the menu is built from the state
    // after the click; the texts found are printed if the check fails.
    EXPECT_FALSE (texts.contains ("delete point(s)")) << texts.joinIntoString (" | ").toStdString();
}

TEST_F (EnvelopeEditorMouseTest, RubberBandSelectsWhatItCoversAndShiftKeepsTheEarlierSelection)
{
    struct Case
    {
        const char* name;
        bool shift;
        double largeTo, shrunkTo;    ///< ms at the top edge
        std::vector<int> whileLarge, atEnd;
    };
    // Point 3 (800 ms, level 0) starts selected. The band starts at 650 ms,
    // level 0.3, and is dragged to the top edge (above level 1).
    const Case cases[] = {
        { "band over points 1 and 2, then only 2", false, 150, 300, { 1, 2 }, { 2 } },
        { "with Shift point 3 stays", true, 150, 300, { 1, 2, 3 }, { 2, 3 } },
    };
    // The wide band spans 150 to 650 ms and covers the points at 200 and 600. Shrunk to start at
    // 300 it covers just the one at 600, so point 1 must be dropped again: the selection follows
    // the present band and does not add up along the way.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layers = showFourPoints ({ 3 });
        WindowMouse mouse (*editor);
        auto& e = envelopeEditor();
        // The level passed to valueToPixel() does not matter, as only x is used. The y of one
        // pixel is above level 1, which is needed because a band leaves out points lying exactly
        // on its upper edge.
        const auto topAt = [&] (double ms) { return mouse.at (e, { e.valueToPixel ({ ms, 0 }).x, 1.0f }); };
        const auto keys = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        const ScopedModifiers held (keys);
        gesture ([&] {
            mouse.press (windowAt (mouse, { 650, 0.3 }), keys);
            mouse.move (topAt (c.largeTo));
            EXPECT_TRUE (e.rubberBandActive);
            // Checked before the mouse is released, because the selection has to follow the band
            // during the drag and not just at its end.
            EXPECT_EQ (selectedPoints (layers[0]), c.whileLarge);
            mouse.move (topAt (c.shrunkTo));
            mouse.release (topAt (c.shrunkTo));
        });
        // Point 3 at 800 ms is outside the band in both rows. With Shift it survives because it
        // was selected before the drag; without Shift the new band replaces the old selection.
        EXPECT_EQ (selectedPoints (layers[0]), c.atEnd);
        EXPECT_FALSE (e.rubberBandActive);
    }
}

TEST_F (EnvelopeEditorMouseTest, ShortDragsSelectNothingAndBottomDragsSelectByTime)
{
    auto layers = showFourPoints();
    WindowMouse mouse (*editor);
    auto& e = envelopeEditor();

    // Two pixels: no band.
    const auto start = windowAt (mouse, { 150, 1.05 });
    // The drag starts above the curve's top level and moves two pixels, too little for a band. A
    // hand that shakes slightly during a click must not turn it into a selection.
    gesture ([&] { mouse.drag (start, start + juce::Point<float> (2.0f, 0.0f)); });
    EXPECT_TRUE (selectedPoints (layers[0]).empty());

    // From the bottom 16 px, level does not matter: points 1 and 2 by time.
    const auto bottom = mouse.at (e, { e.valueToPixel ({ 150, 0 }).x, (float) e.getHeight() - 10.0f });
    // Both ends stay in the bottom strip, 10 and 12 pixels above the edge. Points 1 and 2 have
    // levels 1 and 0.5, far above this thin band, so they can be selected by time alone.
    gesture ([&] { mouse.drag (bottom, mouse.at (e, { e.valueToPixel ({ 650, 0 }).x, (float) e.getHeight() - 12.0f })); });
    EXPECT_EQ (selectedPoints (layers[0]), (std::vector<int> { 1, 2 }));
}

TEST_F (EnvelopeEditorMouseTest, ShortDragAtTheRightEdgeStillScrolls)
{
    showFourPoints();
    WindowMouse mouse (*editor);
    auto& e = envelopeEditor();
    const auto edge = mouse.at (e, { (float) e.getWidth() - 5.0f, 40.0f });
    const auto before = (double) samplerParams().getChildWithName (ids::visrange)[ids::max];
    // One pixel is even less than the two that start no rubber band, but near the right edge it
    // must still move the visible range on. The small-movement rule therefore may not swallow this
    // drag.
    gesture ([&] { mouse.drag (edge, edge + juce::Point<float> (1.0f, 0.0f)); });
    EXPECT_GT ((double) samplerParams().getChildWithName (ids::visrange)[ids::max], before);
}

TEST_F (EnvelopeEditorMouseTest, DoubleClickInsertsAPointInEveryEnvelope)
{
    auto layers = showFourPoints();
    WindowMouse mouse (*editor);
    // At 400 ms the curve is at 0.75, so level 0.9 is off the curve. The envelopes are equal, and
    // in this mode a double click adds a point there.
    gesture ([&] { mouse.doubleClick (windowAt (mouse, { 400, 0.9 })); });
    for (const auto& layer : layers)
    {
        const murl::MultiStageBezEnvVT binding (layer.getChildWithName (ids::envvol));
        ASSERT_EQ (binding.getNumStages(), 5);
        // Stage 1 ends at the old point at 200 ms and stage 2 at the new one, so their sum is the
        // new point's time. The 2 ms allow for the click falling on a pixel and not exactly on
        // 400.
        EXPECT_NEAR (binding.getStageDuration (1) + binding.getStageDuration (2), 400.0, 2.0);
    }
}

TEST_F (EnvelopeEditorMouseTest, DoubleClickOnOneOfDifferentCurvesCopiesItEverywhereInOneUndoStep)
{
    auto layers = showFourPoints();
    // The second envelope differs: a longer, extra stage and its own property.
    auto second = layers[1].getChildWithName (ids::envvol);
    setVolumePoints (layers[1], { { 0, 0 }, { 100, 0.8 }, { 300, 0.6 }, { 500, 0.2 }, { 900, 0 } });
    // A property the first envelope does not have. It shows later whether the copy replaced the
    // whole envelope or merely its stages.
    second.setProperty ("extra", 1, nullptr);
    rebind();
    // The setup above came after showFourPoints() had cleared the history, so it is cleared once
    // more before the actions under test.
    undoManager().clearUndoHistory();
    auto& e = envelopeEditor();
    ASSERT_FALSE (e.singleEnvelopeMode);

    WindowMouse mouse (*editor);
    // Over no curve: nothing but the deselection of any click.
    const auto empty = windowAt (mouse, { 950, 0.9 });
    // The pointer is moved there first, because the editor decides by the hovered curves what a
    // double click means. At 950 ms both envelopes have ended, at 800 and 900 ms.
    mouse.move (empty);
    gesture ([&] { mouse.doubleClick (empty); });
    EXPECT_EQ (second.getChildWithName (ids::stages).getNumChildren(), 5);
    EXPECT_TRUE (second.hasProperty ("extra"));
    EXPECT_FALSE (e.singleEnvelopeMode);
    // Taken after the double click on the empty place, so that the deselection it may cause is
    // already part of the state the undo is compared with.
    const auto before = layerList().createCopy();

    // On the first curve (its point at 200 ms, level 1).
    const auto onFirst = windowAt (mouse, { 200, 1.0 }) + juce::Point<float> (0.0f, 1.0f);
    mouse.move (onFirst);
    // At 200 ms the first curve is at level 1 and the second at (0.8 + 0.6) / 2 = 0.7, so the
    // pointer is near the first alone. Were both hovered, it would not be clear which one is
    // copied.
    ASSERT_TRUE (e.hoveredEnvelopes[0]);
    ASSERT_FALSE (e.hoveredEnvelopes[1]);
    gesture ([&] { mouse.doubleClick (onFirst); });

    const murl::MultiStageBezEnvVT first (layers[0].getChildWithName (ids::envvol));
    EXPECT_TRUE (murl::MultiStageBezEnvVT (second).isSameEnvelope (first));
    EXPECT_EQ (second.getChildWithName (ids::stages).getNumChildren(), 4);
    // The extra property is gone, so the envelope was replaced as a whole. With both equal again
    // the editor returns to single envelope mode without a rebind.
    EXPECT_FALSE (second.hasProperty ("extra"));
    EXPECT_TRUE (e.singleEnvelopeMode);

    undoManager().undo();
    EXPECT_TRUE (layerList().isEquivalentTo (before));
}

TEST_F (EnvelopeEditorMouseTest, ClickOnOneOfDifferentCurvesSelectsItsLayerAfterTheDelay)
{
    // Three different envelopes; the third layer sits in a selected group.
    auto layers = setLayers ({ { ids::synth1, true }, { ids::synth1, true }, { ids::synth1, true } });
    // The peaks are far apart: at 200 ms the three curves are at levels 1, 0.25 and about 0.17, so
    // a click on the first peak meets one curve only.
    setVolumePoints (layers[0], { { 0, 0 }, { 200, 1 }, { 600, 0 } });
    setVolumePoints (layers[1], { { 0, 0 }, { 400, 0.5 }, { 900, 0 } });
    setVolumePoints (layers[2], { { 0, 0 }, { 100, 0.2 }, { 700, 0 } });
    juce::ValueTree group (ids::sgroup);
    group.setProperty (ids::selected, true, nullptr);
    // A ValueTree node can have one parent at a time, so the layer leaves the list before it joins
    // the group. The handle in layers[2] still refers to the same node afterwards.
    layerList().removeChild (layers[2], nullptr);
    group.appendChild (layers[2], nullptr);
    layerList().appendChild (group, nullptr);
    params().setProperty (ids::soundedittab, (int) SoundEditor::oscillatorTab, nullptr);
    rebind();
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& e = envelopeEditor();
    // Three envelopes show that the layer inside the group is found as well as the two in the list
    // itself.
    ASSERT_EQ (e.envelopes.size(), 3);
    ASSERT_FALSE (e.singleEnvelopeMode);

    double now = 1000.0;
    // The editor reads its time from this function. It refers to the local variable, so the test
    // moves the editor's time forward by changing now, without waiting.
    e.clock = [&] { return now; };
    WindowMouse mouse (*editor);

    // The clicks are sent without a gesture, which would deliver messages
    // and could let the real delay end on a slow machine before the checks.
    // No curve within 4 px: nothing changes when the delay ends.
    const auto empty = windowAt (mouse, { 950, 0.9 });
    mouse.click (empty);
    EXPECT_TRUE (e.deferredClick.isTimerRunning());
    // Calls by hand what the timer does when the delay ends. With no hovered curve it must leave
    // the selection of all three layers alone.
    e.deferredClick.timerCallback();
    for (const auto& layer : layers)
        EXPECT_TRUE ((bool) layer[ids::selected]);

    // A single click on the first curve only (its peak at 200 ms).
    now += 1000.0;
    const auto onFirst = windowAt (mouse, { 200, 1.0 }) + juce::Point<float> (0.0f, 1.0f);
    mouse.click (onFirst);
    // Makes sure the click met the first curve and neither of the others, as the outcome after the
    // delay depends on these flags.
    ASSERT_EQ (e.hoveredEnvelopes, (std::vector<bool> { true, false, false }));
    EXPECT_TRUE ((bool) layers[1][ids::selected]) << "not before the delay ends";
    // Ends the delay inside a gesture, so the changes to layers and group can be undone together.
    // The group has to be deselected too, since the layer in it is no longer selected.
    gesture ([&] { e.deferredClick.timerCallback(); });
    EXPECT_TRUE ((bool) layers[0][ids::selected]);
    EXPECT_FALSE ((bool) layers[1][ids::selected]);
    EXPECT_FALSE ((bool) layers[2][ids::selected]);
    EXPECT_FALSE ((bool) group[ids::selected]);
    undoManager().undo();
    EXPECT_TRUE ((bool) layers[1][ids::selected]);
    EXPECT_TRUE ((bool) group[ids::selected]);
}

TEST_F (EnvelopeEditorMouseTest, DeferredClickActsOnlyForTheLastSingleClick)
{
    auto layers = setLayers ({ { ids::synth1, true }, { ids::synth1, true } });
    setVolumePoints (layers[0], { { 0, 0 }, { 200, 1 }, { 600, 0 } });
    setVolumePoints (layers[1], { { 0, 0 }, { 400, 0.5 }, { 900, 0 } });
    params().setProperty (ids::soundedittab, (int) SoundEditor::oscillatorTab, nullptr);
    rebind();
    auto& e = envelopeEditor();
    ASSERT_FALSE (e.singleEnvelopeMode);
    // The state a click would leave behind is set by hand, so no window or mouse is needed. It is
    // set after the binding and holds one entry for each of the two envelopes.
    e.hoveredEnvelopes = { true, false };
    e.lastMouseUpTime = 500.0;

    struct Case
    {
        const char* name;
        double stamp;
        int clicks;
    };
    // A deferred click carries the time of its own mouse-up and its click count. A stamp of 400
    // against a last mouse-up at 500 means that another click came since, and a count of 2 belongs
    // to a double click; both must change nothing.
    for (const auto& c : { Case { "a later mouse-up came", 400.0, 1 }, Case { "a double click", 500.0, 2 } })
    {
        e.selectLayersOfClickedEnvelopes (c.stamp, c.clicks);
        EXPECT_TRUE ((bool) layers[1][ids::selected]) << c.name;
    }
    // The matching stamp with a single click does act. Without this last check the two rows above
    // would also pass if the function never did anything.
    e.selectLayersOfClickedEnvelopes (500.0, 1);
    EXPECT_FALSE ((bool) layers[1][ids::selected]);
}
