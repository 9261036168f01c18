#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "state/MultiValueTree.h"

namespace murl
{
class PluginEditor;
}

/** A sound editor page that edits the selected layers it is handed. The
    pages that are not built yet are only this: they remember their layers. */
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
