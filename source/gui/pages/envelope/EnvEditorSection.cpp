/*
 * Surrounds the envelope editor with the controls for a selection of envelopes, which may differ
 * from each other. attachToMVT() binds everything to the trees and then calls the change handlers
 * by hand, so the first display takes the same path as later changes. Edits travel from a control
 * into the trees, and the listeners bring the stored values back to the controls without a new
 * notification. Whether the target combo has items decides the layout: resized() works this out,
 * and addTargetItem() runs it again for the first item.
 */
#include "EnvEditorSection.h"

#include "gui/pages/common/LayerPropertyAccessors.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "state/Identifiers.h"
#include "state/TreeHelpers.h"
#include "state/TextAndNumberHelpers.h"

namespace ids = murl::ids;

namespace
{
// A ComboBox reserves id 0 for "nothing selected", but 0 is also a target code. Shifted, code 0
// becomes id 1000 and code 5 becomes 1005; an empty selection turns back into -1000, which
// comboBoxChanged() ignores.
constexpr int targetItemOffset = 1000;
// Divided by the editor's reference length to give the range bar's smallest width: 4 of 400 ms is
// 0.01 of the bar.
constexpr double smallestVisibleSpanMs = 4.0;

const char* const timeReferenceTip = "The time reference of the envelope.\n**abs**: Absolute time.\n"
                                     "**smp**: Move time with sample playback (higher pitch = faster env).";

/** A plus of two 4 px bars, rounded, in the button content colour. */
std::unique_ptr<juce::DrawablePath> createPlusIcon (juce::Colour colour)
{
    juce::Path plus;
    // Both bars lie in a 20 x 20 square and cross at 8 .. 12. A Path fills by the non-zero winding
    // rule unless told otherwise, so the crossing stays solid.
    plus.addRoundedRectangle (0.0f, 8.0f, 20.0f, 4.0f, 1.5f);
    plus.addRoundedRectangle (8.0f, 0.0f, 4.0f, 20.0f, 1.5f);
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (plus);
    icon->setFill (colour);
    return icon;
}

/** The section's labels are one line of 12 px in narrow places: a trailing
    line feed in their texts would push the text up and clip it, so it is
    left out, and they keep only a pixel of border. */
void styleSectionLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (murl::makeFont (13.0f));
    label.setBorderSize ({ 0, 1, 0, 1 });
    label.setEditable (false, false, false);
    label.setJustificationType (justification);
}
} // namespace

