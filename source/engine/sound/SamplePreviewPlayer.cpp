#include "engine/sound/SamplePreviewPlayer.h"

#include "engine/sound/AudioFormatsNoExt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace murl
{
/** One preview: the file's reader source and the resampler over it, used by
    the preview thread only, and the ring that thread fills for the audio
    thread. Built and destroyed on the message thread only. */
struct SamplePreviewPlayer::PreviewChain final : public juce::TimeSliceClient
{
    static constexpr int chunkLength = 1024; // samples the preview thread resamples at a time

    PreviewChain (juce::AudioFormatReader* reader, juce::TimeSliceThread& thread, double ratio, double engineSampleRate)
        : previewThread (thread),
          channels ((int) reader->numChannels),
          totalLength ((juce::int64) std::ceil ((double) reader->lengthInSamples / ratio))
    {
        readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader, true);
        resampler = std::make_unique<juce::ResamplingAudioSource> (readerSource.get(), false, channels);
        resampler->setResamplingRatio (ratio);
        resampler->prepareToPlay (chunkLength, engineSampleRate);
        chunk.setSize (channels, chunkLength);
        ring.assign ((size_t) channels * (ringLength + 1), 0.0f);
    }

    ~PreviewChain() override
    {
        // The reader must be idle before it dies: a slice in progress is asked
        // to end after the chunk it is reading, and waited for. A slow disk
        // holds the message thread for that chunk, not for the rest of the ring.
        stopRequested.store (true, std::memory_order_relaxed);
        previewThread.removeTimeSliceClient (this);
        resampler->releaseResources();
    }

    /** Preview thread (and the message thread once before the chain is
        published): resamples into the ring while it has room, until the
        chain is stopped. */
    int useTimeSlice() override
    {
        while (produced < totalLength)
        {
            if (stopRequested.load (std::memory_order_relaxed))
                return -1;

            const auto length = (int) std::min<juce::int64> ({ (juce::int64) fifo.getFreeSpace(), chunkLength, totalLength - produced });
            if (length <= 0)
                return 5; // ring full: the audio thread has not caught up yet

            resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&chunk, 0, length));
            const auto scope = fifo.write (length);
            for (int channel = 0; channel < channels; ++channel)
            {
                const auto* source = chunk.getReadPointer (channel);
                std::copy_n (source, scope.blockSize1, ringChannel (channel) + scope.startIndex1);
                std::copy_n (source + scope.blockSize1, scope.blockSize2, ringChannel (channel) + scope.startIndex2);
            }
            produced += length;
        }

        sourceEnded.store (true, std::memory_order_release);
        return -1;
    }

    /** Audio thread: adds up to numSamples ring samples at `offset` of
        `output`; true once the file has been played to its end. */
    bool addTo (juce::AudioBuffer<float>& output, int outputChannels, int numSamples) noexcept
    {
        // Read the end flag first: when it is set, everything produced is in the ring.
        const auto ended = sourceEnded.load (std::memory_order_acquire);
        const auto add = [&] (int ringStart, int outputStart, int length) {
            if (length <= 0 || outputChannels <= 0)
                return;
            // Straight from the ring's floats: an AudioBuffer's own bookkeeping
            // (its "is clear" flag) would be shared with the preview thread.
            for (int channel = 0; channel < channels; ++channel)
                juce::FloatVectorOperations::add (output.getWritePointer (std::min (channel, outputChannels - 1), outputStart),
                                                  ringChannel (channel) + ringStart, length);
            for (int channel = channels; channel < outputChannels; ++channel)
                juce::FloatVectorOperations::add (output.getWritePointer (channel, outputStart),
                                                  ringChannel (channels - 1) + ringStart, length);
        };
        {
            // The read position moves on when the scope ends.
            const auto scope = fifo.read (std::min (numSamples, fifo.getNumReady()));
            add (scope.startIndex1, 0, scope.blockSize1);
            add (scope.startIndex2, scope.blockSize1, scope.blockSize2);
        }

        return ended && fifo.getNumReady() == 0;
    }

    juce::TimeSliceThread& previewThread;
    const int channels;
    const juce::int64 totalLength; // output samples the whole file gives at the engine rate
    juce::int64 produced = 0;      // preview thread only
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    float* ringChannel (int channel) noexcept { return ring.data() + (size_t) channel * (ringLength + 1); }

    juce::AudioBuffer<float> chunk;      // preview thread only
    std::vector<float> ring;             // channel after channel, ringLength + 1 samples each
    juce::AbstractFifo fifo { ringLength + 1 };
    std::atomic<bool> sourceEnded { false };
    // Relaxed: a lone request; the thread's client lock orders what follows.
    std::atomic<bool> stopRequested { false };
    bool finished = false; // audio thread: played to its end, waiting to be retired
};

SamplePreviewPlayer::SamplePreviewPlayer() = default;

SamplePreviewPlayer::~SamplePreviewPlayer()
{
    stopPreview();
    collectGarbage();

    // No time limit: JUCE kills a thread that outlasts one, and the forced
    // unwind through code that may not throw aborts the process (a host's
    // crash as it closes a project). The thread has no client left, so it
    // ends as soon as the system runs it.
    if (previewThread != nullptr)
        previewThread->stopThread (-1);
}

//==============================================================================
bool SamplePreviewPlayer::startPreview (const juce::File& file, juce::AudioFormatManager& formats, double engineSampleRate)
{
    stopPreview();
    collectGarbage();

    // The file is named by a command: a pipe or device would block the reader.
    auto reader = createRegularFileReader (formats, file);

    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return false;

    // A zero ratio would never move through the file, so the preview would
    // play silence for ever.
    const auto ratio = engineSampleRate > 0.0 ? reader->sampleRate / engineSampleRate : 0.0;

    if (! (ratio > 0.0))
        return false;

    if (previewThread == nullptr)
    {
        // At most 15 characters: the system refuses a longer thread name.
        previewThread = std::make_unique<juce::TimeSliceThread> ("sample preview");
        previewThread->startThread (juce::Thread::Priority::highest);
    }

    auto newChain = std::make_unique<PreviewChain> (reader.release(), *previewThread, ratio, engineSampleRate);

    // The first ring-full is read here, so playback starts with the file's
    // opening rather than with silence while the preview thread wakes up.
    if (newChain->useTimeSlice() >= 0)
        previewThread->addTimeSliceClient (newChain.get());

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

    const auto outputChannels = std::min (numOutputChannels, output.getNumChannels());

    if (! chain->addTo (output, outputChannels, output.getNumSamples()))
        return false;

    chain->finished = true;
    playing.store (false, std::memory_order_release);
    finishedChains.retire (chain); // when full, collectGarbage() finds it still installed
    return true;
}
} // namespace murl
