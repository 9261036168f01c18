/*
 * Decodes samples into float audio framed by silence, publishes it to reading threads and answers
 * questions about its level and shape. Audio enters through readAudio or the buffer overload of
 * setAudio; both have createAudio allocate it, and setAudio then publishes it and resets the
 * display and active ranges. Range and fades live in separate relaxed atomics, so getPlaybackRange
 * fits them again to the audio its caller holds. Peak and waveform queries share a pyramid of
 * minima and maxima that is built on first use and dropped with each new audio. Fades are
 * converted from seconds at the current audio's rate, so they are set after the audio.
 */
#include "engine/sound/TriggerSample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace murl
{
namespace
{
using Buffer = juce::AudioBuffer<float>;

// One overview level from the previous one: each entry the minimum (maximum)
// of 8 entries, four at a time; the last entry covers what remains.
void decimate (const float* lowIn, const float* highIn, int inLength, float* lowOut, float* highOut, int outLength) noexcept
{
    // The strides and the vector steps below are written for exactly 8 entries, so another factor
    // needs a new loop body, not just a new constant.
    static_assert (TriggerSample::overviewFactor == 8);
    // Counts only full groups: 20 entries give 2 here while outLength is 3, and the third output
    // then covers entries 16 to 19.
    const int whole = inLength / 8;

    for (int j = 0; j < whole; ++j)
    {
        const auto* lo = lowIn + 8 * j;
        const auto* hi = highIn + 8 * j;
#if JUCE_USE_SSE_INTRINSICS
        // Eight values shrink to four, then two, then one: movehl brings the upper pair of lanes
        // onto the lower pair, and the shuffle brings lane 1 onto lane 0.
        auto low = _mm_min_ps (_mm_loadu_ps (lo), _mm_loadu_ps (lo + 4));
        auto high = _mm_max_ps (_mm_loadu_ps (hi), _mm_loadu_ps (hi + 4));
        low = _mm_min_ps (low, _mm_movehl_ps (low, low));
        high = _mm_max_ps (high, _mm_movehl_ps (high, high));
        low = _mm_min_ss (low, _mm_shuffle_ps (low, low, 1));
        high = _mm_max_ss (high, _mm_shuffle_ps (high, high, 1));
        lowOut[j] = _mm_cvtss_f32 (low);
        highOut[j] = _mm_cvtss_f32 (high);
#else
        lowOut[j] = *std::min_element (lo, lo + 8);
        highOut[j] = *std::max_element (hi, hi + 8);
#endif
    }

    // Skipped when inLength is a multiple of 8, because no entries remain to be measured.
    if (whole < outLength)
    {
        lowOut[whole] = juce::FloatVectorOperations::findMinimum (lowIn + 8 * whole, inLength - 8 * whole);
        highOut[whole] = juce::FloatVectorOperations::findMaximum (highIn + 8 * whole, inLength - 8 * whole);
    }
}

// Folds entries [a, b) of one level into the running peak.
float foldPeak (const Buffer& minima, const Buffer& maxima, int a, int b, float peak) noexcept
{
    // getPeakLevel passes an empty range whenever an end already lies on a multiple of 8; it must
    // leave the peak as it is.
    if (b <= a)
        return peak;
    for (int ch = 0; ch < minima.getNumChannels(); ++ch)
    {
        const auto lowest = juce::FloatVectorOperations::findMinimum (minima.getReadPointer (ch, a), b - a);
        const auto highest = juce::FloatVectorOperations::findMaximum (maxima.getReadPointer (ch, a), b - a);
        // The largest magnitude is either the highest value or the negated lowest: -0.9 and 0.4
        // give 0.9.
        peak = std::max ({ peak, highest, -lowest });
    }
    return peak;
}
#if JUCE_USE_SSE_INTRINSICS
// The largest of the eight lanes of two vectors.
float largestLane (__m128 a, __m128 b) noexcept
{
    // Halves the candidates each step, 8 to 4 to 2 to 1, and the result ends up in lane 0.
    auto high = _mm_max_ps (a, b);
    high = _mm_max_ps (high, _mm_movehl_ps (high, high));
    return _mm_cvtss_f32 (_mm_max_ss (high, _mm_shuffle_ps (high, high, 1)));
}
#endif

// The largest absolute value of x[0 .. n), in one pass; false when a NaN is
// among them (the result is then meaningless).
bool findAbsolutePeak (const float* x, int n, float& peak) noexcept
{
    float highest = 0.0f;
    // Only a NaN clears this; an infinity is a valid peak here and is returned as such.
    bool finiteOrInfinite = true;
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    // -0.0f has only its sign bit set, so and-not with it strips the sign and leaves the absolute
    // value.
    const auto signBit = _mm_set1_ps (-0.0f);
    auto high0 = _mm_setzero_ps(), high1 = _mm_setzero_ps(), unordered = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8)
    {
        const auto a = _mm_andnot_ps (signBit, _mm_loadu_ps (x + i));
        const auto b = _mm_andnot_ps (signBit, _mm_loadu_ps (x + i + 4));
        // The unordered compare marks a lane when either operand is NaN, so one compare checks all
        // eight values. The marks are collected because the maximum instruction does not reliably
        // carry a NaN through to the end.
        unordered = _mm_or_ps (unordered, _mm_cmpunord_ps (a, b));
        high0 = _mm_max_ps (high0, a);
        high1 = _mm_max_ps (high1, b);
    }
    highest = largestLane (high0, high1);
    finiteOrInfinite = _mm_movemask_ps (unordered) == 0;
#endif
    // Takes the last 0 to 7 values after the vector loop, or all of them in a build without SSE.
    for (; i < n; ++i)
    {
        finiteOrInfinite = finiteOrInfinite && ! std::isnan (x[i]);
        highest = std::max (highest, std::abs (x[i]));
    }
    peak = highest;
    return finiteOrInfinite;
}

// x[0 .. n) with every value that is not finite (NaN, infinities) made 0, in
// place, as the integer re-encode writes them; returns the largest absolute
// value of the result. One pass: a lane is kept where its magnitude is at most
// the largest float, which NaN and infinities never are.
float zeroNonFiniteMeasuringPeak (float* x, int n) noexcept
{
    float highest = 0.0f;
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    const auto signBit = _mm_set1_ps (-0.0f);
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    auto high0 = _mm_setzero_ps(), high1 = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8)
    {
        const auto a = _mm_loadu_ps (x + i);
        const auto b = _mm_loadu_ps (x + i + 4);
        const auto magnitudeA = _mm_andnot_ps (signBit, a);
        const auto magnitudeB = _mm_andnot_ps (signBit, b);
        // The compare gives all ones for a finite lane and all zeros otherwise, so the ANDs below
        // keep a value bit for bit or turn it into 0.
        const auto finiteA = _mm_cmple_ps (magnitudeA, largest);
        const auto finiteB = _mm_cmple_ps (magnitudeB, largest);
        _mm_storeu_ps (x + i, _mm_and_ps (a, finiteA));
        _mm_storeu_ps (x + i + 4, _mm_and_ps (b, finiteB));
        // The masked magnitudes are used, so a NaN or an infinity that was just zeroed cannot
        // reach the peak.
        high0 = _mm_max_ps (high0, _mm_and_ps (magnitudeA, finiteA));
        high1 = _mm_max_ps (high1, _mm_and_ps (magnitudeB, finiteB));
    }
    highest = largestLane (high0, high1);
#endif
    for (; i < n; ++i)
    {
        if (! std::isfinite (x[i]))
            x[i] = 0.0f;
        highest = std::max (highest, std::abs (x[i]));
    }
    return highest;
}

