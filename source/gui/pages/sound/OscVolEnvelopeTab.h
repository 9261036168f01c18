#pragma once

#include "gui/pages/envelope/EnvEditorSection.h"
#include "gui/pages/common/SelectionPage.h"
#include "gui/widgets/discrete/ComboBoxVT.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/discrete/MultiValueTreeWidgetAdapter.h"
#include "gui/widgets/bound/kvKnobVT.h"
#include "state/ranges/ParameterRange.h"

/**
    The Oscillator page: the sound source of the selected layers (for synth
    layers the waveform, base note "oscpitch" and fine tuning; for sample and
    input layers their relative "pitch"), their gain, pan and transient
    position, and below them the volume envelopes in an envelope section.
    What a control edits and whether it is enabled follows the kinds of the
    selected layers, decided at each binding. Message thread only.
*/
class OscVolEnvelopeTab final : public SelectionPage,
                                public murl::MultiValueTree::Listener
{
public:
    explicit OscVolEnvelopeTab (murl::PluginEditor& editor);
    ~OscVolEnvelopeTab() override;

    void attachToMVT (const murl::MultiValueTree& layers) override;

    /** What the pitch knob edits for a selection: the layers' "pitch" in
        semitones when all are samples or all are inputs, else the synth
        layers' "oscpitch" as a MIDI note. */
    struct PitchBinding
    {
        juce::Identifier nodeType, property;
        const murl::ParameterRange* range;
    };
    static PitchBinding pitchBindingFor (bool allSamples, bool allInputs);

    /** The transient position's upper bound: the longest of the envelopes
        (ms), never below 1000 ms. */
    static double transientRangeEnd (const murl::MultiValueTree& volumeEnvelopes);

    void multiValueTreePropertyChanged (murl::MultiValueTree& selection, juce::ValueTree& tree,
                                        const juce::Identifier& property) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    using KnobAdapter = murl::MultiValueTreeWidgetAdapter<murl::kvKnobVT>;
    KnobAdapter& getPitchKnob() noexcept                   { return pitchKnob; }
    KnobAdapter& getFineKnob() noexcept                    { return fineKnob; }
    KnobAdapter& getGainKnob() noexcept                    { return gainKnob; }
    KnobAdapter& getPanKnob() noexcept                     { return panKnob; }
    murl::ComboBoxVT& getWaveformChooser() noexcept        { return waveformChooser; }
    juce::Label& getWaveformLabel() noexcept               { return waveformLabel; }
    murl::DragLabelVT& getTransientField() noexcept        { return transientField; }
    EnvEditorSection& getEnvelopeSection() noexcept        { return envelopeSection; }
    const murl::ParameterRange& getTransientRange() const noexcept   { return transientRange; }

private:
    void showTransientRange();
    void showTransientLimit (const juce::ValueTree& changedLayer);

    murl::MultiValueTree layers;
    bool allSamples = false, allSynths = false, allInputs = false;
    murl::ParameterRange transientRange;

    KnobAdapter pitchKnob { "pitch" }, fineKnob { "fine" }, gainKnob { "gain" }, panKnob { "pan" };
    murl::MultiValueTreeWidgetAdapter<murl::ComboBoxVT> waveformChooser { "new combo box" };
    EnvEditorSection envelopeSection;
    juce::Label waveformLabel { "new label", "waveform" };
    murl::MultiValueTreeWidgetAdapter<murl::DragLabelVT> transientField { "new slider" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscVolEnvelopeTab)
};
