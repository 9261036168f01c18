#pragma once

#include "gui/pages/envelope/EnvEditorSection.h"

namespace murl
{
class PluginEditor;
}

/** The Custom Env page: one envelope section over the custom envelopes
    ("envmod") of the selected layers, whose target chooser offers "none",
    "gain", "pitch", "pan", "f frq", "f gain" and "f bw". Message thread only. */
class ModEnvPane : public juce::Component,
                   public murl::PluginComponent
{
public:
    explicit ModEnvPane (murl::PluginEditor& editor);

    /** Binds the section to the "envmod" nodes of the layers, the layers and
        their "envvol" nodes (the volume envelopes drawn for reference). */
    void attachToMVT (const murl::MultiValueTree& envelopes, const murl::MultiValueTree& layers,
                      const murl::MultiValueTree& referenceEnvelopes);

    /** The target chooser's text for the envelopes' common "target", read
        from the envelopes themselves: "..." when they differ, empty when
        unbound or for a code the chooser does not offer. */
    juce::String getTargetText();

    EnvEditorSection& getEnvelopeSection() noexcept   { return section; }

    void resized() override;

private:
    EnvEditorSection section;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModEnvPane)
};
