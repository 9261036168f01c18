/*
 * Edits the filter of the selected layers: type, frequency, gain, width and poles, with the filter
 * envelope below and a preview beside them. attachToMVT takes the layers and bindControls ties the
 * controls to their nodes. From then on tree notifications drive the pane: a new type goes to
 * showTypeControls, a new modulation mode to showModulationMode, and an added filter or filter
 * envelope repeats the binding. Each of the two show methods keeps its own verdict on the
 * frequency knob, which is enabled only when both agree.
 */
#include "LayerFilterPane.h"

#include "gui/pages/detector/EQPaneFilterDetails.h"
#include "dsp/filters/SoundFilterFactory.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "state/ranges/ParameterRangeCatalogue.h"

namespace ids = murl::ids;

namespace
{
// The number is the code stored in a filter node's type and given to createSoundFilter; the order
// is that of the menus, so high pass (3) stands before band pass (2). Both choosers are filled
// from this table and thus offer the same codes.
constexpr LayerFilterPane::FilterType filterPageTypes[] = {
    { 0, "off", "off" },         { 1, "low pass", "lp" },    { 3, "high pass", "hp" },
    { 2, "band pass", "bp" },    { 4, "band stop", "bstp" }, { 5, "peak", "peak" },
    { 6, "low shelf", "lshf" },  { 7, "high shelf", "hshf" }, { 8, "comb", "cmb" },
};

// Even, so it also suits the types limited to even pole counts.
constexpr double filterPageResetPoles = 4.0;
constexpr int filterPageStripHeight = 56;
constexpr int filterPagePreviewWidth = 151;

/** The filter envelope's modulation destinations, in the order offered. */
constexpr std::pair<const char*, int> filterPageEnvelopeTargets[] = { { "none", 0 }, { "f frq", 3 }, { "f gain", 5 }, { "f bw", 4 } };
} // namespace

//============================================================================== rules
std::span<const LayerFilterPane::FilterType> LayerFilterPane::filterTypes() noexcept
{
    return filterPageTypes;
}

LayerFilterPane::Controls LayerFilterPane::controlsForType (int type, bool mixed)
{
    // Layers of differing types leave all four controls enabled, since each may matter to some of
    // them, and use the plain pole range.
    if (mixed)
        return { true, true, true, true, false };

    // A filter made only to read its kind's capability mask; a type without
    // filter counts as one that has no frequency and nothing else.
    const auto filter = murl::createSoundFilter (type);
    const auto mask = filter != nullptr ? filter->getTypeCode() : (unsigned) murl::Filter::hasNoFrequency;
    const auto shown = EQPaneFilterDetails::Controls::forTypeCode (mask);
    // Filled by position, so the order must stay that of the fields in Controls.
    return { shown.frequency, shown.gain, shown.poles, shown.width, shown.evenPoles };
}

bool LayerFilterPane::modulationModeAllowsFrequency (int mode, bool mixed) noexcept
{
    // Mode 0 locks the knob, and so do layers that differ in mode; with mode 1 on all of them it
    // is free.
    return ! mixed && mode != 0;
}