EnvEditorSection::EnvEditorSection (murl::PluginEditor* editorFrame)
    : murl::PluginComponent (editorFrame), editor (editorFrame)
{
    editor.setName ("new component");
    addAndMakeVisible (editor);

    rangeBar.setSliderStyle (juce::Slider::TwoValueHorizontal);
    rangeBar.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    rangeBar.activeHandleColour = getSchemeColour (ids::scrollbarhandleselected);
    rangeBar.handleColour = getSchemeColour (ids::scrollbarhandle);
    rangeBar.trackColour = getSchemeColour (ids::scrollbarrail);
    rangeBar.addListener (this);
    addAndMakeVisible (rangeBar);

    menuButton.setButtonText (juce::translate ("="));
    menuButton.setImages (murl::createMenuIcon (getSchemeColour (ids::buttoncontent)).get());
    menuButton.setTriggeredOnMouseDown (true);
    menuButton.setTooltip (juce::translate ("Click to show a menu with some actions to perform on the envelope points and sections. \n"
                                            "It also contains some standard envelope presets."));
    menuButton.onClick = [this] { editor.contextMenu (&menuButton, {}); };
    addAndMakeVisible (menuButton);

    rangeKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    rangeKnob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    rangeKnob.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    rangeKnob.setTooltip (juce::translate ("The maximum amount of modulation the envelope can generate.\n"
                                           "The direction depends on the polarity setting below."));
    addAndMakeVisible (rangeKnob);

    const auto targetTip = juce::translate ("The modulation target of the envelope.");
    targetCombo.setEditableText (false);
    targetCombo.setJustificationType (juce::Justification::centred);
    // Shown while no item is selected; it does not select a target.
    targetCombo.setTextWhenNothingSelected (juce::translate ("Filt Freq"));
    targetCombo.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    // A click on the combo leaves it without the keyboard focus, so that keys can keep reaching
    // the editor through keyPressed().
    targetCombo.setWantsKeyboardFocus (false);
    targetCombo.setTooltip (targetTip);
    targetCombo.addListener (this);
    addAndMakeVisible (targetCombo);
    styleSectionLabel (targetLabel, "target", juce::Justification::centred);
    targetLabel.setTooltip (targetTip);
    addAndMakeVisible (targetLabel);

    const auto content = getSchemeColour (ids::buttoncontent);
    positiveButton.setButtonText (juce::translate ("+"));
    // The icon is a temporary and is destroyed at the end of this statement.
    positiveButton.setImages (createPlusIcon (content).get());
    positiveButton.setImageMargin (2.0f);
    positiveButton.setTooltip (juce::translate ("Add a positive offset to the envelope modulation target."));
    // The three polarity buttons form one row: the outer two are joined on their inner side, the
    // middle one on both.
    positiveButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    negativeButton.setButtonText (juce::translate ("-"));
    negativeButton.setImages (murl::createMinusIcon (content).get());
    negativeButton.setImageMargin (2.0f);
    negativeButton.setTooltip (juce::translate ("Add a negative offset to the envelope modulation target."));
    negativeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    // juce::String expects plain ASCII from a bare char pointer, so the sign is passed explicitly
    // as UTF-8.
    bipolarButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")));
    bipolarButton.setImages (murl::createPlusMinusIcon (content).get());
    bipolarButton.setImageMargin (1.0f);
    bipolarButton.setTooltip (juce::translate ("Add a bipolar offset to the envelope modulation target."));
    bipolarButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    for (auto* button : { &positiveButton, &negativeButton, &bipolarButton })
        addAndMakeVisible (*button);

    const auto thinSpace = murl::thinSpace();
    numbersButton.setButtonText ("1" + thinSpace + "2" + thinSpace + "3");
    numbersButton.setTooltip (juce::translate ("Show point and section numbers relevant to envelope modulation ranges on the modulation tab."));
    referenceButton.setButtonText (juce::translate ("ref"));
    referenceButton.setTooltip (juce::translate ("Display the sample/volume envelope as a reference behind the envelope."));
    for (auto* button : { &numbersButton, &referenceButton })
    {
        // These two are independent switches that flip on a click; attachToMVT() ties their state
        // to stored properties. The polarity and time buttons get no such setting here, as they
        // are choices within a group.
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }

    absButton.setButtonText (juce::translate ("abs"));
    absButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    smpButton.setButtonText (juce::translate ("smp"));
    smpButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    for (auto* button : { &absButton, &smpButton })
    {
        button->setTooltip (juce::translate (timeReferenceTip));
        addAndMakeVisible (*button);
    }

    styleSectionLabel (polarityLabel, "polarity", juce::Justification::centred);
    styleSectionLabel (timeLabel, "time", juce::Justification::centred);
    timeLabel.setTooltip (juce::translate (timeReferenceTip));
    styleSectionLabel (timeLabelBottom, "time", juce::Justification::centredRight);
    for (auto* label : { &polarityLabel, &timeLabel, &timeLabelBottom })
        addAndMakeVisible (*label);

    // The combo is empty when setSize() runs resized(), so the section starts in the layout
    // without target controls.
    targetCombo.clear (juce::dontSendNotification);
    setSize (400, 200);
    applySchemeColours (*this);
    // Follows applySchemeColours() so that the transparent background is the last colour set on
    // the menu button.
    menuButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    // The number is the button's value within its group, and attachToMVT() later binds the group
    // to "pol" or "pitchtrack". Changing a number would change what existing envelopes show.
    polarityButtons.addButton (positiveButton, 0);
    polarityButtons.addButton (negativeButton, 1);
    polarityButtons.addButton (bipolarButton, 2);
    timeReferenceButtons.addButton (absButton, 0);
    timeReferenceButtons.addButton (smpButton, 1);
    setWantsKeyboardFocus (true);
}

// The listeners are taken off while all members still exist, so that none of them can call into a
// section that is partly destroyed.
EnvEditorSection::~EnvEditorSection()
{
    rangeBar.removeListener (this);
    targetCombo.removeListener (this);
    envelopes.removeListener (this);
    samplerParams.removeListener (this);
}

