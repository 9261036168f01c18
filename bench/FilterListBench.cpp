// Cost per sample of the detector's side-chain EQ: a band list of a peak, a
// high pass, a low pass and a spectral tilt on stereo audio at 48 kHz, in
// steady state and while the peak band cross-fades from its old filter into a
// rebuilt one (both filters run, plus the fade arithmetic).
//
// Counters:
//   per_frame    time per sample frame (both channels)
//   per_sample   time per channel sample
//   fading       share of the blocks that ended with the peak band still fading

#include "dsp/filters/DetectorFilterFactory.h"
#include "dsp/filters/FilterListAudioProcessor.h"
#include "platform/SignalKit.h"
#include "state/Identifiers.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double listRate = 48000.0;
constexpr int listChannels = 2;

struct BandList
{
    BandList()
    {
        // type, freq, gain, bw, poles
        add (3, 1000.0, 6.0, 1.0, 2.0);   // peak
        add (1, 80.0, 0.0, 1.0, 4.0);     // high pass
        add (2, 8000.0, 0.0, 1.0, 4.0);   // low pass
        add (6, 1000.0, -3.01, 1.0, 2.0); // spectral tilt
        processor.prepare (listRate);
    }

    void add (int type, double freq, double gain, double bw, double poles)
    {
        juce::ValueTree band ("filter");
        band.setProperty (murl::ids::type, type, nullptr)
            .setProperty (murl::ids::freq, freq, nullptr)
            .setProperty (murl::ids::gain, gain, nullptr)
            .setProperty (murl::ids::bw, bw, nullptr)
            .setProperty (murl::ids::poles, poles, nullptr)
            .setProperty (murl::ids::enabled, 1, nullptr);
        bands.appendChild (band, nullptr);
    }

    juce::ValueTree bands { murl::ids::filters };
    murl::DetectorFilterFactory factory;
    murl::FilterListAudioProcessor processor { bands, factory };
};

struct ListAudio
{
    explicit ListAudio (int blockSize) : input (listChannels, blockSize), work (listChannels, blockSize)
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (int c = 0; c < listChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, dist (rng));
    }

    // Fresh input for every block, so repeated filtering never drifts.
    void refill() noexcept
    {
        for (int c = 0; c < listChannels; ++c)
            work.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    }

    juce::AudioBuffer<float> input, work;
};

void filterList (benchmark::State& state, bool fading)
{
    murl::startSignalKit();
    const auto blockSize = (int) state.range (0);
    BandList list;
    ListAudio audio (blockSize);
    const auto blockSeconds = blockSize / listRate;
    auto time = 0.0;

    // Past every first rebuild and fade-in.
    while (time < 1.0)
    {
        audio.refill();
        list.processor.process (audio.work, time);
        time += blockSeconds;
    }

    auto peak = list.bands.getChild (0);
    auto poles = 2;
    auto fadingBlocks = 0.0;

    for (auto _ : state)
    {
        if (fading && list.processor.getBand (0)->getFadingOutFilter() == nullptr)
        {
            // Start the next cross-fade: other poles, and the rebuild interval passed.
            state.PauseTiming();
            poles = 6 - poles;
            peak.setProperty (murl::ids::poles, poles, nullptr);
            time += 0.31;
            state.ResumeTiming();
        }

        audio.refill();
        list.processor.process (audio.work, time);
        time += blockSeconds;
        fadingBlocks += list.processor.getBand (0)->getCurrentWeight() < 1.0f ? 1.0 : 0.0;
        benchmark::DoNotOptimize (audio.work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto timePer = benchmark::Counter::Flags (benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_frame"] = benchmark::Counter ((double) blockSize, timePer);
    state.counters["per_sample"] = benchmark::Counter ((double) blockSize * listChannels, timePer);
    state.counters["fading"] = benchmark::Counter (fadingBlocks, benchmark::Counter::kAvgIterations);
}

void filterListSteady (benchmark::State& state) { filterList (state, false); }
void filterListFading (benchmark::State& state) { filterList (state, true); }
} // namespace

BENCHMARK (filterListSteady)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (filterListFading)->Arg (64)->Arg (256)->Arg (1024);
