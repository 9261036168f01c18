/*
 * Lets the user set up and start sample recording, with a trigger pane for watching the input
 * beside a column of knobs, labels and switches. The controls are bound to two nodes: "params"
 * holds the recording settings and the record and listen states, and the "params" node under
 * "trig" holds the detector settings. The record button and the label field are also refreshed
 * from the tree by a listener, so a change made elsewhere shows here too. Text typed into the
 * label field goes the other way: it is cleaned, stored, and then read back for display.
 */
#include "RecordingTab.h"

#include "gui/pages/common/PageCaptions.h"
#include "TriggerPane.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "state/Identifiers.h"
#include "state/TextAndNumberHelpers.h"
#include "state/ranges/ParameterRangeSetup.h"
#include "state/ranges/ProductParameterRanges.h"

namespace ids = murl::ids;

// The knobs are given the addresses of these three ranges; static storage keeps the pointers valid
// for as long as a tab can exist.
const murl::ParameterRangeInt recCountLimitRange = murl::finishRange (murl::ParameterRangeInt (1, 64, {}),
                                                                      { { 1.0f, 32.0f, 64.0f }, { 8.0f, 16.0f, 24.0f, 48.0f }, {} },
                                                                      {}, 10.0f);
// The value 0 is paired with the text "off", so the lower end of this range and of the post-roll
// range stands for no extra time.
const murl::ParameterRangePower recPrerollRange = murl::finishRange (murl::ParameterRangePower (0.0f, 500.0f, "ms", 2.0f),
                                                                     { { 0.0f, 100.0f, 500.0f }, { 10.0f, 50.0f, 200.0f, 300.0f, 400.0f }, {} },
                                                                     { { 0.0f, "off" } }, 0.0f);
const murl::ParameterRangePower recPostrollRange = murl::finishRange (murl::ParameterRangePower (0.0f, 2000.0f, "ms", 2.0f),
                                                                      { { 0.0f, 500.0f, 2000.0f }, { 50.0f, 100.0f, 250.0f, 1000.0f, 1500.0f }, {} },
                                                                      { { 0.0f, "off" } }, 0.0f);

namespace
{
constexpr double prerollResetValue = 50.0, postrollResetValue = 500.0, sensitivityResetValue = 100.0;
} // namespace

// Returns the text to store for a typed label, where an empty result means "use the preset's
// name". The comparison runs on the cleaned text: with the preset "Kick", typing "Kick?" loses the
// question mark, equals the preset name and is stored as empty, while "Snare?" is stored as
// "Snare". Path separators survive the cleaning.
juce::String RecordingTab::labelToStore (const juce::String& typed, const juce::String& presetShortName)
{
    const auto text = juce::File::createLegalPathName (typed);
    return text.isNotEmpty() && text != presetShortName ? text : juce::String();
}

