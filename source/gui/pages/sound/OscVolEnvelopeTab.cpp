/*
 * Edits the source, gain, pan, transient position and volume envelopes of the selected layers
 * together. At each binding the selection is sorted by node type, and the resulting
 * all-of-one-kind flags decide which layers a control edits, with which range, and whether it is
 * enabled. Property changes then come back through the listener, which adjusts the transient
 * field's range or colour or repaints the envelopes. The transient range is computed from the
 * envelope section's envelopes, so that section has to be bound first.
 */
#include "OscVolEnvelopeTab.h"

#include "gui/pages/common/LayerPropertyAccessors.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "state/Identifiers.h"
#include "state/MultiStageBezEnvVT.h"
#include "state/ranges/ParameterRangeCatalogue.h"
#include "state/ranges/ProductParameterRanges.h"

namespace ids = murl::ids;

namespace
{
constexpr double shortestTransientRangeMs = 1000.0;
// MIDI note 69 is the A at 440 Hz in standard tuning; the pitch knob resets to it while it edits
// oscpitch, instead of to the range's default.
constexpr double oscillatorResetNote = 69.0;

/** Waveforms ("osctype") in the order the chooser lists them. */
const std::pair<int, const char*> waveforms[] = { { 0, "sine" },        { 1, "triangle" },   { 3, "square" },     { 2, "saw" },
                                                  { 6, "brown noise" }, { 4, "pink noise" }, { 5, "white noise" } };
} // namespace

