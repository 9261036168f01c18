/*
 * Checks the arithmetic that lays out a graph's grid, with a table of inputs and expected results
 * in each test. The functions under test take plain numbers, so no component is built, and just
 * the snapping test needs a small image to obtain a graphics context. linearGridSteps and
 * placeGridLine return an optional that is empty for unusable input or for a line to be left out,
 * while rulerSteps returns its steps directly. The value streamed into an expectation names the
 * table row that failed.
 */
#include "gui/widgets/graphs/GraphGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using murl::GridLineStyle;
using Rect = juce::Rectangle<float>;

TEST (GraphGridTest, SnapToPhysicalPixelFollowsTheScale)
{
    // Down to the nearest position that is a whole screen pixel, counted from
    // the origin the scale applies to (a display's position in its editor).
    struct Case { float scale, value, origin, expected; };
    // At scale 1.5 the value 37.8 lies at 56.7 screen pixels, which goes down to 56 and back to 56
    // / 1.5 = 37.33. The negative row tells rounding down from cutting off the fraction: -0.2 must
    // give -1, not 0.
    const Case cases[] = { { 1.0f, 37.8f, 0.0f, 37.0f }, { 2.0f, 37.8f, 0.0f, 37.5f }, { 1.5f, 37.8f, 0.0f, 56.0f / 1.5f },
                           { 1.0f, -0.2f, 0.0f, -1.0f }, { 2.0f, 37.2f, 0.0f, 37.0f }, { 1.25f, 37.8f, 0.0f, 37.6f },
                           { 1.25f, 10.0f, 10.0f, 10.0f },       // (10 + 10) x 1.25 = 25: already on a pixel
                           { 1.25f, 10.0f, 1.0f, 9.4f },         // (1 + 10) x 1.25 = 13.75: down to 13
                           { 1.0f, 5.0f, 3.0f, 5.0f },
                           { 1.25f, 37.6f, 0.0f, 37.6f } };      // 47.000002 counts as 47

    for (const auto& c : cases)
    {
        EXPECT_NEAR (murl::snapToPhysicalPixel (c.scale, c.value, c.origin), c.expected, 1.0e-4f) << c.scale << " " << c.value;

        // The same through a graphics context drawing into an image at that scale.
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (c.scale));
        EXPECT_NEAR (murl::snapToPhysicalPixel (g, c.value, c.origin), c.expected, 1.0e-4f) << c.scale << " " << c.value;
    }
}

TEST (GraphGridTest, LinearStepsContinueTheOneTwoFiveSequence)
{
    // The major step is the smallest 1-2-5 value that is not below the units in 24 pixels, and it
    // does not go under 1: 51 passes 50 and gives 100, while 0.3 gives 1. For the gain axis, 80
    // units / 200 px x 24 = 9.6, hence 10.
    struct Case { double unitsPer24Pixels, major, minor; int half; };
    const Case cases[] = {
        { 0.3, 1, 0.5, 0 }, { 1.0, 1, 0.5, 0 }, { 1.5, 2, 0.5, 2 }, { 4.0, 5, 1, 0 },
        { 9.6, 10, 5, 0 },    // a 200 px gain axis over 80 units
        { 19.2, 20, 5, 2 },   // the same on 100 px: a half-step tick
        { 50.0, 50, 10, 0 },
        { 51.0, 100, 50, 0 }, { 150.0, 200, 50, 2 }, { 400.0, 500, 100, 0 }, { 4000.0, 5000, 1000, 0 },
    };

    for (const auto& c : cases)
    {
        const auto steps = murl::linearGridSteps (c.unitsPer24Pixels);
        ASSERT_TRUE (steps.has_value()) << c.unitsPer24Pixels;
        EXPECT_DOUBLE_EQ (steps->major, c.major) << c.unitsPer24Pixels;
        EXPECT_DOUBLE_EQ (steps->minor, c.minor) << c.unitsPer24Pixels;
        // halfStep() counts the minor steps to the middle of a major step where four of them make
        // one: 20 / 5 = 4 gives 2. With two or five minor steps it is 0.
        EXPECT_EQ (steps->halfStep(), c.half) << c.unitsPer24Pixels;
    }

    // An axis without length leads to a division by zero, so infinity and NaN must give an empty
    // result, as must zero and negative densities.
    for (double bad : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.0, -1.0 })
        EXPECT_FALSE (murl::linearGridSteps (bad).has_value()) << bad;

    const auto huge = murl::linearGridSteps (1e300);
    ASSERT_TRUE (huge.has_value());
    EXPECT_GE (huge->major, 1e300);
}

