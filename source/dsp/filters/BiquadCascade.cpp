#include "dsp/filters/BiquadCascade.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <type_traits>
#include <utility>

#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
 #define DRUMVEX3_WIDE_BIQUADS 1
#else
 #define DRUMVEX3_WIDE_BIQUADS 0
#endif

namespace murl
{
namespace
{
// Stages are run in groups of up to this many. Within a group the schedule is
// skewed: in step t, stage g takes sample t - g, fed by what stage g - 1
// produced in step t - 1. The stages of one step are then independent, so the
// processor overlaps their recurrences instead of waiting on one stage's
// feedback latency; and each stage still sees exactly the input sequence it
// would see when run over the whole block on its own.
constexpr int maxGroupSize = 4;

enum StateSlot
{
    x1Slot,
    x2Slot,
    y1Slot,
    y2Slot,
    numStateSlots
};

struct GroupMember
{
    BiquadCoefficients* current;
    const BiquadCoefficients* increment;
    double* state; // channel 0; channel c at state + c, slot k at state + k * stride
    int stride;    // the owning cascade's channel count
};

//==============================================================================
// One channel in a double.
struct MonoLanes
{
    using Value = double;

    static Value splat (double v) noexcept { return v; }
    static Value add (Value a, Value b) noexcept { return a + b; }
    static Value sub (Value a, Value b) noexcept { return a - b; }
    static Value mul (Value a, Value b) noexcept { return a * b; }
    static double first (Value v) noexcept { return v; }
    static Value loadState (const double* p) noexcept { return *p; }
    static void storeState (double* p, Value v) noexcept { *p = v; }

    template <typename Sample>
    static Value read (Sample* const* io, int i) noexcept { return (double) io[0][i]; }

    template <typename Sample>
    static void write (Sample* const* io, int i, Value v) noexcept { io[0][i] = (Sample) v; }

    // What the next stage reads: a float buffer holds each stage's output
    // rounded to float between stages. Spelled with the SSE conversions: g++ 12
    // at -O3 vectorised a plain (double) (float) cast in this kernel into code
    // whose results differed from the stage-by-stage ones.
    template <typename Sample>
    static Value throughBuffer (Value v) noexcept
    {
        if constexpr (std::is_same_v<Sample, float>)
            return _mm_cvtsd_f64 (_mm_cvtss_sd (_mm_setzero_pd(), _mm_cvtsd_ss (_mm_setzero_ps(), _mm_set_sd (v))));
        else
            return v;
    }
};

// Two channels side by side in the halves of one register of doubles. Every
// operation is the mono one applied to both halves, so both channels give
// exactly the samples the mono path gives.
struct StereoLanes
{
    using Value = __m128d;

    static Value splat (double v) noexcept { return _mm_set1_pd (v); }
    static Value add (Value a, Value b) noexcept { return _mm_add_pd (a, b); }
    static Value sub (Value a, Value b) noexcept { return _mm_sub_pd (a, b); }
    static Value mul (Value a, Value b) noexcept { return _mm_mul_pd (a, b); }
    static double first (Value v) noexcept { return _mm_cvtsd_f64 (v); }
    static Value loadState (const double* p) noexcept { return _mm_loadu_pd (p); }
    static void storeState (double* p, Value v) noexcept { _mm_storeu_pd (p, v); }

    static Value read (double* const* io, int i) noexcept { return _mm_loadh_pd (_mm_load_sd (io[0] + i), io[1] + i); }

    static Value read (float* const* io, int i) noexcept
    {
        return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (io[0] + i), _mm_load_ss (io[1] + i)));
    }

    static void write (double* const* io, int i, Value v) noexcept
    {
        _mm_store_sd (io[0] + i, v);
        _mm_storeh_pd (io[1] + i, v);
    }

    static void write (float* const* io, int i, Value v) noexcept
    {
        const auto f = _mm_cvtpd_ps (v);
        _mm_store_ss (io[0] + i, f);
        _mm_store_ss (io[1] + i, _mm_shuffle_ps (f, f, 1));
    }

    template <typename Sample>
    static Value throughBuffer (Value v) noexcept
    {
        if constexpr (std::is_same_v<Sample, float>)
            return _mm_cvtps_pd (_mm_cvtpd_ps (v));
        else
            return v;
    }
};

