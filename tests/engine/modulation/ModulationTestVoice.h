#pragma once

#include "engine/modulation/EnvelopeRunner.h"
#include "engine/modulation/ModulationEngine.h"
#include "state/SharedRandom.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace drumvex3::test
{
/** The modulation part of a voice, wired as the generator voice wires it: the
    engine, six fixed destinations, the three envelope runners and the two
    envelope route lists, all registered. */
struct ModulationTestVoice
{
    using Engine = murl::ModulationEngine;

    ModulationTestVoice()
    {
        for (auto* d : { &gain, &pitch, &cutoff, &filterGain, &bandwidth, &pan })
            engine.addDestination (d);

        for (auto* runner : { &volEnv, &filterEnv, &modEnv })
            runner->registerDestinations (engine);

        modEnvRoutes.source = Engine::modulationEnvelope;
        filterEnvRoutes.source = Engine::filterEnvelope;
        engine.addSourceList (&modEnvRoutes);
        engine.addSourceList (&filterEnvRoutes);
        sourceValues.fill (0.0f);
    }

    /** Message thread: room for envelopes of `numStages` stages and these rules. */
    void makeRoom (int numStages, const std::vector<murl::ModulationRule>& rules)
    {
        const auto slots = murl::EnvelopeRunner::speedSlotsFor (numStages);
        engine.makeRoom (Engine::routesNeeded (rules, slots), 6 + 3 * murl::EnvelopeRunner::destinationsFor (numStages));

        for (auto* runner : { &volEnv, &filterEnv, &modEnv })
            runner->makeRoom (numStages);
    }

    /** Audio thread: a note start on these envelopes and rules at time 0. */
    void startNote (const murl::MultiStageBezEnv& vol, const murl::MultiStageBezEnv& mod,
                    const murl::MultiStageBezEnv& filter, const std::vector<murl::ModulationRule>& rules,
                    const std::vector<murl::ModulationRoute>& fixedRoutes = {}) noexcept
    {
        volEnv.startNote (vol, 48000.0, true, true, 0.0);
        modEnv.startNote (mod, 48000.0, true, true, 0.0);
        filterEnv.startNote (filter, 48000.0, true, true, 0.0);

        Engine::NoteConfiguration configuration;
        configuration.rules = &rules;
        configuration.fixedRoutes = fixedRoutes.data();
        configuration.numFixedRoutes = (int) fixedRoutes.size();
        engine.routeNote (configuration, sourceValues.data(), random, { &volEnv, &filterEnv, &modEnv });
    }

    murl::ModulationEngine engine;
    murl::ModulationDestination gain { Engine::gain }, pitch { Engine::pitch }, cutoff { Engine::filterCutoff },
        filterGain { Engine::filterGain }, bandwidth { Engine::filterBandwidth }, pan { Engine::pan };
    murl::EnvelopeRunner volEnv { Engine::volumeSpeed, Engine::volumeLevel };
    murl::EnvelopeRunner modEnv { Engine::modulationSpeed, Engine::modulationLevel };
    murl::EnvelopeRunner filterEnv { Engine::filterSpeed, Engine::filterLevel };
    murl::ModulationRouteList modEnvRoutes, filterEnvRoutes;
    std::array<float, Engine::numSources> sourceValues {};
    murl::SharedRandom random { 1234 };
};

/** A flattened envelope from (duration ms, target) pairs; the first pair is the
    start point. Straight stages unless `hold` is set. */
inline murl::MultiStageBezEnv makeEnvelope (std::initializer_list<std::pair<double, double>> points,
                                             bool hold = false, int loopStart = -1, int loopEnd = -1)
{
    murl::MultiStageBezEnv env;
    env.setNumStages ((int) points.size());
    int i = 0;

    for (const auto& [duration, target] : points)
    {
        if (hold)
            env.setStage (i, i == 0 ? 0.0 : duration, target, 0.0, 0.0, 0.0, 0.0);
        else
            env.setStage (i, i == 0 ? 0.0 : duration, target, 1.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
        ++i;
    }

    env.loopStart = loopStart;
    env.loopEnd = loopEnd;
    return env;
}

inline murl::ModulationRule makeRule (int source, int target, float min, float max, const char* range = "")
{
    murl::ModulationRule rule;
    rule.source = source;
    rule.target = target;
    rule.min = min;
    rule.max = max;
    rule.setRange (range);
    return rule;
}
} // namespace drumvex3::test
