/*
 * Checks how a TriggerSample stores its audio and what it works out from it: the padded copy, the
 * overview levels, the peak, the loudest frame, the fades and the points of the waveform display.
 * Most tests follow one pattern: seeded random audio goes in through setAudio, a range or fade is
 * set, and the answer is compared with a plain loop over the same audio. Where a fast path and a
 * slow path exist, such as the peak with and without an overview, both must give the same bits.
 * The reading test also compares readAudio with JUCE's own readers.
 */
#include "engine/sound/InputSound.h"
#include "engine/sound/TriggerSample.h"
#include "engine/sound/TriggerSynth.h"
#include "support/NonFiniteValues.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using murl::TriggerSample;
using namespace drumvex3::test;

namespace
{
// The seed fixes the audio, so a failure can be repeated and a test can make the same audio again.
// nextFloat() lies in 0 up to but not including 1, which puts the samples in -1 up to but not
// including 1.
juce::AudioBuffer<float> randomAudio (int channels, int length, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    return audio;
}

// A WAV image of 32-bit integer words, the audio scaled to their full range.
juce::MemoryBlock integerWordsImage (const juce::AudioBuffer<float>& audio)
{
    return drumvex3::test::int32WavImage (audio.getNumChannels(), audio.getNumSamples(), 44100, [&] (int ch, int frame)
    {
        // The scaling is done in double because a float cannot hold 2147483647. A sample of 1.0
        // scales to 2147483648, one more than an int can hold, and is limited before the cast;
        // -1.0 gives exactly -2147483648.
        return (int) juce::jlimit (-2147483648.0, 2147483647.0, (double) audio.getSample (ch, frame) * 2147483648.0);
    });
}

// The 24 is only the bit depth handed on with the audio; the float samples are passed as they are.
TriggerSample::Ptr sampleWith (const juce::AudioBuffer<float>& audio, double rate = 44100.0)
{
    TriggerSample::Ptr sample = new TriggerSample (0);
    sample->setAudio (audio, rate, 24);
    return sample;
}
} // namespace

TEST (SoundObjects, KindsReportLengthStereoAndPlayability)
{
    // Before any setAudio a sample has no audio at all, yet its getters must still answer: length
    // 0, mono, not playable.
    TriggerSample::Ptr empty = new TriggerSample (3);
    EXPECT_EQ (empty->id, 3);
    EXPECT_EQ (empty->getStartPosition(), 0.0);
    EXPECT_FALSE (empty->isStereo());
    EXPECT_EQ (empty->getLength(), 0);
    EXPECT_FALSE (empty->isPlayable());

    // Three channels count as stereo too: the rule is "more than one", not "exactly two".
    for (const int channels : { 1, 2, 3 })
    {
        const auto sample = sampleWith (randomAudio (channels, 20, channels));
        EXPECT_EQ (sample->isStereo(), channels > 1) << channels;
        EXPECT_EQ (sample->getLength(), 20);
        EXPECT_TRUE (sample->isPlayable());
    }

    TriggerSynth::Ptr synth = new TriggerSynth (1);
    murl::InputSound::Ptr input = new murl::InputSound (2);
    // The casts give the list one common element type, as the two pointer types differ. Neither
    // kind holds audio, so both report a fixed length and are playable from the start.
    for (murl::TriggerSound* sound : { (murl::TriggerSound*) synth.get(), (murl::TriggerSound*) input.get() })
    {
        EXPECT_EQ (sound->getLength(), 1905120000);
        EXPECT_TRUE (sound->isPlayable());
        EXPECT_EQ (sound->getStartPosition(), 0.0);
    }
    EXPECT_EQ (synth->frequency.load(), 440.0);
    EXPECT_FALSE (input->isStereo());
    // For an input, stereo is a flag that is set from outside, not something derived from a
    // channel count as in a sample.
    input->stereo = true;
    EXPECT_TRUE (input->isStereo());
}

