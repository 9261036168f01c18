#pragma once

#include "engine/sound/SamplePoolManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace drumvex3::test
{
/** Writes `audio` as a WAV file, replacing `file`: bit depth 8, 16 or 24 as
    given, 32-bit float otherwise (as murl::writeWavToMemory encodes it).
    True on success. */
inline bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    juce::MemoryBlock image;
    murl::writeWavToMemory (audio, bitsPerSample, sampleRate, image);
    return ! image.isEmpty() && file.replaceWithData (image.getData(), image.getSize());
}

/** A WAV image of 32-bit integer PCM words, which murl::writeWavToMemory
    never writes (it writes 32 bits as float): `frames` frames of `channels`
    channels at `sampleRate`, each word `word (channel, frame)`. */
template <typename WordOf>
juce::MemoryBlock int32WavImage (int channels, int frames, int sampleRate, WordOf&& word)
{
    const int dataBytes = 4 * channels * frames;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (4 + 8 + 16 + 8 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (sampleRate);
    out.writeInt (sampleRate * 4 * channels);
    out.writeShort ((short) (4 * channels));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (int frame = 0; frame < frames; ++frame)
        for (int ch = 0; ch < channels; ++ch)
            out.writeInt (word (ch, frame));
    return out.getMemoryBlock();
}

/** What a WAV file holds: its audio, format and metadata. */
struct WavFileContents
{
    juce::AudioBuffer<float> audio; ///< no channels when the file does not read as WAV
    double sampleRate = 0;
    int bitsPerSample = 0;
    bool usesFloat = false;
    juce::StringPairArray metadata;
};

/** Reads a whole WAV file. */
inline WavFileContents readWavFile (const juce::File& file)
{
    WavFileContents contents;
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return contents;
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return contents;
    contents.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&contents.audio, 0, contents.audio.getNumSamples(), 0, true, true);
    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = (int) reader->bitsPerSample;
    contents.usesFloat = reader->usesFloatingPointData;
    contents.metadata = reader->metadataValues;
    return contents;
}
} // namespace drumvex3::test
