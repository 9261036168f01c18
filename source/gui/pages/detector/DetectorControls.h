#pragma once

#include "state/DataTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The tooltips of the detector's controls, which the detector page's column
    and the Record Samples tab both show. */
namespace detectortips
{
extern const char* const window;
extern const char* const retrigger;
extern const char* const sensitivity;
extern const char* const hysteresis;
extern const char* const analyticEnvelope;
extern const char* const transientFilter;
} // namespace detectortips

/**
    The detector's two filter switches, which the detector page's column and
    the Record Samples tab both carry: the π/2 button ("triggeralgorithm" 1:
    the analytic-envelope detection) and the transient button
    ("transientdetection"). Neither toggles itself: a click writes the
    property through the undo manager and the buttons follow the property, so
    an undo, a preset or the other page shows at once. The owner adds the
    buttons as its children and lays them out. Message thread only.
*/
class DetectorFilterSwitches
{
public:
    DetectorFilterSwitches();

    /** Sets the click actions and registers the two property callbacks on
        `trigParams` (the "trig" "params" node with the undo manager), which
        run at once. `onTransientFilter` is told the transient filter's state
        at once and on every change: the owner swaps its retrigger control for
        its sensitivity control while the filter is on. Both must outlive the
        switches' use. */
    void bind (murl::DataTree& trigParams, std::function<void (bool transientFilterOn)> onTransientFilter);

    /** The value a click on the π/2 button writes: 0 while it shows on, else 1. */
    static int triggerAlgorithmAfterClick (bool shownOn) noexcept   { return shownOn ? 0 : 1; }

    juce::TextButton analyticButton { "new button" };
    juce::TextButton transientButton { "new button" };

private:
    JUCE_DECLARE_NON_COPYABLE (DetectorFilterSwitches)
};
