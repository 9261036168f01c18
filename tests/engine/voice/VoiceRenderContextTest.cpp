/*
 * Checks the buffers that voices render into and the delay ring that collects their output.
 * prepare sizes the workspace, ring and snapshot arrays; a voice's samples go into voiceLeft and
 * voiceRight, addVoiceOutput adds them to the ring at read position + offset + start delay, and
 * the delayed reads take them out, clear them and advance the position. The ring must be cleared
 * on reading because its cells are added to again after a full turn. Preparing again either leaves
 * everything as it was or rebuilds it.
 */
#include "engine/voice/VoiceRenderContext.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

using murl::VoiceRenderContext;

namespace
{
bool isAligned64 (const void* p) { return reinterpret_cast<std::uintptr_t> (p) % 64 == 0; }

// An empty vector also passes, so a size check has to accompany this where the buffer must exist.
bool allZero (const murl::AlignedVector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return x == 0.0f; });
}

// Fills voiceLeft / voiceRight with recognisable values: left base + i, right -(base + i).
void renderRamp (VoiceRenderContext& context, int numSamples, float base)
{
    for (int i = 0; i < numSamples; ++i)
    {
        context.voiceLeft[(size_t) i] = base + (float) i;
        context.voiceRight[(size_t) i] = -(base + (float) i);
    }
}
} // namespace

//==============================================================================
TEST (VoiceRenderContext, ConstructionLeavesEverythingEmpty)
{
    VoiceRenderContext context;
    EXPECT_TRUE (context.voiceLeft.empty());
    EXPECT_TRUE (context.delayedLeft.empty());
    EXPECT_TRUE (context.filterSnapshotIndex.empty());
    EXPECT_EQ (context.blockCapacity, 0);
    EXPECT_EQ (context.maxStartDelay, 0);
    EXPECT_EQ (context.delayReadPosition, 0);
    EXPECT_EQ (context.liveInput[0].capacity, 0);
    EXPECT_EQ (context.liveInputEndTime, 0.0);
    EXPECT_EQ (context.liveInputLatency, 0);
}

// The block gets 8 extra samples, 1024 + 8 = 1032, and the ring is that plus the start delay: 1032
// + 26460 = 27492. That leaves room for a full block at the largest delay. The snapshot arrays
// hold 1024 / 32 + 9 = 41 entries, which includes space for the closing index.
TEST (VoiceRenderContext, PrepareSizesEveryBufferForTheDefaultRateAndBlock)
{
    VoiceRenderContext context;
    context.prepare (1024, 26460, 0);

    EXPECT_EQ (context.blockCapacity, 1032);
    EXPECT_EQ (context.maxStartDelay, 26460);
    EXPECT_EQ (context.getRingLength(), 27492);

    for (const auto* channel : { &context.voiceLeft, &context.voiceRight, &context.ampLevel, &context.gainCurve,
                                 &context.panCurve })
    {
        EXPECT_EQ (channel->size(), 1032u);
        EXPECT_TRUE (isAligned64 (channel->data()));
    }
    for (const auto* ring : { &context.delayedLeft, &context.delayedRight })
    {
        EXPECT_EQ (ring->size(), 27492u);
        EXPECT_TRUE (allZero (*ring));
    }
    EXPECT_EQ (context.filterSnapshotIndex.size(), 41u);
    EXPECT_TRUE (isAligned64 (context.filterSnapshotIndex.data()));
    for (const auto* snapshot : { &context.filterCutoff, &context.filterGain, &context.filterBandwidth })
    {
        EXPECT_EQ (snapshot->size(), 41u);
        EXPECT_TRUE (isAligned64 (snapshot->data()));
    }

    // Live-input ring length 0: the rings stay without storage until their writer grows them.
    for (const auto& ring : context.liveInput)
    {
        EXPECT_EQ (ring.capacity, 0);
        EXPECT_TRUE (ring.data.empty());
    }
}

