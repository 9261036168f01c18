#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Sample files are recognised by their content, not their name: a WAV or AIFF
    sample is read whatever it is called. The stock WAV and AIFF formats accept
    a file by its extension only; these two accept it when the base format can
    open a reader on its content (reading and writing are the base's). The
    stock FLAC and Ogg Vorbis formats keep their test by extension. */
namespace murl
{
/** JUCE's WAV format, accepting a file by its content. */
class WavAudioFormatNoExt : public juce::WavAudioFormat
{
public:
    /** True when the WAV format can open a reader on the file's content. */
    bool canHandleFile (const juce::File& file) override;
};

/** JUCE's AIFF format, accepting a file by its content. */
class AiffAudioFormatNoExt : public juce::AiffAudioFormat
{
public:
    /** True when the AIFF format can open a reader on the file's content. */
    bool canHandleFile (const juce::File& file) override;
};

/** Registers, in this order (the order a manager tries them in): the
    content-recognised WAV format (made the default), the content-recognised
    AIFF format, FLAC, Ogg Vorbis, and Windows Media where it exists (Windows). */
void registerAudioFormatsNoExt (juce::AudioFormatManager& manager);

/** A reader from the first of `formats` that claims and reads `file`; null
    for anything but a readable regular file. */
std::unique_ptr<juce::AudioFormatReader> createRegularFileReader (juce::AudioFormatManager& formats, const juce::File& file);
} // namespace murl
