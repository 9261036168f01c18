#pragma once

#include "engine/kernels/synth/PolyBLEP.h"
#include "engine/voice/RenderMode.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace murl
{
/** The waveforms of the oscillator kernels: one output sample from the
    voice's `PolyBLEP` state, and the per-sample phase advance.

    Sine is a single-precision polynomial (no table, no library sine).
    Triangle and square are band-limited by two-sample polynomial corrections
    at their corners (PolyBLAMP) and edges (PolyBLEP), the falling ramp by one
    PolyBLEP at its jump. At and above a quarter of the sample rate the
    corrections would overlap, so triangle, square and ramp give the plain sine
    of the same phase there.

    A sample is taken from the phase and increment the previous sample left:
    the increment computed at sample i sets the correction width and the sine
    test of sample i + 1.

    Stateless functions; audio thread (any thread), allocation-free.
*/

/** sin(2 pi phase) within 1e-6, in single precision after the first product;
    phases 0, 0.25, 0.5 and 0.75 give 0, 1, -0 and -1 exactly. */
inline float fastSine (double phase) noexcept
{
    constexpr float c1 = 4.93479585647583f, c2 = 4.058461666107178f, c3 = 1.332154393196106f,
                    c4 = 0.22017371654510498f;

    // a = 2 x phase: sin(pi a) is cos(pi u) around the half-cycle centre a - k - 0.5.
    const auto a = (float) (phase * 6.283185307179586) * 0.31830987334251404f;
    auto k = (std::int32_t) a;
    if (std::signbit (a))
        --k;

    const auto u = (a - (float) k) - 0.5f;
    const auto x = u * u;
    const auto p = (((c4 * x - c3) * x + c2) * x - c1) * x + 1.0f;

    std::uint32_t bits;
    std::memcpy (&bits, &p, sizeof (bits));
    bits = (bits & 0x7fffffffu) | ((std::uint32_t) k << 31);
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

/** The correction that smooths an upward jump of 2 at t = 0 over one
    increment dt on each side: -(1 - t/dt)^2 just after it, ((t - 1)/dt + 1)^2
    just before the wrap, 0 elsewhere (t = dt and t = 1 - dt included). */
inline double polyBlep (double t, double dt) noexcept
{
    if (t < dt)
    {
        const auto r = t / dt;
        return (1.0 - r) * (r - 1.0);
    }
    if (t > 1.0 - dt)
    {
        const auto r = (t - 1.0) / dt + 1.0;
        return r * r;
    }
    return 0.0;
}

/** The integral of polyBlep: rounds a corner at t = 0 (used scaled by 4 dt). */
inline double polyBlamp (double t, double dt) noexcept
{
    if (t < dt)
    {
        const auto u = t / dt - 1.0;
        return (u * u) * (u * -0.3333333333333333);
    }
    if (t > 1.0 - dt)
    {
        const auto u = (t - 1.0) / dt + 1.0;
        return (u * u) * (u * 0.3333333333333333);
    }
    return 0.0;
}

namespace oscillator_detail
{
    /** x minus its integer part (truncation towards zero). */
    inline double fractionalPart (double x) noexcept { return x - std::trunc (x); }

    /** True when the increment is at or above a quarter of the sample rate. */
    inline bool aboveSineThreshold (const PolyBLEP& osc) noexcept
    {
        return osc.phaseIncrement * osc.sampleRate >= osc.sineThreshold;
    }
} // namespace oscillator_detail

/** Sine at every frequency (no fallback, no band limit). */
inline float sineOscillatorSample (const PolyBLEP& osc) noexcept { return fastSine (osc.phase); }

/** Triangle rising from 0 at phase 0 to +1 at 0.25, down to -1 at 0.75,
    corners rounded; the plain sine at and above the quarter rate. */
inline float triangleOscillatorSample (const PolyBLEP& osc) noexcept
{
    using namespace oscillator_detail;
    if (aboveSineThreshold (osc))
        return fastSine (osc.phase);

    const auto ph = osc.phase;
    const auto dt = osc.phaseIncrement;
    const auto t1 = fractionalPart (ph + 0.25);
    const auto t2 = fractionalPart (ph + 0.75);

    auto y = 4.0 * ph;
    if (y >= 3.0)
        y = y - 4.0;
    else if (y > 1.0)
        y = 2.0 - y;

    return (float) ((polyBlamp (t1, dt) - polyBlamp (t2, dt)) * dt * 4.0 + y);
}

/** Square of duty one half, +1 then -1, edges smoothed; the plain sine at and
    above the quarter rate. */
inline float squareOscillatorSample (const PolyBLEP& osc) noexcept
{
    using namespace oscillator_detail;
    if (aboveSineThreshold (osc))
        return fastSine (osc.phase);

    const auto ph = osc.phase;
    const auto dt = osc.phaseIncrement;
    const auto y = ph < 0.5 ? 1.0 : -1.0;
    const auto t2 = fractionalPart (ph + 0.5);
    return (float) ((polyBlep (ph, dt) - polyBlep (t2, dt)) + y);
}

/** Ramp falling from +1 to -1 over the cycle, its jump smoothed; the plain
    sine at and above the quarter rate. Phase 0 gives exactly 0. */
inline float rampOscillatorSample (const PolyBLEP& osc) noexcept
{
    using namespace oscillator_detail;
    if (aboveSineThreshold (osc))
        return fastSine (osc.phase);

    const auto t = fractionalPart (osc.phase);
    return (float) ((1.0 - 2.0 * t) + polyBlep (t, osc.phaseIncrement));
}

/** The source sample of oscillator render-mode word Mode (sine, triangle,
    square or ramp bit). */
template <std::int32_t Mode>
inline float oscillatorSample (const PolyBLEP& osc) noexcept
{
    if constexpr ((Mode & RenderMode::sine) != 0)
        return sineOscillatorSample (osc);
    else if constexpr ((Mode & RenderMode::triangle) != 0)
        return triangleOscillatorSample (osc);
    else if constexpr ((Mode & RenderMode::square) != 0)
        return squareOscillatorSample (osc);
    else
    {
        static_assert ((Mode & RenderMode::saw) != 0, "not an oscillator word");
        return rampOscillatorSample (osc);
    }
}

/** The phase step after a sample: the increment becomes pitchFactor x
    inverseSampleRate x baseFrequency (double, in this order), the phase moves
    on by it and keeps only its fractional part. */
inline void advanceOscillator (PolyBLEP& osc, float pitchFactor, double inverseSampleRate,
                               double baseFrequency) noexcept
{
    osc.phaseIncrement = (double) pitchFactor * inverseSampleRate * baseFrequency;
    osc.phase = oscillator_detail::fractionalPart (osc.phase + osc.phaseIncrement);
}
} // namespace murl
