#pragma once

#include "DetectorControls.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/pages/detector/EQPane.h"
#include "gui/widgets/discrete/ComboBoxVT.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/bound/kvKnobVT.h"
#include "state/DataTree.h"

#include <algorithm>
#include <memory>

class TriggerPane;

namespace murl
{
class PluginEditor;
}

/**
    The DETECTOR page of the main editor: the side-chain EQ pane at the left,
    the trigger pane (display mode 0) in the middle and a narrow column at the
    right with the remaining detector settings of "trig" "params": the
    latency reported to the host, the π/2 and transient filter switches, the
    detection window, the retrigger level (or, while the transient filter is
    on, the transient sensitivity in its place) and the hysteresis.
    Message thread only.
*/
class DetectorPane : public juce::Component,
                     public murl::PluginComponent
{
public:
    explicit DetectorPane (murl::PluginEditor& editor);
    ~DetectorPane() override;

    /** Where the side-chain EQ pane goes: the left 220 px of the page. */
    static juce::Rectangle<int> eqArea (juce::Rectangle<int> page) noexcept   { return page.withWidth (std::min (page.getWidth(), 220)); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    EQPane& getEQPane() noexcept                            { return *eqPane; }
    TriggerPane& getTriggerPane() noexcept                  { return *triggerPane; }
    murl::ComboBoxVT& getLatencyBox() noexcept              { return latencyBox; }
    juce::TextButton& getAnalyticButton() noexcept          { return switches.analyticButton; }
    juce::TextButton& getTransientButton() noexcept         { return switches.transientButton; }
    murl::kvKnobVT& getWindowKnob() noexcept                { return windowKnob; }
    murl::kvKnobVT& getRetriggerKnob() noexcept             { return retriggerKnob; }
    murl::kvKnobVT& getSensitivityKnob() noexcept           { return sensitivityKnob; }
    murl::DragLabelVT& getHysteresisValue() noexcept        { return hysteresisValue; }

    /** The width of the settings column at the right. */
    static constexpr int columnWidth = 54;

private:
    murl::DataTree trigParams;
    std::unique_ptr<EQPane> eqPane;
    std::unique_ptr<TriggerPane> triggerPane;

    juce::Label latencyCaption { "new label", "latency" };
    murl::ComboBoxVT latencyBox { "new combo box" };
    juce::Label filterCaption { "new label", "filter" };
    DetectorFilterSwitches switches;
    murl::kvKnobVT windowKnob { "window" }, retriggerKnob { "retrig" }, sensitivityKnob { "sens" };
    juce::Label hysteresisCaption { "new label", "hyst" };
    murl::DragLabelVT hysteresisValue { "hyst" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetectorPane)
};
