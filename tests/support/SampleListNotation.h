#pragma once

#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

#include <string>
#include <vector>

namespace drumvex3::test
{
/** Builds a sample list from a short notation: labels are "sample" layers, a
    trailing '*' marks a node selected, "[ ... ]" is a group ("]*" a selected one). */
inline juce::ValueTree parseList (const std::string& text)
{
    juce::ValueTree list (murl::ids::slist);
    auto parent = list;
    juce::StringArray tokens;
    tokens.addTokens (juce::String (text), " ", {});
    tokens.removeEmptyStrings();

    for (auto token : tokens)
    {
        const auto selected = token.endsWithChar ('*');
        token = token.trimCharactersAtEnd ("*");
        if (token == "[")
        {
            auto group = murl::createSampleGroup (0);
            list.appendChild (group, nullptr);
            parent = group;
        }
        else if (token == "]")
        {
            if (selected)
                parent.setProperty (murl::ids::selected, true, nullptr);
            parent = list;
        }
        else
        {
            auto layer = murl::createSampleNode (token, {});
            if (selected)
                layer.setProperty (murl::ids::selected, true, nullptr);
            parent.appendChild (layer, nullptr);
        }
    }
    return list;
}

/** The notation of parseList() for a list (groups of any mode look alike). */
inline std::string printList (const juce::ValueTree& list)
{
    const auto mark = [] (const juce::ValueTree& node) { return (bool) node[murl::ids::selected] ? "*" : ""; };
    std::string text;
    for (const auto& child : list)
    {
        if (! text.empty())
            text += " ";
        if (child.hasType (murl::ids::sgroup))
        {
            text += "[";
            for (const auto& member : child)
                text.append (" ").append (member[murl::ids::label].toString().toStdString()).append (mark (member));
            text.append (" ]").append (mark (child));
        }
        else
        {
            text += child[murl::ids::label].toString().toStdString() + mark (child);
        }
    }
    return text;
}

/** The layer of that label, at the top level or in a group; invalid when none. */
inline juce::ValueTree layerLabelled (const juce::ValueTree& list, const juce::String& label)
{
    std::vector<juce::ValueTree> layers;
    murl::collectLayers (list, layers, false);
    for (const auto& layer : layers)
        if (layer[murl::ids::label].toString() == label)
            return layer;
    return {};
}
} // namespace drumvex3::test
