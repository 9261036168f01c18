#pragma once

#include "engine/sound/TriggerSample.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** How a layer shapes its waveform outline: what createWaveformPath reads
    from the layer node and the zoom, in the units the outline needs. */
struct WaveformShaping
{
    juce::Range<int> activeRange;      ///< frames [min, max)
    double fadeInFrames = 0.0;         ///< 0 or less: no fade-in
    double fadeOutFrames = 0.0;        ///< 0 or less: no fade-out
    float amplitude = 1.0f;            ///< gain x zoom, negative for an inverted phase
    bool clipToActiveRange = false;    ///< flatten the points outside the active range
    bool applyFades = false;           ///< scale the points inside the fades
};

/** The filled outline of waveform points (x in sample frames, rising) spread
    over `bounds`: frame frames.start on the left edge, frames.end + 1 on the
    right; the top edge stands for +1, the bottom for -1. The outline always
    covers the centre line and is cut at the edges; values that are not normal
    numbers draw as 0. With fewer points than pixels it is drawn in steps.
    The points are rewritten in place. Message thread (any thread in tests). */
juce::Path buildWaveformOutline (std::vector<murl::TriggerSample::WaveformPoint>& points, const WaveformShaping& shaping,
                                 juce::Range<int> frames, const juce::Rectangle<float>& bounds);
