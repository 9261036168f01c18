/*
 * Places, drags and paints a graph handle whose style number picks its bounds and its look.
 * Position follows from the values: updatePosition turns xValue and yValue into pixels through the
 * two axes, keeps an anchor for drawing and a rawPosition for dragging, and sets the component's
 * bounds. A drag runs the other way: mouse movement accumulates in dragPosition, becomes axis
 * values and goes through deliver to a callback, the listener or the handle itself. Painting works
 * from the stored anchor, so updatePosition has to run after a change of values, axes or offset.
 */
#include "GraphDragHandle.h"

#include "gui/foundation/drawing/ColourAlpha.h"
#include "gui/foundation/drawing/DrawingHelpers.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"
#include "state/TextAndNumberHelpers.h"
#include "state/ranges/ReferenceTuning.h"

#include <algorithm>
#include <cmath>

namespace murl
{
namespace
{
// Unit vector for an angle measured clockwise from straight up, with y growing downwards: 0 gives
// (0, -1) and half pi gives (1, 0).
juce::Point<float> direction (float angle) noexcept
{
    return { std::sin (angle), -std::cos (angle) };
}

double clampToAxis (const DisplayAxis& axis, double value) noexcept
{
    // Sorted first because std::clamp requires low <= high, while an axis may run from a larger to
    // a smaller value.
    const auto low = std::min (axis.minimum, axis.maximum);
    const auto high = std::max (axis.minimum, axis.maximum);
    return std::clamp (value, low, high);
}

bool withinAxis (const DisplayAxis& axis, double value) noexcept
{
    return axis.minimum <= value && value <= axis.maximum;
}

/** Integer half of a size, as the centred placements use it. */
int centredStart (float pixel, int size) noexcept
{
    // Pixel 99.6 with size 17 rounds to 100 and starts at 100 - 8 = 92.
    return (int) (pixel + 0.5f) - size / 2;
}

/** Fixed notation of a guide value: 2, 1 or 0 decimals below 10, 100 and
    1000, thousands with 2 decimals and "k" above. */
juce::String formatGuideValue (double v)
{
    // The ranges are tested before rounding, so 9.999 still takes the first branch and reads
    // "10.00". 1234 reads "1.23k".
    if (v < 10.0)    return juce::String (v, 2);
    if (v < 100.0)   return juce::String (v, 1);
    if (v < 1000.0)  return juce::String (juce::roundToInt (v));
    return juce::String (v / 1000.0, 2) + "k";
}

/** "a4 +0c": the nearest note of a frequency against the reference tuning
    and the distance from it in cents. */
juce::String formatNoteLine (double frequency)
{
    static const char* const names[] = { "c", "c#", "d", "eb", "e", "f", "f#", "g", "g#", "a", "bb", "b" };
    // Twelve semitones per octave, with the reference frequency at note number 69. Against a 440
    // Hz reference, 450 Hz gives m = 69.39, so n = 69 and the text is "a4 +39c": 69 % 12 picks "a"
    // and 69 / 12 - 1 gives octave 4.
    const auto m = 12.0 * (std::log2 (frequency) - ReferenceTuning::get().log2Frequency) + 69.0;
    const auto n = (int) std::lround (m);
    const auto note = std::clamp (n, 0, 127);
    // Measured from the unclamped n, so the cents stay within -50 to 50 even where the note name
    // is held at 0 or 127.
    const auto cents = (int) std::lround ((m - n) * 100.0);
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1) + " "
         + (cents >= 0 ? "+" : "") + juce::String (cents) + "c";
}

/** Width of the widest line of `text` in `font`. */
float widestLine (const juce::Font& font, const juce::String& text)
{
    float width = 0.0f;
    // Measured line by line, because the guide text can hold a frequency and a note separated by a
    // line break. Empty text gives 0.
    for (const auto& line : juce::StringArray::fromLines (text))
        width = std::max (width, font.getStringWidthFloat (line));
    return width;
}

void fillDashedLine (juce::Graphics& g, juce::Line<float> line)
{
    // Lengths of dash and gap in turn, drawn 1 pixel thick.
    const float dashes[] = { 2.8f, 1.4f };
    g.drawDashedLine (line, dashes, 2, 1.0f);
}
} // namespace

