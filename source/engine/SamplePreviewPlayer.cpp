#include "engine/SamplePreviewPlayer.h"

#include <algorithm>

namespace murl
{
/** One preview: the file read ahead on the preview thread, its reader
    source and the resampler over it, and the buffer the audio thread renders
    into. Built and destroyed on the message thread only. */
struct SamplePreviewPlayer::PreviewChain
{
    static constexpr int readAheadSamples = 32768; // with the block being read: two blocks of 32768

    PreviewChain (juce::AudioFormatReader* reader, juce::TimeSliceThread& thread, double ratio,
                  double engineSampleRate, int readTimeoutMs)
        : previewChannels ((int) reader->numChannels)
    {
        auto buffering = std::make_unique<juce::BufferingAudioReader> (reader, thread, readAheadSamples);
        buffering->setReadTimeout (readTimeoutMs);
        previewReaderSource = std::make_unique<juce::AudioFormatReaderSource> (buffering.release(), true);
        previewSource = std::make_unique<juce::ResamplingAudioSource> (previewReaderSource.get(), false, 2);
        previewSource->setResamplingRatio (ratio);
        previewReaderSource->prepareToPlay (blockLength, engineSampleRate);
        previewSource->prepareToPlay (blockLength, engineSampleRate);
        previewBuffer.setSize (previewChannels, blockLength);
        previewBuffer.clear();
    }

    ~PreviewChain()
    {
        previewSource->releaseResources();
        previewReaderSource->releaseResources();
    }

    bool hasEnded() const noexcept
    {
        return previewReaderSource->getNextReadPosition() >= previewReaderSource->getTotalLength();
    }

    // Declared in this order so that the resampler goes before its input.
    std::unique_ptr<juce::AudioFormatReaderSource> previewReaderSource;
    std::unique_ptr<juce::ResamplingAudioSource> previewSource;
    juce::AudioBuffer<float> previewBuffer;
    const int previewChannels;
    bool finished = false; // audio thread: played to its end, waiting to be retired
};

SamplePreviewPlayer::SamplePreviewPlayer() = default;

SamplePreviewPlayer::~SamplePreviewPlayer()
{
    stopPreview();
    collectGarbage();

    if (previewThread != nullptr)
        previewThread->stopThread (100);
}

//==============================================================================
bool SamplePreviewPlayer::startPreview (const juce::File& file, juce::AudioFormatManager& formats, double engineSampleRate)
{
    stopPreview();
    collectGarbage();

    if (! file.existsAsFile())
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->numChannels == 0)
        return false;

    // A zero ratio would never move through the file, so the preview would
    // play silence for ever.
    const auto ratio = engineSampleRate > 0.0 ? reader->sampleRate / engineSampleRate : 0.0;

    if (! (ratio > 0.0))
        return false;

    if (previewThread == nullptr)
    {
        previewThread = std::make_unique<juce::TimeSliceThread> ("sample preview file buffer");
        previewThread->startThread (juce::Thread::Priority::highest);
    }

    auto newChain = std::make_unique<PreviewChain> (reader.release(), *previewThread, ratio, engineSampleRate, readTimeoutMs);
    swapChain (std::move (newChain));
    return true;
}

void SamplePreviewPlayer::stopPreview()
{
    swapChain (nullptr);
}

void SamplePreviewPlayer::collectGarbage()
{
    finishedChains.collectGarbage();

    // A finished chain the retire queue had no room for is still installed.
    std::unique_ptr<PreviewChain> ended;
    {
        const juce::SpinLock::ScopedLockType lock (previewLock);
        if (chain != nullptr && chain->finished)
            ended = std::move (chain);
    }
}

std::unique_ptr<SamplePreviewPlayer::PreviewChain> SamplePreviewPlayer::swapChain (std::unique_ptr<PreviewChain> replacement)
{
    const juce::SpinLock::ScopedLockType lock (previewLock);
    std::swap (chain, replacement);
    playing.store (chain != nullptr, std::memory_order_release);
    return replacement;
}

//==============================================================================
bool SamplePreviewPlayer::addNextBlock (juce::AudioBuffer<float>& output, int numOutputChannels) noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (previewLock);

    if (! lock.isLocked() || chain == nullptr || chain->finished)
        return false;

    auto& buffer = chain->previewBuffer;
    const auto fileChannels = chain->previewChannels;
    const auto outputChannels = std::min (numOutputChannels, output.getNumChannels());
    const auto numSamples = output.getNumSamples();

    for (int done = 0; done < numSamples;)
    {
        const auto run = std::min (numSamples - done, blockLength);
        chain->previewSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, run));

        if (outputChannels > 0)
        {
            for (int channel = 0; channel < fileChannels; ++channel)
                output.addFrom (std::min (channel, outputChannels - 1), done, buffer, channel, 0, run);

            for (int channel = fileChannels; channel < outputChannels; ++channel)
                output.addFrom (channel, done, buffer, fileChannels - 1, 0, run);
        }

        done += run;
    }

    if (! chain->hasEnded())
        return false;

    chain->finished = true;
    playing.store (false, std::memory_order_release);
    finishedChains.retire (chain); // when full, collectGarbage() finds it still installed
    return true;
}
} // namespace murl
