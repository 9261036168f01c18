#pragma once

namespace murl
{
/** The analysis windows fillAnalysisWindow() knows, by their stored number. */
enum AnalysisWindowKind
{
    sineWindow = 0,
    hannWindow = 1,
    hammingWindow = 2,
    blackmanWindow = 3,
    blackmanHarrisWindow = 4,
    blackmanNuttallWindow = 5,
    nuttallWindow = 6,            ///< the spectrum analyser's window
    skewedHannWindow = 7,         ///< centre moved to the parameter
    skewedGaussianWindow = 8,     ///< centre moved to the parameter
    skewedNarrowGaussianWindow = 9, ///< centre moved to the parameter
    planckTaper25Window = 10,     ///< flat between 25 % and 75 %
    planckTaper10Window = 11      ///< flat between 10 % and 90 %
};

/** Fills count values with a periodic window: value i is the window at
    t = i / count, so the point at t = 1 (equal to the one at t = 0) is left
    out, which is what a window for an FFT of count points wants.

    For the skewed kinds the parameter (0 < p < 1; clamped into that range) is
    where the window's centre goes; 0.5 leaves it in the middle. Other kinds
    ignore it. An unknown kind leaves the values untouched.

    Values are computed in double and stored as float. Allocation-free; it
    runs on the audio thread when the analyser changes size.
*/
void fillAnalysisWindow (int kind, float* values, int count, double parameter) noexcept;
} // namespace murl
