#pragma once

#include "GraphDisplay.h"
#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/foundation/drawing/DisplayAxisLogarithmic.h"

#include <functional>

namespace murl
{
/** A graph display over frequency: a base-2 logarithmic frequency axis from
    30 Hz to 21 kHz along x, a gain axis from -40 to +40 and a level axis from
    -80 to 0 along y. Its background is the level scale at the left, the gain
    scale at the right and a frequency grid of 1, 2, 5 (or finer) steps per
    decade labelled in Hz and kHz; the base of the EQ display and the filter
    preview.

    Subclasses that change a value range update the axis and call
    `clearBackgroundCache`; so do those that change `fullGrid`,
    `keepLabelColumnClear` or `showFrequencyLabels`. Message thread only.
*/
class FreqDisplay : public GraphDisplay
{
public:
    /** 400 x 200 px, opaque; `xAxis` is the frequency axis, `yAxis` the gain axis. */
    FreqDisplay();

    void resized() override;

    /** Paints the cached background only; subclasses draw their curves on top. */
    void paint (juce::Graphics& g) override;

    /** Queues the level scale, the gain scale and the frequency grid. */
    void paintBackground (juce::Graphics& g) override;

    /** Queues the frequency grid, its density chosen from the octaves per 100 px. */
    void drawFrequencyGrid (juce::Graphics& g);

    /** Queues one frequency line (Hz), with its label when `labelled` and
        `showFrequencyLabels` are set. */
    void drawFrequencyLine (juce::Graphics& g, float frequency, bool labelled);

    /** The label of a frequency line: "30", "500", "1k", "1.5k", "20k". */
    static juce::String frequencyLabel (float frequency);

    /** Calls `line` with each multiplier of the frequency grid's decade
        sequence and whether its lines are labelled, for a density of
        `octavesPer100Pixels`: from 1 to 9 in steps of 1, 0.5 or 0.1
        (accumulated in single precision). */
    static void forEachGridMultiplier (double octavesPer100Pixels, const std::function<void (float, bool)>& line);

    DisplayAxisLinear gainAxis;                 ///< -40 .. 40
    DisplayAxisLinear levelAxis;                ///< -80 .. 0
    DisplayAxisLogarithmic frequencyAxis;       ///< 30 .. 21000 Hz
    bool fullGrid = false;                      ///< full-size lines instead of edge ticks
    bool keepLabelColumnClear = true;           ///< full frequency lines stay out of the label columns
    bool showFrequencyLabels = true;            ///< label the frequency grid (off in the filter preview)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreqDisplay)
};
} // namespace murl
