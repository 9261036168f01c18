#pragma once

#include "platform/RetireQueue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace murl
{
/** Plays a sample file that the editor previews through the plug-in's
    output: a background thread of its own ("sample preview")
    reads the file, resamples it to the engine's rate and writes it into a
    lock-free ring; the audio thread adds what the ring holds to the output
    block by block.

    Hand-overs: the message thread builds the whole chain (reader source ->
    resampler -> ring, sized for the file's channel count), fills the ring
    once, and only then swaps the chain pointer in under `previewLock`; the
    audio thread only tries the lock (it skips a block rather than wait). The
    ring is a single-producer single-consumer FIFO (preview thread writes,
    audio thread reads), so the audio thread never touches the file reader,
    the resampler or their locks. When the file has ended the audio thread
    hands the chain to a retire queue and the message thread destroys it
    (collectGarbage), after taking it off the preview thread. Destroying a
    chain asks a slice in progress to end after the chunk it is reading and
    waits for it, so a stop waits for one chunk's read at most.

    If the preview thread falls behind, the audio thread plays silence for
    the missing samples rather than wait.

    Threads: startPreview(), stopPreview(), collectGarbage() and destruction
    on the message thread; addNextBlock() on the audio thread; isPlaying() on
    any thread.
*/
class SamplePreviewPlayer
{
public:
    /** Samples per channel the ring holds: about 0.7 s at 44.1 kHz read ahead. */
    static constexpr int ringLength = 32768;

    SamplePreviewPlayer();

    /** Stops the preview, then stops the reader thread, waiting for it to
        end however long that takes: it is never killed. */
    ~SamplePreviewPlayer();

    //==============================================================================
    /** Message thread: stops any preview; then, when `file` exists and one of
        `formats` reads it (the first that accepts it), starts playing it
        resampled to `engineSampleRate` (Hz). Creates and starts the reader
        thread on the first preview. Returns whether a preview started; a
        missing or unreadable file, a file without channels and a rate that
        gives no positive ratio leave the player idle. */
    bool startPreview (const juce::File& file, juce::AudioFormatManager& formats, double engineSampleRate);

    /** Message thread: stops and destroys the playing preview, if any. */
    void stopPreview();

    /** Message thread (the processor's timer): destroys the previews that
        played to their end. */
    void collectGarbage();

    //==============================================================================
    /** Audio thread, once per block: adds the next numSamples() of the
        preview to the first numOutputChannels channels of `output` (file
        channel i into output channel min(i, C - 1), the file's last channel
        into every further output channel, so a mono file reaches every
        channel and a stereo file into a mono output is summed). Returns true
        when the file ended in this block, after which the player is idle.
        Does nothing while idle or while the message thread swaps the chain.
        Never allocates or frees. */
    bool addNextBlock (juce::AudioBuffer<float>& output, int numOutputChannels) noexcept;

    /** Any thread: true from a started preview until it ends or is stopped. */
    bool isPlaying() const noexcept { return playing.load (std::memory_order_acquire); }

private:
    struct PreviewChain;

    // Swaps `replacement` in as the playing chain under the lock and returns
    // the chain it replaced (destroyed by the caller, outside the lock).
    std::unique_ptr<PreviewChain> swapChain (std::unique_ptr<PreviewChain> replacement);

    juce::SpinLock previewLock;
    std::unique_ptr<juce::TimeSliceThread> previewThread;
    std::unique_ptr<PreviewChain> chain; // guarded by previewLock
    RetireQueue<std::unique_ptr<PreviewChain>, 8> finishedChains;
    std::atomic<bool> playing { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePreviewPlayer)
};
} // namespace murl