// x[0 .. n), holding integer words, becomes those words as floats, times
// `scale`, in place (the same product as a reader's own conversion); returns
// the largest absolute value of the result (words give no NaN).
float convertWordsMeasuringPeak (float* x, int n, float scale) noexcept
{
    float highest = 0.0f;
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    const auto signBit = _mm_set1_ps (-0.0f);
    const auto multiplier = _mm_set1_ps (scale);
    auto high0 = _mm_setzero_ps(), high1 = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8)
    {
        // The float storage is loaded as raw integer bits and converted only then; loading it as
        // floats would read the words as unrelated values.
        const auto a = _mm_mul_ps (multiplier, _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i))));
        const auto b = _mm_mul_ps (multiplier, _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i + 4))));
        _mm_storeu_ps (x + i, a);
        _mm_storeu_ps (x + i + 4, b);
        high0 = _mm_max_ps (high0, _mm_andnot_ps (signBit, a));
        high1 = _mm_max_ps (high1, _mm_andnot_ps (signBit, b));
    }
    highest = largestLane (high0, high1);
#endif
    for (; i < n; ++i)
    {
        int word = 0;
        // Copying the bytes reads the integer stored in a float's place without breaking the
        // aliasing rules.
        std::memcpy (&word, x + i, sizeof (word));
        x[i] = (float) word * scale;
        highest = std::max (highest, std::abs (x[i]));
    }
    return highest;
}

