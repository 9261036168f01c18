#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace murl
{
/** A read view of one "stage" node of an envelope: its seven properties as
    doubles. The envelope editor makes one per stage, on the stack, while it
    computes the curve it draws: with the stage's start time s (ms), duration
    d, previous target p and own target t, the first control point sits at
    (s + c1x d, p + c1y (t - p)), the second likewise, and the curve runs from
    (s, p) to (s + d, t).

    Not copyable: each property points back at its binding. Message thread only.
*/
class StageTreeBinding
{
public:
    /** One property of the bound stage node. */
    class Property
    {
    public:
        Property (const StageTreeBinding& ownerToUse, const juce::Identifier& propertyToUse)
            : owner (&ownerToUse), property (propertyToUse) {}

        /** The current value as juce::var converts it to double: 0 when missing
            or when the stage node is invalid; "selected" reads 1 or 0. */
        double getValue() const;

    private:
        const StageTreeBinding* owner;
        juce::Identifier property;
    };

    explicit StageTreeBinding (const juce::ValueTree& stageNode);

    /** The bound "stage" node. */
    juce::ValueTree getStage() const { return stage; }

private:
    juce::ValueTree stage;

public:
    Property selected, duration, target, c1x, c1y, c2x, c2y;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageTreeBinding)
};
} // namespace murl
