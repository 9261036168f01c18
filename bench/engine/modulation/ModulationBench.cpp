// Per-sample cost of the envelope runners as the render kernels use them, and
// the cost of starting a note's envelopes and routing it.
//   BM_VolumeRunner/kind     step + value of a volume runner over 8 stages of
//                            one kind (0 hold, 1 linear, 2 bezier), looping
//   BM_EnvelopePush          step + value + push into a route list feeding the
//                            pitch destination (modulation envelope), looping
//   BM_RouteNote/rules       a note's envelope and routing start: the three
//                            runners start on envelopes of 8 stages, then
//                            the note is routed with that many user rules

#include "engine/modulation/EnvelopeRunner.h"
#include "engine/modulation/ModulationEngine.h"
#include "state/SharedRandom.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
using Engine = murl::ModulationEngine;
constexpr int numStages = 8;

// Targets alternate between 0.2 at even and 0.8 at odd indices, so neighbouring stages always
// differ. Stage 0 takes no time; the others last 3 ms, which is 144 samples at the 48000 Hz that
// startNote passes.
murl::MultiStageBezEnv makeLoopingEnvelope (int kind)
{
    murl::MultiStageBezEnv env;
    env.setNumStages (numStages);

    for (int i = 0; i < numStages; ++i)
    {
        const auto target = (i % 2) * 0.6 + 0.2;
        const auto duration = i == 0 ? 0.0 : 3.0;

        // Only the two control points tell the kinds apart. Points at one third and two thirds lie
        // on the diagonal, which turns the Bezier into a straight line; a kind that is neither
        // hold nor linear gets the curved stage.
        if (kind == murl::MultiStageBezEnv::hold)
            env.setStage (i, duration, target, 0.0, 0.0, 0.0, 0.0);
        else if (kind == murl::MultiStageBezEnv::linear)
            env.setStage (i, duration, target, 1.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
        else
            env.setStage (i, duration, target, 0.2, 0.7, 0.6, 0.9);
    }

    // Looping keeps the envelope moving however many iterations the benchmark library chooses. The
    // loop leaves out the zero-length stage 0, and loopEnd is a stage index (7), not a count.
    env.loopStart = 1;
    env.loopEnd = numStages - 1;
    return env;
}

// The engine and runners of one voice, with room for the envelopes.
struct Voice
{
    // Hands the engine the addresses of this object's own members, which is why the benchmarks
    // build a Voice in place and never copy or move it.
    Voice()
    {
        engine.makeRoom (128, 64);
        for (auto* d : { &pitch, &cutoff, &pan })
            engine.addDestination (d);
        for (auto* runner : { &volEnv, &modEnv, &filterEnv })
        {
            runner->makeRoom (numStages);
            runner->registerDestinations (engine);
        }
        modEnvRoutes.source = Engine::modulationEnvelope;
        engine.addSourceList (&modEnvRoutes);
        sourceValues.fill (0.5f);
    }

    // Starts all three runners on the same envelope before routing the note. The rules are passed
    // on by address, so the vector must live through the call; a temporary {} argument does.
    void startNote (const murl::MultiStageBezEnv& env, const std::vector<murl::ModulationRule>& rules)
    {
        for (auto* runner : { &volEnv, &modEnv, &filterEnv })
            runner->startNote (env, 48000.0, true, true, 0.0);

        Engine::NoteConfiguration configuration;
        configuration.rules = &rules;
        configuration.fixedRoutes = fixedRoutes.data();
        configuration.numFixedRoutes = (int) fixedRoutes.size();
        // The runners go in as volume, filter, modulation, unlike the loops above. They share one
        // type, so the compiler would not notice a swap.
        engine.routeNote (configuration, sourceValues.data(), random, { &volEnv, &filterEnv, &modEnv });
    }

    Engine engine;
    murl::ModulationDestination pitch { Engine::pitch }, cutoff { Engine::filterCutoff }, pan { Engine::pan };
    murl::EnvelopeRunner volEnv { Engine::volumeSpeed, Engine::volumeLevel };
    murl::EnvelopeRunner modEnv { Engine::modulationSpeed, Engine::modulationLevel };
    murl::EnvelopeRunner filterEnv { Engine::filterSpeed, Engine::filterLevel };
    murl::ModulationRouteList modEnvRoutes;
    // With no user rules this is the one route configured for a note, and the one that links the
    // modulation envelope to the pitch value read by BM_EnvelopePush.
    std::array<murl::ModulationRoute, 1> fixedRoutes { murl::ModulationRoute { Engine::modulationEnvelope, Engine::pitch, 0.0f, 12.0f } };
    std::array<float, Engine::numSources> sourceValues {};
    murl::SharedRandom random { 1 };
};

// Even rules use the level source and target pitch or modulationLevel; odd ones use the random
// source and target volumeSpeed or pan. Four rules reach each target once, 16 reach each four
// times, and a count of 0 gives an empty list.
std::vector<murl::ModulationRule> makeRules (int count)
{
    std::vector<murl::ModulationRule> rules ((std::size_t) count);
    const int targets[] = { Engine::pitch, Engine::volumeSpeed, Engine::modulationLevel, Engine::pan };

    for (int i = 0; i < count; ++i)
    {
        auto& rule = rules[(std::size_t) i];
        rule.source = i % 2 == 0 ? Engine::levelAbsolute : Engine::randomPerRoute;
        rule.target = targets[i % 4];
        rule.min = 0.5f;
        rule.max = 2.0f;
    }

    return rules;
}

void BM_VolumeRunner (benchmark::State& state)
{
    Voice voice;
    const auto env = makeLoopingEnvelope ((int) state.range (0));
    voice.startNote (env, {});
    auto& runner = voice.volEnv;

    for (auto _ : state)
    {
        const auto shape = runner.step (runner.stageSpeed());
        benchmark::DoNotOptimize (runner.value (shape));
    }

    // One iteration is one sample. The inverted rate is elapsed time divided by iterations, so a
    // million iterations in 5 ms report 5 ns.
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_VolumeRunner)->Arg (0)->Arg (1)->Arg (2);

void BM_EnvelopePush (benchmark::State& state)
{
    Voice voice;
    // The envelope is a temporary that is gone after this statement, so the runner has to keep its
    // own copy of what it needs.
    voice.startNote (makeLoopingEnvelope (murl::MultiStageBezEnv::bezier), {});
    auto& runner = voice.modEnv;

    for (auto _ : state)
    {
        const auto shape = runner.step (runner.env.rate);
        voice.modEnvRoutes.push (runner.value (shape));
        // The speed is read again after the push, so a change takes effect from the next sample;
        // the first step uses the rate that startNote left behind.
        runner.env.rate = runner.stageSpeed();
        benchmark::DoNotOptimize (voice.pitch.value);
    }

    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_EnvelopePush);

void BM_RouteNote (benchmark::State& state)
{
    Voice voice;
    const auto rules = makeRules ((int) state.range (0));
    const auto env = makeLoopingEnvelope (murl::MultiStageBezEnv::linear);

    // The same voice is restarted each time, with rules and envelope built beforehand, so an
    // iteration costs one note start and no set-up.
    for (auto _ : state)
    {
        voice.startNote (env, rules);
        benchmark::DoNotOptimize (voice.pitch.value);
    }
}
BENCHMARK (BM_RouteNote)->Arg (0)->Arg (4)->Arg (16);
} // namespace