TEST (SampleAnalysis, AudioIsFramedByZerosAndResetsTheRanges)
{
    auto audio = randomAudio (2, 100, 1);
    const auto sample = sampleWith (audio, 48000.0);
    // A range other than the full one is needed first, or the reset by the second setAudio could
    // not be seen: 10 ... 20 must become 0 ... 100.
    sample->setActiveRange ({ 10, 20 });
    sample->setAudio (audio, 48000.0, 16); // a reload resets the range

    const auto* held = sample->getAudio();
    ASSERT_NE (held, nullptr);
    // 7 zeros, 100 frames and 7 zeros.
    EXPECT_EQ (held->paddedAudio.getNumSamples(), 114);
    EXPECT_EQ (held->bitsPerSample, 16);
    EXPECT_EQ (held->fileSampleRate, 48000.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        // The leading zeros are at 0 to 6, the audio at 7 to 106 and the trailing zeros at 107 to
        // 113.
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ (held->paddedAudio.getSample (ch, i), 0.0f);
            EXPECT_EQ (held->paddedAudio.getSample (ch, 107 + i), 0.0f);
        }
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (held->audio.getSample (ch, i), audio.getSample (ch, i));
        // "audio" is a view into "paddedAudio" that starts 7 frames in, not a second copy. Code
        // that reads a few frames before or after the audio therefore lands in the zeros, and the
        // view is only valid as long as the padded buffer lives.
        EXPECT_EQ (held->audio.getReadPointer (ch), held->paddedAudio.getReadPointer (ch) + 7);
    }

    EXPECT_EQ (sample->activeStart.load(), 0);
    EXPECT_EQ (sample->activeEnd.load(), 100);
    EXPECT_EQ (sample->displayStartMs, 0.0);
    // The display range is in milliseconds: 100 frames at 48000 Hz are about 2.083 ms.
    EXPECT_DOUBLE_EQ (sample->displayEndMs, 100 * 1000.0 / 48000.0);

    // A buffer marked clear gives silence whatever its memory holds.
    audio.clear();
    sample->setAudio (audio, 48000.0, 16);
    EXPECT_EQ (sample->getPeakLevel(), 0.0f);
}

TEST (SampleAnalysis, OverviewLevelsShrinkByEight)
{
    struct Case { int length; std::vector<int> levelLengths; };
    // Each level has an entry for every 8 of the level below, rounded up, and in these cases a
    // level with fewer than 8 entries is the last. 65 gives 9, because the last sample needs an
    // entry of its own, then 2, where it stops. Empty audio still has its level 0.
    for (const auto& c : { Case { 5, { 5 } }, Case { 8, { 8, 1 } }, Case { 9, { 9, 2 } }, Case { 64, { 64, 8, 1 } },
                           Case { 65, { 65, 9, 2 } }, Case { 0, { 0 } } })
    {
        const auto audio = randomAudio (2, c.length, c.length);
        const auto sample = sampleWith (audio);
        const auto& levels = sample->getOverview();
        ASSERT_EQ (levels.minLevels.size(), c.levelLengths.size()) << c.length;
        ASSERT_EQ (levels.maxLevels.size(), c.levelLengths.size());
        // Level 0 is the sample's own audio and not a copy, so the overview must not outlive that
        // audio.
        EXPECT_EQ (levels.minLevels[0], &sample->getAudio()->audio);
        for (size_t k = 0; k < c.levelLengths.size(); ++k)
            EXPECT_EQ (levels.minLevels[k]->getNumSamples(), c.levelLengths[k]) << c.length << " level " << k;
    }

    // 9 samples: the second level-1 entry covers sample 8 alone.
    auto audio = randomAudio (1, 9, 4);
    // The value differs from what lies around it, so the last entry shows which samples were
    // searched. Had the search run on into the zeros behind the audio, the minimum would be 0 and
    // not 0.75.
    audio.setSample (0, 8, 0.75f);
    const auto nine = sampleWith (audio);
    const auto& levels = nine->getOverview();
    EXPECT_EQ (levels.minLevels[1]->getSample (0, 1), 0.75f);
    EXPECT_EQ (levels.maxLevels[1]->getSample (0, 1), 0.75f);
    EXPECT_EQ (levels.maxLevels[1]->getSample (0, 0), *std::max_element (audio.getReadPointer (0), audio.getReadPointer (0) + 8));
}

