#include "SampleTestTrees.h"
#include "support/AllocationCounter.h"
#include "support/NonFiniteValues.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
juce::MemoryBlock wavImage (const juce::AudioBuffer<float>& audio, int bits, double rate = 44100.0)
{
    juce::MemoryBlock image;
    murl::writeWavToMemory (audio, bits, rate, image);
    return image;
}

// An AIFF image with the header fields given, whatever they make of the bytes.
juce::MemoryBlock aiffImage (short channels, int frames, short bits, int audioBytes)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 26 + 16 + audioBytes);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (channels);
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian (bits);
    const unsigned char rate44100[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    out.write (rate44100, sizeof (rate44100));
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + audioBytes);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out.writeRepeatedByte (0x11, (size_t) audioBytes);
    return out.getMemoryBlock();
}

// A PCM WAV image with the format fields given and a few frames of silence;
// a channel mask makes it an extensible format chunk.
juce::MemoryBlock wavHeaderImage (short channels, int rate, short bits, std::optional<int> channelMask = {})
{
    const int frameBytes = channels * bits / 8;
    const int audioBytes = 4 * frameBytes;
    const int formatBytes = channelMask ? 40 : 16;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (4 + 8 + formatBytes + 8 + audioBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (formatBytes);
    out.writeShort (channelMask ? (short) (juce::uint16) 0xfffe : (short) 1);
    out.writeShort (channels);
    out.writeInt (rate);
    out.writeInt ((int) (juce::uint32) ((juce::int64) rate * frameBytes)); // as a 32-bit field holds it
    out.writeShort ((short) frameBytes);
    out.writeShort (bits);
    if (channelMask)
    {
        out.writeShort (22);
        out.writeShort (bits);
        out.writeInt (*channelMask);
        const unsigned char pcmGuid[] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        out.write (pcmGuid, sizeof (pcmGuid));
    }
    out.write ("data", 4);
    out.writeInt (audioBytes);
    out.writeRepeatedByte (0, (size_t) audioBytes);
    return out.getMemoryBlock();
}

const murl::TriggerSample& sampleOf (const SamplerFixture& f, const juce::ValueTree& layer)
{
    return dynamic_cast<const murl::TriggerSample&> (*f.pool.getSoundOfLayer (layer));
}
} // namespace

TEST (SampleStorage, EveryBitDepthIsWrittenAndDecodedBack)
{
    SamplerFixture f;
    const auto audio = testSignal (2, 300);
    struct Case { int requested, written; float tolerance; };
    for (const auto& c : { Case { 8, 8, 1.0f / 64 }, Case { 16, 16, 1.0f / 16000 }, Case { 24, 24, 1.0e-6f },
                           Case { 32, 32, 0.0f }, Case { 12, 32, 0.0f }, Case { 0, 32, 0.0f } })
    {
        const auto image = wavImage (audio, c.requested, 48000.0);
        juce::AudioBuffer<float> decoded;
        int bits = 0;
        double rate = 0.0;
        ASSERT_TRUE (f.pool.decodeAudio (image, decoded, bits, rate)) << c.requested;
        EXPECT_EQ (bits, c.written) << c.requested;
        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (decoded.getNumChannels(), 2);
        ASSERT_EQ (decoded.getNumSamples(), 300);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 300; ++i)
                worst = std::max (worst, std::abs (decoded.getSample (ch, i) - audio.getSample (ch, i)));
        EXPECT_LE (worst, c.tolerance) << c.requested;
    }

    // Integer samples survive being decoded and encoded again unchanged:
    // every sample edit does both, so any rounding bias would add up.
    for (const int bits : { 8, 16, 24 })
    {
        juce::AudioBuffer<float> first, second;
        int decodedBits = 0;
        double rate = 0.0;
        ASSERT_TRUE (f.pool.decodeAudio (wavImage (audio, bits), first, decodedBits, rate)) << bits;
        ASSERT_TRUE (f.pool.decodeAudio (wavImage (first, bits), second, decodedBits, rate)) << bits;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ (second.getSample (ch, i), first.getSample (ch, i)) << bits << " bits, " << ch << " " << i;
    }

    // Steps are rounded half away from zero, and what lies beyond full scale
    // is clipped to the extreme steps.
    for (const int bits : { 8, 16, 24 })
    {
        const double scale = std::ldexp (1.0, bits - 1);
        std::vector<float> values;
        for (const double k : { 0.0, 1.0, 2.0, 100.0, -1.0, -2.0, -101.0 })
            for (const float v : { (float) ((k + 0.5) / scale), (float) ((k - 0.5) / scale) })
                values.insert (values.end(), { v, std::nextafter (v, 2.0f), std::nextafter (v, -2.0f) });
        values.insert (values.end(), { 1.0f, -1.0f, 1.0f - 0.5f / (float) scale, -1.0f - 0.5f / (float) scale,
                                       -1.0f - 0.75f / (float) scale, 3.0e9f, -3.0e9f, 0.0f, -0.0f });
        juce::AudioBuffer<float> ties (1, (int) values.size());
        for (int i = 0; i < (int) values.size(); ++i)
            ties.setSample (0, i, values[(size_t) i]);

        juce::AudioBuffer<float> decoded;
        int decodedBits = 0;
        double rate = 0.0;
        ASSERT_TRUE (f.pool.decodeAudio (wavImage (ties, bits), decoded, decodedBits, rate)) << bits;
        for (int i = 0; i < (int) values.size(); ++i)
        {
            const double step = juce::jlimit (-scale, scale - 1.0, std::round ((double) values[(size_t) i] * scale));
            EXPECT_EQ (decoded.getSample (0, i), (float) (step / scale)) << bits << " bits, " << values[(size_t) i];
        }
    }

    // The image is exactly a WAV file: what JUCE's own reader reads.
    const auto image = wavImage (audio, 16);
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (image, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 300);
}

