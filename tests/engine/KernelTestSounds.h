#pragma once

#include "engine/GeneratorVoice.h"
#include "engine/ModulationEngine.h"
#include "engine/TriggerSample.h"
#include "engine/VoiceRenderContext.h"

#include <array>
#include <functional>
#include <vector>

namespace murl::kernel_test
{
constexpr double rate = 44100.0;

/** A generator's source-value table: every entry 0 except the hit level. */
inline const float* sourceValues()
{
    static const auto values = []
    {
        std::array<float, ModulationEngine::numSources> v {};
        v[ModulationEngine::levelAbsolute] = 1.0f;
        return v;
    }();
    return values.data();
}

/** Stage i of `levels.size() - 1` stages reaches levels[i + 1] after durationMs;
    levels[0] is the start point. One entry gives a constant envelope. */
inline void setEnvelope (MultiStageBezEnv& env, const std::vector<double>& levels, double durationMs = 10.0)
{
    env.setNumStages ((int) levels.size());
    for (int i = 0; i < (int) levels.size(); ++i)
        env.setStage (i, i == 0 ? 0.0 : durationMs, levels[(size_t) i], 1.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
}

/** A mono sample sound of `length` samples given by `signal`, with a constant
    volume envelope of 1 and constant modulation and filter envelopes of 0. */
inline TriggerSample::Ptr makeSample (int length, const std::function<float (int)>& signal)
{
    TriggerSample::Ptr sound (new TriggerSample (0));
    auto& shape = sound->editShape();
    setEnvelope (shape.volumeEnvelope, { 1.0 });
    setEnvelope (shape.modEnvelope, { 0.0 });
    setEnvelope (shape.filterEnvelope, { 0.0 });
    sound->publishShape();

    juce::AudioBuffer<float> audio (1, length);
    for (int i = 0; i < length; ++i)
        audio.setSample (0, i, signal (i));
    sound->setAudio (audio, rate, 24);
    return sound;
}

inline void start (GeneratorVoice& voice, TriggerSound& sound, int delaySamples = 0)
{
    voice.startNote (&sound, 0.0, rate, delaySamples, 0, false, 1.0f, 1.0f, 0.0, 1, sourceValues());
}

/** A voice prepared for `rate`. */
struct PreparedVoice : GeneratorVoice
{
    PreparedVoice()
    {
        prepare (rate);
        makeRoom (8, 16);
    }
};
} // namespace murl::kernel_test
