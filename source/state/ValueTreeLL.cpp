#include "ValueTreeLL.h"

namespace murl
{
ValueTreeLL::~ValueTreeLL()
{
    tree.removeListener (this);
}

void ValueTreeLL::addPropertyCallback (const juce::Identifier& property, PropertyCallback callback)
{
    auto& stored = propertyCallbacks[property];
    stored = std::move (callback);

    if (stored)
    {
        auto value = tree.getProperty (property);
        stored (value);
    }
}

//==============================================================================
void ValueTreeLL::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (onPropertyChanged)
        onPropertyChanged (node, property);

    // Changes below the listened node reach only the general callback.
    if (node != tree)
        return;

    if (const auto found = propertyCallbacks.find (property); found != propertyCallbacks.end() && found->second)
    {
        // A copy, so that a callback may replace itself.
        auto callback = found->second;
        auto value = node.getProperty (property);
        callback (value);
    }
}

void ValueTreeLL::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (onChildAdded)
        onChildAdded (parent, child);
}

void ValueTreeLL::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex)
{
    if (onChildRemoved)
        onChildRemoved (parent, child, formerIndex);
}
} // namespace murl
