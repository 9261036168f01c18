#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace murl
{
/** Editor-side operations on the detector EQ's band list ("eq" > "filters").
    Message thread. */
class FilterListUtilities
{
public:
    explicit FilterListUtilities (juce::ValueTree bandList);
    virtual ~FilterListUtilities() = default;

    /** Clears "selected" on every band but `keep`, through the undo manager
        (may be null); true when any band changed. */
    bool deselectAllExcept (const juce::ValueTree& keep, juce::UndoManager* undoManager);

private:
    juce::ValueTree bandList;
};
} // namespace murl