TEST (SampleStorage, NonFiniteSamplesAreWrittenAsIntegersWithoutOverflow)
{
    SamplerFixture f;
    juce::AudioBuffer<float> audio (1, 4);
    audio.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    audio.setSample (0, 1, std::numeric_limits<float>::infinity());
    audio.setSample (0, 2, -std::numeric_limits<float>::infinity());
    audio.setSample (0, 3, 0.5f);

    for (const int bits : { 8, 16, 24 })
    {
        juce::AudioBuffer<float> decoded;
        int decodedBits = 0;
        double rate = 0.0;
        ASSERT_TRUE (f.pool.decodeAudio (wavImage (audio, bits), decoded, decodedBits, rate)) << bits;
        EXPECT_EQ (decoded.getSample (0, 0), 0.0f) << bits;
        EXPECT_NEAR (decoded.getSample (0, 1), 1.0f, 0.01f) << bits;
        EXPECT_EQ (decoded.getSample (0, 2), -1.0f) << bits;
        EXPECT_EQ (decoded.getSample (0, 3), 0.5f) << bits;
    }
}

TEST (SampleStorage, UndecodableImagesGiveTheSilentFallback)
{
    SamplerFixture f;
    auto corrupt = wavImage (testSignal (1, 10), 16);
    static_cast<char*> (corrupt.getData())[0] = 'X';

    // A format chunk with a sample rate of -1 and a byte rate of -2^31 (found by fuzzing).
    juce::MemoryOutputStream negativeRate;
    juce::Base64::convertFromBase64 (negativeRate, "UklGRmQAAABXQVZFZm10IBAAAAABAAEA/////wAAAIC/zKGxkdbeL+Xk4drRxgCpkaGxv8zWJT0e");

    // Well-formed headers that claim what no recording holds: a rate whose
    // byte rate overflows when the image is written back, and more channels
    // than a channel layout can name (both found by fuzzing).
    const auto absurdRate = wavHeaderImage (2, 2'000'000'000, 16);
    const auto manyChannels = wavHeaderImage (300, 44100, 16, 0x3);

    for (const auto& image : { juce::MemoryBlock(), juce::MemoryBlock ("not audio", 9), corrupt, negativeRate.getMemoryBlock(),
                               absurdRate, manyChannels })
    {
        juce::AudioBuffer<float> out (3, 3);
        int bits = 0;
        double rate = 0.0;
        EXPECT_FALSE (f.pool.decodeAudio (image, out, bits, rate));
        EXPECT_EQ (out.getNumChannels(), 1);
        EXPECT_EQ (out.getNumSamples(), 8);
        EXPECT_TRUE (out.hasBeenCleared());
        EXPECT_EQ (bits, 32);
        EXPECT_EQ (rate, 44100.0);
    }
}

TEST (SampleStorage, HeaderClaimingMoreThanTheImageIsRefusedWithoutAllocating)
{
    SamplerFixture f;
    auto image = wavImage (testSignal (2, 100), 16);
    auto* bytes = static_cast<unsigned char*> (image.getData());

    // The "data" chunk's size, made to claim almost 4 GB (a billion stereo frames).
    int offset = -1;
    for (int i = 12; i + 8 <= (int) image.getSize(); ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0)
            offset = i + 4;
    ASSERT_GT (offset, 0);
    const juce::uint32 huge = 0xfffffff0u;
    std::memcpy (bytes + offset, &huge, 4);

    juce::AudioBuffer<float> out;
    int bits = 0;
    double rate = 0.0;
    bool decoded = true;
    {
        ScopedAllocationCounter counter;
        decoded = f.pool.decodeAudio (image, out, bits, rate);
        EXPECT_LT (counter.bytesAllocated(), 1u << 20);
    }
    EXPECT_FALSE (decoded);
    EXPECT_EQ (out.getNumSamples(), 8);

    // One frame more than the whole image could hold is refused too.
    const auto oneFrameTooMany = (juce::uint32) (image.getSize() / 4 + 1) * 4;
    std::memcpy (bytes + offset, &oneFrameTooMany, 4);
    EXPECT_FALSE (f.pool.decodeAudio (image, out, bits, rate));

    const juce::uint32 exact = 400;
    std::memcpy (bytes + offset, &exact, 4);
    EXPECT_TRUE (f.pool.decodeAudio (image, out, bits, rate));
    EXPECT_EQ (out.getNumSamples(), 100);
}

TEST (SampleStorage, HeaderClaimingTensOfThousandsOfChannelsIsRefused)
{
    // 63744 channels of 16 bits over 160 bytes of audio (JUCE reads the count as negative).
    const auto image = aiffImage ((short) 63744, 82, 16, 160);

    SamplerFixture f;
    juce::AudioBuffer<float> decoded;
    int bits = 0;
    double rate = 0.0;
    ScopedAllocationCounter counter;
    EXPECT_FALSE (f.pool.decodeAudio (image, decoded, bits, rate));
    EXPECT_EQ (decoded.getNumChannels(), 1);
    EXPECT_LT (counter.bytesAllocated(), 1u << 20);
}

TEST (SampleStorage, HeaderWithAnUnreadableBitDepthIsRefused)
{
    // Depths the AIFF reader cannot read (below 8 bits it would divide by zero).
    for (const short bits : { 2, 0, 12 })
    {
        const auto image = aiffImage (1, 16, bits, 64);
        SamplerFixture f;
        juce::AudioBuffer<float> decoded;
        int decodedBits = 0;
        double rate = 0.0;
        EXPECT_FALSE (f.pool.decodeAudio (image, decoded, decodedBits, rate)) << bits;
        EXPECT_EQ (decoded.getNumSamples(), 8);
    }
}

TEST (SampleStorage, LoadCases)
{
    TemporaryFolder temp;
    const auto missing = temp.folder.getChildFile ("missing.wav").getFullPathName();
    const auto audio = testSignal (2, 1000);

    // Data present, file missing: loads from data, internal, file not reported.
    {
        SamplerFixture f;
        auto layer = f.addLayer (ids::sample);
        layer.setProperty (ids::filepath, missing, nullptr);
        layer.setProperty (ids::data, wavImage (audio, 24), nullptr);
        f.pool.loadSample (layer);
        EXPECT_FALSE (layer.hasProperty (ids::samplenotfound));
        EXPECT_EQ ((int) layer[ids::storloc], 0);
        EXPECT_EQ ((int) layer[ids::len], 1000);
        EXPECT_EQ ((int) layer[ids::numchannels], 2);
        EXPECT_EQ (sampleOf (f, layer).getBitsPerSample(), 24);
        EXPECT_EQ (layer[ids::label].toString(), "missing");
    }

    // No data, missing file, first load: "samplenotfound", the fallback plays,
    // and the layer keeps pointing at its file whatever the default storage.
    for (const int defaultStorage : { 1, 0 })
    {
        SamplerFixture f;
        f.globalParams.setProperty (ids::defaultstorage, defaultStorage, nullptr);
        auto layer = f.addLayer (ids::sample);
        layer.setProperty (ids::filepath, missing, nullptr);
        f.pool.loadSample (layer);
        EXPECT_TRUE ((bool) layer[ids::samplenotfound]);
        EXPECT_EQ ((int) layer[ids::storloc], defaultStorage);
        EXPECT_FALSE (layer.hasProperty (ids::data)) << "the silent fallback must never be embedded";
        EXPECT_EQ ((int) layer[ids::len], 8);
        EXPECT_EQ ((double) layer[ids::samplerate], 44100.0);
        EXPECT_EQ ((int) layer[ids::numchannels], 1);
        EXPECT_EQ (layer[ids::filepath].toString(), missing);
        EXPECT_TRUE (f.pool.getSoundOfLayer (layer)->isPlayable());

        // Once the file is there, the next first load embeds it as chosen.
        if (defaultStorage == 0)
        {
            const juce::File file (missing);
            ASSERT_TRUE (file.replaceWithData (wavImage (audio, 16).getData(), wavImage (audio, 16).getSize()));
            auto restored = layer.createCopy();
            restored.removeProperty (ids::storage, nullptr);
            f.sampleList.appendChild (restored, nullptr);
            f.pool.loadSample (restored);
            EXPECT_EQ ((int) restored[ids::storloc], 0);
            ASSERT_TRUE (restored.hasProperty (ids::data));
            EXPECT_EQ ((int) restored[ids::len], 1000);

            // So does a reload of the layer that waited for its file.
            f.pool.loadSample (layer);
            EXPECT_FALSE (layer.hasProperty (ids::samplenotfound));
            EXPECT_EQ ((int) layer[ids::storloc], 0);
            EXPECT_TRUE (layer.hasProperty (ids::data));
            EXPECT_EQ ((int) layer[ids::len], 1000);
            file.deleteFile();
        }
    }

    // A file found on first load: "defaultstorage" decides (missing means 0).
    const auto file = temp.folder.getChildFile ("Kick.Top.aif");
    ASSERT_TRUE (writeAudioFile (*std::make_unique<juce::WavAudioFormat>(), file, audio, 48000.0, 16));
    for (const int defaultStorage : { -1, 0, 1 })
    {
        SamplerFixture f;
        if (defaultStorage >= 0)
            f.globalParams.setProperty (ids::defaultstorage, defaultStorage, nullptr);
        auto layer = f.addLayer (ids::sample);
        layer.setProperty (ids::filepath, file.getFullPathName(), nullptr);
        f.pool.loadSample (layer);
        EXPECT_FALSE (layer.hasProperty (ids::samplenotfound));
        EXPECT_EQ ((double) layer[ids::samplerate], 48000.0);
        EXPECT_EQ (layer[ids::label].toString(), "Kick.Top");
        EXPECT_EQ ((int) layer[ids::storloc], defaultStorage == 1 ? 1 : 0) << defaultStorage;
        EXPECT_EQ (layer.hasProperty (ids::data), defaultStorage != 1) << defaultStorage;

        // An external layer reloads from its file and stays external; a
        // reload without data marks it external even when it said internal.
        layer.removeProperty (ids::data, nullptr);
        layer.setProperty (ids::storloc, 0, nullptr);
        f.pool.loadSample (layer);
        EXPECT_EQ ((int) layer[ids::storloc], 1);
        EXPECT_EQ ((int) layer[ids::storage], 0);
        EXPECT_EQ (f.pool.getNumSounds(), 1);
    }
}

TEST (SampleStorage, LabelsComeFromTheFileName)
{
    struct Case { const char* path; const char* label; };
    for (const auto& c : { Case { "/samples/snare.top.wav", "snare.top" }, Case { "/samples/.hidden", ".hidden" },
                           Case { "/samples/kick", "kick" }, Case { "", "" },
                           Case { "C:\\Samples\\Kit\\tom.low.wav", "tom.low" }, Case { "D:/kits/ride.aiff", "ride" },
                           Case { "/a.b/noext", "noext" } })
    {
        SamplerFixture f;
        auto layer = f.addLayer (ids::sample);
        layer.setProperty (ids::filepath, c.path, nullptr);
        f.pool.loadSample (layer);
        EXPECT_EQ (layer[ids::label].toString(), c.label) << c.path;
        EXPECT_TRUE ((bool) layer[ids::samplenotfound]) << c.path;
    }

    // An existing label stays.
    SamplerFixture f;
    auto layer = f.addLayer (ids::sample);
    layer.setProperty (ids::filepath, "/x/kick.wav", nullptr);
    layer.setProperty (ids::label, "Mine", nullptr);
    f.pool.loadSample (layer);
    EXPECT_EQ (layer[ids::label].toString(), "Mine");
}

TEST (SampleStorage, SwitchingTheStorageLocation)
{
    SamplerFixture f;
    auto layer = f.addLayer (ids::sample);
    const auto audio = testSignal (1, 500);
    layer.setProperty (ids::data, wavImage (audio, 16, 22050.0), nullptr);
    f.pool.loadSample (layer);
    ASSERT_EQ ((int) layer[ids::storloc], 0);

    f.pool.setStorageLocation (layer, 2, &f.undo);
    EXPECT_EQ ((int) layer[ids::storloc], 0);
    EXPECT_TRUE (layer.hasProperty (ids::data));

    f.pool.setStorageLocation (layer, 1, &f.undo);
    EXPECT_EQ ((int) layer[ids::storloc], 1);
    EXPECT_FALSE (layer.hasProperty (ids::data));

    // Back inside: the audio the sound plays, at its depth and rate.
    f.pool.setStorageLocation (layer, 0, &f.undo);
    EXPECT_EQ ((int) layer[ids::storloc], 0);
    juce::AudioBuffer<float> decoded;
    int bits = 0;
    double rate = 0.0;
    ASSERT_TRUE (f.pool.decodeAudio (*layer[ids::data].getBinaryData(), decoded, bits, rate));
    EXPECT_EQ (bits, 16);
    EXPECT_EQ (rate, 22050.0);
    EXPECT_EQ (decoded.getNumSamples(), 500);

    // A layer without a sample sound only gets "storloc".
    auto other = f.addLayer (ids::sample);
    f.pool.setStorageLocation (other, 0, &f.undo);
    EXPECT_EQ ((int) other[ids::storloc], 0);
    EXPECT_FALSE (other.hasProperty (ids::data));
}

//============================================================================== kept audio
namespace
{
// Audio that writeWavToMemory turns into an image: steps, rounding cases and
// clipped peaks at every depth; at 32 bits also the values only a float holds.
juce::AudioBuffer<float> storageTestAudio (int channels, int length, bool floatValues)
{
    auto audio = testSignal (channels, length);
    const float specials[] = { 1.0f, -1.0f, 1.5f, -2.0f, 0.49999997f, -0.0f, 1.0e-40f };
    const float floatOnly[] = { notANumber, infinity, -infinity };
    for (int ch = 0; ch < channels; ++ch)
    {
        for (int i = 0; i < (int) std::size (specials) && i < length; ++i)
            audio.setSample (ch, length - 1 - i, specials[i]);
        if (floatValues)
            for (int i = 0; i < (int) std::size (floatOnly) && i < length; ++i)
                audio.setSample (ch, i, floatOnly[i]);
    }
    return audio;
}

// `audio` as a load makes it: float values that are not finite become 0.
juce::AudioBuffer<float> asLoaded (juce::AudioBuffer<float> audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (ch, i)))
                audio.setSample (ch, i, 0.0f);
    return audio;
}

