/*
 * Stores a property's callback and runs it at once, so its owner starts in step with the tree; an
 * empty callback silences the property.
 */
#include "state/ValueTreeLL.h"

namespace murl
{
void ValueTreeLL::addPropertyCallback (const juce::Identifier& property, PropertyCallback callback)
{
    auto& stored = propertyCallbacks[property];
    stored = std::move (callback);

    if (stored)
        callWithCurrentValue (stored, property);
}
} // namespace murl
