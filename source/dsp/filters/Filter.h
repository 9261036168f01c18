#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <span>

namespace murl
{
class BiquadCascade;

/** The abstract base of every audio filter: the side-chain EQ bands of the
    detector, the per-note filters of the voices and the voices' noise high
    pass.

    Owners change parameters by writing the fields directly and set `dirty`
    when a value really changed; the next block `process` then recomputes the
    coefficients first. The per-sample entry points do not look at `dirty`.
    The rate is the exception: setSampleRate() writes `sampleRate` and
    `sampleInterval` together (never write them one by one); a rate change
    then calls updateCoefficients() and reset(). prepare() does all of that
    off the audio thread and also sizes what a kind allocates.

    A filter has no lock: one thread uses it at a time (the audio thread for
    filters that process audio). `process`, `processSample`, `advanceRamps`,
    `reset` and `updateCoefficients` run on the audio thread and never allocate.
*/
class Filter
{
public:
    /** Bits of getTypeCode(): which controls a kind offers and how its pole
        count is stepped. Higher bits only tell the kinds apart. */
    enum TypeCodeBits : unsigned
    {
        hasBandwidth = 0x1,
        hasGain = 0x4,
        hasNoFrequency = 0x10,
        hasPoles = 0x20,
        evenPolesOnly = 0x40,
        notOfferedAsBand = 0x8000,
        isSpectralTilt = 0x800000,

        // Bits that only tell kinds apart.
        bandPassKind = 0x100,
        lowShelfKind = 0x10000,
        highShelfKind = 0x20000,
        highPassKind = 0x100000,
        lowPassKind = 0x200000,
        bandKind = 0x400000,
        equaliserKind = 0x4000000
    };

    /** dB: the range of `gain` that owners give the kinds. Its bottom means
        silence to the kinds with a level (the gain filter, the band pass): they
        draw it, and the band pass also hears it, as silenceDb. */
    static constexpr double lowestGain = -40.0, highestGain = 40.0;

    /** dB: the level that stands for silence. */
    static constexpr double silenceDb = -175.0;

    /** A response value per channel, as getStereoMagnitudeResponse writes it. */
    using MagnitudePair = std::array<float, 2>;

    Filter() = default;
    virtual ~Filter() = default;

    //==============================================================================
    /** Message thread (may allocate): takes the rate and channel count and sizes
        whatever the kind keeps per channel for them, then updates the
        coefficients and resets. The base sets the rate and the channels. */
    virtual void prepare (double newSampleRate, int numChannels);

    /** Sets `sampleRate` (Hz, above 0) and `sampleInterval` to match. Does not
        update the coefficients. */
    void setSampleRate (double newSampleRate) noexcept;

    //==============================================================================
    /** Filters a block in place (updating the coefficients first when dirty) and
        marks the buffer as not clear. Audio thread. */
    virtual void process (juce::AudioBuffer<double>& buffer) noexcept;
    virtual void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** The cascade whose block processing is the whole of process() for this
        kind, its coefficients brought up to date first (as process() would);
        null for kinds that process otherwise. Lets an owner run several
        filters' cascades in series. Audio thread. */
    virtual BiquadCascade* cascadeForBlock() noexcept { return nullptr; }

    /** Multiplies a split complex spectrum by the kind's analog-prototype
        response at frequencies given in cycles per sample. */
    virtual void applyAnalogResponse (const float* frequencies, float* real, float* imaginary, int numPoints) const noexcept;

    /** Multiplies a power array by the kind's analog power response at
        frequencies given in cycles per sample. */
    virtual void applyPowerResponse (const float* frequencies, float* power, int numPoints) const noexcept;

    /** Multiplies a split complex spectrum by the kind's actual digital response
        at unit-circle points given as cos w and sin w. */
    virtual void applyDigitalResponse (const float* cosW, const float* sinW, float* real, float* imaginary,
                                       int numPoints) const noexcept;

    /** Sets the pole count. Kinds with even pole counts only take an odd count
        as the next even one; a real change stores it, sets `dirty` and resets
        the filter state. */
    virtual void setPoles (double count) noexcept;

