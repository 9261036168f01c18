#pragma once

#include <cstdint>

/** One event of the trigger processor's per-block event list: what happened,
    at which sample of the block, with its kind-specific number and value.

    The trigger and MIDI stage and the choke exchange append events in time
    order; the look-ahead queue (murl::TriggerEventQueue) delays and merges
    them; the generator's block driver dispatches them. The list of a block
    ends with an end marker (kind endOfBlock, offset = block length), which the
    block driver appends after the queue has run.
*/
struct TriggerEvent
{
    /** The values of `kind`. */
    enum Kind : std::int32_t
    {
        endOfBlock = 0,     ///< sentinel; offset = block length
        hit = 1,            ///< value = hit level (linear amplitude): start voices
        release = 2,        ///< release the held hit (only while "poly" is 0)
        peak = 3,           ///< value = the open hit's new peak level (linear)
        midiController = 4, ///< index = controller number, value = data byte / 127
        midiNote = 5,       ///< value = MIDI note number
        pitchBend = 6,      ///< value = bend in -1 .. +1
        knobRamp = 7,       ///< index = knob (0 "Mod a", 1 "Mod b"), value = ramped knob value
        chokeCut = 8,       ///< cut from another instance of the same choke group
        endLiveInput = 9    ///< end the live-input replay of the sounding voices
    };

    std::int32_t kind = endOfBlock;
    std::int32_t offset = 0; ///< samples from the start of the block
    std::int32_t index = 0;  ///< controller or knob number, else 0
    float value = 0.0f;      ///< kind-dependent, else 0
    bool flag = false;       ///< false when made; only the look-ahead queue sets it

    bool operator== (const TriggerEvent&) const = default;
};
