#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace murl
{
/** The placements of a grid line and its value label on a graph display
    (`GraphDisplay::drawGridLine`). Ticks are 0.375 px thin and drawn in the
    given colour; lines are drawn in the given colour mixed 60 % towards the
    display background; labels are 10 px high in the given colour. */
struct GridLineStyle
{
    enum : int
    {
        leftTick = 0,             ///< horizontal tick at the left edge, label right-justified in the left column
        rightTick,                ///< horizontal tick at the right edge, label in the right column
        topTick,                  ///< vertical tick at the top, label below it
        bottomTick,               ///< vertical tick at the bottom, label 14 px above the bottom
        lineFromTop,              ///< vertical line from the top, skipped in the right label column
        lineFromPlotTop,          ///< vertical line from the plot top
        lineFromTopClearLeft,     ///< lineFromTop, also keeping the left label column clear
        lineFromPlotTopClearBoth, ///< lineFromPlotTop, keeping both label columns clear
        lineAcross,               ///< horizontal line across, label at the right
        lineInPlot,               ///< horizontal line in the plot area, no label
        lineRightOfLabels,        ///< horizontal line right of the left label column, label at the right
        bottomTickLowLabel,       ///< vertical tick at the bottom, label 10 px above the bottom
        lineRightOfLabelsUnshifted, ///< lineRightOfLabels without the half-pixel shift
        rightTickRightLabel       ///< horizontal tick at the right edge, label right-justified
    };
};

/** What a grid line is placed against: the plot area (the whole component
    when the display has none), the component width, the display's label
    column width and the larger pixel end of the line's axis; and the
    physical pixel scale with the display's top in its editor, on whose pixel
    grid the horizontal lines that sit half a pixel up are put. */
struct GridFrame
{
    juce::Rectangle<float> plot;
    float componentWidth = 0.0f;
    float labelWidth = 15.0f;
    float axisPixelMaximum = 0.0f;
    float physicalScale = 1.0f;
    float originY = 0.0f;
};

/** The rectangles of one grid line and its label. */
struct GridLinePlacement
{
    juce::Rectangle<float> line;
    bool mixedColour = false;          ///< the line takes the mixed colour, not the given one
    bool hasLabel = true;              ///< false for styles that never show a label
    juce::Rectangle<float> labelArea;
    int justification = juce::Justification::left;
};

/** Where a line of `style` at the snapped pixel `pixel` along its axis, with
    line length argument `length`, goes; nothing when it falls within 1 px of
    the plot's edges, when the style's own rule skips it (label columns, the
    last 8 px of the axis) or for an unknown style. */
std::optional<GridLinePlacement> placeGridLine (int style, float pixel, float length, const GridFrame& frame);

/** True for the styles whose line stands upright, placed along the width. */
bool isVerticalLineStyle (int style) noexcept;

/** `v` moved down onto the physical pixel grid of `g`: the largest position
    at or below `v` that lands on a whole physical pixel, at any scale (floor
    at 1, half pixels at 2, fifths of four at 1.25, ...). `origin` is where
    the coordinate's 0 lies in the space the scale applies to (a display's
    position in its editor), so that an odd position at a fractional scale
    still meets the screen's pixels. */
float snapToPhysicalPixel (juce::Graphics& g, float v, float origin = 0.0f);

/** snapToPhysicalPixel for a known physical pixel scale factor. */
float snapToPhysicalPixel (float scale, float v, float origin = 0.0f) noexcept;

/** The value label of a grid or ruler tick: |value| in general notation (6
    significant digits, no decimals forced), as scales show it; with a minus
    sign for a value below 0 when `axisSpansZero` (values on both sides of 0,
    which would otherwise read the same). */
juce::String tickLabel (double value, bool axisSpansZero);

/** A major and a minor step of a linear scale, and the minor steps per major
    step at which a half-step tick is drawn (0: none, which is every count but 4). */
struct GridSteps
{
    double major = 1.0;
    double minor = 0.5;

    int minorStepsPerMajor() const noexcept;
    int halfStep() const noexcept   { return minorStepsPerMajor() == 4 ? 2 : 0; }
};

/** The steps of a linear graph grid with `unitsPer24Pixels` value units on
    24 px: the smallest major step of 1, 2, 5, 10, 20, 50, 100, ... at least as
    large, the minor step half (for 1 and 2 x 10^k) or a fifth (5 x 10^k) of
    the decade's start; nothing when the density is not a positive finite number. */
std::optional<GridSteps> linearGridSteps (double unitsPer24Pixels) noexcept;

/** The steps of an axis ruler with `unitsPer22Pixels` value units on 22 px:
    major 0.05, 0.1, 0.2, 0.5, 1, 2 or 5 with minor 0.01, 0.05, 0.05, 0.1, 0.5,
    0.5 or 1 (the last pair for every larger density). */
GridSteps rulerSteps (double unitsPer22Pixels) noexcept;
} // namespace murl