//============================================================================== binding
void EnvEditorSection::attachToMVT (const murl::MultiValueTree& newEnvelopes, const murl::MultiValueTree& layers,
                                    const murl::MultiValueTree& referenceVolumeEnvelopes)
{
    envelopes = newEnvelopes;
    envelopes.addListener (this);

    // Taken off before the tree is replaced: a ValueTree that still has listeners tells them of a
    // redirection when it is assigned other data.
    samplerParams.removeListener (this);
    samplerParams = getDataGrandchild (ids::sampler, ids::params);
    samplerParams.addListener (this);
    // Needs no listener of its own, because a ValueTree also reports changes in its children:
    // edits of the range arrive through samplerParams.
    visibleRange = samplerParams.getChildWithName (ids::visrange);

    // Comes before the handler calls below, which read the editor's reference length and set its
    // display flags.
    editor.attachToMVT (envelopes, layers, referenceVolumeEnvelopes, visibleRange);

    // Listeners hear only of later changes, so the current target is shown by calling the handler
    // directly. Without envelopes the tree is invalid, which does no harm because the handler does
    // not use that argument.
    auto first = envelopes.size() > 0 ? envelopes.getTree (0) : juce::ValueTree();
    multiValueTreePropertyChanged (envelopes, first, ids::target);

    // One call is enough for both ends, since the handler reads minimum and maximum whichever of
    // them is named.
    if (visibleRange.isValid())
        valueTreePropertyChanged (visibleRange, ids::min);

    auto* undoManager = getUndoManager();
    // The toggle state and the property now share one Value: a click writes the property with the
    // undo manager, and a change of the property flips the button. The two handler calls below
    // pass the stored flags on to the editor.
    numbersButton.getToggleStateValue().referTo (samplerParams.getPropertyAsValue (ids::showenvnumbers, undoManager));
    referenceButton.getToggleStateValue().referTo (samplerParams.getPropertyAsValue (ids::showrefenv, undoManager));
    valueTreePropertyChanged (samplerParams, ids::showenvnumbers);
    valueTreePropertyChanged (samplerParams, ids::showrefenv);

    polarityButtons.attachToMVT (envelopes, ids::pol, undoManager);
    timeReferenceButtons.attachToMVT (envelopes, ids::pitchtrack, undoManager);

    // The layers' kinds decide whether the time reference applies: it moves
    // time with sample playback, so only sample layers have a use for it.
    const auto parents = envelopes.getParent();
    // No parents, or an invalid one among them, counts as mixed. Two sample layers are not mixed;
    // a sample layer next to a layer of another type is, and the loop stops at that first
    // difference.
    mixedLayers = parents.size() == 0 || ! parents.areAllValid();
    firstLayerType = parents.size() > 0 ? parents.getTree (0).getType() : juce::Identifier();
    for (int i = 1; i < parents.size() && ! mixedLayers; ++i)
        mixedLayers = parents.getTree (i).getType() != firstLayerType;

    // Has to follow the lines above, because the layout asks timeRelevant() and
    // showTimeReference(), which use both results.
    resized();
}

void EnvEditorSection::addTargetItem (const juce::String& text, int targetCode)
{
    // A ComboBox accepts neither an empty text nor id 0, and the code -1000 would become id 0.
    if (text.isEmpty() || targetCode == -targetItemOffset)
        return;

    targetCombo.addItem (text, targetCode + targetItemOffset);
    // Only the first item switches the layout to the one with target controls; further items leave
    // it as it is.
    if (targetCombo.getNumItems() == 1)
        resized();
}

bool EnvEditorSection::timeRelevant() const
{
    // A mixed selection counts as relevant, so the time reference stays visible, but
    // showTimeReference() disables it.
    return mixedLayers || firstLayerType == ids::sample;
}

void EnvEditorSection::showTimeReference()
{
    // The same caption exists twice, in the right column and in the bottom row, and at most one of
    // them is visible. It depends on hasTargets, so resized() sets that flag before it calls this.
    auto& label = hasTargets ? timeLabel : timeLabelBottom;
    const auto shown = timeRelevant();
    timeReferenceButtons.visible = shown;
    timeReferenceButtons.enabled = ! mixedLayers;
    timeReferenceButtons.updateButtonStates();
    label.setEnabled (! mixedLayers);
    timeLabel.setVisible (hasTargets && shown);
    timeLabelBottom.setVisible (! hasTargets && shown);
}

