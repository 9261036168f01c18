/*
 * Drives the sound editor's filter page from the user's side: a test stores layers in the state
 * tree, binds the page to them, operates choosers and knobs, then reads the filter nodes back. Two
 * plain tests check the static rules that turn a filter type and a modulation mode into enabled
 * controls; fixture tests check that the live page applies them. Writes with a null undo manager
 * prepare a state, while edits inside gesture() form undo steps, so undo checks see just the
 * edits. showLayers() replaces the layers and binds the page, so it precedes edits to particular
 * layers.
 */
#include "support/ProductEditorFixture.h"

#include "gui/pages/envelope/EnvEditorSection.h"
#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/sound/LayerFilterPane.h"
#include "gui/pages/shell/SoundEditor.h"
#include "state/ranges/ParameterRangeCatalogue.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"

using namespace drumvex3::test;
namespace ids = murl::ids;
using Controls = LayerFilterPane::Controls;

namespace
{
/** A layer's filter node, as the page edits it. */
juce::ValueTree layerFilter (const juce::ValueTree& layer)       { return layer.getChildWithName (ids::filter); }
juce::ValueTree layerModulation (const juce::ValueTree& layer)   { return layer.getChildWithName (ids::modlist); }

/** Writes filter properties of a layer without undo. */
void setLayerFilter (const juce::ValueTree& layer, std::initializer_list<std::pair<juce::Identifier, juce::var>> values)
{
    // A ValueTree is a handle to shared data, so writing through this local one changes the
    // layer's own node and notifies its listeners. The layer must have a filter child, since
    // nothing is created here.
    auto filter = layerFilter (layer);
    for (const auto& [property, value] : values)
        filter.setProperty (property, value, nullptr);
}

class LayerFilterPaneTest : public ProductEditorTest
{
protected:
    SoundEditor& soundEditor()   { return editor->getGeneratorPage().getSoundEditor(); }
    LayerFilterPane& page()      { return soundEditor().getFilterPage(); }

    /** The layers with these filter types, shown on the Filter page (bound
        again, as the sound editor does on every selection). */
    std::vector<juce::ValueTree> showLayers (const std::vector<int>& types)
    {
        std::vector<LayerSpec> specs;
        for (size_t i = 0; i < types.size(); ++i)
            specs.push_back ({ ids::sample, true });
        auto layers = setLayers (specs);
        // Types go in past the undo manager, so an undo() in a test takes back a gesture and not
        // this preparation. They are written before rebind(), which lets the page start from the
        // final types.
        for (size_t i = 0; i < types.size(); ++i)
            setLayerFilter (layers[i], { { ids::type, types[i] } });
        params().setProperty (ids::soundedittab, (int) SoundEditor::filterTab, nullptr);
        rebind();
        return layers;
    }

    // Hands the page a fresh multi-tree over the current layer list. Tests call it after they
    // remove child nodes or prepare values directly, to see what a new binding makes of them.
    void rebind()   { page().attachToMVT (murl::MultiValueTree (layerList(), true)); }

    /** The enabled state of the four knobs, and the pole range's evenness. */
    Controls shownControls()
    {
        // The values fill Controls by position, so their order must stay frequency, gain, poles,
        // width, even poles. The last one compares addresses: the poles knob must be bound to the
        // polesEven object itself, and an equal range elsewhere would not count.
        auto& p = page();
        return { p.getFrequencyKnob().isEnabled(), p.getGainKnob().isEnabled(), p.getPolesKnob().isEnabled(),
                 p.getWidthKnob().isEnabled(), p.getPolesKnob().getBinding().getRange() == &murl::pr::polesEven };
    }

    /** Writes every layer's "filtermodmode" the way the Mod tab does: through
        a list of its own, in one undo step. */
    void setModulationModes (const std::vector<juce::ValueTree>& layers, const std::vector<int>& modes)
    {
        gesture ([&]
        {
            // Listeners run after each single write, so the page passes through a mixed state on
            // the way: from { 0, 0 } to { 1, 1 } it sees { 1, 0 } first. The list of modes needs
            // an entry for each layer.
            for (size_t i = 0; i < layers.size(); ++i)
                layerModulation (layers[i]).setProperty (ids::filtermodmode, modes[i], &undoManager());
        });
    }

    static juce::Point<float> centreOf (juce::Component& c)   { return c.getLocalBounds().getCentre().toFloat(); }
};
} // namespace

