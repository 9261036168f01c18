/*
 * Recognises WAV and AIFF files by trial: the stock format parses the content, and the reader it
 * makes is dropped once its existence has given the answer. The manager runs these tests in
 * registration order when asked for a reader.
 */
#include "engine/sound/AudioFormatsNoExt.h"

#include "platform/UntrustedFiles.h"

namespace murl
{
namespace
{
template <typename BaseFormat>
bool baseFormatReadsContent (const juce::File& file)
{
    // Comes before the stream is built, because constructing a FileInputStream already opens the
    // file.
    if (! isRegularFile (file))
        return false;

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return false;

    BaseFormat format;
    // On success the reader owns the stream; on failure the format deletes it.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    return reader != nullptr;
}
} // namespace

bool WavAudioFormatNoExt::canHandleFile (const juce::File& file)
{
    return baseFormatReadsContent<juce::WavAudioFormat> (file);
}

bool AiffAudioFormatNoExt::canHandleFile (const juce::File& file)
{
    return baseFormatReadsContent<juce::AiffAudioFormat> (file);
}

void registerAudioFormatsNoExt (juce::AudioFormatManager& manager)
{
    // The manager owns the formats; WAV data named x.flac is claimed here, before FLAC's extension
    // test.
    manager.registerFormat (new WavAudioFormatNoExt(), true);
    manager.registerFormat (new AiffAudioFormatNoExt(), false);
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
#if JUCE_WINDOWS
    manager.registerFormat (new juce::WindowsMediaAudioFormat(), false);
#endif
}

std::unique_ptr<juce::AudioFormatReader> createRegularFileReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    // Paths come from drops, choosers and states: only regular files are opened.
    if (! isRegularFile (file))
        return {};
    // The file is opened afresh, so a WAV's header is parsed again after canHandleFile.
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
} // namespace murl
