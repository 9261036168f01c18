#include "dsp/analysis/SpectrumAnalyser.h"

#include "dsp/analysis/AnalysisWindow.h"
#include "dsp/FastMath.h"
#include "platform/RealFFT.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sleef.h>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace murl
{
namespace
{
    constexpr float resetMagnitude = 1.0e-16f;  // -160 dB, the level before the first analysis
    constexpr float magnitudeFloor = 1.0e-18f;  // added at every decay step, so the held power never reaches 0
    constexpr float newDataThreshold = 1.0e-15f;
    constexpr int numCurveSteps = 255;

    /** 10 log10 of four powers at once. */
    void powersToDb (const float* powers, float* levels) noexcept
    {
       #if defined(__SSE2__)
        _mm_storeu_ps (levels, _mm_mul_ps (_mm_set1_ps (10.0f), Sleef_log10f4_u10 (_mm_loadu_ps (powers))));
       #else
        for (int i = 0; i < 4; ++i)
            levels[i] = 10.0f * Sleef_log10f_u10 (powers[i]);
       #endif
    }

    float powerToDb (float power) noexcept
    {
        return 10.0f * Sleef_log10f_u10 (power);
    }
} // namespace

float fastPowerToDb (float power) noexcept
{
    if (! (power > 0.0f))
        return -1000.0f;

    return 3.0103f * fastLog2 (power);
}

//==============================================================================
SpectrumAnalyser::SpectrumAnalyser()
{
    RealFFT::prepareOrders (minFFTOrder, maxFFTOrder);

    constexpr auto maxBins = (size_t) maxFFTSize / 2 + 1;
    ring.resize ((size_t) maxFFTSize);
    staging.resize ((size_t) maxFFTSize);
    window.resize ((size_t) maxFFTSize);
    transformOutput.resize (2 * maxBins);
    magnitudes.resize (maxBins);
    spectrum.reserve ((int) maxBins);

    for (auto& frame : frames)
    {
        frame.magnitudes.assign (maxBins, resetMagnitude);
        frame.numBins = 4096 / 2 + 1;
    }

    setFFTSize (4096);
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

//==============================================================================
void SpectrumAnalyser::setFFTSize (int newSize) noexcept
{
    applyPendingSettings();

    const auto order = newSize <= minFFTSize ? minFFTOrder
                                             : juce::jlimit (minFFTOrder, maxFFTOrder,
                                                             (int) (std::log2 ((double) newSize) + 0.5));
    if ((1 << order) == fftSize)
        return;

    const auto* transform = RealFFT::find (order);
    jassert (transform != nullptr); // every order was prepared at construction
    if (transform == nullptr)
        return;

    fft = transform;
    fftSize = transform->getSize();
    numBins = transform->getNumBins();

    fillAnalysisWindow (nuttallWindow, window.data(), fftSize, 0.5);
    double sum = 0.0;
    for (int i = 0; i < fftSize; ++i)
        sum += window[(size_t) i];
    juce::FloatVectorOperations::multiply (window.data(), (float) ((double) fftSize / sum), fftSize);

    spectrum.resize (numBins); // within the reserved capacity
    clearHistory();
}

void SpectrumAnalyser::pushSamples (const float* samples, int count) noexcept
{
    applyPendingSettings();

    if (samples == nullptr)
        return;

    while (count > 0)
    {
        // samplesSinceAnalysis < hop holds here, so every pass takes at least one sample.
        const auto n = juce::jmin (count, fftSize - writePosition, hop - samplesSinceAnalysis);
        juce::FloatVectorOperations::copy (ring.data() + writePosition, samples, n);
        samples += n;
        count -= n;

        writePosition += n;
        if (writePosition == fftSize)
            writePosition = 0;

        samplesSinceAnalysis += n;
        if (samplesSinceAnalysis >= hop)
        {
            analyse();
            updateSpectrum();
            samplesSinceAnalysis = 0;
        }
    }
}

void SpectrumAnalyser::setInputCounters (int newWritePosition, int newSamplesSinceAnalysis) noexcept
{
    writePosition = juce::jlimit (0, fftSize - 1, newWritePosition);
    samplesSinceAnalysis = juce::jlimit (0, hop - 1, newSamplesSinceAnalysis);
}

//==============================================================================
void SpectrumAnalyser::setSampleRate (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    storeRates (newSampleRate, guiRateSetting.load (std::memory_order_relaxed));
}

void SpectrumAnalyser::setGuiRate (double newGuiRate)
{
    const juce::ScopedLock sl (lock);
    storeRates (sampleRateSetting.load (std::memory_order_relaxed), newGuiRate);
}

void SpectrumAnalyser::storeRates (double newSampleRate, double newGuiRate)
{
    const auto samplesPerUpdate = newSampleRate / newGuiRate;
    const auto newHop = samplesPerUpdate >= 1.0 ? (int) juce::jmin (samplesPerUpdate, 1.0e9) : 1; // NaN gives 1 too

    // Sequence lock: odd while the three values change; the audio side only
    // takes a set it read between two equal even counts.
    settingsSequence.fetch_add (1, std::memory_order_relaxed);
    sampleRateSetting.store (newSampleRate, std::memory_order_release);
    guiRateSetting.store (newGuiRate, std::memory_order_release);
    hopSetting.store (newHop, std::memory_order_release);
    settingsSequence.fetch_add (1, std::memory_order_release);
}

double SpectrumAnalyser::getSampleRate() const noexcept { return sampleRateSetting.load (std::memory_order_acquire); }
double SpectrumAnalyser::getGuiRate() const noexcept { return guiRateSetting.load (std::memory_order_acquire); }
int SpectrumAnalyser::getHop() const noexcept { return hopSetting.load (std::memory_order_acquire); }

void SpectrumAnalyser::reset() noexcept
{
    // A new even count with unchanged values: the audio side clears at its next call.
    // Adding 2 keeps a writer's odd count odd, so the reset never breaks its sequence.
    settingsSequence.fetch_add (2, std::memory_order_release);
}

void SpectrumAnalyser::applyPendingSettings() noexcept
{
    const auto sequence = settingsSequence.load (std::memory_order_acquire);
    if (sequence == appliedSettings || (sequence & 1u) != 0)
        return;

    const auto newSampleRate = sampleRateSetting.load (std::memory_order_acquire);
    const auto newHop = hopSetting.load (std::memory_order_acquire);
    if (settingsSequence.load (std::memory_order_relaxed) != sequence)
        return; // changed while read: take it at the next call

    appliedSettings = sequence;
    sampleRate = newSampleRate;
    hop = newHop;
    clearHistory();
}

//==============================================================================
void SpectrumAnalyser::clearHistory() noexcept
{
    juce::FloatVectorOperations::clear (ring.data(), fftSize);
    writePosition = 0;
    samplesSinceAnalysis = 0;
    juce::FloatVectorOperations::fill (magnitudes.data(), resetMagnitude, numBins);
    publishMagnitudes();
}

void SpectrumAnalyser::analyse() noexcept
{
    // Oldest sample first: from the write position to the end, then the start.
    const auto newest = fftSize - writePosition;
    juce::FloatVectorOperations::multiply (staging.data(), ring.data() + writePosition, window.data(), newest);
    juce::FloatVectorOperations::multiply (staging.data() + newest, ring.data(), window.data() + newest, writePosition);

    fft->performForward (staging.data(), transformOutput.data());

    auto* re = spectrum.getReal();
    auto* im = spectrum.getImag();
    for (int k = 0; k < numBins; ++k)
    {
        re[k] = transformOutput[(size_t) (2 * k)];
        im[k] = transformOutput[(size_t) (2 * k + 1)];
    }
}

void SpectrumAnalyser::updateSpectrum() noexcept
{
    // The held power falls by decay dB per second; 0 dB/s gives exactly 1.
    const auto a = fastDbToGain (-((float) hop * decay.load (std::memory_order_relaxed) / (float) sampleRate));
    const auto powerFactor = a * a;

    // With the mean-1 window, (2/N)^2 makes a full-scale sine centred on a bin read 1.
    const auto binScale = 2.0f / (float) fftSize;
    const auto powerScale = binScale * binScale;

    const auto* re = spectrum.getReal();
    const auto* im = spectrum.getImag();
    auto* held = magnitudes.data();

    auto largest = -std::numeric_limits<float>::infinity();
    int largestIndex = 0;
    int k = 0;

   #if defined(__SSE2__)
    {
        const auto factor = _mm_set1_ps (powerFactor);
        const auto floor = _mm_set1_ps (magnitudeFloor);
        const auto scale = _mm_set1_ps (powerScale);
        auto laneMax = _mm_set1_ps (largest);
        auto laneIndex = _mm_setzero_si128();
        auto index = _mm_setr_epi32 (0, 1, 2, 3);
        const auto four = _mm_set1_epi32 (4);

        for (; k + 4 <= numBins; k += 4)
        {
            const auto r = _mm_load_ps (re + k);
            const auto i = _mm_load_ps (im + k);
            const auto fresh = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (r, r), _mm_mul_ps (i, i)), scale);
            const auto decayed = _mm_add_ps (_mm_mul_ps (_mm_load_ps (held + k), factor), floor);
            const auto m = _mm_max_ps (fresh, decayed); // a NaN in the new frame keeps the held value
            _mm_store_ps (held + k, m);

            // Per lane: the first index of the lane's largest value.
            const auto greater = _mm_cmpgt_ps (m, laneMax);
            laneMax = _mm_or_ps (_mm_and_ps (greater, m), _mm_andnot_ps (greater, laneMax));
            const auto greaterInt = _mm_castps_si128 (greater);
            laneIndex = _mm_or_si128 (_mm_and_si128 (greaterInt, index), _mm_andnot_si128 (greaterInt, laneIndex));
            index = _mm_add_epi32 (index, four);
        }

        alignas (16) float values[4];
        alignas (16) int indices[4];
        _mm_store_ps (values, laneMax);
        _mm_store_si128 (reinterpret_cast<__m128i*> (indices), laneIndex);
        for (int lane = 0; lane < 4; ++lane)
        {
            if (values[lane] > largest || (values[lane] == largest && indices[lane] < largestIndex))
            {
                largest = values[lane];
                largestIndex = indices[lane];
            }
        }
    }
   #endif

    for (; k < numBins; ++k)
    {
        const auto fresh = (re[k] * re[k] + im[k] * im[k]) * powerScale;
        const auto decayed = held[k] * powerFactor + magnitudeFloor;
        const auto m = fresh > decayed ? fresh : decayed;
        held[k] = m;

        if (m > largest)
        {
            largest = m;
            largestIndex = k;
        }
    }

    if (peakTracking.load (std::memory_order_relaxed) && largestIndex > 0 && largestIndex < numBins - 1)
    {
        // A parabola through the dB levels of the peak bin and its neighbours.
        const auto above = fastPowerToDb (held[largestIndex + 1]);
        const auto centre = fastPowerToDb (held[largestIndex]);
        const auto below = fastPowerToDb (held[largestIndex - 1]);
        const auto diff = above - below;
        const auto curvature = (above + below) * 0.5f - centre;
        const auto offset = std::abs (0.25f * diff) < std::abs (curvature) ? -0.25f * diff / curvature : 0.0f;
        peakFrequency.store ((float) ((double) ((float) largestIndex + offset) * sampleRate / fftSize),
                             std::memory_order_relaxed);
    }

    publishMagnitudes();

    if (largest >= newDataThreshold)
        newData.store (true, std::memory_order_release);
}