// The requested length is rounded up, 130117 to 2^17 = 131072, so that a position can be wrapped
// with `mask`, which is the capacity minus 1. One sample more than the capacity doubles it.
TEST (VoiceRenderContext, LiveInputRingsGrowToAPowerOfTwo)
{
    // A live-input sound at 48000 Hz with blocks of 512: 512 + 129600 + 5.
    VoiceRenderContext context;
    context.prepare (512, 28800, 130117);
    for (const auto& ring : context.liveInput)
    {
        EXPECT_EQ (ring.capacity, 131072);
        EXPECT_EQ (ring.mask, 131071);
        EXPECT_EQ (ring.data.size(), 131072u);
        EXPECT_EQ (ring.writePosition, 0);
        EXPECT_EQ (ring.filled, 0);
    }

    // Growing by the writer keeps powers of two and never shrinks.
    context.liveInput[0].growTo (131073);
    EXPECT_EQ (context.liveInput[0].capacity, 262144);
    context.liveInput[0].growTo (10);
    EXPECT_EQ (context.liveInput[0].capacity, 262144);
}

// The values set here differ from what a rebuild would leave, so clearing, moving or resetting
// anything shows up.
TEST (VoiceRenderContext, PrepareThatDoesNotGrowKeepsBuffersAndContent)
{
    VoiceRenderContext context;
    context.prepare (1024, 26460, 1000);
    context.delayedLeft[500] = 0.75f;
    context.voiceRight[3] = -2.0f;
    context.delayReadPosition = 123;
    context.liveInput[1].writePosition = 17;
    context.liveInput[1].filled = 17;
    const auto* leftRing = context.delayedLeft.data();

    struct Sizes
    {
        int maxBlock, maxStartDelay, liveRingLength;
    };
    // The same sizes, smaller ones, and a mix that still fits: the live rings were rounded up from
    // 1000 to 1024, so asking for 1024 is no growth. Smaller requests do not lower the stored
    // limits either.
    for (const auto& s : { Sizes { 1024, 26460, 1000 }, Sizes { 512, 100, 0 }, Sizes { 1000, 26460, 1024 } })
    {
        EXPECT_NO_ALLOCATION (context.prepare (s.maxBlock, s.maxStartDelay, s.liveRingLength));
        EXPECT_EQ (context.delayedLeft.data(), leftRing);
        EXPECT_EQ (context.delayedLeft[500], 0.75f);
        EXPECT_EQ (context.voiceRight[3], -2.0f);
        EXPECT_EQ (context.delayReadPosition, 123);
        EXPECT_EQ (context.liveInput[1].writePosition, 17);
        EXPECT_EQ (context.blockCapacity, 1032);
        EXPECT_EQ (context.maxStartDelay, 26460);
    }
}

// One size that grows is enough to rebuild the whole context. Output still waiting in the delay
// ring is lost and the read position returns to 0, so a caller should expect a break in the sound.
TEST (VoiceRenderContext, GrowingOnlyTheLiveInputRebuildsEverything)
{
    VoiceRenderContext context;
    context.prepare (1024, 26460, 0);
    context.delayedLeft[10] = 1.0f;
    context.delayReadPosition = 99;

    context.prepare (1024, 26460, 5000);
    EXPECT_EQ (context.delayReadPosition, 0);
    EXPECT_TRUE (allZero (context.delayedLeft));
    EXPECT_EQ (context.liveInput[0].capacity, 8192);
    EXPECT_EQ (context.liveInput[1].capacity, 8192);
}

// A rebuild does not keep the larger of the old and new sizes: the start-delay room drops from
// 26460 to 100, and the ring becomes 2056 + 100 = 2156. A caller that still needs the old room
// must pass it again.
TEST (VoiceRenderContext, GrowingOneSizeTakesTheOtherAsGiven)
{
    VoiceRenderContext context;
    context.prepare (1024, 26460, 0);
    context.prepare (2048, 100, 0); // larger block, smaller start-delay room
    EXPECT_EQ (context.blockCapacity, 2056);
    EXPECT_EQ (context.maxStartDelay, 100);
    EXPECT_EQ (context.delayedLeft.size(), 2156u);
    EXPECT_EQ (context.filterCutoff.size(), 2048u / 32u + 9u);
}