// The wide kernels' vector types exist only inside code compiled for their
// instruction set (their helpers, this one included, are always inlined), so
// no call passes them between code of different sets, which is what the ABI
// warning is about. GCC gives some of these warnings only after the whole
// unit, at its last line: the pragma holds to the end of the file, which is
// therefore compiled as a unit of its own (plugin/CMakeLists.txt).
#pragma GCC diagnostic ignored "-Wpsabi"

//==============================================================================
// One stage's output in every lane type, summed as
// ((b0 x + b1 x1) + (b2 x2 - a2 y2)) - a1 y1: the stage's own previous output
// y1 enters last, so a sample waits on the one before it for a multiply and
// a subtraction only; everything else is ready a step ahead.
template <typename L, typename V>
[[gnu::always_inline]] inline V stageOutput (V x, V x1, V x2, V y1, V y2, V b0, V b1, V b2, V a1, V a2) noexcept
{
    return L::sub (L::add (L::add (L::mul (b0, x), L::mul (b1, x1)), L::sub (L::mul (b2, x2), L::mul (a2, y2))),
                   L::mul (a1, y1));
}

//==============================================================================
// A group of G stages over `numSamples` samples of one lane set (a channel or
// a channel pair).
template <typename Lanes, typename Sample, bool ramping, size_t G>
void runGroupOn (const GroupMember* group, int channel, Sample* const* io, int numSamples,
                 BiquadCoefficients* advanced) noexcept
{
    using L = Lanes;
    using V = typename Lanes::Value;

    V a1[G], a2[G], b0[G], b1[G], b2[G];
    V da1[G], da2[G], db0[G], db1[G], db2[G];
    V x1[G], x2[G], y1[G], y2[G];
    V carry[G]; // what each stage produced in the previous step

#pragma GCC unroll 4
    for (size_t g = 0; g < G; ++g)
    {
        const auto& c = *group[g].current;
        a1[g] = L::splat (c.a1), a2[g] = L::splat (c.a2), b0[g] = L::splat (c.b0), b1[g] = L::splat (c.b1), b2[g] = L::splat (c.b2);

        if constexpr (ramping)
        {
            const auto& d = *group[g].increment;
            da1[g] = L::splat (d.a1), da2[g] = L::splat (d.a2);
            db0[g] = L::splat (d.b0), db1[g] = L::splat (d.b1), db2[g] = L::splat (d.b2);
        }

        const auto* s = group[g].state + channel;
        const auto stride = group[g].stride;
        x1[g] = L::loadState (s + x1Slot * stride), x2[g] = L::loadState (s + x2Slot * stride);
        y1[g] = L::loadState (s + y1Slot * stride), y2[g] = L::loadState (s + y2Slot * stride);
        carry[g] = L::splat (0.0);
    }

    const auto stageStep = [&]<size_t g, bool allActive> (int t, V (&next)[G]) noexcept
    {
        const auto n = t - (int) g;

        if (! allActive && (n < 0 || n >= numSamples))
            return;

        V x;
        if constexpr (g == 0)
            x = L::read (io, t);
        else
            x = carry[g - 1];

        const auto y = stageOutput<L> (x, x1[g], x2[g], y1[g], y2[g], b0[g], b1[g], b2[g], a1[g], a2[g]);
        x2[g] = x1[g], x1[g] = x, y2[g] = y1[g], y1[g] = y;

        if constexpr (ramping)
        {
            a1[g] = L::add (a1[g], da1[g]), a2[g] = L::add (a2[g], da2[g]);
            b0[g] = L::add (b0[g], db0[g]), b1[g] = L::add (b1[g], db1[g]), b2[g] = L::add (b2[g], db2[g]);
        }

        if constexpr (g == G - 1)
            L::write (io, n, y);
        else
            next[g] = L::template throughBuffer<Sample> (y);
    };

    const auto step = [&]<bool allActive> (int t) noexcept
    {
        V next[G];

        [&]<size_t... g> (std::index_sequence<g...>)
        {
            ((next[g] = carry[g]), ...);
            (stageStep.template operator()<g, allActive> (t, next), ...);
            ((carry[g] = next[g]), ...);
        }(std::make_index_sequence<G>());
    };

    // Filling the skew, the full steps, and draining it.
    const auto lag = (int) G - 1;
    const auto total = numSamples + lag;
    int t = 0;

    for (; t < std::min (lag, total); ++t)
        step.template operator()<false> (t);

    for (; t < numSamples; ++t)
        step.template operator()<true> (t);

    for (; t < total; ++t)
        step.template operator()<false> (t);

#pragma GCC unroll 4
    for (size_t g = 0; g < G; ++g)
    {
        auto* s = group[g].state + channel;
        const auto stride = group[g].stride;
        L::storeState (s + x1Slot * stride, x1[g]), L::storeState (s + x2Slot * stride, x2[g]);
        L::storeState (s + y1Slot * stride, y1[g]), L::storeState (s + y2Slot * stride, y2[g]);

        if constexpr (ramping)
            advanced[g] = { L::first (a1[g]), L::first (a2[g]), L::first (b0[g]), L::first (b1[g]), L::first (b2[g]) };
    }
}