GraphDragHandle::GraphDragHandle (DisplayAxis* xAxisToUse, DisplayAxis* yAxisToUse, int styleNumber)
    : xAxis (xAxisToUse), yAxis (yAxisToUse), style (styleNumber)
{
    updatePosition();
}

GraphDragHandle::~GraphDragHandle() = default;

//==============================================================================
void GraphDragHandle::updatePosition()
{
    // Without both axes nothing changes: the bounds, the anchor and inRange keep their last state.
    if (xAxis == nullptr || yAxis == nullptr)
        return;

    // The raw pixels may lie outside the axes. With clampToAxes the anchor stops at the edge of
    // the range while raw goes on, which lets a drag start from the true value.
    const juce::Point<float> raw { xAxis->valueToPixel (xValue), yAxis->valueToPixel (yValue) };
    juce::Point<float> anchorPixels = raw;

    if (! clampToAxes)
    {
        inRange = true;
    }
    else
    {
        inRange = withinAxis (*xAxis, xValue) && withinAxis (*yAxis, yValue);
        anchorPixels = { xAxis->valueToPixel (clampToAxis (*xAxis, xValue)),
                         yAxis->valueToPixel (clampToAxis (*yAxis, yValue)) };
    }

    // The offset shifts the handle away from the pixel of its value. Dragging subtracts it again
    // before converting pixels back to values.
    rawPosition = raw + offset;
    anchor = anchorPixels + offset;

    // Only rawPosition is pinned, so the pin affects where a drag starts and the hints sent to the
    // listener, not where the handle is drawn.
    if (pinFixedAxis)
    {
        if (! movableX) rawPosition.x = pinnedPosition.x;
        if (! movableY) rawPosition.y = pinnedPosition.y;
    }

    const auto ax = anchor.x, ay = anchor.y;
    // Starts from the current bounds so that styles moving in one direction keep the position and
    // length their owner gave them in the other.
    auto bounds = getBounds();
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    switch (style)
    {
        case 0: case 20: case 21:
            bounds.setPosition (centredStart (ax, w), centredStart (ay, h));
            break;
        case 1: case 11: case 17:
            // A 15 pixel square has a middle pixel, so 7 on each side centres it: an anchor at
            // 100.2 gives 93 up to 108.
            bounds = { (int) (ax + 0.5f) - 7, (int) (ay + 0.5f) - 7, 15, 15 };
            break;
        case 2: case 7:
        {
            const auto lineHeight = (int) (2.0f * grabSize);
            bounds = { bounds.getX(), centredStart (ay, lineHeight), w, lineHeight };
            break;
        }
        case 3:
        {
            const auto lineWidth = (int) (2.0f * grabSize);
            bounds = { centredStart (ax, lineWidth), bounds.getY(), lineWidth, h };
            break;
        }
        case 4:
            // Twelve pixels for the flag and one for the line. With the anchor at 200 the bounds
            // run from 200 to 213, or from 188 to 201 when the flag lies left. The full height is
            // left to the owner.
            bounds = { (int) (ax + 0.5f) - (flagLiesLeft (ax) ? 12 : 0), bounds.getY(), 13, h };
            break;
        case 5:  bounds.setY (centredStart (ay, h)); break;
        case 6:  bounds.setX (centredStart (ax, w)); break;
        // Style 8 sits above the anchor and style 9 below it. With height 16 and the anchor at
        // 100, style 8 covers 84 to 100 and style 9 covers 100 to 116.
        case 8:  bounds.setY ((int) (ay - 0.5f * (float) h + 0.5f) - h / 2); break;
        case 9:  bounds.setY ((int) (ay + 0.5f * (float) h + 0.5f) - h / 2); break;
        case 10: case 16:
        {
            const auto side = (int) (grabSize + 7.0f);
            bounds = { centredStart (ax, side), centredStart (ay, side), side, side };
            break;
        }
        case 12: case 13: case 14: case 15: case 18: case 22:
            bounds = { (int) (ax + 0.5f) - 8, (int) (ay + 0.5f) - 8, 16, 16 };
            break;
        case 19:
            // Leaves room for the tab of 5 pixels on each side of the anchor: at 100 the bounds
            // start at 94 and the tab spans 95 to 105.
            bounds = { (int) (ax - 5.5f), bounds.getY(), 13, h };
            break;
        default:
            break;
    }

    // A change of size calls resized, which runs this method again. That ends because the second
    // pass computes the same size from the same values.
    setBounds (bounds);
}

