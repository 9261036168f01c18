/*
 * Reads and writes a layer node's properties with fixed defaults, and maps modulation target codes
 * to amount ranges. The getters go through propertyOr, so an invalid tree behaves like one without
 * the property. The setters work on ValueTree handles, which share the node they were copied from,
 * so writes through a copy or a const reference still reach the layer.
 */
#include "LayerPropertyAccessors.h"

#include "state/Identifiers.h"
#include "state/ranges/ParameterRangeCatalogue.h"
#include "state/ranges/ProductParameterRanges.h"

namespace ids = murl::ids;

namespace
{
juce::var propertyOr (const juce::ValueTree& layer, const juce::Identifier& property, const juce::var& fallback)
{
    // The pointer tells an absent property from one that is stored but empty; a stored empty value
    // is returned as it is.
    const auto* value = layer.getPropertyPointer (property);
    return value != nullptr ? *value : fallback;
}
} // namespace

int getSampleStorageIndex (const juce::ValueTree& layer)    { return (int) propertyOr (layer, ids::storage, 0); }
juce::String getSampleLabel (const juce::ValueTree& layer)  { return propertyOr (layer, ids::label, juce::String()).toString(); }
int getSampleNumChannels (const juce::ValueTree& layer)     { return (int) propertyOr (layer, ids::numchannels, 1); }
double getSampleFadeInTime (const juce::ValueTree& layer)   { return (double) propertyOr (layer, ids::fadeintime, 0.0); }
double getSampleFadeOutTime (const juce::ValueTree& layer)  { return (double) propertyOr (layer, ids::fadeouttime, 0.0); }
juce::String getSampleFilePath (const juce::ValueTree& layer) { return propertyOr (layer, ids::filepath, juce::String()).toString(); }

juce::Range<int> getSampleActiveRange (const juce::ValueTree& layer)
{
    const auto range = layer.getChildWithName (ids::actrange);
    const auto start = (int) propertyOr (range, ids::min, 0);
    const auto end = (int) propertyOr (range, ids::max, 0);
    // A stored min of 500 with a max of 200 reads as (500, 500), an empty range.
    return { start, std::max (start, end) };
}

void setSampleActiveRange (const juce::ValueTree& layer, juce::Range<int> range, juce::UndoManager* undoManager)
{
    auto node = layer.getChildWithName (ids::actrange);
    if (! node.isValid())
        return;

    // Listeners run between the two writes. Moving 0..100 to 200..300 briefly leaves min 200 with
    // max 100, which getSampleActiveRange reads as (200, 200).
    node.setProperty (ids::min, range.getStart(), undoManager);
    node.setProperty (ids::max, range.getEnd(), undoManager);
}

void setPropertyRecursively (juce::ValueTree tree, juce::Identifier property, juce::var value, juce::UndoManager* undoManager)
{
    if (! tree.isValid())
        return;

    tree.setProperty (property, value, undoManager);
    for (auto child : tree)
        setPropertyRecursively (child, property, value, undoManager);
}

const murl::ParameterRange* getModulationTargetRange (int targetCode, bool forUserRule)
{
    using namespace murl::pr;

    switch (targetCode)
    {
        // The casts give both branches of the conditional one pointer type, as the two range
        // objects differ in class.
        case 1:
        case 5:  return forUserRule ? static_cast<const murl::ParameterRange*> (&modRuleGainRange) : &envAmountGainRange;
        case 2:  return forUserRule ? static_cast<const murl::ParameterRange*> (&modRulePitchRange) : &envAmountPitchRange;
        case 3:
        case 4:  return forUserRule ? static_cast<const murl::ParameterRange*> (&modRuleFilterRange) : &envAmountFilterRange;
        case 9:  return forUserRule ? &modRulePanRange : &envAmountPanRange;
        case 13: return nullptr;
        default: break;
    }

    // Envelope speeds use the same range for the envelope amount and for a user rule.
    if (targetCode >= 100 && targetCode < 400)
        return &envSpeedFactorRange;
    if (targetCode >= 400 && targetCode < 700)
        return forUserRule ? &percentBipolar : &percent;
    // Reached by codes without a case above and outside 100..699, such as 0 or 700.
    return forUserRule ? &minusOneToOne : &zeroToOne;
}

double transientLimitForMode (int latencyMode)
{
    return latencyMode == 2 ? 20.0 : latencyMode == 3 ? 490.0 : 0.0;
}