// The words of interleaved little-endian samples of `bytesPerSample` bytes,
// one channel into each of `out`, as a WAV reader makes them: 8-bit unsigned
// samples offset to signed, every integer sample at the top of a 32-bit word,
// 32-bit samples (integer or float) bit for bit.
void deinterleaveWords (const unsigned char* bytes, int bytesPerSample, int channels, int length, int* const* out) noexcept
{
    // The distance from one sample of a channel to its next: 4 bytes for 16-bit stereo, where
    // channel 1 starts 2 bytes in.
    const auto frameBytes = (size_t) (bytesPerSample * channels);
    const auto fill = [&] (auto wordAt)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* sample = bytes + (size_t) (ch * bytesPerSample);
            auto* words = out[ch];
            for (int i = 0; i < length; ++i, sample += frameBytes)
                words[i] = (int) wordAt (sample);
        }
    };

    switch (bytesPerSample)
    {
        // Silence is 128 in unsigned 8-bit data: 128 becomes 0, 255 becomes 0x7F000000 and 0
        // becomes 0x80000000. The shift is done unsigned, so the negative differences are well
        // defined.
        case 1: fill ([] (const unsigned char* b) { return (juce::uint32) (b[0] - 128) << 24; }); break;
        case 2: fill ([] (const unsigned char* b) { return (juce::uint32) b[0] << 16 | (juce::uint32) b[1] << 24; }); break;
        case 3: fill ([] (const unsigned char* b) { return (juce::uint32) b[0] << 8 | (juce::uint32) b[1] << 16 | (juce::uint32) b[2] << 24; }); break;
        // Four-byte samples fill the word completely, so the bits of a float sample survive and
        // decodeWith can use them directly as floats.
        default:
            fill ([] (const unsigned char* b)
                  { return (juce::uint32) b[0] | (juce::uint32) b[1] << 8 | (juce::uint32) b[2] << 16 | (juce::uint32) b[3] << 24; });
            break;
    }
}
} // namespace

TriggerSample::TriggerSample (int soundId) : TriggerSound (soundId) {}

TriggerSample::~TriggerSample() = default;

//==============================================================================
TriggerSample::SampleAudio::Ptr TriggerSample::createAudio (int channels, int length, double sampleRate, int bitDepth)
{
    SampleAudio::Ptr created = new SampleAudio();
    created->fileSampleRate = sampleRate;
    created->bitsPerSample = bitDepth;
    // Only the frame is cleared here: the decoder writes everything between.
    created->paddedAudio.setSize (channels, length + 2 * padding, false, false, false);
    // setSize is told not to clear, so the new memory is undefined. Each channel is laid out as
    // padding zeros, length samples, padding zeros.
    for (int ch = 0; ch < channels; ++ch)
    {
        created->paddedAudio.clear (ch, 0, padding);
        created->paddedAudio.clear (ch, length + padding, padding);
    }
    // audio owns no samples: it is a window into paddedAudio that starts after the leading
    // padding. Resizing paddedAudio later would leave it pointing at freed memory.
    created->audio.setDataToReferTo (created->paddedAudio.getArrayOfWritePointers(), channels, padding, length);
    return created;
}

