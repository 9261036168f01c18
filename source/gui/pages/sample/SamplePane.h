#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "gui/pages/common/ChooserFolders.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/bound/GrabRangeSlider.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/views/LabelLeftEllipses.h"
#include "gui/widgets/discrete/MultiValueTreeWidgetAdapter.h"
#include "state/MultiValueTree.h"
#include "state/ranges/ParameterRange.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

class SampleWaveformDisplay;

/** Order of the files of a folder for stepping through it: names without
    extension in natural order ignoring case ("kick2" before "kick10"), then
    the extensions the same way ("snare.aif" before "snare.wav"). */
struct SiblingFileComparator
{
    static int compareElements (const juce::File& a, const juce::File& b);
};

namespace murl
{
class PluginEditor;
class SampleValueAxis;
} // namespace murl

/**
    The sound editor's Waveform page: the selected sample layers (all sample
    layers when none is selected) on their waveform, with peak rulers, a time
    slider over the shared view range, and the controls that edit every
    selected layer at once: gain, pitch, pan, active range (start, end and
    length in ms or sample frames), fades, transient position and phase.

    Start, end and length are shown in the processor's sample-position range
    (set by the waveform drawing to the frames of the drawn sample); their
    drags edit the layers' active ranges, never a property of their own.
    Message thread only.
*/
class SamplePane : public juce::Component,
                   public murl::PluginComponent,
                   public murl::MultiValueTree::Listener,
                   public juce::Slider::Listener,
                   public juce::Button::Listener,
                   private juce::ComponentListener
{
public:
    explicit SamplePane (murl::PluginEditor& editor);
    ~SamplePane() override;

    /** Binds the page to the selected "sample" layers of `layerList` (the
        "slist" node), or to all its sample layers when none is selected. */
    void attachToMVT (const juce::ValueTree& layerList);
    const juce::ValueTree& getBoundList() const noexcept   { return boundList; }
    murl::MultiValueTree& getSelection() noexcept          { return selection; }

    /** Opens the chooser that replaces the selected layer's sample file, in
        "samplechooserpath". */
    void replaceSample();
    /** The answer to a click on the sign of `layer`, whose file cannot be
        read: a file at its path that can be read now is loaded at once, with
        every setting the layer has; else the chooser opens in the folder of
        that path to find the file (locateWithChosenFile). */
    void findMissingSample (juce::ValueTree layer);
    /** The end of the chooser that finds `layer`'s missing file: a readable
        `file` becomes the layer's file, its settings kept (its ranges limited
        to what the file holds), undoably, and is loaded at once; its folder
        becomes "samplechooserpath". An unreadable one is reported and
        changes nothing. */
    void locateWithChosenFile (juce::ValueTree layer, const juce::File& file);
    /** Puts `file` in place of `layer`: a copy of the node without what
        described the old audio takes its place among its siblings; its new
        sound is built at once. `file` is not tested here. */
    void replaceSampleWithFile (juce::ValueTree layer, const juce::File& file);
    /** The end of the replacement chooser: a readable `file` replaces the one
        selected layer's (none with another count) and its folder becomes
        "samplechooserpath"; an unreadable one is reported and changes nothing. */
    void replaceWithChosenFile (const juce::File& file);
    /** Replaces the one selected layer's file by the next (or previous)
        readable file of its folder, in `SiblingFileComparator` order, wrapping. */
    void stepSampleFile (bool forward);
    /** Sends "exportsample" for `layer` to `target`; when `move` and the
        processor wrote the file whole, the layer then refers to it (external
        storage). A failed write is told in an alert and changes no layer;
        returns whether the file was written. */
    bool exportSample (juce::ValueTree layer, const juce::String& target, bool move);
    /** The end of a one-layer export: `chosen` as a WAV file, after a question
        when something is there. */
    void exportToFile (const juce::ValueTree& layer, const juce::File& chosen, bool move);
    /** The end of a several-layer export: one file per layer in `folder`,
        named by its label, after one question when any exists. */
    void exportToFolder (const juce::Array<juce::ValueTree>& layers, const juce::File& folder, bool move);

    /** True when one of the page's audio formats (the formats sample layers
        are read with) can read `file`: the test of the choosers, the folder
        stepping, dropped and added files. Folders, pipes and devices are not
        read. */
    bool canReadFile (const juce::File& file);
    /** Why `file` cannot become a sample, as one sentence for the user
        (missing, no regular file, not readable, not an audio format the page
        reads, audio data it cannot read); empty when canReadFile. */
    juce::String getUnreadableReason (const juce::File& file);
    /** Tells the user, in one alert, which chosen or dropped files were
        refused and why: the title names the file (or counts several), the
        message gives each file's reason. Nothing for no files. */
    void showRefusedFiles (const juce::Array<juce::File>& files);
    /** The chooser pattern of the audio files the page reads ("*.wav;*.aiff;..."). */
    juce::String getSampleFileWildcard();
    juce::AudioFormatManager& getFormatManager() noexcept     { return formatManager; }
    /** The open file chooser (replacement or export); null when none. */
    juce::FileChooser* getFileChooser() const noexcept        { return fileChooser.get(); }

    //============================================================================== plain rules
    /** The times of the selection relative to each layer's start marker (ms):
        from the earliest sample start (0 or below) to the latest sample end
        (0 or above). Rates missing or not above 0 count as 44100 Hz. */
    static juce::Range<double> getTimelineRangeMs (const murl::MultiValueTree& layers);

    /** "44.1", thin space, "k": kHz with 4 significant digits in at least 4 characters. */
    static juce::String formatRateText (double sampleRate);
    /** The peak as every level text (murl::levelText), a thin space and "dB". */
    static juce::String formatPeakText (float peakDb);

    /** Where the two peak rulers go beside a display `displayHeight` high. */
    struct RulerPlacement
    {
        juce::Rectangle<int> upper, lower;
        bool lowerVisible = true;
        bool upperShowsZoom = false, lowerShowsZoom = true;
    };
    /** The placement for the channel count of the selection (`differs`: the
        layers disagree); counts other than 1 and 2 keep the first placement. */
    static RulerPlacement placeRulers (int displayHeight, int numChannels, bool differs);

    //============================================================================== parts
    SampleWaveformDisplay& getDisplay() noexcept              { return *display; }
    murl::SampleValueAxis& getUpperRuler() noexcept           { return *upperRuler; }
    murl::SampleValueAxis& getLowerRuler() noexcept           { return *lowerRuler; }
    murl::GrabRangeSlider& getTimeSlider() noexcept           { return *timeSlider; }
    murl::DragLabelVT& getStartLabel() noexcept               { return *startLabel; }
    murl::DragLabelVT& getEndLabel() noexcept                 { return *endLabel; }
    murl::DragLabelVT& getLengthLabel() noexcept              { return *lengthLabel; }
    murl::DragLabelVT& getFadeInLabel() noexcept              { return *fadeInLabel; }
    murl::DragLabelVT& getFadeOutLabel() noexcept             { return *fadeOutLabel; }
    murl::DragLabelVT& getTransientLabel() noexcept           { return *transientLabel; }
    juce::Label& getPeakValue() noexcept                      { return peakValue; }
    juce::Label& getRateValue() noexcept                      { return rateValue; }
    juce::Label& getStorageLabel() noexcept                   { return *storageLabel; }
    juce::TextButton& getNormButton() noexcept                { return normButton; }
    juce::TextButton& getActionsButton() noexcept             { return actionsButton; }
    juce::TextButton& getPhaseButton() noexcept               { return phaseButton; }
    juce::TextButton& getMsButton() noexcept                  { return msButton; }
    juce::TextButton& getSamplesButton() noexcept             { return samplesButton; }
    juce::TextButton& getShowStartButton() noexcept           { return showStartButton; }
    juce::TextButton& getShowRangeButton() noexcept           { return showRangeButton; }
    juce::TextButton& getShowEndButton() noexcept             { return showEndButton; }
    murl::IconButtonVT& getPreviousFileButton() noexcept      { return *previousFileButton; }
    murl::IconButtonVT& getNextFileButton() noexcept          { return *nextFileButton; }
    murl::IconButtonVT& getReplaceButton() noexcept           { return *replaceButton; }
    murl::kvKnobVT& getGainKnob() noexcept                    { return *gainKnob; }
    murl::kvKnobVT& getPanKnob() noexcept                     { return *panKnob; }

    //============================================================================== component and listeners
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void multiValueTreePropertyChanged (murl::MultiValueTree& list, juce::ValueTree& node, const juce::Identifier& property) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;

    //============================================================================== plain rules of the file actions
    /** The file for a label inside `folder`: a legal file name made of it,
        its extension replaced by "wav"; never outside `folder`. */
    static juce::File exportTargetForLabel (const juce::File& folder, const juce::String& label);
    /** Where a one-layer export's chooser starts, as a WAV file: the layer's
        file name, else its label, in the chooser's start folder for an
        export of one layer (chooserStartFolder) with the layer's own folder
        as its first choice. */
    static juce::File exportStartFile (const juce::ValueTree& layer, murl::ChooserFolderSources folders);
    /** The targets of a several-layer export: labels that give one file more
        than once get " 2", " 3"... in order, so no two layers share a file. */
    static juce::Array<juce::File> exportTargetsForLabels (const juce::File& folder, const juce::StringArray& labels);
    /** The folders to show for the selection's external files: each once, in
        ascending order. */
    static juce::StringArray revealFolders (const murl::MultiValueTree& layers);

    /** The actions menu as it opens for the current selection. */
    juce::PopupMenu createActionsMenu();

private:
    /** The start marker's flag is drawn over the rulers: their labels under it give way. */
    void keepRulerLabelsClearOfStartFlag();
    /** Scales and centres the file chooser just opened to and on the editor (on this page outside one). */
    void placeChooserOnEditor();
    /** Opens the chooser of a layer's sample file, with its preview: in the
        folder of `layerFilePath` when it names one, else where
        chooserStartFolder says; `useChosenFile` takes the file chosen. */
    void openSampleChooser (const juce::String& title, const juce::String& layerFilePath,
                            std::function<void (const juce::File&)> useChosenFile);
    using KnobAdapter = murl::MultiValueTreeWidgetAdapter<murl::kvKnobVT>;
    using LabelAdapter = murl::MultiValueTreeWidgetAdapter<murl::DragLabelVT>;

    void actionsMenu();
    void saveSamplesToDisc (bool move);
    void exportSeveral (const juce::Array<juce::ValueTree>& layers, const juce::Array<juce::File>& targets, bool move);
    /** Appends one command node per layer of the selection that `wanted` accepts. */
    void postLayerCommands (const juce::Identifier& type, const std::function<bool (const juce::ValueTree&)>& wanted);
    void refuseDestructiveEdit (const juce::String& title, const juce::String& verb);
    void removeSelectedLayers();
    void revealSelectedFiles();
    void normaliseGains();
    void showViewStart();
    void showViewEnd();
    void showViewRange();
    double getLongestActiveRangeMs() const;

    void updateSampleInfoLabels();
    void updateTimeSlider();
    void updateUnitMode();
    void showActiveRange (const juce::ValueTree& actrange);
    void showPhase();
    void showStorage();
    void showTransientLimit (const juce::ValueTree& changedLayer);
    /** Shows `value` (stored units) on a start, end or length label without notifying. */
    void showPositionValue (murl::DragLabelVT& label, double value);
    murl::ParameterRange* getPositionRange();

    juce::ValueTree boundList, globalParams, samplerParams, viewRange;
    murl::MultiValueTree selection;
    murl::ParameterRange transientRange;
    float positionFactor = 1.0f;   ///< display factor of the start, end and length labels

    juce::Component waveformArea;
    std::unique_ptr<SampleWaveformDisplay> display;
    std::unique_ptr<murl::SampleValueAxis> upperRuler, lowerRuler;
    std::unique_ptr<murl::GrabRangeSlider> timeSlider;
    std::unique_ptr<KnobAdapter> gainKnob, pitchKnob, panKnob;
    std::unique_ptr<murl::LabelLeftEllipses> storageLabel;
    juce::TextButton normButton { "norm" }, actionsButton { "actions.." };
    std::unique_ptr<murl::IconButtonVT> previousFileButton, nextFileButton, replaceButton;
    juce::TextButton showStartButton { "S" }, showRangeButton { "R" }, showEndButton { "E" };
    juce::TextButton phaseButton { "inv. phase" }, msButton { "ms" }, samplesButton { "smp" };
    std::unique_ptr<murl::DragLabelVT> startLabel, endLabel, lengthLabel;
    std::unique_ptr<LabelAdapter> fadeInLabel, fadeOutLabel, transientLabel;
    juce::Label peakCaption, peakValue, rateCaption, rateValue, unitCaption;

    juce::AudioFormatManager formatManager;
    // The preview is shown by the chooser: the chooser goes first.
    std::unique_ptr<juce::FilePreviewComponent> chooserPreview;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePane)
};
