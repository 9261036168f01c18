#pragma once

#include "ModulationUserRule.h"
#include "gui/pages/common/SelectionPage.h"
#include "gui/widgets/discrete/ComboBoxLargeItems.h"
#include "gui/widgets/discrete/MultiValueTreeWidgetAdapter.h"
#include "gui/widgets/views/ViewportWheelTimer.h"

#include <array>

namespace murl
{
class ParameterRange;
}

/**
    The Mod page: the fixed modulation of the selected layers, on their
    "modlist" nodes (level amount "levelmod"; a pitch rule: source, minimum,
    maximum, random amount; a filter cutoff rule: the same, with the minimum
    and maximum as frequencies ("filtermodmode" 0, "hz") or as octaves (1,
    "oct")), and below them the strip of user rule cards. Binds again on
    every visibility change and every rule insertion or removal. Every edit
    goes through the undo manager. Message thread only.
*/
class ModulationTab final : public SelectionPage,
                            public murl::MultiValueTree::Listener,
                            public juce::Button::Listener,
                            public juce::ComboBox::Listener
{
public:
    explicit ModulationTab (murl::PluginEditor& editor);
    ~ModulationTab() override;

    void attachToMVT (const murl::MultiValueTree& layers) override;

    /** Switches the filter rule of every layer to `mode` (0 Hz, 1 octaves);
        a layer whose mode changes keeps its minimum's and maximum's knob
        positions, converted into the new mode's range. */
    void setFilterModMode (int mode);

    /** The range of "filtmodmin" and "filtmodmax" in a mode: the processor's
        filter frequency range for 0, the octave range otherwise. */
    const murl::ParameterRange& filterModRange (int mode);

    /** The arrows from the pitch and the filter source combos to their
        captions' words, as the page draws them (head at the word's end). */
    std::array<juce::Line<float>, 2> getSourceArrows();

    using KnobAdapter = murl::MultiValueTreeWidgetAdapter<murl::kvKnobVT>;
    KnobAdapter& getLevelKnob() noexcept                       { return levelKnob; }
    KnobAdapter& getPitchMinKnob() noexcept                    { return pitchMinKnob; }
    KnobAdapter& getPitchMaxKnob() noexcept                    { return pitchMaxKnob; }
    KnobAdapter& getPitchRandomKnob() noexcept                 { return pitchRandomKnob; }
    KnobAdapter& getFilterMinKnob() noexcept                   { return filterMinKnob; }
    KnobAdapter& getFilterMaxKnob() noexcept                   { return filterMaxKnob; }
    KnobAdapter& getFilterRandomKnob() noexcept                { return filterRandomKnob; }
    juce::Label& getPitchCaption() noexcept                    { return pitchCaption; }
    juce::Label& getFilterCaption() noexcept                   { return filterCaption; }
    murl::ComboBoxLargeItems& getPitchSourceCombo() noexcept   { return pitchSourceCombo; }
    murl::ComboBoxLargeItems& getFilterSourceCombo() noexcept  { return filterSourceCombo; }
    juce::TextButton& getHzButton() noexcept                   { return hzButton; }
    juce::TextButton& getOctButton() noexcept                  { return octButton; }
    ModulationUserRuleContent& getRuleStrip() noexcept         { return ruleContent; }
    murl::ViewportWheelTimer& getRuleViewport() noexcept       { return ruleViewport; }

    void multiValueTreePropertyChanged (murl::MultiValueTree& list, juce::ValueTree& node,
                                        const juce::Identifier& property) override;
    void multiValueTreeChildAdded (murl::MultiValueTree& list, juce::ValueTree& parent, juce::ValueTree& child) override;
    void multiValueTreeChildRemoved (murl::MultiValueTree& list, juce::ValueTree& parent, juce::ValueTree& child) override;
    void comboBoxChanged (juce::ComboBox* combo) override;
    void buttonClicked (juce::Button* button) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void showSource (murl::ComboBoxLargeItems& combo, const juce::Identifier& property);
    void showFilterModMode();
    void ruleListChanged (const juce::ValueTree& child);

    murl::MultiValueTree layers, modulationLists;

    // The strip outlives the viewport that shows it.
    ModulationUserRuleContent ruleContent;
    juce::Label levelCaption { "new label", "level" }, pitchCaption { "new label", "pitch" }, filterCaption;
    KnobAdapter levelKnob { juce::String() };
    KnobAdapter pitchMinKnob { "min" }, pitchMaxKnob { "max" }, pitchRandomKnob { "random" };
    KnobAdapter filterMinKnob { "min" }, filterMaxKnob { "max" }, filterRandomKnob { "random" };
    murl::ComboBoxLargeItems pitchSourceCombo { "new combo box" }, filterSourceCombo { "new combo box" };
    juce::TextButton hzButton { "hz" }, octButton { "oct" };
    murl::ViewportWheelTimer ruleViewport { "new viewport" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationTab)
};
