/*
 * Lays out the EQ graph with its two range bars, a reset and a listen button, and a bottom strip
 * where two panels share one place. State lives in the value tree: the bars and the listen button
 * are attached to its nodes, and the pane listens to the band list and the EQ parameters.
 * Selecting, adding or removing a band therefore reaches the pane as a tree callback, which
 * decides whether the band details or the general settings are visible. The band on show is kept
 * in shownBand, which the delete key acts on.
 */
#include "EQPane.h"

#include "EQDisplay.h"
#include "EQPaneFilterDetails.h"
#include "eqDisplayPopupMenu.h"
#include "dsp/filters/FilterFactory.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/widgets/bound/GrabRangeSliderVT.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "state/ranges/ParameterRangeCatalogue.h"

namespace ids = murl::ids;

namespace
{
// Their sum is the 66 that resized() subtracts from the height, so a change to either value has to
// be carried over there.
constexpr int bandSettingsHeight = 56, barThickness = 10;
}

EQPane::EQPane (murl::PluginEditor* editor) : murl::PluginComponent (editor)
{
    details = std::make_unique<EQPaneFilterDetails> (editor);
    details->setName ("new component");
    addAndMakeVisible (*details);
    settingsStrip = std::make_unique<eqDisplayPopupMenu> (editor);
    settingsStrip->setName ("new component");
    addAndMakeVisible (*settingsStrip);
    display = std::make_unique<EQDisplay> (editor);
    display->setName ("EQ Display");
    addAndMakeVisible (*display);

    frequencyBar = std::make_unique<murl::GrabRangeSliderVT> ("eq frequency slider");
    addAndMakeVisible (*frequencyBar);
    frequencyBar->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    frequencyBar->setTooltip ("Drag this slider to adjust the frequency range for analyzer graph and filter response graphs.");
    gainBar = std::make_unique<murl::GrabRangeSliderVT> ("EQ Gain Range Slider");
    addAndMakeVisible (*gainBar);
    gainBar->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    gainBar->setTooltip ("Drag this slider to adjust the dB range for the analyzer graph.");

    resetButton = std::make_unique<juce::TextButton> ("new button");
    addAndMakeVisible (*resetButton);
    resetButton->setButtonText ("r");
    resetButton->setTooltip ("Reset the frequency graph display to default settings.");
    resetButton->addListener (this);
    listenButton = std::make_unique<murl::IconButtonVT> ("Listen Button");
    addAndMakeVisible (*listenButton);
    listenButton->setButtonText ("L");
    listenButton->setTooltip (murl::withLigatures ("Input filter preview toogle. To check the input filter setup, the output of the "
                                                   "input filter is played back through the plugin output. "));
    listenButton->addListener (this);

    auto* undoManager = getUndoManager();
    eq = getDataChild (ids::eq);

    const auto colourBar = [this] (murl::GrabRangeSliderVT& bar)
    {
        bar.trackColour = getSchemeColour (ids::scrollbarrail);
        bar.handleColour = getSchemeColour (ids::scrollbarhandle);
        bar.activeHandleColour = getSchemeColour (ids::scrollbarhandleselected);
    };
    // The frequency range belongs to the processor, so without one the bar stays unattached but
    // still gets its colours.
    if (auto* processor = getProcessor())
        frequencyBar->attachToRangeNode (eq.getChildWithName (ids::freqrange), &processor->getFrequencyRange(), undoManager);
    colourBar (*frequencyBar);
    gainBar->attachToRangeNode (eq.getChildWithName (ids::gainrange), &murl::pr::displayGainDb, undoManager);
    colourBar (*gainBar);
    gainBar->horizontal = false;
    gainBar->setSliderStyle (juce::Slider::TwoValueVertical);

    filters = eq.getChildWithName (ids::filters);
    // A listener on the list also hears property changes of the bands inside it, so no band needs
    // a listener of its own.
    filters.addListener (this);
    eqParams = eq.getChildWithName (ids::params);
    eqParams.addListener (this);
    display->setRangeSliders (frequencyBar.get(), gainBar.get());
    setOpaque (true);

    listenButton->attachToProperty (eqParams, ids::listen, undoManager);
    listenButton->setImages (murl::createSpeakerIcon (getSchemeColour (ids::buttoncontent)).get());
    listenButton->setColour (juce::TextButton::buttonColourId, getSchemeColour (ids::backgroundtop));
    resetButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    resetButton->setColour (juce::TextButton::textColourOffId, getSchemeColour (ids::textmain));
    resetButton->setColour (juce::TextButton::textColourOnId, getSchemeColour (ids::textmain));

    // Setting the size runs resized(), which places every child and reads eqParams, so all of them
    // must exist by now.
    setSize (220, 220);
    showSettingsStrip();

    // A band selected before the pane was built sends no callback, so it is looked up here. With
    // several selected, the last one in the list stays on show.
    for (auto band : filters)
        if ((bool) band[ids::selected])
            showDetails (band);

    // Without keyboard focus keyPressed() would not receive the delete key.
    setWantsKeyboardFocus (true);
}

EQPane::~EQPane()
{
    // The trees hold the pane as a plain listener pointer, so it is taken off before its members
    // go.
    eqParams.removeListener (this);
    filters.removeListener (this);
}