TEST (SampleAnalysis, ActiveRangeIsClamped)
{
    const auto sample = sampleWith (randomAudio (1, 10, 2));
    struct Case { int start, end, expectedStart, expectedEnd; };
    // The start is limited to 0 ... 10 and the end to the same bounds. An end below its start is
    // already raised by juce::Range, so { 8, 3 } arrives as the empty range 8 ... 8. { 12, 15 }
    // lies wholly past the end and collapses to 10 ... 10.
    for (const auto& c : { Case { -5, 20, 0, 10 }, Case { 8, 3, 8, 8 }, Case { 2, 7, 2, 7 }, Case { 12, 15, 10, 10 } })
    {
        sample->setActiveRange ({ c.start, c.end });
        EXPECT_EQ (sample->activeStart.load(), c.expectedStart) << c.start << ", " << c.end;
        EXPECT_EQ (sample->activeEnd.load(), c.expectedEnd) << c.start << ", " << c.end;
    }
}

TEST (SampleAnalysis, PeakLevelMatchesBruteForce)
{
    const int length = 5000;
    const auto audio = randomAudio (2, length, 7);

    // From the audio before a display asks for the overview, through it after.
    for (const bool withOverview : { false, true })
    {
        const auto sample = sampleWith (audio);
        if (withOverview)
        {
            // Asking for the overview is what matters here, as it makes the sample hold one before
            // the peaks are searched. The count follows from 5000, 625, 79, 10 and 2 entries.
            EXPECT_EQ (sample->getOverview().minLevels.size(), 5u);
        }
        // The same seed in both rounds, so the search with an overview meets the very ranges that
        // the one without it met.
        juce::Random random (11);

        for (int trial = 0; trial < 2000; ++trial)
        {
            const int a = random.nextInt (length + 1);
            // The end can equal the start or the full length, so empty ranges and ranges up to the
            // last sample are tried as well.
            const int b = a + random.nextInt (length + 1 - a);
            sample->setActiveRange ({ a, b });

            float expected = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = a; i < b; ++i)
                    expected = std::max (expected, std::abs (audio.getSample (ch, i)));
            // Exact equality is right here: a peak is the magnitude of one sample, with no sum or
            // product that could round differently.
            ASSERT_EQ (sample->getPeakLevel(), expected) << a << " ... " << b << (withOverview ? " with" : " without");
        }
    }

    // Values where the two ways could part: both give the same bits.
    // (In silence or among ordinary values, at every position of a vector.)
    struct Special { const char* name; float value, others; };
    // "others" scales the samples around the special one. Negative zero and the denormal are
    // placed in silence, since any ordinary sample would be larger and hide how they are treated.
    for (const auto& special : { Special { "NaN", std::numeric_limits<float>::quiet_NaN(), 1.0f },
                                 Special { "infinity", std::numeric_limits<float>::infinity(), 1.0f },
                                 Special { "-infinity", -std::numeric_limits<float>::infinity(), 1.0f },
                                 Special { "-0", -0.0f, 0.0f }, Special { "denormal", -1.0e-42f, 0.0f } })
    {
        // 37 frames make four full groups of 8 and a rest of 5, so the special value visits every
        // place in a group as well as the shorter tail.
        for (int at = 0; at < 37; ++at)
        {
            auto withSpecial = randomAudio (2, 37, at);
            withSpecial.applyGain (special.others);
            withSpecial.setSample (1, at, special.value);
            float peaks[2] {};
            for (const bool withOverview : { false, true })
            {
                const auto sample = sampleWith (withSpecial);
                if (withOverview)
                {
                    EXPECT_EQ (sample->getOverview().minLevels.size(), 2u);
                }
                peaks[withOverview ? 1 : 0] = sample->getPeakLevel();
            }
            // Bits are compared because == would fail for two equal NaNs and would accept 0 for
            // -0.
            EXPECT_EQ (std::memcmp (&peaks[0], &peaks[1], sizeof (float)), 0)
                << special.name << " at " << at << ": " << peaks[0] << ", " << peaks[1];
        }
    }

    juce::AudioBuffer<float> small (1, 4);
    for (int i = 0; i < 4; ++i)
        small.setSample (0, i, std::array { 0.1f, -0.9f, 0.5f, 0.2f }[(size_t) i]);
    const auto two = sampleWith (small);
    EXPECT_EQ (two->getPeakLevel(), 0.9f);
    // An empty range has no loudest sample; its peak is 0 and not the value at its position.
    two->setActiveRange ({ 2, 2 });
    EXPECT_EQ (two->getPeakLevel(), 0.0f);
}