template <typename Sample, bool ramping, size_t G>
void runGroupOf (const GroupMember* group, Sample* const* channels, int numChannels, int start, int length,
                 BiquadCoefficients* advanced) noexcept
{
    int c = 0;

    for (; c + 1 < numChannels; c += 2)
    {
        Sample* const pair[] = { channels[c] + start, channels[c + 1] + start };
        runGroupOn<StereoLanes, Sample, ramping, G> (group, c, pair, length, advanced);
    }

    if (c < numChannels)
    {
        Sample* const single[] = { channels[c] + start };
        runGroupOn<MonoLanes, Sample, ramping, G> (group, c, single, length, advanced);
    }
}

template <typename Sample, bool ramping>
void runGroup (const GroupMember* group, int size, Sample* const* channels, int numChannels, int start,
               int length) noexcept
{
    // Every channel starts from the same coefficients; the ramp's advance is
    // stored once all channels are done.
    BiquadCoefficients advanced[maxGroupSize];

    switch (size)
    {
        case 1:  runGroupOf<Sample, ramping, 1> (group, channels, numChannels, start, length, advanced); break;
        case 2:  runGroupOf<Sample, ramping, 2> (group, channels, numChannels, start, length, advanced); break;
        case 3:  runGroupOf<Sample, ramping, 3> (group, channels, numChannels, start, length, advanced); break;
        default: runGroupOf<Sample, ramping, 4> (group, channels, numChannels, start, length, advanced); break;
    }

    if constexpr (ramping)
        for (int g = 0; g < size; ++g)
            *group[g].current = advanced[g];
}

//==============================================================================
// Steady stages of one channel across the lanes of wide registers (one of
// eight with AVX-512, two of four with AVX2): lane g runs stage g of the group. In step t
// lane g takes sample t - wideSkew * g, fed by what lane g - 1 produced
// wideSkew steps before, so the rounding to the buffer's precision and the
// move across lanes have that many steps to finish while each lane waits on
// its own feedback only. Every lane does the scalar kernel's operations in the
// same order (no fused multiply-add), so each stage gives exactly the samples
// it gives there. A lane that has no sample in a step (the skew filling and
// draining) keeps its state.
//
// The kernel is written once in the compiler's vector types; each register
// width is compiled for its own instruction set and chosen when the program
// starts.
constexpr int maxWideLanes = 8;
constexpr int wideSkew = 4;

// Pass-through stages a wide group tracks besides its lanes.
constexpr int maxWideNeutrals = 16;

// A pass-through stage inside a wide group takes no lane: it hands on its
// input unchanged, so the lane after it (`lane`) sees exactly its input and
// its state follows from that lane's.
struct NeutralMember
{
    double* state;
    int stride, lane;
};

#if DRUMVEX3_WIDE_BIQUADS
// The kernel's body is compiled for AVX2 (which AVX-512 includes) and always
// inlined into the entry point of its width, which fixes the instruction set.
 #define DRUMVEX3_WIDE_KERNEL __attribute__ ((target ("avx2"), always_inline))

template <int N>
struct WideVectors;

template <>
struct WideVectors<4>
{
    typedef double Value __attribute__ ((vector_size (32)));
    typedef long long Index __attribute__ ((vector_size (32)));
    typedef float Rounded __attribute__ ((vector_size (16)));
};

template <>
struct WideVectors<8>
{
    typedef double Value __attribute__ ((vector_size (64)));
    typedef long long Index __attribute__ ((vector_size (64)));
    typedef float Rounded __attribute__ ((vector_size (32)));
};

template <int N>
struct WideLanes
{
    using Value = typename WideVectors<N>::Value;
    using Index = typename WideVectors<N>::Index;
    using Rounded = typename WideVectors<N>::Rounded;

