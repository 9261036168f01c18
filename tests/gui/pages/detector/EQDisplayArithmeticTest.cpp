/*
 * Checks the arithmetic behind the detector's EQ display without opening an editor: table lookups,
 * response curves, falling note markers, peak labels, and which controls are shown. Most tests run
 * a table of cases through free functions in eqview, with values chosen at the borders where the
 * result changes. Non-finite numbers and empty input get cases of their own, since they must not
 * reach the drawing. The last two tests compare whole sets of visible controls with the ones
 * expected for a filter kind or an analyser state.
 */
#include "gui/pages/detector/EQDisplay.h"
#include "gui/pages/detector/EQPaneFilterDetails.h"
#include "gui/pages/detector/eqDisplayPopupMenu.h"
#include "dsp/filters/DetectorFilterFactory.h"
#include "support/NonFiniteValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace drumvex3::test;

namespace
{

/** The vertices of a path, in order. */
std::vector<juce::Point<float>> vertices (const juce::Path& path)
{
    // Curves and the closing element are skipped, so whether a path was closed cannot be seen from
    // this list.
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}
} // namespace

TEST (EQViewArithmetic, ViewRangeAndDecayIndicesAreClampedIntoTheirTables)
{
    struct Case { int index; int range; float decay; };
    // The rows with -1 and 5 lie outside the tables and must give the first and the last entry.
    // Indices 2 and 3 share the range 40 and differ only in their decay.
    const Case cases[] = { { -1, 10, 0.0f }, { 0, 10, 0.0f }, { 1, 20, 10.0f }, { 2, 40, 30.0f },
                           { 3, 40, 120.0f }, { 5, 40, 120.0f } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (eqview::filterViewRange (c.index), c.range) << c.index;
        EXPECT_EQ (eqview::analyserDecayRate (c.index), c.decay) << c.index;
    }
}

