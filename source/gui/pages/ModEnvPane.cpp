/*
 * Stores the bound node lists and turns the envelopes' shared target code into display text, with
 * targetName() as the one place that maps codes to names.
 */
#include "ModEnvPane.h"

#include "state/Identifiers.h"

void ModEnvPane::attachToMVT (const murl::MultiValueTree& newEnvelopes, const murl::MultiValueTree& newLayers,
                              const murl::MultiValueTree& newReferenceEnvelopes)
{
    envelopes = newEnvelopes;
    layers = newLayers;
    referenceEnvelopes = newReferenceEnvelopes;
}

juce::String ModEnvPane::getTargetText()
{
    if (envelopes.size() == 0)
        return {};

    bool mixed = false;
    const auto target = envelopes.getProperty (murl::ids::target, mixed);
    // Code 3 on every envelope gives "f frq"; a void value converts to 0 and reads "none".
    return mixed ? juce::String ("...") : targetName ((int) target);
}

juce::String ModEnvPane::targetName (int targetCode)
{
    switch (targetCode)
    {
        case 0:  return "none";
        case 1:  return "gain";
        case 2:  return "pitch";
        case 3:  return "f frq";
        case 4:  return "f bw";
        case 5:  return "f gain";
        default: return {};
    }
}