// A WAV image carrying a description chunk, which the encoder does not write.
juce::MemoryBlock wavImageWithDescription (const juce::AudioBuffer<float>& audio)
{
    juce::MemoryBlock image;
    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::bwavDescription, "kick");
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (image, false), 44100.0, (unsigned int) audio.getNumChannels(), 24, metadata, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return image;
}

// `image` with `count` bytes from `offset` (from the end when negative) set to `value`.
juce::MemoryBlock withBytes (juce::MemoryBlock image, juce::int64 offset, size_t count, char value)
{
    const auto start = offset >= 0 ? (size_t) offset : image.getSize() - (size_t) -offset;
    std::memset (image.begin() + start, value, count);
    return image;
}

// Where the first chunk called `id` starts in a RIFF image (-1 if none).
juce::int64 chunkOffset (const juce::MemoryBlock& image, const char* id)
{
    for (size_t at = 12; at + 8 <= image.getSize();
         at += 8 + juce::ByteOrder::littleEndianInt (image.begin() + at + 4))
        if (std::memcmp (image.begin() + at, id, 4) == 0)
            return (juce::int64) at;
    return -1;
}

// `image` with `bytes` appended and the RIFF size grown to cover them.
juce::MemoryBlock withTrailingBytes (juce::MemoryBlock image, const juce::MemoryBlock& bytes)
{
    image.append (bytes.getData(), bytes.getSize());
    const auto riffSize = juce::ByteOrder::littleEndianInt (image.begin() + 4) + (juce::uint32) bytes.getSize();
    std::memcpy (image.begin() + 4, &riffSize, 4);
    return image;
}

