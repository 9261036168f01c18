#pragma once

#include "dsp/filters/RootSection.h"

#include <array>
#include <span>

namespace murl
{
/** An analog filter design as a list of second-order root sections: the
    prototypes, the transforms from a unit low pass to the wanted kind and
    frequency, the gain normalisation and the analog responses that the editor
    draws.

    The order is the number of poles; the sections in use are the first
    floor((order + 1) / 2). Roots are in cycles per sample. All operations work
    in place on the fixed array and never allocate, so designs can run on the
    audio thread.
*/
class RootSectionList
{
public:
    static constexpr int maxSections = 14;

    /** The highest order the Butterworth table covers. */
    static constexpr int maxPrototypeOrder = 16;

    std::array<RootSection, maxSections> sections {};
    int order = 0;

    /** floor((order + 1) / 2), never below 0. */
    int getNumSectionsInUse() const noexcept;

    //==============================================================================
    /** Unit-frequency Butterworth low pass of order n (clamped to 0..16), the
        pole pair nearest the imaginary axis first. For n >= 2 a non-zero
        resonance in dB raises (positive) the Q of the first pair or lowers
        (negative) the Q of the last complex pair, keeping the poles on the unit
        circle; a very negative value splits that pair into two real poles. */
    void makeButterworth (int n, double resonanceDb) noexcept;

    /** Low-shelf prototype of order n (clamped to 0..16) whose gain at DC lies
        `shelfDb` below its gain at high frequencies. */
    void makeShelvingPrototype (int n, double shelfDb) noexcept;

    /** Low pass to high pass: s -> 1/s. */
    void toHighpass() noexcept;

    /** Moves the unit frequency to w cycles per sample: s -> s / w. */
    void scaleFrequency (double w) noexcept;

    /** Low pass to band pass around `centre` with the lower band edge
        `lowerEdge` (cycles per sample); the order doubles. The gains are left
        for normaliseGain. */
    void toBandpass (double centre, double lowerEdge) noexcept;

    /** Gives every section in use the same share of the gain that makes the
        list's magnitude at x cycles per sample equal `target` (linear). */
    void normaliseGain (double x, double target) noexcept;

    /** Adds a second-order section after the sections in use (order + 2). */
    void appendSection (const RootSection& section) noexcept;

    //==============================================================================
    /** Replaces each frequency in Hz by the list's magnitude there in dB (at
        least -200; -1000 where the response is 0 or cannot be evaluated).

        When `exactFrequency` > 0 lies inside the ascending grid, the grid value
        nearer to it is first replaced by it, so a peak or centre is drawn
        exactly.
    */
    void getMagnitudeDb (std::span<float> values, double sampleRate, double exactFrequency) const noexcept;

    /** Multiplies a split complex spectrum by the list's complex response at
        the given frequencies (cycles per sample); single precision. */
    void applyComplexResponse (const float* frequencies, float* real, float* imaginary, int numPoints) const noexcept;

    /** Multiplies each power value by the list's power response at the given
        frequencies (cycles per sample); single precision. */
    void applyPowerResponse (const float* frequencies, float* power, int numPoints) const noexcept;
};
} // namespace murl
