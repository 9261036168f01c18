#pragma once

#include "gui/foundation/PluginComponent.h"

namespace murl
{
class PluginEditor;
}

/** The sound editor's Sort/Mix page. Not built yet: an empty page; it takes no
    selection from the sound editor. */
class LayerSortTab : public juce::Component,
                     public murl::PluginComponent
{
public:
    explicit LayerSortTab (murl::PluginEditor& editor) : murl::PluginComponent (&editor) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerSortTab)
};

