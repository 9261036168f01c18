#pragma once

#include <cstddef>
#include <cstdint>

namespace murl
{
/** A mark of the trigger display: a detected hit, a retrigger, a time-grid
    mark, a MIDI-started hit or a MIDI note. 24 bytes, laid out as in the
    "events" blob that the trigger display reads. */
struct DetectorDisplayEvent
{
    /** The values of `kind`. */
    enum Kind : std::int32_t
    {
        detectedHit = 0, ///< level = the hit's peak; length grows while the hit is open
        retrigger = 1,   ///< as detectedHit, inside an open hit
        gridMark = 2,    ///< level = 1 on a whole beat, else 0
        midiHit = 4,     ///< a hit started by a MIDI note; level = the note's level
        midiNoteOn = 5   ///< level = the note's level, length 1, frequency = the note's
    };

    double time = 0.0;     ///< seconds of the processor's stream time
    std::int32_t kind = 0;
    float level = 0.0f;    ///< linear amplitude, or the grid flag
    float length = 0.0f;   ///< seconds
    float frequency = 0.0f; ///< Hz

    /** A display event stays visible until its length has passed. */
    double getEndTime() const noexcept { return time + (double) length; }
};

static_assert (sizeof (DetectorDisplayEvent) == 24 && offsetof (DetectorDisplayEvent, kind) == 8
                   && offsetof (DetectorDisplayEvent, level) == 12 && offsetof (DetectorDisplayEvent, length) == 16
                   && offsetof (DetectorDisplayEvent, frequency) == 20,
               "the detector-event blob stores 24-byte records");
} // namespace murl