void expectSameSamples (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual, const juce::String& where)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels()) << where;
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples()) << where;
    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        EXPECT_EQ (std::memcmp (expected.getReadPointer (ch), actual.getReadPointer (ch),
                                sizeof (float) * (size_t) expected.getNumSamples()),
                   0)
            << where << ", channel " << ch; // bit for bit: NaN, -0 and denormals included
}
} // namespace

TEST (SampleStorage, ALayerSavesTheImageItWasLoadedFromWhetherKeptOrReencoded)
{
    struct Case
    {
        juce::String name;
        juce::MemoryBlock image;
        bool reencodable;
        juce::MemoryBlock saved = {}; ///< when not the image itself: float values that are not finite load as 0
    };
    std::vector<Case> cases;
    for (const int bits : { 8, 16, 24, 32 })
        for (const int channels : { 1, 2, 6 })
            for (const int length : { 1, 7, 4097 })
            {
                const auto audio = storageTestAudio (channels, length, bits == 32);
                cases.push_back ({ juce::String (bits) + " bits, " + juce::String (channels) + " ch, " + juce::String (length),
                                   wavImage (audio, bits, 48000.0), true, wavImage (asLoaded (audio), bits, 48000.0) });
            }
    cases.push_back ({ "empty", wavImage (juce::AudioBuffer<float> (2, 0), 24, 48000.0), true });
    // Every bit of the words in use, beyond a float's precision.
    cases.push_back ({ "32-bit integer",
                       drumvex3::test::int32WavImage (2, 301, 48000, [] (int ch, int frame)
                                                      { return (int) ((juce::uint32) (frame * 2 + ch) * 2654435761u + 12345u); }),
                       false });
    cases.push_back ({ "WAV with a description", wavImageWithDescription (testSignal (2, 99)), false });
    cases.push_back ({ "AIFF", aiffImage (1, 50, 16, 100), false });
    cases.push_back ({ "extensible WAV", wavHeaderImage (2, 44100, 16, 3), false });

    // The encoder's images with a change its reader does not mind.
    const auto mono8 = wavImage (testSignal (1, 7), 8, 48000.0), stereo24 = wavImage (testSignal (2, 50), 24, 48000.0);
    const auto formatChunk = chunkOffset (stereo24, "fmt "), paddingChunk = chunkOffset (stereo24, "JUNK");
    ASSERT_GT (formatChunk, 0);
    ASSERT_GT (paddingChunk, 0);
    cases.push_back ({ "a byte rate the format does not give", withBytes (stereo24, formatChunk + 16, 1, 7), false });
    cases.push_back ({ "a filled padding chunk", withBytes (stereo24, paddingChunk + 8, 1, 'x'), false });
    cases.push_back ({ "a RIFF size off by two", withTrailingBytes (stereo24, juce::MemoryBlock (2, true)), false });
    cases.push_back ({ "a chunk after the audio", withTrailingBytes (stereo24, juce::MemoryBlock ("LIST\0\0\0\0", 8)), false });
    cases.push_back ({ "a padding byte that is not zero", withBytes (mono8, -1, 1, 1), false });

    for (const auto& c : cases)
    {
        SamplerFixture f;
        auto layer = f.addLayer (ids::sample);
        layer.setProperty (ids::data, c.image, nullptr);
        f.pool.loadSample (layer);
        const auto* sample = dynamic_cast<murl::TriggerSample*> (f.pool.getSoundOfLayer (layer));
        ASSERT_NE (sample, nullptr) << c.name;
        const auto& loaded = *sample->getAudio();
        EXPECT_EQ ((int) layer[ids::storloc], 0) << c.name;

        // Only an image the encoder makes again is dropped; the sound's audio stands in for it.
        EXPECT_EQ (SamplePoolManager::getKeptAudio (layer[ids::data]) == &loaded, c.reencodable) << c.name;
        EXPECT_EQ (layer[ids::data].getBinaryData() != nullptr, ! c.reencodable) << c.name;

        // Saved: the very bytes it was loaded from, but for values that are not finite.
        auto saved = layer.createCopy();
        SamplePoolManager::encodeKeptAudio (saved);
        const auto* savedImage = saved[ids::data].getBinaryData();
        ASSERT_NE (savedImage, nullptr) << c.name;
        EXPECT_TRUE (*savedImage == (c.saved.isEmpty() ? c.image : c.saved)) << c.name;

        // Loaded again elsewhere, and read back for an edit: the same samples.
        SamplerFixture g;
        auto reloaded = g.addLayer (ids::sample);
        reloaded.setProperty (ids::data, *savedImage, nullptr);
        g.pool.loadSample (reloaded);
        const auto& again = *dynamic_cast<murl::TriggerSample*> (g.pool.getSoundOfLayer (reloaded))->getAudio();
        expectSameSamples (loaded.audio, again.audio, c.name + ", reloaded");
        EXPECT_EQ (again.bitsPerSample, loaded.bitsPerSample) << c.name;
        EXPECT_EQ (again.fileSampleRate, loaded.fileSampleRate) << c.name;

        juce::AudioBuffer<float> forEdit;
        int bits = 0;
        double rate = 0.0;
        ASSERT_TRUE (f.pool.readStoredAudio (layer[ids::data], forEdit, bits, rate)) << c.name;
        expectSameSamples (loaded.audio, forEdit, c.name + ", read for an edit");
        EXPECT_EQ (bits, loaded.bitsPerSample) << c.name;
        EXPECT_EQ (rate, loaded.fileSampleRate) << c.name;

        // A copy of the layer (a duplicate, an undo step) plays the same audio without a second copy.
        auto duplicate = layer.createCopy();
        duplicate.removeProperty (ids::storage, nullptr);
        f.sampleList.appendChild (duplicate, nullptr);
        f.pool.loadSample (duplicate);
        const auto* duplicateAudio = dynamic_cast<murl::TriggerSample*> (f.pool.getSoundOfLayer (duplicate))->getAudio();
        if (c.reencodable)
        {
            EXPECT_EQ (duplicateAudio, &loaded) << c.name;
        }
        expectSameSamples (loaded.audio, duplicateAudio->audio, c.name + ", duplicate");
    }
}

