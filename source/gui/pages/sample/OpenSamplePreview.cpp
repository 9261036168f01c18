/*
 * Shows the facts of the file selected in a chooser and asks the processor to audition it. A
 * selection change opens a reader, fills the value labels and then posts a command that either
 * starts the new file or stops the running one, depending on the autoplay switch. The play button
 * posts the stored path again. All playback requests pass through previewFile, which hands a
 * command node to the editor, so the panel itself never touches audio.
 */
#include "OpenSamplePreview.h"

#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "engine/sound/AudioFormatsNoExt.h"
#include "state/Identifiers.h"

namespace ids = murl::ids;

OpenSamplePreview::OpenSamplePreview (murl::PluginEditor& editor, juce::AudioFormatManager& formats)
    : murl::PluginComponent (&editor), owner (editor), formatManager (formats)
{
    const auto setUpLabel = [this] (juce::Label& label, const juce::String& text, juce::Justification justification)
    {
        label.setName ("new label");
        label.setText (text, juce::dontSendNotification);
        label.setFont (murl::makeFont (15.0f));
        label.setJustificationType (justification);
        label.setEditable (false, false, false);
        addAndMakeVisible (label);
    };
    setUpLabel (nameValue, {}, juce::Justification::topLeft);

    playButton.setName ("new button");
    playButton.setTooltip ("Play back the selected sample through the plugin. Make sure the track is not muted and audio is fed through by the host.");
    playButton.addListener (this);
    playButton.setBounds (56, 5, 80, 20);
    addAndMakeVisible (playButton);

    autoplaySwitch.setName ("new toggle button");
    autoplaySwitch.setClickingTogglesState (true);
    autoplaySwitch.setTooltip ("When sample file selection changes, play back the newly selected file immediately.");
    autoplaySwitch.setBounds (59, 31, 88, 18);
    addAndMakeVisible (autoplaySwitch);

    // The captions land at y = 56, 72, 88 and 104. resized() places the values on the same four
    // rows with fixed numbers, so both must change together.
    int y = 56;
    for (auto [caption, text] : { std::pair { &nameCaption, "filename" }, { &channelsCaption, "channels" },
                                  { &lengthCaption, "length" }, { &bitsCaption, "bits/sample" } })
    {
        setUpLabel (*caption, text, juce::Justification::topRight);
        caption->setBounds (0, y, 80, 16);
        y += 16;
    }
    for (auto* value : { &channelsValue, &lengthValue, &bitsValue })
        setUpLabel (*value, {}, juce::Justification::topLeft);
    // Full scale as the minimum makes a long file name end in an ellipsis instead of being
    // squeezed.
    nameValue.setMinimumHorizontalScale (1.0f);

    setWantsKeyboardFocus (false);
    setSize (200, 128);

    globalParams = getDataChild (ids::globalparams);
    // Bound without an undo manager, so flipping the switch adds no undo step.
    autoplaySwitch.getToggleStateValue().referTo (globalParams.getPropertyAsValue (ids::samplechooserautoplay, nullptr));
    // An empty file brings the panel into its blank state and also stops an audition left over
    // from before.
    selectedFileChanged ({});
}

OpenSamplePreview::~OpenSamplePreview()
{
    // This still uses the editor reference, so the editor must outlive the panel.
    previewFile ({});
}

void OpenSamplePreview::selectedFileChanged (const juce::File& newSelectedFile)
{
    currentPath = newSelectedFile.getFullPathName();

    std::unique_ptr<juce::AudioFormatReader> reader;
    // The reader is used just for the header facts below and closes its file when this method
    // returns.
    if (currentPath.isNotEmpty())
        reader = murl::createRegularFileReader (formatManager, newSelectedFile);

    // No selection and a file that no format can read end up the same way: blank values and a stop
    // command.
    if (reader == nullptr)
    {
        for (auto* value : { &nameValue, &channelsValue, &lengthValue, &bitsValue })
            value->setText ({}, juce::dontSendNotification);
        previewFile ({});
        return;
    }

    nameValue.setText (newSelectedFile.getFileName(), juce::dontSendNotification);
    channelsValue.setText (juce::String ((int) reader->numChannels), juce::dontSendNotification);
    lengthValue.setText (juce::String (reader->lengthInSamples), juce::dontSendNotification);
    bitsValue.setText (juce::String ((int) reader->bitsPerSample), juce::dontSendNotification);
    // With autoplay off the empty path still matters: it stops the previous file as soon as
    // another one is selected.
    previewFile (autoplaySwitch.getToggleState() ? currentPath : juce::String());
}

void OpenSamplePreview::buttonClicked (juce::Button* button)
{
    if (button == &playButton)
        previewFile (currentPath);
}

void OpenSamplePreview::previewFile (const juce::String& path)
{
    juce::ValueTree command (ids::previewsample);
    command.setProperty (ids::filepath, path, nullptr);
    owner.postGuiEvent (command);
}

void OpenSamplePreview::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void OpenSamplePreview::resized()
{
    // The values start 4 pixels before the captions' right edge at 80. At the initial width of 200
    // they are 124 wide.
    const auto valueWidth = getWidth() - 76;
    nameValue.setBounds (76, 56, valueWidth, 16);
    channelsValue.setBounds (76, 72, valueWidth, 16);
    lengthValue.setBounds (76, 88, valueWidth, 16);
    bitsValue.setBounds (76, 104, valueWidth, 16);
}
