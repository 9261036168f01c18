#include "dsp/analysis/SignalHistory.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>

namespace murl
{
namespace
{
    constexpr float emptyMinimum = 1.0e8f, emptyMaximum = -1.0e8f;

    /** A query gives up after this many reads that a push overlapped. */
    constexpr int maxReadAttempts = 8;

    std::unique_ptr<std::atomic<float>[]> makeRing (int capacity)
    {
        return std::unique_ptr<std::atomic<float>[]> (new std::atomic<float>[(size_t) capacity] {});
    }
} // namespace

//==============================================================================
SignalHistory::Level::Level (int capacityToUse, int factorToUse, int samplesPerEntryToUse)
    : capacity (juce::jmax (1, capacityToUse)),
      factor (juce::jmax (1, factorToUse)),
      samplesPerEntry (juce::jmax (1, samplesPerEntryToUse)),
      minima (makeRing (capacity)),
      maxima (samplesPerEntry < 2 ? nullptr : makeRing (capacity)),
      countdown (factor)
{
}

int SignalHistory::Level::getWriteIndex() const noexcept
{
    return (int) (entriesWritten.load (std::memory_order_acquire) % capacity);
}

float SignalHistory::Level::getMinimum (int index) const noexcept
{
    return minima[(size_t) juce::jlimit (0, capacity - 1, index)].load (std::memory_order_acquire);
}

float SignalHistory::Level::getMaximum (int index) const noexcept
{
    const auto i = (size_t) juce::jlimit (0, capacity - 1, index);
    const auto minimum = minima[i].load (std::memory_order_acquire);
    return maxima == nullptr ? minimum : std::max (maxima[i].load (std::memory_order_acquire), minimum);
}

bool SignalHistory::Level::pushBlock (const float* block, int numSamples, double startTime,
                                      double secondsPerSample) noexcept
{
    if (block == nullptr || numSamples <= 0)
        return false;

    auto time = startTime;

    if (maxima == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            time += secondsPerSample;
            runningMinimum = runningMaximum = block[i];
            completeEntry (time);
        }
        return true;
    }

    auto completed = false;
    int consumed = 0;

    // Finish the entry that the previous block left partly filled.
    if (countdown > 0 && countdown < factor)
    {
        const auto k = juce::jmin (countdown, numSamples);
        const auto range = juce::FloatVectorOperations::findMinAndMax (block, k);
        runningMinimum = std::min (runningMinimum, range.getStart());
        runningMaximum = std::max (runningMaximum, range.getEnd());
        countdown -= k;
        time += k * secondsPerSample;
        consumed = k;

        if (countdown == 0)
        {
            completeEntry (time);
            completed = true;
        }
    }

    // Whole entries.
    while (numSamples - factor >= consumed)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (block + consumed, factor);
        runningMinimum = range.getStart();
        runningMaximum = range.getEnd();
        time += factor * secondsPerSample;
        completeEntry (time);
        completed = true;
        consumed += factor;
    }

    // Start the next entry with what is left.
    if (consumed < numSamples)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (block + consumed, numSamples - consumed);
        runningMinimum = range.getStart();
        runningMaximum = range.getEnd();
        countdown = factor - (numSamples - consumed);
    }

    return completed;
}

bool SignalHistory::Level::pushMinMax (float minimum, float maximum, double time) noexcept
{
    runningMinimum = std::min (runningMinimum, minimum);
    runningMaximum = std::max (runningMaximum, maximum);

    if (--countdown > 0)
        return false;

    completeEntry (time);
    runningMinimum = emptyMinimum;
    runningMaximum = emptyMaximum;
    countdown = factor;
    return true;
}

void SignalHistory::Level::completeEntry (double time) noexcept
{
    // Release stores: a reader that sees any of them also sees everything
    // stored before, the odd sequence count and the entry count included
    // (see getMinMaxPoints).
    minima[(size_t) writeIndex].store (runningMinimum, std::memory_order_release);
    if (maxima != nullptr)
        maxima[(size_t) writeIndex].store (runningMaximum, std::memory_order_release);
    latestTime.store (time, std::memory_order_release);
    writeIndex = writeIndex + 1 == capacity ? 0 : writeIndex + 1;
    entriesWritten.store (entriesWritten.load (std::memory_order_relaxed) + 1, std::memory_order_release);

    if (next != nullptr)
        next->pushMinMax (runningMinimum, std::max (runningMaximum, runningMinimum), time);
}

//==============================================================================
SignalHistory::SignalHistory() = default;
SignalHistory::~SignalHistory() = default;

