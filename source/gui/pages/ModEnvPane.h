#pragma once

#include "gui/foundation/PluginComponent.h"
#include "state/MultiValueTree.h"

namespace murl
{
class PluginEditor;
}

/** The Custom Env page: the custom envelope of the selected layers and its
    modulation target. Not built yet: it keeps the envelopes it is bound to
    and names their common target as its target chooser will show it. */
class ModEnvPane : public juce::Component,
                   public murl::PluginComponent
{
public:
    explicit ModEnvPane (murl::PluginEditor& editor) : murl::PluginComponent (&editor) {}

    /** Binds the page to the "envmod" nodes of the layers, the layers and
        their "envvol" nodes (the volume envelopes drawn for reference). */
    void attachToMVT (const murl::MultiValueTree& envelopes, const murl::MultiValueTree& layers,
                      const murl::MultiValueTree& referenceEnvelopes);

    /** The target chooser's text: "none", "gain", "pitch", "f frq", "f gain"
        or "f bw" for the envelopes' common "target", "..." when they differ,
        empty when unbound or for an unknown code. */
    juce::String getTargetText();

    /** The chooser's text for one target code; empty for an unknown code. */
    static juce::String targetName (int targetCode);

private:
    murl::MultiValueTree envelopes, layers, referenceEnvelopes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModEnvPane)
};
