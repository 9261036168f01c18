/*
 * Tests the frequency graph's background: its axes, the choice of grid lines and labels, and the
 * painted result. Most tests call a drawing method with a throwaway graphics context and then
 * inspect the lines and labels it queued, without looking at pixels. The order of the queues is
 * part of what is checked, so the expected label strings show the order in which the grids are
 * walked. The last test paints a display inside an editor in both grid modes.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/widgets/graphs/FreqDisplay.h"
#include "gui/widgets/graphs/GraphGrid.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace drumvex3::test;

/** Runs one queueing call on a scale-1 image graphics with empty queues. */
template <typename Queue>
void queueOnly (murl::FreqDisplay& display, Queue&& queue)
{
    // The 4 x 4 image is never looked at and need not match the display's size. The queues are
    // cleared first, so the caller finds only what this one call added.
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    display.gridLines.clear();
    display.gridLabels.clear();
    queue (g);
}

juce::String labelTexts (const murl::GraphDisplay& display)
{
    // Labels are joined in the order they were queued, not from left to right, so a changed
    // drawing order also fails the comparisons.
    juce::StringArray texts;
    for (const auto& label : display.gridLabels)
        texts.add (label.text);
    return texts.joinIntoString (" ");
}

TEST (FreqDisplayTest, AxesFollowTheSize)
{
    murl::FreqDisplay display;
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (0, 0, 400, 200));
    EXPECT_EQ (display.xAxis, &display.frequencyAxis);
    EXPECT_EQ (display.yAxis, &display.gainAxis);

    display.setSize (600, 300);
    // Pixels count downwards, so the lowest value belongs to the bottom edge. Gain and level share
    // the height with different scales: -40 and -80 dB both map to 300.
    EXPECT_FLOAT_EQ (display.gainAxis.valueToPixel (-40.0), 300.0f);
    EXPECT_FLOAT_EQ (display.gainAxis.valueToPixel (40.0), 0.0f);
    EXPECT_FLOAT_EQ (display.levelAxis.valueToPixel (-80.0), 300.0f);
    EXPECT_FLOAT_EQ (display.frequencyAxis.valueToPixel (30.0), 0.0f);
    EXPECT_NEAR (display.frequencyAxis.valueToPixel (21000.0), 600.0f, 1e-3f);

    // A width of zero could not be inverted from pixel to frequency. The axis therefore keeps the
    // mapping for 600 px, and converting back still gives a finite value.
    display.setSize (0, 300);
    EXPECT_NEAR (display.frequencyAxis.valueToPixel (21000.0), 600.0f, 1e-3f) << "no area: the last mapping stays";
    EXPECT_TRUE (std::isfinite (display.frequencyAxis.pixelToValue (100.0f)));
}

TEST (FreqDisplayTest, SixHundredPixelsLabelOneTwoThreeFivePerDecade)
{
    murl::FreqDisplay display;
    display.setSize (600, 200);
    queueOnly (display, [&] (juce::Graphics& g) { display.drawFrequencyGrid (g); });

    // The grid is walked by multiplier first and decade second: all the ones, then the twos,
    // threes and fives. 20 Hz lies below the axis, which starts at 30 Hz, so the twos begin with
    // 200.
    EXPECT_EQ (labelTexts (display), "100 1k 10k 200 2k 20k 300 3k 50 500 5k");

    // Every multiple of 1..9 per decade from 40 Hz to 20 kHz gets a line: 30 Hz
    // falls on pixel 0 and is dropped.
    int labelledLines = 0;
    for (const auto& line : display.gridLines)
    {
        EXPECT_FLOAT_EQ (line.area.getWidth(), 0.375f);
        EXPECT_FLOAT_EQ (line.area.getBottom(), 200.0f);
        // Labelled lines are 12 px high and the others 3 px, so the height alone tells them apart.
        labelledLines += line.area.getHeight() == 12.0f ? 1 : 0;
        EXPECT_TRUE (line.area.getHeight() == 12.0f || line.area.getHeight() == 3.0f);
    }
    EXPECT_EQ (labelledLines, 11);
    EXPECT_EQ (display.gridLines.size(), 6u + 9u + 9u + 2u); // 40..90 Hz, two full decades, 10k and 20k
    EXPECT_FLOAT_EQ (display.gridLines.front().area.getHeight(), 12.0f) << "the first line is 100 Hz, labelled";
    // A label starts 2 px right of its line, and its 32 x 10 px box begins 14 px above the bottom
    // edge.
    EXPECT_EQ (display.gridLabels.front().area, (juce::Rectangle<float> (display.gridLines.front().area.getX() + 2.0f, 186.0f, 32.0f, 10.0f)));
}

