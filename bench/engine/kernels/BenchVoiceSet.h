#pragma once

#include "engine/voice/GeneratorVoice.h"
#include "engine/modulation/ModulationEngine.h"
#include "engine/voice/RenderDispatcher.h"
#include "engine/voice/VoiceRenderContext.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

/** The voices a kernel benchmark renders: `numVoices` prepared generator
    voices, all playing one sound, restarted (outside the timing) whenever a
    voice has finished, so every measured block renders all of them. */
class BenchVoiceSet
{
public:
    BenchVoiceSet (int numVoices, double sampleRate, murl::TriggerSound& soundToPlay, double noteTime,
                   const std::array<float, murl::ModulationEngine::numSources>& levelSources)
        : rate (sampleRate), sound (soundToPlay), time (noteTime), sources (levelSources)
    {
        active.reserve ((size_t) numVoices);
        freeVoices.reserve ((size_t) numVoices);
        for (int i = 0; i < numVoices; ++i)
        {
            voices.push_back (std::make_unique<murl::GeneratorVoice>());
            voices.back()->prepare (rate);
            voices.back()->makeRoom (8, 16);
        }
        startAll();
    }

    /** Renders one block of every voice into `context` at `streamTime`. */
    void render (benchmark::State& state, murl::VoiceRenderContext& context, int blockSize, double streamTime)
    {
        if (active.size() < voices.size())
        {
            state.PauseTiming();
            startAll();
            state.ResumeTiming();
        }
        murl::renderVoices (active, freeVoices, 0, blockSize, streamTime, context);
    }

    /** Sets the voice-sample rate counter and names the render-mode word. */
    void report (benchmark::State& state, int blockSize) const
    {
        state.counters["per_voice_sample"] = benchmark::Counter ((double) state.iterations() * blockSize * (double) voices.size(),
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetLabel ("word 0x" + juce::String::toHexString (voices[0]->renderMode).toStdString());
    }

    std::vector<std::unique_ptr<murl::GeneratorVoice>> voices;

private:
    void startAll()
    {
        active.clear();
        freeVoices.clear();
        for (auto& voice : voices)
        {
            voice->startNote (&sound, 0.0, rate, 0, 0, false, 1.0f, 1.0f, time, 1, sources.data());
            active.push_back (voice.get());
        }
    }

    const double rate;
    murl::TriggerSound& sound;
    const double time;
    const std::array<float, murl::ModulationEngine::numSources> sources;
    std::vector<murl::GeneratorVoice*> active, freeVoices;
};