    [[gnu::always_inline]] static Value add (Value a, Value b) noexcept { return a + b; }
    [[gnu::always_inline]] static Value sub (Value a, Value b) noexcept { return a - b; }
    [[gnu::always_inline]] static Value mul (Value a, Value b) noexcept { return a * b; }

    // Every lane moves up by one; `first` enters lane 0.
    DRUMVEX3_WIDE_KERNEL static Value shiftIn (Value v, double first) noexcept
    {
        return carryIn (v, first - Value {});
    }

    // Every lane moves up by one; the last lane of `before` enters lane 0.
    DRUMVEX3_WIDE_KERNEL static Value carryIn (Value v, Value before) noexcept
    {
        if constexpr (N == 4)
            return __builtin_shufflevector (v, before, 7, 0, 1, 2);
        else
            return __builtin_shufflevector (v, before, 15, 0, 1, 2, 3, 4, 5, 6);
    }

    // The shared stage step, reached through references: clang refuses a call
    // that passes a wide vector by value between code compiled for its
    // instruction set and code that is not, even one always inlined.
    [[gnu::always_inline]] static void stageOutput (Value& y, const Value& x, const Value& x1, const Value& x2,
                                                    const Value& y1, const Value& y2, const Value& b0, const Value& b1,
                                                    const Value& b2, const Value& a1, const Value& a2) noexcept
    {
        y = murl::stageOutput<WideLanes> (x, x1, x2, y1, y2, b0, b1, b2, a1, a2);
    }
};

// What the next stage reads, as throughBuffer() of the scalar lanes. Four
// lanes are spelled with AVX's own conversions: GCC 12 widens a vector of four
// floats in two halves otherwise.
[[gnu::always_inline]] __attribute__ ((target ("avx2"))) inline WideLanes<4>::Value
    roundedThroughFloat (WideLanes<4>::Value v) noexcept
{
    return (WideLanes<4>::Value) _mm256_cvtps_pd (_mm256_cvtpd_ps ((__m256d) v));
}

[[gnu::always_inline]] inline WideLanes<8>::Value roundedThroughFloat (WideLanes<8>::Value v) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (v, WideLanes<8>::Rounded), WideLanes<8>::Value);
}


// A wide group's registers for one run over a block: R registers of N lanes,
// lane g of register r running stage r * N + g.
template <int N, int R>
struct WideGroup
{
    using V = typename WideLanes<N>::Value;
    using I = typename WideLanes<N>::Index;
    static constexpr std::size_t registers = R; // R as an array bound, which is a size

    V a1[registers], a2[registers], b0[registers], b1[registers], b2[registers];
    V x1[registers], x2[registers], y1[registers], y2[registers];
    V produced[wideSkew][registers]; // what each lane produced in the last wideSkew steps
    I laneBits[registers];           // lane g of register r: bit r * N + g
    int size, lastLane, lag, numSamples;
};

// The lanes that run at step t, one bit each: lane g runs sample t - wideSkew * g
// while that lies in the block.
[[gnu::always_inline]] inline long long lanesRunningAt (int t, int size, int numSamples) noexcept
{
    const auto first = std::max (0, (t - numSamples + wideSkew) / wideSkew);
    const auto last = std::min (size - 1, t / wideSkew);
    return first > last ? 0 : (((2LL << last) - 1) & ~((1LL << first) - 1));
}