TEST (SampleAnalysis, ReadAudioIsTheReadersOwnReadWithItsPeakAndNonFiniteValuesAsZero)
{
    // Integer words (converted by readAudio itself) and floats, at lengths
    // around a vector's, each through a fresh reader of the same image. A
    // float that is not finite would play at the output's limit: it is read
    // as 0, and a finite one however large as it is.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    // "special" is put into the middle of the last channel. "integerWords" selects a hand-made
    // image, because JUCE's WAV writer stores 32 bits as floats and would not produce 32-bit
    // integers.
    struct Case { juce::AudioFormat* format; int bits, channels, length; float special; bool integerWords = false; };
    std::vector<Case> cases;
    for (const int length : { 1, 7, 8, 9, 17, 1001 })
    {
        cases.push_back ({ &wav, 8, 1, length, 1.0f });
        cases.push_back ({ &wav, 16, 2, length, -1.0f });
        cases.push_back ({ &wav, 24, 2, length, -1.0f });
        cases.push_back ({ &wav, 32, 2, length, 0.5f });
        cases.push_back ({ &wav, 32, 2, length, notANumber });
        cases.push_back ({ &wav, 32, 1, length, -infinity });
        cases.push_back ({ &wav, 32, 2, length, infinity });
        cases.push_back ({ &wav, 32, 2, length, 1.0e30f });
        cases.push_back ({ &wav, 32, 3, length, -0.0f });
        cases.push_back ({ &wav, 32, 2, length, -1.0f, true });
        cases.push_back ({ &wav, 32, 1, length, 1.0f, true });
        cases.push_back ({ &aiff, 24, 1, length, 1.0f });
        cases.push_back ({ &flac, 24, 2, length, -1.0f });
        cases.push_back ({ &ogg, 32, 2, length, 0.25f });
    }
    // A file without frames must pass through all the steps below as well. It has no place for a
    // special value.
    cases.push_back ({ &wav, 24, 2, 0, 0.0f });

    for (const auto& c : cases)
    {
        auto audio = randomAudio (c.channels, c.length, c.length * 7 + c.bits);
        // The middle frame of the last channel, which is frame 0 when the length is 1. An empty
        // buffer has no sample to set.
        if (c.length > 0)
            audio.setSample (c.channels - 1, c.length / 2, c.special);
        const auto label = c.format->getFormatName() + " " + juce::String (c.bits) + " bits, " + juce::String (c.channels)
                           + " x " + juce::String (c.length) + ", " + juce::String (c.special)
                           + (c.integerWords ? ", integer words" : "");
        juce::MemoryBlock image = c.integerWords ? integerWordsImage (audio) : juce::MemoryBlock();
        if (! c.integerWords)
        {
            // The writer is destroyed at the end of this block, which completes the header. Only
            // then may the image be opened.
            std::unique_ptr<juce::AudioFormatWriter> writer (c.format->createWriterFor (
                new juce::MemoryOutputStream (image, false), 44100.0, (unsigned int) c.channels, c.bits, {}, 0));
            ASSERT_NE (writer, nullptr) << label;
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, c.length)) << label;
        }
        // The stream refers to the image without copying it, so the image must stay alive and
        // unchanged while a reader is in use.
        auto openImage = [&] {
            return std::unique_ptr<juce::AudioFormatReader> (c.format->createReaderFor (new juce::MemoryInputStream (image, false), true));
        };

        const auto expectedReader = openImage();
        ASSERT_NE (expectedReader, nullptr) << label;
        // The size comes from the reader and not from the case, so both sides are held to what the
        // format itself reports.
        juce::AudioBuffer<float> expected ((int) expectedReader->numChannels, (int) expectedReader->lengthInSamples);
        expectedReader->read (expected.getArrayOfWritePointers(), expected.getNumChannels(), 0, expected.getNumSamples());
        // JUCE hands non-finite floats on as they are. Replacing them here is the one difference
        // that readAudio is meant to have from a plain read.
        for (int ch = 0; ch < expected.getNumChannels(); ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                if (! std::isfinite (expected.getSample (ch, i)))
                    expected.setSample (ch, i, 0.0f);

        // The reader's read, and for a WAV image the read of its data
        // section (the last chunk of these images).
        const auto reader = openImage();
        const auto read = TriggerSample::readAudio (*reader);
        std::vector<std::pair<const char*, TriggerSample::SampleAudio::Ptr>> reads { { "through the reader", read } };
        if (c.format == &wav)
        {
            const auto dataBytes = (size_t) c.length * (size_t) c.channels * (size_t) (c.bits / 8);
            // The data section is found from the end of the image. RIFF pads a chunk of odd size
            // with one byte: 7 mono frames of 8 bits are 7 bytes plus 1, so the section starts 8
            // bytes before the end.
            const auto* section = static_cast<const char*> (image.getData()) + image.getSize() - dataBytes - (dataBytes & 1);
            // The temporary reader lives until the end of this full expression, long enough for
            // readAudio to use it.
            reads.emplace_back ("from the data section", TriggerSample::readAudio (*openImage(), section));
        }

        for (const auto& [how, decoded] : reads)
        {
            ASSERT_EQ (decoded->audio.getNumChannels(), expected.getNumChannels()) << label << " " << how;
            ASSERT_EQ (decoded->getLength(), expected.getNumSamples()) << label << " " << how;
            EXPECT_EQ (decoded->fileSampleRate, expectedReader->sampleRate) << label << " " << how;
            EXPECT_EQ (decoded->bitsPerSample, (int) expectedReader->bitsPerSample) << label << " " << how;

            float peak = 0.0f;
            for (int ch = 0; ch < expected.getNumChannels(); ++ch)
            {
                // A comparison of bits also notices a negative zero that has lost its sign, which
                // == would let through.
                EXPECT_EQ (std::memcmp (decoded->audio.getReadPointer (ch), expected.getReadPointer (ch),
                                        sizeof (float) * (size_t) expected.getNumSamples()), 0)
                    << label << " " << how << ", channel " << ch;
                // The peak covers all channels and is taken after the non-finite values became 0.
                // A NaN or an infinity in the file must therefore leave no trace in it.
                peak = std::max (peak, expected.getMagnitude (ch, 0, expected.getNumSamples()));
            }
            EXPECT_EQ (decoded->peak, peak) << label << " " << how;
        }

        // The measured peak is what the sound would find without it, and a
        // part of the audio is searched as ever.
        TriggerSample measured (0), found (1);
        // This overload takes over the decoded audio together with its peak. The other sound gets
        // bare samples and has to search for the peak itself.
        measured.setAudio (read);
        found.setAudio (expected, 44100.0, c.bits);
        const int n = c.length;
        // The last range ends just before the special value at n / 2: with 9 frames it is 3 ... 4,
        // while the value sits at 4. A stored peak of the whole audio would be wrong there. For an
        // empty file all the ranges shrink to nothing, as juce::Range and setActiveRange limit
        // them.
        for (const auto range : { juce::Range<int> { 0, n }, { 1, n }, { 0, n - 1 }, { n / 3, n / 2 } })
        {
            measured.setActiveRange (range);
            found.setActiveRange (range);
            const float peaks[] { measured.getPeakLevel(), found.getPeakLevel() };
            EXPECT_EQ (std::memcmp (&peaks[0], &peaks[1], sizeof (float)), 0)
                << label << ", range " << range.getStart() << " ... " << range.getEnd() << ": " << peaks[0] << ", " << peaks[1];
        }
    }
}

