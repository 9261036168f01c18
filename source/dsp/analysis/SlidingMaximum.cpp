#include "dsp/analysis/SlidingMaximum.h"

#include <immintrin.h>

namespace murl
{
namespace
{
#define DRUMVEX3_HOLD_KERNEL __attribute__ ((target ("avx2"), always_inline))

    // std::max (newer, older) in a running maximum keeps the newer value on a
    // tie and _mm256_max_ps (older, newer) does too; std::max (older, newer)
    // in a suffix maximum keeps the older one, as _mm256_max_ps (newer, older).
    // So every step below puts its operands in the order the per-sample step's
    // roles give.

    /** Lane j becomes the maximum of lanes 0..j, each step as
        _mm256_max_ps (lower lanes, higher lanes); a lane with nothing below
        it takes the maximum of itself and itself, which is itself. */
    DRUMVEX3_HOLD_KERNEL inline __m256 scanLanes (__m256 v) noexcept
    {
        v = _mm256_max_ps (_mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6)), v);
        v = _mm256_max_ps (_mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (0, 1, 0, 1, 2, 3, 4, 5)), v);
        return _mm256_max_ps (_mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (0, 1, 2, 3, 0, 1, 2, 3)), v);
    }

    DRUMVEX3_HOLD_KERNEL inline __m256 lastLane (__m256 v) noexcept
    {
        return _mm256_permutevar8x32_ps (v, _mm256_set1_epi32 (7));
    }

    DRUMVEX3_HOLD_KERNEL inline __m256 reversed (__m256 v) noexcept
    {
        return _mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0));
    }

    /** The index of the last not-a-number among the n samples, or -1. */
    __attribute__ ((target ("avx2"))) int findLastUnordered (const float* samples, int n) noexcept
    {
        int i = 0, last = -1;
        for (; i + 8 <= n; i += 8)
        {
            const auto v = _mm256_loadu_ps (samples + i);
            if (const auto mask = _mm256_movemask_ps (_mm256_cmp_ps (v, v, _CMP_UNORD_Q)))
                last = i + 31 - __builtin_clz ((unsigned) mask);
        }
        for (; i < n; ++i)
            if (samples[i] != samples[i])
                last = i;
        return last;
    }
} // namespace

struct SlidingMaximum::Stacks
{
    float* incoming;
    float* outgoing;
    int numIncoming, numOutgoing;
    float incomingMaximum;

    int size() const noexcept { return numIncoming + numOutgoing; }

    void push (float x) noexcept
    {
        incomingMaximum = numIncoming == 0 ? x : std::max (x, incomingMaximum);
        incoming[numIncoming++] = x;
    }

    float currentMaximum() const noexcept
    {
        if (numIncoming == 0)
            return numOutgoing == 0 ? 0.0f : outgoing[numOutgoing - 1];
        if (numOutgoing == 0)
            return incomingMaximum;
        return std::max (incomingMaximum, outgoing[numOutgoing - 1]);
    }

    // Where the processor has AVX2 the work of a run goes eight samples at a
    // time (the functions below, called once a run); the samples left over
    // go one at a time after them.
    enum class Older { none, top, entries };

    /** Pushes eight samples at a time while at least eight are left, writing
        each one's result _mm256_max_ps (older, its incoming maximum) with the
        older maximum `older` names: none, the fixed outgoing top, or the
        outgoing entries from the top down (those are used up). Returns the
        samples done. */
    template <Older older>
    DRUMVEX3_HOLD_KERNEL int pushEights (float* samples, int count) noexcept
    {
        if (count < 8)
            return 0;
        const auto first = numIncoming;
        auto* const stored = incoming + first;
        const auto* const entries = outgoing + numOutgoing - 8;
        const auto top = _mm256_set1_ps (numOutgoing > 0 ? outgoing[numOutgoing - 1] : 0.0f);
        auto carry = _mm256_set1_ps (incomingMaximum);
        int j = 0;
        for (; j + 8 <= count; j += 8)
        {
            const auto x = _mm256_loadu_ps (samples + j);
            _mm256_storeu_ps (stored + j, x);
            const auto scanned = scanLanes (x);
            // The first value of an empty stack is its own maximum.
            const auto running = first + j == 0 ? scanned : _mm256_max_ps (carry, scanned);
            carry = lastLane (running);
            if constexpr (older == Older::none)
                _mm256_storeu_ps (samples + j, running);
            else if constexpr (older == Older::top)
                _mm256_storeu_ps (samples + j, _mm256_max_ps (top, running));
            else
                _mm256_storeu_ps (samples + j, _mm256_max_ps (reversed (_mm256_loadu_ps (entries - j)), running));
        }
        numIncoming += j;
        incomingMaximum = _mm256_cvtss_f32 (carry);
        if constexpr (older == Older::entries)
            numOutgoing -= j;
        return j;
    }