// Shared by both readAudio overloads, which differ only in how readWords fills the channels. The
// words are written straight into the float buffers and converted there, so no second buffer is
// needed.
template <typename ReadWords>
TriggerSample::SampleAudio::Ptr TriggerSample::decodeWith (const juce::AudioFormatReader& reader, ReadWords&& readWords)
{
    const int channels = (int) reader.numChannels;
    const int length = (int) reader.lengthInSamples;
    auto created = createAudio (channels, length, reader.sampleRate, (int) reader.bitsPerSample);
    auto* const* destination = created->audio.getArrayOfWritePointers();

    // Float samples come as they are, but for values that are not finite,
    // which become 0; integer words are converted here, by the factor the
    // reader would use. Either way the peak is measured on the way.
    readWords (reinterpret_cast<int* const*> (destination), channels, length);

    float peak = 0.0f;
    // 0x7fffffff rounds to 2^31 as a float, so the factor is exactly 2^-31. A 16-bit sample 0x4000
    // sits in the word as 0x40000000, which is 2^30, and becomes 0.5; the lowest word becomes -1.
    constexpr auto wordScale = 1.0f / static_cast<float> (0x7fffffff);
    for (int ch = 0; ch < channels; ++ch)
        peak = std::max (peak, reader.usesFloatingPointData ? zeroNonFiniteMeasuringPeak (destination[ch], length)
                                                            : convertWordsMeasuringPeak (destination[ch], length, wordScale));
    created->peak = peak;
    return created;
}

TriggerSample::SampleAudio::Ptr TriggerSample::readAudio (juce::AudioFormatReader& reader)
{
    return decodeWith (reader, [&reader] (int* const* words, int channels, int length)
                      { reader.read (words, channels, 0, length, false); });
}

// The reader only describes the format here and is not read from. interleavedSamples must hold
// length frames of numChannels samples, each bitsPerSample / 8 bytes wide.
TriggerSample::SampleAudio::Ptr TriggerSample::readAudio (const juce::AudioFormatReader& reader,
                                                          const void* interleavedSamples)
{
    return decodeWith (reader, [&reader, interleavedSamples] (int* const* words, int channels, int length)
                      {
                          deinterleaveWords (static_cast<const unsigned char*> (interleavedSamples),
                                             (int) reader.bitsPerSample / 8, channels, length, words);
                      });
}

void TriggerSample::setAudio (const juce::AudioBuffer<float>& decoded, double sampleRate, int bitDepth)
{
    const int channels = decoded.getNumChannels();
    const int n = decoded.getNumSamples();
    auto next = createAudio (channels, n, sampleRate, bitDepth);

    // createAudio leaves the samples between the paddings undefined, so every channel has to be
    // written in full, with zeros when the source is marked as cleared.
    for (int ch = 0; ch < channels; ++ch)
    {
        if (decoded.hasBeenCleared())
            next->audio.clear (ch, 0, n);
        else
            next->audio.copyFrom (ch, 0, decoded, ch, 0, n);
    }

    setAudio (next);
}

