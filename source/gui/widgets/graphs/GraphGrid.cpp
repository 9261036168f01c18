/*
 * Computes the geometry, step sizes and label text of graph grids without drawing anything. The
 * step functions turn a zoom density into major and minor steps, tickLabel words a value, and
 * placeGridLine turns a pixel position and a style into rectangles for the caller to paint. No
 * state is kept between calls, and a refused line or grid density comes back as an empty optional.
 */
#include "GraphGrid.h"

#include <cmath>

namespace murl
{
std::optional<GridLinePlacement> placeGridLine (int style, float pixel, float length, const GridFrame& frame)
{
    using R = juce::Rectangle<float>;
    using S = GridLineStyle;

    const auto r = pixel;
    const auto plotX = frame.plot.getX(), plotY = frame.plot.getY();
    const auto plotWidth = frame.plot.getWidth(), plotHeight = frame.plot.getHeight();
    const auto w = frame.componentWidth, lw = frame.labelWidth;

    const auto extent = isVerticalLineStyle (style) ? plotWidth : plotHeight;
    // Both limits are inclusive: with an extent of 200, only positions strictly between 1 and 199
    // get through.
    if (r <= 1.0f || r >= extent - 1.0f)
        return std::nullopt;

    // A horizontal line's label hangs about 10 px below it, so on an axis ending at 200 a line at
    // 195 would carry its label to 205.5. The styles that test this give up from 192 on.
    const bool nearAxisEnd = r >= frame.axisPixelMaximum - 8.0f;
    const bool inRightColumn = r >= w - lw;
    const bool inLeftColumn = r <= lw + 2.0f;
    const auto shifted = snapToPhysicalPixel (frame.physicalScale, std::floor (r - 0.5f), frame.originY);
    constexpr int left = juce::Justification::left, right = juce::Justification::right;

    // For ticks `length` is the size of the mark, while for lines it is the amount left off the
    // far end.
    const auto tick = [] (R line, R label, int justification) { return GridLinePlacement { line, false, true, label, justification }; };
    const auto line = [] (R lineArea, R label, int justification) { return GridLinePlacement { lineArea, true, true, label, justification }; };

    const R fromTop { r, 0.0f, 0.75f, plotHeight - length };
    const R fromPlotTop { r, plotY, 0.4f, plotHeight - length };
    const R bottomLabel { r + 2.0f, plotHeight - 10.0f, 32.0f, 10.0f };
    const R rightLabel { w - lw - 2.0f, r + 0.5f, lw, 10.0f };

    switch (style)
    {
        case S::leftTick:
            return tick ({ 0.0f, r, length, 0.375f }, { 0.0f, r + 0.5f, lw, 10.0f }, right);
        case S::rightTick:
            if (nearAxisEnd) return std::nullopt;
            return tick ({ w - length, r, length, 0.375f }, { w - lw, r + 0.5f, lw, 10.0f }, left);
        case S::topTick:
            return tick ({ r, 0.0f, 0.375f, length }, { r + 1.0f, 5.0f, 32.0f, 10.0f }, left);
        case S::bottomTick:
            return tick ({ r, plotHeight - length, 0.375f, length }, { r + 2.0f, plotHeight - 14.0f, 32.0f, 10.0f }, left);
        case S::lineFromTop:
            if (inRightColumn) return std::nullopt;
            return line (fromTop, bottomLabel, left);
        case S::lineFromPlotTop:
            return line (fromPlotTop, bottomLabel, left);
        case S::lineFromTopClearLeft:
            if (inLeftColumn || inRightColumn) return std::nullopt;
            return line (fromTop, bottomLabel, left);
        case S::lineFromPlotTopClearBoth:
            if (inLeftColumn || inRightColumn) return std::nullopt;
            return line (fromPlotTop, bottomLabel, left);
        case S::lineAcross:
            if (nearAxisEnd) return std::nullopt;
            return line ({ 0.0f, shifted, w - length, 0.75f }, rightLabel, right);
        case S::lineInPlot:
            return GridLinePlacement { { plotX, r - 0.1f, plotWidth - length, 0.4f }, true, false, {}, left };
        case S::lineRightOfLabels:
            if (nearAxisEnd) return std::nullopt;
            return line ({ lw + 2.0f, shifted, w - length - lw - 2.0f, 0.75f }, rightLabel, right);
        case S::bottomTickLowLabel:
            return tick ({ r, plotHeight - length, 0.375f, length }, bottomLabel, left);
        case S::lineRightOfLabelsUnshifted:
            if (nearAxisEnd) return std::nullopt;
            return line ({ lw + 2.0f, r, w - length - lw - 2.0f, 0.75f }, rightLabel, right);
        case S::rightTickRightLabel:
            return tick ({ w - length, r, length, 0.375f }, { w - lw - 0.5f, r + 0.5f, lw, 10.0f }, right);
        default:
            return std::nullopt;
    }
}

bool isVerticalLineStyle (int style) noexcept
{
    using S = GridLineStyle;
    // The range test relies on the enumerators from topTick to lineFromPlotTopClearBoth staying
    // contiguous. An upright style missing here would be bounded by the plot's height instead of
    // its width.
    return (style >= S::topTick && style <= S::lineFromPlotTopClearBoth) || style == S::bottomTickLowLabel;
}

float snapToPhysicalPixel (float scale, float v, float origin) noexcept
{
    // The negated test also turns away NaN, along with zero and negative scales, before the
    // division.
    if (! (scale > 0.0f))
        return v;

    // Positions a rounding error below a whole physical pixel count as on it.
    constexpr float tolerance = 1.0e-3f;
    // Rounding happens in scaled space, so the origin goes in first and comes out last: v = 39 at
    // scale 1.25 with origin 3 gives 52.5, then 52, then 41.6 - 3 = 38.6.
    return std::floor ((origin + v) * scale + tolerance) / scale - origin;
}

float snapToPhysicalPixel (juce::Graphics& g, float v, float origin)
{
    return snapToPhysicalPixel (g.getInternalContext().getPhysicalPixelScaleFactor(), v, origin);
}

juce::String tickLabel (double value, bool axisSpansZero)
{
    const juce::String magnitude (std::abs (value), 0);
    return axisSpansZero && value < 0.0 && magnitude != "0" ? "-" + magnitude : magnitude;
}

int GridSteps::minorStepsPerMajor() const noexcept
{
    // Steps such as 0.2 and 0.05 have no exact binary form, so the quotient may fall just short of
    // 4, which a bare cast would turn into 3.
    return (int) std::round (major / minor);
}

std::optional<GridSteps> linearGridSteps (double unitsPer24Pixels) noexcept
{
    // NaN fails every comparison below, so without this check the loop would never return.
    if (! (std::isfinite (unitsPer24Pixels) && unitsPer24Pixels > 0.0))
        return std::nullopt;

    // 1, 2, 5 times each power of ten; minor steps of half the decade's start
    // for 1 and 2 and of the decade's start for 5.
    for (double decade = 1.0;; decade *= 10.0)
    {
        // The first hit is the smallest step that fits: 3 gives 5 with minor 1, while 15 moves on
        // to the second decade and gives 20 with minor 5. Densities under 1 still get a major step
        // of 1.
        if (unitsPer24Pixels <= decade)          return GridSteps { decade, decade * 0.5 };
        if (unitsPer24Pixels <= decade * 2.0)    return GridSteps { decade * 2.0, decade * 0.5 };
        if (unitsPer24Pixels <= decade * 5.0)    return GridSteps { decade * 5.0, decade };
    }
}

GridSteps rulerSteps (double unitsPer22Pixels) noexcept
{
    static constexpr GridSteps table[] = { { 0.05, 0.01 }, { 0.1, 0.05 }, { 0.2, 0.05 }, { 0.5, 0.1 },
                                           { 1.0, 0.5 }, { 2.0, 0.5 } };

    // The rows must stay in ascending order of `major`, since the first match wins: 0.3 passes
    // over 0.2 and gets 0.5 with minor 0.1.
    for (const auto& steps : table)
        if (unitsPer22Pixels <= steps.major)
            return steps;

    return { 5.0, 1.0 };
}
} // namespace murl
