#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace murl
{
/** The transport record the processors work with: the host's position at the
    start of the current chunk of a block. */
using HostPosition = juce::AudioPlayHead::CurrentPositionInfo;

/** Fills `record` from the play head (defaults first: 120 bpm, 4/4, the rest 0
    or false) and advances the three positions the host supplies by
    `chunkOffset` samples. Returns false, leaving the defaults, when there is no
    play head or it reports no position. Audio thread. */
bool readHostPosition (juce::AudioPlayHead* playHead, int chunkOffset, double sampleRate, HostPosition& record);
} // namespace murl