template <int N, int R, typename Sample, int slot, bool allActive>
DRUMVEX3_WIDE_KERNEL inline void wideStep (WideGroup<N, R>& w, Sample* io, int t) noexcept
{
    using L = WideLanes<N>;
    typename L::Value x[WideGroup<N, R>::registers], y[WideGroup<N, R>::registers];
    // While the skew fills or drains, one bit mask per step, worked out once and
    // tested in every lane, says which lanes run: far cheaper than comparing
    // each lane's own sample with the block's ends, which made those steps cost
    // several full ones.
    [[maybe_unused]] const auto running =
        allActive ? typename L::Index {} : lanesRunningAt (t, w.size, w.numSamples) - typename L::Index {};

    // Each register's chain of feedback is its own, so the registers' steps
    // overlap; only the hand-over from one register's last lane to the next
    // one's first crosses them, and it was produced wideSkew steps before.
    x[0] = L::shiftIn (w.produced[slot][0], t < w.numSamples ? (double) io[t] : 0.0);
#pragma GCC unroll 2
    for (int r = 1; r < R; ++r)
        x[r] = L::carryIn (w.produced[slot][r], w.produced[slot][r - 1]);

#pragma GCC unroll 2
    for (int r = 0; r < R; ++r)
    {
        L::stageOutput (y[r], x[r], w.x1[r], w.x2[r], w.y1[r], w.y2[r], w.b0[r], w.b1[r], w.b2[r], w.a1[r], w.a2[r]);

        if constexpr (allActive)
        {
            w.x2[r] = w.x1[r], w.x1[r] = x[r], w.y2[r] = w.y1[r], w.y1[r] = y[r];
        }
        else
        {
            const auto active = (w.laneBits[r] & running) != 0;
            w.x2[r] = active ? w.x1[r] : w.x2[r], w.x1[r] = active ? x[r] : w.x1[r];
            w.y2[r] = active ? w.y1[r] : w.y2[r], w.y1[r] = active ? y[r] : w.y1[r];
        }

        if constexpr (std::is_same_v<Sample, float>)
            w.produced[slot][r] = roundedThroughFloat (y[r]);
        else
            w.produced[slot][r] = y[r];
    }

    const auto out = t - w.lag;
    if (allActive || (out >= 0 && out < w.numSamples))
        io[out] = (Sample) y[R - 1][w.lastLane];
}

template <int N, int R, typename Sample, bool allActive, int... slot>
DRUMVEX3_WIDE_KERNEL inline void wideChunk (WideGroup<N, R>& w, Sample* io, int t,
                                            std::integer_sequence<int, slot...>) noexcept
{
    (wideStep<N, R, Sample, slot, allActive> (w, io, t + slot), ...);
}

// Runs a group of more than (R - 1) * N and at most R * N stages.
template <int N, int R, typename Sample>
DRUMVEX3_WIDE_KERNEL inline void runWideGroupOf (const GroupMember* group, int size, Sample* io,
                                                   int numSamples) noexcept
{
    WideGroup<N, R> w {};

    for (int g = 0; g < size; ++g)
    {
        const auto r = g / N, lane = g % N;
        const auto& c = *group[g].current;
        w.a1[r][lane] = c.a1, w.a2[r][lane] = c.a2, w.b0[r][lane] = c.b0, w.b1[r][lane] = c.b1, w.b2[r][lane] = c.b2;
        const auto* st = group[g].state;
        const auto stride = group[g].stride;
        w.x1[r][lane] = st[x1Slot * stride], w.x2[r][lane] = st[x2Slot * stride];
        w.y1[r][lane] = st[y1Slot * stride], w.y2[r][lane] = st[y2Slot * stride];
    }

    for (int g = 0; g < N * R; ++g)
        w.laneBits[g / N][g % N] = 1LL << g;

    w.size = size;
    w.lastLane = (size - 1) % N;
    w.lag = wideSkew * (size - 1);
    w.numSamples = numSamples;

    // Filling the skew and draining it, lane by lane; all lanes busy between.
    const auto total = numSamples + w.lag;

    for (int t = 0; t < total; t += wideSkew)
    {
        if (t >= w.lag && t + wideSkew <= numSamples)
            wideChunk<N, R, Sample, true> (w, io, t, std::make_integer_sequence<int, wideSkew>());
        else
            wideChunk<N, R, Sample, false> (w, io, t, std::make_integer_sequence<int, wideSkew>());
    }

    for (int g = 0; g < size; ++g)
    {
        const auto r = g / N, lane = g % N;
        auto* st = group[g].state;
        const auto stride = group[g].stride;
        st[x1Slot * stride] = w.x1[r][lane], st[x2Slot * stride] = w.x2[r][lane];
        st[y1Slot * stride] = w.y1[r][lane], st[y2Slot * stride] = w.y2[r][lane];
    }
}

template <typename Sample>
__attribute__ ((target ("avx512f"))) void runAvx512Group (const GroupMember* group, int size, Sample* io,
                                                          int numSamples) noexcept
{
    runWideGroupOf<8, 1> (group, size, io, numSamples);
}

// Two registers of four, so that up to eight stages overlap as in one of eight.
template <typename Sample>
__attribute__ ((target ("avx2"))) void runAvx2Group (const GroupMember* group, int size, Sample* io,
                                                     int numSamples) noexcept
{
    if (size <= 4)
        runWideGroupOf<4, 1> (group, size, io, numSamples);
    else
        runWideGroupOf<4, 2> (group, size, io, numSamples);
}

