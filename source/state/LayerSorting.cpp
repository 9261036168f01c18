#include "state/LayerSorting.h"

#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numeric>

namespace murl
{
namespace
{
    /** A level property as the sort reads it: missing counts 0; a value that is
        not a number sorts as the quietest, so the comparison stays a strict
        weak order (which std::sort needs to stay inside the range). */
    float sortLevel (const juce::ValueTree& layer, const juce::Identifier& property)
    {
        const auto value = (float) (double) layer.getProperty (property, 0.0);
        return std::isnan (value) ? -std::numeric_limits<float>::infinity() : value;
    }

    float peakPlusGain (const juce::ValueTree& layer)
    {
        const auto sum = sortLevel (layer, ids::maxpeakgain) + sortLevel (layer, ids::gain);
        return std::isnan (sum) ? -std::numeric_limits<float>::infinity() : sum;   // inf + -inf
    }
} // namespace

std::vector<int> sortedLayerOrder (const std::vector<juce::ValueTree>& layers, LayerSortMode mode)
{
    std::vector<int> order (layers.size());
    std::iota (order.begin(), order.end(), 0);

    const auto sortDescendingBy = [&] (auto key)
    {
        std::vector<float> keys;
        for (const auto& layer : layers)
            keys.push_back (key (layer));
        std::sort (order.begin(), order.end(), [&keys] (int a, int b) { return keys[(size_t) a] > keys[(size_t) b]; });
    };

    switch (mode)
    {
        case LayerSortMode::byLabel:
        {
            std::vector<juce::String> labels;
            for (const auto& layer : layers)
                labels.push_back (layer.getProperty (ids::label).toString());
            std::sort (order.begin(), order.end(), [&labels] (int a, int b)
            {
                return labels[(size_t) a].compareNatural (labels[(size_t) b], false) < 0;
            });
            break;
        }
        case LayerSortMode::byPeak:
            sortDescendingBy ([] (const juce::ValueTree& layer) { return sortLevel (layer, ids::maxpeakgain); });
            break;
        case LayerSortMode::byPeakPlusGain:
            sortDescendingBy (peakPlusGain);
            break;
        case LayerSortMode::reverse:
            std::reverse (order.begin(), order.end());
            break;
    }
    return order;
}

void placeLayersInSlots (const std::vector<juce::ValueTree>& layers, const std::vector<int>& order,
                         juce::UndoManager* undoManager)
{
    jassert (order.size() == layers.size());

    // Each slot first gets a placeholder of its own, so that the slots keep
    // their places while the layers are out of the tree.
    std::vector<juce::ValueTree> placeholders;
    for (auto layer : layers)
    {
        auto parent = layer.getParent();
        placeholders.emplace_back (ids::sample);
        parent.addChild (placeholders.back(), parent.indexOf (layer), undoManager);
        parent.removeChild (layer, undoManager);
    }

    for (size_t i = 0; i < placeholders.size(); ++i)
    {
        auto parent = placeholders[i].getParent();
        parent.addChild (layers[(size_t) order[i]], parent.indexOf (placeholders[i]), undoManager);
        parent.removeChild (placeholders[i], undoManager);
    }
}

void sortSelectedLayers (juce::ValueTree sampleList, LayerSortMode mode, juce::UndoManager* undoManager)
{
    std::vector<juce::ValueTree> layers;
    collectLayers (sampleList, layers, true);
    placeLayersInSlots (layers, sortedLayerOrder (layers, mode), undoManager);
}

int groupCountFromText (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    long long value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = std::min<long long> (value * 10 + (*p - '0'), INT_MAX);
        ++p;
    }
    return (int) (negative ? -value : value);
}

std::vector<int> groupBuilderSizes (int numLayers, int groupsAsked)
{
    const auto numGroups = std::min (groupsAsked, numLayers / 2);
    if (numGroups <= 0)
        return {};

    // The carry starts just below 1, so the first group of each run of
    // fractions gets the extra layer; the last group takes what is left.
    const auto step = (float) numLayers / (float) numGroups;
    auto carry = 0.99f;
    auto assigned = 0;
    std::vector<int> sizes;

    for (int g = 0; g < numGroups; ++g)
    {
        carry += step;
        auto size = (int) carry;
        carry -= (float) size;
        if (g == numGroups - 1)
            size = numLayers - assigned;
        sizes.push_back (size);
        assigned += size;
    }
    return sizes;
}

void buildGroupsOfSelectedLayers (juce::ValueTree sampleList, int groupsAsked, juce::UndoManager* undoManager)
{
    if (groupsAsked <= 0)
        return;

    groupSelectedLayers (sampleList, -1, undoManager);

    // Counted now, after any dialog that asked for the number: the selection
    // may have changed meanwhile.
    std::vector<juce::ValueTree> layers;
    if (collectLayers (sampleList, layers, true) == 0)
        return;

    const auto firstIndex = sampleList.indexOf (layers.front());
    size_t next = 0;
    int groupIndex = 0;

    for (const auto size : groupBuilderSizes ((int) layers.size(), groupsAsked))
    {
        auto group = createSampleGroup (1);
        group.setProperty (ids::selected, true, nullptr);
        sampleList.addChild (group, firstIndex + groupIndex++, undoManager);

        for (int k = 0; k < size; ++k, ++next)
        {
            layers[next].getParent().removeChild (layers[next], undoManager);
            group.appendChild (layers[next], undoManager);
        }
    }

    dissolveSmallGroups (sampleList, undoManager);
}
} // namespace murl
