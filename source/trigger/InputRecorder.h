#pragma once

#include "platform/SpscFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace murl
{
/** Keeps the most recent input in a ring and the recorded hits (takes) of the
    Record tab, and cuts finished takes out of the ring as new audio buffers.

    While recording is on, the processor's audio thread writes every input
    block into the ring (writeBlock) and, sample by sample, counts the input
    (countSamples) and opens and closes takes at hits (startTake, closeTake).
    The processor's timer calls popRecording() on the message thread, which
    returns each take, with its pre-roll and post-roll, once its post-roll has
    been recorded; the timer makes each one a new sample layer.

    Hand-overs: finished takes cross to the message thread through a
    single-producer single-consumer queue; the count of samples written is
    published with release order after the samples, and the reader copies
    only samples at least `overwriteMargin` samples older than what the audio
    thread overwrites next, then checks that it was not overtaken meanwhile.
    The ring is allocated on the message thread before recording is switched
    on and never again. clear() (from prepare and reset) starts a new
    generation: takes queued before it are dropped by the reader.

    The input counters are 64-bit, so a recording run never wraps them.
*/
class InputRecorder
{
public:
    /** A recorded hit: the input sample counts at its onset and at its end. */
    struct Take
    {
        std::int64_t takeStart = 0;
        std::int64_t takeEnd = 0;
        std::uint32_t generation = 0; ///< which clear() it follows
    };

    static constexpr int ringChannels = 2;
    static constexpr int ringLength = 2646000; ///< samples per channel (60 s at 44.1 kHz)
    /** Samples kept between the oldest sample copied and the next one the
        audio thread overwrites. */
    static constexpr int overwriteMargin = 65536;

    InputRecorder() = default;

    //==============================================================================
    /** Message thread, when recording is switched on: allocates the ring (once
        per recorder, zero-filled), sets the number of takes still to record
        and switches the recorder on. */
    void arm (int takesToRecord);

    /** While the audio thread does not run (prepare, reset): no takes left,
        none pending, counters and positions 0, queued takes dropped. The ring
        and the on switch stay. */
    void clear() noexcept;

    //==============================================================================
    /** Audio thread, once per block while recording: copies numSamples of the
        first numInputChannels channels of `input` into the ring (a block
        marked clear writes silence) and notes the pre-roll, post-roll (in
        samples) and channel count (at most 2) that takes are cut with. Does
        nothing before arm(). */
    void writeBlock (const juce::AudioBuffer<float>& input, int numSamples, int numInputChannels,
                     int preRollSamples, int postRollSamples) noexcept;

    /** Audio thread: counts input samples while recording; take positions are
        these counts, which follow the samples writeBlock() wrote. */
    void countSamples (int numSamples) noexcept { sampleCounter += numSamples; }

    /** Audio thread, at a hit while recording: closes a pending take, then,
        while takes are left, opens one at the current sample count. */
    void startTake() noexcept;

    /** Audio thread: when a take is pending, queues it (pending start, current
        sample count), lowers the takes left by 1 and marks none pending; does
        nothing when none is pending. A take that finds the queue full is
        dropped and not counted. */
    void closeTake() noexcept;

    //==============================================================================
    /** Message thread: the oldest queued take, cut from the ring with its
        pre-roll and post-roll, as a new buffer of the recorded channel count;
        null when no take is queued or its post-roll is not recorded yet (the
        take then stays queued). `activeStart` is the pre-roll actually
        included (0 when even the onset is no longer held), `activeEnd` the
        larger of that and the length minus the post-roll. A take whose audio
        the ring no longer holds at all is dropped. */
    std::unique_ptr<juce::AudioBuffer<float>> popRecording (int& activeStart, int& activeEnd);

    /** Message thread: true once arm() was called. */
    bool isArmed() const noexcept { return armed.load (std::memory_order_acquire); }

    /** Any thread: takes still to record. */
    int getRemainingTakes() const noexcept { return remainingTakes.load (std::memory_order_relaxed); }

    /** Any thread: the sample count at which the open take began, -1 when none is open. */
    std::int64_t getPendingTakeStart() const noexcept { return pendingTakeStart.load (std::memory_order_relaxed); }

    /** Message thread: takes closed but not yet returned by popRecording(). */
    int getNumQueuedTakes() const noexcept { return takes.getNumReady() + (heldTake.has_value() ? 1 : 0); }

private:
    // Message thread: the oldest take of the current generation, kept here
    // while its post-roll is still being recorded.
    const Take* frontTake() noexcept;

    // Audio-thread state (reset by clear()).
    std::int64_t sampleCounter = 0;
    int ringWritePosition = 0;

    // Shared between the threads.
    std::atomic<int> remainingTakes { 0 };
    std::atomic<int> preRollSamples { 0 };
    std::atomic<int> postRollSamples { 0 };
    std::atomic<int> recordChannels { 0 };
    std::atomic<std::int64_t> pendingTakeStart { -1 };
    std::atomic<bool> armed { false };
    std::atomic<std::uint32_t> generation { 0 };
    std::atomic<std::int64_t> ringWrittenCount { 0 }; // samples written, published after them
    std::atomic<std::int64_t> ringClaimedCount { 0 }; // samples written or being written
    SpscFifo<Take, 1024> takes;
    juce::AudioBuffer<float> ring;

    // Message-thread state.
    std::optional<Take> heldTake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputRecorder)
};
} // namespace murl
