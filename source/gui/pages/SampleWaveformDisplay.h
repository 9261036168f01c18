#pragma once

#include "state/SampleLayerRef.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
class PluginEditor;
}

/** The waveform graph of the sound editor's Waveform page. */
class SampleWaveformDisplay
{
public:
    /** The outline of one channel of a sample layer over the frames
        [frames.start, frames.end], fitted into `bounds` (top +1, bottom -1),
        scaled by the layer's gain, phase inversion and the shared waveform
        zoom, flattened outside the active range and shaped by the fades on
        request. Channel 1 or more draws a stereo sample's second channel.

        An empty path when the span is shorter than one frame; a bare start
        point at the left centre, closed, when the layer has no sample with
        frames in the processor's pool. Drawing a sample also sets the
        processor's sample-position range to its frames. Message thread. */
    static juce::Path createWaveformPath (murl::SampleLayerRef layer, murl::PluginEditor* editor, juce::Range<int> frames,
                                          const juce::Rectangle<float>& bounds, int channel, bool clipToActiveRange,
                                          bool applyFades);
};
