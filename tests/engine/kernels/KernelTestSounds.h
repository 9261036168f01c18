#pragma once

#include "engine/voice/GeneratorVoice.h"
#include "engine/modulation/ModulationEngine.h"
#include "engine/voice/RenderDispatcher.h"
#include "engine/voice/RenderMode.h"
#include "engine/sound/TriggerSample.h"
#include "engine/voice/VoiceRenderContext.h"

#include <algorithm>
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

/** A sample sound of `length` samples with one channel per entry of
    `channels`, each given by its function, with a constant volume envelope of
    1 and constant modulation and filter envelopes of 0. */
inline TriggerSample::Ptr makeSample (int length, const std::vector<std::function<float (int)>>& channels)
{
    TriggerSample::Ptr sound (new TriggerSample (0));
    auto& shape = sound->editShape();
    setEnvelope (shape.volumeEnvelope, { 1.0 });
    setEnvelope (shape.modEnvelope, { 0.0 });
    setEnvelope (shape.filterEnvelope, { 0.0 });
    sound->publishShape();

    juce::AudioBuffer<float> audio ((int) channels.size(), length);
    for (int c = 0; c < (int) channels.size(); ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, channels[(size_t) c](i));
    sound->setAudio (audio, rate, 24);
    return sound;
}

/** A mono sample sound of `length` samples given by `signal`. */
inline TriggerSample::Ptr makeSample (int length, const std::function<float (int)>& signal)
{
    return makeSample (length, std::vector<std::function<float (int)>> { signal });
}

/** Switches on every optional step of render-mode word `word` in `sound`:
    a volume envelope that runs (on playback time with 0x400), the
    modulation envelope on the pitch (0x80, 0x1000), the filter envelope on
    `filterEnvelopeTarget` (0x100, 0x800), a low pass at 800 Hz (0x200); and
    sets the sound's pan. */
inline void switchOnStepsOf (TriggerSample& sound, std::int32_t word, float pan,
                             int filterEnvelopeTarget = ModulationEngine::filterCutoff)
{
    const auto has = [word] (std::int32_t bits) { return (word & bits) == bits; };
    auto& shape = sound.editShape();
    if (! has (RenderMode::noVolumeEnvelope))
        setEnvelope (shape.volumeEnvelope, { 0.0, 1.0, 0.6, 0.0 }, 15.0);
    shape.volumeEnvelope.followsPlaybackTime = has (RenderMode::volumeOnPlaybackTime);

    if (has (RenderMode::modulationEnvelope))
    {
        setEnvelope (shape.modEnvelope, { 0.0, 1.0, 0.0 }, 7.0);
        shape.modEnvelope.followsPlaybackTime = has (RenderMode::modulationOnPlaybackTime);
        shape.fixedRoutes[TriggerSound::modEnvelopeRoute]
            = TriggerSound::makeFixedRoute (ModulationEngine::modulationEnvelope, ModulationEngine::pitch, 0.0f, 7.0f);
    }

    if (has (RenderMode::filterEnvelope))
    {
        setEnvelope (shape.filterEnvelope, { 1.0, 0.0, 0.7 }, 9.0);
        shape.filterEnvelope.followsPlaybackTime = has (RenderMode::filterOnPlaybackTime);
        shape.fixedRoutes[TriggerSound::filterEnvelopeRoute]
            = TriggerSound::makeFixedRoute (ModulationEngine::filterEnvelope, filterEnvelopeTarget, -2.0f, 2.0f);
    }
    sound.publishShape();

    if (has (RenderMode::noteFilter))
    {
        sound.filterType = 1;
        sound.filterFrequency = 800.0;
    }
    sound.pan = pan;
}

inline void start (GeneratorVoice& voice, TriggerSound& sound, int delaySamples = 0)
{
    voice.startNote (&sound, 0.0, rate, delaySamples, 0, false, 1.0f, 1.0f, 0.0, 1, sourceValues());
}

/** Both output channels of a rendered stretch. */
struct Rendered
{
    std::vector<float> left, right;
};

/** Renders `total` samples of a voice through its kernel in spans of `span`
    samples and returns left and right, concatenated. */
inline Rendered renderInSpans (GeneratorVoice& voice, VoiceRenderContext& context, int total, int span)
{
    Rendered out;
    const auto kernel = findRenderKernel (voice.renderMode);
    for (int done = 0; done < total; done += span)
    {
        const auto n = std::min (span, total - done);
        kernel (voice, n, context, 0.0);
        out.left.insert (out.left.end(), context.voiceLeft.begin(), context.voiceLeft.begin() + n);
        out.right.insert (out.right.end(), context.voiceRight.begin(), context.voiceRight.begin() + n);
    }
    return out;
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
