// Cost of the oscillator, noise and live-input kernels per voice-sample: one
// voice rendered in blocks of 512 samples at 48 kHz, for the plain word of each
// source and for the words with both envelopes and a 2-pole note filter.
// Counter per_sample: time per rendered voice-sample.
//
// The voice is the kernel tests' stand-in for the generator voice (the same
// fields, wired to a real modulation engine, envelope runners and filters).

#include "../tests/engine/SynthKernelTestVoice.h"

#include "engine/LiveInputRenderKernel.h"
#include "engine/SynthRenderKernel.h"

#include <benchmark/benchmark.h>

namespace
{
using drumvex3::test::makeEnvelope;
using drumvex3::test::makeRule;
using Voice = drumvex3::test::SynthKernelTestVoice;

constexpr int blockSize = 512;

/** Envelopes that loop for ever (the level moves in the loop), pitch and
    cutoff routed to them. */
void startNote (Voice& voice, std::int32_t word, const std::vector<murl::ModulationRule>& rules)
{
    const auto looping = makeEnvelope ({ { 0.0, 0.0 }, { 5.0, 1.0 }, { 50.0, 0.5 }, { 50.0, 1.0 } }, false, 1, 3);
    voice.makeRoom (8, rules);
    voice.startSynthNote (Voice::oscillatorTypeOf (word), 220.0, (word & 0x200) ? 1 : 0, looping, looping, looping, rules);
}

const std::vector<murl::ModulationRule> routes = { makeRule (2, 2, 0.0f, 2.0f), makeRule (3, 3, -1.0f, 1.0f) };

template <std::int32_t Mode>
void synthVoice (benchmark::State& state)
{
    murl::VoiceRenderContext context;
    context.prepare (blockSize, 0, 0);
    Voice voice;
    startNote (voice, Mode, routes);

    for (auto _ : state)
    {
        murl::renderSynthVoice<Mode> (voice, blockSize, context);
        benchmark::DoNotOptimize (context.voiceLeft.data());
        benchmark::ClobberMemory();
    }

    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <std::int32_t Mode>
void liveInputVoice (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int ringSamples = 4 * 48000;
    murl::VoiceRenderContext context;
    context.prepare (blockSize, 0, ringSamples);
    auto& ring = context.liveInput[0];
    for (int k = 0; k < ring.capacity; ++k)
        ring.data[(size_t) k] = std::sin (0.01f * (float) k);
    ring.filled = ring.capacity;
    context.liveInputEndTime = ring.capacity / rate;
    context.liveInputLatency = 64;

    Voice voice;
    startNote (voice, Mode, routes);
    voice.inverseSampleRate = 1.0 / rate;
    voice.baseRate = 1.0f;
    const double start = 1.0;
    voice.eventTime = start;
    double streamTime = start;

    for (auto _ : state)
    {
        murl::renderLiveInputVoice<Mode> (voice, blockSize, context, streamTime);
        benchmark::DoNotOptimize (context.voiceLeft.data());
        benchmark::ClobberMemory();

        streamTime += blockSize / rate;
        if (streamTime > start + 2.0) // stay inside the written input
        {
            streamTime = start;
            voice.position = 0.0;
        }
    }

    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_TEMPLATE (synthVoice, 0x4002);  // sine
BENCHMARK_TEMPLATE (synthVoice, 0x8002);  // triangle
BENCHMARK_TEMPLATE (synthVoice, 0x10002); // square
BENCHMARK_TEMPLATE (synthVoice, 0x20002); // ramp
BENCHMARK_TEMPLATE (synthVoice, 0x1a);    // pink noise
BENCHMARK_TEMPLATE (synthVoice, 0x2a);    // white noise
BENCHMARK_TEMPLATE (synthVoice, 0x4a);    // brown noise
BENCHMARK_TEMPLATE (synthVoice, 0x4382);  // sine, envelopes, filter
BENCHMARK_TEMPLATE (synthVoice, 0x20382); // ramp, envelopes, filter
BENCHMARK_TEMPLATE (synthVoice, 0x39a);   // pink, envelopes, filter
BENCHMARK_TEMPLATE (liveInputVoice, 0x40000);
BENCHMARK_TEMPLATE (liveInputVoice, 0x40380);