OscVolEnvelopeTab::OscVolEnvelopeTab (murl::PluginEditor& editor)
    : SelectionPage (editor), envelopeSection (&editor)
{
    pitchKnob.setTooltip ("The base pitch of the oscillator. For the noise types this sets the cutoff frequency of a highpass filter.");
    fineKnob.setTooltip ("Oscillator pitch fine adjustment in cents. (100 cent = 1 half step.)");
    gainKnob.setTooltip ("The gain of the oscillator/sample in dB.\n\n**Note**: For sample layers, this mirrors the gain setting on the waveform tab.");
    panKnob.setTooltip ("Where to play back this layer in the stereo panorama. \n**Note**: Only available on stereo instances.");
    for (auto* knob : { &pitchKnob, &fineKnob, &gainKnob, &panKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (*knob);
    }

    waveformChooser.setTooltip ("The waveform to be used by the oscillator.");
    waveformChooser.setEditableText (false);
    waveformChooser.setJustificationType (juce::Justification::centred);
    waveformChooser.setTextWhenNothingSelected ("osctype");
    waveformChooser.setTextWhenNoChoicesAvailable ("(no choices)");
    addAndMakeVisible (waveformChooser);

    envelopeSection.setName ("new component");
    addAndMakeVisible (envelopeSection);

    waveformLabel.setFont (murl::makeFont (13.0f));
    waveformLabel.setJustificationType (juce::Justification::centred);
    waveformLabel.setEditable (false, false, false);
    addAndMakeVisible (waveformLabel);

    transientField.setTooltip ("The transient position if transient matching is enabled using the detector latency menu.\n\n"
                               "This control turns red if the transient is too late to be compensated.");
    transientField.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    addAndMakeVisible (transientField);

    setSize (428, 216);
    // Each item carries its osctype value, independent of its place in the list: saw is listed
    // fourth but stands for 2. Reordering the table changes only the menu, while changing a number
    // changes which waveform a stored value selects.
    for (const auto& [value, text] : waveforms)
        waveformChooser.addItemForValue (text, value);
    waveformChooser.setWantsKeyboardFocus (false);
    applySchemeColours (*this);
}

OscVolEnvelopeTab::~OscVolEnvelopeTab()
{
    layers.removeListener (this);
}

OscVolEnvelopeTab::PitchBinding OscVolEnvelopeTab::pitchBindingFor (bool samplesOnly, bool inputsOnly)
{
    // Samples are tested first, so they win when both flags are set, as for an empty selection. A
    // mixed selection falls through to the synth case, even if it holds no synth layer.
    if (samplesOnly)
        return { ids::sample, ids::pitch, &pitchRange };
    if (inputsOnly)
        return { ids::input, ids::pitch, &pitchDownRange };
    return { ids::synth1, ids::oscpitch, &murl::pr::midiNote };
}

double OscVolEnvelopeTab::transientRangeEnd (const murl::MultiValueTree& volumeEnvelopes)
{
    // Starting from the lower bound also covers a selection without envelopes. Durations of 400
    // and 1500 ms give 1500, while 400 alone gives 1000.
    auto end = shortestTransientRangeMs;
    for (int i = 0; i < volumeEnvelopes.size(); ++i)
        if (const auto envelope = volumeEnvelopes.getTree (i); envelope.isValid())
            end = std::max (end, murl::MultiStageBezEnvVT (envelope).getTotalDuration());
    return end;
}

//============================================================================== binding
void OscVolEnvelopeTab::attachToMVT (const murl::MultiValueTree& selectedLayers)
{
    SelectionPage::attachToMVT (selectedLayers);
    // Stop listening while layers still refers to the old selection; once it is reassigned, the
    // page has no handle left to unregister from.
    layers.removeListener (this);
    layers = selectedLayers;
    layers.addListener (this);

    murl::MultiValueTree samples, synths, inputs;
    for (int i = 0; i < layers.size(); ++i)
    {
        const auto layer = layers.getTree (i);
        if (layer.hasType (ids::sample))
            samples.addTree (layer);
        else if (layer.hasType (ids::synth1))
            synths.addTree (layer);
        else if (layer.hasType (ids::input))
            inputs.addTree (layer);
    }
    // Two samples and one synth give counts of 2, 1 and 0 against 3, so all three flags are false.
    // An empty selection compares 0 with 0 and makes all three true.
    allSamples = samples.size() == layers.size();
    allSynths = synths.size() == layers.size();
    allInputs = inputs.size() == layers.size();

    auto* undoManager = getUndoManager();
    gainKnob.attachToMVT (layers, ids::gain, &layerGainRange, undoManager);
    gainKnob.setResetValue (layerGainRange.getDefaultValue());

    const auto pitch = pitchBindingFor (allSamples, allInputs);
    // Chosen by the binding's node type so that layers, property and range match. With two samples
    // and a synth the knob is bound to the synth alone, and is disabled below because the
    // selection is mixed.
    const auto& pitchLayers = pitch.nodeType == ids::sample ? samples : pitch.nodeType == ids::input ? inputs : synths;
    const auto oscillator = pitch.nodeType == ids::synth1;
    pitchKnob.setTooltip (oscillator ? "The base pitch (midi note) of the oscillator.\n"
                                       "For the noise types this sets the cutoff frequency of an extra noise highpass filter."
                                     : "Realtive pitch (transposition) in half-steps.\n"
                                       "**Note**: For sample layers, this mirrors the transposition setting on the waveform tab.");
    pitchKnob.attachToMVT (pitchLayers, pitch.property, pitch.range, undoManager);
    pitchKnob.setResetValue (oscillator ? oscillatorResetNote : pitch.range->getDefaultValue());
    pitchKnob.setEnabled (allSamples || allSynths || allInputs);

    fineKnob.attachToMVT (synths, ids::pitchfine, &murl::pr::fineTuneCents, undoManager);
    fineKnob.setResetValue (murl::pr::fineTuneCents.getDefaultValue());
    fineKnob.setEnabled (allSynths);

    panKnob.attachToMVT (layers, ids::pan, &panRange, undoManager);
    panKnob.setResetValue (0.0);
    panKnob.setEnabled ((int) getDataChild (ids::params)[ids::numoutch] > 1);

    // The chooser stays bound to the synth layers (none when all are samples
    // or inputs), so a disabled chooser can only show the kind it stands for.
    waveformChooser.attachToMVT (synths, ids::osctype, undoManager);
    // Written after the binding and without notification, so the word only replaces the displayed
    // text and is not taken as a choice of waveform.
    if (allSamples)
        waveformChooser.setText ("sample", juce::dontSendNotification);
    else if (allInputs)
        waveformChooser.setText ("input", juce::dontSendNotification);
    waveformChooser.setEnabled (allSynths);
    waveformLabel.setEnabled (allSynths);

    auto& envelopeEditor = envelopeSection.getEditor();
    envelopeEditor.showTransientMarkers = true;
    envelopeSection.attachToMVT (layers.getChildWithName (ids::envvol), layers, {});
    // One synth or input layer is enough to set this, even among samples.
    envelopeEditor.zeroEndLevels = synths.size() > 0 || inputs.size() > 0;

    // Needs the envelopes bound just above, and has to fill transientRange before the field below
    // is attached to it by address.
    showTransientRange();

    transientRange.setUnit ("ms");
    transientField.attachToMVT (layers, ids::transpos, &transientRange, undoManager);
    transientField.attachWithParamRange (transientField.getProxyTree(), ids::transpos, &transientRange, "trans", nullptr, 33,
                                         "Transient Position");
    transientField.setResetValue (0.0);
    const auto latencyMode = (int) getDataGrandchild (ids::trig, ids::params)[ids::latencymode];
    transientField.setVisible (latencyMode == 2 || latencyMode == 3);

    showTransientLimit (layers.getTree (0));
    resized();
}

//============================================================================== reactions
void OscVolEnvelopeTab::showTransientRange()
{
    const auto end = transientRangeEnd (envelopeSection.getEnvelopes());
    // The field refers to this range object, so the range is changed in place and the field
    // refreshed by hand, as its property has not changed. A longest envelope of 1500 ms gives -0.1
    // to 1500, with grid values at 0 and 1500.
    transientRange.setRange (-0.1f, (float) end);
    transientRange.setGridValues (false, { 0.0f, (float) end }, {}, {});
    transientField.refreshFromProperty();
}

void OscVolEnvelopeTab::showTransientLimit (const juce::ValueTree& changedLayer)
{
    const auto latencyMode = (int) getDataGrandchild (ids::trig, ids::params)[ids::latencymode];
    // A position exactly on the limit is not late, and a layer without transpos reads as 0. The
    // colour follows the one layer passed in: the first at binding, later the one whose position
    // changed.
    const auto late = (double) changedLayer[ids::transpos] > transientLimitForMode (latencyMode);
    transientField.setTextColour (getSchemeColour (late ? ids::invaliddata : ids::textmain));
}

void OscVolEnvelopeTab::multiValueTreePropertyChanged (murl::MultiValueTree&, juce::ValueTree& tree,
                                                       const juce::Identifier& property)
{
    if (property == ids::gain)
    {
        if ((bool) getDataGrandchild (ids::sampler, ids::params)[ids::showrefenv] && ! allSynths)
            envelopeSection.repaint();
    }
    else if (property == ids::duration)
    {
        // Any changed duration can alter which envelope is the longest, so the upper bound is
        // worked out again.
        showTransientRange();
    }
    else if (property == ids::transpos)
    {
        showTransientLimit (tree);
    }
}

//============================================================================== layout
void OscVolEnvelopeTab::paint (juce::Graphics& g)
{
    g.setColour (getSchemeColour (ids::backgroundtop));
    g.fillRect (0, 0, getWidth(), 56);
}

void OscVolEnvelopeTab::resized()
{
    const auto w = getWidth(), h = getHeight();
    waveformLabel.setBounds (13, 9, 80, 12);
    waveformChooser.setBounds (6, 23, 95, 18);
    int i = 0;
    for (auto* knob : { &pitchKnob, &fineKnob, &gainKnob, &panKnob })
        knob->setBounds (118 + 44 * i++, 3, 50, 50);
    // Placed from the right edge: at the initial width of 428 it starts at x 315, while the last
    // knob ends at 300. Below a width of 413 the two would overlap.
    transientField.setBounds (w - 113, 20, 86, 18);
    envelopeSection.setBounds (0, 57, w, h - 57);
}