void TriggerSample::setAudio (SampleAudio::Ptr next)
{
    const int channels = next->audio.getNumChannels();
    const int n = next->getLength();
    // The pyramid's lowest level points at the old audio, so it must go; getOverview builds the
    // next one from the latest audio. This pointer has no lock, so setAudio must not run at the
    // same time as a query that uses the overview.
    overview.reset();

    displayStartMs = 0.0;
    const auto lengthMs = n * 1000.0 / next->fileSampleRate;
    // The comparison also catches a NaN: 0 frames at rate 0 give 0/0, which fails it and stores 0.
    // In the normal case 48000 frames at 48000 Hz end at 1000 ms.
    displayEndMs = lengthMs > 0.0 ? lengthMs : 0.0;

    // The length goes up only after the audio is published, and the range is
    // set for the new audio; a reader limits both to the audio it holds.
    audioSlot.publish (next);
    length.store (n, std::memory_order_relaxed);
    numChannels.store (channels, std::memory_order_relaxed);
    activeStart.store (0, std::memory_order_relaxed);
    activeEnd.store (n, std::memory_order_relaxed);
    // Only the positions move to the new range. The fade lengths and slopes stay as last set, in
    // frames at the rate that was current then.
    updateFadePositions();
}

// Builds on first use and keeps the result, so the reference holds only until the next setAudio.
// Without audio the overview has no levels at all, which is why callers check for audio before
// indexing them.
const TriggerSample::Overview& TriggerSample::getOverview() const
{
    if (overview == nullptr)
        overview = buildOverview (audioSlot.getLatestPtr());
    return *overview;
}

std::unique_ptr<TriggerSample::Overview> TriggerSample::buildOverview (SampleAudio::Ptr sampleAudio)
{
    auto built = std::make_unique<Overview>();
    if (sampleAudio == nullptr)
        return built;

    // Level 0 is the audio itself, borrowed and not copied, for minima and maxima alike. Holding
    // the source keeps those pointers valid even after newer audio is published.
    built->source = sampleAudio;
    built->minLevels.assign (1, &sampleAudio->audio);
    built->maxLevels.assign (1, &sampleAudio->audio);

    const int channels = sampleAudio->audio.getNumChannels();
    int previousLength = sampleAudio->audio.getNumSamples();

    // Each level has an eighth of the entries below it, rounded up, until fewer than 8 are left:
    // 1000 frames give levels of 1000, 125, 16 and 2 entries.
    while (previousLength >= overviewFactor)
    {
        const int nextLength = (previousLength + overviewFactor - 1) / overviewFactor;
        const auto& previousMin = *built->minLevels.back();
        const auto& previousMax = *built->maxLevels.back();
        auto minima = std::make_unique<Buffer>();
        auto maxima = std::make_unique<Buffer>();
        minima->setSize (channels, nextLength, false, false, false);
        maxima->setSize (channels, nextLength, false, false, false);

        for (int ch = 0; ch < channels; ++ch)
            decimate (previousMin.getReadPointer (ch), previousMax.getReadPointer (ch), previousLength,
                      minima->getWritePointer (ch), maxima->getWritePointer (ch), nextLength);

        // The raw pointers must be taken before the moves below, which empty the local owners. The
        // buffers themselves stay at the same address.
        built->minLevels.push_back (minima.get());
        built->maxLevels.push_back (maxima.get());
        built->ownedLevels.push_back (std::move (minima));
        built->ownedLevels.push_back (std::move (maxima));
        previousLength = nextLength;
    }
    return built;
}

void TriggerSample::setActiveRange (juce::Range<int> range)
{
    const int n = getLength();
    // The start is limited first and the end is then kept at or above it. With 1000 frames, -50 to
    // 1200 becomes 0 to 1000, and 1500 to 1800 becomes the empty range 1000 to 1000.
    const int start = juce::jlimit (0, n, range.getStart());
    activeStart.store (start, std::memory_order_relaxed);
    activeEnd.store (juce::jlimit (0, n, std::max (range.getEnd(), start)), std::memory_order_relaxed);
    updateFadePositions();
}

void TriggerSample::setFadeIn (float seconds)
{
    const auto samples = (double) seconds * getFileSampleRate();
    fadeInLength.store (samples, std::memory_order_relaxed);
    // The slope is the gain change per frame: 0.5 s at 48000 Hz gives 24000 frames and 1/24000.
    // The floor of one frame avoids dividing by zero for no fade or no audio.
    fadeInSlope.store ((float) (1.0 / std::max (samples, 1.0)), std::memory_order_relaxed);
    updateFadePositions();
}