// The live-input rings survive with their capacity of 512, rounded up from 300, while the block
// buffers go and their sizes fall to 0.
TEST (VoiceRenderContext, ReleaseBuffersKeepsTheLiveInputRings)
{
    VoiceRenderContext context;
    context.prepare (256, 1000, 300);
    context.releaseBuffers();
    EXPECT_TRUE (context.voiceLeft.empty());
    EXPECT_TRUE (context.delayedRight.empty());
    EXPECT_TRUE (context.filterGain.empty());
    EXPECT_EQ (context.blockCapacity, 0);
    EXPECT_EQ (context.liveInput[0].capacity, 512);

    // Sizes of 0 describe the missing buffers, so the same preparation rebuilds them.
    context.prepare (256, 1000, 300);
    EXPECT_EQ (context.voiceLeft.size(), 264u);
    EXPECT_EQ (context.delayedRight.size(), 1264u);
}

//==============================================================================
TEST (VoiceRenderContext, MonoReadTakesHalfTheSumAndClears)
{
    VoiceRenderContext context;
    context.prepare (64, 100, 0);
    for (int i = 0; i < 32; ++i)
    {
        context.delayedLeft[(size_t) i] = (float) i;
        context.delayedRight[(size_t) i] = 3.0f;
    }

    std::vector<float> out (32, -1.0f);
    EXPECT_NO_ALLOCATION (context.readDelayedMono (out.data(), 32));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (out[(size_t) i], 0.5f * ((float) i + 3.0f)) << i;
    EXPECT_EQ (context.delayReadPosition, 32);
    EXPECT_TRUE (allZero (context.delayedLeft));
    EXPECT_TRUE (allZero (context.delayedRight));

    // The same span read again (after a full turn of the ring) gives silence.
    context.delayReadPosition = 0;
    context.readDelayedMono (out.data(), 32);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return x == 0.0f; }));
}

// Reading 10 samples from position 28 of 32 takes 4 up to the end and 6 from the start, which
// leaves the position at 6. The ramps start at 100 and 200, so a value names the cell it came from
// and none is 0 before the read.
TEST (VoiceRenderContext, ReadsWrapAroundTheRingEnd)
{
    VoiceRenderContext context;
    context.prepare (16, 8, 0); // ring length 32
    const auto ringLength = context.getRingLength();
    ASSERT_EQ (ringLength, 32);

    std::iota (context.delayedLeft.begin(), context.delayedLeft.end(), 100.0f);
    std::iota (context.delayedRight.begin(), context.delayedRight.end(), 200.0f);
    context.delayReadPosition = 28;

    std::vector<float> left (10), right (10);
    EXPECT_NO_ALLOCATION (context.readDelayedStereo (left.data(), right.data(), 10));
    for (int i = 0; i < 10; ++i)
    {
        const auto ringIndex = (28 + i) % ringLength;
        EXPECT_EQ (left[(size_t) i], 100.0f + (float) ringIndex);
        EXPECT_EQ (right[(size_t) i], 200.0f + (float) ringIndex);
    }
    EXPECT_EQ (context.delayReadPosition, 10 - 4); // n - first
    // Exactly the cells that were read are cleared. Clearing more would erase output that waits
    // for a later block.
    for (int i = 0; i < ringLength; ++i)
    {
        const bool read = i >= 28 || i < 6;
        EXPECT_EQ (context.delayedLeft[(size_t) i] == 0.0f, read) << i;
        EXPECT_EQ (context.delayedRight[(size_t) i] == 0.0f, read) << i;
    }

    // A mono read that ends exactly at the ring's end wraps the position to 0.
    context.delayReadPosition = 24;
    std::vector<float> mono (8);
    context.readDelayedMono (mono.data(), 8);
    EXPECT_EQ (mono[0], 0.5f * (124.0f + 224.0f));
    EXPECT_EQ (context.delayReadPosition, 0);
}

