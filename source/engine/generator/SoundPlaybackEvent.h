#pragma once

#include <cstddef>
#include <cstdint>

namespace murl
{
/** A sound that the generator played: when, which sound, and how much of the
    hit its group played. 16 bytes, laid out as in the "playbackevents" blob
    that the editor's layer list reads. */
struct SoundPlaybackEvent
{
    double time = 0.0;        ///< seconds of the processor's stream time when it was logged
    std::int32_t soundId = 0; ///< the sound's pool index (its layer's "storage")
    float level = 1.0f;       ///< share of the hit its group played (1 without cross-fade)

    /** A playback event is visible while its time lies inside the window. */
    double getEndTime() const noexcept { return time; }
};

static_assert (sizeof (SoundPlaybackEvent) == 16 && offsetof (SoundPlaybackEvent, soundId) == 8
                   && offsetof (SoundPlaybackEvent, level) == 12,
               "the playback-event blob stores 16-byte records");
} // namespace murl
