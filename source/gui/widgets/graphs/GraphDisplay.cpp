#include "GraphDisplay.h"

#include "GraphGrid.h"
#include "gui/foundation/drawing/ColourAlpha.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "state/Identifiers.h"

#include <algorithm>
#include <cmath>

namespace murl
{
GraphDisplay::GraphDisplay()
{
    setSize (600, 400);
    setOpaque (true);
}

GraphDisplay::~GraphDisplay() = default;

//==============================================================================
void GraphDisplay::setRangeSliders (juce::Component* horizontal, juce::Component* vertical)
{
    horizontalRangeSlider = horizontal;
    verticalRangeSlider = vertical;
}

void GraphDisplay::clearBackgroundCache()
{
    cachedBackground = {};
}

void GraphDisplay::colourChanged()
{
    clearBackgroundCache();
    repaint();
}

juce::Rectangle<float> GraphDisplay::getBoundsInEditor() const
{
    // The layer must meet the screen's pixel grid where the display really
    // lies, so its origin is taken in the space that the editor's scaling
    // applies to (or the window's, outside an editor).
    auto* space = static_cast<const juce::Component*> (findParentComponentOfClass<PluginEditor>());
    if (space == nullptr)
        space = getTopLevelComponent();

    return space->getLocalArea (this, getLocalBounds().toFloat());
}

void GraphDisplay::renderBackgroundLayer (juce::Graphics& g)
{
    gridLabels.clear();
    gridLines.clear();
    paintBackground (g);
    drawQueuedGridItems (g);
}

void GraphDisplay::paintCachedBackground (juce::Graphics& g)
{
    // A display without area has no layer to render and its axes no valid factors.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    if (! cacheBackground)
    {
        renderBackgroundLayer (g);
        return;
    }

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (scale > 0.0f))
        return;

    const auto bounds = getBoundsInEditor();
    const auto left = std::floor (bounds.getX() * scale);
    const auto top = std::floor (bounds.getY() * scale);
    const auto imageWidth = (int) (std::ceil (bounds.getRight() * scale) - left);
    const auto imageHeight = (int) (std::ceil (bounds.getBottom() * scale) - top);
    if (imageWidth <= 0 || imageHeight <= 0)
        return;

    if (! cachedBackground.isValid() || cachedBackground.getWidth() != imageWidth || cachedBackground.getHeight() != imageHeight)
    {
        // An opaque background gives an opaque layer, which blits without
        // blending at about half the cost. Otherwise the layer starts cleared:
        // the memory of a new image is not blank.
        const auto opaque = getBackgroundColour().isOpaque();
        cachedBackground = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, imageWidth, imageHeight, ! opaque,
                                        juce::NativeImageType());

        juce::Graphics imageGraphics (cachedBackground);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale)
                                        .translated (bounds.getX() * scale - left, bounds.getY() * scale - top));
        renderBackgroundLayer (imageGraphics);
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // One image pixel on one screen pixel: the layer is placed where it was
    // rendered (its first pixel at the physical pixel below the display's
    // corner), not stretched over the display, which would shift and
    // resample it at fractional scales.
    if (! g.isClipEmpty())
        g.drawImageTransformed (cachedBackground, juce::AffineTransform::scale (1.0f / scale)
                                                      .translated (left / scale - bounds.getX(), top / scale - bounds.getY()));
}

void GraphDisplay::drawQueuedGridItems (juce::Graphics& g)
{
    fillBackground (g);

    if (edgeLeft || edgeTop || edgeRight || edgeBottom)
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        juce::Path strips;
        if (edgeLeft)   strips.addRectangle (-2.0f, 0.0f, 2.5f, h);
        if (edgeRight)  strips.addRectangle (w - 0.5f, 0.0f, 2.5f, h);
        if (edgeTop)    strips.addRectangle (0.0f, -2.0f, w, 2.5f);
        if (edgeBottom) strips.addRectangle (0.0f, h - 0.5f, w, 2.5f);

        if (! strips.isEmpty())
        {
            g.setColour (withAlphaFraction (findSchemeColour (this, ids::dispruler), 0.1f));
            g.fillPath (strips);
        }
    }

    for (const auto& line : gridLines)
    {
        g.setColour (line.colour);
        g.fillRect (line.area);
    }

    g.setFont (lunokaFont10());

    for (const auto& label : gridLabels)
    {
        g.setColour (label.colour);
        g.drawText (label.text, label.area, juce::Justification (label.justification), false);
    }
}

