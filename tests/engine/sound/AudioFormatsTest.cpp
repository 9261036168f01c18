#include "engine/sound/AudioFormatsNoExt.h"
#include "SampleTestTrees.h"

#include <gtest/gtest.h>

using namespace drumvex3::test;

namespace
{
// The name of the format that gives a reader for the file, or "" for none.
juce::String readingFormat (juce::AudioFormatManager& manager, const juce::File& file)
{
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
