#pragma once

#include "dsp/analysis/SplitComplexBuffer.h"
#include "platform/AlignedAllocator.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace murl
{
class RealFFT;

/** A power ratio in dB by a fast rational approximation of log2 (about
    1e-4 dB from 10 log10 x over normal floats); -1000 for x <= 0 and NaN. */
float fastPowerToDb (float power) noexcept;

//==============================================================================
/**
    Turns a stream of mono samples into a slowly decaying power spectrum and,
    on request, into a curve of dB levels over a logarithmic frequency axis
    (the EQ display's spectrum).

    Every hop samples, the last N samples are windowed (Nuttall, scaled to a
    mean of 1), transformed, and each bin's held power becomes the larger of
    its decayed previous value and the new power, scaled so that a full-scale
    sine reads 0 dB.

    Threads:
    - Audio thread: setFFTSize(), pushSamples(), setDecay(), the input
      counters. None of them locks or allocates.
    - Message thread: getSpectrumCurve(), the new-data flag, the peak
      frequency. They never block the audio thread: every analysis publishes
      its magnitudes through a triple buffer, and the curve is built from the
      newest published set under the message-side lock.
    - Any thread: setSampleRate(), setGuiRate(), reset(), setPeakTracking(). A reset (and a rate
      change, which resets) is carried out by the audio side at the start of its
      next call, so it never races with an analysis.
*/
class SpectrumAnalyser
{
public:
    /** One point of the curve, 16 bytes as the display blob stores it. */
    struct CurvePoint
    {
        double frequency; ///< Hz
        float level;      ///< dB
        float unused;     ///< padding without meaning, written as 0
    };

    /** The transform sizes the analyser can switch between on the audio
        thread; other requests are rounded to the nearest power of two and
        clamped into this range. */
    static constexpr int minFFTOrder = 8, maxFFTOrder = 15;
    static constexpr int minFFTSize = 1 << minFFTOrder, maxFFTSize = 1 << maxFFTOrder;

    /** Message thread: makes the transforms of every size (once per process)
        and reserves all buffers for the largest. Starts at N = 4096, 44100 Hz,
        GUI rate 20 (hop 2205), decay 20 dB/s, peak tracking off, magnitudes
        at 1e-16 (-160 dB). */
    SpectrumAnalyser();
    ~SpectrumAnalyser();

    //==============================================================================
    /** Audio thread. Switches to another transform size (see minFFTSize);
        clears the history when the size changes, does nothing otherwise.
        Computes the new window but neither plans nor allocates. */
    void setFFTSize (int newSize) noexcept;

    /** Audio thread. The size in use. */
    int getFFTSize() const noexcept { return fftSize; }

    /** Audio thread. Feeds count samples; analyses each time hop samples
        have arrived since the last analysis. */
    void pushSamples (const float* samples, int count) noexcept;

    /** Audio thread. The ring's write position and the samples since the last
        analysis. Copying both from another analyser of the same size makes
        the two analyse at the same moments. */
    int getWritePosition() const noexcept { return writePosition; }
    int getSamplesSinceAnalysis() const noexcept { return samplesSinceAnalysis; }
    /** Audio thread. Sets both counters (clamped into 0..N-1 and 0..hop-1). */
    void setInputCounters (int newWritePosition, int newSamplesSinceAnalysis) noexcept;

    /** Any thread. Fall rate of the held spectrum in dB per second; 0 holds the maxima. */
    void setDecay (float dBPerSecond) noexcept { decay.store (dBPerSecond, std::memory_order_relaxed); }
    float getDecay() const noexcept { return decay.load (std::memory_order_relaxed); }

    /** Any thread. With peak tracking on, every analysis updates the peak frequency. */
    void setPeakTracking (bool shouldTrack) noexcept { peakTracking.store (shouldTrack, std::memory_order_relaxed); }
    bool isPeakTracking() const noexcept { return peakTracking.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Any thread but the audio thread. Each stores one rate and keeps the
        other as it was last set, sets the hop to sampleRate / guiRate
        (truncated, at least 1) and requests a reset. The two rates come from
        different threads (the host's prepare, the message thread's settings),
        so each writer sets only its own and never overwrites the other's
        with a value it read earlier. */
    void setSampleRate (double sampleRate);
    void setGuiRate (double guiRate);
    double getSampleRate() const noexcept;
    double getGuiRate() const noexcept;
    int getHop() const noexcept;

    /** Any thread. Requests a reset: ring zeroed, counters 0, every magnitude
        1e-16. The audio side carries it out at its next pushSamples() or
        setFFTSize() and then publishes the cleared magnitudes. */
    void reset() noexcept;

    //==============================================================================
    /** Message thread. Replaces the contents of points with the curve between
        fLow and fHigh (Hz): 255 logarithmic steps, cubic B-spline
        interpolation of the dB levels while a step spans at most two bins,
        the largest bin of the step above that. Empty unless 0 < fLow < fHigh
        and both are finite. May allocate the list. */
    void getSpectrumCurve (std::vector<CurvePoint>& points, float fLow, float fHigh);

    /** Message thread. True when an analysis with a magnitude of at least 1e-15
        happened since the last call; clears the flag. */
    bool readAndClearNewDataFlag() noexcept { return newData.exchange (false, std::memory_order_acquire); }

    /** Any thread. Frequency (Hz) of the strongest bin, refined by a parabola
        through its neighbours' dB levels; 0 until peak tracking found one. */
    float getPeakFrequency() const noexcept { return peakFrequency.load (std::memory_order_relaxed); }

private:
    //==============================================================================
    /** A set of magnitudes handed from the audio thread to the reader. */
    struct Frame
    {
        AlignedVector<float> magnitudes;
        int numBins = 0;
        double sampleRate = 44100.0;
    };

    void storeRates (double sampleRate, double guiRate); // with the lock held
    void applyPendingSettings() noexcept;
    void clearHistory() noexcept;
    void analyse() noexcept;
    void updateSpectrum() noexcept;
    void publishMagnitudes() noexcept;

    //============================================================================== audio side
    int fftSize = 0, numBins = 0, hop = 2205;
    double sampleRate = 44100.0;
    int writePosition = 0, samplesSinceAnalysis = 0;
    const RealFFT* fft = nullptr;
    AlignedVector<float> ring, staging, window, transformOutput, magnitudes;
    SplitComplexBuffer spectrum;
    std::uint32_t appliedSettings = 0;
    int backFrame = 0;

    //============================================================================== shared
    juce::CriticalSection lock; // serialises the message side (settings writers, curve readers); never the audio thread
    std::atomic<std::uint32_t> settingsSequence { 0 }; // odd while a writer changes the three below
    std::atomic<double> sampleRateSetting { 44100.0 }, guiRateSetting { 20.0 };
    std::atomic<int> hopSetting { 2205 };
    std::atomic<float> decay { 20.0f };
    std::atomic<bool> peakTracking { false }, newData { false };
    std::atomic<float> peakFrequency { 0.0f };

    static constexpr int freshFrame = 4;
    std::array<Frame, 3> frames;
    std::atomic<int> middleFrame { 1 }; // index of the frame in the middle, plus freshFrame when not yet read

    //============================================================================== message side
    int frontFrame = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyser)
};
} // namespace murl
