/*
 * Turns a stretch of a sample layer into a closed outline that can be filled. The member function
 * fetches minimum and maximum points from the layer's pooled sound, gathers range, fades, gain,
 * phase and zoom from the layer node and the editor, and passes both to the outline builder. The
 * builder shapes each point in frames first and only then maps it to pixels, in the same vector.
 * Without an editor, a stored sound or a usable sample the point list stays empty and the outline
 * encloses no area.
 */
#include "SampleWaveformPath.h"

#include "gui/pages/common/LayerPropertyAccessors.h"
#include "SampleWaveformDisplay.h"
#include "dsp/FastMath.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "processor/Drumvex3AudioProcessor.h"
#include "state/Identifiers.h"

#include <algorithm>
#include <cmath>

namespace ids = murl::ids;

namespace
{
/** The factor of the fade that covers frame x, 1 outside any fade. */
float fadeFactorAt (double x, const WaveformShaping& shaping)
{
    // With an active range starting at 1000 and a fade-in of 400 frames, frame 1100 gives 1 -
    // 300/400 = 0.25. Frames before the range clamp to 0, and overlapping fades multiply.
    auto factor = 1.0;
    const auto lo = (double) shaping.activeRange.getStart(), hi = (double) shaping.activeRange.getEnd();

    if (shaping.fadeInFrames > 0.0 && x < lo + shaping.fadeInFrames)
        factor = 1.0 - std::clamp ((lo + shaping.fadeInFrames - x) / shaping.fadeInFrames, 0.0, 1.0);
    if (shaping.fadeOutFrames > 0.0 && x > hi - shaping.fadeOutFrames)
        factor *= 1.0 - std::clamp ((x - (hi - shaping.fadeOutFrames)) / shaping.fadeOutFrames, 0.0, 1.0);
    return (float) factor;
}

float finiteOrZero (float value)
{
    // Zero, subnormal, infinite and NaN values all fail isnormal. A NaN would otherwise pass
    // through the clamps below into the path.
    return std::isnormal (value) ? value : 0.0f;
}
} // namespace

juce::Path buildWaveformOutline (std::vector<murl::TriggerSample::WaveformPoint>& points, const WaveformShaping& shaping,
                                 juce::Range<int> frames, const juce::Rectangle<float>& bounds)
{
    juce::Path path;
    const auto count = (int) points.size();
    const auto steps = count < (int) bounds.getWidth();
    // A lineTo takes three floats in a JUCE path and each point is visited twice, hence 6 per
    // point, or 12 when steps double the lines.
    path.preallocateSpace (steps ? count * 12 + 10 : count * 6 + 10);

    const auto top = bounds.getY(), bottom = bounds.getBottom(), centre = bounds.getCentreY();
    // The added 1 keeps the divisor at 1 or more even for an empty range. Frames 0 to 99 give a
    // span of 100, so frame 50 lands at half the width.
    const auto span = (double) frames.getEnd() + 1.0 - (double) frames.getStart();
    const auto yOf = [&] (float w) { return bottom + (top - bottom) * (w + 1.0f) * 0.5f; };

    for (auto& point : points)
    {
        if (shaping.clipToActiveRange)
        {
            const auto frame = (juce::int64) point.position;
            if (frame < shaping.activeRange.getStart() || frame >= shaping.activeRange.getEnd())
                point.minimum = point.maximum = 0.0f;
        }

        if (shaping.applyFades)
        {
            // Only the fade-in or the fade-out of the point scales it, or both
            // where they overlap; a faded maximum never drops below the minimum.
            const auto factor = fadeFactorAt (point.position, shaping);
            point.minimum *= factor;
            point.maximum = std::max (point.maximum * factor, point.minimum);
        }

        // A negative amplitude swaps the two heights, so the edges are sorted again below. With
        // top 0, bottom 100 and amplitude -2, the pair -0.5 and 0.25 gives 0 and 75.
        const auto yu = yOf (finiteOrZero (shaping.amplitude * point.minimum));
        const auto yv = yOf (finiteOrZero (shaping.amplitude * point.maximum));
        // From here on the position is in pixels; the range test and the fades above need it in
        // frames.
        point.position = bounds.getX() + bounds.getWidth() * (point.position - frames.getStart()) / span;
        point.minimum = std::clamp (std::min (yu, yv), top, centre);   // upper edge
        point.maximum = std::clamp (std::max (yu, yv), centre, bottom); // lower edge
    }

    path.startNewSubPath (bounds.getX(), centre);
    auto currentY = centre;
    const auto lineTo = [&] (const murl::TriggerSample::WaveformPoint& point, float y)
    {
        if (steps)
            path.lineTo ((float) point.position, currentY);
        path.lineTo ((float) point.position, y);
        currentY = y;
    };

    // Runs along the lower edge from left to right, then back along the upper edge, so that one
    // closed path encloses the area.
    for (const auto& point : points)
        lineTo (point, point.maximum);
    for (auto it = points.rbegin(); it != points.rend(); ++it)
        lineTo (*it, it->minimum);

    path.closeSubPath();
    return path;
}

