/*
 * Edits the level, pitch and filter modulation of the selected layers, above a scrolling strip of
 * rules. attachToMVT derives the layers' "modlist" nodes and binds the knobs and the rule strip to
 * them; it runs again when a list or rule comes or goes and when visibility changes. The source
 * combos and mode buttons are handled here instead: their callbacks write to the trees, and the
 * property listener shows what the trees then hold. Switching the filter mode also converts the
 * stored minimum and maximum, because the modes use different ranges.
 */
#include "ModulationTab.h"

#include "gui/pages/envelope/EnvEditorSection.h"
#include "ModulationCodes.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "state/ranges/ParameterRangeCatalogue.h"

namespace ids = murl::ids;

namespace
{
// Used by both paint and resized, so that the painted upper area and the rule strip stay in step.
constexpr int ruleStripHeight = 122;
// The values stored in "filtermodmode". showFilterModMode treats other values as unknown and
// lights neither button.
constexpr int absoluteFilterMode = 0, relativeFilterMode = 1;
} // namespace

ModulationTab::ModulationTab (murl::PluginEditor& editor) : SelectionPage (editor), ruleContent (editor)
{
    // 0xFB01 is the single character for the fi ligature, so the caption's text continues with
    // "lter".
    filterCaption.setText (juce::String::charToString ((juce::juce_wchar) 0xFB01) + "lter freq", juce::dontSendNotification);
    for (auto* caption : { &levelCaption, &pitchCaption, &filterCaption })
    {
        caption->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*caption);
    }

    levelKnob.setTooltip ("The amount of sample playback level modulation. 100% means the samples play back with the "
                          "dynamics-ratios the detected peaks have.");
    pitchMinKnob.setTooltip ("The pitch modulation minimum setting in half steps.");
    pitchMaxKnob.setTooltip ("The pitch modulation maximum setting in half steps.");
    pitchRandomKnob.setTooltip ("The amount of random pitch modulation added to each trigger event in half steps.");
    filterMinKnob.setTooltip ("The filter modulation minimum setting.");
    filterRandomKnob.setTooltip ("The amount of random filter cutoff modulation added to each trigger event in octaves.");
    for (auto* knob : { &levelKnob, &pitchMinKnob, &pitchMaxKnob, &pitchRandomKnob, &filterMinKnob, &filterMaxKnob, &filterRandomKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (*knob);
    }

    pitchSourceCombo.setTextWhenNothingSelected ("Level rel");
    pitchSourceCombo.setTooltip (modulationSourceHelpText ("The modulation source to use for pitch modulation.", true));
    filterSourceCombo.setTextWhenNothingSelected ("Level abs");
    filterSourceCombo.setTooltip (modulationSourceHelpText ("The modulation source to use for filter freq modulation.", false));
    for (auto* combo : { &pitchSourceCombo, &filterSourceCombo })
    {
        combo->setEditableText (false);
        combo->setJustificationType (juce::Justification::centred);
        combo->setWantsKeyboardFocus (false);
        combo->setTextWhenNoChoicesAvailable ("(no choices)");
        // The items must be in place before attachToMVT runs, because showSource picks one by its
        // id.
        fillModulationSourceCombo (*combo, getDataGrandchild (ids::sampler, ids::params));
        combo->addListener (this);
        addAndMakeVisible (*combo);
    }

    hzButton.setTooltip ("Filter absolute modulation mode. Define the modulation target frequencies in hertz here. "
                         "This will disable the filter cutoff setting in the filter tab.");
    hzButton.setConnectedEdges (juce::Button::ConnectedOnBottom);
    octButton.setTooltip ("Filter relative cutoff modulation mode. Define the amount of filter modulation in octaves.");
    octButton.setConnectedEdges (juce::Button::ConnectedOnTop);
    for (auto* button : { &hzButton, &octButton })
    {
        // A click flips the button before buttonClicked hears of it, so clicking the lit button
        // turns it off. The showFilterModMode call at the end of setFilterModMode sets both
        // buttons right again.
        button->setClickingTogglesState (true);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    ruleViewport.setScrollBarsShown (false, true);
    ruleViewport.setScrollBarThickness (12);
    // Passing false leaves ownership here: ruleContent is a member, and the viewport must not
    // delete it.
    ruleViewport.setViewedComponent (&ruleContent, false);
    addAndMakeVisible (ruleViewport);

    setSize (428, 216);
    applySchemeColours (*this);
}

ModulationTab::~ModulationTab()
{
    layers.removeListener (this);
    for (auto* combo : { &pitchSourceCombo, &filterSourceCombo })
        combo->removeListener (this);
    for (auto* button : { &hzButton, &octButton })
        button->removeListener (this);
}

// Mode 0 uses the processor's frequency range; a different mode, or a missing processor, falls
// back to the octave range.
const murl::ParameterRange& ModulationTab::filterModRange (int mode)
{
    // The processor narrows the frequency range when it is prepared: it is
    // read again at every use rather than listened to.
    auto* processor = getProcessor();
    if (mode == absoluteFilterMode && processor != nullptr)
        return processor->getFrequencyRange();
    return murl::pr::octavesSym4;
}

//============================================================================== binding
void ModulationTab::attachToMVT (const murl::MultiValueTree& selection)
{
    SelectionPage::attachToMVT (selection);
    layers = selection;   // keeps this tab as listener
    layers.addListener (this);
    // This has to come before the bindings below, which all go through modulationLists.
    modulationLists = layers.getChildWithName (ids::modlist);

    auto* undoManager = getUndoManager();
    levelKnob.attachToMVT (modulationLists, ids::levelmod, &murl::pr::percent200, undoManager);
    // A reset goes to 100, the setting the tooltip describes as following the detected peaks'
    // dynamics.
    levelKnob.setResetValue (100.0);

    const std::pair<KnobAdapter*, juce::Identifier> pitchKnobs[] = { { &pitchMinKnob, ids::pitchmodmin },
                                                                     { &pitchMaxKnob, ids::pitchmodmax },
                                                                     { &pitchRandomKnob, ids::pitchmodrand } };
    for (const auto& [knob, property] : pitchKnobs)
    {
        knob->attachToMVT (modulationLists, property, &murl::pr::semitonesSym48, undoManager);
        knob->setArcOriginFromRange (murl::pr::semitonesSym48);
    }
    showSource (pitchSourceCombo, ids::pitchmodsource);

    const std::pair<KnobAdapter*, juce::Identifier> filterKnobs[] = { { &filterMinKnob, ids::filtmodmin },
                                                                      { &filterMaxKnob, ids::filtmodmax },
                                                                      { &filterRandomKnob, ids::filtermodrand } };
    // For the minimum and maximum the octave range is just a start: showFilterModMode below binds
    // them again with the range of the common mode. If the modes are mixed or unknown, this octave
    // binding stays. The random knob keeps octaves in both modes.
    for (const auto& [knob, property] : filterKnobs)
    {
        knob->attachToMVT (modulationLists, property, &murl::pr::octavesSym4, undoManager);
        knob->setArcOriginFromRange (murl::pr::octavesSym4);
    }
    showSource (filterSourceCombo, ids::filtermodsource);
    showFilterModMode();

    ruleContent.attachToMVT (modulationLists);
}

//============================================================================== showing
void ModulationTab::showSource (murl::ComboBoxLargeItems& combo, const juce::Identifier& property)
{
    // Both branches set the combo without notification, so showing a value does not come back
    // through comboBoxChanged as an edit. Source 5 selects id 1005. The text "..." matches no
    // item, which leaves the selected id at 0, and comboBoxChanged writes nothing for that id.
    auto mixed = false;
    const auto source = (int) modulationLists.getProperty (property, mixed);
    if (mixed)
        combo.setText ("...", juce::dontSendNotification);
    else
        combo.setSelectedId (source + modulationItemOffset, juce::dontSendNotification);
}

void ModulationTab::showFilterModMode()
{
    auto mixed = false;
    const auto mode = (int) modulationLists.getProperty (ids::filtermodmode, mixed);

    // With mixed modes one stored number may be a frequency and the next an amount in octaves, so
    // no single range fits and both knobs are locked until a mode is chosen.
    filterMinKnob.setEnabled (! mixed);
    filterMaxKnob.setEnabled (! mixed);

    auto buttonColour = getSchemeColour (ids::backgroundtopmost);
    // A half blend towards the selection colour marks the mixed state, in which neither button is
    // lit.
    if (mixed)
        buttonColour = buttonColour.interpolatedWith (getSchemeColour (ids::selectionmain), 0.5f);
    for (auto* button : { &hzButton, &octButton })
        button->setColour (juce::TextButton::buttonColourId, buttonColour);

    if (mixed)
    {
        filterMinKnob.setShowMixedValues (true);
        filterMaxKnob.setShowMixedValues (true);
        hzButton.setToggleState (false, juce::dontSendNotification);
        octButton.setToggleState (false, juce::dontSendNotification);
        // Leaving here keeps the knobs' present binding; the next common mode replaces it.
        return;
    }

    filterMinKnob.setShowMixedValues (false);
    filterMaxKnob.setShowMixedValues (false);
    const auto known = mode == absoluteFilterMode || mode == relativeFilterMode;
    if (known)
    {
        // The range is part of a knob's binding, so a change of mode needs a new attach and not
        // just a repaint. The arc origin is set from the same range and has to follow it.
        const auto& range = filterModRange (mode);
        auto* undoManager = getUndoManager();
        filterMinKnob.attachToMVT (modulationLists, ids::filtmodmin, &range, undoManager);
        filterMaxKnob.attachToMVT (modulationLists, ids::filtmodmax, &range, undoManager);
        filterMinKnob.setArcOriginFromRange (range);
        filterMaxKnob.setArcOriginFromRange (range);
    }
    hzButton.setToggleState (known && mode == absoluteFilterMode, juce::dontSendNotification);
    octButton.setToggleState (known && mode == relativeFilterMode, juce::dontSendNotification);
}

void ModulationTab::multiValueTreePropertyChanged (murl::MultiValueTree&, juce::ValueTree& node, const juce::Identifier& property)
{
    // The tab listens to whole layers, so changes in their other nodes arrive here too and are
    // dropped.
    if (! node.hasType (ids::modlist))
        return;

    // The minimum, maximum and random values need no case here, since their knobs are bound to the
    // properties directly.
    if (property == ids::pitchmodsource)
        showSource (pitchSourceCombo, property);
    else if (property == ids::filtermodsource)
        showSource (filterSourceCombo, property);
    else if (property == ids::filtermodmode)
        showFilterModMode();
}

void ModulationTab::ruleListChanged (const juce::ValueTree& child)
{
    // A new or removed list changes what modulationLists should contain, and a rule changes the
    // strip, so everything is bound afresh from the held layers.
    if (child.hasType (ids::modlist) || child.hasType (ids::modrule))
        attachToMVT (boundLayers);
}

void ModulationTab::multiValueTreeChildAdded (murl::MultiValueTree&, juce::ValueTree&, juce::ValueTree& child)
{
    ruleListChanged (child);
}

void ModulationTab::multiValueTreeChildRemoved (murl::MultiValueTree&, juce::ValueTree&, juce::ValueTree& child)
{
    ruleListChanged (child);
}

void ModulationTab::visibilityChanged()
{
    // JUCE calls this on hiding as well as on showing, so the binding is renewed both times.
    attachToMVT (boundLayers);
}

//============================================================================== edits
void ModulationTab::comboBoxChanged (juce::ComboBox* combo)
{
    // Just these two combos have this tab as listener, so a combo that is not the pitch one is the
    // filter one.
    const auto pitch = combo == &pitchSourceCombo;
    auto& sourceCombo = pitch ? pitchSourceCombo : filterSourceCombo;
    const auto property = pitch ? ids::pitchmodsource : ids::filtermodsource;
    // Id 0 means no choice and is not written. Id 1005 writes source 5 to the lists of all
    // selected layers.
    if (sourceCombo.getSelectedId() != 0)
        modulationLists.setProperty (property, sourceCombo.getSelectedId() - modulationItemOffset, getUndoManager());
    // Reads the trees back, so the combo ends up showing the stored source even when nothing was
    // written.
    showSource (sourceCombo, property);
}

void ModulationTab::buttonClicked (juce::Button* button)
{
    setFilterModMode (button == &hzButton ? absoluteFilterMode : relativeFilterMode);
}

// Switches the lists to `mode` while keeping the position of their minimum and maximum. It works
// in three steps: note each value's position in its old range, write the mode, then write the
// values found at those positions in the new range. A minimum at position 0.5 of the old range
// lands at 0.5 of the new one, whatever the units. The layers may start in different modes, so
// each list is converted from its own.
void ModulationTab::setFilterModMode (int mode)
{
    struct Conversion
    {
        juce::ValueTree list;
        double minimum, maximum;   ///< positions 0..1 in the old mode's range
    };
    std::vector<Conversion> conversions;

    // This loop must finish before the mode is written, because afterwards the old mode, and with
    // it the old range, could no longer be read from the lists.
    for (int i = 0; i < modulationLists.size(); ++i)
    {
        const auto list = modulationLists.getTree (i);
        const auto oldMode = (int) list[ids::filtermodmode];
        // A list already in the wanted mode holds values of the right range and must not be
        // converted; a layer without a list has nothing to convert.
        if (! list.isValid() || oldMode == mode)
            continue;

        const auto& oldRange = filterModRange (oldMode);
        conversions.push_back ({ list, EnvEditorSection::convertAmount ((double) list[ids::filtmodmin], oldRange, murl::pr::zeroToOne),
                                 EnvEditorSection::convertAmount ((double) list[ids::filtmodmax], oldRange, murl::pr::zeroToOne) });
    }

    auto* undoManager = getUndoManager();
    modulationLists.setProperty (ids::filtermodmode, mode, undoManager);

    // An undo or redo restores the values with the mode: converting them
    // then would convert twice.
    if (undoManager == nullptr || ! undoManager->isPerformingUndoRedo())
    {
        const auto& newRange = filterModRange (mode);
        for (auto& c : conversions)
        {
            // These writes use the same undo manager as the mode, so that undo can bring back mode
            // and values alike.
            c.list.setProperty (ids::filtmodmin, (double) newRange.convertFrom0to1 ((float) c.minimum), undoManager);
            c.list.setProperty (ids::filtmodmax, (double) newRange.convertFrom0to1 ((float) c.maximum), undoManager);
        }
    }

    // The layers' notifications of this list's own write come while it still
    // holds the mixed state from before: show the written state now.
    showFilterModMode();
}

//============================================================================== drawing and layout
void ModulationTab::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (getSchemeColour (ids::backgroundbottom));
    g.setColour (getSchemeColour (ids::backgroundtop));
    // The rectangle starts one pixel outside the tab. At the height of 216 it is 94 high and ends
    // with row 92, so row 93 keeps the bottom colour as a dark or light line above the strip,
    // which begins at 94.
    g.fillRect (-1, -1, w + 2, h - ruleStripHeight);

    g.setColour (getSchemeColour (ids::backgroundmiddle));
    // The dividers stand one pixel left of the pitch and filter captions, which resized places at
    // 71 and 237; move them together. At height 216 they run 77 pixels down from y 8.
    for (const auto x : { 70, 236 })
        g.fillRect (x, 8, 1, h - 131 - 8);

    g.setColour (getSchemeColour (ids::textmain));
    for (const auto& arrow : getSourceArrows())
        g.drawArrow (arrow, 0.75f, 6.0f, 4.0f);
}

