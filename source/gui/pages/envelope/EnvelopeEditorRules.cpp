/*
 * Works out the numbers behind the envelope graph: grid ticks, overlay opacity, curve outlines,
 * drag and scaling results, loop levelling, presets, menu contents and hit tests. The functions
 * take what they need as arguments and share no state apart from the preset table, which is built
 * once. Tick functions first choose a step from the span or pixel density, then walk its whole
 * multiples. Times are in milliseconds and levels run from 0 to 1, while frames, paths and hit
 * distances are in pixels.
 */
#include "EnvelopeEditorRules.h"

#include "gui/foundation/drawing/DisplayAxis.h"
#include "gui/widgets/graphs/GraphGrid.h"
#include "state/Identifiers.h"
#include "state/MultiStageBezEnvVT.h"
#include "state/StageTreeBinding.h"

#include <algorithm>
#include <cmath>

namespace ids = murl::ids;

namespace
{
// The lower limit keeps a dragged stage from shrinking to zero or going negative, so points stay
// in time order.
constexpr double shortestStageMs = 0.1, longestStageMs = 100000.0;

/** True when `value` lies within 0.001 of a whole multiple of `step`. */
bool isMultipleOf (double value, double step)
{
    // The tolerance is a fraction of the step, not an amount of time. It absorbs rounding such as
    // 0.3 / 0.1 giving slightly less than 3, and with a step of 500 a value of 499.6 passes too
    // (ratio 0.9992).
    const auto ratio = value / step;
    return std::abs (ratio - std::round (ratio)) < 0.001;
}

/** A pixel of `axis` for a value first narrowed to single precision, as the
    curve's points are mapped. */
float pixelOf (const murl::DisplayAxis& axis, double value)
{
    const auto narrowed = (float) value;
    float pixel = 0.0f;
    axis.floatValuesToPixels (&narrowed, &pixel, 1);
    return pixel;
}
} // namespace

//============================================================================== grids
double envelopeLevelGridStep (double span)
{
    // Ordered from coarse to fine, so the first hit is the largest step that fits at least four
    // times. A span of 24 rejects 10 (2.4 steps) and takes 5 (4.8 steps); spans below 0.08 fall
    // through to 0.01.
    static constexpr double steps[] = { 50.0, 20.0, 10.0, 5.0, 2.0, 1.0, 0.5, 0.2, 0.1, 0.05, 0.02 };
    for (const auto step : steps)
        if (span / step >= 4.0)
            return step;
    return 0.01;
}

std::vector<EnvelopeGridTick> envelopeLevelTicks (bool isVolumeEnvelope, float modFactor, int polarity)
{
    constexpr float tickLength = 16.0f;

    // Fixed ticks that ignore modFactor and polarity. The labels are linear in level, 40 units
    // over the full height: 1.0 - 0.85 = 0.15 gives 6, and 1.0 - 0.4 = 0.6 gives 24.
    if (isVolumeEnvelope)
        return { { 0.4, tickLength, "24" }, { 0.7, tickLength, "12" }, { 0.85, tickLength, "6" }, { 1.0, tickLength, "0" } };

    if (polarity < 0 || polarity > 2)
        return {};

    const auto magnitude = std::abs ((double) modFactor);
    // Polarity 2 is centred on zero, so its span is twice the magnitude and value 0 sits at level
    // 0.5.
    const auto low = polarity == 2 ? -magnitude : 0.0;
    const auto span = magnitude - low;
    // Written as a negated comparison so that a NaN factor also yields no ticks, as a factor of 0
    // does.
    if (! (span > 0.0))
        return {};

    // Whole multiples of the step, so that the ends of the span are reached
    // exactly and no tick is lost to rounding at the top.
    const auto step = envelopeLevelGridStep (span);
    std::vector<EnvelopeGridTick> ticks;
    // A negative envelope sweeps downwards from 0, so its levels read negative.
    const auto sign = polarity == 1 ? -1.0 : 1.0;
    // With modFactor 24 and polarity 2 the span is 48 and the step 10, so k runs from -2 to 2 and
    // the tick for -20 lands at (-20 + 24) / 48 = 0.083. The 1e-9 margins keep a tick that
    // rounding pushes just past an end.
    for (auto k = (int) std::ceil (low / step - 1.0e-9); k * step <= magnitude + step * 1.0e-9; ++k)
    {
        const auto value = k * step;
        // Steps are at least 0.01, so this only catches k = 0, which polarity 1 would otherwise
        // turn into negative zero.
        const auto shown = std::abs (value) < 0.01 ? 0.0 : sign * value;
        // The clamp takes back the small overshoot that the loop's margin allows.
        ticks.push_back ({ std::clamp ((value - low) / span, 0.0, 1.0), tickLength, murl::tickLabel (shown, true) });
    }
    return ticks;
}

