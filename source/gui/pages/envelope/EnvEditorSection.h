#pragma once

#include "EnvelopeEditor.h"
#include "gui/widgets/discrete/ComboBoxLargeItems.h"
#include "gui/widgets/bound/GrabRangeSlider.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/MultiValueTreeWidgetAdapter.h"

namespace murl
{
class ParameterRange;
}

/**
    The panel around one envelope editor: the actions menu button, the
    shared numbers and reference toggles and the visible-range bar in the
    bottom row; for modulation envelopes a target column (target, amount
    "modfactn", polarity "pol"); and the time reference "pitchtrack" of
    sample envelopes ("abs"/"smp"). Without target items (the volume
    envelope) the target column is hidden and the editor takes the width.
    Every edit goes through the processor's undo manager. Message thread only.
*/
class EnvEditorSection : public juce::Component,
                         public murl::PluginComponent,
                         public murl::MultiValueTree::Listener,
                         public juce::Slider::Listener,
                         public juce::ComboBox::Listener
{
public:
    explicit EnvEditorSection (murl::PluginEditor* editorFrame);
    ~EnvEditorSection() override;

    /** Binds the section and its editor to the envelope trees of one kind of
        the selected layers, the layers and their volume envelopes drawn for
        reference (may be empty). */
    void attachToMVT (const murl::MultiValueTree& envelopes, const murl::MultiValueTree& layers,
                      const murl::MultiValueTree& referenceVolumeEnvelopes);

    /** Adds a modulation target (item id code + 1000); an empty text or the
        code -1000 adds nothing. The first item brings in the target column. */
    void addTargetItem (const juce::String& text, int targetCode);

    /** "modfactn" carried from one target's amount range to another at the
        same relative position (0..1 through the old range, back through the
        new); a result that is not a number counts as 0. */
    static double convertAmount (double amount, const murl::ParameterRange& from, const murl::ParameterRange& to);

    EnvelopeEditor& getEditor() noexcept                       { return editor; }
    murl::ComboBoxLargeItems& getTargetCombo() noexcept        { return targetCombo; }
    const murl::MultiValueTree& getEnvelopes() const noexcept  { return envelopes; }
    murl::kvKnobVT& getRangeKnob() noexcept                    { return rangeKnob; }
    murl::GrabRangeSlider& getRangeBar() noexcept              { return rangeBar; }
    juce::TextButton& getNumbersButton() noexcept              { return numbersButton; }
    juce::TextButton& getReferenceButton() noexcept            { return referenceButton; }
    juce::TextButton& getAbsButton() noexcept                  { return absButton; }
    juce::TextButton& getSmpButton() noexcept                  { return smpButton; }
    juce::Label& getTimeLabel() noexcept                       { return timeLabel; }
    juce::Label& getTimeLabelBottom() noexcept                 { return timeLabelBottom; }
    bool hasTargetColumn() const noexcept                      { return hasTargets; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void multiValueTreePropertyChanged (murl::MultiValueTree& selection, juce::ValueTree& tree,
                                        const juce::Identifier& property) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* combo) override;

private:
    /** The time reference matters: mixed layers or sample layers. */
    bool timeRelevant() const;
    void showTimeReference();

    bool hasTargets = false;
    murl::MultiValueTree envelopes;
    juce::ValueTree samplerParams, visibleRange;
    const murl::ParameterRange* targetRange = nullptr;
    juce::Identifier firstLayerType;
    bool mixedLayers = true;   ///< the shown layers are of different kinds, or unknown

    murl::MultiValueTreeWidgetAdapter<murl::RadioButtonsEnumHelperVT> polarityButtons, timeReferenceButtons;
    EnvelopeEditor editor;
    murl::GrabRangeSlider rangeBar { "new slider" };
    murl::IconButtonVT menuButton { "new button" };
    murl::MultiValueTreeWidgetAdapter<murl::kvKnobVT> rangeKnob { "range" };
    murl::ComboBoxLargeItems targetCombo { "new combo box" };
    juce::Label targetLabel { "new label" };
    murl::IconButtonVT positiveButton { "new button" }, negativeButton { "new button" }, bipolarButton { "new button" };
    juce::TextButton numbersButton { "new button" }, referenceButton { "new button" };
    juce::TextButton absButton { "new button" }, smpButton { "new button" };
    juce::Label polarityLabel { "new label" }, timeLabel { "new label" }, timeLabelBottom { "new label" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvEditorSection)
};