//============================================================================== reactions
double EnvEditorSection::convertAmount (double amount, const murl::ParameterRange& from, const murl::ParameterRange& to)
{
    // Keeps the position within the range rather than the number: between linear ranges 0 .. 100
    // and 0 .. 10, an amount of 25 becomes 0.25 and then 2.5. An amount of 150 stops at the upper
    // end and gives 10, and a position that is not a number gives the start of the new range.
    auto relative = (double) from.convertTo0to1 ((float) amount);
    relative = std::isnan (relative) ? 0.0 : juce::jlimit (0.0, 1.0, relative);
    return (double) to.convertFrom0to1 ((float) relative);
}

void EnvEditorSection::multiValueTreePropertyChanged (murl::MultiValueTree& selection, juce::ValueTree&,
                                                      const juce::Identifier& property)
{
    if (property != ids::target)
        return;

    auto mixed = false;
    const auto target = (int) selection.getProperty (ids::target, mixed);
    // The text matches no target, so the combo is left without a selected id. No notification is
    // sent here or below, as comboBoxChanged() would otherwise write the shown target back into
    // the envelopes.
    if (mixed)
        targetCombo.setText ("...", juce::dontSendNotification);
    else
        targetCombo.setSelectedId (target + targetItemOffset, juce::dontSendNotification);

    targetRange = getModulationTargetRange (target, false);
    rangeKnob.setVisible (hasTargets);
    // Code 0 and a mixed selection leave the knob visible but disabled.
    rangeKnob.setEnabled (target != 0 && ! mixed);
    // Attached again on each target change, because the knob's range belongs to the target.
    rangeKnob.attachToMVT (envelopes, ids::modfactn, targetRange, getUndoManager());
    if (targetRange != nullptr)
        rangeKnob.setArcOriginFromRange (*targetRange);
}

void EnvEditorSection::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo != &targetCombo)
        return;

    // An empty selection gives 0 - 1000 = -1000 and ends here, as does an item added with a
    // negative code.
    const auto target = targetCombo.getSelectedId() - targetItemOffset;
    if (target < 0)
        return;

    auto* undoManager = getUndoManager();
    // The amounts are converted before the target is written: each envelope's old target is still
    // needed to find the range its amount was made for.
    if (const auto* newRange = getModulationTargetRange (target, false))
    {
        for (int i = 0; i < envelopes.size(); ++i)
        {
            auto envelope = envelopes.getTree (i);
            // Looked up for each envelope, since a mixed selection can come from several ranges.
            // Targets that share one range object keep their amounts untouched.
            const auto* oldRange = getModulationTargetRange ((int) envelope.getProperty (ids::target, 0), false);
            if (oldRange != nullptr && oldRange != newRange)
            {
                const auto amount = (double) envelope.getProperty (ids::modfactn, 1.0);
                envelope.setProperty (ids::modfactn, convertAmount (amount, *oldRange, *newRange), undoManager);
            }
        }
    }

    envelopes.setProperty (ids::target, target, undoManager);
}

void EnvEditorSection::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &rangeBar || ! visibleRange.isValid())
        return;

    // The bar announces its drags asynchronously, after it has forgotten
    // which part was dragged: an end is written when it moved, so a thumb
    // writes its own end and the body both.
    const auto length = editor.referenceLength;
    // The bar works in shares of the reference length: 0.25 of 2000 ms is 500 ms. Both ends are
    // read before anything is written, because the first write runs valueTreePropertyChanged(),
    // which sets the bar back to the stored values and would lose the new maximum.
    const auto minimum = rangeBar.getMinValue() * length, maximum = rangeBar.getMaxValue() * length;
    // The tolerance absorbs the rounding of dividing by the length and multiplying again; an exact
    // comparison could write an end that nobody moved.
    const auto moved = [] (double stored, double shown) { return std::abs (stored - shown) > 1.0e-6; };
    const auto minimumMoved = moved ((double) visibleRange[ids::min], minimum);
    const auto maximumMoved = moved ((double) visibleRange[ids::max], maximum);
    auto* undoManager = getUndoManager();
    if (minimumMoved)
        visibleRange.setProperty (ids::min, minimum, undoManager);
    if (maximumMoved)
        visibleRange.setProperty (ids::max, maximum, undoManager);
}

