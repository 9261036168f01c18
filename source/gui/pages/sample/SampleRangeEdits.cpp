/*
 * Works out a layer's new active range in whole frames and writes it to the layer's tree together
 * with its effects on fades and transient. The apply functions read the old range, derive the new
 * one, store it and return how far the start moved in ms. keepSmallest picks one of these shifts,
 * and moveView moves the visible time range by it once the layers are done. Lengths below 1 frame
 * end an edit early.
 */
#include "SampleRangeEdits.h"

#include "gui/pages/common/LayerPropertyAccessors.h"
#include "state/Identifiers.h"
#include "state/SampleLayerRef.h"

#include <cmath>

namespace ids = murl::ids;

namespace SampleRangeEdits
{
juce::Range<int> withStart (juce::Range<int> old, int length, int start)
{
    auto end = old.getEnd();
    // With 100 frames and an old range of 10..20, start 20 gives 20..21, while start 100 would
    // need end 101 and so gives 99..100.
    if (start >= end)
    {
        end = start + 1;
        if (end > length)
        {
            end = length;
            start = length - 1;
        }
    }
    return { start, std::max (start, end) };
}

juce::Range<int> withEnd (juce::Range<int> old, int /*length*/, int end)
{
    auto start = old.getStart();
    if (start >= end)
    {
        start = end - 1;
        if (start < 0)
        {
            start = 0;
            end = 1;
        }
    }
    return { start, std::max (start, end) };
}

juce::Range<int> withLength (juce::Range<int> old, int length, int frames)
{
    // A negative `frames` puts the end before the old start; the start then follows it, which
    // leaves an empty range instead of an inverted one.
    const auto end = std::min (old.getStart() + frames, length);
    return { std::min (end, old.getStart()), end };
}

namespace
{
    double startShiftMs (juce::Range<int> old, juce::Range<int> now, const juce::ValueTree& layer)
    {
        // A start moved from frame 0 to 441 at 44100 Hz gives 10 ms.
        return (now.getStart() - old.getStart()) * 1000.0 / murl::SampleLayerRef (layer).getSamplerate();
    }
} // namespace

std::optional<double> applyStart (juce::ValueTree layer, int start, juce::UndoManager* undo)
{
    const auto length = murl::SampleLayerRef (layer).getLength();
    if (length < 1)
        return {};

    const auto old = getSampleActiveRange (layer);
    const auto now = withStart (old, length, start);
    setSampleActiveRange (layer, now, undo);

    if (old.getStart() == 0 && now.getStart() != 0 && getSampleFadeInTime (layer) == 0.0)
        layer.setProperty (ids::fadeintime, 0.5, undo);

    // "transpos" counts from the start, so a transient at 12 ms reads 2 ms after the start moved
    // 10 ms later.
    const auto shift = startShiftMs (old, now, layer);
    if (layer.hasProperty (ids::transpos))
        layer.setProperty (ids::transpos, (double) layer[ids::transpos] - shift, undo);
    return shift;
}

std::optional<double> applyEnd (juce::ValueTree layer, int end, juce::UndoManager* undo)
{
    const auto length = murl::SampleLayerRef (layer).getLength();
    if (length < 1)
        return {};

    const auto old = getSampleActiveRange (layer);
    const auto now = withEnd (old, length, end);
    setSampleActiveRange (layer, now, undo);

    if (old.getEnd() == length && getSampleFadeOutTime (layer) == 0.0)
        layer.setProperty (ids::fadeouttime, 3.0, undo);

    // Not 0 only when the end pushed the start back.
    return startShiftMs (old, now, layer);
}

void setLengths (murl::MultiValueTree& layers, int frames, juce::UndoManager* undo)
{
    for (int i = 0; i < layers.size(); ++i)
    {
        const auto layer = layers.getTree (i);
        if (const auto length = murl::SampleLayerRef (layer).getLength(); layer.isValid() && length >= 1)
            setSampleActiveRange (layer, withLength (getSampleActiveRange (layer), length, frames), undo);
    }
}

void moveView (juce::ValueTree viewRange, double shiftMs, juce::UndoManager* undo)
{
    if (! viewRange.isValid())
        return;

    // Time 0 is the start marker, so a start 10 ms later turns a view of 0..1000 into -10..990.
    const auto min = (double) viewRange[ids::min], max = (double) viewRange[ids::max];
    viewRange.setProperty (ids::min, (float) (min - shiftMs), undo);
    viewRange.setProperty (ids::max, (float) (std::max (min, max) - shiftMs), undo);
}

void keepSmallest (std::optional<double>& kept, std::optional<double> shift)
{
    if (shift.has_value() && (! kept.has_value() || std::abs (*shift) < std::abs (*kept)))
        kept = shift;
}
} // namespace SampleRangeEdits