int widestLanes() noexcept
{
    return __builtin_cpu_supports ("avx512f") ? 8 : (__builtin_cpu_supports ("avx2") ? 4 : 0);
}

template <typename Sample>
void runWideGroup (int lanes, const GroupMember* group, int size, Sample* io, int numSamples) noexcept
{
    if (lanes == 8)
        runAvx512Group (group, size, io, numSamples);
    else
        runAvx2Group (group, size, io, numSamples);
}
#else
int widestLanes() noexcept { return 0; }

template <typename Sample>
void runWideGroup (int, const GroupMember*, int, Sample*, int) noexcept {}
#endif

// 0: steady single-channel stages run in the scalar groups.
std::atomic<int> wideLanesInUse { widestLanes() };
} // namespace

//==============================================================================
BiquadCascade::BiquadCascade (int maxStagesToUse, int maxChannelsToUse)
    : maxStages (std::max (1, maxStagesToUse)),
      maxChannels (std::max (1, maxChannelsToUse)),
      stages ((size_t) maxStages),
      state ((size_t) maxStages * numStateSlots * (size_t) maxChannels, 0.0)
{
}

//==============================================================================
void BiquadCascade::setSections (const RootSection* sections, int numSections) noexcept
{
    numSections = std::clamp (numSections, 0, maxStages);

    for (int i = 0; i < numSections; ++i)
    {
        auto& stage = stages[(size_t) (numSections - 1 - i)];
        const auto target = biquadFromSection (sections[i]);
        const auto& current = stage.current;

        stage.target = target;
        stage.increment = { (target.a1 - current.a1) * rampStep, (target.a2 - current.a2) * rampStep,
                            (target.b0 - current.b0) * rampStep, (target.b1 - current.b1) * rampStep,
                            (target.b2 - current.b2) * rampStep };
    }

    numStages = numSections;
    rampRemaining = rampLength;
    identity = false;
}

void BiquadCascade::setFromAnalog (const RootSectionList& analog) noexcept
{
    std::array<RootSection, 2 * RootSectionList::maxSections> digital;
    const auto numAnalog = analog.getNumSectionsInUse();

    for (int k = 0; k < numAnalog; ++k)
    {
        const auto converted = convertSection (analog.sections[(size_t) k]);
        digital[(size_t) k] = converted.matched;
        digital[(size_t) (numAnalog + k)] = converted.correction;
    }

    setSections (digital.data(), 2 * numAnalog);
}

void BiquadCascade::setRampLength (int numSamples) noexcept
{
    rampLength = std::max (1, numSamples);
    rampStep = 1.0 / rampLength;
}

void BiquadCascade::markIdentity() noexcept
{
    identity = true;
}

void BiquadCascade::reset (int numChannels) noexcept
{
    numChannels = std::clamp (numChannels, 0, maxChannels);

    for (int s = 0; s < maxStages; ++s)
        for (int c = 0; c < numChannels; ++c)
            for (int slot = 0; slot < numStateSlots; ++slot)
                stateOf (s, c)[slot * maxChannels] = 0.0;

    for (int s = 0; s < numStages; ++s)
        stages[(size_t) s].current = stages[(size_t) s].target;

    rampRemaining = 0;
}

void BiquadCascade::copyTargetsFrom (const BiquadCascade& other) noexcept
{
    numStages = std::min (other.numStages, maxStages);
    identity = false; // the coefficients in use stay: they may be anything

    for (int s = 0; s < numStages; ++s)
        stages[(size_t) s].target = other.stages[(size_t) s].target;
}

//==============================================================================
void BiquadCascade::process (double* const* channels, int numChannels, int numSamples) noexcept
{
    processBlock (channels, numChannels, numSamples);
}

void BiquadCascade::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    processBlock (channels, numChannels, numSamples);
}

template <typename Sample>
void BiquadCascade::processBlock (Sample* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, maxChannels);

    if (numSamples <= 0 || numChannels <= 0)
        return;

    if (passIdentity (channels, numChannels, numSamples))
        return;

    const auto rampSamples = rampRemaining >= 1 ? std::min (numSamples, rampRemaining) : 0;

    if (rampSamples > 0)
    {
        processSegment<Sample, true> (channels, numChannels, 0, rampSamples);
        rampRemaining -= rampSamples;
    }

    if (rampSamples < numSamples)
        processSegment<Sample, false> (channels, numChannels, rampSamples, numSamples - rampSamples);
}

