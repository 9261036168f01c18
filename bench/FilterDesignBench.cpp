// Cost of one coefficient update (design, conversion and loading into the
// cascade), which runs on the audio thread whenever an owner changes a
// parameter: the voices do so while notes play, the noise high pass whenever
// the noise pitch moves.

#include "dsp/filters/FastHighpassFilter.h"
#include "dsp/filters/ShelvingFilters.h"
#include "dsp/filters/VariFilter.h"
#include "platform/SignalKit.h"

#include <benchmark/benchmark.h>

namespace
{
template <typename Kind>
void coefficientUpdate (benchmark::State& state)
{
    murl::startSignalKit();
    Kind filter;
    filter.prepare (48000.0, 2);
    filter.setPoles ((double) state.range (0));
    filter.gain = 6.0;
    filter.bandwidth = 1.0;
    auto hz = 200.0;

    for (auto _ : state)
    {
        // A new frequency every time, alternating between a low and a high one
        // so that both the uncorrected and the corrected conversions run.
        hz = hz < 10000.0 ? hz * 1.7 : 200.0;
        filter.frequency = hz;
        filter.updateCoefficients();
        benchmark::DoNotOptimize (filter.cascade.getStage (0));
    }
}

BENCHMARK_TEMPLATE (coefficientUpdate, murl::VariFilterLowpass)->Arg (2)->Arg (4)->Arg (8)->Arg (16);
BENCHMARK_TEMPLATE (coefficientUpdate, murl::VariFilterPeak)->Arg (2)->Arg (8);
BENCHMARK_TEMPLATE (coefficientUpdate, murl::VariFilterBandpass)->Arg (4);
BENCHMARK_TEMPLATE (coefficientUpdate, murl::VariFilterLowshelf)->Arg (4);
BENCHMARK_TEMPLATE (coefficientUpdate, murl::FastHighpassFilter)->Arg (2);
} // namespace
