#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace murl
{
/** Turns a level signal into a gate that opens where the short-term RMS rises
    fast above its own slowly following envelope: the detector's transient
    detection.

    The RMS is a running mean of the energy over the hold time (exact, in 64-bit
    fixed point, so long windows never drift); the envelope follows it with an
    attack of 1.5 hold times and an almost immediate release. The gate opens at
    a rise of 20 / d dB with d = hold x (sensitivity / 100)^2 and closes below
    a fifth of that.

    Threads: prepare() and setLength changes that grow storage off the audio
    thread; update() and detectTransients() on the audio thread, allocation-free
    as long as the hold time's window fits the prepared maximum.
*/
class TransientDetector
{
public:
    /** Follows |x| with separate attack and release (release length always 0 here). */
    class EnvelopeFollower
    {
    public:
        void setLengths (int attack, int release) noexcept;
        void process (float* samples, int n) noexcept;
        void clear() noexcept { state = 0.0; }

    private:
        int attackLength = -1, releaseLength = -1;
        double attackCoefficient = 0.0, releaseCoefficient = 0.1, state = 0.0;
    };

    /** An exact running mean over a ring of fixed-point values; a new length
        lets the old content leave the sum in equal steps. */
    class MovingAverage
    {
    public:
        /** Reserves room for windows up to `maxLength` (off the audio thread). */
        void reserve (int maxLength) { ring.reserve ((std::size_t) maxLength); }
        /** Changes the window; allocates only beyond the reserved room. */
        void setLength (int n);
        void process (float* samples, int n) noexcept;
        /** Starts empty at the current length. */
        void clear() noexcept;
        int getLength() const noexcept { return (int) ring.size(); }

    private:
        std::vector<std::int64_t> ring;
        std::int64_t sum = 0, fadeStep = 0;
        double scale = 0.0;
        int position = 0, fadeCount = 0;
    };

    TransientDetector();

    /** Stores the rate and block size (resizing the scratch) and empties the
        state. Off the audio thread. */
    void prepare (double sampleRate, int blockSize);

    /** Reserves the moving average for hold times up to `maxHoldMs` at the
        prepared rate. Off the audio thread. */
    void reserveForHoldTime (double maxHoldMs);

    /** Brings the coefficients up to date for hold time `holdMs` (>= 0) and
        sensitivity `sensitivityPercent`. Audio thread. */
    void update (double holdMs, double sensitivityPercent) noexcept;

    /** Turns n samples (n <= the prepared block size) into a gate of 0 and 1. Audio thread. */
    void detectTransients (float* x, int n) noexcept;

    float getOnRatio() const noexcept  { return onRatio; }
    float getOffRatio() const noexcept { return offRatio; }

private:
    EnvelopeFollower follower;
    MovingAverage average;
    std::vector<float> scratch;
    double sampleRate = 44100.0;
    int blockSize = 1024;
    double attackMs = 10.0, thresholdDb = 6.02, holdMs = 10.0;
    bool latch = false;
    float onRatio = 2.0f, offRatio = 1.1f;
};
} // namespace murl
