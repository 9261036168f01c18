/*
 * Sizes and frees the voice workspace and runs its two accumulation rings. prepare() must come
 * first; addVoiceOutput() then sums voices ahead of the shared read position, and the two read
 * methods take the mix out through readDelayed(), which splits at the ring's end and moves that
 * position. Reading zeroes the samples taken, so the next lap can add onto silence.
 */
#include "engine/voice/VoiceRenderContext.h"

#include <algorithm>

namespace murl
{
namespace
{
    template <typename T>
    void freeBuffer (AlignedVector<T>& buffer) noexcept
    {
        // Swapping with an empty temporary hands it the memory, which is freed at the end of the
        // statement; clear() would keep the capacity.
        AlignedVector<T>().swap (buffer);
    }
} // namespace

//==============================================================================
void VoiceRenderContext::LiveInputRing::growTo (int length)
{
    if (length <= capacity)
        return;

    // 5000 becomes 8192 with mask 8191, so that a bitwise and can wrap an index. The positions are
    // not touched here.
    const auto newCapacity = (std::int32_t) juce::nextPowerOfTwo (length);
    data.assign ((size_t) newCapacity, 0.0f);
    capacity = newCapacity;
    mask = newCapacity - 1;
}

//==============================================================================
void VoiceRenderContext::prepare (int maxBlock, int newMaxStartDelay, int liveRingLength)
{
    // One size that exceeds its limit rebuilds all block buffers at the requested sizes, so a
    // longer start delay combined with a smaller block also shrinks blockCapacity.
    if (maxBlock + 8 <= blockCapacity && newMaxStartDelay <= maxStartDelay && liveRingLength <= liveInput[0].capacity)
        return;

    // Free first so that old and new buffers never coexist; the sizes are
    // recorded only once every buffer exists.
    releaseBuffers();

    const auto newBlockCapacity = maxBlock + 8;
    const auto ringLength = (size_t) (newBlockCapacity + newMaxStartDelay);
    const auto snapshots = (size_t) snapshotCapacityFor (maxBlock);

    for (auto* channel : perSampleChannels())
        channel->assign ((size_t) newBlockCapacity, 0.0f);
    readPosition.assign ((size_t) newBlockCapacity, 0.0);
    readIndex.assign ((size_t) newBlockCapacity, 0);
    readFraction.assign ((size_t) newBlockCapacity, 0.0f);
    filterSnapshotIndex.assign (snapshots, 0);
    for (auto* buffer : { &filterCutoff, &filterGain, &filterBandwidth })
        buffer->assign (snapshots, 0.0f);
    delayedLeft.assign (ringLength, 0.0f);
    delayedRight.assign (ringLength, 0.0f);

    blockCapacity = newBlockCapacity;
    maxStartDelay = newMaxStartDelay;
    delayReadPosition = 0;

    for (auto& ring : liveInput)
    {
        // Reset even when the ring is long enough to be left alone by growTo(), since its old
        // samples then stay in memory and only a filled count of 0 marks them as forgotten.
        ring.reset();
        ring.growTo (liveRingLength);
    }
}

void VoiceRenderContext::releaseBuffers() noexcept
{
    for (auto* channel : perSampleChannels())
        freeBuffer (*channel);
    for (auto* buffer : { &delayedLeft, &delayedRight, &filterCutoff, &filterGain, &filterBandwidth })
        freeBuffer (*buffer);
    freeBuffer (filterSnapshotIndex);
    freeBuffer (readPosition);
    freeBuffer (readIndex);
    freeBuffer (readFraction);

    // With sizes of 0 the next prepare() cannot return early, so it builds the buffers again.
    blockCapacity = 0;
    maxStartDelay = 0;
    delayReadPosition = 0;
}

//==============================================================================
void VoiceRenderContext::addVoiceOutput (int blockOffset, int startDelay, int numSamples) noexcept
{
    const auto ringLength = getRingLength();
    auto p = delayReadPosition + blockOffset + startDelay;
    // One subtraction is enough while the span fits the ring. With length 1000, read position 900,
    // offset 64 and delay 100, 1064 wraps to 64. A position equal to the length stays, which makes
    // the first part empty and puts the whole span at the ring's start.
    if (p > ringLength)
        p -= ringLength;

    const auto first = std::min (numSamples, ringLength - p);
    juce::FloatVectorOperations::add (delayedLeft.data() + p, voiceLeft.data(), first);
    juce::FloatVectorOperations::add (delayedRight.data() + p, voiceRight.data(), first);

    if (first < numSamples)
    {
        juce::FloatVectorOperations::add (delayedLeft.data(), voiceLeft.data() + first, numSamples - first);
        juce::FloatVectorOperations::add (delayedRight.data(), voiceRight.data() + first, numSamples - first);
    }
}

template <typename Take>
void VoiceRenderContext::readDelayed (int numSamples, Take&& take) noexcept
{
    const auto ringLength = getRingLength();
    const auto r = delayReadPosition;
    const auto first = std::min (numSamples, ringLength - r);

    // The callback gets the destination offset, ring index and count. With length 100, read
    // position 90 and 25 samples it is called with (0, 90, 10) and (10, 0, 15), and the position
    // ends at 15. At most one wrap is handled, so numSamples must not exceed the ring length.
    take (0, r, first);
    if (first < numSamples)
        take (first, 0, numSamples - first);

    delayReadPosition += numSamples;
    if (delayReadPosition >= ringLength)
        delayReadPosition -= ringLength;
}

void VoiceRenderContext::readDelayedMono (float* destination, int numSamples) noexcept
{
    readDelayed (numSamples, [&] (int to, int from, int count)
    {
        juce::FloatVectorOperations::add (destination + to, delayedLeft.data() + from, delayedRight.data() + from, count);
        juce::FloatVectorOperations::clear (delayedLeft.data() + from, count);
        juce::FloatVectorOperations::clear (delayedRight.data() + from, count);
    });
    // Halved once over the whole destination, after both parts have been written.
    juce::FloatVectorOperations::multiply (destination, 0.5f, numSamples);
}

void VoiceRenderContext::readDelayedStereo (float* left, float* right, int numSamples) noexcept
{
    readDelayed (numSamples, [&] (int to, int from, int count)
    {
        juce::FloatVectorOperations::copy (left + to, delayedLeft.data() + from, count);
        juce::FloatVectorOperations::copy (right + to, delayedRight.data() + from, count);
        juce::FloatVectorOperations::clear (delayedLeft.data() + from, count);
        juce::FloatVectorOperations::clear (delayedRight.data() + from, count);
    });
}
} // namespace murl