    /** The pole count the editor offers for a new filter of this kind. */
    virtual float getDefaultPoles() const noexcept { return 2.0f; }

    /** Samples over which the kind ramps a coefficient change. */
    virtual void setRampLength (int numSamples) noexcept;

    /** A new filter of the same kind with its constructor defaults; null in the base. */
    virtual std::unique_ptr<Filter> createInstance() const { return nullptr; }

    /** Copies the designed response of another filter of the same family;
        true when the kind supports copying. */
    virtual bool copyParametersFrom (const Filter& other) noexcept;

    /** The kind's display name ("Low pass", ...); null in the base. */
    virtual const char* getName() const noexcept { return nullptr; }

    /** The capability mask (TypeCodeBits plus kind bits); 0 in the base. */
    virtual unsigned getTypeCode() const noexcept { return 0; }

    /** Sets the number of channels whose state reset() clears, and resets.
        Audio thread safe: never allocates, so a kind with per-channel storage
        takes at most the channels prepare() made room for. */
    virtual void setNumChannels (int numChannels) noexcept = 0;

    /** Clears the running state (and ends ramps). */
    virtual void reset() noexcept;

    /** Recomputes the coefficients from the parameter fields and the sample rate. */
    virtual void updateCoefficients() noexcept {}

    /** Replaces each frequency in Hz by the magnitude response there in dB. */
    virtual void getMagnitudeResponse (std::span<float> frequencies) noexcept = 0;

    /** Like getMagnitudeResponse (which it runs on `frequencies`) but fills one
        pair per point; `pairs` must hold at least as many pairs as points. */
    virtual void getStereoMagnitudeResponse (std::span<float> frequencies, std::span<MagnitudePair> pairs) noexcept;

    /** Per-sample path: moves ramps one sample on. Call once per sample frame
        before processSample for each channel. */
    virtual void advanceRamps() noexcept {}

    /** Sets the pole count and the parameters to the kind's defaults (marking
        `dirty` only when one of the four values differed), then always updates
        the coefficients. */
    virtual void resetToDefaults() noexcept;

    /** Per-sample path: one sample of one channel; 0 in the base. */
    virtual double processSample (double sample, int channel) noexcept;
    virtual float processSample (float sample, int channel) noexcept;

    /** The name some callers use for resetToDefaults(). */
    void setDefaultParameters() noexcept { resetToDefaults(); }

    //==============================================================================
    /** A kind-specific parameter ramp is running; reset() clears it. */
    bool rampActive = false;
    /** Requested pole count (filter order). */
    double poles = 2.0;
    /** Hz; written through setSampleRate(). */
    double sampleRate = 44100.0;
    /** 1 / sampleRate; written through setSampleRate(). */
    double sampleInterval = 1.0 / 44100.0;
    /** Position of the kind in the factory that made it, -1 when none did. */
    int factoryIndex = -1;
    /** The parameters changed since the last coefficient update. */
    bool dirty = false;
    /** Hz: cutoff, centre or corner frequency. */
    double frequency = 1000.0;
    /** dB; its meaning depends on the kind (resonance, level, shelf gain ...). */
    double gain = 6.0205999132796;
    /** Stored for every kind; no design uses it. */
    double q = 0.7071067812;
    /** Octaves, for the band kinds. */
    double bandwidth = 1.0;

    /** Other names under which some callers reach the fields above. */
    double& gainDb { gain };
    bool& parametersChanged { dirty };
    double& inverseSampleRate { sampleInterval };

protected:
    /** Sets the pole count and, when one of them differs, all four parameters
        (marking `dirty`), then updates the coefficients. */
    void applyDefaults (double defaultPoles, double defaultFrequency, double defaultGain, double defaultQ,
                        double defaultBandwidth) noexcept;

    /** Updates the coefficients first when `dirty` is set, clearing it. */
    void updateIfDirty() noexcept;

private:
    template <typename Sample>
    void processPerSample (juce::AudioBuffer<Sample>& buffer) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Filter)
};
} // namespace murl
