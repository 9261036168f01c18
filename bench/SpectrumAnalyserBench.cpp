#include "dsp/analysis/HilbertEnvelope.h"
#include "dsp/analysis/SignalHistory.h"
#include "dsp/analysis/SpectrumAnalyser.h"
#include "platform/AlignedAllocator.h"
#include "platform/RealFFT.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int analyserBlockSize = 64;
constexpr int hop = 2205; // 44100 Hz at 20 analyses per second

std::vector<float> noise (size_t count)
{
    std::mt19937 random (42u);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> samples (count);
    for (auto& s : samples)
        s = value (random);
    return samples;
}

int orderOf (int size) { return (int) std::lround (std::log2 ((double) size)); }

/** Feeds blocks of 64 samples, as the detector does; one block in about 34
    carries an analysis, so this is the average cost per block. */
void analyserPerBlock (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    murl::SpectrumAnalyser analyser;
    analyser.setPeakTracking (true);
    analyser.setDecay (30.0f);
    analyser.setFFTSize (size);

    const auto input = noise ((size_t) hop * analyserBlockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        analyser.pushSamples (input.data() + position, analyserBlockSize);
        position = position + 2 * analyserBlockSize > input.size() ? 0 : position + analyserBlockSize;
    }
    state.SetItemsProcessed (state.iterations() * analyserBlockSize);
}

/** One hop of samples per iteration: exactly one analysis (window, transform,
    spectrum update, peak search) plus the copying of the hop. */
void analyserPerAnalysis (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    murl::SpectrumAnalyser analyser;
    analyser.setPeakTracking (true);
    analyser.setDecay (30.0f);
    analyser.setFFTSize (size);

    const auto input = noise (hop);
    for (auto _ : state)
        analyser.pushSamples (input.data(), hop);
}

/** The platform transform alone (out of place, input kept). */
void realFFTForward (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    murl::RealFFT::prepareOrders (orderOf (size), orderOf (size));
    const auto* fft = murl::RealFFT::find (orderOf (size));

    const auto samples = noise ((size_t) size);
    murl::AlignedVector<float> input (samples.begin(), samples.end());
    murl::AlignedVector<float> output ((size_t) fft->getNumBins() * 2);
    for (auto _ : state)
    {
        fft->performForward (input.data(), output.data());
        benchmark::DoNotOptimize (output.data());
    }
}

/** JUCE's FFT of the same size, non-negative frequencies only. It works in
    place, so each run first copies the input in, as the analyser's staging
    step would. */
void juceFFTForward (benchmark::State& state)
{
    const auto size = (int) state.range (0);
    juce::dsp::FFT fft (orderOf (size));

    const auto input = noise ((size_t) size);
    std::vector<float> buffer ((size_t) size * 2);
    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), buffer.begin());
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        benchmark::DoNotOptimize (buffer.data());
    }
}

/** Message thread: one curve of the EQ display's default range. */
void analyserCurve (benchmark::State& state)
{
    murl::SpectrumAnalyser analyser;
    analyser.setFFTSize ((int) state.range (0));
    const auto input = noise ((size_t) hop * 8);
    analyser.pushSamples (input.data(), (int) input.size());

    std::vector<murl::SpectrumAnalyser::CurvePoint> points;
    for (auto _ : state)
    {
        analyser.getSpectrumCurve (points, 20.0f, 20000.0f);
        benchmark::DoNotOptimize (points.data());
    }
}

/** Audio thread: switching between the smallest and largest display size
    (window rebuilt, history cleared); the cost of one switch. */
void analyserSizeChange (benchmark::State& state)
{
    murl::SpectrumAnalyser analyser;
    auto large = false;
    for (auto _ : state)
    {
        large = ! large;
        analyser.setFFTSize (large ? 16384 : 4096);
    }
}

/** Audio thread: the detector signal history, per block of 64. */
void historyPerBlock (benchmark::State& state)
{
    murl::SignalHistory history;
    history.prepare (10.1f, 1.0f, 44100.0, 400);
    const auto input = noise ((size_t) analyserBlockSize * 1000);
    size_t position = 0;
    double time = 0.0;
    for (auto _ : state)
    {
        history.pushBlock (input.data() + position, analyserBlockSize, time);
        time += analyserBlockSize / 44100.0;
        position = position + 2 * analyserBlockSize > input.size() ? 0 : position + analyserBlockSize;
    }
    state.SetItemsProcessed (state.iterations() * analyserBlockSize);
}

/** Audio thread: the quadrature envelope, per block of 64. */
void hilbertEnvelopePerBlock (benchmark::State& state)
{
    murl::HilbertEnvelope envelope;
    const auto input = noise (analyserBlockSize);
    std::vector<float> output (analyserBlockSize);
    for (auto _ : state)
    {
        envelope.process (input.data(), output.data(), analyserBlockSize);
        benchmark::DoNotOptimize (output.data());
    }
    state.SetItemsProcessed (state.iterations() * analyserBlockSize);
}
} // namespace

BENCHMARK (analyserPerBlock)->Arg (4096)->Arg (8192)->Arg (16384);
BENCHMARK (analyserPerAnalysis)->Arg (4096)->Arg (8192)->Arg (16384);
BENCHMARK (realFFTForward)->Arg (4096)->Arg (8192)->Arg (16384);
BENCHMARK (juceFFTForward)->Arg (4096)->Arg (8192)->Arg (16384);
BENCHMARK (analyserCurve)->Arg (4096)->Arg (16384);
BENCHMARK (analyserSizeChange);
BENCHMARK (historyPerBlock);
BENCHMARK (hilbertEnvelopePerBlock);
