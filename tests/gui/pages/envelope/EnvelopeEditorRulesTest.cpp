/*
 * Checks the envelope editor's rules as free functions, with no editor or component created. Most
 * tests walk a table of cases and name the failing row through SCOPED_TRACE. For the curve, points
 * given in absolute time are turned into an envelope tree, buildEnvelopePath() draws it through a
 * time and a level axis, and the path is read back as a list of elements. The other tests pass
 * plain numbers, points or rectangles and compare what comes back.
 */
#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/pages/envelope/EnvelopeEditorRules.h"
#include "state/Identifiers.h"
#include "state/MultiStageBezEnvVT.h"

#include <gtest/gtest.h>

namespace ids = murl::ids;

namespace
{
// Rounds positions to six decimals so that the pairs can be compared with ==. The expected side
// has to be rounded in the same way: 1.0 / 6 becomes 0.166667 on both.
std::vector<std::pair<double, juce::String>> positionsAndLabels (const std::vector<EnvelopeGridTick>& ticks)
{
    std::vector<std::pair<double, juce::String>> result;
    for (const auto& t : ticks)
        result.emplace_back (std::round (t.position * 1.0e6) / 1.0e6, t.label);
    return result;
}

/** The elements of a path: 'm' move, 'l' line, 'c' cubic (with its end
    point), 'z' close. */
struct PathElement
{
    char kind;
    juce::Point<float> end;
};

// Keeps the end point of each element and drops the control points, so the tests see where a curve
// goes but not how it bends.
std::vector<PathElement> elementsOf (const juce::Path& path)
{
    std::vector<PathElement> result;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: result.push_back ({ 'm', { it.x1, it.y1 } }); break;
            case juce::Path::Iterator::lineTo:          result.push_back ({ 'l', { it.x1, it.y1 } }); break;
            case juce::Path::Iterator::cubicTo:         result.push_back ({ 'c', { it.x3, it.y3 } }); break;
            // None of the expected strings contains a 'q', so a quadratic segment would fail the
            // comparison rather than pass unnoticed.
            case juce::Path::Iterator::quadraticTo:     result.push_back ({ 'q', { it.x2, it.y2 } }); break;
            // A close has no point of its own and gets (0, 0), so a caller that wants the last
            // drawn point must look one element earlier.
            case juce::Path::Iterator::closePath:       result.push_back ({ 'z', {} }); break;
        }
    }
    return result;
}

// Takes points in absolute milliseconds and stores each as the time since the one before: 0, 500
// and 750 become 0, 500 and 250. Handles at one third and two thirds of the diagonal make a cubic
// a straight line. The points must come in order of time, or a duration turns negative.
juce::ValueTree envelopeWithPoints (std::vector<juce::Point<double>> timeAndLevel)
{
    juce::ValueTree envelope (ids::envmod), stages (ids::stages);
    auto previous = 0.0;
    for (const auto& p : timeAndLevel)
    {
        stages.appendChild (murl::MultiStageBezEnvVT::createStageTree (p.y, p.x - previous, { 1.0 / 3, 1.0 / 3 }, { 2.0 / 3, 2.0 / 3 }),
                            nullptr);
        previous = p.x;
    }
    envelope.appendChild (stages, nullptr);
    return envelope;
}
} // namespace

TEST (EnvelopeEditorRules, TimeGridStepsFollowThePixelsPerSecond)
{
    struct Case
    {
        double pixelsPerSecond;
        EnvelopeTimeGridSteps steps;
    };
    // Each limit belongs to the finer row, which is why values just below and exactly on it are
    // listed. At 8 px/s a label per 5000 ms stands 40 px from the next, and so does one per 100 ms
    // at 400 px/s. A scale of 0 gives the coarsest steps.
    const Case cases[] = {
        { 0.0, { 1000, 5000, 10000 } },   { 7.9, { 1000, 5000, 10000 } }, { 8.0, { 1000, 5000, 5000 } },
        { 50.0, { 100, 500, 1000 } },     { 399.0, { 100, 500, 500 } },   { 400.0, { 10, 50, 100 } },
        { 5000.0, { 1, 5, 10 } },         { 79999.0, { 0.1, 0.5, 1 } },   { 399999.0, { 0.1, 0.5, 0.5 } },
        { 400000.0, { 0.05, 0.1, 0.1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pixelsPerSecond);
        const auto steps = envelopeTimeGridSteps (c.pixelsPerSecond);
        EXPECT_EQ (steps.minor, c.steps.minor);
        EXPECT_EQ (steps.medium, c.steps.medium);
        EXPECT_EQ (steps.label, c.steps.label);
    }

    // 50 px/s over 0..2000 ms: a tick per 100 ms, 6 px on 500s, labelled on 1000s.
    const auto ticks = envelopeTimeTicks (0.0, 2000.0, 50.0);
    // The end of the range is left out: 0 to 1900 makes 20 ticks, and one at 2000 would make 21.
    ASSERT_EQ (ticks.size(), 20u);
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (ticks[i].position, 100.0 * (double) i, 1.0e-9);
        // With 100 ms per tick, every tenth falls on a multiple of 1000 and every fifth on a
        // multiple of 500. The label is tested first, as a multiple of 1000 is also one of 500.
        const auto labelled = i % 10 == 0, medium = i % 5 == 0;
        EXPECT_EQ (ticks[i].length, labelled ? 12.0f : medium ? 6.0f : 3.0f);
        EXPECT_EQ (ticks[i].label, labelled ? juce::String ((int) i * 100) : juce::String());
    }

    // A range starting between ticks begins at the tick below it.
    EXPECT_NEAR (envelopeTimeTicks (250.0, 600.0, 50.0).front().position, 200.0, 1.0e-9);
    // An endless range must still return, with at most 100000 ticks, instead of filling memory.
    EXPECT_TRUE (envelopeTimeTicks (0.0, std::numeric_limits<double>::infinity(), 50.0).size() <= 100000u);
}

