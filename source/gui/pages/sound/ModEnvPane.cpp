/*
 * Shows one envelope section as a whole page. The constructor swaps the section's target choices
 * for its own short list, attachToMVT hands the trees straight on to the section, and
 * getTargetText translates the stored target code back into the chooser's wording.
 */
#include "ModEnvPane.h"

#include "ModulationCodes.h"
#include "state/Identifiers.h"

ModEnvPane::ModEnvPane (murl::PluginEditor& editor) : murl::PluginComponent (&editor), section (&editor)
{
    section.setName ("new component");
    addAndMakeVisible (section);
    setSize (428, 216);

    // The old choices go first, silently, so that the chooser ends up with this list alone.
    section.getTargetCombo().clear (juce::dontSendNotification);
    const std::pair<const char*, int> targets[] = { { "none", 0 },  { "gain", 1 },   { "pitch", 2 }, { "pan", 9 },
                                                    { "f frq", 3 }, { "f gain", 5 }, { "f bw", 4 } };
    for (const auto& [text, code] : targets)
        section.addTargetItem (text, code);
}

void ModEnvPane::attachToMVT (const murl::MultiValueTree& envelopes, const murl::MultiValueTree& layers,
                              const murl::MultiValueTree& referenceEnvelopes)
{
    section.attachToMVT (envelopes, layers, referenceEnvelopes);
}

juce::String ModEnvPane::getTargetText()
{
    // Read from the trees, not from the chooser: the sound editor asks while
    // the target's change is still on its way to the chooser.
    auto envelopes = section.getEnvelopes();
    if (envelopes.size() == 0)
        return {};

    bool mixed = false;
    const auto target = (int) envelopes.getProperty (murl::ids::target, mixed);
    if (mixed)
        return "...";

    auto& combo = section.getTargetCombo();
    // Pan, code 9, is looked up as id 1009. A code without an item gives index -1 and so an empty
    // string.
    const auto index = combo.indexOfItemId (target + modulationItemOffset);
    return index >= 0 ? combo.getItemText (index) : juce::String();
}

void ModEnvPane::resized()
{
    section.setBounds (getLocalBounds());
}
