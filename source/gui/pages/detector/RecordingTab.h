#pragma once

#include "DetectorControls.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/TextButtonVT.h"
#include "gui/widgets/bound/kvKnobVT.h"
#include "state/DataTree.h"
#include "state/ranges/ParameterRangeInt.h"
#include "state/ranges/ParameterRangePower.h"

#include <memory>

class TriggerPane;

namespace murl
{
class PluginEditor;
}

/** The take limit of a recording: 1 .. 64 takes, default 10. */
extern const murl::ParameterRangeInt recCountLimitRange;
/** How long a take starts before its hit: 0 .. 500 ms, "off" at 0. */
extern const murl::ParameterRangePower recPrerollRange;
/** How long a take goes on after its hit ends: 0 .. 2000 ms, "off" at 0. */
extern const murl::ParameterRangePower recPostrollRange;

/**
    The sound editor's Record Samples page: arms recording of the input's hits
    as new sample layers ("recinput", a run-time value written without undo),
    sets the pre- and post-roll, the take limit, the label the new layers are
    named after ("reclabel"; empty means the preset's short name) and the
    input listening, and repeats the detector's trigger controls beside a
    trigger pane in display mode 2, so that the trigger can be tuned while
    recording. It only writes the state tree; the recording is the
    processor's. Message thread only.
*/
class RecordingTab : public juce::Component,
                     public murl::PluginComponent,
                     public juce::Label::Listener
{
public:
    explicit RecordingTab (murl::PluginEditor& editor);
    ~RecordingTab() override;

    /** What a typed label stores as "reclabel": the text made a legal file
        name; empty when that is empty or the preset's short name. */
    static juce::String labelToStore (const juce::String& typed, const juce::String& presetShortName);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void labelTextChanged (juce::Label* label) override;

    TriggerPane& getTriggerPane() noexcept                  { return *triggerPane; }
    murl::TextButtonVT& getRecordButton() noexcept          { return recordButton; }
    murl::IconButtonVT& getListenButton() noexcept          { return listenButton; }
    juce::Label& getLabelField() noexcept                   { return labelField; }
    juce::Label& getRetriggerCaption() noexcept             { return retriggerCaption; }
    murl::kvKnobVT& getPrerollKnob() noexcept               { return prerollKnob; }
    murl::kvKnobVT& getPostrollKnob() noexcept              { return postrollKnob; }
    murl::kvKnobVT& getCountLimitKnob() noexcept            { return countLimitKnob; }
    murl::kvKnobVT& getWindowKnob() noexcept                { return windowKnob; }
    murl::DragLabelVT& getHysteresisLabel() noexcept        { return hysteresisLabel; }
    murl::DragLabelVT& getRetriggerLabel() noexcept         { return retriggerLabel; }
    murl::DragLabelVT& getSensitivityLabel() noexcept       { return sensitivityLabel; }
    juce::TextButton& getAnalyticButton() noexcept          { return switches.analyticButton; }
    juce::TextButton& getTransientButton() noexcept         { return switches.transientButton; }

private:
    void showRecordState();
    void showLabel();
    juce::String currentPresetShortName() const;

    juce::ValueTree params;
    murl::DataTree trigParams;

    murl::kvKnobVT countLimitKnob { "max num" }, prerollKnob { "preroll" }, postrollKnob { "postroll" };
    murl::TextButtonVT recordButton { "new button" };
    juce::Label labelCaption { "new label", "base label" }, labelField { "new label", "Recorded" };
    std::unique_ptr<TriggerPane> triggerPane;
    murl::IconButtonVT listenButton { "Listen Button" };
    murl::kvKnobVT windowKnob { "window" };
    murl::DragLabelVT hysteresisLabel { "hyst" }, retriggerLabel { "retrig" }, sensitivityLabel { "sens" };
    DetectorFilterSwitches switches;
    juce::Label filterCaption { "new label", "filter" }, hysteresisCaption { "new label", "hyst" },
                retriggerCaption { "new label", "retrig" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingTab)
};
