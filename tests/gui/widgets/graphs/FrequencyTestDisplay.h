#pragma once

#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/foundation/drawing/DisplayAxisLogarithmic.h"
#include "gui/widgets/graphs/GraphDisplay.h"

namespace drumvex3::test
{
/** A graph display with a logarithmic frequency axis (Hz) across its whole
    width and a linear level axis (dB) up its whole height. */
class FrequencyTestDisplay : public murl::GraphDisplay
{
public:
    FrequencyTestDisplay (juce::Range<double> frequencies, juce::Range<double> levels, int width, int height)
    {
        frequencyAxis.setRange (frequencies.getStart(), frequencies.getEnd());
        levelAxis.setRange (levels.getStart(), levels.getEnd());
        xAxis = &frequencyAxis;
        yAxis = &levelAxis;
        setSize (width, height);
        resized();  // setSize does not call it when the size is the base's 600 x 400
    }

    void resized() override
    {
        frequencyAxis.setPixelRange (0.0f, (float) getWidth());
        levelAxis.setPixelRange ((float) getHeight(), 0.0f);
    }

    murl::DisplayAxisLogarithmic frequencyAxis;
    murl::DisplayAxisLinear levelAxis;
};
} // namespace drumvex3::test
