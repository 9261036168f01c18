#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "state/MultiValueTree.h"

namespace murl
{
class PluginEditor;
}

/** The base of the sound editor's pages that edit the selected layers they
    are handed (Oscillator, Filter, Mod): it keeps a copy of the layer list
    the page was last bound to. */
class SelectionPage : public juce::Component,
                      public murl::PluginComponent
{
public:
    explicit SelectionPage (murl::PluginEditor& editor) : murl::PluginComponent (&editor) {}

    /** Binds the page to these layers (a copy of the list is kept). */
    virtual void attachToMVT (const murl::MultiValueTree& layers)   { boundLayers = layers; }
    const murl::MultiValueTree& getBoundLayers() const noexcept     { return boundLayers; }

protected:
    murl::MultiValueTree boundLayers;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectionPage)
};