// The delay ring has 72 + 200 = 272 cells. The ramp fills 100 to 163, so the first read of 64 is
// silent and the second reaches it at 100 - 64 = 36.
TEST (VoiceRenderContext, VoiceOutputIsHeardAtItsOffsetAndStartDelay)
{
    // A voice with start delay 100 rendered from offset 0 of a 64-sample
    // sub-block is read back at index 36 of the next sub-block.
    VoiceRenderContext context;
    context.prepare (64, 200, 0);

    renderRamp (context, 64, 1.0f);
    EXPECT_NO_ALLOCATION (context.addVoiceOutput (0, 100, 64));

    std::vector<float> left (64), right (64);
    context.readDelayedStereo (left.data(), right.data(), 64);
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; }));
    context.readDelayedStereo (left.data(), right.data(), 64);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (left[(size_t) i], i < 36 ? 0.0f : 1.0f + (float) (i - 36)) << i;
        EXPECT_EQ (right[(size_t) i], -left[(size_t) i]) << i;
    }

    // Two spans of one sub-block and a second voice add up.
    context.readDelayedStereo (left.data(), right.data(), 64);
    context.readDelayedStereo (left.data(), right.data(), 64); // drain
    // The remaining ramp samples, in cells 128 to 163, are gone by now, so only the two spans
    // below can be heard.
    renderRamp (context, 10, 0.0f);
    context.addVoiceOutput (5, 0, 10);
    context.addVoiceOutput (5, 0, 10);
    context.readDelayedStereo (left.data(), right.data(), 64);
    EXPECT_EQ (left[4], 0.0f);
    // Index 7 is sample 2 of a span that starts at offset 5, and the two equal spans add up to 2 +
    // 2 = 4. Index 15 is the first one past their 10 samples.
    EXPECT_EQ (left[7], 4.0f);
    EXPECT_EQ (left[15], 0.0f);
}

TEST (VoiceRenderContext, VoiceOutputWrapsAroundTheRingEnd)
{
    VoiceRenderContext context;
    context.prepare (16, 8, 0); // ring length 32

    struct Case
    {
        int readPosition, offset, delay, numSamples;
    };
    // p = 28 (crosses the end), p = 32 (exactly the ring length: all from index 0),
    // p = 40 - 32 = 8 (past the end before the first sample).
    for (const auto& c : { Case { 20, 0, 8, 10 }, Case { 24, 2, 6, 12 }, Case { 30, 4, 6, 16 } })
    {
        // This test inspects the ring directly and never reads it out, so it has to clear the
        // output of the case before.
        std::fill (context.delayedLeft.begin(), context.delayedLeft.end(), 0.0f);
        std::fill (context.delayedRight.begin(), context.delayedRight.end(), 0.0f);
        context.delayReadPosition = c.readPosition;
        renderRamp (context, c.numSamples, 1.0f);
        context.addVoiceOutput (c.offset, c.delay, c.numSamples);

        for (int i = 0; i < 32; ++i)
        {
            // Turns a ring index back into a sample index of the voice. The second modulo is
            // needed because % keeps the sign in C++: in the first case index 0 gives -28, then 4,
            // so cell 0 must hold sample 4 with the value 5. A result of numSamples or more means
            // the voice did not touch the cell.
            const auto k = ((i - c.readPosition - c.offset - c.delay) % 32 + 32) % 32;
            const auto expected = k < c.numSamples ? 1.0f + (float) k : 0.0f;
            EXPECT_EQ (context.delayedLeft[(size_t) i], expected) << "read " << c.readPosition << " index " << i;
            EXPECT_EQ (context.delayedRight[(size_t) i], -expected) << "read " << c.readPosition << " index " << i;
        }
    }
}