RecordingTab::RecordingTab (murl::PluginEditor& editor) : murl::PluginComponent (&editor)
{
    countLimitKnob.setTooltip ("Record no more than this number of samples.\nThis prevents recording (very) large numbers of samples by accident.");
    prerollKnob.setTooltip ("How long to start recording before the signal surpasses the trigger threshold. "
                            "The sample start point can later be edited in the sample editor.");
    postrollKnob.setTooltip ("How long to continue recording after signal gain falls below threshold - hyteresis. \n"
                             "The sample end point can later be edited in the waveform editor. ");
    recordButton.setButtonText ("record");
    recordButton.setTooltip ("Start **recording** samples from the plugin input. \n \nCheck trigger settings before recording.\n\n"
                             "Recorded samples all default to internal storage.");
    listenButton.setButtonText ("L");
    listenButton.setTooltip ("Input preview toogle. When enabled, the input of the plugin is played through the output.");
    windowKnob.setTooltip (detectortips::window);
    hysteresisLabel.setTooltip (detectortips::hysteresis);
    hysteresisCaption.setTooltip (detectortips::hysteresis);
    retriggerLabel.setTooltip (detectortips::retrigger);
    retriggerCaption.setTooltip (detectortips::retrigger);
    sensitivityLabel.setTooltip (detectortips::sensitivity);

    // The casts give the list a single element type, without which the loop could not deduce it.
    // The trigger pane is not in the list, as it doesn't exist yet.
    for (juce::Component* c : { static_cast<juce::Component*> (&countLimitKnob), static_cast<juce::Component*> (&prerollKnob),
                                static_cast<juce::Component*> (&postrollKnob), static_cast<juce::Component*> (&recordButton),
                                static_cast<juce::Component*> (&labelCaption), static_cast<juce::Component*> (&labelField),
                                static_cast<juce::Component*> (&listenButton), static_cast<juce::Component*> (&windowKnob),
                                static_cast<juce::Component*> (&hysteresisLabel), static_cast<juce::Component*> (&retriggerLabel),
                                static_cast<juce::Component*> (&sensitivityLabel), static_cast<juce::Component*> (&switches.analyticButton),
                                static_cast<juce::Component*> (&switches.transientButton), static_cast<juce::Component*> (&filterCaption),
                                static_cast<juce::Component*> (&hysteresisCaption), static_cast<juce::Component*> (&retriggerCaption) })
        addAndMakeVisible (c);

    for (auto* knob : { &countLimitKnob, &prerollKnob, &postrollKnob, &windowKnob })
        knob->setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    for (auto* label : { &hysteresisLabel, &retriggerLabel })
        label->setSliderStyle (juce::Slider::IncDecButtons);
    for (auto* label : { &hysteresisLabel, &retriggerLabel, &sensitivityLabel })
    {
        label->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        label->setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    }

    styleCaption (labelCaption, juce::Justification::centredRight);
    labelCaption.setBorderSize ({ 1, 0, 1, 3 });
    labelField.setFont (murl::makeFont (15.0f));
    labelField.setJustificationType (juce::Justification::centredLeft);
    // Editing starts on a single or double click, and the last argument makes a loss of focus keep
    // the typed text instead of discarding it.
    labelField.setEditable (true, true, false);
    labelField.addListener (this);
    for (auto* caption : { &filterCaption, &hysteresisCaption, &retriggerCaption })
        styleCaption (*caption);

    // Must exist before setSize below, because that calls resized(), which dereferences it. Being
    // added after the listen button, it would also cover that button without the toFront call.
    triggerPane = std::make_unique<TriggerPane> (editor);
    addAndMakeVisible (*triggerPane);
    triggerPane->setDisplayMode (2);
    listenButton.toFront (false);   // it sits over the trigger pane's top left corner
    // addAndMakeVisible has just shown this label, but it shares its place with the retrigger
    // label, so one of the two has to be hidden.
    sensitivityLabel.setVisible (false);
    setSize (428, 216);

    auto* undoManager = getUndoManager();
    params = getDataChild (ids::params);
    // A listener belongs to this particular ValueTree object, not to the shared data behind it, so
    // it has to be registered on the member and not on a temporary handle.
    params.addListener (this);
    const auto trigNode = getDataGrandchild (ids::trig, ids::params);
    trigParams.setTree (trigNode, undoManager);

    prerollKnob.attachWithParamRange (params, ids::recpreroll, &recPrerollRange, undoManager);
    prerollKnob.setResetValue (prerollResetValue);
    postrollKnob.attachWithParamRange (params, ids::recpostroll, &recPostrollRange, undoManager);
    postrollKnob.setResetValue (postrollResetValue);
    countLimitKnob.attachWithParamRange (params, ids::reccountlim, &recCountLimitRange, undoManager);
    countLimitKnob.setName ("max" + murl::thinSpace() + "num");

    // Sensitivity and retrigger level share one slot and one caption. The callback shows exactly
    // one of them: with the transient filter on, the sensitivity label and "sens"; with it off,
    // the retrigger label and "retrig".
    switches.bind (trigParams, [this] (bool transientFilterOn)
    {
        sensitivityLabel.setVisible (transientFilterOn);
        retriggerLabel.setVisible (! transientFilterOn);
        retriggerCaption.setText (transientFilterOn ? "sens" : "retrig", juce::dontSendNotification);
    });

    windowKnob.attachWithParamRange (trigNode, ids::holdtime, &holdTimeRange, undoManager);
    retriggerLabel.attachWithParamRange (trigNode, ids::retriglev, &retriggerLevelRange, "retrigger", undoManager, 0, {});
    sensitivityLabel.attachWithParamRangeUnlabelled (trigNode, ids::sensitivity, &murl::pr::percent200, undoManager);
    sensitivityLabel.setResetValue (sensitivityResetValue);
    hysteresisLabel.attachWithParamRange (trigNode, ids::hysteresis, &hysteresisRange, "hysteresis", undoManager, 0, {});
    for (auto* label : { &hysteresisLabel, &retriggerLabel, &sensitivityLabel })
        label->setValueJustification (juce::Justification::centred);

    showLabel();
    labelField.setColour (juce::Label::backgroundColourId, getSchemeColour (ids::dispbackground));
    labelField.setColour (juce::TextEditor::textColourId, getSchemeColour (ids::dispruler));
    labelField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);

    // No undo manager is passed, so starting or stopping a recording is kept out of the undo
    // history, unlike the listen switch below.
    recordButton.attachToProperty (params, ids::recinput, nullptr);
    listenButton.attachToProperty (params, ids::reclisten, undoManager);
    listenButton.setImages (murl::createSpeakerIcon (juce::Colours::black).get());
    // The button was given the text "record" above; this corrects it if the tab is opened while
    // recording is already on.
    showRecordState();

    // The individual colours below are set after this general pass so that they have the last
    // word.
    applySchemeColours (*this);
    listenButton.setColour (juce::TextButton::buttonColourId, getSchemeColour (ids::backgroundtop));
    for (auto* label : { &hysteresisLabel, &retriggerLabel, &sensitivityLabel })
        label->setTextColour (getSchemeColour (ids::textmain));
}

