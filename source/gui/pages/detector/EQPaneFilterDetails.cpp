/*
 * Builds the controls for one EQ band and points them at a band node on demand. The constructor
 * creates and styles the controls but binds none of them; setFilter stores the node, looks up its
 * kind among the filter factory's prototypes and lets the type code decide which controls show.
 * From then on the drag labels and the on/off button work on properties of the node, while delete
 * and deselect come back through buttonClicked, which acts on the node stored last. A click on
 * those two therefore has no effect until setFilter has supplied a valid node.
 */
#include "EQPaneFilterDetails.h"

#include "dsp/filters/FilterFactory.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "state/ranges/ParameterRangeCatalogue.h"

namespace ids = murl::ids;

// Turns the flag bits of a type code into visibility choices. Two flags are worded negatively, so
// frequency and deleteButton are true when their bit is clear: a type code of 0 gives a frequency
// control and a delete button and nothing else. The initialiser is positional and must follow the
// member order of Controls; as every member is a bool, a swapped pair would still compile.
EQPaneFilterDetails::Controls EQPaneFilterDetails::Controls::forTypeCode (unsigned typeCode) noexcept
{
    const auto has = [typeCode] (unsigned bit) { return (typeCode & bit) != 0; };
    return { ! has (murl::Filter::hasNoFrequency),
             has (murl::Filter::hasGain),
             has (murl::Filter::hasBandwidth),
             has (murl::Filter::hasPoles),
             has (murl::Filter::evenPolesOnly),
             ! has (murl::Filter::notOfferedAsBand),
             has (murl::Filter::isSpectralTilt) };
}

EQPaneFilterDetails::EQPaneFilterDetails (murl::PluginEditor* editor) : murl::PluginComponent (editor)
{
    const auto textMain = getSchemeColour (ids::textmain);
    const auto buttonContent = getSchemeColour (ids::buttoncontent);
    const auto buttonColour = getSchemeColour (ids::backgroundtopmost);

    typeLabel = std::make_unique<juce::Label> ("new label", "Peak EQ");
    addAndMakeVisible (*typeLabel);
    typeLabel->setFont (murl::makeFont (murl::lunokaTypefaceName, "Regular", 15.0f));
    typeLabel->setJustificationType (juce::Justification::centredLeft);
    typeLabel->setEditable (false);
    typeLabel->setBorderSize ({ 1, 3, 1, 5 });
    typeLabel->setColour (juce::Label::textColourId, textMain);

    deleteButton = std::make_unique<juce::TextButton> ("new button");
    addAndMakeVisible (*deleteButton);
    deleteButton->setButtonText ("delete");
    deleteButton->setTooltip ("Delete the selected filter band.");
    deleteButton->addListener (this);
    deleteButton->setColour (juce::TextButton::buttonColourId, buttonColour);
    deleteButton->setColour (juce::TextButton::textColourOffId, buttonContent);
    deleteButton->setColour (juce::TextButton::textColourOnId, buttonContent);

    enableButton = std::make_unique<murl::IconButtonVT> ("Settings Button");
    addAndMakeVisible (*enableButton);
    enableButton->setButtonText ("S");
    enableButton->setTooltip ("Enable/disable the current filter band.");
    enableButton->setImages (murl::createPowerIcon (buttonContent).get());
    enableButton->setColour (juce::TextButton::buttonColourId, buttonColour);

    const auto makeDragLabel = [this, textMain] (const juce::String& tooltip)
    {
        auto label = std::make_unique<murl::DragLabelVT> ("new slider");
        addAndMakeVisible (*label);
        label->setTooltip (tooltip);
        label->setTextColour (textMain);
        return label;
    };

    frequencyLabel = makeDragLabel ("The cutoff/center frequency of the filter band in Hertz.");
    gainLabel = makeDragLabel ("The gain applied at the cutoff/center frequency. For low and high pass bands this is the amount of resonance.");
    widthLabel = makeDragLabel ("The bandwidth of the filter band in octaves.");

    deselectButton = std::make_unique<murl::IconButtonVT> ("new button");
    addAndMakeVisible (*deselectButton);
    deselectButton->setButtonText ("X");
    deselectButton->setTooltip ("Deselect this filter band and display general EQ settings.");
    deselectButton->addListener (this);
    deselectButton->setImages (murl::createCloseIcon (buttonContent).get());
    deselectButton->setImageMargin (1.0f);
    deselectButton->setColour (juce::TextButton::buttonColourId, buttonColour);

    polesLabel = makeDragLabel ("The filter pole count. Symmetrical filters always have an even number of poles. "
                                "Cutting filters have a slope of 6dB per pole. A higher order means the filter shape is more defined.");

    // These bounds don't depend on the component's size, so they are set once here and resized()
    // leaves them alone.
    typeLabel->setBounds (17, 0, 100, 18);
    enableButton->setBounds (2, 1, 16, 16);
    gainLabel->setBounds (110, 19, 100, 18);
    polesLabel->setBounds (110, 37, 100, 18);
    // Changing the size calls resized(), which dereferences four of the controls, so this has to
    // stay after their creation.
    setBounds (getX(), getY(), 220, 56);
}

