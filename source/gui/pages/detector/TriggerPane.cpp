/*
 * Builds the controls around the trigger display and ties them to the properties under "trig",
 * with the undo manager passed along for their edits. The constructor creates the children, binds
 * them and sets the size last, which lays them out. The grid box and its property update each
 * other, while the match button works out a range from the thresholds and writes it to the same
 * node the level bar is attached to. The owner picks the variant through setDisplayMode().
 */
#include "TriggerPane.h"

#include "state/Identifiers.h"
#include "state/ranges/ProductParameterRanges.h"

namespace ids = murl::ids;

TriggerPane::TriggerPane (murl::PluginEditor& editor) : murl::PluginComponent (&editor)
{
    gridBox = std::make_unique<murl::ComboBoxLargeItems> ("new combo box");
    gridBox->setTooltip ("Choose a step size to display **beat gridlines** in the trigger signal display.\n"
                         "**Note**: This only works in hosts sending timing information.");
    gridBox->setTextWhenNothingSelected ("off");
    gridBox->setTextWhenNoChoicesAvailable ("(no choices)");
    gridBox->setEditableText (false);
    gridBox->setJustificationType (juce::Justification::centredRight);
    // Item ids start at 1 because a ComboBox uses 0 for "nothing selected", but "timegrid" stores
    // the index from 0: "beats" has id 2 and is stored as 1. Reordering the list would change what
    // stored values mean.
    gridBox->addItemList ({ "no grid", "beats", "1/8", "1/8t", "1/16", "5s", "1/16t", "7s", "1/32" }, 1);
    addAndMakeVisible (*gridBox);

    display = std::make_unique<TriggerDisplay> (&editor);
    display->setName ("Trigger Display");
    addAndMakeVisible (*display);

    levelRangeBar = std::make_unique<murl::GrabRangeSliderVT> ("sampleFileRangeSlider");
    levelRangeBar->setTooltip ("Drag here to adjust the visible dB range of the signal.");
    timeRangeBar = std::make_unique<murl::GrabRangeSliderVT> (juce::String());
    timeRangeBar->setTooltip ("The range of the signal to display. If the graph is paused, the slider can be dragged to the past.");
    matchButton = std::make_unique<juce::TextButton> ("new button");
    matchButton->setButtonText ("m");
    matchButton->setTooltip ("Match the view to the threshold range. \nThis sets the viewed dB range to show the whole dynamic range "
                             "between max threshold and min threshold - hysteresis.");
    matchButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00ffffff));
    // The casts give the list one element type, which the loop needs to deduce it.
    for (auto* c : { static_cast<juce::Component*> (levelRangeBar.get()), static_cast<juce::Component*> (timeRangeBar.get()),
                     static_cast<juce::Component*> (matchButton.get()) })
        addAndMakeVisible (c);

    // An opaque component has to fill its whole area itself, which paint() does with its last
    // fill.
    setOpaque (true);
    auto* undoManager = getUndoManager();
    trigParams.setTree (getDataGrandchild (ids::trig, ids::params), undoManager);

    levelRangeBar->setSliderStyle (juce::Slider::TwoValueVertical);
    levelRangeBar->horizontal = false;
    levelRangeBar->attachToRangeNode (getDataGrandchild (ids::trig, ids::dispvaluerange), &thresholdRange, undoManager);
    timeRangeBar->setSliderStyle (juce::Slider::TwoValueHorizontal);
    timeRangeBar->horizontal = true;
    timeRangeBar->attachToRangeNode (getDataGrandchild (ids::trig, ids::disptimerange), &displayTimeRange, undoManager);
    timeRangeBar->maxHandleEnabled = false;
    for (auto* bar : { levelRangeBar.get(), timeRangeBar.get() })
    {
        bar->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        bar->trackColour = getSchemeColour (ids::scrollbarrail);
        bar->handleColour = getSchemeColour (ids::scrollbarhandle);
        bar->activeHandleColour = getSchemeColour (ids::scrollbarhandleselected);
    }

    for (auto id : { juce::TextButton::textColourOnId, juce::TextButton::textColourOffId })
        matchButton->setColour (id, getSchemeColour (ids::textmain));
    matchButton->onClick = [this] { matchViewToThresholds(); };

    display->setRangeSliders (nullptr, levelRangeBar.get());

    gridBox->setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    for (auto id : { juce::ComboBox::textColourId, juce::ComboBox::arrowColourId })
        gridBox->setColour (id, getSchemeColour (ids::buttoncontent));
    gridBox->popupUpwards = true;
    // The round trip ends by itself: the callback below selects the item that is already selected,
    // and a ComboBox sends no notification for that.
    gridBox->onChange = [this] { trigParams[ids::timegrid] = gridBox->getSelectedItemIndex(); };
    // setText() selects the item whose text matches, so the texts in the list must differ from
    // each other.
    trigParams.addPropertyCallback (ids::timegrid, [this] (const juce::var& value)
    {
        // By text: a value with no item empties the box (and the box's
        // notification then stores -1, what an empty box means).
        gridBox->setText (gridBox->getItemText ((int) value), juce::sendNotificationAsync);
    });

    // Calls resized(), which uses every child, so it must follow their creation.
    setSize (276, 220);
}

TriggerPane::~TriggerPane() = default;

void TriggerPane::setDisplayMode (int mode)
{
    matchButton->setVisible (mode != 2);
    // The mode is set before the handles are deleted and the zones updated, so that this work
    // already runs under the new mode.
    display->mode = mode;
    display->deleteZoneHandles();
    display->updateLevelZones();
    display->repaint();
}

void TriggerPane::matchViewToThresholds()
{
    const triggerlevels::Thresholds thresholds { murl::readFloatProperty (trigParams[ids::thresholdmin]),
                                                 murl::readFloatProperty (trigParams[ids::thresholdmax]) };
    const auto range = triggerlevels::matchedViewRange (thresholds, murl::readFloatProperty (trigParams[ids::hysteresis]));
    auto* undoManager = getUndoManager();
    auto valueRange = getDataGrandchild (ids::trig, ids::dispvaluerange);
    // Checked before the transaction starts, so that a refused match changes neither the range nor
    // the undo history.
    if (! range || undoManager == nullptr || ! valueRange.isValid())
        return;

    // Opens a new undo step; without it both writes would join whatever edit came before.
    undoManager->beginNewTransaction ("db viewrange match");
    // Listeners hear of the new minimum while the old maximum is still stored. Going from -60 ..
    // -30 to -20 .. 5, they briefly see -20 .. -30.
    valueRange.setProperty (ids::min, (double) range->min, undoManager);
    valueRange.setProperty (ids::max, (double) range->max, undoManager);
}

void TriggerPane::paint (juce::Graphics& g)
{
    g.setColour (getSchemeColour (ids::backgroundbottom));
    g.fillRect (0, getHeight() - 8, 8, 8);
    g.setColour (getSchemeColour (ids::backgroundtop));
    g.fillRect (getLocalBounds());
}

// At 276 x 220 the display gets 266 x 206, the level bar ends at 192 and the match button covers
// 189 .. 203, just above the grid box at 206. The button is 14 px wide on a 10 px column, so it
// starts at -2 to stay centred on it.
void TriggerPane::resized()
{
    const auto w = getWidth(), h = getHeight();
    gridBox->setBounds (0, h - 14, 46, 14);
    display->setBounds (10, 0, w - 10, h - 14);
    levelRangeBar->setBounds (0, 0, 10, h - 28);
    timeRangeBar->setBounds (46, h - 12, w - 46, 10);
    matchButton->setBounds (-2, h - 31, 14, 14);
}