//==============================================================================
void GraphDisplay::drawGridLine (juce::Graphics& g, DisplayAxis& axis, float value, const juce::String& label,
                                 const float& length, const int& style, const juce::Colour& colour)
{
    // Written to be false for NaN as well.
    if (! (value >= axis.minimum && value <= axis.maximum))
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto positionInEditor = getBoundsInEditor().getPosition();
    const GridFrame frame { plotArea.getWidth() > 0.0f ? plotArea : getLocalBounds().toFloat(),
                            (float) getWidth(), labelWidth, axis.getPixelMaximum(), scale, positionInEditor.y };

    const auto pixel = snapToPhysicalPixel (scale, axis.valueToPixel (value),
                                            isVerticalLineStyle (style) ? positionInEditor.x : positionInEditor.y);
    const auto placement = placeGridLine (style, pixel, length, frame);
    if (! placement)
        return;

    const auto lineColour = placement->mixedColour ? colour.interpolatedWith (findSchemeColour (this, ids::dispbackground), 0.6f)
                                                   : colour;
    gridLines.push_back ({ placement->line, lineColour });

    if (placement->hasLabel && label.isNotEmpty())
    {
        // A label that would run past the display's right edge (the last
        // frequency, a signed gain) stays inside: beside an upright line it
        // moves to the line's left, beside a level it moves left until it fits.
        auto area = placement->labelArea;
        auto justification = placement->justification;
        const auto textWidth = lunokaFont10().getStringWidthFloat (label);

        if (justification == juce::Justification::left && area.getX() + textWidth > (float) getWidth())
        {
            if (isVerticalLineStyle (style))
            {
                area.setX (pixel - (area.getX() - pixel) - area.getWidth());
                justification = juce::Justification::right;
            }
            else
            {
                area.setX ((float) getWidth() - textWidth);
            }
        }

        // Where two labels would run into each other (a last frequency moved
        // left onto its neighbour), the one queued first stays; a label under
        // a readout is left out.
        const GridLabel queued { area, label, justification, colour };
        const auto box = textBox (queued);
        const auto covers = [box] (const GridLabel& other) { return textBox (other).intersects (box); };
        const auto underReadout = [box] (const juce::Rectangle<float>& free) { return free.intersects (box); };
        if (std::none_of (gridLabels.begin(), gridLabels.end(), covers)
            && std::none_of (labelFreeAreas.begin(), labelFreeAreas.end(), underReadout))
            gridLabels.push_back (queued);
    }
}

bool GraphDisplay::setLabelFreeAreas (std::vector<juce::Rectangle<float>> areas)
{
    if (areas == labelFreeAreas)
        return false;

    labelFreeAreas = std::move (areas);
    clearBackgroundCache();
    return true;
}

juce::Rectangle<float> GraphDisplay::textBox (const GridLabel& label)
{
    const auto width = juce::jmin (lunokaFont10().getStringWidthFloat (label.text), label.area.getWidth());
    return label.justification == juce::Justification::right ? label.area.withLeft (label.area.getRight() - width)
                                                             : label.area.withWidth (width);
}

void GraphDisplay::drawLinearGrid (juce::Graphics& g, DisplayAxis& axis, const int& style, bool fullGrid)
{
    // A zero height makes the density infinite: no grid then.
    const auto steps = linearGridSteps (24.0 * (axis.maximum - axis.minimum) / (double) getHeight());
    if (! steps)
        return;

    const auto minorStepsPerMajor = steps->minorStepsPerMajor();
    const auto halfStep = steps->halfStep();
    const auto labelLimit = axis.getPixelMaximum() - 8.0f;
    const auto spansZero = axis.minimum < 0.0 && axis.maximum > 0.0;

    auto v = (float) (std::floor (axis.minimum / steps->major) * steps->major);

    for (int c = 0; v < axis.maximum; --c)
    {
        if (c == 0)
        {
            const auto label = axis.valueToPixel (v) >= labelLimit ? juce::String() : tickLabel (v, spansZero);
            drawGridLine (g, axis, v, label, fullGrid ? 0.0f : 11.0f, style, getGridColour());
            c = minorStepsPerMajor;
        }
        else if (! fullGrid)
        {
            drawGridLine (g, axis, v, {}, c == halfStep ? 6.0f : 3.0f, style, getGridColour());
        }

        const auto next = (float) ((double) v + steps->minor);
        if (! (next > v))
            break; // the step is below the value's precision: the grid would never end

        v = next;
    }
}

//==============================================================================
void GraphDisplay::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    auto* target = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? horizontalRangeSlider.getComponent()
                                                                      : verticalRangeSlider.getComponent();
    if (target != nullptr)
        target->mouseWheelMove (event, wheel);
}

void GraphDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

bool GraphDisplay::autoScrollAtEdge (int, int, int, int)
{
    return false;
}

void GraphDisplay::fillBackground (juce::Graphics& g)
{
    if (const auto colour = getBackgroundColour(); ! colour.isTransparent())
        g.fillAll (colour);
}

juce::Rectangle<float> GraphDisplay::getPlotArea (juce::Rectangle<float> bounds)
{
    return bounds;
}

void GraphDisplay::paintBackground (juce::Graphics&) {}
} // namespace murl
