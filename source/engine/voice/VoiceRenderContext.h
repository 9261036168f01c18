#pragma once

#include "platform/AlignedAllocator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace murl
{
/** The generator's block-sized working memory, lent to every voice it renders.

    - Five per-sample channels into which a render kernel writes one voice at a
      time (the voice's output in `voiceLeft` / `voiceRight`, its amplitude
      level, gain and pan curves as working memory), and a sample kernel's
      read positions.
    - Four small buffers where the voice filter stage records the filter's
      parameters every 32 samples.
    - Two accumulation rings (left, right) into which the dispatcher adds each
      voice's output at the voice's start delay, and from which the generator
      reads its output sub-block by sub-block; reading clears what it takes.
    - Two rings with the most recent live input, for the live-input kernels.

    Threads: construction, prepare() and destruction run while no block is
    processed; everything else runs on the audio thread only and never
    allocates (except a live-input ring's growth by its writer when a block
    outgrows the length it was prepared for).
*/
class VoiceRenderContext
{
public:
    /** One channel of recent live input: a power-of-two ring. */
    struct LiveInputRing
    {
        /** `capacity` floats. */
        AlignedVector<float> data;
        /** Index of the next input sample, 0 to capacity - 1. */
        std::int32_t writePosition = 0;
        /** Entries holding written input; grows up to `capacity`, only reset() lowers it. */
        std::int32_t filled = 0;
        /** A power of two, 0 before the first growth. */
        std::int32_t capacity = 0;
        /** capacity - 1. */
        std::int32_t mask = 0;

        /** Grows the ring to the smallest power of two not below `length`
            (allocating); a ring already that long is left alone. Content is
            stale afterwards: callers reset the ring. */
        void growTo (int length);

        /** Forgets the content (nothing is written). */
        void reset() noexcept { writePosition = filled = 0; }
    };

    //==============================================================================
    /** Every buffer empty, every number 0. */
    VoiceRenderContext() = default;
    ~VoiceRenderContext() = default;

    /** Sizes the buffers for blocks of up to `maxBlock` samples, start delays of
        up to `maxStartDelay` samples and live-input rings of `liveRingLength`
        samples. When none of the three exceeds what is prepared, nothing
        changes (buffers and content stay); otherwise all block buffers and both
        accumulation rings are rebuilt (rings zeroed, read position 0), the
        live-input rings are reset and grown as needed. Not on the audio thread;
        allocation failure throws std::bad_alloc, leaving the recorded sizes 0. */
    void prepare (int maxBlock, int maxStartDelay, int liveRingLength);

    /** Frees the per-sample channels, snapshot buffers and accumulation rings
        (the live-input rings stay) and records sizes of 0. Not on the audio thread. */
    void releaseBuffers() noexcept;

    //==============================================================================
    /** Adds a rendered span of `voiceLeft` / `voiceRight` (numSamples samples)
        into the accumulation rings, to be heard `blockOffset + startDelay`
        samples after the first sample of the current sub-block. The caller keeps
        blockOffset + startDelay + numSamples within the ring length. Audio thread. */
    void addVoiceOutput (int blockOffset, int startDelay, int numSamples) noexcept;

    /** Takes the next numSamples samples of output as one channel: half the sum
        of left and right. Clears what it reads and advances the read position.
        Audio thread. */
    void readDelayedMono (float* destination, int numSamples) noexcept;

    /** Takes the next numSamples samples of output as two channels. Clears what
        it reads and advances the read position. Audio thread. */
    void readDelayedStereo (float* left, float* right, int numSamples) noexcept;

    /** Length of each accumulation ring: blockCapacity + maxStartDelay. */
    int getRingLength() const noexcept { return blockCapacity + maxStartDelay; }

    /** Entries in each snapshot buffer for a prepared maximum block: maxBlock / 32 + 9. */
    static int snapshotCapacityFor (int maxBlock) noexcept { return maxBlock / 32 + 9; }

    //==============================================================================
    /** Per-sample channels, blockCapacity samples each, 64-byte aligned. */
    AlignedVector<float> voiceLeft, voiceRight, ampLevel, gainCurve, panCurve;

    /** The levels of the modulation and the filter envelope of one call, when
        a kernel steps them ahead of their pushes, and the values the voice's
        gain, pitch, cutoff, filter gain, bandwidth and pan destinations take
        from them; blockCapacity samples each. */
    AlignedVector<float> modulationEnvelopeLevel, filterEnvelopeLevel;
    AlignedVector<float> volumeValue, pitchValue, cutoffValue, filterGainValue, bandwidthValue, panValue;

    /** A sample kernel's playback positions of one call, and the read index
        and fraction of each, blockCapacity entries each. */
    AlignedVector<double> readPosition;
    AlignedVector<std::int32_t> readIndex;
    AlignedVector<float> readFraction;

    /** Accumulation rings, getRingLength() samples each. */
    AlignedVector<float> delayedLeft, delayedRight;

    /** Filter snapshots of one kernel call: the sample index of each (ended by
        an entry equal to the samples rendered), cutoff, gain in dB, bandwidth. */
    AlignedVector<std::int32_t> filterSnapshotIndex;
    AlignedVector<float> filterCutoff, filterGain, filterBandwidth;

    /** Index in the accumulation rings of the next sample to be read. */
    std::int32_t delayReadPosition = 0;

    /** Ring 0 holds input channel 0, ring 1 input channel 1. */
    LiveInputRing liveInput[2];
    /** Seconds of stream time just after the last sample written to the live-input rings. */
    double liveInputEndTime = 0.0;
    /** Samples: the plug-in latency that came with the last written input block. */
    std::int32_t liveInputLatency = 0;

    /** Samples of start-delay room in the accumulation rings. */
    std::int32_t maxStartDelay = 0;
    /** Samples: the prepared maximum block size plus 8. */
    std::int32_t blockCapacity = 0;

private:
    // The per-sample float channels, blockCapacity samples each.
    std::array<AlignedVector<float>*, 13> perSampleChannels() noexcept
    {
        return { &voiceLeft, &voiceRight, &ampLevel, &gainCurve, &panCurve, &modulationEnvelopeLevel,
                 &filterEnvelopeLevel, &volumeValue, &pitchValue, &cutoffValue, &filterGainValue, &bandwidthValue,
                 &panValue };
    }

    template <typename Take>
    void readDelayed (int numSamples, Take&& take) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceRenderContext)
};
} // namespace murl