TEST (SampleAnalysis, FadesFollowTheFileRate)
{
    const auto sample = sampleWith (randomAudio (1, 44100, 3));
    sample->setFadeIn (0.0015f);
    sample->setFadeOut (0.0015f);
    // 0.0015 s at 44100 Hz are 66.15 frames. The fade-in keeps the fraction, while the fade-out is
    // a whole number of frames, 66, and its slope and start are based on that number.
    EXPECT_NEAR (sample->fadeInLength.load(), 66.15, 1e-4);
    EXPECT_EQ (sample->fadeOutLength.load(), 66.0);
    EXPECT_FLOAT_EQ (sample->fadeOutSlope.load(), 1.0f / 66.0f);
    EXPECT_EQ (sample->fadeOutStart.load(), 44100.0 - 66.0);

    // Moving the range moves the fades with it, without setting them again: 100 + 66.15 and 1000 -
    // 66.
    sample->setActiveRange ({ 100, 1000 });
    EXPECT_NEAR (sample->fadeInEnd.load(), 166.15, 1e-4);
    EXPECT_EQ (sample->fadeOutStart.load(), 934.0);

    sample->setFadeIn (0.0f);
    EXPECT_EQ (sample->fadeInLength.load(), 0.0);
    // Without a fade the slope is 1 and not the result of a division by a length of 0, and the
    // fade ends where the range starts.
    EXPECT_EQ (sample->fadeInSlope.load(), 1.0f);
    EXPECT_EQ (sample->fadeInEnd.load(), 100.0);

    // A note holding shorter audio never sees a range beyond it.
    const auto held = sample->getAudioPtr();
    sample->setAudio (randomAudio (1, 50000, 4), 44100.0, 24);
    sample->setActiveRange ({ 45000, 50000 });
    // The sample's range is now 45000 ... 50000, but the held audio has only 44100 frames. Both
    // ends are limited to that, which leaves an empty range instead of a read past the buffer.
    const auto range = sample->getPlaybackRange (*held);
    EXPECT_EQ (range.activeStart, 44100);
    EXPECT_EQ (range.activeEnd, 44100);
}