std::array<juce::Line<float>, 2> ModulationTab::getSourceArrows()
{
    // The head a few pixels after the caption's word as the look-and-feel
    // draws it (measured: its width depends on the typeface), the tail short
    // of the combo, at the combo's middle height.
    const auto arrowTo = [] (juce::Label& caption, const juce::Component& combo)
    {
        // Asking the label's own look-and-feel for border and font keeps the measured word end
        // equal to the drawn one.
        auto& captionLook = caption.getLookAndFeel();
        const auto wordRight = (float) (caption.getX() + captionLook.getLabelBorderSize (caption).getLeft())
                             + captionLook.getLabelFont (caption).getStringWidthFloat (caption.getText());
        const auto head = wordRight + 4.0f;
        // The arrow is 8 pixels long if there is room, ends 2 pixels short of the combo if not,
        // and never gets shorter than 4. With the head at 100 and the combo at 118 the tail is at
        // 108; with the combo at 108 it is at 106.
        const auto tail = std::max (head + 4.0f, std::min (head + 8.0f, (float) combo.getX() - 2.0f));
        const auto y = combo.getBounds().toFloat().getCentreY();
        // The line runs from tail to head, since drawArrow puts the arrowhead at the line's end;
        // the arrow thus points left, at the caption.
        return juce::Line<float> { tail, y, head, y };
    };
    return { arrowTo (pitchCaption, pitchSourceCombo), arrowTo (filterCaption, filterSourceCombo) };
}

