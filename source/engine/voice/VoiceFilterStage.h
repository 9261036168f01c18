#pragma once

#include "dsp/filters/Filter.h"
#include "engine/voice/VoiceRenderContext.h"

#include <cstdint>

namespace murl
{
/** The per-note filter stage of one render-kernel call.

    Instead of redesigning the voice's filter every sample, the kernel samples
    the filter controls (cutoff offset in octaves, gain and bandwidth offsets)
    once every 32 output samples of the voice (snapshot(), in its per-sample
    loop) and after the loop hands the filter runs of samples between changes
    (run()). A run that ends at a changed snapshot is filtered with that
    snapshot's parameters, so the filter's own 32-sample coefficient ramp
    arrives at the new values at the snapshot's sample.

    The snapshots are kept in the render workspace (`filterSnapshotIndex`,
    `filterCutoff`, `filterGain`, `filterBandwidth`); the signal filtered in
    place is `voiceLeft` (a one-channel source) or `voiceLeft` and
    `voiceRight` (a two-channel source, filter channels 0 and 1 with the same
    coefficients and separate state).

    Audio thread; allocates nothing (the filter sees views of the workspace
    channels).
*/
class VoiceFilterStage
{
public:
    /** The sound's own filter settings, as read once per call. */
    struct SoundSettings
    {
        double frequency = 1000.0; /**< Hz */
        double gainDb = 0.0;
        double bandwidth = 1.0;
    };

    /** Quality factor of every per-note filter. */
    static constexpr double q = 0.71;

    /** Starts a call with no snapshot taken. */
    VoiceFilterStage (VoiceRenderContext& context, const SoundSettings& sound) noexcept;

    /** The snapshot step at output sample `index`: when `controlCounter` is 0
        records the controls (destination values); then advances the counter
        modulo 32. */
    void snapshot (std::int32_t& controlCounter, int index, float cutoffOctaves, float gainOffsetDb,
                   float bandwidthOffset) noexcept
    {
        if (controlCounter == 0)
            record (index, cutoffOctaves, gainOffsetDb, bandwidthOffset);
        controlCounter = (controlCounter + 1) & 31;
    }

    /** The run step after `numSamples` samples: closes the snapshot list,
        converts the cutoffs to Hz and filters the first `numChannels` (1 or 2)
        of `voiceLeft`, `voiceRight` in place in runs of unchanged parameters
        (empty runs included). The filter must have room for that many
        channels. */
    void run (Filter& filter, int numSamples, int numChannels = 1) noexcept;

    /** Snapshots recorded so far in this call. */
    int getNumSnapshots() const noexcept { return numSnapshots; }

    //==============================================================================
    /** The sound's gain plus the offset, limited to -40 ... 40 dB (NaN: -40). */
    static float limitGain (float soundGainDb, float offsetDb) noexcept;
    /** The sound's bandwidth plus the offset, limited to 0.01 ... 8 (NaN: 0.01). */
    static float limitBandwidth (float soundBandwidth, float offset) noexcept;
    /** 2^octaves x the base frequency (fast exponential), limited to 1 ... 40000 Hz (NaN: 1). */
    static float cutoffToHz (float octaves, float baseFrequency) noexcept;

private:
    void record (int index, float cutoffOctaves, float gainOffsetDb, float bandwidthOffset) noexcept;
    void filterRange (Filter& filter, int start, int end, int numChannels) noexcept;

    VoiceRenderContext& context;
    float soundFrequency, soundGain, soundBandwidth;
    int numSnapshots = 0;
};
} // namespace murl
