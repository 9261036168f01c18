/*
 * Turns a block of samples, in place, into a gate signal of 1 while a transient lasts and 0
 * otherwise. The samples are squared, averaged and rooted into a level, and a follower that rises
 * slowly but falls fast trails that level. The ratio of the two opens and closes a latch, which
 * carries over between blocks along with the average and the follower. Hold time and sample rate
 * set both time constants.
 */
#include "dsp/analysis/TransientDetector.h"

#include <algorithm>
#include <cmath>

namespace murl
{
//============================================================================== EnvelopeFollower
void TransientDetector::EnvelopeFollower::setLengths (int attack, int release) noexcept
{
    if (attack == attackLength && release == releaseLength)
        return;

    attackLength = attack;
    releaseLength = release;
    // The remaining distance to the input falls to a tenth after `attack` samples.
    attackCoefficient = std::pow (0.1, 1.0 / (double) std::max (attack, 1));
    // With the input at 0, a state of 1 falls to 0.1, then 0.01 on successive samples.
    releaseCoefficient = 0.1;
}

void TransientDetector::EnvelopeFollower::process (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto x = std::abs ((double) samples[i]);
        const auto c = x > state ? attackCoefficient : releaseCoefficient;
        state = x + (state - x) * c;
        samples[i] = (float) state;
    }
}

//============================================================================== MovingAverage
static constexpr double fixedPointOne = 140737488355328.0; // 2^47

// The old average fades out linearly over n samples while new values fill the zeroed ring, so a
// length change causes no jump. n must be above 0.
void TransientDetector::MovingAverage::setLength (int n)
{
    if (n == (int) ring.size())
        return;

    ring.assign ((size_t) n, 0);
    fadeStep = sum / n;
    // Dropping the remainder makes n fade steps remove the old sum exactly: 1003 with n = 10
    // becomes 1000, in steps of 100.
    sum -= sum % n;
    fadeCount = n;
    position = 0;
    scale = fixedPointOne / n;
}

void TransientDetector::MovingAverage::process (float* samples, int n) noexcept
{
    const auto length = (int) ring.size();

    for (int i = 0; i < n; ++i)
    {
        // The same integer is added now and subtracted n samples later, so rounding errors never
        // build up in the sum.
        const auto q = (std::int64_t) ((double) samples[i] * scale);
        sum += q;

        if (fadeCount > 0)
        {
            --fadeCount;
            sum -= fadeStep;
        }
        else
        {
            sum -= ring[(size_t) position];
        }

        ring[(size_t) position] = q;

        if (++position == length)
            position = 0;

        samples[i] = (float) ((double) sum * 7.105427357601002e-15);
    }
}

// Stale ring entries may stay, because the restarted fade overwrites each one before it could be
// subtracted.
void TransientDetector::MovingAverage::clear() noexcept
{
    sum = 0;
    fadeStep = 0;
    fadeCount = (int) ring.size();
}

//============================================================================== TransientDetector
TransientDetector::TransientDetector()
{
    follower.setLengths (441, 0);
    average.setLength (441);
    scratch.resize ((size_t) blockSize);
}

void TransientDetector::prepare (double newSampleRate, int newBlockSize)
{
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
        follower.setLengths ((int) (attackMs * 0.001 * sampleRate), 0);
        average.setLength (std::max (1, (int) (holdMs * 0.001 * sampleRate)));
    }

    if (newBlockSize != blockSize)
    {
        blockSize = newBlockSize;
        scratch.resize ((size_t) blockSize);
    }

    latch = false;
    follower.clear();
    average.clear();
}

// Converts with the current sample rate, so prepare() must have set that first.
void TransientDetector::reserveForHoldTime (double maxHoldMs)
{
    average.reserve (std::max (1, (int) (maxHoldMs * 0.001 * sampleRate)) + 1);
}

void TransientDetector::update (double h, double sensitivityPercent) noexcept
{
    if (h != holdMs)
    {
        holdMs = h;
        average.setLength (std::max (1, (int) (h * 0.001 * sampleRate)));
    }

    if (h * 1.5 != attackMs)
    {
        attackMs = h * 1.5;
        follower.setLengths ((int) (h * 0.0015 * sampleRate), 0);
    }

    const auto s = sensitivityPercent * 0.01;
    const auto d = h * s * s;
    const auto db = 20.0 / d; // infinite for a hold or sensitivity of 0: never on

    if (db != thresholdDb)
    {
        thresholdDb = db;
        // This is 10^(1/d), and the lower closing ratio is 10^(0.2/d), which gives hysteresis. A
        // hold of 10 at 100 % gives d = 10: on at 1.259 (2 dB), off at 1.047 (0.4 dB).
        onRatio = (float) std::exp2 (3.3219280948874004 / d);
        offRatio = (float) std::exp2 (0.66438561897748 / d);
    }
}

void TransientDetector::detectTransients (float* x, int n) noexcept
{
    // Samples beyond the prepared block size stay untouched.
    n = std::min (n, (int) scratch.size());

    for (int i = 0; i < n; ++i)
        x[i] *= x[i];

    average.process (x, n);

    for (int i = 0; i < n; ++i)
        x[i] = std::sqrt (std::abs (x[i]));

    std::copy (x, x + n, scratch.data());
    follower.process (scratch.data(), n);

    for (int i = 0; i < n; ++i)
    {
        // A steady level brings the ratio back to 1, below offRatio, so the gate closes by itself.
        const auto r = x[i] / scratch[(size_t) i];

        // A ratio that is not a number (silence) never opens the gate and always closes it.
        if (! latch)
            latch = r >= onRatio;
        else
            latch = r > offRatio;

        x[i] = latch ? 1.0f : 0.0f;
    }
}
} // namespace murl
