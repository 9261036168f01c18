#pragma once

#include "gui/foundation/frame/PluginComponent.h"

#include <memory>


class EQDisplay;
class EQPaneFilterDetails;
class eqDisplayPopupMenu;

namespace murl
{
class GrabRangeSliderVT;
class IconButtonVT;
class PluginEditor;
} // namespace murl

/**
    The left part of the detector page: the EQ display with its frequency bar
    below and its dB bar at the left (hidden while both analysers are off), a
    reset button for both ranges, the EQ listen button, and below the display
    either the settings of the selected band or, with no band selected, the
    analyser and MIDI strip. Delete or Backspace removes the selected band.
    Message thread only.
*/
class EQPane : public juce::Component,
               public murl::PluginComponent,
               public juce::Button::Listener
{
public:
    explicit EQPane (murl::PluginEditor* editor);
    ~EQPane() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    bool keyPressed (const juce::KeyPress& key) override;

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    /** The dB bar shows while either analyser is on. */
    static bool showsGainBar (bool preEnabled, bool postEnabled) noexcept   { return preEnabled || postEnabled; }

    //============================================================================== parts, for tests
    EQDisplay& getDisplay() noexcept                       { return *display; }
    EQPaneFilterDetails& getDetails() noexcept             { return *details; }
    eqDisplayPopupMenu& getSettingsStrip() noexcept        { return *settingsStrip; }
    murl::GrabRangeSliderVT& getFrequencyBar() noexcept    { return *frequencyBar; }
    murl::GrabRangeSliderVT& getGainBar() noexcept         { return *gainBar; }
    juce::TextButton& getResetButton() noexcept            { return *resetButton; }
    murl::IconButtonVT& getListenButton() noexcept         { return *listenButton; }
    /** The band whose details show; invalid while the strip shows. */
    juce::ValueTree getShownBand() const                   { return shownBand; }

private:
    void showDetails (const juce::ValueTree& band);
    void showSettingsStrip();

    std::unique_ptr<EQPaneFilterDetails> details;
    std::unique_ptr<eqDisplayPopupMenu> settingsStrip;
    std::unique_ptr<EQDisplay> display;
    std::unique_ptr<murl::GrabRangeSliderVT> frequencyBar, gainBar;
    std::unique_ptr<juce::TextButton> resetButton;
    std::unique_ptr<murl::IconButtonVT> listenButton;
    juce::ValueTree eq, filters, eqParams, shownBand;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQPane)
};
