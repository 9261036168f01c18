#pragma once

#include "gui/foundation/PluginComponent.h"
#include "gui/widgets/DragLabelVT.h"
#include "gui/widgets/GrabRangeSlider.h"
#include "gui/widgets/IconButtonVT.h"
#include "gui/widgets/LabelLeftEllipses.h"
#include "gui/widgets/MultiValueTreeWidgetAdapter.h"
#include "state/MultiValueTree.h"
#include "state/ranges/ParameterRange.h"

#include <memory>

class SampleWaveformDisplay;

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
                   public juce::Button::Listener
{
public:
    explicit SamplePane (murl::PluginEditor& editor);
    ~SamplePane() override;

    /** Binds the page to the selected "sample" layers of `layerList` (the
        "slist" node), or to all its sample layers when none is selected. */
    void attachToMVT (const juce::ValueTree& layerList);
    const juce::ValueTree& getBoundList() const noexcept   { return boundList; }
    murl::MultiValueTree& getSelection() noexcept          { return selection; }

    /** Asks for a file to replace the layer's sample, starting at `path`. */
    void replaceSample (const juce::String& path);

    //============================================================================== plain rules
    /** The times of the selection relative to each layer's start marker (ms):
        from the earliest sample start (0 or below) to the latest sample end
        (0 or above). Rates missing or not above 0 count as 44100 Hz. */
    static juce::Range<double> getTimelineRangeMs (const murl::MultiValueTree& layers);

    /** "44.1", thin space, "k": kHz with 4 significant digits in at least 4 characters. */
    static juce::String formatRateText (double sampleRate);
    /** The peak in dB with 3 significant digits (at most 5 characters), "0"
        near 0 and "-inf" at -200 and below, then a thin space and "dB". */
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

private:
    using KnobAdapter = murl::MultiValueTreeWidgetAdapter<murl::kvKnobVT>;
    using LabelAdapter = murl::MultiValueTreeWidgetAdapter<murl::DragLabelVT>;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePane)
};