TEST (GraphGridTest, RulerStepsFromTheDensity)
{
    // The steps stop at both ends of the ruler's range: 0.01 gives a major step of 0.05, and 30
    // gives 5 although that is less than 22 pixels. In between, the first step not below the
    // density is taken, so 0.22 passes over 0.2 and gives 0.5.
    struct Case { double unitsPer22Pixels, major, minor; int perMajor; };
    const Case cases[] = {
        { 0.01, 0.05, 0.01, 5 }, { 22.0 / 300.0, 0.1, 0.05, 2 }, { 0.15, 0.2, 0.05, 4 }, { 0.22, 0.5, 0.1, 5 },
        { 2.0 * 22.0 / 60.0, 1, 0.5, 2 }, { 1.5, 2, 0.5, 4 }, { 30.0, 5, 1, 5 },
    };

    for (const auto& c : cases)
    {
        const auto steps = murl::rulerSteps (c.unitsPer22Pixels);
        EXPECT_DOUBLE_EQ (steps.major, c.major) << c.unitsPer22Pixels;
        EXPECT_DOUBLE_EQ (steps.minor, c.minor) << c.unitsPer22Pixels;
        EXPECT_EQ (steps.minorStepsPerMajor(), c.perMajor) << c.unitsPer22Pixels;
    }
}

TEST (GraphGridTest, PlacementsOfEveryStyle)
{
    // Component 400 x 200, plot area (10, 20, 380, 160), label column 15,
    // axis ending at pixel 200; line at R = 50 with length 6.
    const murl::GridFrame frame { { 10.0f, 20.0f, 380.0f, 160.0f }, 400.0f, 15.0f, 200.0f };
    constexpr int left = juce::Justification::left, right = juce::Justification::right;

    struct Case { int style; Rect line; bool mixed; bool hasLabel; Rect label; int justification; };
    // A right tick starts at 400 - 6 = 394, and a vertical line is the plot height less the line
    // length, 160 - 6 = 154. lineRightOfLabels begins 2 px after the label column, at 17, and ends
    // at 394, which makes it 377 wide. lineInPlot carries no label, so its label entries are
    // fillers.
    const Case cases[] = {
        { GridLineStyle::leftTick, { 0, 50, 6, 0.375f }, false, true, { 0, 50.5f, 15, 10 }, right },
        { GridLineStyle::rightTick, { 394, 50, 6, 0.375f }, false, true, { 385, 50.5f, 15, 10 }, left },
        { GridLineStyle::topTick, { 50, 0, 0.375f, 6 }, false, true, { 51, 5, 32, 10 }, left },
        { GridLineStyle::bottomTick, { 50, 154, 0.375f, 6 }, false, true, { 52, 146, 32, 10 }, left },
        { GridLineStyle::lineFromTop, { 50, 0, 0.75f, 154 }, true, true, { 52, 150, 32, 10 }, left },
        { GridLineStyle::lineFromPlotTop, { 50, 20, 0.4f, 154 }, true, true, { 52, 150, 32, 10 }, left },
        { GridLineStyle::lineFromTopClearLeft, { 50, 0, 0.75f, 154 }, true, true, { 52, 150, 32, 10 }, left },
        { GridLineStyle::lineFromPlotTopClearBoth, { 50, 20, 0.4f, 154 }, true, true, { 52, 150, 32, 10 }, left },
        { GridLineStyle::lineAcross, { 0, 49, 394, 0.75f }, true, true, { 383, 50.5f, 15, 10 }, right },
        { GridLineStyle::lineInPlot, { 10, 49.9f, 374, 0.4f }, true, false, {}, left },
        { GridLineStyle::lineRightOfLabels, { 17, 49, 377, 0.75f }, true, true, { 383, 50.5f, 15, 10 }, right },
        { GridLineStyle::bottomTickLowLabel, { 50, 154, 0.375f, 6 }, false, true, { 52, 150, 32, 10 }, left },
        { GridLineStyle::lineRightOfLabelsUnshifted, { 17, 50, 377, 0.75f }, true, true, { 383, 50.5f, 15, 10 }, right },
        { GridLineStyle::rightTickRightLabel, { 394, 50, 6, 0.375f }, false, true, { 384.5f, 50.5f, 15, 10 }, right },
    };

    for (const auto& c : cases)
    {
        const auto placement = murl::placeGridLine (c.style, 50.0f, 6.0f, frame);
        ASSERT_TRUE (placement.has_value()) << c.style;
        EXPECT_EQ (placement->line, c.line) << c.style;
        EXPECT_EQ (placement->mixedColour, c.mixed) << c.style;
        EXPECT_EQ (placement->hasLabel, c.hasLabel) << c.style;
        if (c.hasLabel)
        {
            EXPECT_EQ (placement->labelArea, c.label) << c.style;
            EXPECT_EQ (placement->justification, c.justification) << c.style;
        }
    }

    // A style is a plain int, so numbers that match no style must be refused with an empty result.
    EXPECT_FALSE (murl::placeGridLine (14, 50.0f, 6.0f, frame).has_value());
    EXPECT_FALSE (murl::placeGridLine (-1, 50.0f, 6.0f, frame).has_value());
}

