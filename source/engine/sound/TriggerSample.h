#pragma once

#include "engine/sound/TriggerSound.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace murl
{
/** A sound that plays sample audio ("sample" layers).

    The audio lives in an immutable SampleAudio snapshot: a copy framed by seven
    zero samples on each side (so interpolation near the ends reads zeros).
    setAudio() publishes a new snapshot; voices that still play the old one keep
    it alive through their reference. The waveform overview, a pyramid of
    minima and maxima for fast range queries, belongs to the message thread:
    it is built when a display first asks for it, so a layer nobody looks at
    costs no more than its audio. The active range and fades are atomics;
    since they may be set for a newer audio than a voice holds, the audio thread
    reads them through getPlaybackRange(), which limits them to its audio.

    Message thread: setAudio, setActiveRange, the fade setters and the queries
    on the newest audio (getPeakLevel, getOverview, getWaveformMinMax, getAudio). Audio
    thread: acquireSharedAudio, getPlaybackRange and the atomics.
*/
class TriggerSample : public TriggerSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TriggerSample>;

    /** Decimation of each overview level. */
    static constexpr int overviewFactor = 8;
    /** Zero samples before and after each channel of the playback copy. */
    static constexpr int padding = 7;

    /** Decoded audio with its zero frame; never changed once published. */
    struct SampleAudio : juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<SampleAudio>;

        /** Frames per channel. */
        int getLength() const noexcept { return audio.getNumSamples(); }

        juce::AudioBuffer<float> paddedAudio; /**< channels x (length + 14): zeros, audio, zeros */
        juce::AudioBuffer<float> audio;       /**< the audio part of paddedAudio; what playback reads */
        double fileSampleRate = 0.0; /**< Hz */
        int bitsPerSample = 0;       /**< bit depth the audio was decoded from */
        /** The largest absolute value of the whole audio, measured while it
            was read (readAudio); negative when not measured. */
        float peak = -1.0f;
    };

    /** The minima and maxima of the newest audio at every eighth of the
        previous resolution (message thread only). */
    struct Overview
    {
        /** Entry 0 of both is the audio itself, entry k + 1 holds the minima
            (maxima) of 8 entries of level k, rounded up. */
        std::vector<const juce::AudioBuffer<float>*> minLevels, maxLevels;

    private:
        friend class TriggerSample;
        SampleAudio::Ptr source; // what level 0 points into
        std::vector<std::unique_ptr<juce::AudioBuffer<float>>> ownedLevels;
    };

    /** The active range and fades of a note, limited to the audio it plays. */
    struct PlaybackRange
    {
        int activeStart = 0, activeEnd = 0; /**< samples, end exclusive */
        double fadeInEnd = 0.0, fadeOutStart = 0.0; /**< samples */
        float fadeInSlope = 1.0f, fadeOutSlope = 1.0f;
    };

    /** One point of a waveform display. */
    struct WaveformPoint
    {
        double position = 0.0; /**< x position as a sample index */
        float minimum = 0.0f;
        float maximum = 0.0f;  /**< never below minimum */
    };

    explicit TriggerSample (int id);
    ~TriggerSample() override;

    //============================================================================== queries (any thread)
    double getStartPosition() const noexcept override { return activeStart.load (std::memory_order_relaxed); }
    bool isStereo() const noexcept override { return numChannels.load (std::memory_order_relaxed) > 1; }
    int getLength() const noexcept override { return length.load (std::memory_order_relaxed); }
    bool isPlayable() const noexcept override { return getLength() > 0; }

    //============================================================================== message thread
    /** Makes `decoded` the sound's audio (zeros when it is marked clear): builds
        the padded copy, publishes it, and resets the active range to the whole
        sample and the display range to 0 ... its length. */
    void setAudio (const juce::AudioBuffer<float>& decoded, double sampleRate, int bitDepth);

    /** New audio of `channels` x `length` frames, framed by zeros, for a
        decoder to fill in place through its `audio` (which reads zeros until
        then); pass it to setAudio (SampleAudio::Ptr). */
    static SampleAudio::Ptr createAudio (int channels, int length, double sampleRate, int bitDepth);

    /** New audio decoded by `reader`, all its frames and channels (at its
        rate and depth), with its peak measured on the way: integer words are
        converted to floats here, as the reader would, and measured in the
        same pass. Float samples that are not finite become 0, as they do
        when the audio is encoded as integers; finite ones stay as they are. */
    static SampleAudio::Ptr readAudio (juce::AudioFormatReader& reader);

    /** The same audio, read from `interleavedSamples`: the data section that
        `reader` was opened on, when it is a WAV image's plain PCM or float
        data (interleaved little-endian samples of the reader's depth, all its
        frames). One pass over the bytes, where the reader copies them first
        and converts sample by sample. */
    static SampleAudio::Ptr readAudio (const juce::AudioFormatReader& reader, const void* interleavedSamples);

    /** Makes audio made by createAudio the sound's audio, as the other overload
        does; it must not be changed afterwards (other sounds may play it too,
        see SamplePoolManager::loadSample). */
    void setAudio (SampleAudio::Ptr filled);

    /** The active range, clamped to the audio: start to 0 ... length, end to
        start ... length. Moves the fade positions along. */
    void setActiveRange (juce::Range<int> range);

    /** Fade-in of `seconds` at the file rate (not rounded). */
    void setFadeIn (float seconds);
    /** Fade-out of `seconds` at the file rate, in whole samples. */
    void setFadeOut (float seconds);

    /** The largest absolute sample value of the active range (0 when empty):
        the peak measured by readAudio when the range is the whole audio, else
        through the overview when it exists, else from the audio. */
    float getPeakLevel() const;

    /** The frame of start ... end (limited to the newest audio) whose absolute
        value, faded in and out as a note plays it, is the largest over all
        channels: the first such frame, channel 0's before channel 1's; NaNs
        never count. -1 when there is none. */
    int findLoudestFrame (int start, int end) const;

    /** The overview of the newest audio, built on the first call after
        setAudio; none (no levels) before setAudio. */
    const Overview& getOverview() const;

    /** Replaces `points` with up to about `numPoints` min/max pairs of channel
        `channel` over displayStartMs ... displayEndMs. */
    void getWaveformMinMax (std::vector<WaveformPoint>& points, int channel, int numPoints) const;

    /** The newest audio (null before setAudio). */
    const SampleAudio* getAudio() const noexcept { return audioSlot.getLatest(); }
    SampleAudio::Ptr getAudioPtr() const noexcept { return audioSlot.getLatestPtr(); }

    /** Sample rate of the newest audio; 0 before setAudio. */
    double getFileSampleRate() const noexcept;
    /** Bit depth of the newest audio; 0 before setAudio. */
    int getBitsPerSample() const noexcept;

    void collectGarbage() override;

    //============================================================================== audio thread
    /** The newest audio published, as a reference for a holder such as a
        voice; release it through SamplePoolManager::retire. */
    SampleAudio::Ptr acquireSharedAudio() noexcept { return audioSlot.acquireShared(); }

    /** The active range and fades as they stand, limited to `audio`. */
    PlaybackRange getPlaybackRange (const SampleAudio& audio) const noexcept;

    //============================================================================== fields
    std::atomic<double> fadeInLength { 0.0 };  /**< samples */
    std::atomic<float> fadeInSlope { 1.0f };   /**< 1 / max (fadeInLength, 1) */
    std::atomic<double> fadeInEnd { 0.0 };     /**< activeStart + fadeInLength */
    std::atomic<double> fadeOutLength { 0.0 }; /**< whole samples */
    std::atomic<double> fadeOutStart { 0.0 };  /**< activeEnd - fadeOutLength */
    std::atomic<float> fadeOutSlope { 1.0f };  /**< 1 / max (fadeOutLength, 1) */
    double displayStartMs = 0.0, displayEndMs = 0.0; /**< waveform display range; message thread only */
    std::atomic<int> activeStart { 0 }, activeEnd { 0 }; /**< samples, end exclusive */
    std::atomic<int> phaseInverted { 0 };      /**< nonzero inverts every note ("phaseinv") */
    std::atomic<bool> reloadNeeded { false };  /**< "filepath" or "data" changed, or a reload was asked for, since the last load */

private:
    static std::unique_ptr<Overview> buildOverview (SampleAudio::Ptr sampleAudio);
    // New audio of the reader's shape whose words `readWords (words, channels, length)` fills.
    template <typename ReadWords>
    static SampleAudio::Ptr decodeWith (const juce::AudioFormatReader& reader, ReadWords&& readWords);
    void updateFadePositions();

    SharedSnapshotSlot<SampleAudio> audioSlot;
    mutable std::unique_ptr<Overview> overview; // of the newest audio; made by getOverview
    std::atomic<int> length { 0 }, numChannels { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriggerSample)
};
} // namespace murl
