#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "state/DataTree.h"

#include <memory>

namespace murl
{
class ComboBoxVT;
class DragLabelVT;
class PluginEditor;
class TextButtonVT;
} // namespace murl

/**
    The strip below the EQ display while no band is selected: on the left the
    analysers ("in" before the side-chain EQ, "out" after it, the peak
    frequency label, FFT size and decay), on the right the MIDI input that
    triggers hits (channel and note range). Every control edits "eq" > "params"
    through the processor's undo manager; the note range is kept ordered.
    Message thread only.
*/
class eqDisplayPopupMenu : public juce::Component,
                           public murl::PluginComponent
{
public:
    /** Which analyser controls show for the two analyser switches. */
    struct AnalyserControls
    {
        bool boxes, peakButton;

        static AnalyserControls forAnalysers (bool preEnabled, bool postEnabled) noexcept;
        bool operator== (const AnalyserControls&) const = default;
    };

    explicit eqDisplayPopupMenu (murl::PluginEditor* editor);
    ~eqDisplayPopupMenu() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the resolution and decay boxes and the peak button as the analysers are switched. */
    void updateAnalyzerControls();

    //============================================================================== parts, for tests
    murl::TextButtonVT& getInButton() noexcept           { return *inButton; }
    murl::TextButtonVT& getOutButton() noexcept          { return *outButton; }
    murl::TextButtonVT& getPeakButton() noexcept         { return *peakButton; }
    murl::ComboBoxVT& getResolutionBox() noexcept        { return *resolutionBox; }
    murl::ComboBoxVT& getDecayBox() noexcept             { return *decayBox; }
    murl::ComboBoxVT& getChannelBox() noexcept           { return *channelBox; }
    murl::DragLabelVT& getLowNote() noexcept             { return *lowNote; }
    murl::DragLabelVT& getHighNote() noexcept            { return *highNote; }
    juce::Label& getResolutionCaption() noexcept         { return *resolutionCaption; }
    juce::Label& getDecayCaption() noexcept              { return *decayCaption; }

private:
    murl::DataTree params;
    std::unique_ptr<murl::DragLabelVT> lowNote, highNote;
    std::unique_ptr<juce::Label> secondDash, analyserCaption;
    std::unique_ptr<murl::TextButtonVT> inButton, outButton, peakButton;
    std::unique_ptr<juce::Label> firstDash, midiCaption;
    std::unique_ptr<murl::ComboBoxVT> channelBox;
    std::unique_ptr<juce::Label> channelCaption, rangeCaption, resolutionCaption, decayCaption;
    std::unique_ptr<murl::ComboBoxVT> resolutionBox, decayBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (eqDisplayPopupMenu)
};