EnvelopeTimeGridSteps envelopeTimeGridSteps (double pixelsPerSecond)
{
    struct Row
    {
        double threshold;
        EnvelopeTimeGridSteps steps;
    };
    // Thresholds must stay in ascending order because the first one above the density wins. From 8
    // px per second up to 400000, minor ticks end up between 4 and 40 px apart. For example, 100
    // px per second picks the 400 row: 100 ms minor ticks 10 px apart, labels every 500 ms.
    static constexpr Row rows[] = {
        { 8.0, { 1000.0, 5000.0, 10000.0 } }, { 40.0, { 1000.0, 5000.0, 5000.0 } },
        { 80.0, { 100.0, 500.0, 1000.0 } },   { 400.0, { 100.0, 500.0, 500.0 } },
        { 800.0, { 10.0, 50.0, 100.0 } },     { 4000.0, { 10.0, 50.0, 50.0 } },
        { 8000.0, { 1.0, 5.0, 10.0 } },       { 40000.0, { 1.0, 5.0, 5.0 } },
        { 80000.0, { 0.1, 0.5, 1.0 } },       { 400000.0, { 0.1, 0.5, 0.5 } },
    };

    for (const auto& row : rows)
        if (row.threshold > pixelsPerSecond)
            return row.steps;
    return { 0.05, 0.1, 0.1 };
}

std::vector<EnvelopeGridTick> envelopeTimeTicks (double visibleMin, double visibleMax, double pixelsPerSecond)
{
    const auto steps = envelopeTimeGridSteps (pixelsPerSecond);
    // Rounding down means the first tick may lie just left of the visible range.
    const auto first = std::floor (visibleMin / steps.minor);
    std::vector<EnvelopeGridTick> ticks;

    // The steps follow the density, so a visible range holds a few hundred
    // ticks at most; the cap only guards against a range that is not finite.
    for (int i = 0; i < 100000; ++i)
    {
        // Multiplying from the first index, rather than adding the step repeatedly, stops rounding
        // errors from building up across the range.
        const auto time = (first + i) * steps.minor;
        if (! (time < visibleMax))
            break;

        // The label test must come first, since a label time is also a medium multiple. With steps
        // 100, 500 and 1000, time 1000 gets a labelled 12 px tick, 500 a 6 px tick and 600 a 3 px
        // tick.
        if (isMultipleOf (time, steps.label))
            ticks.push_back ({ time, 12.0f, murl::tickLabel (time, false) });
        else
            ticks.push_back ({ time, isMultipleOf (time, steps.medium) ? 6.0f : 3.0f, {} });
    }
    return ticks;
}

float envelopeOverlayAlpha (int count)
{
    // Counts below 1 are treated as 1, which avoids a division by zero. The result is 1 for one
    // curve, 0.65 for two and 0.44 for three, and approaches 1 / n for many.
    const auto n = (float) std::max (count, 1);
    return ((n + 6.0f) * n - 3.0f) / ((n + 3.0f) * n * n);
}

float envelopeReferenceAlpha (int count)
{
    // The floor is one step of 8-bit alpha, so reference curves never round away to fully
    // transparent.
    return std::max (0.22f * envelopeOverlayAlpha (std::min (count, maxReferenceLayers)), 1.0f / 255.0f);
}

