#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/discrete/ComboBoxLargeItems.h"
#include "gui/widgets/discrete/ComboBoxVT.h"
#include "gui/widgets/discrete/RadioButtonsEnumHelperVT.h"
#include "gui/widgets/views/VerticalLabel.h"
#include "gui/widgets/bound/kvKnobVT.h"

#include <memory>

class TriggerPane;

namespace murl
{
class PluginEditor;
}

/**
    The sound editor's Levels & Output page, shown while no layer is
    selected: the instance's own playback and output settings beside a
    trigger pane (display mode 1: crossfades and numbered level zones), so
    that levels can be set while watching the detector.

    The column at the right edits "sampler" "params" (poly, choke group,
    crossfade, dynamics, tuning, the two user modulation knobs and their
    names) and params (volume, and by "dryWetMode" the dry level or the
    output mix on one knob whose binding, caption, range, reset value and
    host slot move together). Message thread only.
*/
class LevelsTab : public juce::Component,
                  public murl::PluginComponent,
                  public juce::ComboBox::Listener
{
public:
    explicit LevelsTab (murl::PluginEditor& editor);
    ~LevelsTab() override;

    /** The "poly" value a poly item stands for: "gate" 0, "mono" 1, "2".."8"
        themselves, "inf" 17 (the item ids are 1..10). */
    static int polyForItem (int itemId) noexcept;
    /** The poly item that shows a stored "poly": every value from 9 up shows "inf". */
    static int itemForPoly (int poly) noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    TriggerPane& getTriggerPane() noexcept              { return *triggerPane; }
    murl::kvKnobVT& getVolumeKnob() noexcept            { return volumeKnob; }
    murl::kvKnobVT& getDryKnob() noexcept               { return dryKnob; }
    murl::kvKnobVT& getCrossfadeKnob() noexcept         { return crossfadeKnob; }
    murl::kvKnobVT& getTuningKnob() noexcept            { return tuningKnob; }
    murl::kvKnobVT& getDynamicsKnob() noexcept          { return dynamicsKnob; }
    murl::kvKnobVT& getModulationKnob (int index)       { return index == 0 ? modulationKnobA : modulationKnobB; }
    juce::Label& getModulationName (int index)          { return index == 0 ? modulationNameA : modulationNameB; }
    juce::TextButton& getSumButton() noexcept           { return sumButton; }
    juce::TextButton& getBlendButton() noexcept         { return blendButton; }
    murl::ComboBoxLargeItems& getPolyBox() noexcept     { return polyBox; }
    murl::ComboBoxVT& getChokeBox() noexcept            { return chokeBox; }

private:
    void showDryWetMode();
    void showPoly();
    void enableCrossfade();

    juce::ValueTree params, samplerParams, layerList;
    std::unique_ptr<TriggerPane> triggerPane;

    murl::kvKnobVT volumeKnob { "volume" }, dryKnob { "dry level" }, crossfadeKnob { "xfade" }, tuningKnob { "tuning" },
                   dynamicsKnob { "dynamics" }, modulationKnobA { {} }, modulationKnobB { {} };
    juce::TextButton sumButton { "new button" }, blendButton { "new button" };
    murl::RadioButtonsEnumHelperVT dryWetModeButtons;
    murl::ComboBoxLargeItems polyBox { "new combo box" };
    juce::Label polyCaption { "new label", "poly" };
    murl::ComboBoxVT chokeBox { "new combo box" };
    juce::Label chokeCaption { "new label", "choke" };
    juce::Label modulationNameA { "new label", "a" }, modulationNameB { "new label", "b" };
    murl::VerticalLabel modulationCaption { "new label", "MOD" }, outputCaption { "new label", "OUTPUT" };
    juce::Path panel, upperSeparator, lowerSeparator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelsTab)
};
