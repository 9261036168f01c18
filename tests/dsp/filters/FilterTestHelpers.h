#pragma once

#include "dsp/filters/BiquadCascade.h"
#include "dsp/filters/Filter.h"
#include "dsp/filters/RootSectionList.h"
#include "dsp/filters/SectionConversion.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

// Independent reference computations for the filter tests: responses straight
// from the roots or coefficients in complex arithmetic, and measurement of a
// sine's level after a filter.
namespace drumvex3::test
{
using Complex = std::complex<double>;

inline Complex pairFactor (double a, double b, bool complex, Complex s)
{
    if (complex)
        return (s - Complex (a, b)) * (s - Complex (a, -b));

    auto product = Complex (1.0);
    if (! std::isinf (a))
        product *= s - a;
    if (! std::isinf (b))
        product *= s - b;
    return product;
}

/** H(j x) of an analog section from its roots, x in cycles per sample. */
inline Complex analogResponse (const murl::RootSection& s, double x)
{
    const Complex jx (0.0, x);
    return s.gain * pairFactor (s.zeroA, s.zeroB, s.zerosComplex, jx) / pairFactor (s.poleA, s.poleB, s.polesComplex, jx);
}

/** H of a list's sections in use (neutral ones left out). */
inline Complex analogResponse (const murl::RootSectionList& list, double x)
{
    Complex h (1.0);
    for (int i = 0; i < list.getNumSectionsInUse(); ++i)
        if (! list.sections[(size_t) i].isNeutral())
            h *= analogResponse (list.sections[(size_t) i], x);
    return h;
}

/** H(e^(j 2 pi x)) of a digital section from its z-domain roots. */
inline Complex digitalResponse (const murl::RootSection& s, double x)
{
    const auto z = std::polar (1.0, 2.0 * std::numbers::pi * x);
    const auto factor = [z] (double a, double b, bool complex)
    {
        return complex ? (z - Complex (a, b)) * (z - Complex (a, -b)) : (z - a) * (z - b);
    };
    return s.gain * factor (s.zeroA, s.zeroB, s.zerosComplex) / factor (s.poleA, s.poleB, s.polesComplex);
}

/** H(e^(j 2 pi x)) of a stage from its coefficients. */
inline Complex stageResponse (const murl::BiquadCoefficients& c, double x)
{
    const auto z1 = std::polar (1.0, -2.0 * std::numbers::pi * x);
    return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

inline double toDb (double magnitude) { return 20.0 * std::log10 (magnitude); }

/** Amplitude of the sine of `cyclesPerSample` in `y` (least-squares fit of a
    sine and a cosine of that frequency). */
inline double sineAmplitude (const std::vector<double>& y, double cyclesPerSample)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t n = 0; n < y.size(); ++n)
    {
        const auto phase = 2.0 * std::numbers::pi * cyclesPerSample * (double) n;
        const auto s = std::sin (phase), c = std::cos (phase);
        ss += s * s, cc += c * c, sc += s * c, ys += y[n] * s, yc += y[n] * c;
    }
    const auto det = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return std::hypot (a, b);
}

/** Runs a unit sine of `hz` through the filter in blocks of `blockSize`
    (one or two channels, float or double buffers) and returns the level of the
    last `measured` samples in dB. */
template <typename Sample>
double measureSineLevelDb (murl::Filter& filter, double hz, int numChannels, int blockSize, int settle, int measured)
{
    juce::AudioBuffer<Sample> buffer (numChannels, blockSize);
    std::vector<double> tail;
    tail.reserve ((size_t) measured);
    const auto total = settle + measured;
    const auto increment = hz / filter.sampleRate;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto length = std::min (blockSize, total - start);
        buffer.setSize (numChannels, length, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, (Sample) std::sin (2.0 * std::numbers::pi * increment * (double) (start + i)));

        filter.process (buffer);

        for (int i = 0; i < length; ++i)
            if (start + i >= settle)
                tail.push_back ((double) buffer.getSample (numChannels - 1, i));
    }

    // The fit takes any phase, so it may start at the first measured sample.
    return toDb (sineAmplitude (tail, increment));
}

/** The drawn response (getMagnitudeResponse) at one frequency. */
inline double drawnLevelDb (murl::Filter& filter, double hz)
{
    float value[] = { (float) hz };
    filter.getMagnitudeResponse (value);
    return value[0];
}

/** The response of a cascade's target coefficients at `hz`, in dB, in double precision. */
inline double cascadeLevelDb (const murl::BiquadCascade& cascade, double hz, double sampleRate)
{
    Complex h (1.0);
    for (int s = 0; s < cascade.getNumStages(); ++s)
        h *= stageResponse (cascade.getStage (s).target, hz / sampleRate);
    return toDb (std::abs (h));
}

/** Prepares a filter as an owner does: rate and channels, pole count, parameters, update, reset. */
inline void prepareFilter (murl::Filter& filter, double sampleRate, int numChannels, double poles, double frequency,
                           double gain, double bandwidth = 1.0)
{
    filter.prepare (sampleRate, numChannels);
    filter.setPoles (poles);
    filter.frequency = frequency;
    filter.gain = gain;
    filter.bandwidth = bandwidth;
    filter.dirty = false;
    filter.updateCoefficients();
    filter.reset();
}
} // namespace drumvex3::test
