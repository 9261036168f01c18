/*
 * Delays audio through one ring of past samples per channel and mixes the delayed value back in,
 * giving evenly spaced notches or peaks. Ring memory is taken only by the constructor and
 * prepare(); later changes of channel count or delay are clamped to that room. Parameter updates
 * set ramp targets, advanceRamps() moves the current values towards them, and processSample() uses
 * those current values. The response functions evaluate the targets instead, so a drawn curve
 * shows the settled filter. Each sample must read the ring before writing to it, because the write
 * moves the position that the delay is measured from.
 */
#include "dsp/filters/CombFilter.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace murl
{
namespace
{
constexpr int initialLineLength = 4096;
constexpr auto twoPi = 2.0 * std::numbers::pi;

// Barycentric weights of equally spaced nodes, in node order (alternating
// binomial coefficients, scaled).
constexpr std::array<double, 2> weights2 { 1.0, -1.0 };
constexpr std::array<double, 4> weights4 { -1.0 / 3.0, 1.0, -1.0, 1.0 / 3.0 };
constexpr std::array<double, 8> weights8 { -1.0 / 35.0, 1.0 / 5.0, -3.0 / 5.0, 1.0, -1.0, 3.0 / 5.0, -1.0 / 5.0, 1.0 / 35.0 };
constexpr std::array<double, 12> weights12 { -33.0 / 7429.0, 11.0 / 323.0, -231.0 / 1615.0, 33.0 / 85.0, -11.0 / 15.0, 1.0,
                                             -1.0, 11.0 / 15.0, -33.0 / 85.0, 231.0 / 1615.0, -11.0 / 323.0, 33.0 / 7429.0 };

// The interpolating polynomial through the ring samples at n + firstNode ...
// evaluated at n + u, 0 < u < 1 (so no node coincides with u).
template <size_t numPoints>
double interpolate (const double* ring, int mask, int n, double u, const std::array<double, numPoints>& weights) noexcept
{
    // The nodes straddle u with as many on either side: 12 points give -5..6, 2 points give 0 and
    // 1.
    constexpr int firstNode = 1 - (int) numPoints / 2;
    double numerator = 0.0, denominator = 0.0;

    for (int i = 0; i < (int) numPoints; ++i)
    {
        const auto node = firstNode + i;
        const auto t = weights[(size_t) i] / (u - (double) node);
        numerator += t * ring[(n + node) & mask];
        denominator += t;
    }

    // A factor common to all weights cancels in this quotient, so the tables may be scaled freely.
    return numerator / denominator;
}

// Half a period of the lowest frequency, rounded, plus the interpolation margin. At 96 kHz that is
// 4800 + 12 + 1 = 4813, which becomes 8192; at 48 kHz 2413 becomes 4096. The power of two is
// required because ring positions wrap by masking.
int lineLengthFor (double sampleRate) noexcept
{
    const auto longestDelay = 0.5 / CombFilter::lowestFrequency * std::max (sampleRate, 0.0);
    const auto needed = std::max ((int) (longestDelay + 0.5) + CombFilter::interpolationMargin + 1, initialLineLength);
    return juce::nextPowerOfTwo (needed);
}

// cos(phi) from a parabolic sine of phi + pi/2 after reduction to [-pi, pi].
float fastCos (float phi) noexcept
{
    const auto k = std::nearbyint (phi * (float) (1.0 / twoPi) + 0.25f);
    // 2 pi is subtracted in two parts, a float and its small remainder, so that the reduction
    // stays accurate when k is large.
    const auto v = ((phi - k * 6.2831855f) - k * -1.7484555e-7f) + 1.5707964f;
    const auto s = 1.2688411f * v - 0.40225944f * std::abs (v) * v;
    return s + 0.21792176f * (std::abs (s) * s - s);
}
} // namespace

//==============================================================================
CombFilter::CombFilter()
{
    sizeLines (1, initialLineLength);
    numActiveChannels = 1;
}

void CombFilter::prepare (double newSampleRate, int newNumChannels)
{
    // The rate comes first because lineLengthFor() reads it, and the rings are sized before the
    // base class prepares, because channel count and delay are clamped to the room they offer.
    setSampleRate (newSampleRate);
    // The rings only grow, so preparing again for fewer channels or a lower
    // rate never reallocates.
    sizeLines (std::max (getChannelCapacity(), newNumChannels), std::max (lineLength, lineLengthFor (sampleRate)));
    Filter::prepare (newSampleRate, newNumChannels);
}

// A request above the capacity is cut to it, not refused: with room for one channel, asking for
// two leaves one active, and processSample() returns the second channel's input.
void CombFilter::setNumChannels (int numChannels) noexcept
{
    numActiveChannels = std::clamp (numChannels, 0, getChannelCapacity());
    reset();
}

// New rings replace the old ones without copying, so past samples are lost. When the size is
// unchanged the old contents stay, and clearing them is left to reset(). The size of writeIndex is
// what getChannelCapacity() reports.
void CombFilter::sizeLines (int numChannels, int length)
{
    if (numChannels == getChannelCapacity() && length == lineLength)
        return;

    lineLength = length;
    lineMemory = ZeroedPages ((size_t) numChannels * (size_t) length * sizeof (double));
    lines = static_cast<double*> (lineMemory.data());
    linesWritten = false;
    writeIndex.assign ((size_t) numChannels, 0);
}

void CombFilter::reset() noexcept
{
    Filter::reset();
    // Clears the full capacity, not just the active channels: the flag covers all rings together,
    // so samples left in an inactive one would survive later resets.
    if (linesWritten)
        std::fill (lines, lines + (size_t) getChannelCapacity() * (size_t) lineLength, 0.0);
    linesWritten = false;
    std::fill (writeIndex.begin(), writeIndex.end(), 0);
    delay.finish();
}

// All channels share both ramps, so a call per channel instead of per sample frame would make them
// run too fast.
void CombFilter::advanceRamps() noexcept
{
    coefficient.advance();
    delay.advance();
}

void CombFilter::aimDelayAt (double newDelay) noexcept
{
    // Written so that NaN also ends up at 1. A shorter delay would need the sample at the write
    // position, which is not stored yet when readDelayed() runs.
    newDelay = newDelay >= 1.0 ? std::min (newDelay, getLongestDelay()) : 1.0;

    // An unchanged target leaves a running ramp alone instead of stretching it over another 100
    // steps.
    if (newDelay != delay.target)
        delay.rampTo (newDelay, rampLength);
}

void CombFilter::aimCoefficientAt (double newA) noexcept
{
    if (newA != coefficient.target)
        coefficient.rampTo (newA, rampLength);
}

//==============================================================================
double CombFilter::readDelayed (int channel) const noexcept
{
    const auto* ring = lines + (size_t) channel * (size_t) lineLength;
    const auto mask = lineLength - 1;
    const auto w = writeIndex[(size_t) channel];
    // With w = 10 and a delay of 3.25, p is 6.75, n is 6 and u is 0.75. Three samples follow n, so
    // the 4-point case reads positions 5 to 8, all of them written.
    const auto p = (double) w - delay.current;
    const auto n = (int) std::floor (p);
    const auto u = p - (double) n;
    const auto following = w - n - 1; // samples written after position n

    // A whole-sample delay needs no interpolation and would divide by zero at node 0. The mask
    // also wraps negative positions: -3 in a ring of 4096 reads index 4093.
    if (u == 0.0 || following < 1)
        return ring[n & mask];
    if (following > 5)
        return interpolate (ring, mask, n, u, weights12);
    if (following > 3)
        return interpolate (ring, mask, n, u, weights8);
    if (following > 1)
        return interpolate (ring, mask, n, u, weights4);
    return interpolate (ring, mask, n, u, weights2);
}

void CombFilter::write (int channel, double value) noexcept
{
    auto& w = writeIndex[(size_t) channel];
    lines[(size_t) channel * (size_t) lineLength + (size_t) w] = value;
    linesWritten = true;
    w = (w + 1) & (lineLength - 1);
}

//==============================================================================
void Comb1Filter::updateCoefficients() noexcept
{
    // a in (0, 1) makes notches of depth G, a in (-1, 0) peaks of height G.
    const auto g = fastDbToGain ((float) gain);
    // With g = 0.5, a is 1/3 and the notch gain (1 - a) / (1 + a) is 0.5 again; g = 2 gives a =
    // -1/3 and a peak gain of 2.
    aimCoefficientAt ((double) ((1.0f - g) / (g + 1.0f)));

    // Half a period puts the extremes on the odd multiples of the frequency.
    const auto f = frequency >= lowestFrequency ? frequency : lowestFrequency;
    aimDelayAt (0.5 / f * sampleRate);
}

double Comb1Filter::processSample (double sample, int channel) noexcept
{
    if (! isPreparedChannel (channel))
        return sample;

    const auto a = coefficient.current;
    const auto delayed = readDelayed (channel);

    // Feed-forward stores the input, feedback stores the recursive value before its output
    // scaling. At a = 0 both branches store and return the input, so a ramp may cross zero.
    if (a >= 0.0)
    {
        write (channel, sample);
        return (sample + a * delayed) / (1.0 + a);
    }

    const auto v = sample + a * delayed;
    write (channel, v);
    return (1.0 - a) * v;
}

float Comb1Filter::processSample (float sample, int channel) noexcept
{
    return (float) processSample ((double) sample, channel);
}

//==============================================================================
void Comb1Filter::applyAnalogResponse (const float* frequencies, float* real, float* imaginary,
                                       int numPoints) const noexcept
{
    const auto a = (float) coefficient.target;
    // Multiplying by the delay in samples means the frequencies are fractions of the sample rate,
    // unlike the Hz that drawResponse() takes.
    const auto phasePerCycle = (float) (twoPi * delay.target);

    for (int i = 0; i < numPoints; ++i)
    {
        const auto phi = phasePerCycle * frequencies[i];
        const auto c = std::cos (phi), s = std::sin (phi);
        float hr, hi;

        if (a > 0.0f)
        {
            hr = (1.0f + a * c) / (1.0f + a);
            hi = -a * s / (1.0f + a);
        }
        else
        {
            // Feedback response (1 - a) / (dr + j di), expanded with the conjugate of the
            // denominator.
            const auto dr = 1.0f - a * c, di = a * s;
            const auto scale = (1.0f - a) / (dr * dr + di * di);
            hr = dr * scale;
            hi = -di * scale;
        }

        const auto re = real[i], im = imaginary[i];
        real[i] = re * hr - im * hi;
        imaginary[i] = re * hi + im * hr;
    }
}

void Comb1Filter::applyPowerResponse (const float* frequencies, float* power, int numPoints) const noexcept
{
    // Squared magnitude of the response in applyAnalogResponse(), with the cheaper approximate
    // cosine. For a = 1/3 and c = -1 it is (4/9) / (16/9) = 0.25, the square of a gain of 0.5.
    const auto a = (float) coefficient.target;
    const auto phasePerCycle = (float) (twoPi * delay.target);

    for (int i = 0; i < numPoints; ++i)
    {
        const auto c = fastCos (phasePerCycle * frequencies[i]);

        if (a > 0.0f)
            power[i] *= (1.0f + a * a + 2.0f * a * c) / ((1.0f + a) * (1.0f + a));
        else
            power[i] *= (1.0f - a) * (1.0f - a) / (1.0f + a * a - 2.0f * a * c);
    }
}

void Comb1Filter::getMagnitudeResponse (std::span<float> frequencies) noexcept
{
    drawResponse<false> (frequencies, {});
}

void Comb1Filter::getStereoMagnitudeResponse (std::span<float> frequencies, std::span<MagnitudePair> pairs) noexcept
{
    jassert (pairs.size() >= frequencies.size());
    drawResponse<true> (frequencies.first (std::min (frequencies.size(), pairs.size())), pairs);
}

// The span holds ascending frequencies in Hz on entry and dB on return. It is overwritten point by
// point, so a step may look ahead to the next entry but must keep the previous phase in a
// variable.
template <bool stereo>
void Comb1Filter::drawResponse (std::span<float> frequencies, std::span<MagnitudePair> pairs) noexcept
{
    const auto numPoints = frequencies.size();

    if (numPoints == 0)
        return;

    const auto a = coefficient.target;
    const auto extremeDb = (float) gain;
    // Shifts the curve so that phases at multiples of 2 pi lie at 0 dB.
    const auto offset = a > 0.0 ? 20.0 * std::log10 (1.0 + a) : -20.0 * std::log10 (1.0 - a);
    const auto phasePerHz = twoPi * delay.target / sampleRate;
    const auto spacing = phasePerHz * frequency; // phase of the first extreme: pi unless the delay was limited

    const auto levelAt = [&] (double phi)
    {
        const auto c = std::cos (phi);
        const auto argument = a > 0.0 ? 1.0 + a * a + 2.0 * a * c : 1.0 + a * a - 2.0 * a * c;

        // Catches zero, where the logarithm would be infinite, and NaN.
        if (! (argument > 0.0))
            return -200.0f;

        return (float) ((a > 0.0 ? 10.0 : -10.0) * std::log10 (argument) - offset);
    };

    const auto write = [&] (size_t i, float value, MagnitudePair pair)
    {
        frequencies[i] = value;

        if constexpr (stereo)
            pairs[i] = pair;
    };

    // The next extreme is multiple * spacing: odd multiples are notches or
    // peaks of exactly `gain`, even ones lie at 0 dB.
    const auto hasExtremes = spacing > 0.0 && std::isfinite (spacing);
    auto multiple = 1.0;

    // Starts at the first extreme at or above the second point: a phase there of 2.5 spacings
    // gives 1 + ceil (1.5) = 3.
    if (hasExtremes && numPoints >= 2)
        multiple += std::ceil (std::max (0.0, phasePerHz * (double) frequencies[1] - spacing) / spacing);

    // Infinity makes the nearest test below fail at each point, so a comb without usable extremes
    // is drawn from the formula alone.
    auto extreme = hasExtremes ? multiple * spacing : std::numeric_limits<double>::infinity();
    auto previousPhase = -std::numeric_limits<double>::infinity();
    size_t i = 0;

    // The last point is left to the closing loop, since the nearest test needs a following point.
    for (; i + 1 < numPoints; ++i)
    {
        const auto phase = phasePerHz * (double) frequencies[i];
        const auto step = phase - previousPhase;

        if (! stereo && i > 0 && step > std::numbers::pi / 2.0)
            break;

        // An extreme that fell between two points without a nearest point is passed.
        while (hasExtremes && extreme < previousPhase)
            extreme = ++multiple * spacing;

        const auto distance = std::abs (phase - extreme);
        // An extreme midway between two points goes to the earlier one.
        const auto nearest = distance < std::abs (previousPhase - extreme)
                          && distance <= std::abs (phasePerHz * (double) frequencies[i + 1] - extreme);

        if (nearest)
        {
            const auto isOdd = std::fmod (multiple, 2.0) != 0.0;

            // Stereo drawing changes to the band only at a notch or peak, so the band begins where
            // the curve has reached its full depth.
            if (stereo && isOdd && i > 0 && step > 0.75 * std::numbers::pi)
                break;

            const auto value = isOdd ? extremeDb : 0.0f;
            write (i, value, { value, value });
            extreme = ++multiple * spacing;
        }
        else
        {
            const auto value = levelAt (phase);
            write (i, value, { value, value });
        }

        previousPhase = phase;
    }

    // Past the resolvable part: the notch or peak depth, or the band it spans.
    for (; i < numPoints; ++i)
        write (i, extremeDb, { std::min (extremeDb, 0.0f), std::max (extremeDb, 0.0f) });
}

//==============================================================================
bool Comb1Filter::copyParametersFrom (const Filter& other) noexcept
{
    const auto* source = dynamic_cast<const CombFilter*> (&other);

    if (source == nullptr)
        return false;

    // The delay is taken in samples and clamped to this filter's own ring. Frequency and gain are
    // not copied, so the next updateCoefficients() aims at this filter's own settings again.
    aimDelayAt (source->delay.target);
    coefficient.setValue (source->coefficient.target);
    return true;
}
} // namespace murl
