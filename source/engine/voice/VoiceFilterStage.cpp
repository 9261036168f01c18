/*
 * Filters a voice's rendered samples in runs that are split where the sampled controls change.
 * record() stores the limited gain and bandwidth with the raw cutoff offset in the workspace;
 * run() then turns the cutoffs into Hz, compares each snapshot with the parameters the filter
 * holds and filters up to each change. Snapshots must all be recorded before run(), and the first
 * one is compared with whatever values the filter already holds.
 */
#include "engine/voice/VoiceFilterStage.h"

#include "dsp/FastMath.h"

namespace murl
{
namespace
{
    /** Equal in single precision; a NaN on either side counts as equal. */
    bool sameAs (float snapshotValue, double filterValue) noexcept
    {
        const auto held = (float) filterValue;
        return ! (snapshotValue < held || snapshotValue > held);
    }
} // namespace

VoiceFilterStage::VoiceFilterStage (VoiceRenderContext& c, const SoundSettings& sound) noexcept
    : context (c),
      soundFrequency ((float) sound.frequency),
      soundGain ((float) sound.gainDb),
      soundBandwidth ((float) sound.bandwidth)
{
}

float VoiceFilterStage::limitGain (float soundGainDb, float offsetDb) noexcept
{
    const auto sum = soundGainDb + offsetDb;
    // Negated so that NaN, which fails the comparison, also lands on the lower limit; 30 dB plus
    // 20 dB ends at 40.
    if (! (sum >= -40.0f))
        return -40.0f;
    return sum < 40.0f ? sum : 40.0f;
}

float VoiceFilterStage::limitBandwidth (float soundBandwidth, float offset) noexcept
{
    const auto sum = soundBandwidth + offset;
    if (! (sum >= 0.01f))
        return 0.01f;
    return sum < 8.0f ? sum : 8.0f;
}

float VoiceFilterStage::cutoffToHz (float octaves, float baseFrequency) noexcept
{
    const auto hz = fastExp2 (octaves) * baseFrequency;
    // 1000 Hz raised by 6 octaves is about 64000 and becomes 40000; NaN fails this test and falls
    // through to 1.
    if (hz >= 1.0f)
        return hz < 40000.0f ? hz : 40000.0f;
    return 1.0f;
}

void VoiceFilterStage::record (int index, float cutoffOctaves, float gainOffsetDb, float bandwidthOffset) noexcept
{
    const auto k = (size_t) numSnapshots++;
    context.filterSnapshotIndex[k] = index;
    context.filterCutoff[k] = cutoffOctaves;
    context.filterGain[k] = limitGain (soundGain, gainOffsetDb);
    context.filterBandwidth[k] = limitBandwidth (soundBandwidth, bandwidthOffset);
}

void VoiceFilterStage::filterRange (Filter& filter, int start, int end, int numChannels) noexcept
{
    float* channels[2] = { context.voiceLeft.data() + start, context.voiceRight.data() + start };
    juce::AudioBuffer<float> view (channels, numChannels, end - start);
    filter.process (view);
}

void VoiceFilterStage::run (Filter& filter, int numSamples, int numChannels) noexcept
{
    context.filterSnapshotIndex[(size_t) numSnapshots] = numSamples;

    // Converts in place, so a second run() over the same snapshots would take Hz for octaves.
    for (int k = 0; k < numSnapshots; ++k)
        context.filterCutoff[(size_t) k] = cutoffToHz (context.filterCutoff[(size_t) k], soundFrequency);

    int runStart = 0;

    for (int k = 0; k < numSnapshots; ++k)
    {
        const auto cutoff = context.filterCutoff[(size_t) k];
        const auto gain = context.filterGain[(size_t) k];
        const auto bandwidth = context.filterBandwidth[(size_t) k];

        if (sameAs (cutoff, filter.frequency) && sameAs (gain, filter.gainDb) && sameAs (bandwidth, filter.bandwidth))
            continue;

        // Set before filtering, because the samples leading up to the snapshot already use its
        // values. Changes at 32 and 96 in 128 samples give the runs 0 to 32, 32 to 96 and 96 to
        // 128, the last one keeping the values from 96.
        filter.frequency = cutoff;
        filter.gainDb = gain;
        filter.q = q;
        filter.bandwidth = bandwidth;
        filter.dirty = true;

        const auto index = context.filterSnapshotIndex[(size_t) k];
        filterRange (filter, runStart, index, numChannels);
        runStart = index;
    }

    filterRange (filter, runStart, numSamples, numChannels);
}
} // namespace murl
