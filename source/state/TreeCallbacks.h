#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>

namespace murl
{
/** The listener plumbing shared by the tree wrappers: turns the change
    notifications of one node into function objects — one callback per
    property of the node itself, plus three optional general callbacks for any
    property change, child addition and child removal anywhere below it.

    `PropertyValue` is how a per-property callback receives the value
    (`const juce::var&` or `juce::var&`). Callbacks are ordered by the
    identifiers' texts. Message thread only: callbacks run synchronously inside
    the tree's notification.
*/
template <typename PropertyValue>
class TreeCallbacks : public juce::ValueTree::Listener
{
public:
    using PropertyCallback = std::function<void (PropertyValue)>;

    /** Stops listening. */
    ~TreeCallbacks() override { tree.removeListener (this); }

    /** Called for every property change of the node or of any node below it, before the per-property callback. */
    std::function<void (juce::ValueTree& node, const juce::Identifier& property)> onPropertyChanged;
    /** Called for every child added anywhere below the node. */
    std::function<void (juce::ValueTree& parent, juce::ValueTree& child)> onChildAdded;
    /** Called for every child removed anywhere below the node, with its former index. */
    std::function<void (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex)> onChildRemoved;

    juce::ValueTree tree;
    std::map<juce::Identifier, PropertyCallback> propertyCallbacks; // Identifier's < compares texts

protected:
    TreeCallbacks() = default;
    explicit TreeCallbacks (const juce::ValueTree& node) : tree (node) {}

    /** Calls a copy of `callback` (it may replace itself) with the property's current value. */
    void callWithCurrentValue (PropertyCallback callback, const juce::Identifier& property) const
    {
        auto value = tree.getProperty (property);
        callback (value);
    }

private:
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override
    {
        if (onPropertyChanged)
            onPropertyChanged (node, property);

        // Only the listened node itself (the same shared node, not an equal
        // copy) reaches the per-property callbacks.
        if (node != tree)
            return;

        if (const auto found = propertyCallbacks.find (property); found != propertyCallbacks.end() && found->second)
            callWithCurrentValue (found->second, property);
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (onChildAdded)
            onChildAdded (parent, child);
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override
    {
        if (onChildRemoved)
            onChildRemoved (parent, child, formerIndex);
    }
};
} // namespace murl
