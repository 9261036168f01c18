/*
 * Follows the mouse over a graph display and shows its position on a guide line, drawn by a handle
 * placed on that display. Mouse events are converted to display pixels, then to values on the
 * handle's axes. A change of value or of mouse presence marks an update as pending, and
 * applyPendingUpdate copies the stored state to the handle, at once or when the owner calls it.
 */
#include "GraphDisplayMouseGuide.h"

#include "gui/widgets/graphs/GraphDisplay.h"

namespace murl
{
GraphDisplayMouseGuide::GraphDisplayMouseGuide (GraphDisplay* displayToFollow, DisplayAxis* axis, bool horizontal)
    : display (displayToFollow)
{
    guideAxis.setRange (0.0, 1.0);
    guideAxis.setPixelRange (0.0f, 100.0f);

    if (horizontal)
    {
        handle = std::make_unique<GraphDragHandle> (&guideAxis, axis, 5);
        handle->movableX = false;
        handle->setSize (17, 12);
        handle->offset = { 0.0f, 5.0f };
    }
    else
    {
        handle = std::make_unique<GraphDragHandle> (axis, &guideAxis, 6);
        handle->movableY = false;
        handle->setSize (28, 16);
        handle->offset = { 13.0f, 0.0f };
    }

    handle->repaint();
    display->addAndMakeVisible (handle.get());
    handle->toFront (false);
    handle->setInterceptsMouseClicks (false, false);
    // True also brings events from the display's children, so event positions can be relative to a
    // child.
    display->addMouseListener (this, true);
    handle->setVisible (false);
}

GraphDisplayMouseGuide::~GraphDisplayMouseGuide()
{
    // Otherwise the display's next mouse event calls a deleted listener. An
    // owning display destroys its guides before its Component part, so the
    // display is still whole here.
    display->removeMouseListener (this);
}

juce::Point<float> GraphDisplayMouseGuide::withFixedPositions (juce::Point<float> position) const
{
    if (display->fixedMouseX) position.x = display->fixedMouseXPosition;
    if (display->fixedMouseY) position.y = display->fixedMouseYPosition;
    return position;
}

void GraphDisplayMouseGuide::changed()
{
    updatePending = true;
    if (! deferUpdates)
        applyPendingUpdate();
}

void GraphDisplayMouseGuide::mouseMove (const juce::MouseEvent& event)
{
    // Converted to the display's own coordinates first, because the fixed positions and the axes'
    // pixels are in that space.
    moveToPixel (withFixedPositions (display->getLocalPoint (event.eventComponent, event.position)));
}

void GraphDisplayMouseGuide::mouseDrag (const juce::MouseEvent& event)
{
    mouseMove (event);
}

void GraphDisplayMouseGuide::mouseEnter (const juce::MouseEvent&)
{
    if (mouseInside)
        return;
    mouseInside = true;
    changed();
}

void GraphDisplayMouseGuide::mouseExit (const juce::MouseEvent&)
{
    if (! mouseInside)
        return;
    mouseInside = false;
    changed();
}

void GraphDisplayMouseGuide::moveToPixel (juce::Point<float> position)
{
    const auto x = handle->xAxis->pixelToValue (position.x);
    const auto y = handle->yAxis->pixelToValue (position.y);
    // Equal values leave the pending flag alone, so a still mouse causes no repaint.
    if (x == xValue && y == yValue)
        return;

    xValue = x;
    yValue = y;
    changed();
}

void GraphDisplayMouseGuide::updateFromMouse()
{
    // Flagged before moving, since changed axes shift the line even when the values stay equal and
    // moveToPixel returns early.
    updatePending = true;
    if (display->xAxis == nullptr || display->yAxis == nullptr)
        return;

    moveToPixel (withFixedPositions ({ display->xAxis->valueToPixel (xValue), display->yAxis->valueToPixel (yValue) }));
}

void GraphDisplayMouseGuide::applyPendingUpdate()
{
    updatePending = false;
    handle->setVisible (mouseInside);
    handle->xValue = xValue;
    handle->yValue = yValue;
    handle->updatePosition();
    handle->repaint();
}
} // namespace murl