void GraphDragHandle::setPixelPosition (juce::Point<float> position)
{
    // Requires both axes. The position is the pixel of the value itself, without the offset, which
    // updatePosition adds.
    xValue = xAxis->pixelToValue (position.x);
    yValue = yAxis->pixelToValue (position.y);
    updatePosition();
}

// Takes the anchor in the parent's pixels, the space of the axis, not in the handle's own
// coordinates. Without flagAutoFlip the chosen side is kept even where the flag runs over the
// edge.
bool GraphDragHandle::flagLiesLeft (float anchorX) const
{
    if (! flagAutoFlip)
        return flagPointsLeft;

    // A flag pointing left needs 12 pixels of room, so at an anchor of 12 or less it turns right.
    if (flagPointsLeft)
        return ! (anchorX <= 12.0f);

    // A flag pointing right turns left within 12 pixels of the axis end: with pixelEnd at 400,
    // from 388 on.
    return xAxis != nullptr && anchorX >= xAxis->pixelEnd - 12.0f;
}

void GraphDragHandle::resized()
{
    // Several styles centre themselves by their width or height, so a new size needs a new
    // position.
    updatePosition();
}

//==============================================================================
bool GraphDragHandle::isResetClick (const juce::MouseEvent& event) const
{
    const auto& mods = event.mods;
    // Alt with any button, or Ctrl with the right button. The plain right button stays free for
    // handleRightClicked.
    return resetEnabled && (mods.isAltDown() || (mods.isCtrlDown() && mods.isRightButtonDown()));
}

void GraphDragHandle::deliver (juce::Point<double> values)
{
    // Exactly one receiver gets the values, the callback before the listener. The handle stores
    // them itself only when it has neither, so a receiver has to set xValue and yValue and update
    // the position for the handle to follow. This lets a receiver limit or snap the values.
    if (onValuesChanged)
        onValuesChanged (values);
    else if (listener != nullptr)
        listener->handleMoved (this, values);
    else
    {
        xValue = values.x;
        yValue = values.y;
        updatePosition();
    }
}

void GraphDragHandle::mouseDown (const juce::MouseEvent& event)
{
    dragStartValues = { xValue, yValue };
    axisLock = 0;
    // Kept in the parent's coordinates. The handle moves under the mouse during a drag, so
    // positions relative to the handle would show too little movement.
    lastMousePosition = event.getPosition() + getPosition();
    dragging = true;
    movedSinceMouseDown = false;

    if (onMouseDown)
        onMouseDown (event);
    else if (listener != nullptr)
        listener->handleDragStarted (this, event);

    // Delivered after the drag start has been announced, so a listener sees the reset inside a
    // drag.
    if (isResetClick (event))
        deliver (defaultValues);

    // Read only now, because the callbacks and the reset above may have moved the handle.
    // dragPosition leaves out the offset so that it can go straight to pixelToValue.
    dragStartPosition = rawPosition;
    dragPosition = rawPosition - offset;
    repaint();

    // With rightClickOnMouseDown the click is reported on press; otherwise mouseUp reports it,
    // provided the mouse did not move. Ctrl is left out because it belongs to the reset click.
    if (rightClickOnMouseDown && event.mods.isRightButtonDown() && ! event.mods.isCtrlDown() && listener != nullptr)
        listener->handleRightClicked (this, event);
}

