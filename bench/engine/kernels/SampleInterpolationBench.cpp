// Cost of reading a sample at a fractional position, the innermost work of
// every sample kernel: the position split plus the twelve-node barycentric
// interpolation, beside the limited form near a sample's end (limited/N with N
// valid samples ahead: 6 takes its twelve nodes, 4 eight, 2 four, 1 the
// two-node line) and plain linear interpolation as the floor. Counter
// per_sample: time per output sample.

#include "engine/kernels/SampleInterpolation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int interpolationBlockSize = 512;
constexpr int sampleLength = 48000;
constexpr int padding = 7;

struct PaddedSample
{
    std::vector<float> storage = std::vector<float> (sampleLength + 2 * padding, 0.0f);

    PaddedSample()
    {
        for (int i = 0; i < sampleLength; ++i)
            storage[(size_t) (padding + i)] = std::sin (0.013f * (float) i) * 0.5f + std::sin (0.41f * (float) i) * 0.1f;
    }

    const float* audio() const { return storage.data() + padding; }
};

template <typename Read>
void readBlocks (benchmark::State& state, Read&& read)
{
    const PaddedSample sample;
    std::vector<float> out (interpolationBlockSize);
    const double increment = 48000.0 / 44100.0;
    double position = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < interpolationBlockSize; ++i)
        {
            const auto point = murl::splitPosition (position);
            out[(size_t) i] = read (sample.audio() + point.index, point.fraction);
            position += increment;
            if (position >= sampleLength - 8)
                position -= sampleLength - 16;
        }
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * interpolationBlockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void twelveNodes (benchmark::State& state)
{
    readBlocks (state, [] (const float* p, float x) { return murl::interpolateBarycentric12 (p, x); });
}

void limited (benchmark::State& state)
{
    const auto validAfter = (int) state.range (0);
    readBlocks (state, [validAfter] (const float* p, float x)
    {
        return murl::interpolateBarycentricLimited (p, x, validAfter);
    });
}

void linear (benchmark::State& state)
{
    readBlocks (state, [] (const float* p, float x) { return p[0] + (p[1] - p[0]) * x; });
}
} // namespace

BENCHMARK (twelveNodes);
BENCHMARK (limited)->Arg (6)->Arg (4)->Arg (2)->Arg (1);
BENCHMARK (linear);