// Undoes both registrations made in the constructor while the label field and the tree handle
// still exist.
RecordingTab::~RecordingTab()
{
    labelField.removeListener (this);
    params.removeListener (this);
}

//============================================================================== reactions
juce::String RecordingTab::currentPresetShortName() const
{
    return murl::presetShortName (params[ids::progname].toString());
}

// Derives the button text from the stored state, not from the click, so it is also right when
// recording is stopped from elsewhere. A missing property counts as off.
void RecordingTab::showRecordState()
{
    const juce::String text ((bool) params[ids::recinput] ? "stop" : "record");
    if (recordButton.getButtonText() != text)
        recordButton.setButtonText (text);
}

// Shows the stored label or, if that is empty, the preset's short name. Suppressing the
// notification keeps this from calling labelTextChanged, which would write to the tree and call
// back here.
void RecordingTab::showLabel()
{
    const auto stored = params[ids::reclabel].toString();
    labelField.setText (stored.isNotEmpty() ? stored : currentPresetShortName(), juce::dontSendNotification);
}

void RecordingTab::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    // The listener also hears changes in nodes below "params", which may use the same property
    // names.
    if (node != params)
        return;

    if (property == ids::recinput)
        showRecordState();
    else if (property == ids::reclabel)
        showLabel();
}

void RecordingTab::labelTextChanged (juce::Label* label)
{
    if (label != &labelField)
        return;

    // With an empty label stored and the preset "Kick", typing "Kick?" stores empty again. The
    // property doesn't change, so no callback comes, and the call below is what puts "Kick" back
    // in the field.
    params.setProperty (ids::reclabel, labelToStore (labelField.getText(), currentPresetShortName()), getUndoManager());
    // An empty or unchanged label sends no change: show what is stored now.
    showLabel();
}

//============================================================================== layout
void RecordingTab::paint (juce::Graphics& g)
{
    // Fills the control column and the corner behind the label caption. At the default width of
    // 428 the column starts at 328 while the trigger pane and label field end at 327, which leaves
    // a one pixel line between them.
    g.setColour (getSchemeColour (ids::backgroundtop));
    g.fillRect (getWidth() - 100, 0, 100, getHeight());
    g.fillRect (0, getHeight() - 18, 60, 18);
}

// The column keeps to the right edge with fixed rows, but the record button hangs from the bottom.
// At the default height of 216 it starts at 176, just below the hysteresis label, which ends at
// 155 + 16 = 171; a height under 211 would make the two overlap.
void RecordingTab::resized()
{
    const auto w = getWidth(), h = getHeight();

    triggerPane->setBounds (0, 0, w - 101, h - 19);
    // Right of the trigger view's level labels (its first 10 + 15 px), never on them.
    listenButton.setBounds (28, 2, 18, 18);
    labelCaption.setBounds (0, h - 18, 60, 18);
    labelField.setBounds (60, h - 18, w - 161, 18);
    prerollKnob.setBounds (w - 101, 3, 50, 50);
    filterCaption.setBounds (w - 54, 1, 54, 16);
    switches.analyticButton.setBounds (w - 52, 16, 50, 18);
    switches.transientButton.setBounds (w - 52, 35, 50, 18);
    postrollKnob.setBounds (w - 101, 59, 50, 50);
    windowKnob.setBounds (w - 52, 59, 50, 50);
    countLimitKnob.setBounds (w - 101, 115, 50, 50);
    retriggerCaption.setBounds (w - 55, 110, 54, 16);
    retriggerLabel.setBounds (w - 54, 125, 54, 16);
    // Copied from the retrigger label, so it has to follow that label's setBounds; the swap in the
    // switches callback relies on both having the same place.
    sensitivityLabel.setBounds (retriggerLabel.getBounds());
    hysteresisCaption.setBounds (w - 54, 140, 54, 16);
    hysteresisLabel.setBounds (w - 54, 155, 54, 16);
    recordButton.setBounds (w - 90, h - 40, 80, 32);
}
