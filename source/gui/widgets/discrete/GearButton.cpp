/*
 * Paints the gear by turning one fixed path, built in the constructor, by an angle worked out from
 * the current phase.
 */
#include "GearButton.h"

#include "gui/foundation/drawing/Icons.h"
#include "state/Identifiers.h"

#include <cmath>

namespace murl
{
GearButton::GearButton (const juce::String& name)
    : IconButtonVT (name),
      lastTickSeconds (juce::Time::getMillisecondCounterHiRes() * 0.001),
      gearPath (createGearPath())
{
}

float GearButton::angleForPhase (float phase) noexcept
{
    // Phase 0.5 gives about 0.184 x 0.898 = 0.165 radians; phase 1 gives one full tooth spacing,
    // so restarting at 0 shows no jump.
    return std::pow (phase, 2.44f) * 0.8975979f;
}

void GearButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    drawBackground (g, highlighted, down);

    auto colour = getSchemeColour (ids::buttoncontent);

    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.4f);

    // The fit uses the unturned path's bounds, so the gear keeps its size while turning.
    const auto transform = juce::AffineTransform::rotation (angleForPhase (phase))
                               .followedBy (gearPath.getTransformToScaleToFit (getImageBounds(), true));
    g.setColour (colour);
    g.fillPath (gearPath, transform);
}
} // namespace murl
