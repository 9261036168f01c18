/*
 * Turns a hit into started voices and picks the sound of the next one. startVoices reads `current`
 * without moving it; reportPlaybackAndAdvance logs that same sound and then chooses another, so it
 * has to run after the start it reports. Started voices stay in the group, where modulation values
 * still reach them, until takeStartedVoices hands them on.
 */
#include "engine/generator/SoundGroup.h"

#include "engine/voice/GeneratorVoice.h"
#include "state/SharedRandom.h"

#include <cmath>

namespace murl
{
SoundGroup::SoundGroup (int voiceRoom)
{
    startedVoices.reserve ((size_t) voiceRoom);
}

void SoundGroup::startOne (TriggerSound* sound, std::vector<GeneratorVoice*>& freeVoices, double startOffset,
                           double sampleRate, int startDelayBase, int hitIndex, bool keepVolumeLoop,
                           float tuningRatio, float layerWeight, double eventTime, int inputChannels,
                           const float* sourceValues) noexcept
{
    // Checked before a voice is popped, so a sound that cannot play leaves the free list as it
    // was.
    if (freeVoices.empty() || sound == nullptr || ! sound->isPlayable())
        return;

    auto* voice = freeVoices.back();
    freeVoices.pop_back();
    voice->startNote (sound, startOffset, sampleRate, startDelayBase, hitIndex, keepVolumeLoop, tuningRatio,
                      layerWeight, eventTime, inputChannels, sourceValues);
    startedVoices.push_back (voice);
}

void SoundGroup::startVoices (std::vector<GeneratorVoice*>& freeVoices, double startOffset, double sampleRate,
                              int startDelayBase, int hitIndex, bool keepVolumeLoop, float tuningRatio,
                              float layerWeight, double eventTime, int inputChannels,
                              const float* sourceValues) noexcept
{
    if (sounds.empty())
        return;

    if (mode >= random && mode <= sequence)
    {
        // `current` can lie past the end after setSounds brought a shorter list. That hit starts
        // nothing, and reportPlaybackAndAdvance brings the index back into range.
        if (current >= 0 && current < (int) sounds.size())
            startOne (sounds[(size_t) current].get(), freeVoices, startOffset, sampleRate, startDelayBase, hitIndex,
                      keepVolumeLoop, tuningRatio, layerWeight, eventTime, inputChannels, sourceValues);
    }
    else if (mode == stack)
    {
        for (const auto& sound : sounds)
        {
            // Layers start in order, so when voices run short the later ones stay silent.
            if (freeVoices.empty())
                break;

            startOne (sound.get(), freeVoices, startOffset, sampleRate, startDelayBase, hitIndex, keepVolumeLoop,
                      tuningRatio, layerWeight, eventTime, inputChannels, sourceValues);
        }
    }
}

void SoundGroup::reportPlaybackAndAdvance (LocatedDataCollector<SoundPlaybackEvent>* collector, const double& time,
                                           const float& level) noexcept
{
    if (level == 0.0f || std::isnan (level) || mode < random || mode > stack)
        return;

    const auto n = (int) sounds.size();
    const auto log = [&] (const TriggerSound* sound)
    {
        if (collector != nullptr)
            collector->add ({ time, sound->id, level });
    };

    if (mode == stack)
    {
        for (const auto& sound : sounds)
            log (sound.get());
        return;
    }

    if (current >= 0 && current < n)
        log (sounds[(size_t) current].get());

    switch (mode)
    {
        case random:
            current = n < 2 ? 0 : sharedRandom.nextInt (n);
            break;

        case randomNoRepeat:
            if (n < 2)
                current = 0;
            else
            {
                // Draws one of n - 1 values and sends a draw that equals `current` to the last
                // index, so each other sound is equally likely. With n = 4 and `current` = 1 the
                // draws 0, 1, 2 give 0, 3, 2.
                const auto x = sharedRandom.nextInt (n - 1);
                current = x == current ? n - 1 : x;
            }
            break;

        case sequence:
            current = current + 1 >= n ? 0 : current + 1;
            break;

        default:
            break;
    }
}

void SoundGroup::takeStartedVoices (std::vector<GeneratorVoice*>& destination) noexcept
{
    for (auto* voice : startedVoices)
        destination.push_back (voice);

    startedVoices.clear();
}

void SoundGroup::setModulationSourceValue (int sourceId, float value) noexcept
{
    for (auto* voice : startedVoices)
        voice->modulation.setSourceValue (sourceId, value);
}
} // namespace murl
