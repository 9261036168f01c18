#pragma once

#include "IconButtonVT.h"

namespace murl
{
/**
    The main window's settings button: an icon button that draws a turning
    seven-tooth gear in scheme colour "buttoncontent" (at 40 % of its alpha
    while disabled) instead of a drawable. The owning window advances `phase`
    on its timer while the gear, or `linkedComponent`, is hovered; within each
    step of one tooth the gear starts slowly and speeds up (angle =
    phase^2.44 x 2 pi / 7). Message thread only.
*/
class GearButton : public IconButtonVT
{
public:
    explicit GearButton (const juce::String& name);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The rotation (radians) drawn for a phase. */
    static float angleForPhase (float phase) noexcept;

    /** A component whose hovering the owner treats like hovering the gear. */
    juce::WeakReference<juce::Component> linkedComponent;
    /** Turning phase, 0 <= phase < 1 while turning. */
    float phase = 0.0f;
    /** Time of the owner's last animation step (seconds of the high-resolution counter). */
    double lastTickSeconds;

private:
    juce::Path gearPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GearButton)
};
} // namespace murl
