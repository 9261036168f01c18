#pragma once

#include "gui/foundation/PluginComponent.h"

namespace murl
{
class PluginEditor;
}

/** The sound editor's Waveform page. Not built yet: it only remembers the
    layer list it is bound to (the page picks its sample layers from it). */
class SamplePane : public juce::Component,
                   public murl::PluginComponent
{
public:
    explicit SamplePane (murl::PluginEditor& editor) : murl::PluginComponent (&editor) {}

    /** Binds the page to the selected "sample" layers of `layerList`. */
    void attachToMVT (const juce::ValueTree& layerList)   { boundList = layerList; }
    const juce::ValueTree& getBoundList() const noexcept  { return boundList; }

private:
    juce::ValueTree boundList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePane)
};