TEST (EQViewArithmetic, ResponsePointsAreOnePer103HundredthsOfAPixel)
{
    struct Case { int width; int points; };
    // A width of 50 gives 50 / 1.03 = 48.54 and so 49 points; cutting the fraction off would lose
    // the last one. Zero and negative widths give no points.
    for (const auto& c : { Case { 103, 100 }, Case { 0, 0 }, Case { -5, 0 }, Case { 1, 1 }, Case { 50, 49 }, Case { 210, 204 } })
        EXPECT_EQ (eqview::responsePointCount (c.width), c.points) << c.width;

    // Equal ratios from the lowest frequency; the highest lies one step past the last point.
    const auto frequencies = eqview::responseFrequencies (4, 100.0, 1600.0);
    // Four steps cover the ratio 1600 / 100 = 16, so each step doubles: 100, 200, 400, 800. The
    // size is asserted first because the loop indexes four entries.
    ASSERT_EQ (frequencies.size(), 4u);
    for (size_t j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ (frequencies[j], 100.0f * std::pow (2.0f, (float) j)) << j;
    EXPECT_TRUE (eqview::responseFrequencies (0, 100.0, 1600.0).empty());
}

TEST (EQViewArithmetic, AResponsePathIsClosedAlongTheZeroLineAndDrawsNonFiniteValuesThere)
{
    murl::DisplayAxisLinear axis;
    axis.setRange (-20.0, 20.0);
    // The lower limit goes with the larger pixel value because y grows downwards, so 10 dB lies at
    // 20.5 - 10 = 10.5.
    axis.setPixelRange (40.5f, 0.5f);   // 1 px per dB, 0 dB at 20.5
    // The three non-finite values sit between ordinary ones, to show that they fall to the zero
    // line without disturbing their neighbours.
    const float values[] = { 0.0f, 10.0f, notANumber, infinity, -infinity, -10.0f };

    const auto points = vertices (eqview::buildResponsePath (values, axis, 100.0f));
    // Points are 1.03 px apart, so the sixth value lies at 5 * 1.03 = 5.15. The path begins one
    // pixel left of the area and ends one pixel right of the width of 100. The last value, -10 dB
    // at 30.5, is carried out to 101 before the path drops back to the zero line.
    const std::vector<juce::Point<float>> expected {
        { -1.0f, 20.5f }, { -1.0f, 20.5f }, { 0.0f, 20.5f }, { 1.03f, 10.5f }, { 2.06f, 20.5f }, { 3.09f, 20.5f },
        { 4.12f, 20.5f }, { 5.15f, 30.5f }, { 101.0f, 30.5f }, { 101.0f, 20.5f }
    };
    // Must hold before the loop, which indexes expected by the number of points.
    ASSERT_EQ (points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_NEAR (points[i].x, expected[i].x, 1.0e-4f) << i;
        EXPECT_NEAR (points[i].y, expected[i].y, 1.0e-4f) << i;
    }

    // Without values there is not even a zero line.
    EXPECT_TRUE (eqview::buildResponsePath ({}, axis, 100.0f).isEmpty());
}

TEST (EQViewArithmetic, TheSummedResponseAddsTheGivenBandsOverTheFirstBandsPoints)
{
    const std::vector<float> a { 1.0f, 2.0f, 3.0f }, b { 10.0f, 20.0f, 30.0f }, shortOne { 100.0f };

    // The bands are held as pointers, so the curves above must outlive the table. The count alone
    // sets the length of the result: with no bands it is still three zeros.
    struct Case { const char* name; std::vector<const std::vector<float>*> bands; size_t count; std::vector<float> sum; };
    const Case cases[] = {
        { "two bands", { &a, &b }, 3, { 11.0f, 22.0f, 33.0f } },
        { "none enabled", {}, 3, { 0.0f, 0.0f, 0.0f } },
        { "a shorter curve adds what it has", { &a, &shortOne }, 3, { 101.0f, 2.0f, 3.0f } },
        { "a longer curve is cut", { &b }, 2, { 10.0f, 20.0f } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (eqview::sumResponses (c.bands, c.count), c.sum) << c.name;
}

TEST (EQViewArithmetic, TheHintShowsOnlyOverAnUnrestrictedRangeWithAtMostOneBand)
{
    struct Case { int low, high, bands; bool hints; bool restricted, hint; };
    // Any limit moved inwards from 0 or 127 makes the range restricted. The hint needs an
    // unrestricted range, hints switched on and at most one band, so the third row loses it
    // through its second band alone.
    const Case cases[] = {
        { 0, 127, 1, true, false, true },  { 0, 127, 0, true, false, true },  { 0, 127, 2, true, false, false },
        { 0, 127, 1, false, false, false }, { 1, 127, 1, true, true, false }, { 0, 126, 1, true, true, false },
        { 36, 84, 1, true, true, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (eqview::isNoteRangeRestricted (c.low, c.high), c.restricted) << c.low << ".." << c.high;
        // Gets the expected flag instead of the computed one, so a fault in the range check does
        // not show up here as well.
        EXPECT_EQ (eqview::showsCreateBandHint (c.bands, c.hints, c.restricted), c.hint) << c.bands << " " << c.hints;
    }
}

TEST (EQViewArithmetic, NoteMarkersFallAtTwiceTheAnalyserDecay)
{
    // Level 1.0 (0 dB) with decay "med": 60 dB/s, down to the -80 dB floor in 4/3 s.
    const eqview::FallingMarker medium { 10.0, 20.0 * std::log10 (1.0), 2.0 * eqview::analyserDecayRate (2) };
    // Half a second after the start at 10.0 the level has dropped by 60 * 0.5 = 30 dB.
    EXPECT_DOUBLE_EQ (medium.levelAt (10.5), -30.0);
    EXPECT_DOUBLE_EQ (medium.levelAt (11.0), -60.0);
    EXPECT_DOUBLE_EQ (medium.extendEndTime (0.0, -80.0), 10.0 + 80.0 / 60.0);
    // The given end time is only ever moved later, so one marker cannot cut short what another
    // still needs.
    EXPECT_DOUBLE_EQ (medium.extendEndTime (20.0, -80.0), 20.0) << "a later end stays";

    struct Case { const char* name; double level; double before; double after; };
    const auto forever = std::numeric_limits<double>::infinity();
    // With a decay of 0 the time to the floor is a division by zero. From 0 dB it is 80 / 0,
    // infinite; at the floor it is 0 / 0, which is not a number; below it the result is negative
    // infinity. The last two must leave the earlier end of 3.0 alone.
    const Case frozen[] = {
        { "above the floor: never falls to it", 0.0, 3.0, forever },
        { "at the floor", -80.0, 3.0, 3.0 },
        { "below the floor", -90.0, 3.0, 3.0 },
    };

    for (const auto& c : frozen)
    {
        const eqview::FallingMarker marker { 10.0, c.level, 2.0 * eqview::analyserDecayRate (0) };
        const auto end = marker.extendEndTime (c.before, -80.0);
        EXPECT_FALSE (std::isnan (end)) << c.name;
        EXPECT_EQ (end, c.after) << c.name;
        // A rate of zero keeps the level where it started, however late it is read.
        EXPECT_DOUBLE_EQ (marker.levelAt (1000.0), c.level) << c.name;
    }
}

TEST (EQViewArithmetic, PeakLabelTextAndPlacement)
{
    struct TextCase { float frequency; const char* text; };
    // The switch to "k" falls between 999.8 and 999.9: the first still reads "1000", the second
    // already "1.00k".
    for (const auto& c : { TextCase { 1500.0f, "1.5k" }, TextCase { 440.0f, "440" }, TextCase { 999.8f, "1000" },
                           TextCase { 999.9f, "1.00k" }, TextCase { 12345.0f, "12.3k" }, TextCase { 62.34f, "62.3" } })
        EXPECT_EQ (eqview::peakText (c.frequency), c.text) << c.frequency;

    struct AreaCase { float x, y; bool drawn; };
    // The label is 48 by 16 and must fit wholly into 200 by 100. That allows x from 24 to 176 and
    // y from 15 to 99, where the bottom edge is 99 - 15 + 16 = 100. Each border has a case on it
    // and one just outside.
    const AreaCase areas[] = { { 24.0f, 15.0f, true }, { 23.9f, 50.0f, false }, { 176.0f, 50.0f, true },
                               { 176.1f, 50.0f, false }, { 100.0f, 14.9f, false }, { 100.0f, 99.0f, true },
                               { 100.0f, 99.1f, false } };
    for (const auto& c : areas)
    {
        const auto area = eqview::peakLabelArea (c.x, c.y, 200.0f, 100.0f);
        // Stops at a wrong result, so that the rectangle is compared only where a label is
        // expected.
        ASSERT_EQ (area.has_value(), c.drawn) << c.x << ", " << c.y;
        if (area)
        {
            EXPECT_EQ (*area, juce::Rectangle<float> (c.x - 24.0f, c.y - 15.0f, 48.0f, 16.0f));
        }
    }
}

TEST (EQViewArithmetic, ThePeakRecordIsTheNearestInWholeHertzTheEarlierOnTies)
{
    // The records are in rising order and differ only in their first value, which is what the peak
    // is compared with.
    const std::vector<murl::SpectrumAnalyser::CurvePoint> records { { 100.0, 0.0f, 0.0f }, { 200.0, 0.0f, 0.0f }, { 301.0, 0.0f, 0.0f } };

    // At 251.5 Hz the distances are 51.5 and 49.5, cut to 51 and 49, so the later record wins.
    // Peaks beyond either end take the first or the last record.
    struct Case { float peak; size_t index; };
    // At 250.7 Hz both neighbours lie 50 whole hertz away (50.7 and 50.3).
    for (const auto& c : { Case { 250.7f, 1 }, Case { 251.5f, 2 }, Case { 249.0f, 1 }, Case { 20.0f, 0 }, Case { 5000.0f, 2 } })
        EXPECT_EQ (eqview::nearestRecord (records, c.peak), c.index) << c.peak;

    // An empty list also gives 0, which is then no valid index, so callers have to check for
    // records themselves.
    EXPECT_EQ (eqview::nearestRecord ({}, 250.0f), 0u);
}

TEST (EQViewArithmetic, BandDetailsShowWhatTheDetectorKindsHave)
{
    using Controls = EQPaneFilterDetails::Controls;
    // The type is the place of a prototype in the factory; its type code is asked from the
    // prototype, so the two numbers need not agree.
    struct Case { int type; Controls controls; };
    //                        freq   gain   width  poles  even   delete tilt
    const Case cases[] = {
        { 0, Controls { false, true,  false, false, false, false, false } },   // gain
        { 1, Controls { true,  true,  false, true,  false, true,  false } },   // high pass
        { 2, Controls { true,  true,  false, true,  false, true,  false } },   // low pass
        { 3, Controls { true,  true,  true,  true,  true,  true,  false } },   // peak
        { 4, Controls { true,  false, true,  true,  true,  true,  false } },   // band stop
        { 5, Controls { true,  true,  true,  true,  true,  true,  false } },   // band pass
        { 6, Controls { true,  true,  false, false, false, true,  true } },    // spectral tilt
    };

    murl::DetectorFilterFactory factory;
    // Guards the lookups by place below, and fails when a filter kind is added without a row in
    // this table.
    ASSERT_EQ (factory.getNumPrototypes(), 7);
    for (const auto& c : cases)
        EXPECT_TRUE (Controls::forTypeCode (factory.getPrototype (c.type).getTypeCode()) == c.controls) << c.type;
}

TEST (EQViewArithmetic, AnalyserBoxesShowWithEitherAnalyserAndThePeakButtonWithOut)
{
    using Shown = eqDisplayPopupMenu::AnalyserControls;
    struct Case { bool in, out; Shown shown; };
    // The first flag of each expected pair follows either analyser, the second only the out one:
    // with just the in analyser on, the boxes show but the peak button does not.
    for (const auto& c : { Case { false, false, { false, false } }, Case { true, false, { true, false } },
                           Case { false, true, { true, true } }, Case { true, true, { true, true } } })
        EXPECT_TRUE (Shown::forAnalysers (c.in, c.out) == c.shown) << c.in << c.out;
}
