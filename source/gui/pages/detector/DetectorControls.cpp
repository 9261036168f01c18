/*
 * Holds the detector's shared tooltip texts and wires the two filter switches to the tree. Control
 * runs in a circle: a click writes a property, the property callback sets the button's look, and
 * the next click reads that look to choose the new value. The buttons therefore show what the tree
 * holds.
 */
#include "DetectorControls.h"

#include "state/Identifiers.h"

namespace ids = murl::ids;

namespace detectortips
{
const char* const window = "The time **window** during which detection takes place.\nTwo trigger events cannot happen faster than this.\n"
                           "Is should be as short as possible, but long enough to avoid triggering on oscillations.";
const char* const retrigger = "**Retrigger gain delta**: The positive gain change needed to trigger again regardless of the thresholds.\n"
                              "Use this settings to trigger snare rolls and/or input signals with long decay times.";
const char* const sensitivity = "**Transient Sensitivity**: Higher sensitivity means transients are triggered more easily, which also "
                                "increases the likelyhood of mistriggers. More defined transients need less sensitivity to trigger an event.";
const char* const hysteresis = "**Trigger Hysteresis**: The number of dB the signal has to fall below the threshold to end a trigger event.\n"
                               "Adjust this setting to avoid rapid mistriggers if the signal is near the threshold.";
const char* const analyticEnvelope = "Apply a pair of pi/2 phase shifted all-pass filters to the input to convert it to its **analytic signal envelope**.\n\n"
                                     "This was formerly known as **precise** mode. It transforms sinusoidal signal components into their envelopes "
                                     "and works well on tonal noise-free signals such as the output of some drum pads.\n\n"
                                     "The filtering adds about 10 samples of latency to detection.";
const char* const transientFilter = "Enable the **transient filter**. Instead of looking at peaks, transient detection looks at signal energy "
                                    "rise times and only passes the signal to detection if the rise is significant.";
} // namespace detectortips

DetectorFilterSwitches::DetectorFilterSwitches()
{
    // The two bytes are the UTF-8 form of π, and CharPointer_UTF8 makes the String decode them as
    // one character.
    analyticButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xcf\x80")) + "/2");
    analyticButton.setTooltip (detectortips::analyticEnvelope);
    transientButton.setButtonText ("transient");
    transientButton.setTooltip (detectortips::transientFilter);

    // With self-toggling on, the button would flip before onClick ran, and the handlers below
    // would read the new state instead of the one shown.
    for (auto* button : { &analyticButton, &transientButton })
        button->setClickingTogglesState (false);
}

void DetectorFilterSwitches::bind (murl::DataTree& trigParams, std::function<void (bool)> onTransientFilter)
{
    // The tree is captured by reference, so a click after its destruction would write through a
    // dangling reference.
    analyticButton.onClick = [this, &trigParams]
    {
        // While the button shows off, a click writes 1 and the callback below lights it; the next
        // click writes 0.
        trigParams[ids::triggeralgorithm] = triggerAlgorithmAfterClick (analyticButton.getToggleState());
    };
    trigParams.addPropertyCallback (ids::triggeralgorithm, [this] (const juce::var& value)
    {
        // Exactly 1 shows as on, and other values show as off. No notification is sent, so
        // following the property does not count as a click and write it back.
        analyticButton.setToggleState ((double) value == 1.0, juce::dontSendNotification);
    });

    transientButton.onClick = [this, &trigParams]
    {
        trigParams[ids::transientdetection] = ! transientButton.getToggleState();
    };
    // The callback owns the moved function, so it lives as long as the registration does.
    trigParams.addPropertyCallback (ids::transientdetection, [this, onTransientFilter = std::move (onTransientFilter)] (const juce::var& value)
    {
        const auto on = (bool) value;
        transientButton.setToggleState (on, juce::dontSendNotification);
        // An empty function is allowed: the switch still works and nobody is told.
        if (onTransientFilter)
            onTransientFilter (on);
    });
}
