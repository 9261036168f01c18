#pragma once

#include "engine/sound/TriggerSound.h"

/** A sound that plays an oscillator or a noise source ("synth1" layers). It
    has no end of its own: its length is twelve hours at 44100 Hz. */
class TriggerSynth : public murl::TriggerSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TriggerSynth>;

    /** Twelve hours at 44100 Hz: oscillators and the live-input replay have no end of their own. */
    static constexpr int endlessLength = 1905120000;

    explicit TriggerSynth (int soundId) : TriggerSound (soundId) {}

    int getLength() const noexcept override { return endlessLength; }

    std::atomic<double> frequency { 440.0 }; /**< Hz: oscillator base frequency; for noise the extra high-pass frequency */
    std::atomic<int> oscType { 0 };          /**< "osctype": 0 sine, 1 triangle, 2 saw, 3 square, 4 pink, 5 white, 6 brown noise */
};