juce::Path SampleWaveformDisplay::createWaveformPath (murl::SampleLayerRef layer, murl::PluginEditor* editor,
                                                      juce::Range<int> frames, const juce::Rectangle<float>& bounds,
                                                      int channel, bool clipToActiveRange, bool applyFades)
{
    if (frames.getLength() < 1)
        return {};

    const auto& node = layer.getNode();
    auto* processor = editor != nullptr ? dynamic_cast<Drumvex3AudioProcessor*> (&editor->getPluginProcessor()) : nullptr;

    // Held while drawing: a pool rebuild may drop the pool's reference meanwhile.
    // A layer without "storage" has no sound yet (index 0 belongs to another).
    murl::TriggerSound::Ptr sound;
    if (processor != nullptr && node.hasProperty (ids::storage))
        sound = processor->getGenerator().poolManager.getSound (getSampleStorageIndex (node));

    std::vector<murl::TriggerSample::WaveformPoint> points;

    if (auto* sample = dynamic_cast<murl::TriggerSample*> (sound.get()); sample != nullptr && sample->getLength() >= 1)
    {
        const auto rate = sample->getFileSampleRate();
        sample->displayStartMs = frames.getStart() * 1000.0 / rate;
        sample->displayEndMs = frames.getEnd() * 1000.0 / rate;
        processor->getGeneratorRange().setRange (0.0f, (float) sample->getLength());

        const auto requested = juce::roundToInt (bounds.getWidth() * 1.317f);
        const auto* audio = sample->getAudio();
        const auto channels = audio != nullptr ? audio->audio.getNumChannels() : 0;
        // Channel 1 is read only from stereo audio; mono falls back to channel 0. Other channel
        // counts leave the points empty.
        if (channels == 1 || channels == 2)
            sample->getWaveformMinMax (points, channels == 2 && channel >= 1 ? 1 : 0, requested);
    }

    const auto activeRange = getSampleActiveRange (node);
    const auto rate = (double) node[ids::samplerate];
    const auto zoom = editor != nullptr ? (double) editor->getDataGrandchild (ids::sampler, ids::params)[ids::wvzoom] : 0.0;

    WaveformShaping shaping;
    shaping.activeRange = activeRange;
    // Milliseconds become frames at the node's own rate: 10 ms at 48000 is 480 frames. A rate of 0
    // gives 0 frames, which means no fade.
    shaping.fadeInFrames = getSampleFadeInTime (node) * 0.001 * rate;
    shaping.fadeOutFrames = getSampleFadeOutTime (node) * 0.001 * rate;
    // The zoom can only enlarge: a missing or smaller value counts as 1.
    shaping.amplitude = murl::fastDbToGain ((float) (double) node[ids::gain]) * ((bool) node[ids::phaseinv] ? -1.0f : 1.0f)
                      * (float) std::max (1.0, zoom);
    shaping.clipToActiveRange = clipToActiveRange;
    shaping.applyFades = applyFades;

    return buildWaveformOutline (points, shaping, frames, bounds);
}
