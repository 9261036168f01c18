/*
 * Shows the preset name from the params node and follows its changes. The constructor registers
 * the listener, reads the current name once and sets the size last, which makes resized() place
 * the label.
 */
#include "PresetSection.h"

#include "gui/foundation/Fonts.h"
#include "gui/foundation/PluginEditor.h"
#include "state/Identifiers.h"

namespace murl
{
PresetSection::PresetSection (PluginEditor* editor) : PluginComponent (editor)
{
    params = getDataChild (ids::params);
    // JUCE ties a listener to this particular ValueTree object, so the destructor removes it from
    // the same member.
    params.addListener (this);

    nameLabel.setFont (lunokaFont15());
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setBorderSize ({ 0, 2, 0, 2 });
    nameLabel.setColour (juce::Label::textColourId, getSchemeColour (ids::presettext));
    nameLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // The listener reports only later changes, so a name already present is read here.
    if (params.hasProperty (ids::progname))
        nameLabel.setText (params[ids::progname].toString(), juce::dontSendNotification);
    addAndMakeVisible (nameLabel);

    setSize (280, 20);
}

PresetSection::~PresetSection()
{
    params.removeListener (this);
}

void PresetSection::paint (juce::Graphics& g)
{
    g.setColour (getSchemeColour (ids::presetbackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void PresetSection::resized()
{
    nameLabel.setBounds (16, 1, getWidth() - 50, getHeight() - 2);
}

void PresetSection::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Changes in child nodes of params arrive here too, hence the comparison with the node itself.
    if (tree == params && property == ids::progname)
        nameLabel.setText (tree[property].toString(), juce::dontSendNotification);
}
} // namespace murl