//============================================================================== curve
void buildEnvelopePath (juce::Path& path, const murl::MultiStageBezEnvVT& envelope, bool closed,
                        const EnvelopePathFrame& frame)
{
    // Cleared before the early return, so an envelope without stages leaves an empty path rather
    // than the caller's old one.
    path.clear();

    const auto stages = envelope.getTree().getChildWithName (ids::stages);
    const auto numStages = stages.getNumChildren();
    if (numStages == 0)
        return;

    const auto x = [&] (double time) { return pixelOf (frame.timeAxis, time); };
    const auto y = [&] (double level) { return pixelOf (frame.levelAxis, level); };

    // Stage 0 supplies only the start level; its duration is not read, and the curve begins at
    // time 0.
    const murl::StageTreeBinding startPoint (stages.getChild (0));
    const auto startLevel = startPoint.target.getValue();
    path.startNewSubPath (x (0.0), y (startLevel));

    auto start = 0.0, previous = startLevel;
    for (int i = 1; i < numStages; ++i)
    {
        const murl::StageTreeBinding stage (stages.getChild (i));
        const auto d = stage.duration.getValue();
        const auto t = stage.target.getValue();
        // Control points are stored as fractions of the stage's duration and of its level change.
        // A stage from 100 ms lasting 200 ms with c1x 0.5 has its first control point at 200 ms.
        // When the level change is 0, both control points fall on the same level and the stage is
        // a straight line.
        const auto rise = t - previous;

        path.cubicTo (x (start + stage.c1x.getValue() * d), y (previous + stage.c1y.getValue() * rise),
                      x (start + stage.c2x.getValue() * d), y (previous + stage.c2y.getValue() * rise),
                      x (start + d), y (t));
        start += d;
        previous = t;

        // Checked after the stage is added, so the curve crosses the right edge before the
        // remaining stages are skipped.
        if (x (start) > frame.width)
            break;
    }

    if (! closed)
    {
        // Holds the last level to one pixel beyond the right edge. With zero end levels the open
        // curve stops at its last point instead.
        if (! frame.zeroEndLevels)
            path.lineTo (frame.width + 1.0f, y (previous));
        return;
    }

    path.lineTo (0.0f, y (startLevel));
    path.lineTo (0.0f, frame.height + 1.0f);
    path.lineTo (x (0.0), frame.height + 1.0f);
    path.closeSubPath();
}

juce::Rectangle<float> envelopePointNumberArea (juce::Point<float> pointCentre)
{
    // The 12 px box is centred 10 px above the point, or 10 px below it within 30 px of the top,
    // where it could be cut off.
    const auto y = pointCentre.y < 30.0f ? pointCentre.y + 10.0f : pointCentre.y - 10.0f;
    return { pointCentre.x - 6.0f, y - 6.0f, 12.0f, 12.0f };
}

//============================================================================== dragging
std::vector<double> stageDurationsAfterDrag (const std::vector<juce::Point<double>>& points, bool forward)
{
    const auto n = (int) points.size();
    std::vector<double> durations ((size_t) n, 0.0);
    if (n == 0)
        return durations;

    const auto limited = [] (double d) { return std::clamp (d, shortestStageMs, longestStageMs); };

    if (forward)
    {
        // Each duration is measured from the end already reached, not from the previous point, so
        // a limited stage pushes later points right. Times 0, 100, 50, 200 give 100, 0.1 and 99.9,
        // and the last point stays at 200.
        auto end = 0.0;
        for (int i = 1; i < n; ++i)
        {
            durations[(size_t) i] = limited (points[(size_t) i].x - end);
            end += durations[(size_t) i];
        }
    }
    else
    {
        // Works back from the last point, so a limited stage pushes earlier points left. The same
        // times 0, 100, 50, 200 give 49.9, 0.1 and 150. Entry 0 stays 0 in both directions.
        auto end = points.back().x;
        for (int i = n - 1; i >= 1; --i)
        {
            durations[(size_t) i] = limited (end - points[(size_t) i - 1].x);
            end -= durations[(size_t) i];
        }
    }
    return durations;
}

juce::Point<float> getFramePoint (juce::Rectangle<float> frame, int anchor)
{
    const auto x = frame.getX(), y = frame.getY(), w = frame.getWidth(), h = frame.getHeight();
    // Anchors run clockwise from the top left, with corners even and edge midpoints odd, so adding
    // 4 (modulo 8) gives the opposite anchor.
    switch (anchor)
    {
        case 0:  return { x, y };
        case 1:  return { x + w / 2.0f, y };
        case 2:  return { x + w, y };
        case 3:  return { x + w, y + h / 2.0f };
        case 4:  return { x + w, y + h };
        case 5:  return { x + w / 2.0f, y + h };
        case 6:  return { x, y + h };
        case 7:  return { x, y + h / 2.0f };
        default: return { x, y };
    }
}

