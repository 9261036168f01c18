#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>

namespace drumvex3::test
{
/** `parent` with `children` appended in order, for building trees in one expression. */
inline juce::ValueTree withChildren (juce::ValueTree parent, std::initializer_list<juce::ValueTree> children)
{
    for (auto child : children)
        parent.appendChild (child, nullptr);
    return parent;
}
} // namespace drumvex3::test