//============================================================================== construction
LayerFilterPane::LayerFilterPane (murl::PluginEditor& editor)
    : SelectionPage (editor), envelopeSection (&editor), preview (editor)
{
    typeChooser.setTooltip ("Choose between various types of filters for the selected layers.");
    typeChooser.setEditableText (false);
    typeChooser.setJustificationType (juce::Justification::centred);
    typeChooser.setTextWhenNothingSelected ("FilterType");
    typeChooser.setTextWhenNoChoicesAvailable ("(no choices)");
    typeChooser.setBounds (6, 23, 80, 18);
    addAndMakeVisible (typeChooser);

    gainKnob.setTooltip ("The filter gain in decibels. The effect depends on the filter type and can be observed on the "
                         "filter frequency graph to the right.");
    polesKnob.setTooltip ("The number of poles to use for this filter. \nMore poles means a more defined shape and steeper "
                          "rolloffs. Each pole produces a rolloff of 6 dB per octave.\n\n**Note:** Symmetrical filter "
                          "shapes require an even number of poles.");
    widthKnob.setTooltip ("The filter bandwidth in octaves for supported filter types like peak/bandstop or bandpass.");
    frequencyKnob.setTooltip ("The filter center/cutoff frequency.\n\nOn layers using absolute filter frequency modulation, "
                              "this setting is disabled.");
    for (auto* knob : { &gainKnob, &polesKnob, &widthKnob, &frequencyKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (*knob);
    }
    // The four knobs stand 44 pixels apart but are 50 wide, so neighbours overlap by 6; resized()
    // places the other two at 176 and 220.
    frequencyKnob.setBounds (88, 2, 50, 50);
    gainKnob.setBounds (132, 2, 50, 50);

    envelopeSection.setName ("new component");
    addAndMakeVisible (envelopeSection);

    typeLabel.setFont (murl::makeFont (13.0f));
    typeLabel.setJustificationType (juce::Justification::centred);
    typeLabel.setEditable (false, false, false);
    typeLabel.setBounds (6, 9, 80, 12);
    addAndMakeVisible (typeLabel);

    preview.setName ("new component");
    addAndMakeVisible (preview);

    setSize (428, 216);

    for (const auto& type : filterPageTypes)
        typeChooser.addItemForValue (type.name, type.value);
    typeChooser.setWantsKeyboardFocus (false);

    // The combo is emptied first, so that it ends up with the four targets of this page alone.
    envelopeSection.getTargetCombo().clear (juce::dontSendNotification);
    for (const auto& [text, code] : filterPageEnvelopeTargets)
        envelopeSection.addTargetItem (text, code);

    applySchemeColours (*this);
}

LayerFilterPane::~LayerFilterPane()
{
    boundLayers.removeListener (this);
    modulationNodes.removeListener (this);
}

// The chooser belongs to the caller; only its pointer is kept. It is filled here but bound to the
// layers by the next bindControls, so it has to be handed over before attachToMVT to follow those
// layers.
void LayerFilterPane::setTabTypeCombo (TypeChooser* chooser)
{
    tabTypeChooser = chooser;
    if (chooser == nullptr)
        return;

    chooser->clear (juce::dontSendNotification);
    chooser->setEditableText (false);
    chooser->setJustificationType (juce::Justification::centred);
    chooser->setTextWhenNothingSelected ("Type");
    for (const auto& type : filterPageTypes)
        chooser->addItemForValue (type.shortName, type.value);
    chooser->setWantsKeyboardFocus (false);
}

//============================================================================== binding
void LayerFilterPane::attachToMVT (const murl::MultiValueTree& layers)
{
    // The held list keeps its listener registrations across the assignment.
    SelectionPage::attachToMVT (layers);
    boundLayers.addListener (this);
    bindControls();
}

// The filter nodes are fetched first because the knobs, choosers and preview bind to them, and
// showTypeControls comes last to set the enabled states from their type. The poles knob is not
// bound here: its range depends on the type, so showTypeControls does that.
void LayerFilterPane::bindControls()
{
    auto* undoManager = getUndoManager();
    filterNodes = boundLayers.getChildWithName (ids::filter);
    bindFrequencyKnob();

    modulationNodes.removeListener (this);
    modulationNodes = boundLayers.getChildWithName (ids::modlist);
    modulationNodes.addListener (this);
    showModulationMode();

    widthKnob.attachToMVT (filterNodes, ids::bw, &murl::pr::bandwidthOct8, undoManager);
    gainKnob.attachToMVT (filterNodes, ids::gain, &murl::pr::gainDb40, undoManager);

    typeChooser.attachToMVT (filterNodes, ids::type, undoManager);
    if (tabTypeChooser != nullptr)
        tabTypeChooser->attachToMVT (filterNodes, ids::type, undoManager);

    envelopeSection.attachToMVT (boundLayers.getChildWithName (ids::envfilter), boundLayers,
                                 boundLayers.getChildWithName (ids::envvol));
    preview.setFilters (filterNodes);
    showTypeControls();
}

void LayerFilterPane::bindFrequencyKnob()
{
    // Read afresh each time: preparing may narrow the range's top (its
    // listeners would be called on the preparing thread).
    auto* processor = getProcessor();
    // Without a processor there is no range, and the knob keeps whatever binding it had.
    const murl::ParameterRange* range = processor != nullptr ? &processor->getFrequencyRange() : nullptr;
    if (range == nullptr)
        return;

    frequencyKnob.attachToMVT (filterNodes, ids::freq, range, getUndoManager());
}

//============================================================================== reactions
void LayerFilterPane::showTypeControls()
{
    // getProperty sets mixed when the selected filters differ in type, and controlsForType then
    // ignores the value.
    auto mixed = false;
    const auto type = filterNodes.getProperty (ids::type, mixed);
    const auto controls = controlsForType ((int) type, mixed);

    gainKnob.setEnabled (controls.gain);
    polesKnob.setEnabled (controls.poles);
    widthKnob.setEnabled (controls.width);
    typeAllowsFrequency = controls.frequency;
    frequencyKnob.setEnabled (typeAllowsFrequency && modeAllowsFrequency);

    // The casts give both arms of the conditional one pointer type. The knob is bound again at
    // each type change, as that is what swaps its range.
    const murl::ParameterRange* poleCounts = controls.evenPoles ? static_cast<const murl::ParameterRange*> (&murl::pr::polesEven)
                                                                : static_cast<const murl::ParameterRange*> (&murl::pr::poles);
    polesKnob.attachToMVT (filterNodes, ids::poles, poleCounts, getUndoManager());
    polesKnob.setResetValue (filterPageResetPoles);
}

void LayerFilterPane::showModulationMode()
{
    auto mixed = false;
    const auto mode = modulationNodes.getProperty (ids::filtermodmode, mixed);
    modeAllowsFrequency = modulationModeAllowsFrequency ((int) mode, mixed);
    // Type and mode can change independently, so the last verdict on the type is combined with the
    // new mode. The dash stands only for a lock by the mode; a type without frequency disables the
    // knob but sets no dash.
    frequencyKnob.setEnabled (typeAllowsFrequency && modeAllowsFrequency);
    frequencyKnob.setFixedValueText (modeAllowsFrequency ? juce::String() : juce::String ("-"));
    if (modeAllowsFrequency)
        bindFrequencyKnob();
}

// Comparing addresses tells which of the two lists reports. The node check is needed because other
// nodes below a layer may have a property of the same name.
void LayerFilterPane::multiValueTreePropertyChanged (murl::MultiValueTree& list, juce::ValueTree& node,
                                                     const juce::Identifier& property)
{
    // The held layers report changes below them (their filters); the
    // modulation list reports its modes itself.
    if (&list == &boundLayers && property == ids::type && node.hasType (ids::filter))
        showTypeControls();
    else if (&list == &modulationNodes && property == ids::filtermodmode)
        showModulationMode();
}

void LayerFilterPane::multiValueTreeChildAdded (murl::MultiValueTree& list, juce::ValueTree&, juce::ValueTree& child)
{
    // A layer that got its filter or its filter envelope is bound again. The
    // held layers are the same, so their list is kept: assigning it would
    // destroy the node handle whose listener call is running.
    if (&list == &boundLayers && (child.hasType (ids::filter) || child.hasType (ids::envfilter)))
        bindControls();
}

//============================================================================== layout
void LayerFilterPane::paint (juce::Graphics& g)
{
    // At a width of 428 the strip ends at 276 and the preview starts at 277, which leaves a gap of
    // one pixel.
    g.setColour (getSchemeColour (ids::backgroundtop));
    g.fillRect (0, 0, getWidth() - (filterPagePreviewWidth + 1), filterPageStripHeight);
}

void LayerFilterPane::resized()
{
    const auto w = getWidth(), h = getHeight();
    polesKnob.setBounds (176, 2, 50, 50);
    widthKnob.setBounds (220, 2, 50, 50);
    // One pixel stays free under the strip as well: at a height of 216 the section starts at 57
    // and is 159 high.
    envelopeSection.setBounds (0, filterPageStripHeight + 1, w, h - (filterPageStripHeight + 1));
    preview.setBounds (w - filterPagePreviewWidth, 0, filterPagePreviewWidth, filterPageStripHeight);
}