TEST (EnvelopeEditorRules, LevelTicksByKindPolarityAndAmount)
{
    using Ticks = std::vector<std::pair<double, juce::String>>;
    struct Case
    {
        const char* name;
        bool volume;
        float modFactor;
        int polarity;
        Ticks expected;
    };
    // Positions run from 0 to 1 along the axis. The volume ticks ignore amount and polarity and
    // sit at 1 - dB / 40, so 12 dB is at 0.7. Bipolar values sit at (value + amount) / (2 *
    // amount): -0.5 with amount 1 is at 0.25. An amount of 0 or an unknown polarity gives an empty
    // list.
    const Case cases[] = {
        { "volume: fixed dB ticks", true, 7.0f, 2, { { 0.4, "24" }, { 0.7, "12" }, { 0.85, "6" }, { 1.0, "0" } } },
        { "positive 0..1", false, 1.0f, 0, { { 0, "0" }, { 0.2, "0.2" }, { 0.4, "0.4" }, { 0.6, "0.6" }, { 0.8, "0.8" }, { 1, "1" } } },
        { "negative sweeps below 0: minus signs", false, 1.0f, 1,
          { { 0, "0" }, { 0.2, "-0.2" }, { 0.4, "-0.4" }, { 0.6, "-0.6" }, { 0.8, "-0.8" }, { 1, "-1" } } },
        { "bipolar -m..0..m", false, 1.0f, 2, { { 0, "-1" }, { 0.25, "-0.5" }, { 0.5, "0" }, { 0.75, "0.5" }, { 1, "1" } } },
        { "bipolar amount 2", false, 2.0f, 2, { { 0, "-2" }, { 0.25, "-1" }, { 0.5, "0" }, { 0.75, "1" }, { 1, "2" } } },
        { "amount 12: steps of 2", false, 12.0f, 0,
          { { 0, "0" }, { 1.0 / 6, "2" }, { 2.0 / 6, "4" }, { 0.5, "6" }, { 4.0 / 6, "8" }, { 5.0 / 6, "10" }, { 1, "12" } } },
        { "a negative amount counts by its size", false, -3.0f, 0,
          { { 0, "0" }, { 1.0 / 6, "0.5" }, { 2.0 / 6, "1" }, { 0.5, "1.5" }, { 4.0 / 6, "2" }, { 5.0 / 6, "2.5" }, { 1, "3" } } },
        { "amount 0: no grid", false, 0.0f, 0, {} },
        { "polarity outside 0..2: no grid", false, 1.0f, 5, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Ticks rounded;
        for (const auto& [position, label] : c.expected)
            rounded.emplace_back (std::round (position * 1.0e6) / 1.0e6, label);
        EXPECT_EQ (positionsAndLabels (envelopeLevelTicks (c.volume, c.modFactor, c.polarity)), rounded);
    }

    // Pairs of span and step, some of them close to where the step changes: 4 still gives 1, while
    // 3.9 gives 0.5. The bipolar row with amount 2 above has a span of 4 and so steps by 1. The
    // step does not fall below 0.01, even for a span of 0.001.
    const std::pair<double, double> steps[] = { { 400, 50 }, { 199, 20 }, { 4, 1 }, { 3.9, 0.5 }, { 0.21, 0.05 },
                                                { 0.081, 0.02 }, { 0.079, 0.01 }, { 0.001, 0.01 } };
    for (const auto& [span, step] : steps)
        EXPECT_EQ (envelopeLevelGridStep (span), step) << span;
}

TEST (EnvelopeEditorRules, OverlayAndReferenceOpacities)
{
    EXPECT_FLOAT_EQ (envelopeOverlayAlpha (1), 1.0f);
    EXPECT_FLOAT_EQ (envelopeOverlayAlpha (2), 0.65f);
    EXPECT_FLOAT_EQ (envelopeReferenceAlpha (1), 0.22f);

    // More curves, fainter; the reference counts 16 layers at most and never
    // vanishes.
    for (int n = 2; n < 40; ++n)
        EXPECT_LT (envelopeOverlayAlpha (n), envelopeOverlayAlpha (n - 1)) << n;
    EXPECT_EQ (envelopeReferenceAlpha (17), envelopeReferenceAlpha (16));
    EXPECT_EQ (envelopeReferenceAlpha (1000), envelopeReferenceAlpha (16));
    // 1 / 255 is the smallest alpha above zero that an 8-bit channel can hold; anything fainter
    // could round to nothing.
    for (int n = 1; n <= 1000; ++n)
        EXPECT_GE (envelopeReferenceAlpha (n), 1.0f / 255.0f) << n;
}

TEST (EnvelopeEditorRules, CurveGeometry)
{
    murl::DisplayAxisLinear time, level;
    time.setRange (0.0, 1000.0);
    time.setPixelRange (4.0f, 196.0f);   // 0.192 px per ms
    level.setRange (0.0, 1.0);
    // The pixel range runs backwards because y grows downwards: level 0 is at 96, level 1 at 4 and
    // 0.5 at 50.
    level.setPixelRange (96.0f, 4.0f);

    struct Case
    {
        const char* name;
        std::vector<juce::Point<double>> points;
        bool closed, zeroEnds;
        juce::String kinds;                   // element kinds in order
        juce::Point<float> lastEnd;           // end of the last drawn element (not of a close)
    };
    // Times map to 4 + 0.192 * ms, so 750 ms is at 148. A flat tail runs to 201, 1 px past the
    // width of 200, and a closed shape goes down to 101, 1 px past the height. With zero ends
    // there is no tail. The segment to 1500 ms is kept because it crosses the edge; the two after
    // it are not drawn.
    const Case cases[] = {
        { "one point: flat to past the right edge", { { 0, 0.5 } }, false, false, "ml", { 201, 50 } },
        { "two segments then flat", { { 0, 0 }, { 500, 1 }, { 750, 0.5 } }, false, false, "mccl", { 201, 50 } },
        { "zero end levels stop at the last point", { { 0, 0 }, { 500, 1 }, { 750, 0 } }, false, true, "mcc", { 148, 96 } },
        { "segments after the first beyond the edge are left out", { { 0, 0 }, { 1500, 1 }, { 1600, 0 }, { 1700, 1 } }, false,
          false, "mcl", { 201, 4 } },
        { "closed along the bottom left", { { 0, 0.5 }, { 500, 1 } }, true, false, "mclllz", { 4, 101 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const murl::MultiStageBezEnvVT envelope (envelopeWithPoints (c.points));
        juce::Path path;
        buildEnvelopePath (path, envelope, c.closed, { time, level, 200.0f, 100.0f, c.zeroEnds });

        const auto elements = elementsOf (path);
        juce::String kinds;
        for (const auto& e : elements)
            kinds << juce::String::charToString (e.kind);
        EXPECT_EQ (kinds, c.kinds);

        // The final element of a closed path is the close, which carries no point, so the one
        // before it is compared.
        const auto& last = c.closed ? elements[elements.size() - 2] : elements.back();
        EXPECT_NEAR (last.end.x, c.lastEnd.x, 0.01f);
        EXPECT_NEAR (last.end.y, c.lastEnd.y, 0.01f);
        EXPECT_NEAR (elements.front().end.x, 4.0f, 0.01f) << "starts at 0 ms";
    }

    // An envelope without stages must give an empty path, with not even a starting move.
    juce::Path empty;
    buildEnvelopePath (empty, murl::MultiStageBezEnvVT (envelopeWithPoints ({})), false, { time, level, 200.0f, 100.0f, false });
    EXPECT_TRUE (empty.isEmpty());

    // Point numbers stand above the point, below it near the top edge.
    EXPECT_EQ (envelopePointNumberArea ({ 50.0f, 29.9f }), juce::Rectangle<float> (44.0f, 33.9f, 12.0f, 12.0f));
    // The 12 px box is centred on x, 50 - 6 = 44, and keeps 4 px from the point. Above, it spans
    // 14 to 26 for a point at 30; below, it starts at 29.9 + 4 = 33.9. The side changes at y = 30.
    EXPECT_EQ (envelopePointNumberArea ({ 50.0f, 30.0f }), juce::Rectangle<float> (44.0f, 14.0f, 12.0f, 12.0f));
}

TEST (EnvelopeEditorRules, StageDurationsAfterADrag)
{
    using Points = std::vector<juce::Point<double>>;
    struct Case
    {
        const char* name;
        Points moved;
        // Chooses which points give way: true pushes the later ones to the right, false the
        // earlier ones to the left.
        bool forward;
        std::vector<double> durations;
    };
    // In the second row the point at 30 is passed by the one at 35, so it moves to 35.1 and the
    // last stage shrinks to 50 - 35.1 = 14.9. Going left, the point at 10 moves to 5 - 0.1 = 4.9.
    // Against the start there is no room left, so each stage after the first gets 0.1 and the
    // dragged point ends at 0.3, not at 0.05.
    const Case cases[] = {
        { "nothing moved in time", { { 0, 0 }, { 10, 1 }, { 30, 0.5 } }, true, { 0, 10, 20 } },
        { "right across the next point: it follows 0.1 ms after", { { 0, 0 }, { 35, 1 }, { 30, 0.5 }, { 50, 0 } }, true,
          { 0, 35, 0.1, 14.9 } },
        { "right across two: both pushed", { { 0, 0 }, { 60, 1 }, { 30, 0.5 }, { 50, 0 } }, true, { 0, 60, 0.1, 0.1 } },
        { "left across the previous point: it sits 0.1 ms before", { { 0, 0 }, { 10, 1 }, { 5, 0.5 }, { 50, 0 } }, false,
          { 0, 4.9, 0.1, 45 } },
        { "pushed against the start: 0.1 ms per stage", { { 0, 0 }, { 10, 1 }, { 20, 0.5 }, { 0.05, 0 } }, false,
          { 0, 0.1, 0.1, 0.1 } },
        { "stage lengths stay below 100 s", { { 0, 0 }, { 250000, 1 } }, true, { 0, 100000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto durations = stageDurationsAfterDrag (c.moved, c.forward);
        // Stops the case on a different count, since the loop below would otherwise read past the
        // end of the expected list.
        ASSERT_EQ (durations.size(), c.durations.size());
        for (size_t i = 0; i < durations.size(); ++i)
            EXPECT_NEAR (durations[i], c.durations[i], 1.0e-9) << i;
    }
}

TEST (EnvelopeEditorRules, FrameAnchorsScaleFromTheOppositeCorner)
{
    const juce::Rectangle<float> frame (100.0f, 50.0f, 80.0f, 40.0f);   // right 180, bottom 90
    struct Case
    {
        const char* name;
        juce::Rectangle<float> start;
        // The numbers used here go clockwise from the top left: 0 top left, 1 top, 3 right, 4
        // bottom right, 7 left.
        int anchor;
        juce::Point<float> draggedTo;
        std::vector<std::pair<juce::Point<float>, juce::Point<float>>> mapped;   // point -> where it goes
    };
    // First row: the width grows from 80 to 120 and the height from 40 to 60, both by 1.5, so
    // (140, 70) goes to 100 + 40 * 1.5 = 160 and 50 + 20 * 1.5 = 80. A side anchor ignores the
    // other coordinate, such as the 999. A frame without width or height cannot give a factor, so
    // that direction stays unscaled.
    const Case cases[] = {
        { "bottom-right corner from the top-left", frame, 4, { 220, 110 },
          { { { 100, 50 }, { 100, 50 } }, { { 180, 90 }, { 220, 110 } }, { { 140, 70 }, { 160, 80 } } } },
        { "top-left corner from the bottom-right", frame, 0, { 140, 70 },
          { { { 180, 90 }, { 180, 90 } }, { { 100, 50 }, { 140, 70 } } } },
        { "right side: only across", frame, 3, { 260, 0 }, { { { 100, 50 }, { 100, 50 } }, { { 180, 90 }, { 260, 90 } } } },
        { "top side: only up and down, from the bottom", frame, 1, { 0, 10 },
          { { { 100, 90 }, { 100, 90 } }, { { 180, 50 }, { 180, 10 } } } },
        { "left side from the right", frame, 7, { 140, 999 }, { { { 180, 50 }, { 180, 50 } }, { { 100, 70 }, { 140, 70 } } } },
        { "no width: times stay", { 100, 50, 0, 40 }, 4, { 150, 130 }, { { { 100, 90 }, { 100, 130 } }, { { 100, 50 }, { 100, 50 } } } },
        { "no height: levels stay", { 100, 50, 80, 0 }, 3, { 140, 0 }, { { { 180, 50 }, { 140, 50 } }, { { 100, 50 }, { 100, 50 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto transform = frameScaling (c.start, c.anchor, c.draggedTo);
        for (const auto& [from, to] : c.mapped)
        {
            const auto result = from.transformedBy (transform);
            EXPECT_NEAR (result.x, to.x, 1.0e-3f) << from.toString();
            EXPECT_NEAR (result.y, to.y, 1.0e-3f) << from.toString();
        }
    }
}

TEST (EnvelopeEditorRules, LoopLevelsMeet)
{
    struct Case
    {
        const char* name;
        double startLevel, endLevel;
        // Indices of points; a dragged value of -1 matches neither end of the loop.
        int loopStart, loopEnd, dragged;
        bool zeroEnds;
        int numStages;
        std::optional<double> level;
    };
    // The rows show an order of precedence. An outer point held at zero comes first, even when the
    // other end was dragged to 0.6. Then the dragged end wins, and otherwise the mean is taken:
    // (0.2 + 0.6) / 2 = 0.4. With 4 stages the last point has index 3.
    const Case cases[] = {
        { "equal levels: nothing", 0.5, 0.5, 1, 2, 1, false, 4, std::nullopt },
        { "another point changed: the mean", 0.2, 0.6, 1, 2, 3, false, 4, 0.4 },
        { "the loop start dragged wins", 0.2, 0.6, 1, 2, 1, false, 4, 0.2 },
        { "the loop end dragged wins", 0.2, 0.6, 1, 2, 2, false, 4, 0.6 },
        { "zero ends, loop from the first point", 0.0, 0.6, 0, 2, 2, true, 4, 0.0 },
        { "zero ends, loop to the last point", 0.3, 0.0, 1, 3, 1, true, 4, 0.0 },
        { "zero ends, loop inside", 0.3, 0.5, 1, 2, -1, true, 4, 0.4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Comparing optionals keeps "change nothing" apart from a level of 0.0, which plain
        // numbers could not do.
        EXPECT_EQ (levelledLoopLevel (c.startLevel, c.endLevel, c.loopStart, c.loopEnd, c.dragged, c.zeroEnds, c.numStages), c.level);
    }
}

TEST (EnvelopeEditorRules, MenuEntriesBySelectionAndMode)
{
    struct Case
    {
        const char* name;
        bool single;
        std::vector<int> selected;
        int numEnvelopes;
        bool loop;
        juce::StringArray entries;   // "-" a separator, "(x)" disabled
    };
    // An entry that does not apply to a single point stays in the list but is disabled, so the
    // menu keeps its shape: the start point has no left curve handle, the last no right one. The
    // reset entry turns plural with more than one envelope, and "clear loop" needs a loop.
    const Case cases[] = {
        { "nothing selected", true, {}, 1, false,
          { "add point", "delete points", "select all", "deselect", "-", "straighten sections", "-", "reset envelope", "presets",
            "-", "(clear loop)" } },
        { "the start point", true, { 0 }, 1, true,
          { "(add point left)", "add point right", "delete point", "-", "(straighten left curve handle)",
            "straighten right curve handle", "make tangents horizontal", "-", "reset envelope", "presets", "-",
            "mark loop start", "(mark loop end)", "clear loop" } },
        { "the last point", true, { 3 }, 2, false,
          { "add point left", "add point right", "delete point", "-", "straighten left curve handle",
            "(straighten right curve handle)", "make tangents horizontal", "-", "reset envelopes", "presets", "-",
            "(mark loop start)", "mark loop end", "(clear loop)" } },
        { "several points", true, { 1, 2 }, 3, true,
          { "add points", "delete points", "select all", "deselect", "-", "straighten sections", "make tangents horizontal", "-",
            "reset envelopes", "presets", "-", "set loop to selection", "clear loop" } },
        { "multiple envelopes: reset and presets only", false, {}, 3, true, { "reset envelopes", "presets" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray entries;
        // The 4 is the number of points, which makes index 3 in the table the last one.
        for (const auto& e : envelopeMenuEntries (c.single, c.selected, 4, c.numEnvelopes, c.loop))
            entries.add (e.action == EnvelopeMenuAction::separator ? juce::String ("-")
                                                                  : e.enabled ? e.text : "(" + e.text + ")");
        EXPECT_EQ (entries, c.entries);
    }
}
