#pragma once

#include "engine/sound/TriggerSynth.h"

namespace murl
{
/** A sound that replays the plug-in's live input ("input" layers). Endless,
    like an oscillator. `stereo` is the one field the audio thread writes (note
    start, from the input's channel count). */
class InputSound : public TriggerSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<InputSound>;

    explicit InputSound (int soundId);

    bool isStereo() const noexcept override { return stereo.load (std::memory_order_relaxed); }
    int getLength() const noexcept override { return TriggerSynth::endlessLength; }

    /** One more fixed route (absolute level, unscaled, to gain); never changed. */
    const ModulationRoute levelRoute;
    std::atomic<bool> stereo { false }; /**< the live input has two channels */
};
} // namespace murl
