#pragma once

#include "TriggerDisplay.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/discrete/ComboBoxLargeItems.h"
#include "gui/widgets/bound/GrabRangeSliderVT.h"
#include "state/DataTree.h"

namespace murl
{
class PluginEditor;
}

/**
    The trigger display framed by what sets its view: the visible dB range
    (a bar at the left, linked to the display's wheel), the visible time span
    (a bar along the bottom), the beat grid ("timegrid") and a button that
    fits the dB range to the thresholds and the hysteresis as one undo step
    ("db viewrange match").

    The detector page, the Levels & Output tab and the Record tab each hold
    one; all edit the one set of view properties under "trig", so the three
    always show the same ranges and grid. Message thread only.
*/
class TriggerPane : public juce::Component,
                    public murl::PluginComponent
{
public:
    explicit TriggerPane (murl::PluginEditor& editor);
    ~TriggerPane() override;

    /** 0 detector page, 1 Levels & Output, 2 Record tab (no match button,
        no zone handles): the display's zone handles are made anew for it. */
    void setDisplayMode (int mode);

    void paint (juce::Graphics& g) override;
    void resized() override;

    TriggerDisplay& getDisplay() noexcept                    { return *display; }
    murl::ComboBoxLargeItems& getGridBox() noexcept          { return *gridBox; }
    juce::TextButton& getMatchButton() noexcept              { return *matchButton; }
    murl::GrabRangeSliderVT& getLevelRangeBar() noexcept     { return *levelRangeBar; }
    murl::GrabRangeSliderVT& getTimeRangeBar() noexcept      { return *timeRangeBar; }

private:
    void matchViewToThresholds();

    murl::DataTree trigParams;
    std::unique_ptr<murl::ComboBoxLargeItems> gridBox;
    std::unique_ptr<TriggerDisplay> display;
    std::unique_ptr<murl::GrabRangeSliderVT> levelRangeBar, timeRangeBar;
    std::unique_ptr<juce::TextButton> matchButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriggerPane)
};