TEST (SampleAnalysis, LoudestFrameIsTheOneAFrameByFrameSearchFinds)
{
    // The search as it was written first: frame by frame, channel by channel.
    auto oneByOne = [] (const TriggerSample& sample, int start, int end)
    {
        const auto* held = sample.getAudio();
        const int n = held->getLength();
        // The two ends are limited separately, so a reversed window such as 40 ... 10 stays
        // reversed. The loop then runs zero times and the result is -1.
        const int a = juce::jlimit (0, n, start), b = juce::jlimit (0, n, end);
        const auto fadeInEnd = sample.fadeInEnd.load(), fadeOutStart = sample.fadeOutStart.load();
        const auto fadeInSlope = (double) sample.fadeInSlope.load(), fadeOutSlope = (double) sample.fadeOutSlope.load();
        // Lower than any magnitude, so even silence has a loudest frame: the first one searched,
        // as 0 is greater than this.
        float best = -1e8f;
        int at = -1;
        for (int ch = 0; ch < held->audio.getNumChannels(); ++ch)
        {
            const auto* x = held->audio.getReadPointer (ch);
            for (int j = a; j < b; ++j)
            {
                auto v = x[j];
                // The gain is worked out in double and rounded to float before the product. A
                // faster search must round at the same point, or near ties could fall the other
                // way. With a fade end of 10 and a slope of 0.25, frame 8 gets 1 - 2 * 0.25 = 0.5.
                if (j < fadeInEnd)
                    v *= (float) (1.0 - (fadeInEnd - j) * fadeInSlope);
                // Not an "else": where the fades overlap, a frame is scaled by both.
                if (j > fadeOutStart)
                    v *= (float) (1.0 - (j - fadeOutStart) * fadeOutSlope);
                // The strict comparison decides ties: the earlier frame wins within a channel, and
                // the lower channel wins between two. It is false for a NaN, so a NaN is passed
                // over, and a window with nothing else gives -1.
                if (std::abs (v) > best)
                {
                    best = std::abs (v);
                    at = j;
                }
            }
        }
        return at;
    };

    // Audio in quarter steps (ties within and across channels), with NaNs,
    // infinities, signed zeros or loud edges; fades of whole and fractional
    // frames, overlapping, unbounded or NaN; windows inside, across and
    // outside the audio.
    constexpr int length = 64;
    struct Kind { const char* name; std::function<float (int ch, int i, juce::Random&)> value; };
    // The infinities stand at frames 6, 19, 32, 45 and 58 with mixed signs. Their magnitudes tie,
    // so without a fade the first one in the window must be found.
    const Kind kinds[] {
        { "steps", [] (int, int, juce::Random& r) { return (float) (r.nextInt (9) - 4) * 0.25f; } },
        { "NaNs", [] (int, int i, juce::Random& r) { return i % 5 == 2 ? notANumber : r.nextFloat() - 0.5f; } },
        { "a NaN channel", [] (int ch, int, juce::Random& r) { return ch == 0 ? notANumber : r.nextFloat() - 0.5f; } },
        { "infinities", [] (int, int i, juce::Random& r) { return i % 13 == 6 ? (i % 2 ? infinity : -infinity) : r.nextFloat(); } },
        { "signed zeros", [] (int ch, int i, juce::Random&) { return (ch + i) % 2 ? -0.0f : 0.0f; } },
        { "loud edges", [] (int, int i, juce::Random& r) { return i == 0 || i == length - 1 ? -1.0f : 0.5f * r.nextFloat(); } },
    };
    struct Fades { float in, out; };
    // Fades are in seconds and the audio runs at 1000 Hz, so 0.0035 is 3.5 frames. Two fades of
    // 0.05 need 100 frames and overlap within the 64, and 1.0 is far longer than the audio.
    const Fades fades[] { { 0.0f, 0.0f }, { 0.004f, 0.0f }, { 0.0035f, 0.0f }, { 0.0f, 0.003f }, { 0.0f, 0.0105f },
                          { 0.02f, 0.0125f }, { 0.05f, 0.05f }, { 1.0f, 0.0f }, { notANumber, notANumber }, { infinity, 0.0f } };
    const juce::Range<int> activeRanges[] { { 0, length }, { 5, 40 }, { 30, 31 }, { 20, 20 } };
    // The search covers the window and not the active range, which only decides where the fades
    // lie. 3 ... 200 ends at frame 64, while 20 ... 20 and 40 ... 10 hold no frame.
    const std::pair<int, int> windows[] { { 0, length }, { 3, 200 }, { -5, 10 }, { 20, 20 }, { 40, 10 }, { 17, 18 }, { 9, 57 } };

    for (const int channels : { 1, 2 })
    {
        for (const auto& kind : kinds)
        {
            // The seed depends on the channel count and the length of the name, so each run sees
            // the same audio.
            juce::Random random (channels * 31 + (int) std::strlen (kind.name));
            juce::AudioBuffer<float> audio (channels, length);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    audio.setSample (ch, i, kind.value (ch, i, random));
            const auto sample = sampleWith (audio, 1000.0); // a frame per millisecond

            for (const auto& fade : fades)
            {
                sample->setFadeIn (fade.in);
                sample->setFadeOut (fade.out);
                for (const auto& range : activeRanges)
                {
                    // The range is set after the fades, so the fade positions must be worked out
                    // again on each change of the range.
                    sample->setActiveRange (range);
                    for (const auto& [start, end] : windows)
                    {
                        ASSERT_EQ (sample->findLoudestFrame (start, end), oneByOne (*sample, start, end))
                            << kind.name << ", " << channels << " channels, fades " << fade.in << " / " << fade.out
                            << ", range " << range.getStart() << " ... " << range.getEnd() << ", window " << start << " ... " << end;
                    }
                }
            }
        }
    }

    const TriggerSample empty (0);
    EXPECT_EQ (empty.findLoudestFrame (0, 10), -1);
}