void TriggerSample::setFadeOut (float seconds)
{
    // A fade-out is cut to whole frames, while a fade-in keeps its fraction: 0.25 s at 11025 Hz
    // gives 2756 here and 2756.25 there.
    const auto samples = std::trunc ((double) seconds * getFileSampleRate());
    fadeOutLength.store (samples, std::memory_order_relaxed);
    fadeOutSlope.store ((float) (1.0 / std::max (samples, 1.0)), std::memory_order_relaxed);
    updateFadePositions();
}

// Must follow every change to the range or a fade length, since findLoudestFrame reads these
// stored positions. A range of 100 to 1000 with fades of 200 and 300 frames gives 300 and 700.
void TriggerSample::updateFadePositions()
{
    fadeInEnd.store (activeStart.load (std::memory_order_relaxed) + fadeInLength.load (std::memory_order_relaxed),
                     std::memory_order_relaxed);
    fadeOutStart.store (activeEnd.load (std::memory_order_relaxed) - fadeOutLength.load (std::memory_order_relaxed),
                        std::memory_order_relaxed);
}

double TriggerSample::getFileSampleRate() const noexcept
{
    const auto* current = getAudio();
    return current != nullptr ? current->fileSampleRate : 0.0;
}

int TriggerSample::getBitsPerSample() const noexcept
{
    const auto* current = getAudio();
    return current != nullptr ? current->bitsPerSample : 0;
}

void TriggerSample::collectGarbage()
{
    TriggerSound::collectGarbage();
    audioSlot.collectGarbage();
}

//==============================================================================
TriggerSample::PlaybackRange TriggerSample::getPlaybackRange (const SampleAudio& held) const noexcept
{
    const int n = held.getLength();
    PlaybackRange range;
    range.activeStart = juce::jlimit (0, n, activeStart.load (std::memory_order_relaxed));
    // Limiting the end from the already limited start keeps the range ordered even when the two
    // loads fall on either side of a change made by another thread.
    range.activeEnd = juce::jlimit (range.activeStart, n, activeEnd.load (std::memory_order_relaxed));
    // The positions are worked out from the limited range, not taken from fadeInEnd and
    // fadeOutStart, which may belong to audio of another length. If 500 frames are held and the
    // stored end is 1000, the fade-out counts back from 500.
    range.fadeInEnd = range.activeStart + fadeInLength.load (std::memory_order_relaxed);
    range.fadeOutStart = range.activeEnd - fadeOutLength.load (std::memory_order_relaxed);
    range.fadeInSlope = fadeInSlope.load (std::memory_order_relaxed);
    range.fadeOutSlope = fadeOutSlope.load (std::memory_order_relaxed);
    return range;
}