// One pool compares each image's header with the encoder's empty image of
// that image's shape: layers whose shape differs from the one before in
// channels, depth or rate alone each keep their audio.
TEST (SampleStorage, LayersOfShapesInTurnAreEachComparedWithTheirOwnShapesHeader)
{
    SamplerFixture f;
    struct Shape { int channels, bits; double rate; };
    for (const auto& shape : { Shape { 2, 24, 48000.0 }, Shape { 2, 16, 48000.0 }, Shape { 2, 16, 44100.0 },
                               Shape { 1, 16, 44100.0 }, Shape { 1, 16, 44100.0 }, Shape { 1, 32, 44100.0 },
                               Shape { 2, 24, 48000.0 } })
    {
        const auto name = juce::String (shape.channels) + " ch, " + juce::String (shape.bits) + " bits, " + juce::String (shape.rate);
        auto layer = f.addLayer (ids::sample);
        layer.setProperty (ids::data, wavImage (storageTestAudio (shape.channels, 100, shape.bits == 32), shape.bits, shape.rate), nullptr);
        f.pool.loadSample (layer);
        EXPECT_NE (SamplePoolManager::getKeptAudio (layer[ids::data]), nullptr) << name;
    }
}

// A layer keeps its audio on the strength of the image's header alone, which
// holds only if every word the encoder writes decodes to a value it writes as
// that same word again: each 8- and 16-bit word, the 24-bit edges and a
// stride through the rest, and floats that arithmetic would change
// (denormals, -0). Floats that are not finite (signalling and quiet NaNs
// with payloads, infinities) load as 0 and are written as 0.
TEST (SampleStorage, EveryWordTheEncoderWritesDecodesToAValueItWritesAsThatWordAgain)
{
    struct Case
    {
        int bits;
        std::vector<juce::uint32> words; // as stored: offset binary at 8 bits, two's complement else, float bits at 32
    };
    std::vector<Case> cases { { 8, {} }, { 16, {} }, { 24, {} }, { 32, {} } };
    for (juce::uint32 w = 0; w < 256; ++w)
        cases[0].words.push_back (w);
    for (juce::uint32 w = 0; w < 65536; ++w)
        cases[1].words.push_back (w);
    for (juce::uint32 w = 0; w < (1u << 24); w += 1021)
        cases[2].words.push_back (w);
    for (const juce::uint32 w : { 0u, 1u, 2u, 0x7ffffeu, 0x7fffffu, 0x800000u, 0x800001u, 0xfffffeu, 0xffffffu, 0x400000u, 0xc00000u })
        cases[2].words.push_back (w);
    cases[3].words = { 0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, 0x00800000u, 0x3f800000u, 0xbf800000u,
                       0x7f7fffffu, 0xff7fffffu, 0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00001u, 0x7fa5a5a5u,
                       0x7f800001u, 0xff800123u, 0x3effffffu, 0x4b000001u };

    for (const auto& c : cases)
    {
        // The encoder's image of the words: each word's value at that depth.
        const auto n = (int) c.words.size();
        juce::AudioBuffer<float> values (1, n);
        for (int i = 0; i < n; ++i)
        {
            const auto w = c.words[(size_t) i];
            float value = 0.0f;
            if (c.bits == 32)
                std::memcpy (&value, &w, sizeof (value));
            else
            {
                const auto word = c.bits == 8 ? (int) w - 128 : (int) (w << (32 - c.bits)) >> (32 - c.bits);
                value = (float) std::ldexp ((double) word, 1 - c.bits);
            }
            values.setSample (0, i, value);
        }
        const auto image = wavImage (values, c.bits, 48000.0);

        // Those words, as the data section holds them.
        const auto bytesPerWord = (size_t) c.bits / 8;
        const auto dataStart = image.getSize() - (size_t) n * bytesPerWord - ((size_t) n * bytesPerWord & 1);
        for (int i = 0; i < n; ++i)
        {
            juce::uint32 stored = 0;
            std::memcpy (&stored, image.begin() + dataStart + (size_t) i * bytesPerWord, bytesPerWord);
            ASSERT_EQ (stored, c.words[(size_t) i]) << c.bits << " bits, word " << i;
        }

        // Loaded, the layer keeps the decoded audio, which writes that image again.
        SamplerFixture f;
        auto layer = f.addLayer (ids::sample);
        layer.setProperty (ids::data, image, nullptr);
        f.pool.loadSample (layer);
        const auto* kept = SamplePoolManager::getKeptAudio (layer[ids::data]);
        ASSERT_NE (kept, nullptr) << c.bits << " bits";
        ASSERT_EQ (kept->getLength(), n);
        if (c.bits == 32)
            expectSameSamples (asLoaded (values), kept->audio, "32 bits, decoded");

        juce::MemoryBlock again;
        murl::writeWavToMemory (kept->audio, kept->bitsPerSample, kept->fileSampleRate, again);
        EXPECT_TRUE (again == wavImage (asLoaded (values), c.bits, 48000.0)) << c.bits << " bits";
    }
}
