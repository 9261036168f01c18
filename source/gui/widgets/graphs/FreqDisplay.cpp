/*
 * Maps gain, level and frequency values to pixels for a frequency plot and fills its background
 * with the three scales. Painting goes through the inherited cache, which calls paintBackground
 * when the layer has to be rendered. The grid methods queue lines and labels that the base class
 * draws afterwards. Where labels collide, the one queued earlier stays, so call order matters.
 */
#include "FreqDisplay.h"

#include "GraphGrid.h"

#include <cmath>

namespace murl
{
FreqDisplay::FreqDisplay()
{
    gainAxis.setRange (-40.0, 40.0);
    levelAxis.setRange (-80.0, 0.0);
    frequencyAxis.setRange (30.0, 21000.0);
    xAxis = &frequencyAxis;
    yAxis = &gainAxis;
    // Differs from the base constructor's 600 x 400, so resized() runs here and gives the axes
    // their first pixel spans.
    setSize (400, 200);
    setOpaque (true);
}

void FreqDisplay::resized()
{
    // Without area the axes would get empty pixel spans and non-finite factors:
    // they keep their last mapping until the display has a size again.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    gainAxis.setPixelRange (h, 0.0f);
    levelAxis.setPixelRange (h, 0.0f);
    frequencyAxis.setPixelRange (0.0f, w);
}

void FreqDisplay::paint (juce::Graphics& g)
{
    paintCachedBackground (g);
}

void FreqDisplay::paintBackground (juce::Graphics& g)
{
    drawLinearGrid (g, levelAxis, GridLineStyle::leftTick, false);
    drawLinearGrid (g, gainAxis, fullGrid ? GridLineStyle::lineRightOfLabels : GridLineStyle::rightTick, fullGrid);
    drawFrequencyGrid (g);
}

void FreqDisplay::forEachGridMultiplier (double q, const std::function<void (float, bool)>& line)
{
    // Rounding absorbs the error that repeated float addition builds up: a d near 1.2 gives 2,
    // which is even and so labelled.
    const auto tenths = [] (float d) { return (int) std::round (d * 10.0f) % 10; };

    if (q <= 0.2)
    {
        for (float d = 1.0f;; d += 0.1f)
        {
            line (d, tenths (d) % 2 == 0);
            if (d >= 9.9f)
                break;
        }
        return;
    }

    if (q <= 0.5)
    {
        for (float d = 1.0f;; d += 0.5f)
        {
            line (d, tenths (d) == 0);
            if (d >= 9.5f)
                break;
        }
        return;
    }

    for (int d = 1; d <= 9; ++d)
    {
        const bool labelled = q > 4.0   ? d == 1
                            : q > 2.0   ? (d == 1 || d == 5)
                            : q > 0.8   ? (d <= 3 || d == 5)
                                        : true;
        line ((float) d, labelled);
    }
}

void FreqDisplay::drawFrequencyGrid (juce::Graphics& g)
{
    // At 400 px, about 9.45 octaves over 4 give 2.36, so only multipliers 1 and 5 are labelled.
    const auto q = frequencyAxis.octaves / ((double) getWidth() / 100.0);

    forEachGridMultiplier (q, [this, &g] (float d, bool labelled)
    {
        // Each multiplier covers all decades before the next, so 1k and 10k claim label space
        // ahead of 2k. drawGridLine drops values outside the axis, such as 10 and 50000 Hz.
        for (const float decade : { 10.0f, 100.0f, 1000.0f, 10000.0f })
            drawFrequencyLine (g, d * decade, labelled);
    });
}

juce::String FreqDisplay::frequencyLabel (float frequency)
{
    // Fixed notation with "." whatever the locale; no decimals rounds half to even.
    const auto fixed = [] (double value, int decimals)
    {
        return decimals > 0 ? juce::String (value, decimals) : juce::String ((juce::int64) std::nearbyint (value));
    };

    if (frequency >= 1000.0f)
    {
        const auto k = (double) frequency / 1000.0;
        // 1500 Hz leaves 5 tenths and reads "1.5k"; 20000 Hz leaves 0 and reads "20k".
        const auto tenth = std::floor ((k - std::floor (k)) * 10.0 + 0.5);
        return fixed (k, tenth != 0.0 ? 1 : 0) + "k";
    }

    return fixed (frequency, 0);
}

void FreqDisplay::drawFrequencyLine (juce::Graphics& g, float frequency, bool labelled)
{
    const auto fullLineStyle = keepLabelColumnClear ? GridLineStyle::lineFromTopClearLeft : GridLineStyle::lineFromTop;
    const auto style = fullGrid ? fullLineStyle : GridLineStyle::bottomTick;
    const auto length = labelled ? (fullGrid ? 0.0f : 12.0f) : (fullGrid ? 10.0f : 3.0f);
    // Hiding the labels leaves the line lengths unchanged, since those depend on `labelled` alone.
    const auto text = labelled && showFrequencyLabels ? frequencyLabel (frequency) : juce::String();

    drawGridLine (g, frequencyAxis, frequency, text, length, style, getGridColour());
}
} // namespace murl