//==============================================================================
float TriggerSample::getPeakLevel() const
{
    const auto* held = getAudio();
    if (held == nullptr)
        return 0.0f;

    const int n = held->getLength();
    // The two ends are limited independently, so b can come out below a; the loops and foldPeak
    // below treat that as empty, and the peak is 0.
    int a = juce::jlimit (0, n, activeStart.load (std::memory_order_relaxed));
    int b = juce::jlimit (0, n, activeEnd.load (std::memory_order_relaxed));

    // Measured as the audio was read, without NaNs: what either way below gives.
    if (a == 0 && b == n && held->peak >= 0.0f)
        return held->peak;

    // No display has asked for the overview yet (a layer's load asks for its
    // peak before any): one pass over the audio costs less than building it.
    // Its result is the overview's, NaNs aside; audio with a NaN takes the
    // overview's way, so the peak never depends on which way it was found.
    if (overview == nullptr)
    {
        float peak = 0.0f;
        bool withoutNaN = true;
        for (int ch = 0; ch < held->audio.getNumChannels() && withoutNaN && b > a; ++ch)
        {
            float channelPeak = 0.0f;
            withoutNaN = findAbsolutePeak (held->audio.getReadPointer (ch, a), b - a, channelPeak);
            peak = std::max (peak, channelPeak);
        }
        if (withoutNaN)
            return peak;
    }

    const auto& levels = getOverview();
    const auto& minLevels = levels.minLevels;
    const auto& maxLevels = levels.maxLevels;
    float peak = 0.0f;
    size_t level = 0;

    // Measures the uneven ends at this level and climbs with the aligned middle. For 5 to 100 it
    // folds 5 to 8 and 96 to 100, then goes on with entries 1 to 12 of the next level, which cover
    // frames 8 to 96. More than 16 entries guarantee that a middle remains after up to 7 are taken
    // from each end.
    while (b - a > 2 * overviewFactor && level + 1 < minLevels.size())
    {
        // The start is rounded up and the end down, so a coarse entry that reaches outside the
        // range is never counted.
        const int leadEnd = (a + overviewFactor - 1) / overviewFactor * overviewFactor;
        const int trailStart = b - b % overviewFactor;
        peak = foldPeak (*minLevels[level], *maxLevels[level], a, leadEnd, peak);
        peak = foldPeak (*minLevels[level], *maxLevels[level], trailStart, b, peak);
        a = leadEnd / overviewFactor;
        b = trailStart / overviewFactor;
        ++level;
    }

    return foldPeak (*minLevels[level], *maxLevels[level], a, b, peak);
}

int TriggerSample::findLoudestFrame (int start, int end) const
{
    const auto* held = getAudio();
    const int n = held != nullptr ? held->getLength() : 0;
    const int a = juce::jlimit (0, n, start);
    const int b = juce::jlimit (a, n, end);

    const auto inEnd = fadeInEnd.load();
    const auto outStart = fadeOutStart.load();
    const auto inSlope = (double) fadeInSlope.load();
    const auto outSlope = (double) fadeOutSlope.load();
    // Lies below any absolute value, so a silent range still yields its first frame. -1 is left
    // for no audio, an empty range or nothing but NaNs.
    float best = -1e8f;
    int at = -1;

    // The first frame of from ... to whose faded absolute value beats the best so far.
    auto searchFaded = [&] (const float* x, int from, int to)
    {
        for (int j = from; j < to; ++j)
        {
            auto v = x[j];
            // The gain falls by one slope per frame of distance from the fade's inner end: with
            // inEnd 400 and slope 1/400, frame 100 is scaled by 0.25. Where the fades overlap,
            // both gains apply.
            if (j < inEnd)
                v *= (float) (1.0 - (inEnd - j) * inSlope);
            if (j > outStart)
                v *= (float) (1.0 - (j - outStart) * outSlope);
            // The strict comparison keeps the earliest frame on a tie, and a later channel wins
            // only with a larger value.
            if (std::abs (v) > best)
            {
                best = std::abs (v);
                at = j;
            }
        }
    };

    // Between the fades (frames plainStart ... plainEnd) the values count as
    // they are: their largest is found a vector at a time, then its first
    // frame. Comparisons with a NaN fail (so do the fade conditions).
    const int plainStart = ! (inEnd > a) ? a : (inEnd >= b ? b : (int) std::ceil (inEnd));
    // The frame exactly at outStart is not faded yet, hence the + 1: an outStart of 700 ends the
    // plain stretch at 701, and an inEnd of 100.5 starts it at 101. Converting to int only inside
    // a to b keeps the values in range.
    const int plainEnd = ! (outStart < b) ? b : (outStart < a ? a : (int) std::floor (outStart) + 1);

    for (int ch = 0; held != nullptr && ch < held->audio.getNumChannels(); ++ch)
    {
        const auto* x = held->audio.getReadPointer (ch);
        // The fades meet or overlap, so no frame is free of them and the whole range goes through
        // the slower search.
        if (plainStart >= plainEnd)
        {
            searchFaded (x, a, b);
            continue;
        }

        searchFaded (x, a, plainStart);
        float loudest = 0.0f;
        // With a NaN in the stretch the measured peak means nothing, so the frames are compared
        // one by one, where a NaN never wins.
        if (! findAbsolutePeak (x + plainStart, plainEnd - plainStart, loudest))
        {
            searchFaded (x, plainStart, plainEnd);
        }
        else if (loudest > best)
        {
            // Needs no bound: loudest is the exact absolute value of one of these frames, so the
            // loop stops at the first of them.
            int j = plainStart;
            while (std::abs (x[j]) != loudest)
                ++j;
            best = loudest;
            at = j;
        }
        searchFaded (x, plainEnd, b);
    }
    return at;
}

