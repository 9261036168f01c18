#pragma once

#include <cstdint>

/** The band-limited oscillator state of one voice: what the sine, triangle,
    square and ramp kernels read and advance (the waveform routines live with
    those kernels).

    Note start keeps the frequency in Hz across a change of sample rate (it
    rescales `phaseIncrement`), sets `waveform` and `phase` from the sound's
    oscillator type, and leaves the increment itself to the kernel, which
    recomputes it every sample; so a note's first sample runs at the increment
    the previous note left.

    Owned by its voice; audio thread only after construction.
*/
class PolyBLEP
{
public:
    PolyBLEP() = default;
    virtual ~PolyBLEP() = default;

    /** Waveform code from the oscillator type: 0 sine, 2 triangle, 3 square,
        6 ramp, 0 for noise. The kernels select the waveform by their render
        mode and never read it. */
    std::int32_t waveform = 3;
    /** Hz: the rate `phaseIncrement` is meant for. */
    double sampleRate = 44100.0;
    /** Hz, 0.25 x sampleRate: at and above it triangle, square and ramp give the plain sine. */
    double sineThreshold = 11025.0;
    /** Cycles per sample (100 Hz at construction). */
    double phaseIncrement = 100.0 / 44100.0;
    /** Fixed at one half; the square's duty is one half whatever it holds. */
    double pulseWidth = 0.5;
    /** Position in the cycle, in cycles, 0 <= phase < 1. */
    double phase = 0.0;

    /** Note start at `newSampleRate`: keeps the frequency in Hz and sets the
        rate and the sine threshold. */
    void setSampleRate (double newSampleRate) noexcept
    {
        phaseIncrement = phaseIncrement * sampleRate / newSampleRate;
        sampleRate = newSampleRate;
        sineThreshold = 0.25 * newSampleRate;
    }
};
