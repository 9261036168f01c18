#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/discrete/ComboBoxLargeItems.h"
#include "state/ranges/ParameterRangeStrings.h"

#include <memory>

namespace murl
{
class IconButtonVT;
class PluginEditor;
class RadioButtonGroupVT;
}

/**
    The settings and information pane that the main editor shows over its
    dimming overlay: per-user settings of "globalparams" (tooltips, display
    hints, selection of new layers, preset switch tails, default sample
    storage, GUI scale, redraw rate, colour scheme), which every open editor
    of the process shares, and the product's name, version, build text and
    links (update check, manual, maker's site). 430 x 230, not opaque.
    Message thread only.
*/
class GlobalSettingsPane : public juce::Component,
                           public murl::PluginComponent,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener
{
public:
    explicit GlobalSettingsPane (murl::PluginEditor& editor);
    ~GlobalSettingsPane() override;

    /** A typed or chosen box text as a setting: its leading decimal value (0
        when it starts with none), clamped to `lowest` ... `highest`. */
    static double parseSettingNumber (const juce::String& text, double lowest, double highest);
    /** The GUI scale box's text for a stored scale: the whole percent, a thin space and "%". */
    static juce::String scaleText (double scale);

    /** Refills the colour scheme box with the scheme files of the scheme folder. */
    void fillSchemeBox();

    //============================================================================== parts, for tests
    murl::IconButtonVT& getCloseButton() noexcept           { return *closeButton; }
    juce::TextButton& getManualButton() noexcept            { return *manualButton; }
    juce::TextButton& getUpdateCheckButton() noexcept       { return *updateCheckButton; }
    juce::TextButton& getWebsiteButton() noexcept           { return *websiteButton; }
    juce::ToggleButton& getTooltipsToggle() noexcept        { return *tooltipsToggle; }
    murl::ComboBoxLargeItems& getScaleBox() noexcept        { return *scaleBox; }
    murl::ComboBoxLargeItems& getRateBox() noexcept         { return *rateBox; }
    murl::ComboBoxLargeItems& getSchemeBox() noexcept       { return *schemeBox; }
    murl::RadioButtonGroupVT& getStorageButtons() noexcept  { return *storageButtons; }
    juce::Label& getAboutLabel() noexcept                   { return *aboutLabel; }

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

private:
    void openManual();

    juce::ValueTree globalParams;
    murl::ParameterRangeStrings storageRange { { "internal/preset", "external/file" } };

    std::unique_ptr<murl::IconButtonVT> closeButton;
    std::unique_ptr<juce::Label> aboutLabel;
    std::unique_ptr<murl::RadioButtonGroupVT> storageButtons;
    std::unique_ptr<juce::ToggleButton> tooltipsToggle;
    std::unique_ptr<juce::TextButton> updateCheckButton, manualButton;
    std::unique_ptr<juce::Label> sectionLabel;
    std::unique_ptr<juce::ToggleButton> selectNewLayersToggle;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::TextButton> websiteButton;
    std::unique_ptr<juce::Label> storageLabel;
    std::unique_ptr<murl::ComboBoxLargeItems> scaleBox;
    std::unique_ptr<juce::Label> scaleLabel;
    std::unique_ptr<murl::ComboBoxLargeItems> rateBox;
    std::unique_ptr<juce::Label> rateLabel;
    std::unique_ptr<murl::ComboBoxLargeItems> schemeBox;
    std::unique_ptr<juce::Label> schemeLabel;
    std::unique_ptr<juce::ToggleButton> presetSwitchTailsToggle, dataHintsToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSettingsPane)
};