void ModulationTab::resized()
{
    const auto w = getWidth(), h = getHeight();
    levelCaption.setBounds (-1, 4, 50, 15);
    levelKnob.setBounds (10, 35, 50, 43);
    pitchCaption.setBounds (71, 4, 71, 15);
    pitchSourceCombo.setBounds (118, 4, 110, 16);
    pitchMinKnob.setBounds (82, 32, 42, 51);
    pitchMaxKnob.setBounds (130, 32, 42, 51);
    pitchRandomKnob.setBounds (182, 32, 50, 51);
    filterCaption.setBounds (237, 4, 89, 15);
    filterSourceCombo.setBounds (314, 4, 110, 16);
    // The two buttons touch at y 59, matching their connected edges. At width 428 they span x 244
    // to 266, just before the minimum knob at 272.
    hzButton.setBounds (w - 184, 45, 22, 14);
    octButton.setBounds (w - 184, 59, 22, 14);
    filterMinKnob.setBounds (272, 32, 42, 51);
    filterMaxKnob.setBounds (320, 32, 42, 51);
    filterRandomKnob.setBounds (376, 32, 50, 51);
    ruleViewport.setBounds (0, h - ruleStripHeight, w, ruleStripHeight);
    // The content is never narrower than the viewport but keeps a greater width it already has.
    // Its height leaves out the scroll bar, 122 - 12 = 110, so the horizontal bar does not cover
    // the rules.
    ruleContent.setSize (std::max (ruleContent.getWidth(), w), ruleStripHeight - ruleViewport.getScrollBarThickness());
}
