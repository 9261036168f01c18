// Cost of rendering oscillator, noise and live-input voices through the
// dispatcher (kernel, kill fade test, mixing into the accumulation rings), per
// voice-sample, at 1 and 32 voices: each source plain (volume envelope only;
// the layer's default filter-envelope route stays inactive),
// and sine, ramp and pink noise with the modulation envelope on pitch, the
// filter envelope on the cutoff and a 4-pole low pass. Counter
// per_voice_sample: time per voice and output sample.

#include "BenchVoiceSet.h"

#include "engine/voice/GeneratorVoice.h"
#include "engine/sound/InputSound.h"
#include "engine/modulation/ModulationEngine.h"
#include "engine/voice/RenderDispatcher.h"
#include "engine/sound/TriggerSynth.h"
#include "engine/voice/VoiceRenderContext.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace murl;

constexpr double synthKernelRate = 44100.0;
constexpr int synthKernelBlockSize = 256;

/** Envelopes that run for a minute: the volume one holds level 1, the others
    sweep between 0 and 1. With `modulated`, they drive pitch and cutoff and
    the sound has a 4-pole low pass. */
void shapeSound (TriggerSound& sound, bool modulated)
{
    auto& shape = sound.editShape();
    const auto set = [] (MultiStageBezEnv& env, double from, double to)
    {
        env.setNumStages (2);
        env.setStage (0, 0.0, from, 0.2, 0.5, 0.6, 0.9);
        env.setStage (1, 60000.0, to, 0.2, 0.5, 0.6, 0.9);
    };
    set (shape.volumeEnvelope, 1.0, 1.0);
    if (modulated)
    {
        set (shape.modEnvelope, 0.0, 1.0);
        set (shape.filterEnvelope, 1.0, 0.0);
    }
    else
    {
        // One stage at level 0: the envelope does nothing and its bit stays off.
        shape.modEnvelope.setNumStages (1);
        shape.modEnvelope.setStage (0, 0.0, 0.0, 0.2, 0.5, 0.6, 0.9);
    }

    if (modulated)
    {
        shape.fixedRoutes[TriggerSound::modEnvelopeRoute]
            = TriggerSound::makeFixedRoute (ModulationEngine::modulationEnvelope, ModulationEngine::pitch, 0.0f, 12.0f);
        shape.fixedRoutes[TriggerSound::filterEnvelopeRoute]
            = TriggerSound::makeFixedRoute (ModulationEngine::filterEnvelope, ModulationEngine::filterCutoff, -1.0f, 2.0f);
        sound.filterType = 1;
        sound.filterPoles = 4.0;
        sound.filterFrequency = 2000.0;
    }
    sound.publishShape();
}

void renderVoices (benchmark::State& state, TriggerSound& sound, VoiceRenderContext& context)
{
    const auto numVoices = (int) state.range (0);
    std::array<float, ModulationEngine::numSources> sourceValues {};
    sourceValues[ModulationEngine::levelAbsolute] = 1.0f;
    sourceValues[ModulationEngine::levelAbsoluteUnscaled] = 1.0f;
    std::vector<float> left (synthKernelBlockSize), right (synthKernelBlockSize);
    BenchVoiceSet set (numVoices, synthKernelRate, sound, 1.0, sourceValues);

    double streamTime = 1.0;
    for (auto _ : state)
    {
        set.render (state, context, synthKernelBlockSize, streamTime);
        context.readDelayedStereo (left.data(), right.data(), synthKernelBlockSize);
        benchmark::DoNotOptimize (left.data());

        // Live input: stay within the second of input the rings hold.
        streamTime += synthKernelBlockSize / synthKernelRate;
        if (streamTime > 1.9)
        {
            streamTime = 1.0;
            for (auto& voice : set.voices)
                voice->position = 0.0;
        }
    }

    set.report (state, synthKernelBlockSize);
}

void synthVoices (benchmark::State& state, int oscillatorType, bool modulated)
{
    TriggerSynth::Ptr synth (new TriggerSynth (0));
    shapeSound (*synth, modulated);
    synth->oscType = oscillatorType;
    synth->frequency = 220.0;

    VoiceRenderContext context;
    context.prepare (synthKernelBlockSize, 0, 0);
    renderVoices (state, *synth, context);
}

void liveInputVoices (benchmark::State& state, bool modulated)
{
    InputSound::Ptr input (new InputSound (0));
    shapeSound (*input, modulated);

    // Two seconds of input ending at stream time 2 s.
    VoiceRenderContext context;
    context.prepare (synthKernelBlockSize, 0, (int) (2 * synthKernelRate));
    auto& ring = context.liveInput[0];
    for (int k = 0; k < ring.capacity; ++k)
        ring.data[(size_t) k] = std::sin (0.013f * (float) k) * 0.5f;
    ring.filled = ring.capacity;
    context.liveInputEndTime = 2.0;
    context.liveInputLatency = 64;
    renderVoices (state, *input, context);
}
} // namespace

BENCHMARK_CAPTURE (synthVoices, sine, 0, false)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (synthVoices, triangle, 1, false)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (synthVoices, ramp, 2, false)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (synthVoices, square, 3, false)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (synthVoices, pinkNoise, 4, false)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (synthVoices, whiteNoise, 5, false)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (synthVoices, brownNoise, 6, false)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (synthVoices, sineEnvelopesFilter, 0, true)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (synthVoices, rampEnvelopesFilter, 2, true)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (synthVoices, pinkNoiseEnvelopesFilter, 4, true)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (liveInputVoices, plain, false)->Arg (1)->Arg (32);
BENCHMARK_CAPTURE (liveInputVoices, envelopesFilter, true)->Arg (1)->Arg (32);