void EnvEditorSection::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Checks the parent too, so that only the range directly under the sampler parameters moves
    // the bar.
    if (tree.hasType (ids::visrange) && tree.getParent() == samplerParams)
    {
        const auto length = editor.referenceLength;
        // Sent without notification, or the bar would report the stored values back as a drag.
        rangeBar.setMinAndMaxValues ((double) tree[ids::min] / length, (double) tree[ids::max] / length, juce::dontSendNotification);
        rangeBar.minWidth = murl::GrabRangeSlider::limitMinWidth ((float) (smallestVisibleSpanMs / length));
        rangeBar.repaint();
        return;
    }

    // Changes deeper in the tree arrive here as well and have no effect on the flags.
    if (tree != samplerParams)
        return;

    // Repaints only on a real change, so the direct calls from attachToMVT() cost nothing when the
    // flag already fits.
    const auto update = [this] (bool& flag, bool value)
    {
        if (flag != value)
        {
            flag = value;
            editor.repaint();
        }
    };
    if (property == ids::showenvnumbers)
        update (editor.showNumbers, (bool) tree[ids::showenvnumbers]);
    else if (property == ids::showrefenv)
        update (editor.showReference, (bool) tree[ids::showrefenv]);
}

bool EnvEditorSection::keyPressed (const juce::KeyPress& key)
{
    // The editor's answer is passed on: with false, the key travels further up to the parent
    // components.
    return editor.keyPressed (key);
}

//============================================================================== layout
void EnvEditorSection::resized()
{
    // Places everything for the layout with a 59 px target column first; the block at the end
    // overrides this when there are no targets. At 400 x 200 the editor gets 341 x 180.
    const auto w = getWidth(), h = getHeight();
    editor.setBounds (0, 0, w - 59, h - 20);
    const auto y = h - 18;
    menuButton.setBounds (2, y, 16, 16);
    numbersButton.setBounds (20, y, 28, 16);
    referenceButton.setBounds (50, y, 24, 16);
    rangeBar.setBounds (76, h - 15, w - 140, 10);
    timeLabelBottom.setBounds (w - 82, h - 16, 32, 12);
    targetLabel.setBounds (w - 56, 2, 54, 12);
    targetCombo.setBounds (w - 53, 16, 48, 16);
    rangeKnob.setBounds (w - 54, 38, 50, 50);
    polarityLabel.setBounds (w - 56, 91, 54, 12);
    positiveButton.setBounds (w - 54, 105, 16, 16);
    negativeButton.setBounds (w - 38, 105, 16, 16);
    bipolarButton.setBounds (w - 22, 105, 16, 16);
    timeLabel.setBounds (w - 56, h - 35, 54, 12);
    absButton.setBounds (w - 53, h - 22, 24, 16);
    smpButton.setBounds (w - 29, h - 22, 24, 16);

    // Must be known before the visibility and the time reference are set below, as both follow it.
    hasTargets = targetCombo.getNumItems() > 0;
    for (juce::Component* c : { (juce::Component*) &rangeKnob, (juce::Component*) &targetLabel, (juce::Component*) &targetCombo,
                                (juce::Component*) &polarityLabel })
        c->setVisible (hasTargets);
    polarityButtons.visible = hasTargets;
    polarityButtons.updateButtonStates();

    showTimeReference();

    if (! hasTargets)
    {
        // Without the column the time buttons move down by 4 px into the bottom row, level with
        // the menu button, and the editor takes the full width.
        absButton.setBounds (w - 53, h - 18, 24, 16);
        smpButton.setBounds (w - 29, h - 18, 24, 16);
        editor.setBounds (0, 0, w, h - 20);
        const auto x = rangeBar.getX();
        // Leaves 80 px for the time label and buttons when they are shown: at a width of 400 the
        // bar gets 400 - 76 - 80 = 244 px, otherwise 322. Below a section width of 156 the first
        // result would be negative, so it becomes 0.
        const auto width = timeRelevant() ? (w - x - 2 < 78 ? 0 : w - x - 80) : w - x - 2;
        rangeBar.setBounds (x, rangeBar.getY(), width, rangeBar.getHeight());
    }
}

void EnvEditorSection::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (hasTargets)
    {
        g.setColour (getSchemeColour (ids::backgroundbottom));
        // The two fills that follow cover this strip except for the single column at w - 59, which
        // remains as a dividing line between editor and controls. At a width of 400 that is x =
        // 341.
        g.fillRect (w - 68, 0, 16, h);
        g.setColour (getSchemeColour (ids::backgroundtop));
        g.fillRect (w - 58, 0, 58, h);
        g.fillRect (0, 0, w - 59, h);
    }
    else
    {
        g.fillAll (getSchemeColour (ids::backgroundtop));
    }
}
