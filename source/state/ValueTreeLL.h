#pragma once

#include "state/TreeCallbacks.h"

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
class ValueTreeLL : public TreeCallbacks<juce::var&>
{
public:
    ValueTreeLL() = default;

    /** Stores `callback` for `property` (replacing an earlier one), then calls
        it at once with a copy of the property's current value: void when the
        property is missing or no node is bound. */
    void addPropertyCallback (const juce::Identifier& property, PropertyCallback callback);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeLL)
};
} // namespace murl
