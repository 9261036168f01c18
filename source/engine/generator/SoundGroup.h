#pragma once

#include "platform/LocatedDataCollector.h"
#include "engine/generator/SoundPlaybackEvent.h"
#include "engine/sound/TriggerSound.h"

#include <cstdint>
#include <span>
#include <vector>

namespace murl
{
class GeneratorVoice;

/** One velocity group of the generator: a top-level entry of the layer list
    (a single layer or an "sgroup"), the slice of the level range it covers,
    and which of its sounds the next hit plays.

    The sounds are a view into the generator's published group table, which
    holds the references: the group never owns, copies or releases a sound on
    the audio thread. Voices the group starts stay in `startedVoices` until the
    generator takes them over.

    Threads: construction and destruction on the message thread (with the
    generator); everything else on the audio thread, allocation-free while the
    started voices fit the reserved room.
*/
class SoundGroup
{
public:
    /** The values of `mode` (those of "sgroupmode"). */
    enum Mode : std::int32_t { random = 0, randomNoRepeat = 1, sequence = 2, stack = 3 };

    /** A new group: id 0, lower threshold -1000 dB, mode Random, no sounds,
        room for `voiceRoom` started voices (the generator gives it room for
        all its voices). */
    explicit SoundGroup (int voiceRoom = 8);

    /** The voices in `startedVoices` belong to the generator, which deletes them. */
    ~SoundGroup() = default;

    /** Starts voices on the chosen sound (modes 0 to 2) or on every sound
        (mode 3) from the back of `freeVoices`. Audio thread. */
    void startVoices (std::vector<GeneratorVoice*>& freeVoices, double startOffset, double sampleRate,
                      int startDelayBase, int hitIndex, bool keepVolumeLoop, float tuningRatio, float layerWeight,
                      double eventTime, int inputChannels, const float* sourceValues) noexcept;

    /** Logs what the group plays at `time` with share `level`, then moves
        `current` on; a level of 0 or NaN does neither. Audio thread. */
    void reportPlaybackAndAdvance (LocatedDataCollector<SoundPlaybackEvent>* collector, const double& time,
                                   const float& level) noexcept;

    /** Appends `startedVoices` to `destination` in order and empties it. */
    void takeStartedVoices (std::vector<GeneratorVoice*>& destination) noexcept;

    /** Sets `sourceId` of every started voice's modulation engine. */
    void setModulationSourceValue (int sourceId, float value) noexcept;

    /** Points the group at `newSounds` (no null entries), which must outlive
        the group's use of them. Audio thread; never allocates. */
    void setSounds (std::span<const TriggerSound::Ptr> newSounds) noexcept { sounds = newSounds; }

    //==============================================================================
    /** 0 for a single layer, 1, 2, ... for the non-empty "sgroup"s in order. */
    std::int32_t id = 0;
    /** dB: lower bound of the group's slice of the level range. */
    float lowerThresholdDb = -1000.0f;
    /** See Mode; other values play nothing. */
    std::int32_t mode = random;
    /** Index in `sounds` of the sound the next hit plays (modes 0 to 2). */
    std::int32_t current = 0;
    /** The group's sounds in layer order (held by the group table). */
    std::span<const TriggerSound::Ptr> sounds;
    /** Voices the current hit started in this group. */
    std::vector<GeneratorVoice*> startedVoices;

private:
    void startOne (TriggerSound* sound, std::vector<GeneratorVoice*>& freeVoices, double startOffset,
                   double sampleRate, int startDelayBase, int hitIndex, bool keepVolumeLoop, float tuningRatio,
                   float layerWeight, double eventTime, int inputChannels, const float* sourceValues) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundGroup)
};
} // namespace murl
