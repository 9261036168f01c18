#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace murl
{
/** The six coefficients of the order-13 half-band polyphase all-pass pair
    with a transition bandwidth of 0.01, designed in double precision by
    elliptic theta-function series; increasing, between 0 and 1. */
void computeHalfbandAllpassCoefs (std::array<double, 6>& coefficients) noexcept;

//==============================================================================
/**
    Amplitude envelope of a signal from a pair of all-pass chains whose
    outputs are 90 degrees apart over almost the whole band: the smoothed
    magnitude of the two outputs. A steady sine of amplitude A settles at A.

    The two chains run as first-order all-pass sections in z^2, four lanes
    at a time; samples alternate between two sets of state. Audio thread only.
*/
class HilbertEnvelope
{
public:
    /** Designs the coefficients; the state starts cleared. */
    HilbertEnvelope();

    /** Clears every state value, the previous input, the phase and the envelope. */
    void reset() noexcept;

    /** Writes the envelope after each input sample. input and output may be
        the same buffer. */
    void process (const float* input, float* output, int numSamples) noexcept;

private:
    /** The vectors of one of the two alternating phases. */
    struct alignas (16) Phase
    {
        float input[4];
        float coefficients1[4];
        float state1[4];
        float coefficients2[4];
        float state2[4];
    };

    alignas (16) Phase phases[2];
    float previousInput = 0.0f;
    int phase = 0;
    float envelope = 0.0f;
    static constexpr float smoothingPole = 0.9f;

    JUCE_LEAK_DETECTOR (HilbertEnvelope)
};
} // namespace murl