TEST (GraphGridTest, SkipRules)
{
    const murl::GridFrame frame { { 0.0f, 0.0f, 400.0f, 200.0f }, 400.0f, 15.0f, 200.0f };

    struct Case { int style; float pixel; bool placed; };
    // The limits themselves are dropped: 200 - 8 = 192, 400 - 15 = 385 and 15 + 2 = 17. Which
    // limits apply depends on the style, so 192 stops rightTick but not leftTick, and 385 stops
    // lineFromTop but not lineFromPlotTop.
    const Case cases[] = {
        // Within 1 px of the plot edges (width for vertical lines, height for horizontal).
        { GridLineStyle::leftTick, 1.0f, false }, { GridLineStyle::leftTick, 1.5f, true },
        { GridLineStyle::leftTick, 199.0f, false }, { GridLineStyle::leftTick, 198.5f, true },
        { GridLineStyle::topTick, 250.0f, true }, { GridLineStyle::topTick, 399.0f, false },
        { GridLineStyle::leftTick, 250.0f, false },
        // The last 8 px of the axis.
        { GridLineStyle::rightTick, 192.0f, false }, { GridLineStyle::rightTick, 191.5f, true },
        { GridLineStyle::lineAcross, 192.0f, false }, { GridLineStyle::lineRightOfLabels, 192.0f, false },
        { GridLineStyle::lineRightOfLabelsUnshifted, 192.0f, false }, { GridLineStyle::leftTick, 192.0f, true },
        { GridLineStyle::rightTickRightLabel, 192.0f, true },
        // Label columns.
        { GridLineStyle::lineFromTop, 385.0f, false }, { GridLineStyle::lineFromTop, 10.0f, true },
        { GridLineStyle::lineFromTopClearLeft, 17.0f, false }, { GridLineStyle::lineFromTopClearLeft, 17.5f, true },
        { GridLineStyle::lineFromPlotTopClearBoth, 385.0f, false }, { GridLineStyle::lineFromPlotTop, 385.0f, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (murl::placeGridLine (c.style, c.pixel, 3.0f, frame).has_value(), c.placed) << c.style << " at " << c.pixel;
}
} // namespace
