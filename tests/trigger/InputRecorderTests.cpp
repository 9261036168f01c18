#include "trigger/InputRecorder.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace
{
using Recorder = murl::InputRecorder;

// Plays the processor's part: writes blocks whose channel 0 holds the
// absolute sample index and channel 1 its negative, and opens and closes
// takes at the given sample counts, as the trigger stage does per sample.
class RecordingRun
{
public:
    explicit RecordingRun (Recorder& r, int preRoll = 4410, int postRoll = 8820, int channels = 2)
        : recorder (r), pre (preRoll), post (postRoll), numChannels (channels) {}

    std::set<std::int64_t> startAt, closeAt;

    void feed (std::int64_t numSamples, int blockSize = 4096)
    {
        juce::AudioBuffer<float> block (2, blockSize);

        while (numSamples > 0)
        {
            const auto n = (int) std::min<std::int64_t> (blockSize, numSamples);
            for (int i = 0; i < n; ++i)
            {
                block.setSample (0, i, (float) (position + i));
                block.setSample (1, i, -(float) (position + i));
            }
            recorder.writeBlock (block, n, numChannels, pre, post);

            for (int i = 0; i < n; ++i, ++position)
            {
                if (closeAt.count (position) != 0)
                    recorder.closeTake();
                if (startAt.count (position) != 0)
                    recorder.startTake();
                recorder.countSamples (1);
            }
            numSamples -= n;
        }
    }

    std::int64_t position = 0;

private:
    Recorder& recorder;
    int pre, post, numChannels;
};

// The buffer must hold consecutive input samples from `first` on.
void expectSamplesFrom (const juce::AudioBuffer<float>& buffer, std::int64_t first)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), (float) (first + i)) << "sample " << i;
        if (buffer.getNumChannels() > 1)
        {
            ASSERT_EQ (buffer.getSample (1, i), -(float) (first + i)) << "sample " << i;
        }
    }
}

// Pops the next take: it must hold numChannels x numSamples consecutive input
// samples from `firstSample` on, with its marks at `firstMark` and `secondMark`.
void expectNextTake (Recorder& recorder, int numChannels, std::int64_t numSamples, std::int64_t firstSample,
                     std::int64_t firstMark, std::int64_t secondMark)
{
    int first = -1, second = -1;
    const auto take = recorder.popRecording (first, second);
    ASSERT_NE (take, nullptr);
    EXPECT_EQ (take->getNumChannels(), numChannels);
    EXPECT_EQ (take->getNumSamples(), numSamples);
    expectSamplesFrom (*take, firstSample);
    EXPECT_EQ (first, firstMark);
    EXPECT_EQ (second, secondMark);
}
} // namespace

TEST (InputRecorder, CutsTakesWithTheirMarginsOnceThePostRollIsRecorded)
{
    Recorder recorder;
    recorder.arm (5);
    RecordingRun run (recorder);
    run.startAt = { 50000, 80000 };
    run.closeAt = { 60000, 95000 };
    run.feed (100000);

    EXPECT_EQ (recorder.getNumQueuedTakes(), 2);
    EXPECT_EQ (recorder.getRemainingTakes(), 3);

    ASSERT_NO_FATAL_FAILURE (expectNextTake (recorder, 2, 23230, 45590, 4410, 14410));

    // The second take's post-roll ends at 103820.
    int first = -1, second = -1;
    EXPECT_EQ (recorder.popRecording (first, second), nullptr);
    EXPECT_EQ (recorder.getNumQueuedTakes(), 1);
    run.feed (3819, 3819);
    EXPECT_EQ (recorder.popRecording (first, second), nullptr);
    run.feed (1, 1);
    ASSERT_NO_FATAL_FAILURE (expectNextTake (recorder, 2, 15000 + 4410 + 8820, 80000 - 4410, 4410, 15000 + 4410));

    EXPECT_EQ (recorder.getNumQueuedTakes(), 0);
    EXPECT_EQ (recorder.popRecording (first, second), nullptr);
}

