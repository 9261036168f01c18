#pragma once

#include "engine/kernels/SampleInterpolation.h"
#include "engine/voice/VoiceRenderContext.h"

#include <cmath>
#include <cstdint>

namespace murl
{
/** How a live-input voice reads the workspace's live-input rings.

    A voice replays the input along its own time line (stream seconds), 2 ms
    behind it, never past the newest input it may read and never more than
    2 s behind the current time. Each output sample turns its read time into a
    place relative to the rings' write head (whole offset and fraction) and
    interpolates there over the real input samples around it: twelve nodes
    where six or more samples follow, fewer next to the write head, the sample
    itself when none follows, 0 at or past the head and for entries not
    written since the rings were last reset. A cut fades the replay to -60 dB
    over the last 2 ms of read time before the cut and holds it there.

    Stateless functions; audio thread, allocation-free.
*/

/** Seconds the replay runs behind the voice's time line, and the length of the cut fade. */
inline constexpr double liveInputLag = 0.002;
/** Seconds: the furthest the replay may fall behind the current time. */
inline constexpr double liveInputMaxDelay = 2.0;

/** The read time of one output sample (stream seconds). `now` is the sample's
    stream time, `target` the voice's position on its time line minus the lag.
    The newest readable input is `now`, or two sample periods earlier when the
    input came without latency; the oldest is now - 2 s. A NaN target reads the
    oldest input. */
inline double liveInputReadTime (double now, double target, double samplePeriod, bool inputHasLatency) noexcept
{
    const auto latest = inputHasLatency ? now : now - 2.0 * samplePeriod;
    if (target > latest)
        return latest;
    const auto earliest = now - liveInputMaxDelay;
    return target > earliest ? target : earliest;
}

/** Where a read time lies in the live-input rings. */
struct LiveInputReadPoint
{
    /** Entries from the ring's write position to node p[0] (negative: behind it). */
    std::int32_t offset = 0;
    /** 0 <= fraction < 1: from p[0] towards p[1]. */
    float fraction = 0.0f;
    /** Real input samples after p[0] (before the write head): -offset - 1. */
    std::int32_t available = -1;
};

/** The ring place of `readTime`: the samples from the rings' end time
    (`liveInputEndTime`) at `sampleRate`, moved forward by the voice's start
    delay and back by the input's latency. A fraction that rounds to 1 in single
    precision reads the next sample exactly. A place further than a billion
    samples from the head (or NaN) reads nothing: offset and fraction 0, which
    lies at the head. */
inline LiveInputReadPoint liveInputReadPoint (double readTime, double endTime, double sampleRate,
                                              std::int32_t startDelay, std::int32_t latency) noexcept
{
    const auto g = (readTime - endTime) * sampleRate;
    if (! (g > -1.0e9 && g < 1.0e9))
        return {};

    auto base = std::floor (g);
    auto fraction = (float) (g - base);
    if (fraction >= 1.0f)
    {
        base += 1.0;
        fraction = 0.0f;
    }

    const auto offset = (std::int32_t) base + startDelay - latency;
    return { offset, fraction, -offset - 1 };
}

/** The input of `ring` at `point`: the nodes before the write head are
    gathered into a zeroed window of twelve (entries not written since the
    last reset read as 0) and interpolated as far as real samples reach. */
inline float readLiveInput (const VoiceRenderContext::LiveInputRing& ring, const LiveInputReadPoint& point) noexcept
{
    float window[12] = {};
    auto real = 5 - point.offset;
    real = real < 0 ? 0 : (real > 12 ? 12 : real);

    const auto first = ring.writePosition + point.offset - 5;
    for (int j = 0; j < real; ++j)
    {
        const auto index = (first + j) & ring.mask;
        if (index < ring.filled)
            window[j] = ring.data[(size_t) index];
    }

    return interpolateBarycentricLimited (window + 5, point.fraction, point.available);
}

/** The gain of the cut fade at `readTime` for a voice cut at `cutTime`
    (0 = not cut): 1 until cutTime - 2 ms, then 1000^-x with x rising linearly
    from 0 to 1 over those 2 ms, 0.001 after. */
inline float liveInputCutGain (double readTime, double cutTime) noexcept
{
    const auto fadeStart = cutTime - liveInputLag;
    if (cutTime == 0.0 || ! (readTime > fadeStart))
        return 1.0f;

    constexpr float perSecond = 1.0f / (float) liveInputLag;
    const auto x = (float) (readTime - fadeStart) * perSecond;
    if (x >= 1.0f)
        return 0.001f; // 1000^-1, held after the cut without a pow per sample
    return (float) std::pow (1000.0, -(double) x);
}
} // namespace murl