void GraphDragHandle::mouseDrag (const juce::MouseEvent& event)
{
    if (style == 2 || style == 3)
        repaint();

    if (listener != nullptr)
    {
        // Repeats mouseDrag about every 16 ms while the button is held, even with a still mouse,
        // so the listener goes on receiving the hint.
        juce::Desktop::getInstance().beginDragAutoRepeat (16);
        listener->handleDragHint (this, (int) rawPosition.x, (int) rawPosition.y, 16, 10);
    }

    const auto m = event.getPosition() + getPosition();
    if (m != lastMousePosition)
        movedSinceMouseDown = true;

    // A direction that may not move adds nothing, so its coordinate in dragPosition stays where
    // the drag began.
    const auto dx = movableX ? (float) (m.x - lastMousePosition.x) : 0.0f;
    const auto dy = movableY ? (float) (m.y - lastMousePosition.y) : 0.0f;

    // Catches the repeated events of a still mouse. lastMousePosition can stay as it is, since the
    // movable coordinates have not changed.
    if (dx == 0.0f && dy == 0.0f)
        return;

    // The plain mouse movement, before Ctrl scales it down.
    lastDelta = { dx, dy };

    if (axisLockEnabled)
    {
        // Releasing Shift frees the lock, and pressing it again makes a new choice.
        if (! event.mods.isShiftDown())
        {
            axisLock = 0;
        }
        else if (axisLock == 0 && juce::roundToInt (event.getDistanceFromDragStart()) > 2)
        {
            // The larger distance since the mouse went down decides, so 5 pixels across and 3 down
            // give lock 1, which holds y. Equal distances decide nothing and the next movement
            // tries again.
            const auto adx = std::abs (juce::roundToInt (event.position.x - event.mouseDownPosition.x));
            const auto ady = std::abs (juce::roundToInt (event.position.y - event.mouseDownPosition.y));
            if (ady < adx)      axisLock = 1;
            else if (adx < ady) axisLock = 2;
        }
    }

    // Ctrl gives fine control: 20 pixels of mouse movement move the handle by 1. The fractions add
    // up in dragPosition, so small steps are not lost even if the receiver rounds the values.
    const auto k = event.mods.isCtrlDown() ? 0.05f : 1.0f;
    dragPosition += juce::Point<float> (dx * k, dy * k);

    // Puts the locked coordinate back to its start, which also undoes what it moved before the
    // lock was chosen.
    if (axisLock == 1)
        dragPosition.y = dragStartPosition.y - offset.y;
    else if (axisLock == 2)
        dragPosition.x = dragStartPosition.x - offset.x;

    // Checked on each movement, so pressing Alt during a drag also resets. dragPosition has still
    // moved on, and the drag continues from there once Alt is released.
    if (isResetClick (event))
        deliver (defaultValues);
    else
        deliver ({ xAxis->pixelToValue (dragPosition.x), yAxis->pixelToValue (dragPosition.y) });

    lastMousePosition = m;
}

void GraphDragHandle::mouseUp (const juce::MouseEvent& event)
{
    // The end is reported only after a mouse down was seen here, so the listener gets no end
    // without a start of the drag.
    if (dragging && listener != nullptr)
    {
        listener->handleDragEnded (this, event);

        // A right drag is not a click. One pixel of movement seen in mouseDrag is enough to rule
        // it out.
        const auto moved = movedSinceMouseDown || event.mouseWasDraggedSinceMouseDown();
        if (! rightClickOnMouseDown && event.mods.isRightButtonDown() && ! event.mods.isCtrlDown() && ! moved)
            listener->handleRightClicked (this, event);
    }

    dragging = false;
    axisLock = 0;
}

void GraphDragHandle::mouseDoubleClick (const juce::MouseEvent& event)
{
    // The callback replaces the listener here, as onMouseDown does in mouseDown.
    if (onDoubleClick)
        onDoubleClick (event);
    else if (listener != nullptr)
        listener->handleDoubleClicked (this, event);
}

void GraphDragHandle::mouseEnter (const juce::MouseEvent& event)
{
    mouseOver = true;
    if (listener != nullptr)
        listener->handleMouseEnter (this, event);
    repaint();
}

void GraphDragHandle::mouseExit (const juce::MouseEvent& event)
{
    mouseOver = false;
    if (listener != nullptr)
        listener->handleMouseExit (this, event);
    repaint();
}

void GraphDragHandle::mouseMove (const juce::MouseEvent& event)
{
    if (style == 2 || style == 3)
        repaint();
    if (listener != nullptr)
        listener->handleMouseMove (this, event);
}

void GraphDragHandle::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (listener != nullptr)
        listener->handleMouseWheelMove (this, event, wheel);
}

