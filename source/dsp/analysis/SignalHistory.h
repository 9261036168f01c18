#pragma once

#include "dsp/analysis/MinMaxPoint.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace murl
{
/**
    The last seconds of a signal at several resolutions, as minimum/maximum
    pairs, so that a display can draw any visible time range with about one
    pair per screen column without touching raw samples.

    The finest level holds one pair per e input samples (e chosen so that the
    shortest range gives the wanted number of points); every coarser level
    pairs up two entries of the level below. Levels are made while a level
    still holds at least one screen's worth of points.

    Threads: pushBlock() on the audio thread; getMinMaxPoints() and the
    new-data flag on the message thread; prepare() where the host prepares,
    never while pushBlock() may run. The audio side takes no lock: it brackets
    each push with a sequence count, so a query reads the ring position and
    "now" as of one moment, and after copying it checks from the count of
    entries written that none of the copied entries was overwritten
    meanwhile; if one was, it reads again.
*/
class SignalHistory
{
public:
    //==============================================================================
    /** One resolution: rings of minima and maxima, one entry per
        samples-per-entry input samples. */
    class Level
    {
    public:
        /** A level of `capacity` zeroed entries, each made of `factor` input
            units (samples on the finest level, entries of the finer level
            above it) and covering samplesPerEntry input samples. A level of
            one sample per entry keeps no separate maximum ring. */
        Level (int capacity, int factor, int samplesPerEntry);

        /** Audio thread. Takes a block of samples (finest level only); the
            entry completed by sample i is stamped startTime + (i + 1) x
            secondsPerSample. An entry may be filled across several blocks.
            True when at least one entry was completed. */
        bool pushBlock (const float* block, int numSamples, double startTime, double secondsPerSample) noexcept;

        /** Audio thread. Takes one completed entry of the finer level; true
            when this completed an entry here. */
        bool pushMinMax (float minimum, float maximum, double time) noexcept;

        int getCapacity() const noexcept { return capacity; }
        int getFactor() const noexcept { return factor; }
        int getSamplesPerEntry() const noexcept { return samplesPerEntry; }
        /** Where the next entry goes. */
        int getWriteIndex() const noexcept;
        /** The time stamp of the latest completed entry; -1 before the first. */
        double getLatestTime() const noexcept { return latestTime.load (std::memory_order_acquire); }
        /** The stored pair of an entry (0 .. capacity - 1); the maximum is
            never below the minimum. */
        float getMinimum (int index) const noexcept;
        float getMaximum (int index) const noexcept;
        /** The next coarser level, or nullptr. */
        const Level* getNextLevel() const noexcept { return next; }

    private:
        friend class SignalHistory;

        void completeEntry (double time) noexcept;

        const int capacity, factor, samplesPerEntry;
        std::unique_ptr<std::atomic<float>[]> minima, maxima; // maxima is null for one sample per entry
        int writeIndex = 0;
        std::atomic<std::int64_t> entriesWritten { 0 }; // tells a reader which entries were overwritten meanwhile
        std::atomic<double> latestTime { -1.0 };
        float runningMinimum = 1.0e8f, runningMaximum = -1.0e8f;
        int countdown;
        Level* next = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Level)
    };

    //==============================================================================
    /** Empty: no levels until prepare(). */
    SignalHistory();
    ~SignalHistory();

    /** Rebuilds (and empties) all levels for historyLength seconds, a
        shortest display range of shortestRange seconds drawn with
        pointsPerRange points, at the given sample rate (at least 1000 Hz is
        used). Allocates. Never while pushBlock() may run. */
    void prepare (float historyLength, float shortestRange, double sampleRate, int pointsPerRange);

    /** Audio thread. Pushes a block starting at startTime (seconds on the
        audio time axis) into the finest level, sets the new-data flag when an
        entry was completed and moves "now" to the end of the block. */
    void pushBlock (const float* samples, int numSamples, double startTime) noexcept;

    /** Message thread. Fills points with the pairs of the coarsest level whose
        entries span no more than one wanted point of the range
        startTime .. endTime (the finest level when none does), oldest first,
        each stamped with the start of its span. A range end later than "now"
        is read as "now".

        Returns false and leaves points unchanged when there is no level, the
        chosen level has no entry yet, the range starts further back than that
        level's ring holds or ends before it starts, or the audio thread kept
        overwriting it while it was read. */
    bool getMinMaxPoints (std::vector<MinMaxPoint>& points, double startTime, double endTime);

    /** Message thread. True when a push completed an entry since the last call; clears the flag. */
    bool readAndClearNewDataFlag() noexcept { return newData.exchange (false, std::memory_order_acquire); }

    /** The audio time at the end of the last pushed block, in seconds. */
    double getNow() const noexcept { return now.load (std::memory_order_acquire); }

    double getSampleRate() const noexcept { return sampleRate; }
    float getHistoryLength() const noexcept { return historyLength; }
    float getShortestRange() const noexcept { return shortestRange; }
    int getPointsPerRange() const noexcept { return pointsPerRange; }

    /** The levels, finest first. Not while prepare() runs. */
    int getNumLevels() const noexcept { return (int) levels.size(); }
    const Level* getLevel (int index) const noexcept;

private:
    juce::CriticalSection lock; // held by prepare() and queries; never by the audio thread

    double sampleRate = 44100.0, secondsPerSample = 1.0 / 44100.0;
    float historyLength = 0.0f, shortestRange = 0.0f;
    int pointsPerRange = 0;
    std::vector<std::unique_ptr<Level>> levels;

    std::atomic<std::uint32_t> sequence { 0 }; // odd while the audio thread writes
    std::atomic<double> now { 0.0 };
    std::atomic<bool> newData { false };

    std::vector<MinMaxPoint> scratch; // a query's result until it is known to be whole

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalHistory)
};
} // namespace murl
