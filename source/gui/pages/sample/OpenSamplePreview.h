#pragma once

#include "gui/foundation/frame/PluginComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace murl
{
class PluginEditor;
}

/**
    The panel shown inside the choosers that pick sample files: the selected
    file's name, channel count, length in frames and bits per sample, a "play"
    button and an "autoplay" switch ("samplechooserautoplay", shared by every
    instance). It only posts "previewsample" commands; an empty path stops the
    running audition, as does the panel's destruction.

    The chooser showing the panel must be destroyed before the panel.
    Message thread only.
*/
class OpenSamplePreview : public juce::FilePreviewComponent,
                          public murl::PluginComponent,
                          public juce::Button::Listener
{
public:
    /** `formats` decides which files are read (the Waveform page's formats);
        it must outlive the panel. */
    OpenSamplePreview (murl::PluginEditor& editor, juce::AudioFormatManager& formats);
    ~OpenSamplePreview() override;

    void selectedFileChanged (const juce::File& newSelectedFile) override;
    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Asks the processor to audition `path`; empty: stop. */
    void previewFile (const juce::String& path);

    juce::TextButton& getPlayButton() noexcept         { return playButton; }
    juce::ToggleButton& getAutoplaySwitch() noexcept   { return autoplaySwitch; }
    juce::Label& getNameValue() noexcept               { return nameValue; }
    juce::Label& getChannelsValue() noexcept           { return channelsValue; }
    juce::Label& getLengthValue() noexcept             { return lengthValue; }
    juce::Label& getBitsValue() noexcept               { return bitsValue; }

private:
    murl::PluginEditor& owner;
    juce::AudioFormatManager& formatManager;
    juce::String currentPath;
    juce::ValueTree globalParams;

    juce::Label nameValue;
    juce::TextButton playButton { "play" };
    juce::ToggleButton autoplaySwitch { "autoplay" };
    juce::Label nameCaption, channelsCaption, lengthCaption, bitsCaption;
    juce::Label channelsValue, lengthValue, bitsValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenSamplePreview)
};