//==============================================================================
void GraphDragHandle::paint (juce::Graphics& g)
{
    // The anchor is in the parent's coordinates and painting is local. The bounds are whole
    // pixels, so the fraction of the position survives in this difference and the handle moves
    // smoothly.
    const auto a = anchor - getPosition().toFloat();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto pressed = isMouseButtonDown();

    switch (style)
    {
        case 1:
            drawHandleDot (g, a, pressed, ! inRange, colour);
            break;
        case 2:
        case 3:
        {
            g.setColour (colour);
            const auto thickness = mouseOver ? 1.25f : 0.75f;
            if (style == 2) g.drawLine (0.0f, a.y, w, a.y, thickness);
            else            g.drawLine (a.x, 0.0f, a.x, h, thickness);
            break;
        }
        case 4:  paintMarkerFlag (g, a); break;
        case 5:
        case 6:  paintGuide (g); break;
        case 8:
        case 9:  paintThresholdFlag (g, a); break;
        case 10:
        case 20:
        {
            // These styles stay hollow, so the curve under the handle remains visible.
            const auto radius = style == 10 ? 2.5f : 4.0f;
            g.setColour (colour);
            g.drawEllipse (a.x - radius, a.y - radius, 2.0f * radius, 2.0f * radius, style == 10 ? 0.5f : 0.87f);
            break;
        }
        case 11:
            drawHandleDot (g, a, pressed, ! inRange, colour);
            if (selected)
            {
                g.setColour (colour);
                drawSelectionCorners (g, { a.x - 5.0f, a.y - 5.0f, 10.0f, 10.0f });
            }
            break;
        case 12:
        case 15:
        {
            // Each inset is taken from r and twice from d, which keeps the shape centred: style 12
            // is 5 pixels wide, style 15 is 4, and pressing adds half a pixel.
            const auto d = pressed ? 7.5f : 7.0f, r = d / 2.0f;
            g.setColour (colour);
            if (style == 12)
                g.fillEllipse (a.x - r + 1.0f, a.y - r + 1.0f, d - 2.0f, d - 2.0f);
            else
                g.fillRoundedRectangle (a.x - r + 1.5f, a.y - r + 1.5f, d - 3.0f, d - 3.0f, 0.5f);

            if (selected)
            {
                // A halo at a third of the opacity, 9 pixels wide for style 12 and 8 for style 15,
                // on the same centre.
                g.setColour (timesAlpha (colour, 1.0f / 3.0f));
                if (style == 12)
                {
                    const auto s = pressed ? 9.5f : 9.0f;
                    g.fillEllipse (a.x - r - 1.0f, a.y - r - 1.0f, s, s);
                }
                else
                {
                    const auto s = pressed ? 8.5f : 8.0f;
                    g.fillRoundedRectangle (a.x - r - 0.5f, a.y - r - 0.5f, s, s, 2.5f);
                }
            }
            break;
        }
        case 13:
        case 14: paintArrow (g, a); break;
        case 16:
            g.setColour (colour);
            g.fillRect (a.x - 2.5f, a.y - 2.5f, 5.0f, 5.0f);
            break;
        case 17:
        case 18:
            g.setColour (colour);
            drawNumberedCircle (g, a, 5.5f, 0.75f, text, circleColour);
            if (style == 18 && selected)
            {
                g.setColour (colour);
                drawSelectionCorners (g, { a.x - 7.0f, a.y - 7.0f, 14.0f, 14.0f });
            }
            break;
        case 19: paintMarkerTab (g, a); break;
        case 21:
        {
            if (g.getClipBounds().isEmpty())
                break;
            juce::Path arcs;
            // Two arcs of 1.6 radians, one around the angle and one around the opposite side
            // (angle - pi). Starting a new sub-path for each keeps them from being joined by a
            // line.
            arcs.addCentredArc (a.x, a.y, 4.0f, 4.0f, 0.0f, angle - 0.8f, angle + 0.8f, true);
            arcs.addCentredArc (a.x, a.y, 4.0f, 4.0f, 0.0f, angle - 3.9415927f, angle - 2.3415928f, true);
            g.setColour (colour);
            g.strokePath (arcs, juce::PathStrokeType (0.85f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
            break;
        }
        case 22: paintShapedHandle (g, a); break;
        default: break;  // 0 and 7 are invisible grab areas
    }
}

bool GraphDragHandle::showsMarkerFlag() const
{
    // Without an axis there is no range to test, so a style 4 handle shows its flag and other
    // styles show none.
    if (style != 4 || xAxis == nullptr)
        return style == 4;

    // Left of the range the start marker's flag would lie on the rulers beside
    // the display; an unclamped marker outside the range would show a sliver
    // of its flag at the edge.
    const auto outside = xValue < xAxis->minimum || xValue > xAxis->maximum;
    return ! (text == "S" && xValue < xAxis->minimum) && ! (outside && ! clampToAxes);
}

juce::Rectangle<float> GraphDragHandle::markerFlagBox (juce::Point<float> a) const
{
    // The side is decided from the parent's anchor, while `a` gives the box its horizontal place
    // in the caller's coordinates.
    return { flagLiesLeft (anchor.x) ? a.x - 12.0f : a.x, (float) getY(), 12.0f, 12.0f };
}

juce::Rectangle<float> GraphDragHandle::getMarkerFlagArea() const
{
    // An empty rectangle stands for a hidden handle or a flag that is not drawn.
    if (! showsMarkerFlag() || ! isVisible())
        return {};

    const auto position = getPosition().toFloat();
    return markerFlagBox (anchor - position) + position;
}

void GraphDragHandle::paintMarkerFlag (juce::Graphics& g, juce::Point<float> a)
{
    if (! showsMarkerFlag())
        return;

    const auto left = flagLiesLeft (anchor.x);

    // The quarter of a circle around the line's top that fills the flag's box.
    const auto box = markerFlagBox (a);
    const auto centre = left ? box.getTopRight() : box.getTopLeft();
    juce::Path flag;
    // The circle of radius 12 is centred on the box's upper corner at the line. Angles run
    // clockwise from the top, so pi to 1.5 pi fills the lower left quarter and 0.5 pi to pi the
    // lower right.
    flag.addPieSegment (juce::Rectangle<float> (24.0f, 24.0f).withCentre (centre), left ? pi : 0.5f * pi, left ? 1.5f * pi : pi, 0.0f);

    const auto main = findSchemeColour (this, ids::selectionmain);
    g.setColour (main.withMultipliedAlpha (mouseOver ? 1.0f : 0.6f));
    g.fillPath (flag);

    g.setColour (findSchemeColour (this, ids::textmain));
    g.setFont (lunokaFont10().boldened());
    g.drawText (text, box.withTrimmedLeft (2.0f).withWidth (8.0f), left ? juce::Justification::topRight : juce::Justification::topLeft, false);
}

void GraphDragHandle::paintThresholdFlag (juce::Graphics& g, juce::Point<float> a)
{
    const auto w = (float) getWidth(), boxHeight = (float) getHeight() - 1.0f;
    const auto above = style == 8;
    const juce::Rectangle<float> box { 0.0f, above ? a.y - boxHeight : a.y, w, boxHeight };

    juce::Path flag;
    // Only the corners away from the threshold are rounded: the upper two for style 8, the lower
    // two for style 9. The side at the anchor stays straight.
    flag.addRoundedRectangle (box.getX(), box.getY(), box.getWidth(), box.getHeight(), 4.0f, 4.0f,
                              above, above, ! above, ! above);
    g.setColour (findSchemeColour (this, ids::thresholdflag));
    g.fillPath (flag);

    const auto label = getThresholdText();
    g.setFont (lunokaFont10());
    g.setColour (findSchemeColour (this, ids::thresholdtext));
    g.drawText (label, box, juce::Justification::centred, true);
}

void GraphDragHandle::paintArrow (juce::Graphics& g, juce::Point<float> a)
{
    // Distance of the tip from the anchor: 5 pixels, less as shrink grows, and 0 from a shrink of
    // 5 on, so the tip never passes behind the anchor.
    const auto d = std::max (0.0f, 5.0f - shrink);
    const auto tip = a + direction (angle) * d;
    const auto e = style == 14 ? 4.5f : 5.0f;

    if (selected)
    {
        juce::Path triangle;
        // The selection outline uses a larger triangle 0.9 pixels further out and is painted
        // first, so the arrow head lies on top of it.
        addArrowTriangle (triangle, a + direction (angle) * (d + 0.9f), 7.0f, angle + pi);
        g.setColour (timesAlpha (colour, 1.0f / 3.0f));
        g.strokePath (triangle.createPathWithRoundedCorners (3.0f),
                      juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    juce::Path head;
    addArrowTriangle (head, tip, e, angle + pi);
    head = head.createPathWithRoundedCorners (1.0f);

    g.setColour (colour);
    if (style == 13)
        g.fillPath (head);
    else
        g.strokePath (head, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void GraphDragHandle::paintMarkerTab (juce::Graphics& g, juce::Point<float> a)
{
    juce::Path tab;
    // A tab with its point at the anchor's x, sloping to its full width of 10 at y 6 and square
    // below. The heights are fixed, counted from the component's top.
    tab.startNewSubPath (a.x, 1.0f);
    tab.lineTo (a.x - 5.0f, 6.0f);
    tab.lineTo (a.x - 5.0f, 13.0f);
    tab.lineTo (a.x + 5.0f, 13.0f);
    tab.lineTo (a.x + 5.0f, 6.0f);
    tab.closeSubPath();

    g.setColour (findSchemeColour (this, ids::selectionmain).withMultipliedAlpha (mouseOver ? 1.0f : 0.6f));
    g.fillPath (tab);

    g.setColour (findSchemeColour (this, ids::textmain));
    g.setFont (lunokaFont10().boldened());
    g.drawText (text, juce::Rectangle<float> (a.x - 4.0f, 1.0f, 8.0f, 12.0f), juce::Justification::centredBottom, false);
}

void GraphDragHandle::paintShapedHandle (juce::Graphics& g, juce::Point<float> a)
{
    const auto pressed = isMouseButtonDown();
    juce::Point<float> vertex;

    g.setColour (colour);
    g.fillPath (createHandlePath (a, shape, angle, pressed ? 0.25f : 0.0f, vertex));

    if (! selected)
        return;

    // A transparent outlineColour selects a faint, enlarged copy of the shape in the handle's
    // colour; any other one draws a thin outline. Both are slightly larger while pressed.
    if (outlineColour.isTransparent())
    {
        g.setColour (timesAlpha (colour, 1.0f / 3.0f));
        g.fillPath (createHandlePath (a, shape, angle, pressed ? 1.5f : 1.25f, vertex));
    }
    else
    {
        g.setColour (outlineColour);
        g.strokePath (createHandlePath (a, shape, angle, pressed ? 1.25f : 1.0f, vertex),
                      juce::PathStrokeType (0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

juce::String GraphDragHandle::getThresholdText() const
{
    // The size counts, not the sign: -12 asks for 3 digits, while 10 and -10 still ask for 2.
    const auto digits = std::abs (yValue) > 10.0 ? 3 : 2;
    return juce::String (formatNumber (yValue, digits, false, true)) + "dB";
}

//==============================================================================
juce::String GraphDragHandle::getGuideText() const
{
    // The sign is dropped, so a level of -12.34 reads "12.3". The mapping receives this absolute
    // value, and its result may be negative, hence the second abs.
    auto v = std::abs (style == 5 ? yValue : xValue);
    if (valueMapping != nullptr)
        v = std::abs ((double) valueMapping->map ((float) v));

    auto result = formatGuideValue (v);
    // The unit and the note appear only from a height of 20. The note comes from xValue itself,
    // not from the mapped value.
    if (style == 6 && getHeight() >= 20)
        result << "hz\n" << formatNoteLine (xValue);
    return result;
}

juce::Rectangle<float> GraphDragHandle::guideReadoutBox (float textWidth) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (style == 5)
    {
        const auto pixelHigh = std::max (yAxis->pixelStart, yAxis->pixelEnd);
        // No box outside the axis or in its last 2 pixels, while paintGuide still draws the line
        // there. rawPosition has the offset in it: with pixels 0 to 300 and an offset of 5, the
        // box disappears from value pixel 293 on.
        if (rawPosition.y < std::min (yAxis->pixelStart, yAxis->pixelEnd) || rawPosition.y >= pixelHigh - 2.0f)
            return {};

        // Right-aligned when the guide stands at the display's left edge.
        const auto x = getX() < 32 ? std::max (0.0f, w) - textWidth : 0.0f;
        return { x, 2.0f, textWidth, std::max (0.0f, h - 4.0f) };
    }

    // Starts 2 pixels in, to the right of the line, and is 2 wider than the text. Below a height
    // of 20 it is a single row of 8 pixels.
    return { 2.0f, 0.0f, std::max (textWidth + 2.0f, 0.0f), h < 20.0f ? 8.0f : h };
}

juce::Rectangle<float> GraphDragHandle::getGuideReadoutArea() const
{
    if (! isVisible() || (style != 5 && style != 6))
        return {};

    // Uses the same font, text and box as paintGuide, so the area matches what is drawn. Adding
    // the position turns it into the parent's coordinates.
    const auto box = guideReadoutBox (widestLine (lunokaFont10(), getGuideText()));
    return box.isEmpty() ? box : box + getPosition().toFloat();
}

void GraphDragHandle::paintGuide (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto font = lunokaFont10();
    const auto label = getGuideText();
    const auto tw = widestLine (font, label);
    const auto foreground = findSchemeColour (this, ids::mouseguideforeground);
    const auto background = findSchemeColour (this, ids::mouseguidebackground);
    const auto box = guideReadoutBox (tw);

    if (style == 5)
    {
        const auto pixelLow = std::min (yAxis->pixelStart, yAxis->pixelEnd);
        const auto pixelHigh = std::max (yAxis->pixelStart, yAxis->pixelEnd);
        if (rawPosition.y < pixelLow || rawPosition.y > pixelHigh)
            return;

        // Taking the offset out leaves the pixel of the value. With height 12, offset 5 and value
        // pixel 100, the anchor is 105 and the top 99, so the line lies at local y 1, just above
        // the box.
        const auto yl = anchor.y - (float) getY() - offset.y;
        g.setColour (foreground);
        fillDashedLine (g, { 0.0f, yl, w, yl });

        if (! box.isEmpty())
        {
            g.setColour (background);
            g.fillRoundedRectangle (box, 2.0f);
            g.setColour (foreground);
            g.setFont (font);
            const auto rightAligned = getX() < 32;
            g.drawText (label, box.translated (rightAligned ? -1.0f : 1.0f, 0.0f),
                        rightAligned ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
        }
        return;
    }

    // As for style 5, but across: with width 28, offset 13 and value pixel 100, the anchor is 113
    // and the left edge 99, so the line lies at local x 1 and the box starts beside it.
    const auto xl = anchor.x - (float) getX() - offset.x;
    const juce::Rectangle<float> textArea { 3.0f, 0.0f, tw, box.getHeight() };

    g.setColour (background);
    g.fillRoundedRectangle (box, 2.0f);
    g.setColour (foreground);
    fillDashedLine (g, { xl, 0.0f, xl, h });

    g.setFont (font);
    // drawText sets a single line; the taller box needs drawFittedText for the frequency and the
    // note below it.
    if (h < 20.0f)
        g.drawText (label, textArea, juce::Justification::centredLeft, true);
    else
        g.drawFittedText (label, textArea.getSmallestIntegerContainer(), juce::Justification::bottomLeft, 2, 0.0f);
}

//==============================================================================
void drawSelectionCorners (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Two strokes of 4 pixels run inwards from each corner, in the colour the caller has set. An
    // area 10 wide leaves a gap of 2 between them, one 14 wide a gap of 6; below 8 they would
    // overlap.
    const auto x0 = area.getX(), y0 = area.getY(), x1 = area.getRight(), y1 = area.getBottom();
    constexpr float length = 4.0f;

    g.drawLine (x0, y0, x0 + length, y0, 1.0f);
    g.drawLine (x0, y0, x0, y0 + length, 1.0f);
    g.drawLine (x1, y0, x1 - length, y0, 1.0f);
    g.drawLine (x1, y0, x1, y0 + length, 1.0f);
    g.drawLine (x0, y1, x0 + length, y1, 1.0f);
    g.drawLine (x0, y1, x0, y1 - length, 1.0f);
    g.drawLine (x1, y1, x1 - length, y1, 1.0f);
    g.drawLine (x1, y1, x1, y1 - length, 1.0f);
}
} // namespace murl