//============================================================================== plain rules
TEST (LayerFilterPaneRules, EachTypeOffersTheControlsItsFilterKindHas)
{
    struct Case
    {
        const char* name;
        int type;
        bool mixed;
        Controls controls;   // frequency, gain, poles, width, even poles only
    };
    // Width and even poles go together for a single type: 2, 4 and 5 have both, the others
    // neither. Mixed types break that pairing and override the type number: 4 alone has no gain
    // and even poles, but 4 with the mixed flag enables all four knobs and drops the even range.
    const Case cases[] = {
        { "off", 0, false, { false, false, false, false, false } },
        { "low pass", 1, false, { true, true, true, false, false } },
        { "band pass", 2, false, { true, true, true, true, true } },
        { "high pass", 3, false, { true, true, true, false, false } },
        { "band stop", 4, false, { true, false, true, true, true } },
        { "peak", 5, false, { true, true, true, true, true } },
        { "low shelf", 6, false, { true, true, true, false, false } },
        { "high shelf", 7, false, { true, true, true, false, false } },
        { "comb", 8, false, { true, true, false, false, false } },
        { "a number without filter", 9, false, { false, false, false, false, false } },
        { "mixed types", 4, true, { true, true, true, true, false } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LayerFilterPane::controlsForType (c.type, c.mixed), c.controls) << c.name;
}

TEST (LayerFilterPaneRules, OnlyRelativeModulationOnEveryLayerLeavesTheFrequencyToTheKnob)
{
    // Mode 1 is relative and 0 absolute. When the layers differ, the mode passed in no longer
    // matters, so both numbers are tried with the mixed flag and both must refuse.
    struct Case { int mode; bool mixed, allowed; };
    for (const auto& c : { Case { 1, false, true }, Case { 0, false, false }, Case { 1, true, false }, Case { 0, true, false } })
        EXPECT_EQ (LayerFilterPane::modulationModeAllowsFrequency (c.mode, c.mixed), c.allowed) << c.mode << " mixed " << c.mixed;
}

//============================================================================== choosers
TEST_F (LayerFilterPaneTest, BothChoosersListTheTypesWithHighPassBeforeBandPass)
{
    // Item ids are the stored type plus 1000, because a JUCE combo box keeps id 0 for "no
    // selection" and type 0, "off", needs an item too. The list order is not the numeric order:
    // 1003 stands before 1002, so code must look types up by id and not by index.
    const std::vector<std::tuple<int, juce::String, juce::String>> expected {
        { 1000, "off", "off" },        { 1001, "low pass", "lp" },    { 1003, "high pass", "hp" },
        { 1002, "band pass", "bp" },   { 1004, "band stop", "bstp" }, { 1005, "peak", "peak" },
        { 1006, "low shelf", "lshf" }, { 1007, "high shelf", "hshf" }, { 1008, "comb", "cmb" },
    };
    auto& chooser = page().getTypeChooser();
    auto* tabChooser = page().getTabTypeCombo();
    // The pointer is dereferenced below, so a missing chooser has to end the test here.
    ASSERT_NE (tabChooser, nullptr) << "the sound editor hands its chooser over";
    ASSERT_EQ (chooser.getNumItems(), (int) expected.size());
    ASSERT_EQ (tabChooser->getNumItems(), (int) expected.size());

    for (int i = 0; i < (int) expected.size(); ++i)
    {
        const auto& [id, name, shortName] = expected[(size_t) i];
        EXPECT_EQ (chooser.getItemId (i), id);
        EXPECT_EQ (chooser.getItemText (i), name);
        EXPECT_EQ (tabChooser->getItemId (i), id);
        EXPECT_EQ (tabChooser->getItemText (i), shortName);
    }
    EXPECT_EQ (tabChooser->getTextWhenNothingSelected(), "Type");
    EXPECT_FALSE (tabChooser->isTextEditable());
    EXPECT_FALSE (tabChooser->getWantsKeyboardFocus());
    EXPECT_EQ (chooser.getTextWhenNothingSelected(), "FilterType");
}

TEST_F (LayerFilterPaneTest, EitherChooserWritesTheTypeOfEverySelectedLayerInOneUndoStep)
{
    // Types 0 and 4 differ on purpose: the choosers start out mixed, and the last undo must give
    // each layer its own old type back.
    auto layers = showLayers ({ 0, 4 });
    auto& chooser = page().getTypeChooser();
    auto& tabChooser = *page().getTabTypeCombo();
    EXPECT_EQ (chooser.getText(), "...");
    EXPECT_EQ (tabChooser.getText(), "...");

    // The synchronous notification makes the chooser's handler run inside the gesture. An
    // asynchronous one would write the type after the undo step had ended. Id 1003 is stored as
    // type 3.
    gesture ([&] { chooser.setSelectedId (1003, juce::sendNotificationSync); });
    for (const auto& layer : layers)
        EXPECT_EQ ((int) layerFilter (layer)[ids::type], 3);
    // This chooser was not operated. It shows "hp" because both choosers follow the type stored in
    // the layers.
    EXPECT_EQ (tabChooser.getText(), "hp");

    gesture ([&] { tabChooser.setSelectedId (1008, juce::sendNotificationSync); });
    for (const auto& layer : layers)
        EXPECT_EQ ((int) layerFilter (layer)[ids::type], 8);
    EXPECT_EQ (chooser.getText(), "comb");

    // One undo has to take both layers from 8 back to 3. With a step per layer, one of them would
    // still be a comb here.
    undoManager().undo();
    for (const auto& layer : layers)
        EXPECT_EQ ((int) layerFilter (layer)[ids::type], 3);
    undoManager().undo();
    EXPECT_EQ ((int) layerFilter (layers[0])[ids::type], 0);
    EXPECT_EQ ((int) layerFilter (layers[1])[ids::type], 4);
    EXPECT_EQ (chooser.getText(), "...");
}

//============================================================================== knobs
TEST_F (LayerFilterPaneTest, KnobsFollowTheTypeOfTheSelectedLayers)
{
    struct Case
    {
        const char* name;
        std::vector<int> types;
        Controls controls;
    };
    // Two layers of the same type count as one type, so { 4, 4 } gets the band stop's controls. {
    // 1, 5 } gets all four knobs, although a low pass alone has no width.
    const Case cases[] = {
        { "band stop: no gain, even poles", { 4, 4 }, { true, false, true, true, true } },
        { "different types: every knob", { 1, 5 }, { true, true, true, true, false } },
        { "off: none", { 0 }, { false, false, false, false, false } },
        { "comb: frequency and gain", { 8 }, { true, true, false, false, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showLayers (c.types);
        EXPECT_EQ (shownControls(), c.controls);
    }

    // Choosing a type reacts at once: freq, gain and poles for a low pass.
    auto layers = showLayers ({ 0 });
    // Nothing is bound again between the choice and the check, so the page must react to the
    // property change itself.
    gesture ([&] { page().getTypeChooser().setSelectedId (1001, juce::sendNotificationSync); });
    EXPECT_EQ (shownControls(), (Controls { true, true, true, false, false }));

    // So does a type written elsewhere (the tab chooser, undo).
    undoManager().undo();
    EXPECT_EQ (shownControls(), (Controls { false, false, false, false, false }));
}

TEST_F (LayerFilterPaneTest, BandStopTurnsAnOddPoleCountIntoAnEvenOne)
{
    auto layers = showLayers ({ 4, 4 });
    // A knob's setValue() takes a position from 0 to 1, hence the conversion of 5 poles through
    // the range that a band stop binds. The check below asks for an even count and leaves open
    // which neighbour, 4 or 6, comes out.
    gesture ([&] { page().getPolesKnob().setValue (murl::pr::polesEven.convertTo0to1 (5.0f), juce::sendNotificationSync); });
    for (const auto& layer : layers)
        EXPECT_EQ (std::fmod ((double) layerFilter (layer)[ids::poles], 2.0), 0.0) << (double) layerFilter (layer)[ids::poles];
}

TEST_F (LayerFilterPaneTest, KnobsWriteEverySelectedLayerInOneUndoStepAndPolesResetToFour)
{
    // A peak filter enables all four knobs, so gain, width and poles can be edited without
    // changing the type in between.
    auto layers = showLayers ({ 5, 5 });
    // The start values differ from the results expected later. Poles in particular begin at 8, as
    // a reset to 4 would otherwise leave no trace.
    for (const auto& layer : layers)
        setLayerFilter (layer, { { ids::gain, 0.0 }, { ids::bw, 1.0 }, { ids::poles, 8.0 } });
    rebind();

    auto& p = page();
    gesture ([&] { p.getGainKnob().setValue (murl::pr::gainDb40.convertTo0to1 (12.0f), juce::sendNotificationSync); });
    gesture ([&] { p.getWidthKnob().setValue (murl::pr::bandwidthOct8.convertTo0to1 (2.0f), juce::sendNotificationSync); });
    // An Alt-click resets the knob. The result is compared exactly below, whereas gain and width
    // pass through float positions and get a tolerance.
    gesture ([&] { click (p.getPolesKnob(), centreOf (p.getPolesKnob()), juce::ModifierKeys::altModifier); });
    for (const auto& layer : layers)
    {
        EXPECT_NEAR ((double) layerFilter (layer)[ids::gain], 12.0, 1.0e-3);
        EXPECT_NEAR ((double) layerFilter (layer)[ids::bw], 2.0, 1.0e-3);
        EXPECT_DOUBLE_EQ ((double) layerFilter (layer)[ids::poles], 4.0);
    }

    undoManager().undo();
    for (const auto& layer : layers)
        EXPECT_DOUBLE_EQ ((double) layerFilter (layer)[ids::poles], 8.0);
    // The second undo returns the width to 1 while the gain stays at 12, which shows that the
    // gestures made separate undo steps.
    undoManager().undo();
    for (const auto& layer : layers)
    {
        EXPECT_DOUBLE_EQ ((double) layerFilter (layer)[ids::bw], 1.0);
        EXPECT_NEAR ((double) layerFilter (layer)[ids::gain], 12.0, 1.0e-3);
    }
}

TEST_F (LayerFilterPaneTest, AbsoluteOrMixedModulationDisablesTheFrequencyAlsoAfterATypeChange)
{
    auto layers = showLayers ({ 1, 1 });
    for (const auto& layer : layers)
        setLayerFilter (layer, { { ids::freq, 2000.0 } });
    rebind();
    auto& knob = page().getFrequencyKnob();
    // Kept as the reference for 2000 Hz, so the checks below need not know how the label formats a
    // frequency.
    const auto frequencyText = knob.getValueLabel().getText();
    ASSERT_TRUE (knob.isEnabled()) << "new layers modulate relatively";
    ASSERT_NE (frequencyText, "-");

    struct Case
    {
        const char* name;
        std::vector<int> modes;
        bool enabled;
    };
    // The order matters, since each case starts from the modes the one before it left. The run
    // takes the knob from enabled to disabled and back twice, once through absolute and once
    // through differing modes.
    const Case cases[] = {
        { "absolute on both", { 0, 0 }, false },
        { "relative on both", { 1, 1 }, true },
        { "modes differ", { 0, 1 }, false },
        { "relative again", { 1, 1 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setModulationModes (layers, c.modes);
        EXPECT_EQ (knob.isEnabled(), c.enabled);
        EXPECT_EQ (knob.getValueLabel().getText(), c.enabled ? frequencyText : juce::String ("-"));

        // A type change leaves that as it is, and so does a frequency written elsewhere.
        gesture ([&] { page().getTypeChooser().setSelectedId (1002, juce::sendNotificationSync); });
        // Types 1 and 2 both offer a frequency, so here the modulation mode alone can keep the
        // knob disabled.
        EXPECT_EQ (knob.isEnabled(), c.enabled);
        EXPECT_EQ (knob.getValueLabel().getText(), c.enabled ? frequencyText : juce::String ("-"));
        for (const auto& layer : layers)
            layerFilter (layer).setProperty (ids::freq, 3000.0, nullptr);
        // 3000 Hz arrives while the knob may be disabled. The label must then keep "-" and not let
        // the new number through; an enabled knob shows the new text. Either way it differs from
        // the text for 2000 Hz.
        EXPECT_EQ (knob.getValueLabel().getText() == "-", ! c.enabled);
        EXPECT_NE (knob.getValueLabel().getText(), frequencyText);
        // Frequency and type go back to their start, so frequencyText holds for the next case and
        // choosing 1002 is a real change again.
        for (const auto& layer : layers)
            layerFilter (layer).setProperty (ids::freq, 2000.0, nullptr);
        gesture ([&] { page().getTypeChooser().setSelectedId (1001, juce::sendNotificationSync); });
    }

    // A rebinding (a new selection) with absolute modulation shows "-" too,
    // and an off filter keeps the knob disabled whatever the mode.
    setModulationModes (layers, { 0, 0 });
    rebind();
    EXPECT_FALSE (knob.isEnabled());
    EXPECT_EQ (knob.getValueLabel().getText(), "-");
    setModulationModes (layers, { 1, 1 });
    gesture ([&] { page().getTypeChooser().setSelectedId (1000, juce::sendNotificationSync); });
    EXPECT_FALSE (knob.isEnabled());
    // The knob is disabled, yet its label shows the frequency: "-" stands for the modulation mode,
    // not for the disabled state.
    EXPECT_EQ (knob.getValueLabel().getText(), frequencyText);
}

//============================================================================== binding
TEST_F (LayerFilterPaneTest, ANewFilterOrFilterEnvelopeChildBindsThePageAgain)
{
    auto layers = showLayers ({ 1, 1 });
    auto layer = layers[1];
    layer.removeChild (layerFilter (layer), nullptr);
    layer.removeChild (layer.getChildWithName (ids::envfilter), nullptr);
    rebind();
    // The second layer keeps its place in the multi-tree with an invalid tree, so index 1 still
    // means layers[1].
    EXPECT_FALSE (page().getPreview().getFilters().getTree (1).isValid());
    EXPECT_FALSE (page().getEnvelopeSection().getEnvelopes().getTree (1).isValid());

    juce::ValueTree newFilter (ids::filter);
    newFilter.setProperty (ids::type, 1, nullptr);
    // No rebind() follows. The page has to notice the added child by itself, and the comparison
    // below holds only for this very node, since ValueTree equality means the same shared data.
    layer.appendChild (newFilter, nullptr);
    EXPECT_EQ (page().getPreview().getFilters().getTree (1), newFilter);
    EXPECT_EQ (page().getTypeChooser().getText(), "low pass") << "both layers hold a low pass now";

    // A node can have one parent, so the first layer's envelope is copied before it is added to
    // the second.
    auto newEnvelope = layers[0].getChildWithName (ids::envfilter).createCopy();
    layer.appendChild (newEnvelope, nullptr);
    EXPECT_EQ (page().getEnvelopeSection().getEnvelopes().getTree (1), newEnvelope);

    // The page writes into the new node.
    gesture ([&] { page().getTypeChooser().setSelectedId (1005, juce::sendNotificationSync); });
    EXPECT_EQ ((int) newFilter[ids::type], 5);
}

TEST_F (LayerFilterPaneTest, FilterEnvelopeOffersItsFourTargets)
{
    auto& section = page().getEnvelopeSection();
    auto& targets = section.getTargetCombo();
    EXPECT_TRUE (section.hasTargetColumn());
    // Ids are target codes plus 1000, and the order again is not numeric: 1005 comes before 1004.
    const std::vector<std::pair<juce::String, int>> expected { { "none", 1000 }, { "f frq", 1003 }, { "f gain", 1005 }, { "f bw", 1004 } };
    ASSERT_EQ (targets.getNumItems(), (int) expected.size());
    for (int i = 0; i < targets.getNumItems(); ++i)
    {
        EXPECT_EQ (targets.getItemText (i), expected[(size_t) i].first);
        EXPECT_EQ (targets.getItemId (i), expected[(size_t) i].second);
    }
}

//============================================================================== picture
TEST_F (LayerFilterPaneTest, PictureOfTheFilterTabWithTwoCurves)
{
    auto layers = showLayers ({ 5, 5 });
    // Both filters are peaks, so the choosers show one name, but a boost at 400 Hz and a wider cut
    // at 4000 Hz keep the two curves apart in the picture.
    setLayerFilter (layers[0], { { ids::freq, 400.0 }, { ids::gain, 12.0 }, { ids::bw, 1.0 }, { ids::poles, 2.0 } });
    setLayerFilter (layers[1], { { ids::freq, 4000.0 }, { ids::gain, -9.0 }, { ids::bw, 2.0 }, { ids::poles, 2.0 } });
    rebind();
    soundEditor().setSelection (layerList());

    ASSERT_TRUE (page().isVisible());
    EXPECT_EQ (page().getPreview().makeCurves().size(), 2u);
    EXPECT_EQ (page().getTabTypeCombo()->getText(), "peak");
    EXPECT_EQ (page().getTypeChooser().getText(), "peak");
    // The preview is pinned to the right edge of the page: 151 wide, 56 high, starting at the top.
    EXPECT_EQ (page().getPreview().getBounds(), juce::Rectangle<int> (page().getWidth() - 151, 0, 151, 56));

    auto image = writePictures (*editor, "editor-filter-tab");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 800);

    const auto pageArea = page().getLocalBounds();
    EXPECT_TRUE (writeSnapshotPng (page().createComponentSnapshot (pageArea, true, 2.5f), "filter-tab-detail-250").existsAsFile());
}
