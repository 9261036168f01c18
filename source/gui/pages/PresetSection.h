#pragma once

#include "gui/foundation/PluginComponent.h"

namespace murl
{
class PluginEditor;

/** The preset bar of the main editor's header. Not built yet: only its name
    field, which shows params "progname" and whose place the editor centres,
    on the bar's rounded background. Made 280 x 20; the editor places it. */
class PresetSection : public juce::Component,
                      public PluginComponent
{
public:
    explicit PresetSection (PluginEditor* editor);
    ~PresetSection() override;

    /** The field that shows the preset name. */
    juce::Label& getNameLabel() noexcept    { return nameLabel; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    juce::ValueTree params;
    juce::Label nameLabel { "preset name", "Preset Name" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSection)
};
} // namespace murl