void SpectrumAnalyser::publishMagnitudes() noexcept
{
    auto& frame = frames[(size_t) backFrame];
    juce::FloatVectorOperations::copy (frame.magnitudes.data(), magnitudes.data(), numBins);
    frame.numBins = numBins;
    frame.sampleRate = sampleRate;

    // Triple buffer: the written frame becomes the middle one, marked fresh;
    // the old middle frame is the next to write.
    backFrame = middleFrame.exchange (backFrame | freshFrame, std::memory_order_acq_rel) & 3;
}

//==============================================================================
void SpectrumAnalyser::getSpectrumCurve (std::vector<CurvePoint>& points, float fLow, float fHigh)
{
    const juce::ScopedLock sl (lock);

    points.clear();

    if ((middleFrame.load (std::memory_order_relaxed) & freshFrame) != 0)
        frontFrame = middleFrame.exchange (frontFrame, std::memory_order_acq_rel) & 3;

    const auto& frame = frames[(size_t) frontFrame];
    const auto* held = frame.magnitudes.data();
    const auto bins = frame.numBins;
    const auto last = bins - 1;

    if (! (fLow > 0.0f) || ! std::isfinite (fLow) || ! std::isfinite (fHigh) || ! (frame.sampleRate > 0.0))
        return;

    // Bins per hertz, counted with N/2 + 1 bins over half the sample rate.
    const auto binsPerHz = (float) bins * (2.0f / (float) frame.sampleRate);
    const auto lo = std::log2 (fLow);
    const auto hi = std::log2 (fHigh);
    if (! (hi > lo))
        return;

    // Step ends are counted from fLow rather than accumulated: adding a step
    // of a narrow range to a float log2 drifts by a good part of a step
    // over 255 steps, which would change the number of points.
    const auto step = (hi - lo) * 0.003921569f; // 1/255
    const auto ratio = std::exp2 (step);
    const auto stepEnd = [lo, step] (int i) { return std::exp2 (lo + step * (float) i); };
    const auto clampIndex = [last] (float binPosition) { return (int) std::clamp (binPosition, 0.0f, (float) last); };

    points.reserve ((size_t) numCurveSteps);

    // Interpolated part, while one step spans at most two bins: a cubic
    // B-spline through the dB levels of the four bins around each step end.
    auto f = fLow;
    auto previousBin = -1.0f;
    float levels[4] {};
    int i = 1;

    for (; i <= numCurveSteps; ++i)
    {
        f = stepEnd (i);
        const auto p = f * binsPerHz;
        const auto k = std::floor (p);

        if (k * ratio > k + 2.0f)
            break;

        if (k != previousBin)
        {
            previousBin = k;
            const auto first = (int) std::min (k, (float) last) - 1;
            const float powers[4] { held[juce::jlimit (0, last, first)], held[juce::jlimit (0, last, first + 1)],
                                    held[juce::jlimit (0, last, first + 2)], held[juce::jlimit (0, last, first + 3)] };
            powersToDb (powers, levels);
        }

        const auto [m0, m1, m2, m3] = levels;
        const auto u = p - k;
        const auto level = ((m3 - m0) / 6.0f + (m1 - m2) / 2.0f) * u * u * u
                         + ((m0 + m2) / 2.0f - m1) * u * u
                         + (m2 - m0) / 2.0f * u
                         + (2.0f * m1 / 3.0f + (m0 + m2) / 6.0f);
        points.push_back ({ (double) f, level, 0.0f });
    }

    // Maximum part: the strongest bin under each of the remaining steps,
    // placed at the step's geometric middle. The step at which the parts
    // change (the one ending at f) gets no point.
    const auto halfStep = std::sqrt (ratio);

    for (++i; i <= numCurveSteps; ++i)
    {
        const auto g = stepEnd (i);
        const auto b0 = clampIndex (f * binsPerHz);
        const auto b1 = clampIndex (g * binsPerHz);

        auto level = -200.0f;
        if (b0 != b1)
        {
            const auto strongest = juce::FloatVectorOperations::findMaximum (held + b0, b1 - b0);
            if (strongest > 0.0f)
                level = powerToDb (strongest);
        }

        points.push_back ({ (double) (f * halfStep), level, 0.0f });
        f = g;
    }
}
} // namespace murl