juce::AffineTransform frameScaling (juce::Rectangle<float> startFrame, int anchor, juce::Point<float> draggedTo)
{
    const auto a = getFramePoint (startFrame, anchor);
    auto n = draggedTo;
    // Top and bottom midpoints scale only vertically, and left and right midpoints only
    // horizontally.
    if (anchor == 1 || anchor == 5)
        n.x = a.x;
    else if (anchor == 3 || anchor == 7)
        n.y = a.y;

    // Adding 4 goes to the opposite side, and masking with 6 wraps round and drops the odd bit, so
    // the result is always a corner. Anchor 0 gives 4, 3 gives 6 and 7 gives 2.
    auto fixed = getFramePoint (startFrame, (anchor + 4) & 6);
    // A frame of zero height would divide by zero below. Moving the fixed point 10 px away and
    // keeping the anchor's height makes the vertical scale exactly 10 / 10 = 1.
    if (fixed.y == a.y)
    {
        n.y = a.y;
        fixed.y -= 10.0f;
    }

    // Mapping the fixed corner onto itself, the anchor onto its new place and
    // the fixed corner's vertical through the anchor's height onto the new
    // height is a scaling about the fixed corner.
    const auto scaleX = a.x == fixed.x ? 1.0f : (n.x - fixed.x) / (a.x - fixed.x);
    // With the anchor at 50 and the fixed corner at 150, dragging to 100 gives -50 / -100 = 0.5.
    // Dragging beyond the fixed corner gives a negative factor, which mirrors the points.
    const auto scaleY = (n.y - fixed.y) / (a.y - fixed.y);
    return juce::AffineTransform::scale (scaleX, scaleY, fixed.x, fixed.y);
}

std::optional<double> levelledLoopLevel (double startLevel, double endLevel, int loopStart, int loopEnd,
                                         int draggedPoint, bool zeroEndLevels, int numStages)
{
    if (startLevel == endLevel)
        return {};

    const auto isEnd = [numStages] (int index) { return index == 0 || index == numStages - 1; };
    // Must precede the dragged-point cases; otherwise dragging a loop mark on an end point could
    // lift that end off zero.
    if (zeroEndLevels && (isEnd (loopStart) || isEnd (loopEnd)))
        return 0.0;
    if (draggedPoint == loopStart)
        return startLevel;
    if (draggedPoint == loopEnd)
        return endLevel;
    // Neither loop point was dragged, so they meet halfway: 0.2 and 0.6 become 0.4.
    return (startLevel + endLevel) / 2.0;
}

//============================================================================== presets
const std::vector<EnvelopePreset>& envelopePresets()
{
    // A quarter of a sine wave as one cubic, rising from the centre to the
    // peak and falling from the peak back to the centre.
    const juce::Point<double> riseStart { 0.32613179348456883, 0.5122866232565925 }, riseEnd { 0.6380927104744711, 1.0 };
    // The fall is the rise turned by half a turn, each coordinate being 1 minus its partner: 1 -
    // 0.638 = 0.362 and 1 - 0.326 = 0.674. As control points are fractions of the level change,
    // the same pair also serves the lower half of the wave.
    const juce::Point<double> fallStart { 0.36190728952552886, 0.0 }, fallEnd { 0.6738682065154311, 0.48771337674340753 };
    const auto rise = std::make_pair (riseStart, riseEnd), fall = std::make_pair (fallStart, fallEnd);

    // Each loop pair names two points of equal level, counting the start point as 0: points 2 and
    // 3 of "adsr" are both 0.75, and points 0 and 4 of "sine" both 0.5. Keep this when adding a
    // preset, so the loop has no jump.
    static const std::vector<EnvelopePreset> presets {
        { "ar", false, 0.0, { { 1.0, 25 }, { 0.0, 500 } }, true, std::nullopt, 0 },
        { "ahr", false, 0.0, { { 1.0, 25 }, { 1.0, 200 }, { 0.0, 500 } }, false, std::make_pair (1, 2), 0 },
        { "adsr", false, 0.0, { { 1.0, 25 }, { 0.75, 25 }, { 0.75, 300 }, { 0.0, 300 } }, false, std::make_pair (2, 3), 0 },
        { "ahdsr", false, 0.0, { { 1.0, 25 }, { 1.0, 25 }, { 0.75, 25 }, { 0.75, 300 }, { 0.0, 300 } }, false,
          std::make_pair (3, 4), 0 },
        { "sine", true, 0.5, { { 1.0, 125, rise }, { 0.5, 125, fall }, { 0.0, 125, rise }, { 0.5, 125, fall } }, true,
          std::make_pair (0, 4), 2 },
        { "triangle", true, 0.5, { { 1.0, 125 }, { 0.0, 250 }, { 0.5, 125 } }, true, std::make_pair (0, 3), 2 },
        { "square", true, 0.5, { { 1.0, 1 }, { 1.0, 250 }, { 0.0, 1 }, { 0.0, 250 }, { 0.5, 1 } }, true,
          std::make_pair (0, 5), 2 },
    };
    return presets;
}