template <typename Sample>
bool BiquadCascade::passIdentity (Sample* const* channels, int numChannels, int numSamples) noexcept
{
    if (! identity || rampRemaining >= 1)
        return false;

    // Only once the stages' outputs have settled on their inputs: after a
    // change towards the identity the state still rings with the old design,
    // which the stages must play out. A residual below this share of the
    // input is what rounding leaves in a settled stage.
    constexpr double settledShare = 1e-10, settledFloor = 1e-30;

    for (int s = 0; s < numStages; ++s)
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* st = stateOf (s, c);
            const auto x1 = st[x1Slot * maxChannels], x2 = st[x2Slot * maxChannels];
            const auto allowed = settledShare * std::max (std::abs (x1), std::abs (x2)) + settledFloor;
            if (! (std::abs (st[y1Slot * maxChannels] - x1) <= allowed && std::abs (st[y2Slot * maxChannels] - x2) <= allowed))
                return false;
        }

    // Every stage passes its input on: each one's last inputs are the block's.
    for (int s = 0; s < numStages; ++s)
        followUnchanged (stateOf (s, 0), maxChannels, channels, numChannels, 0, numSamples);

    return true;
}

template <typename Sample, bool ramping>
void BiquadCascade::processSegment (Sample* const* channels, int numChannels, int start, int length) noexcept
{
    BiquadCascade* const self[] = { this };
    runStages<Sample, ramping> (self, 1, channels, numChannels, start, length);
}

template <typename Sample, bool ramping>
void BiquadCascade::runStages (BiquadCascade* const* cascades, int numCascades, Sample* const* channels,
                               int numChannels, int start, int length) noexcept
{
    GroupMember group[maxWideLanes];
    int groupSize = 0;
    NeutralMember neutrals[maxWideNeutrals];
    int numNeutrals = 0;

    const auto lanes = ! ramping && numChannels == 1 ? wideLanesInUse.load (std::memory_order_relaxed) : 0;
    const auto wide = lanes > 0;

    // A ramping stage carries ten coefficient values besides its state; in one
    // channel, more than two such stages at once no longer fit the registers.
    const auto groupLimit = wide ? maxWideLanes : (ramping && numChannels == 1 ? 2 : maxGroupSize);

    const auto flush = [&]
    {
        if (groupSize > 0 && wide)
            runWideGroup (lanes, group, groupSize, channels[0] + start, length);
        else if (groupSize > 0)
            runGroup<Sample, ramping> (group, groupSize, channels, numChannels, start, length);

        for (int k = 0; k < numNeutrals; ++k)
        {
            const auto& neutral = neutrals[k];
            if (neutral.lane < groupSize)
                followLane (neutral.state, neutral.stride, group[neutral.lane].state, group[neutral.lane].stride, length);
            else // after the last lane: its input is in the buffer now
                followUnchanged (neutral.state, neutral.stride, channels, numChannels, start, length);
        }

        groupSize = numNeutrals = 0;
    };

    for (int k = 0; k < numCascades; ++k)
    {
        auto& cascade = *cascades[k];

        for (int s = 0; s < cascade.numStages; ++s)
        {
            auto& stage = cascade.stages[(size_t) s];

            if (cascade.passesUnchanged (stage, ramping))
            {
                if (wide)
                {
                    neutrals[numNeutrals++] = { cascade.stateOf (s, 0), cascade.maxChannels, groupSize };
                    if (numNeutrals == maxWideNeutrals)
                        flush();
                    continue;
                }

                // The buffer holds exactly this stage's input here.
                if (groupSize > 0)
                    flush();
                followUnchanged (cascade.stateOf (s, 0), cascade.maxChannels, channels, numChannels, start, length);
                continue;
            }

            group[groupSize++] = { &stage.current, &stage.increment, cascade.stateOf (s, 0), cascade.maxChannels };

            if (groupSize == groupLimit)
                flush();
        }
    }

    if (groupSize > 0 || numNeutrals > 0)
        flush();
}

void BiquadCascade::processInSeries (BiquadCascade* const* cascades, int numCascades, float* const* channels,
                                     int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // Runs of cascades that hold their coefficients share groups; a ramping
    // cascade (or one with fewer channels) runs on its own, in its place.
    int first = 0;

    for (int k = 0; k <= numCascades; ++k)
    {
        if (k < numCascades && cascades[k]->rampRemaining < 1 && ! cascades[k]->identity
            && numChannels <= cascades[k]->maxChannels)
            continue;

        if (k > first)
            runStages<float, false> (cascades + first, k - first, channels, numChannels, 0, numSamples);

        if (k < numCascades)
            cascades[k]->process (channels, numChannels, numSamples);

        first = k + 1;
    }
}

