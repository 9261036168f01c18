/*
 * Reads a layer's properties afresh on each call and converts frames to milliseconds.
 */
#include "state/SampleLayerRef.h"

#include "state/Identifiers.h"

#include <algorithm>

namespace murl
{
int SampleLayerRef::getLength() const
{
    return static_cast<int> (layer.getProperty (ids::len));
}

double SampleLayerRef::getSamplerate() const
{
    const auto rate = static_cast<double> (layer.getProperty (ids::samplerate));
    return rate > 0.0 ? rate : 44100.0; // also catches NaN
}

juce::Range<double> SampleLayerRef::getActiveRangeMs() const
{
    const auto range = layer.getChildWithName (ids::actrange);
    const auto rate = getSamplerate();
    // The rate is above 0, so the division is defined. Frames 22050 to 44100 at 44100 Hz give 500
    // to 1000 ms; a missing "max" gives 500 to 500.
    const auto start = static_cast<double> (range.getProperty (ids::min)) * 1000.0 / rate;
    const auto end = static_cast<double> (range.getProperty (ids::max)) * 1000.0 / rate;
    return { start, std::max (start, end) };
}
} // namespace murl