const EnvelopePreset* findEnvelopePreset (const juce::String& name)
{
    // The returned pointer refers into the static table, so it stays valid after the call. Names
    // must match exactly, including case.
    for (const auto& preset : envelopePresets())
        if (preset.name == name)
            return &preset;
    return nullptr;
}

//============================================================================== menu
std::vector<EnvelopeMenuEntry> envelopeMenuEntries (bool singleEnvelopeMode, const std::vector<int>& selectedPoints,
                                                    int numStages, int numEnvelopes, bool hasValidLoop)
{
    using A = EnvelopeMenuAction;
    const auto m = (int) selectedPoints.size();
    // Holds -1 unless exactly one point is selected, so it is meaningful only in the m == 1
    // branches.
    const auto k = m == 1 ? selectedPoints.front() : -1;
    const auto isLast = k == numStages - 1;
    std::vector<EnvelopeMenuEntry> entries;
    const auto add = [&] (A action, const char* text, bool enabled = true) { entries.push_back ({ action, text, enabled }); };
    const auto separator = [&] { entries.push_back ({ A::separator, {}, true }); };

    if (singleEnvelopeMode)
    {
        if (m == 1)
        {
            add (A::addPointLeft, "add point left", k != 0);
            add (A::addPointRight, "add point right");
            add (A::deletePoints, "delete point");
            separator();
            add (A::straightenLeftHandle, "straighten left curve handle", k != 0);
            add (A::straightenRightHandle, "straighten right curve handle", ! isLast);
        }
        else
        {
            add (A::addPoints, m > 1 ? "add points" : "add point");
            add (A::deletePoints, "delete points");
            add (A::selectAll, "select all");
            add (A::deselect, "deselect");
            separator();
            add (A::straightenSections, "straighten sections");
        }

        if (m >= 1)
            add (A::makeTangentsHorizontal, "make tangents horizontal");
        separator();
    }

    add (A::reset, numEnvelopes > 1 ? "reset envelopes" : "reset envelope");
    add (A::presets, "presets");

    if (singleEnvelopeMode)
    {
        separator();
        if (m == 1)
        {
            // The last point cannot start a loop nor the first one end it, since no stage would
            // lie between the marks.
            add (A::markLoopStart, "mark loop start", ! isLast);
            add (A::markLoopEnd, "mark loop end", k != 0);
        }
        else if (m > 1)
        {
            add (A::setLoopToSelection, "set loop to selection");
        }
        add (A::clearLoop, "clear loop", hasValidLoop);
    }
    return entries;
}

bool rubberBandContains (const std::array<double, 4>& corners, bool timeOnly, juce::Point<double> point)
{
    // Corners are sorted so that the band may be drawn in either direction, and narrowed to float
    // like the point, so both sides compare at the same precision.
    const auto lowTime = (float) std::min (corners[0], corners[2]), highTime = (float) std::max (corners[0], corners[2]);
    // The range -1 to 2 takes in all levels from 0 to 1 when only time counts.
    const auto lowLevel = timeOnly ? -1.0f : (float) std::min (corners[1], corners[3]);
    const auto highLevel = timeOnly ? 2.0f : (float) std::max (corners[1], corners[3]);
    const auto t = (float) point.x, v = (float) point.y;
    // Low edges are included and high edges excluded, so a band without width selects nothing, and
    // a point exactly at the upper level is left out.
    return lowTime <= t && t < highTime && lowLevel <= v && v < highLevel;
}

bool pathPassesNear (const juce::Path& path, juce::Point<float> point, float distance)
{
    // The curve is tested as short straight segments, so the result is accurate only to about the
    // 0.6 px flattening tolerance.
    for (juce::PathFlatteningIterator segment (path, {}, 0.6f); segment.next();)
    {
        const juce::Line<float> line (segment.x1, segment.y1, segment.x2, segment.y2);
        juce::Point<float> nearest;
        // Called for the nearest point it writes, which lies on the segment itself and not on its
        // extension. The squared comparison below then needs no square root and excludes a
        // distance exactly at the limit.
        line.getDistanceFromPoint (point, nearest);
        if (nearest.getDistanceSquaredFrom (point) < distance * distance)
            return true;
    }
    return false;
}
