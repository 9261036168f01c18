/*
 * Lets a wheel event claim the viewport only after checking for room and, for vertical movement
 * after a pause, for a control under the pointer; a claim stamps the time by which later events
 * are judged.
 */
#include "ViewportWheelTimer.h"

#include "state/Identifiers.h"

#include <cmath>

namespace murl
{
bool ViewportWheelTimer::wasScrolledRecently() const
{
    return (double) (nowMs() - lastWheelScrollTime) * 0.001 < scrollPauseSeconds;
}

ViewportWheelTimer* ViewportWheelTimer::findAbove (juce::Component& component)
{
    return component.findParentComponentOfClass<ViewportWheelTimer>();
}

void ViewportWheelTimer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* viewed = getViewedComponent();

    if (viewed == nullptr)
        return;

    // Both edges count: content 300 high at y -50 in a 250 high viewport ends exactly at 250, yet
    // can still scroll back up.
    const auto canScrollH = viewed->getX() < 0 || viewed->getRight() > getWidth();
    const auto canScrollV = viewed->getY() < 0 || viewed->getBottom() > getHeight();

    if (! canScrollH && ! canScrollV)
        return;

    const auto now = nowMs();

    if (std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
    {
        if (! canScrollH)
            return;
    }
    else
    {
        if ((double) (now - lastWheelScrollTime) * 0.001 >= scrollPauseSeconds)
        {
            auto* under = e.originalComponent;

            if (under != nullptr
                && (dynamic_cast<juce::Slider*> (under) != nullptr
                    || static_cast<bool> (under->getProperties()[ids::grabvertwheel])))
                return;
        }

        if (! canScrollV)
            return;
    }

    lastWheelScrollTime = now;

    // An event heard as a mouse listener of another component renews the time stamp but scrolls
    // nothing here.
    if (e.eventComponent != this)
        return;

    if (! useMouseWheelMoveIfNeeded (e, wheel))
        Component::mouseWheelMove (e, wheel);
}
} // namespace murl