TEST (FreqDisplayTest, GridMultipliersFollowTheDensity)
{
    struct Case { double q; int values; juce::String labelled; };
    // A smaller q means a denser grid: first more of the nine multipliers get labels, then values
    // between them are added. At 1.58 the labelled set is 1 2 3 5, the same as on the 600 px
    // display above.
    const Case cases[] = {
        { 5.0, 9, "1" }, { 3.0, 9, "1 5" }, { 1.58, 9, "1 2 3 5" }, { 0.6, 9, "1 2 3 4 5 6 7 8 9" },
        { 0.3, 18, "1 2 3 4 5 6 7 8 9" },
    };

    for (const auto& c : cases)
    {
        int values = 0;
        juce::StringArray labelled;
        murl::FreqDisplay::forEachGridMultiplier (c.q, [&] (float d, bool isLabelled)
        {
            ++values;
            if (isLabelled)
                labelled.add (juce::String (d));
        });
        EXPECT_EQ (values, c.values) << c.q;
        EXPECT_EQ (labelled.joinIntoString (" "), c.labelled) << c.q;
    }

    int fine = 0, fineLabelled = 0;
    float last = 0.0f;
    // The finest grid goes in steps of a tenth from 1.0 to 9.9. That makes 90 values, and half of
    // them are labelled. 10 is left out because it is the 1 of the next decade.
    murl::FreqDisplay::forEachGridMultiplier (0.1, [&] (float d, bool isLabelled)
    {
        ++fine;
        fineLabelled += isLabelled ? 1 : 0;
        last = d;
    });
    EXPECT_EQ (fine, 90);
    EXPECT_EQ (fineLabelled, 45);
    EXPECT_NEAR (last, 9.9f, 1e-4f);
}

TEST (FreqDisplayTest, FrequencyLabels)
{
    struct Case { float frequency; const char* text; };
    // From 1000 upwards the label is in thousands with a k, and decimals appear only where needed.
    // 2000.0002 and 11.0000005 stand for small float errors, which must not show up as extra
    // digits.
    const Case cases[] = { { 30.0f, "30" }, { 500.0f, "500" }, { 1000.0f, "1k" }, { 1500.0f, "1.5k" },
                           { 20000.0f, "20k" }, { 2000.0002f, "2k" }, { 1200.0f, "1.2k" }, { 11.0000005f, "11" } };

    for (const auto& c : cases)
        EXPECT_EQ (murl::FreqDisplay::frequencyLabel (c.frequency), c.text) << c.frequency;
}

TEST (FreqDisplayTest, GainScaleOnTwoHundredAndOneHundredPixels)
{
    struct Case { int height; const char* labels; std::vector<float> lengths; };
    const Case cases[] = {
        // Majors every 10 (11 px), 3 px ticks at the fives; -40 and +40 lie on the edges.
        { 200, "-30 -20 -10 0 10 20 30", { 3, 11, 3, 11, 3, 11, 3, 11, 3, 11, 3, 11, 3, 11, 3 } },
        // Majors every 20 with a 6 px tick halfway; -35 (pixel 93) lies in the
        // last 8 px of the axis, where right-edge ticks are left out.
        { 100, "-20 0 20", { 6, 3, 11, 3, 6, 3, 11, 3, 6, 3, 11, 3, 6, 3 } },
    };

    for (const auto& c : cases)
    {
        murl::FreqDisplay display;
        display.setSize (400, c.height);
        // Lines run horizontally, so their width is the tick length. At 200 px the scale is 2.5 px
        // a dB and -35 lies 12.5 px above the bottom, which keeps its tick; at 100 px it is only
        // 6.25 px above.
        queueOnly (display, [&] (juce::Graphics& g) { display.drawLinearGrid (g, display.gainAxis, murl::GridLineStyle::rightTick, false); });

        EXPECT_EQ (labelTexts (display), c.labels) << c.height;
        std::vector<float> lengths;
        for (const auto& line : display.gridLines)
            lengths.push_back (line.area.getWidth());
        EXPECT_EQ (lengths, c.lengths) << c.height;
    }
}

