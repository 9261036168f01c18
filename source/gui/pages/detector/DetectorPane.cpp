/*
 * Builds the detector page and binds its controls to the "params" node of "trig". The constructor
 * creates the two panes first, then prepares the column's controls, points trigParams at the node,
 * binds the switches and finally attaches the knobs, the value label and the latency box. After
 * that the controls work on the node by themselves, and the page's own code is left with swapping
 * two knobs, painting the column and laying out.
 */
#include "DetectorPane.h"

#include "gui/pages/common/PageCaptions.h"
#include "TriggerPane.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "state/Identifiers.h"
#include "state/ranges/ProductParameterRanges.h"

namespace ids = murl::ids;

namespace
{
// Given to the matching controls through setControlParameterIndex in the constructor; the window
// knob and the latency box get none.
constexpr int retriggerParameterIndex = 5, sensitivityParameterIndex = 11, hysteresisParameterIndex = 4;
} // namespace

DetectorPane::DetectorPane (murl::PluginEditor& editor) : murl::PluginComponent (&editor)
{
    eqPane = std::make_unique<EQPane> (&editor);
    addAndMakeVisible (*eqPane);
    triggerPane = std::make_unique<TriggerPane> (editor);
    addAndMakeVisible (*triggerPane);

    for (auto* caption : { &latencyCaption, &filterCaption, &hysteresisCaption })
    {
        styleCaption (*caption);
        addAndMakeVisible (*caption);
    }

    latencyBox.setEditableText (false);
    latencyBox.setJustificationType (juce::Justification::centred);
    latencyBox.setTextWhenNothingSelected ("..");
    latencyBox.setTextWhenNoChoicesAvailable ("(no choices)");
    latencyBox.setTooltip ("Set the **latency** reported to the host application. Depending on the amount of latency, you get\n"
                           "cleaner transients and/or the ability to match transient positions.\n\n"
                           "**none** - (0ms latency) attacks might be corrected.\n\n"
                           "**live** - (2ms latency) clean detection for realtime usage.\n\n"
                           "**mix** - (25ms latency) mixdown mode, 5ms for detection and 20ms to adjust transient positions.\n\n"
                           "**huge** - (500ms latency) special fx mode, 10ms for detection and 490ms to adjust transient positions.");
    addAndMakeVisible (latencyBox);

    addAndMakeVisible (switches.analyticButton);
    addAndMakeVisible (switches.transientButton);

    for (auto* knob : { &windowKnob, &retriggerKnob, &sensitivityKnob })
    {
        knob->setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (*knob);
    }
    // The loop above made it visible. It shares its place with the retrigger knob, so one of the
    // two has to be hidden.
    sensitivityKnob.setVisible (false);
    windowKnob.setTooltip (detectortips::window);
    retriggerKnob.setTooltip (detectortips::retrigger);
    sensitivityKnob.setTooltip (detectortips::sensitivity);
    hysteresisCaption.setTooltip (detectortips::hysteresis);
    hysteresisValue.setTooltip (detectortips::hysteresis);
    addAndMakeVisible (hysteresisValue);

    auto* undoManager = getUndoManager();
    const auto node = getDataGrandchild (ids::trig, ids::params);
    // trigParams must point at the node before switches.bind registers its callbacks on it.
    trigParams.setTree (node, undoManager);

    triggerPane->setDisplayMode (0);

    // The callback runs during bind, so the right knob of the pair shows from the start. It
    // captures this page, which owns both the switches and trigParams.
    switches.bind (trigParams, [this] (bool transientFilterOn)
    {
        sensitivityKnob.setVisible (transientFilterOn);
        retriggerKnob.setVisible (! transientFilterOn);
    });

    // Sizing calls resized(), which dereferences both panes, so they have to exist by now.
    setSize (610, 240);

    windowKnob.attachWithParamRange (node, ids::holdtime, &holdTimeRange, undoManager);
    retriggerKnob.attachWithParamRange (node, ids::retriglev, &retriggerLevelRange, undoManager);
    murl::setControlParameterIndex (retriggerKnob, retriggerParameterIndex);
    sensitivityKnob.attachWithParamRange (node, ids::sensitivity, &murl::pr::percent200, undoManager);
    sensitivityKnob.setResetValue (100.0);
    murl::setControlParameterIndex (sensitivityKnob, sensitivityParameterIndex);
    hysteresisValue.attachWithParamRange (node, ids::hysteresis, &hysteresisRange, "hysteresis", undoManager, 0, {});
    hysteresisValue.setValueJustification (juce::Justification::centred);
    murl::setControlParameterIndex (hysteresisValue, hysteresisParameterIndex);
    hysteresisValue.setTextColour (getSchemeColour (ids::textmain));

    // Each item carries the mode number stored in "latencymode", so 2 stands for "mix".
    for (const auto& [text, value] : { std::pair { "none", 0 }, { "live", 1 }, { "mix", 2 }, { "huge", 3 } })
        latencyBox.addItemForValue (text, value);
    latencyBox.attachWithParamRange (node, ids::latencymode, nullptr, undoManager);
    // Copied from the box so that both show one text; the box's tooltip must be set before this.
    latencyCaption.setTooltip (latencyBox.getTooltip());

    // Comes last, when the page's child controls have been added.
    applySchemeColours (*this);
}

// Defined here because the header only forward-declares TriggerPane, and deleting it through
// unique_ptr needs the complete type.
DetectorPane::~DetectorPane() = default;

void DetectorPane::paint (juce::Graphics& g)
{
    g.setColour (getSchemeColour (ids::backgroundtop));
    // Fills the column behind the settings; the two panes paint their own areas.
    g.fillRect (getWidth() - columnWidth, 0, columnWidth, getHeight());
}

void DetectorPane::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto eq = eqArea (getLocalBounds());
    eqPane->setBounds (eq);

    // The 276 is made up of the EQ pane's 220, the column's 54 and a one-pixel gap on either side
    // of the trigger pane. At a width of 610 the EQ pane covers 0 to 220, the trigger pane 221 to
    // 555, and the column starts at 556.
    triggerPane->setBounds (eq.getRight() + 1, 0, w - 276, h);
    latencyCaption.setBounds (w - 54, 1, 54, 16);
    latencyBox.setBounds (w - 51, 17, 48, 15);
    filterCaption.setBounds (w - 54, 39, 54, 16);
    switches.analyticButton.setBounds (w - 52, 54, 50, 16);
    switches.transientButton.setBounds (w - 52, 71, 50, 16);
    windowKnob.setBounds (w - 52, 98, 50, 50);
    retriggerKnob.setBounds (w - 52, 154, 50, 50);
    // Same place as the retrigger knob, since the two take turns being visible.
    sensitivityKnob.setBounds (retriggerKnob.getBounds());
    // The hysteresis pair hangs from the bottom edge while the controls above count from the top.
    // At a height of 240 the caption starts at 206, two pixels below the knob's end at 204.
    hysteresisCaption.setBounds (w - 54, h - 34, 54, 16);
    hysteresisValue.setBounds (w - 54, h - 19, 54, 16);
}
