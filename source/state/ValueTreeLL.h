#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>

namespace murl
{
/** A light tree listener: one callback per property of the node it listens
    to, plus three optional general callbacks for any property change, child
    addition and child removal anywhere below that node. No undo manager and no
    write access; the per-property callbacks receive the value as a mutable
    var.

    Starts unbound and not listening. The owner binds it by assigning a node to
    `tree` and registering it with `tree.addListener (&ll)`; once registered,
    the registration moves with every later assignment to `tree`.

    Message thread only: callbacks run synchronously inside the tree's
    notification.
*/
class ValueTreeLL : public juce::ValueTree::Listener
{
public:
    using PropertyCallback = std::function<void (juce::var&)>;

    ValueTreeLL() = default;

    /** Stops listening. */
    ~ValueTreeLL() override;

    /** Stores `callback` for `property` (replacing an earlier one), then calls
        it at once with a copy of the property's current value: void when the
        property is missing or no node is bound. */
    void addPropertyCallback (const juce::Identifier& property, PropertyCallback callback);

    //==============================================================================
    /** Called for every property change of the node or of any node below it, before the per-property callback. */
    std::function<void (juce::ValueTree& node, const juce::Identifier& property)> onPropertyChanged;
    /** Called for every child added anywhere below the node. */
    std::function<void (juce::ValueTree& parent, juce::ValueTree& child)> onChildAdded;
    /** Called for every child removed anywhere below the node, with its former index. */
    std::function<void (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex)> onChildRemoved;

    juce::ValueTree tree;
    std::map<juce::Identifier, PropertyCallback> propertyCallbacks; // ordered by the identifiers' texts

private:
    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeLL)
};
} // namespace murl
