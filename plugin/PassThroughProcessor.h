#pragma once

#include "processor/PluginProcessor.h"

/** The framework's processor with no product of its own: it leaves the audio
    unchanged and opens an empty editor of the product's base size in the
    scalable wrapper.

    The plug-in module ships it until the product processor exists, so that the
    build, the format wrappers and the hosting tests have a real instance (with
    its state tree, settings and editor frame) to load.
*/
class PassThroughProcessor final : public murl::PluginProcessor
{
public:
    /** The main editor's layout size, which the wrapper scales by "guiscale". */
    static constexpr int editorWidth = 640, editorHeight = 270;

    PassThroughProcessor();

    //==============================================================================
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PassThroughProcessor)
};
