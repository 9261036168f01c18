#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace murl
{
/** One user modulation rule of a sound, read from a "modrule" node: a source,
    a target and the target values at source values 0 and 1. A stage target
    (100, 200, 300, 400, 500 or 600) applies to the stages in `indices`, or to
    every stage when `indices` is empty. Message thread writes it; note start
    reads a published copy. */
struct ModulationRule
{
    int source = 0;           /**< source id ("source") */
    int target = 0;           /**< destination type, the base type for stage targets ("target") */
    float min = 0.0f;         /**< target value at source value 0 ("min") */
    float max = 0.0f;         /**< target value at source value 1 ("max") */
    std::vector<int> indices; /**< stage indices, ascending and distinct; empty means every stage */

    /** Reads a "range" text such as "1,3-5" into `indices` (see parseNumberList);
        an empty text means every stage. */
    void setRange (const juce::String& text);
};
} // namespace murl