TEST (FreqDisplayTest, TickLabelsStayInsideTheDisplay)
{
    // The last frequency label ("20k" a few pixels left of the right edge)
    // moves to the left of its tick; signed gain labels stay inside too.
    for (const auto width : { 240, 301, 400, 600 })
    {
        for (const auto fullGrid : { false, true })
        {
            murl::FreqDisplay display;
            display.setSize (width, 200);
            display.fullGrid = fullGrid;
            queueOnly (display, [&] (juce::Graphics& g) { display.paintBackground (g); });

            for (const auto& label : display.gridLabels)
            {
                const auto textWidth = murl::lunokaFont10().getStringWidthFloat (label.text);
                // The text may be narrower than its box. A right-justified label is therefore
                // measured back from the box's right edge and the others from its left, to check
                // the text itself and not the box.
                const auto left = label.justification == juce::Justification::right ? label.area.getRight() - textWidth
                                                                                     : label.area.getX();
                EXPECT_GE (left, 0.0f) << label.text << " at width " << width;
                EXPECT_LE (left + textWidth, (float) width + 0.01f) << label.text << " at width " << width;
            }
        }
    }

    // 600 px label 20k, 4 px left of the right edge.
    murl::FreqDisplay display;
    display.setSize (600, 200);
    queueOnly (display, [&] (juce::Graphics& g) { display.drawFrequencyGrid (g); });
    EXPECT_TRUE (labelTexts (display).contains ("20k")) << "the label is moved, not dropped";
}

TEST (FreqDisplayTest, FullGridAndLabelSwitch)
{
    murl::FreqDisplay display;
    display.setSize (600, 200);

    queueOnly (display, [&] (juce::Graphics& g) { display.paintBackground (g); });
    // The number of lines in tick mode is kept for the comparison at the end, where only the
    // frequency labels are switched off.
    const auto tickLines = display.gridLines.size();
    // The background queues the level scale first, then the gain scale and last the frequency
    // grid.
    EXPECT_EQ (labelTexts (display), "70 60 50 40 30 20 10 -30 -20 -10 0 10 20 30 100 1k 10k 200 2k 20k 300 3k 50 500 5k");

    display.fullGrid = true;
    queueOnly (display, [&] (juce::Graphics& g) { display.drawFrequencyGrid (g); });
    for (const auto& line : display.gridLines)
    {
        EXPECT_FLOAT_EQ (line.area.getY(), 0.0f);
        EXPECT_FLOAT_EQ (line.area.getWidth(), 0.75f);
        // Lines of 190 px stop 10 px short of the full height, which is the height of a frequency
        // label.
        EXPECT_TRUE (line.area.getHeight() == 200.0f || line.area.getHeight() == 190.0f);
        EXPECT_GT (line.area.getX(), display.labelWidth + 2.0f) << "the left label column stays clear";
    }
    EXPECT_EQ (labelTexts (display), "100 1k 10k 200 2k 300 3k 50 500 5k") << "20k lies in the right label column";

    // The grid mode has to be set back first, since the stored count was taken with ticks and the
    // full grid leaves out lines in the label columns.
    display.fullGrid = false;
    display.showFrequencyLabels = false;
    queueOnly (display, [&] (juce::Graphics& g) { display.paintBackground (g); });
    EXPECT_EQ (display.gridLines.size(), tickLines) << "the same lines without frequency labels";
    EXPECT_EQ (labelTexts (display), "70 60 50 40 30 20 10 -30 -20 -10 0 10 20 30");
}

// Inside an editor, so the display paints in the scheme's colours as a user sees it.
TEST_F (WidgetTest, PictureOfBothFrequencyGridModes)
{
    murl::FreqDisplay display;
    editor->addAndMakeVisible (display);
    display.setBounds (0, 0, 600, 200);
    const auto ticks = snapshot (display, 2.0f);
    display.fullGrid = true;
    // The background is cached, so without this call the second snapshot could still show the
    // ticks of the first mode.
    display.clearBackgroundCache();
    const auto full = snapshot (display, 2.0f);

    // At scale 2 each snapshot is 1200 x 400 px. The second is placed at row 420, which leaves a
    // grey strip of 20 px between them.
    juce::Image both (juce::Image::ARGB, 1200, 820, true);
    {
        juce::Graphics g (both);
        g.fillAll (juce::Colours::grey);
        g.drawImageAt (ticks, 0, 0);
        g.drawImageAt (full, 0, 420);
    }
    EXPECT_TRUE (writeSnapshotPng (both, "freq-display-grids").existsAsFile());

    // Some pixel of the tick row at the bottom differs from the white background.
    bool drawn = false;
    // Row 397 of 400 is less than 2 px above the bottom edge at scale 2, so even the 3 px ticks
    // cross it. The search ends at the first pixel that is not white.
    for (int x = 0; x < 1200 && ! drawn; ++x)
        drawn = ticks.getPixelAt (x, 397) != juce::Colours::white;
    EXPECT_TRUE (drawn);
}
} // namespace