EQPaneFilterDetails::~EQPaneFilterDetails() = default;

// Places the controls tied to the right or bottom edge. At the default height of 56 the frequency
// row lands at 56 - 37 = 19 and the width row at 56 - 19 = 37, level with the fixed gain and poles
// rows; at another height the two columns no longer line up.
void EQPaneFilterDetails::resized()
{
    const auto w = getWidth(), h = getHeight();
    deleteButton->setBounds (w - 64, 1, 44, 16);
    frequencyLabel->setBounds (15, h - 37, 100, 18);
    widthLabel->setBounds (15, h - 19, 100, 18);
    deselectButton->setBounds (w - 18, 1, 16, 16);
}

void EQPaneFilterDetails::setFilter (const juce::ValueTree& newBand)
{
    auto* undoManager = getUndoManager();
    // Stored ahead of the early return below, so delete and deselect act on the new band even when
    // there is no prototype to describe it.
    band.setTree (newBand, undoManager);

    auto* editor = getPluginEditor();
    auto* factory = editor != nullptr ? editor->getFilterFactory() : nullptr;
    if (factory == nullptr || factory->getNumPrototypes() == 0)
        return;

    // A node without a type property reads as type 0 here.
    const auto& prototype = factory->getPrototype (factory->getPositionForType ((int) newBand[ids::type]));
    typeLabel->setText (prototype.getName(), juce::dontSendNotification);
    const auto shown = Controls::forTypeCode (prototype.getTypeCode());

    auto* processor = getProcessor();
    const murl::ParameterRange* frequencyRange = processor != nullptr ? &processor->getFrequencyRange() : nullptr;
    constexpr int nameWidth = 46;

    if (frequencyRange != nullptr)
        frequencyLabel->attachWithParamRange (newBand, ids::freq, frequencyRange, "freq", undoManager, nameWidth, {});
    frequencyLabel->setVisible (shown.frequency);

    // Gain, width and poles are bound whether or not they show, so a hidden label is not left on
    // the previous band. The tilt flag changes the caption alone: property and range stay the
    // same, and visibility still depends on the gain flag.
    gainLabel->attachWithParamRange (newBand, ids::gain, &murl::pr::gainDb40, shown.gainIsTilt ? "tilt" : "gain",
                                     undoManager, nameWidth, {});
    gainLabel->setVisible (shown.gain);

    widthLabel->attachWithParamRange (newBand, ids::bw, &murl::pr::bandwidthOct8, "width", undoManager, nameWidth, {});
    widthLabel->setVisible (shown.width);

    // The casts give both branches one pointer type, which the conditional needs if the two ranges
    // are of different classes.
    const murl::ParameterRange* polesRange = shown.evenPoles ? static_cast<const murl::ParameterRange*> (&murl::pr::polesEven)
                                                             : static_cast<const murl::ParameterRange*> (&murl::pr::poles);
    polesLabel->attachWithParamRange (newBand, ids::poles, polesRange, "poles", undoManager, nameWidth, {});
    polesLabel->setVisible (shown.poles);

    enableButton->setVisible (true);
    enableButton->attachToProperty (newBand, ids::enabled, undoManager);
    deleteButton->setVisible (shown.deleteButton);
}

void EQPaneFilterDetails::buttonClicked (juce::Button* button)
{
    auto node = band.getTree();
    if (! node.isValid())
        return;

    if (button == deleteButton.get())
    {
        auto parent = node.getParent();
        // The local node handle keeps the band's data alive through the removal. For a band
        // without a parent, the parent tree is invalid and removeChild does nothing.
        parent.removeChild (node, band.undoManager);
    }
    else if (button == deselectButton.get())
    {
        // This just clears the flag on the node; nothing here hides the component or unbinds its
        // controls.
        band[ids::selected] = false;
    }
}