void EQPane::paint (juce::Graphics& g)
{
    // Fills the whole area, as the constructor's setOpaque (true) requires: nothing behind the
    // pane is painted for it.
    g.fillAll (getSchemeColour (ids::backgroundtop));
}

void EQPane::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Both panels get the same bounds; showDetails() and showSettingsStrip() keep one of them
    // visible at a time.
    details->setBounds (0, h - bandSettingsHeight, w, bandSettingsHeight);
    settingsStrip->setBounds (0, h - bandSettingsHeight, w, bandSettingsHeight);
    display->setBounds (barThickness, 0, w - barThickness, h - 66);
    frequencyBar->setBounds (barThickness, h - 66, w - barThickness, barThickness);
    gainBar->setBounds (0, 0, barThickness, h - 66);
    // Covers the corner where the two bars meet and overlaps it slightly: at height 220 the corner
    // spans y 154 to 164 and the button 151 to 165.
    resetButton->setBounds (-2, h - 69, 14, 14);
    listenButton->setBounds (16, 2, 16, 16);

    // Without the gain bar, its 10 px column goes to the graph and the frequency bar: at width 220
    // they move from x 10, width 210, to x 0, width 220.
    if (! showsGainBar ((bool) eqParams[ids::analyzerpreenabled], (bool) eqParams[ids::analyzerpostenabled]))
    {
        gainBar->setVisible (false);
        display->setBounds (display->getBounds().withX (0).withWidth (w));
        frequencyBar->setBounds (frequencyBar->getBounds().withX (0).withWidth (w));
        listenButton->setTopLeftPosition (2, 2);
    }
    else
    {
        gainBar->setVisible (true);
    }
}

void EQPane::buttonClicked (juce::Button* button)
{
    // The listen button reports here too, but its state travels through its attachment to the
    // listen property.
    if (button != resetButton.get())
        return;

    auto* undoManager = getUndoManager();
    // Opens one transaction for the six writes below, so a single undo restores both ranges.
    // Without an undo manager the values are still written.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("EQ view reset");

    auto freqRange = eq.getChildWithName (ids::freqrange);
    freqRange.setProperty (ids::min, 50.0, undoManager);
    freqRange.setProperty (ids::max, 15000.0, undoManager);
    freqRange.setProperty (ids::minwidth, 0.1, undoManager);

    auto gainRange = eq.getChildWithName (ids::gainrange);
    gainRange.setProperty (ids::min, -80.0, undoManager);
    gainRange.setProperty (ids::max, 0.0, undoManager);
    gainRange.setProperty (ids::minwidth, 0.2, undoManager);
}

bool EQPane::keyPressed (const juce::KeyPress& key)
{
    const auto isDelete = key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;
    // Returning false passes the key on to the parent components; a modifier such as shift is
    // enough for that.
    if (! isDelete || key.getModifiers().isAnyModifierKeyDown())
        return false;

    // With or without a band to delete, the key is ours.
    if (! shownBand.isValid() || ! (bool) shownBand[ids::selected])
        return true;

    const auto type = (int) shownBand[ids::type];
    auto* editor = getPluginEditor();
    auto* factory = editor != nullptr ? editor->getFilterFactory() : nullptr;
    if (type < 0 || factory == nullptr || factory->getNumPrototypes() == 0)
        return true;

    // A type beyond the list is read as the last prototype, for example 15 with 12 prototypes
    // gives index 11; negative types have already returned.
    const auto& prototype = factory->getPrototype (std::min (type, factory->getNumPrototypes() - 1));
    // Kinds flagged notOfferedAsBand stay in place. Removing a band calls valueTreeChildRemoved(),
    // which swaps the panel and clears shownBand.
    if ((prototype.getTypeCode() & murl::Filter::notOfferedAsBand) == 0)
        shownBand.getParent().removeChild (shownBand, getUndoManager());

    return true;
}

//============================================================================== tree
void EQPane::showDetails (const juce::ValueTree& band)
{
    // A ValueTree refers to shared data, so later changes to the band's properties are visible
    // through shownBand.
    shownBand = band;
    settingsStrip->setVisible (false);
    details->setVisible (true);
    details->setFilter (band);
}

void EQPane::showSettingsStrip()
{
    // An invalid tree marks that no band is on show, which makes the delete key do nothing.
    shownBand = {};
    details->setVisible (false);
    settingsStrip->setVisible (true);
}

void EQPane::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (node == eqParams && (property == ids::analyzerpreenabled || property == ids::analyzerpostenabled))
    {
        // The analyser switches decide whether the gain bar has a place, so the layout is redone.
        resized();
    }
    else if (node.hasType (ids::filter) && node.getParent() == filters && property == ids::selected)
    {
        if ((bool) node[property])
            showDetails (node);
        else if (node == shownBand)
            showSettingsStrip();
    }
}

void EQPane::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // A band that arrives already selected, as when a deletion is undone, causes no property
    // change, so it is shown from here.
    if (parent == filters && child.hasType (ids::filter) && (bool) child[ids::selected])
        showDetails (child);
}

void EQPane::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // A removed band keeps its properties, so its selection can still be read. Removing an
    // unselected band leaves the current panel alone.
    if (parent == filters && (bool) child[ids::selected])
        showSettingsStrip();
}
