/*
 * Checks that the WAV and AIFF formats of murl pick files by their content and not by their
 * extension, and that the AIFF reader copes with chunks that claim more than they hold. Audio is
 * written with the stock JUCE formats, then opened through murl's own, so the two sides share
 * nothing but the bytes. The first test works on files in a temporary folder, the second on an
 * image in memory that is patched by hand.
 */
#include "engine/sound/AudioFormatsNoExt.h"
#include "SampleTestTrees.h"

#include <gtest/gtest.h>

using namespace drumvex3::test;

namespace
{
// The name of the format that gives a reader for the file, or "" for none.
juce::String readingFormat (juce::AudioFormatManager& manager, const juce::File& file)
{
    // Formats are asked in the order they were registered, and canHandleFile alone does not count:
    // a reader must really open. The "true" makes createReaderFor delete the stream when it fails,
    // so the loop can go on to the next format with a new one.
    for (auto* format : manager)
        if (format->canHandleFile (file))
            if (std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (new juce::FileInputStream (file), true));
                reader != nullptr)
                return format->getFormatName();
    return {};
}
} // namespace

TEST (AudioFormatsNoExt, FormatsAreRecognisedByContent)
{
    juce::AudioFormatManager manager;
    murl::registerAudioFormatsNoExt (manager);
    ASSERT_EQ (manager.getNumKnownFormats(), 4);
    EXPECT_NE (dynamic_cast<murl::WavAudioFormatNoExt*> (manager.getDefaultFormat()), nullptr);
    EXPECT_NE (dynamic_cast<murl::AiffAudioFormatNoExt*> (manager.getKnownFormat (1)), nullptr);

    TemporaryFolder temp;
    const auto audio = testSignal (1, 100);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;

    struct Case { juce::AudioFormat* writtenAs; const char* name; const char* expected; };
    // The names lie on purpose. FLAC content is found as kick.flac but not as kick.wav, so this
    // format still goes by the extension. kick.wav is written twice, first as AIFF and then as
    // FLAC, and the second write must replace the first for "" to come out.
    for (const auto& c : { Case { &wav, "kick.aif", "WAV file" }, Case { &aiff, "kick.wav", "AIFF file" },
                           Case { &wav, "kick.sample", "WAV file" }, Case { &wav, "kick", "WAV file" },
                           Case { &aiff, "snare", "AIFF file" }, Case { &flac, "kick.wav", "" },
                           Case { &flac, "kick.flac", "FLAC file" } })
    {
        const auto file = temp.folder.getChildFile (c.name);
        ASSERT_TRUE (writeAudioFile (*c.writtenAs, file, audio, 44100.0, 16)) << c.name;
        EXPECT_EQ (readingFormat (manager, file), c.expected) << c.name;
    }

    const auto missing = temp.folder.getChildFile ("missing.wav");
    EXPECT_FALSE (murl::WavAudioFormatNoExt().canHandleFile (missing));
    EXPECT_FALSE (murl::AiffAudioFormatNoExt().canHandleFile (missing));
    EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (missing)), nullptr);
}

TEST (AudioFormatsNoExt, AiffMarkerAndCommentCountsReadNoFurtherThanTheFile)
{
    // A valid AIFF followed by a MARK and a COMT chunk that each claim 65535
    // entries and hold none: the reader must stop where the file ends instead
    // of making up tens of thousands of metadata entries.
    juce::MemoryBlock image;
    {
        // The inner scope matters: the writer completes the header and its stream trims the block
        // only when they are destroyed, which must happen before more chunks are appended.
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            aiff.createWriterFor (new juce::MemoryOutputStream (image, false), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto audio = testSignal (1, 8);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }
    juce::MemoryOutputStream out (image, true);
    for (const auto* chunk : { "MARK", "COMT" })
    {
        // Each chunk takes 10 bytes: the name, a size of 2 and the count alone.
        out.write (chunk, 4);
        out.writeIntBigEndian (2);
        out.writeShortBigEndian ((short) 0xffff);
    }
    // Flushing trims the block to the bytes written. Without it getSize() could include spare
    // room, and the FORM size below would be wrong.
    out.flush();
    auto* bytes = static_cast<uint8_t*> (image.getData());
    // The FORM size, big-endian, now covers the new chunks.
    const auto formSize = (juce::uint32) image.getSize() - 8;
    // Highest byte first: a size of 0x0102 puts 0, 0, 1, 2 into bytes 4 to 7.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (uint8_t) (formSize >> (8 * (3 - i)));

    std::unique_ptr<juce::AudioFormatReader> reader (
        murl::AiffAudioFormatNoExt().createReaderFor (new juce::MemoryInputStream (image, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 8);
    // The bound leaves room for a few genuine entries, while 65535 claimed ones would go far
    // beyond it.
    EXPECT_LE (reader->metadataValues.size(), 16) << "metadata entries made up beyond the file's end";
}