    __attribute__ ((target ("avx2"))) int fillEights (float* samples, int count) noexcept
    {
        return numOutgoing == 0 ? pushEights<Older::none> (samples, count) : pushEights<Older::top> (samples, count);
    }

    __attribute__ ((target ("avx2"))) int drainEights (float* samples, int count) noexcept
    {
        return pushEights<Older::entries> (samples, count);
    }

    /** Moves the newest incoming values over eight at a time (lane 0 the
        newest of each eight) while at least eight are left; returns the
        suffix maximum so far. */
    __attribute__ ((target ("avx2"))) float moveOverEights() noexcept
    {
        auto carry = _mm256_setzero_ps();
        for (; numOutgoing + 8 <= numIncoming; numOutgoing += 8)
        {
            const auto scanned = scanLanes (reversed (_mm256_loadu_ps (incoming + numIncoming - numOutgoing - 8)));
            const auto suffix = numOutgoing == 0 ? scanned : _mm256_max_ps (carry, scanned);
            _mm256_storeu_ps (outgoing + numOutgoing, suffix);
            carry = lastLane (suffix);
        }
        return _mm256_cvtss_f32 (carry);
    }

    /** Pushes `count` samples while the window grows: each result is the
        current maximum. */
    template <bool wide>
    void fill (float* samples, int count) noexcept
    {
        int i = 0;
        if constexpr (wide)
            i = fillEights (samples, count);
        for (; i < count; ++i)
        {
            push (samples[i]);
            samples[i] = currentMaximum();
        }
    }

    /** Pushes `count` samples (at most the outgoing entries) while the
        window is full: each result is the current maximum, then the oldest
        value leaves. */
    template <bool wide>
    void drain (float* samples, int count) noexcept
    {
        int i = 0;
        if constexpr (wide)
            i = drainEights (samples, count);
        for (; i < count; ++i)
        {
            push (samples[i]);
            samples[i] = currentMaximum();
            --numOutgoing;
        }
    }

    template <bool wide>
    void popOldest() noexcept
    {
        if (numOutgoing == 0)
            moveOver<wide>();
        if (numOutgoing > 0)
            --numOutgoing;
    }

    // Only while the outgoing stack is empty. The newest value goes first, so
    // the top ends as the oldest value carrying the maximum of them all.
    template <bool wide>
    void moveOver() noexcept
    {
        auto running = 0.0f;
        if constexpr (wide)
            running = moveOverEights();
        for (int k = numIncoming - numOutgoing; --k >= 0;)
        {
            const auto x = incoming[k];
            running = numOutgoing == 0 ? x : std::max (x, running);
            outgoing[numOutgoing++] = running;
        }
        numIncoming = 0;
    }

    /** One block of a window W > 0: the values beyond W leave, the window
        fills up to W, then every sample is a push and a pop. */
    template <bool wide>
    void run (float* samples, int n, int window) noexcept
    {
        auto held = size();
        for (; held > window; --held)
            popOldest<wide>();

        const auto filling = std::min (window - held, n);
        fill<wide> (samples, filling);

        for (int i = filling; i < n;)
        {
            if (numOutgoing == 0)
                moveOver<wide>();
            const auto count = std::min (numOutgoing, n - i);
            drain<wide> (samples + i, count);
            i += count;
        }
    }
};

void SlidingMaximum::process (float* samples, int n, int window) noexcept
{
    window = std::min (window, (int) incoming.size() - 1);
    if (n <= 0 || window <= 0)
        return;

    // The stacks' state lives in a local for the loop: stored in the
    // object, every sample written back through `samples` (a float that
    // could be `incomingMaximum`) would make the compiler reload it.
    Stacks stacks { incoming.data(), outgoing.data(), numIncoming, numOutgoing, incomingMaximum };

    if (__builtin_cpu_supports ("avx2"))
    {
        const auto lastUnordered = findLastUnordered (samples, n);
        const auto wide = lastUnordered < 0 && valuesSinceUnordered >= size();
        valuesSinceUnordered = lastUnordered < 0 ? std::min (valuesSinceUnordered, (int) incoming.size() - n) + n
                                                 : n - 1 - lastUnordered;
        if (wide)
            stacks.run<true> (samples, n, window);
        else
            stacks.run<false> (samples, n, window);
    }
    else
    {
        stacks.run<false> (samples, n, window);
    }

    numIncoming = stacks.numIncoming;
    numOutgoing = stacks.numOutgoing;
    incomingMaximum = stacks.incomingMaximum;
}
} // namespace murl