bool BiquadCascade::passesUnchanged (const Stage& stage, bool ramping) const noexcept
{
    // y = 1 x + 0 x1 + 0 x2 - 0 y1 - 0 y2 is x itself, so a stage holding the
    // neutral coefficients (a correction that is not needed) only has to keep
    // its state, which it can take from the buffer.
    static constexpr BiquadCoefficients neutral;
    static constexpr BiquadCoefficients still { 0.0, 0.0, 0.0, 0.0, 0.0 };
    return stage.current == neutral && (! ramping || stage.increment == still);
}

template <typename Sample>
void BiquadCascade::followUnchanged (double* state, int stride, Sample* const* channels, int numChannels, int start,
                                     int length) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* s = state + c;
        const auto* data = channels[c] + start;

        if (length >= 2)
        {
            s[x1Slot * stride] = s[y1Slot * stride] = (double) data[length - 1];
            s[x2Slot * stride] = s[y2Slot * stride] = (double) data[length - 2];
        }
        else if (length == 1)
        {
            s[x2Slot * stride] = s[x1Slot * stride];
            s[y2Slot * stride] = s[y1Slot * stride];
            s[x1Slot * stride] = s[y1Slot * stride] = (double) data[0];
        }
    }
}

void BiquadCascade::followLane (double* state, int stride, const double* lane, int laneStride, int length) noexcept
{
    // The lane's last two inputs were this stage's last two inputs (and outputs).
    if (length >= 2)
    {
        state[x1Slot * stride] = state[y1Slot * stride] = lane[x1Slot * laneStride];
        state[x2Slot * stride] = state[y2Slot * stride] = lane[x2Slot * laneStride];
    }
    else if (length == 1)
    {
        state[x2Slot * stride] = state[x1Slot * stride];
        state[y2Slot * stride] = state[y1Slot * stride];
        state[x1Slot * stride] = state[y1Slot * stride] = lane[x1Slot * laneStride];
    }
}

int BiquadCascade::setWideLanes (int lanes) noexcept
{
    const auto widest = widestLanes();
    lanes = lanes == 8 || lanes == 4 ? std::min (lanes, widest) : 0;
    wideLanesInUse.store (lanes, std::memory_order_relaxed);
    return lanes;
}

int BiquadCascade::getWidestLanes() noexcept
{
    return widestLanes();
}

//==============================================================================
void BiquadCascade::advanceRamps() noexcept
{
    if (rampRemaining < 1)
        return;

    for (int s = 0; s < numStages; ++s)
    {
        auto& c = stages[(size_t) s].current;
        const auto& d = stages[(size_t) s].increment;
        c.a1 += d.a1, c.a2 += d.a2, c.b0 += d.b0, c.b1 += d.b1, c.b2 += d.b2;
    }

    --rampRemaining;
}

double BiquadCascade::processSample (double x, int channel) noexcept
{
    if (channel < 0 || channel >= maxChannels)
    {
        jassertfalse;
        return x;
    }

    for (int s = numStages; --s >= 0;)
    {
        const auto& c = stages[(size_t) s].current;
        auto* st = stateOf (s, channel);
        auto& x1 = st[x1Slot * maxChannels];
        auto& x2 = st[x2Slot * maxChannels];
        auto& y1 = st[y1Slot * maxChannels];
        auto& y2 = st[y2Slot * maxChannels];

        const auto y = c.b1 * x1 + c.b0 * x + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        x = y;
    }

    return x;
}

//==============================================================================
void BiquadCascade::applyDigitalResponse (const float* cosW, const float* sinW, float* real, float* imaginary,
                                          int numPoints) const noexcept
{
    for (int s = 0; s < numStages; ++s)
        evaluateStageResponse (stages[(size_t) s].target, cosW, sinW, numPoints, real, imaginary);
}

double BiquadCascade::getState (int stage, int channel, int which) const noexcept
{
    return state[(size_t) ((stage * numStateSlots + which) * maxChannels + channel)];
}

double* BiquadCascade::stateOf (int stage, int channel) noexcept
{
    return state.data() + (stage * numStateSlots) * maxChannels + channel;
}
} // namespace murl
