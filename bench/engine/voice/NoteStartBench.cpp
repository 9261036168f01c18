// Cost of one note start on the audio thread: envelope copies, note routing,
// the per-note filter set-up and the render-mode word, for a plain sample, a
// sample with long envelopes, rules and a filter, and an oscillator sound.
// Counter per_note: time per startNote.

#include "engine/voice/GeneratorVoice.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace
{
constexpr double noteRate = 48000.0;

void makeEnvelope (murl::MultiStageBezEnv& env, int numStages)
{
    env.setNumStages (numStages);
    for (int i = 0; i < numStages; ++i)
        env.setStage (i, i == 0 ? 0.0 : 20.0, i == numStages - 1 ? 0.0 : 0.7, 0.2, 0.6, 0.7, 0.9);
}

murl::TriggerSound::Ptr makeSound (int kind)
{
    if (kind == 2)
    {
        auto* synth = new TriggerSynth (0);
        synth->oscType = 3;
        makeEnvelope (synth->editShape().volumeEnvelope, 4);
        synth->publishShape();
        return synth;
    }

    auto* sample = new murl::TriggerSample (0);
    juce::AudioBuffer<float> audio (1, 48000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, std::sin (0.01f * (float) i));
    sample->setAudio (audio, 44100.0, 24);

    if (kind == 1)
    {
        for (auto* env : { &sample->editShape().volumeEnvelope, &sample->editShape().modEnvelope,
                           &sample->editShape().filterEnvelope })
            makeEnvelope (*env, 12);
        using E = murl::ModulationEngine;
        sample->editShape().rules = { { E::levelAbsolute, E::gain, -12.0f, 0.0f, {} },
                                      { E::randomPerRoute, E::pitch, -1.0f, 1.0f, {} },
                                      { E::levelRelative, E::volumeSpeed, 0.5f, 2.0f, {} },
                                      { E::modulationEnvelope, E::pitch, 0.0f, 7.0f, {} },
                                      { E::filterEnvelope, E::filterCutoff, 0.0f, 3.0f, {} } };
        sample->filterType = 1;
        sample->publishShape();
    }
    return sample;
}

void noteStart (benchmark::State& state)
{
    murl::GeneratorVoice voice;
    voice.prepare (noteRate);
    voice.makeRoom (16, 128);
    auto sound = makeSound ((int) state.range (0));
    std::array<float, murl::ModulationEngine::numSources> sourceValues {};
    sourceValues[1] = 0.8f;

    for (auto _ : state)
    {
        voice.startNote (sound.get(), 0.0, noteRate, 441, 1, false, 1.0f, 1.0f, 0.0, 1, sourceValues.data());
        benchmark::DoNotOptimize (voice.renderMode);
    }

    state.counters["per_note"] = benchmark::Counter ((double) state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// 0: plain sample, 1: sample with 12-stage envelopes, five rules and a filter, 2: oscillator.
BENCHMARK (noteStart)->Arg (0)->Arg (1)->Arg (2);
