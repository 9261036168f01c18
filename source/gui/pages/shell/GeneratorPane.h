#pragma once

#include "gui/foundation/frame/PluginComponent.h"

#include <memory>

class SoundEditor;

namespace murl
{
class PluginEditor;
class SampleListDisplay;
} // namespace murl

/**
    The GENERATOR page: the layer list on the left and the sound editor on
    the right. Whenever the selected layers may have changed (a layer's
    "selected", a layer or group added or removed) it hands the layer list to
    the sound editor again. Message thread only.
*/
class GeneratorPane : public juce::Component,
                      public murl::PluginComponent
{
public:
    explicit GeneratorPane (murl::PluginEditor& editor);
    ~GeneratorPane() override;

    /** Hands the current "sampler" "slist" node to the sound editor. */
    void updateSelection();

    murl::SampleListDisplay& getLayerList() noexcept   { return *layerList; }
    SoundEditor& getSoundEditor() noexcept             { return *soundEditor; }

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

private:
    std::unique_ptr<murl::SampleListDisplay> layerList;
    std::unique_ptr<SoundEditor> soundEditor;
    juce::ValueTree sampleList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorPane)
};