TEST (SampleAnalysis, WaveformPoints)
{
    const auto audio = randomAudio (1, 100000, 5);
    const auto sample = sampleWith (audio, 1000.0); // one sample per millisecond
    // One entry to begin with, so that the first call shows that old points are removed even when
    // no new ones are made.
    std::vector<TriggerSample::WaveformPoint> points { {} };

    sample->getWaveformMinMax (points, 0, 0);
    EXPECT_TRUE (points.empty());

    // At least one point per sample: sample values up to two past the end.
    sample->displayStartMs = 500.0;
    sample->displayEndMs = 1500.0;
    sample->getWaveformMinMax (points, 0, 2000);
    // The display covers 1000 samples, fewer than the 2000 points asked for, so each sample
    // becomes a point. The two extra ones are samples 1500 and 1501.
    ASSERT_EQ (points.size(), 1002u);
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_EQ (points[i].position, 500.0 + (double) i);
        EXPECT_EQ (points[i].minimum, audio.getSample (0, 500 + (int) i));
        EXPECT_EQ (points[i].maximum, points[i].minimum);
    }

    // Never past the sample's end.
    sample->displayStartMs = 99990.0;
    sample->displayEndMs = 100000.0;
    sample->getWaveformMinMax (points, 0, 100);
    // Here the two extra points would lie behind the last sample, so only 99990 to 99999 remain.
    EXPECT_EQ (points.size(), 10u);

    // 96000 samples in 1000 points: level 2 (64 samples an entry), 1500 points.
    sample->displayStartMs = 0.0;
    sample->displayEndMs = 96000.0;
    // There are 96 samples to a point. Entries of 64 are the coarsest that are still no wider than
    // that, as the next level has 512. 96000 / 64 gives the 1500 points, more than were asked for.
    sample->getWaveformMinMax (points, 0, 1000);
    ASSERT_EQ (points.size(), 1500u);
    // The width is the length divided by the number of entries, 100000 / 1563 or about 63.98, and
    // not 64, because the last entry is only partly filled. Positions are products in float, so
    // the check below has to compute them in float as well.
    const float entryWidth = 100000.0f / (float) sample->getOverview().minLevels[2]->getNumSamples();
    for (size_t p = 0; p < points.size(); ++p)
    {
        const int first = (int) p * 64;
        const int last = std::min (first + 64, 100000);
        const auto* x = audio.getReadPointer (0);
        ASSERT_EQ (points[p].minimum, *std::min_element (x + first, x + last)) << p;
        ASSERT_EQ (points[p].maximum, *std::max_element (x + first, x + last)) << p;
        ASSERT_EQ (points[p].position, (double) ((float) p * entryWidth));
    }
}
