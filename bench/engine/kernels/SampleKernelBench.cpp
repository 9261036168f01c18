// Cost of rendering sample voices through the dispatcher (kernel, kill fade
// test, mixing into the accumulation rings) at 1, 8, 32 and 128 voices, for
// mono and for stereo samples: without filter or envelopes (words 0x2001 and
// 0x2005), with a 4-pole low pass (0x2201, 0x2205), and with all three
// envelopes running plus the filter (0x381, 0x385). The sample plays at
// 48000 / 44100 so every read interpolates. Counter per_voice_sample: time
// per voice and output sample.

#include "BenchVoiceSet.h"

#include "engine/voice/GeneratorVoice.h"
#include "engine/modulation/ModulationEngine.h"
#include "engine/voice/RenderDispatcher.h"
#include "engine/sound/TriggerSample.h"
#include "engine/voice/VoiceRenderContext.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace murl;

constexpr double kernelRate = 44100.0;
constexpr int kernelBlockSize = 256;
// Ten seconds at the 48 kHz handed to setAudio. At a constant step of 48000 / 44100 a voice
// reaches the end after 441000 output samples, in its 1723rd block of 256, so long runs depend on
// BenchVoiceSet restarting finished voices.
constexpr int kernelSampleLength = 10 * 48000;

// The setups build on each other: allEnvelopes also gets the filter, because makeSound leaves it
// out for plain alone.
enum class Setup
{
    plain,
    filter,
    allEnvelopes
};

// Builds one stage per level. Stage 0 takes no time, so the envelope starts at levels[0], and each
// later stage takes durationMs: { 0.0, 1.0, 0.7, 0.0 } with 3000 gives three moving stages, 9000
// ms in total. With a single level durationMs has no effect.
void setEnvelope (MultiStageBezEnv& env, const std::vector<double>& levels, double durationMs)
{
    env.setNumStages ((int) levels.size());
    for (int i = 0; i < (int) levels.size(); ++i)
        env.setStage (i, i == 0 ? 0.0 : durationMs, levels[(size_t) i], 0.2, 0.5, 0.6, 0.9);
}

TriggerSample::Ptr makeSound (Setup setup, int numChannels)
{
    TriggerSample::Ptr sound (new TriggerSample (0));
    auto& shape = sound->editShape();
    // Single-stage envelopes have no moving part: volume at 1, the other two at 0. The
    // allEnvelopes setup overwrites all three below.
    setEnvelope (shape.volumeEnvelope, { 1.0 }, 0.0);
    setEnvelope (shape.modEnvelope, { 0.0 }, 0.0);
    setEnvelope (shape.filterEnvelope, { 0.0 }, 0.0);

    if (setup == Setup::allEnvelopes)
    {
        // Long stages so that the envelopes run (curved) for the whole sample.
        setEnvelope (shape.volumeEnvelope, { 0.0, 1.0, 0.7, 0.0 }, 3000.0);
        setEnvelope (shape.modEnvelope, { 0.0, 1.0, 0.0 }, 4000.0);
        setEnvelope (shape.filterEnvelope, { 1.0, 0.2, 0.0 }, 4000.0);
        shape.fixedRoutes[TriggerSound::modEnvelopeRoute]
            = TriggerSound::makeFixedRoute (ModulationEngine::modulationEnvelope, ModulationEngine::pitch, 0.0f, 2.0f);
        shape.fixedRoutes[TriggerSound::filterEnvelopeRoute]
            = TriggerSound::makeFixedRoute (ModulationEngine::filterEnvelope, ModulationEngine::filterCutoff, -1.0f, 2.0f);
    }
    // Comes after the last edit made through shape, so that what is published holds the envelopes
    // and routes of the chosen setup.
    sound->publishShape();

    if (setup != Setup::plain)
    {
        sound->filterType = 1;
        sound->filterPoles = 4.0;
        sound->filterFrequency = 2000.0;
    }

    // The slow sine differs per channel (0.013 and 0.015 radians per sample, about 99 and 115 Hz
    // at 48 kHz), so a stereo sample does not carry the same data twice. The sum peaks at 0.6 at
    // most.
    juce::AudioBuffer<float> audio (numChannels, kernelSampleLength);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < kernelSampleLength; ++i)
            audio.setSample (c, i, std::sin ((0.013f + 0.002f * (float) c) * (float) i) * 0.5f
                                       + std::sin (0.41f * (float) i) * 0.1f);
    sound->setAudio (audio, 48000.0, 24);
    return sound;
}

void renderVoiceCount (benchmark::State& state, Setup setup, int numChannels)
{
    const auto numVoices = (int) state.range (0);
    std::array<float, ModulationEngine::numSources> sourceValues {};
    sourceValues[ModulationEngine::levelAbsolute] = 1.0f;

    // BenchVoiceSet keeps only a reference to the sound, so this pointer must outlive the set;
    // being declared before it, it is destroyed after it.
    auto sound = makeSound (setup, numChannels);
    VoiceRenderContext context;
    context.prepare (kernelBlockSize, 0, 0);
    std::vector<float> left (kernelBlockSize), right (kernelBlockSize);
    // The constructor already starts every voice, so the first timed block needs no restart.
    BenchVoiceSet set (numVoices, kernelRate, *sound, 0.0, sourceValues);

    for (auto _ : state)
    {
        set.render (state, context, kernelBlockSize, 0.0);
        // Timed too, but done once per block whatever the voice count: one voice bears the whole
        // cost, each of 128 voices a 128th of it.
        context.readDelayedStereo (left.data(), right.data(), kernelBlockSize);
        benchmark::DoNotOptimize (left.data());
    }

    // Called after the loop, when the iteration count is final. With 128 voices each iteration
    // counts as 256 * 128 = 32768 voice-samples.
    set.report (state, kernelBlockSize);
}

void monoSampleVoices (benchmark::State& state) { renderVoiceCount (state, Setup::plain, 1); }
void monoSampleVoicesFourPoleFilter (benchmark::State& state) { renderVoiceCount (state, Setup::filter, 1); }
void monoSampleVoicesAllEnvelopes (benchmark::State& state) { renderVoiceCount (state, Setup::allEnvelopes, 1); }
void stereoSampleVoices (benchmark::State& state) { renderVoiceCount (state, Setup::plain, 2); }
void stereoSampleVoicesFourPoleFilter (benchmark::State& state) { renderVoiceCount (state, Setup::filter, 2); }
void stereoSampleVoicesAllEnvelopes (benchmark::State& state) { renderVoiceCount (state, Setup::allEnvelopes, 2); }
} // namespace

// Each Arg is a voice count, which renderVoiceCount reads as state.range (0).
BENCHMARK (monoSampleVoices)->Arg (1)->Arg (8)->Arg (32)->Arg (128);
BENCHMARK (monoSampleVoicesFourPoleFilter)->Arg (1)->Arg (8)->Arg (32)->Arg (128);
BENCHMARK (monoSampleVoicesAllEnvelopes)->Arg (1)->Arg (8)->Arg (32)->Arg (128);
BENCHMARK (stereoSampleVoices)->Arg (1)->Arg (8)->Arg (32)->Arg (128);
BENCHMARK (stereoSampleVoicesFourPoleFilter)->Arg (1)->Arg (8)->Arg (32)->Arg (128);
BENCHMARK (stereoSampleVoicesAllEnvelopes)->Arg (1)->Arg (8)->Arg (32)->Arg (128);