TEST (InputRecorder, PreRollBeforeTheFirstSampleStartsAtTheRingStart)
{
    Recorder recorder;
    recorder.arm (1);
    RecordingRun run (recorder, 4410, 100, 1);
    run.startAt = { 200 };
    run.closeAt = { 1200 };
    run.feed (2000);

    expectNextTake (recorder, 1, 1300, 0, 200, 1200);
}

TEST (InputRecorder, TakeAcrossTheRingEndComesOutContiguous)
{
    Recorder recorder;
    recorder.arm (1);
    RecordingRun run (recorder, 1000, 1000);
    const std::int64_t onset = Recorder::ringLength - 300;
    run.startAt = { onset };
    run.closeAt = { onset + 600 };
    run.feed (Recorder::ringLength + 5000, 4096);

    expectNextTake (recorder, 2, 2600, onset - 1000, 1000, 1600);
}

TEST (InputRecorder, OldTakesLoseWhatTheRingNoLongerHolds)
{
    Recorder recorder;
    recorder.arm (3);
    RecordingRun run (recorder, 4410, 1000);
    run.startAt = { 10000, 200000 };
    run.closeAt = { 20000, 210000 };
    // The oldest safe sample is written - ringLength + overwriteMargin.
    const std::int64_t written = Recorder::ringLength + 150000;
    run.feed (written);
    const auto oldest = written - Recorder::ringLength + Recorder::overwriteMargin; // 215536

    // The first take is gone entirely and is dropped; the second has lost its
    // beginning, which its first mark shows.
    ASSERT_EQ (oldest, 215536);
    EXPECT_EQ (recorder.getNumQueuedTakes(), 2);
    int first = -1, second = -1;
    const auto take = recorder.popRecording (first, second);
    EXPECT_EQ (take, nullptr); // the second take's samples end at 211000, before the oldest safe one
    EXPECT_EQ (recorder.getNumQueuedTakes(), 0);

    // A take that overlaps the oldest safe sample starts there; having lost
    // its onset too, its active range starts at its first sample.
    Recorder partly;
    partly.arm (1);
    RecordingRun partRun (partly, 4410, 1000);
    partRun.startAt = { 200000 };
    partRun.closeAt = { 260000 };
    partRun.feed (written);
    expectNextTake (partly, 2, 261000 - oldest, oldest, 0, 260000 - oldest);
}

TEST (InputRecorder, StartAndCloseTake)
{
    Recorder recorder;
    recorder.arm (2);

    // Closing without a pending take does nothing.
    recorder.closeTake();
    EXPECT_EQ (recorder.getNumQueuedTakes(), 0);
    EXPECT_EQ (recorder.getRemainingTakes(), 2);

    recorder.countSamples (10);
    recorder.startTake();
    EXPECT_EQ (recorder.getPendingTakeStart(), 10);

    // A new hit closes the pending take and opens the next.
    recorder.countSamples (5);
    recorder.startTake();
    EXPECT_EQ (recorder.getNumQueuedTakes(), 1);
    EXPECT_EQ (recorder.getRemainingTakes(), 1);
    EXPECT_EQ (recorder.getPendingTakeStart(), 15);

    recorder.countSamples (5);
    recorder.closeTake();
    EXPECT_EQ (recorder.getPendingTakeStart(), -1);
    EXPECT_EQ (recorder.getRemainingTakes(), 0);
    EXPECT_EQ (recorder.getNumQueuedTakes(), 2);

    // With no takes left a hit opens none.
    recorder.startTake();
    EXPECT_EQ (recorder.getPendingTakeStart(), -1);
    EXPECT_EQ (recorder.getNumQueuedTakes(), 2);
}