void TriggerSample::getWaveformMinMax (std::vector<WaveformPoint>& points, int channel, int numPoints) const
{
    points.clear();
    const auto* held = getAudio();
    if (numPoints < 1 || held == nullptr || channel < 0 || channel >= held->audio.getNumChannels())
        return;

    const auto rate = held->fileSampleRate;
    const auto s = (juce::int64) (rate * displayStartMs * 0.001 + 0.5);
    const auto e = (juce::int64) (rate * displayEndMs * 0.001 + 0.5);
    const juce::int64 n = held->getLength();

    // With more frames than points each point sums up several frames from the overview; otherwise
    // the end of the method gives one point per frame.
    if (numPoints < e - s)
    {
        const auto& levels = getOverview();
        // The coarsest level whose entries span no more than q frames is used. For 100000 frames
        // and 500 points q is 200, so f stops at 64, as 512 would be too coarse.
        const auto q = (e - s) / numPoints;
        const int topLevel = (int) levels.minLevels.size() - 1;
        int g = 0;
        juce::int64 f = 1;
        while (g < topLevel && f * overviewFactor <= q)
        {
            f *= overviewFactor;
            ++g;
        }

        const auto& minima = *levels.minLevels[(size_t) g];
        const auto& maxima = *levels.maxLevels[(size_t) g];
        const juce::int64 entries = minima.getNumSamples();
        const auto start = s / f, end = e / f;
        // Groups entries until at most twice numPoints groups remain: in that example 1562 entries
        // exceed 1000, so m becomes 2 and 781 points follow. Callers must therefore accept more
        // points than they asked for.
        juce::int64 m = 1;
        for (auto l = end - start; l > 2 * (juce::int64) numPoints; l >>= 1)
            m <<= 1;
        // Frames per entry from the real lengths, which is slightly below f when the last entry is
        // only partly filled.
        const auto t = (float) n / (float) entries;

        auto addPoint = [&] (juce::int64 u, juce::int64 count)
        {
            WaveformPoint point;
            point.position = (float) u * t;
            // A group that reaches outside the audio still gets a point at its position, but with
            // WaveformPoint's default values, since there are no entries to read.
            if (u >= 0 && u + count <= entries)
            {
                point.minimum = juce::FloatVectorOperations::findMinimum (minima.getReadPointer (channel, (int) u), (int) count);
                point.maximum = std::max (point.minimum,
                                          juce::FloatVectorOperations::findMaximum (maxima.getReadPointer (channel, (int) u), (int) count));
            }
            points.push_back (point);
        };

        // Rounds down to a multiple of m, so the groups cover the same entries wherever the view
        // starts. Division truncates toward zero, so negative starts need their own formula: -5
        // with m 4 gives -8, not -4.
        auto u = start >= 0 ? start / m * m : -((-start + m - 1) / m) * m;
        for (; u + m <= end; u += m)
            addPoint (u, m);
        // The last group may be shorter than m and ends exactly at the end of the view.
        if (u < end)
            addPoint (u, end - u);
        return;
    }

    const auto* samples = held->audio.getReadPointer (channel);
    // Runs up to two frames past the view's end when the audio has them. Frames before the audio
    // count as 0 and are never used as an index.
    for (auto i = s; i < std::min (n, e + 2); ++i)
    {
        const auto x = i < 0 ? 0.0f : samples[i];
        points.push_back ({ (double) i, x, x });
    }
}
} // namespace murl