void SignalHistory::prepare (float newHistoryLength, float newShortestRange, double newSampleRate,
                             int newPointsPerRange)
{
    const juce::ScopedLock sl (lock);

    levels.clear();
    historyLength = newHistoryLength;
    shortestRange = newShortestRange;
    pointsPerRange = newPointsPerRange;
    sampleRate = std::max (1000.0, newSampleRate); // NaN gives 1000 too
    secondsPerSample = 1.0 / sampleRate;

    if (pointsPerRange < 1 || ! (shortestRange > 0.0f) || ! (historyLength > 0.0f))
        return;

    // Input samples per finest entry, and entries to hold the whole length.
    const auto samplesPerPoint = (double) shortestRange / pointsPerRange * sampleRate + 0.5;
    auto factor = (int) juce::jlimit (1.0, (double) (INT_MAX / 2), samplesPerPoint);
    auto entries = (int) juce::jmin ((double) historyLength * sampleRate / factor, (double) (INT_MAX / 2)) + 1;
    auto samplesPerEntry = factor;

    Level* previous = nullptr;

    while (entries >= pointsPerRange)
    {
        levels.push_back (std::make_unique<Level> (entries, factor, samplesPerEntry));
        if (previous != nullptr)
            previous->next = levels.back().get();
        previous = levels.back().get();

        // Halving stops shrinking at two entries: without this a display of
        // one or two points would make levels forever.
        if (entries <= 2 || samplesPerEntry > INT_MAX / 2)
            break;

        factor = 2;
        entries = entries / 2 + 1;
        samplesPerEntry *= 2;
    }
}

const SignalHistory::Level* SignalHistory::getLevel (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) levels.size()) ? levels[(size_t) index].get() : nullptr;
}

//==============================================================================
void SignalHistory::pushBlock (const float* samples, int numSamples, double startTime) noexcept
{
    const auto count = sequence.load (std::memory_order_relaxed);
    sequence.store (count + 1, std::memory_order_relaxed);

    const auto completed = ! levels.empty()
                        && levels.front()->pushBlock (samples, numSamples, startTime, secondsPerSample);
    now.store (startTime + juce::jmax (0, numSamples) * secondsPerSample, std::memory_order_release);

    sequence.store (count + 2, std::memory_order_release);

    if (completed)
        newData.store (true, std::memory_order_release);
}

bool SignalHistory::getMinMaxPoints (std::vector<MinMaxPoint>& points, double startTime, double endTime)
{
    const juce::ScopedLock sl (lock);

    if (levels.empty() || ! (endTime >= startTime))
        return false;

    // The coarsest level whose entries do not span more than one wanted point.
    const auto samplesPerPoint = std::floor ((endTime - startTime) * sampleRate / pointsPerRange + 0.5);
    const Level* level = levels.front().get();
    for (const auto& candidate : levels)
        if (candidate->samplesPerEntry <= samplesPerPoint)
            level = candidate.get();

    const auto capacity = level->capacity;
    const auto samplesPerEntry = level->samplesPerEntry;
    const auto secondsPerEntry = samplesPerEntry / sampleRate;

    for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
    {
        // The position of the ring and "now" as of one moment: no push may
        // begin or end between the two loads of the sequence count.
        const auto count = sequence.load (std::memory_order_acquire);
        if ((count & 1u) != 0)
        {
            std::this_thread::yield();
            continue;
        }

        const auto latest = level->latestTime.load (std::memory_order_acquire);
        const auto written = level->entriesWritten.load (std::memory_order_acquire);
        const auto nowTime = now.load (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) != count)
            continue;

        if (latest < 0.0)
            return false;

        // Entries back from the write position to each end of the range; ends
        // in the future are read as now, as nothing is stored there yet.
        const auto entriesBack = [&] (double t) { return (nowTime - std::min (t, nowTime)) * sampleRate / samplesPerEntry; };
        const auto back0 = entriesBack (startTime);
        const auto back1 = entriesBack (endTime);
        if (! (back0 < capacity + 1.0))
            return false;

        const auto first = (int) back0;
        const auto numPoints = first - (int) back1;
        auto index = (int) (written % capacity) - first;
        if (index < 0)
            index += capacity;
        const auto firstTime = latest - first * secondsPerEntry;

        scratch.resize ((size_t) numPoints);
        for (int i = 0; i < numPoints; ++i)
        {
            const auto minimum = level->minima[(size_t) index].load (std::memory_order_acquire);
            const auto maximum = level->maxima == nullptr
                                   ? minimum
                                   : std::max (level->maxima[(size_t) index].load (std::memory_order_acquire), minimum);
            scratch[(size_t) i] = { firstTime + i * secondsPerEntry, minimum, maximum };

            if (++index == capacity)
                index = 0;
        }

        // The oldest copied entry's slot is rewritten by the entry `capacity`
        // later, which may be in the making once the count reaches it. A
        // reader that saw any store of a newer entry sees at least the count
        // from before that entry (release/acquire), so this catches it.
        const auto oldestCopied = written - first;
        const auto untouched = level->entriesWritten.load (std::memory_order_relaxed) < oldestCopied + capacity
                            || sequence.load (std::memory_order_relaxed) == count;
        if (! untouched)
            continue;

        points.swap (scratch);
        return true;
    }

    return false;
}
} // namespace murl