TEST (InputRecorder, ClearDropsQueuedTakesAndKeepsTheRing)
{
    Recorder recorder;
    EXPECT_FALSE (recorder.isArmed());
    recorder.arm (3);
    RecordingRun run (recorder, 10, 10);
    run.startAt = { 100 };
    run.closeAt = { 200 };
    run.feed (1000);
    ASSERT_EQ (recorder.getNumQueuedTakes(), 1);

    recorder.clear();
    EXPECT_TRUE (recorder.isArmed());
    EXPECT_EQ (recorder.getRemainingTakes(), 0);
    EXPECT_EQ (recorder.getPendingTakeStart(), -1);
    int first = -1, second = -1;
    EXPECT_EQ (recorder.popRecording (first, second), nullptr);
    EXPECT_EQ (recorder.getNumQueuedTakes(), 0);

    // Recording again counts from 0 and writes from the ring's start.
    recorder.arm (1);
    RecordingRun again (recorder, 10, 10);
    again.startAt = { 50 };
    again.closeAt = { 60 };
    again.feed (100);
    const auto take = recorder.popRecording (first, second);
    ASSERT_NE (take, nullptr);
    expectSamplesFrom (*take, 40);
}

TEST (InputRecorder, WritesNothingBeforeItIsArmedAndSilenceForClearedBlocks)
{
    Recorder recorder;
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    recorder.writeBlock (block, 64, 2, 0, 0); // no ring yet: ignored

    recorder.arm (1);
    block.setSample (0, 0, 1.0f); // content that a cleared block must not write
    block.clear();
    recorder.startTake();
    recorder.countSamples (64);
    recorder.writeBlock (block, 64, 2, 0, 0);
    recorder.closeTake();

    int first = -1, second = -1;
    const auto take = recorder.popRecording (first, second);
    ASSERT_NE (take, nullptr);
    EXPECT_EQ (take->getNumSamples(), 64);
    EXPECT_EQ (take->getMagnitude (0, 64), 0.0f);
}

TEST (InputRecorder, AudioSideNeverAllocates)
{
    Recorder recorder;
    recorder.arm (100000);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 3, 0.5f);

    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 6000; ++i) // wraps the ring once
        {
            recorder.writeBlock (block, 512, 2, 4410, 8820);
            recorder.startTake();
            recorder.countSamples (512);
            recorder.closeTake();
        }
    });
}

TEST (InputRecorder, TakesCrossFromAWriterThreadIntact)
{
    // The audio side runs on its own thread; every take that comes out must
    // hold the input samples it names, with consistent marks. The writer may
    // run up to `lead` takes ahead of the reader, far less than the ring
    // holds: a reader starved by a loaded machine would otherwise see takes
    // dropped by design, which is not what this test is about.
    Recorder recorder;
    constexpr int takeCount = 300, takeSpacing = 20000, lead = 40;
    static_assert (lead * takeSpacing < Recorder::ringLength - Recorder::overwriteMargin);
    recorder.arm (takeCount);
    std::atomic<bool> writerDone { false };
    std::atomic<int> received { 0 };

    std::thread writer ([&] {
        RecordingRun run (recorder, 441, 882);
        for (int i = 0; i < takeCount; ++i)
        {
            run.startAt.insert (i * takeSpacing + 5000);
            run.closeAt.insert (i * takeSpacing + 9000);
        }
        for (int i = 0; i < takeCount; ++i)
        {
            while (i - received.load() > lead)
                std::this_thread::yield();
            run.feed (takeSpacing, 256);
        }
        run.feed (2000, 256);
        writerDone = true;
    });

    while (received < takeCount)
    {
        int first = -1, second = -1;
        if (auto take = recorder.popRecording (first, second))
        {
            const auto firstSample = (std::int64_t) take->getSample (0, 0);
            const auto onset = firstSample + first;
            EXPECT_EQ (onset % takeSpacing, 5000);
            EXPECT_EQ (take->getNumSamples(), 4000 + first + 882);
            EXPECT_EQ (second, first + 4000);
            expectSamplesFrom (*take, firstSample);
            ++received;
        }
        else if (writerDone.load() && recorder.getNumQueuedTakes() == 0)
        {
            break;
        }
    }

    writer.join();
    EXPECT_EQ (received, takeCount);
}
