/*
 * Records takes from a running input into a ring buffer and hands them out as separate buffers.
 * After arm has opened the ring, writeBlock fills it while startTake and closeTake turn stream
 * positions into queued takes; popRecording later copies a take out with its pre-roll and
 * post-roll. The reader takes no lock: one counter is raised before samples change and another
 * after, which shows whether a copy was overtaken. A generation number, raised by clear, marks
 * older takes as stale.
 */
#include "trigger/InputRecorder.h"

#include <algorithm>

namespace murl
{
void InputRecorder::arm (int takesToRecord)
{
    // The audio thread touches the ring only after it sees `armed`, and the
    // ring is never reallocated once it exists.
    if (ring.getNumChannels() == 0)
    {
        ring.setSize (ringChannels, ringLength);
        ring.clear();
    }

    // Stored before `armed`, whose release store makes the count and the ring visible to a thread
    // that sees the flag. A negative count does not reach 0 by counting down, so it sets no
    // practical limit.
    remainingTakes.store (takesToRecord, std::memory_order_relaxed);
    armed.store (true, std::memory_order_release);
}

// Resets the positions and counters together, because sample n is expected at ring index n %
// ringLength. Queued takes stay in the queue; raising the generation last makes frontTake discard
// them, and its release order lets a reader that sees the new number see the resets too.
void InputRecorder::clear() noexcept
{
    sampleCounter = 0;
    ringWritePosition = 0;
    remainingTakes.store (0, std::memory_order_relaxed);
    preRollSamples.store (0, std::memory_order_relaxed);
    postRollSamples.store (0, std::memory_order_relaxed);
    pendingTakeStart.store (-1, std::memory_order_relaxed);
    ringClaimedCount.store (0, std::memory_order_relaxed);
    ringWrittenCount.store (0, std::memory_order_relaxed);
    generation.fetch_add (1, std::memory_order_release);
}

//==============================================================================
void InputRecorder::writeBlock (const juce::AudioBuffer<float>& input, int numSamples, int numInputChannels,
                                int preRoll, int postRoll) noexcept
{
    if (! armed.load (std::memory_order_acquire) || numSamples <= 0)
        return;

    preRollSamples.store (preRoll, std::memory_order_relaxed);
    postRollSamples.store (postRoll, std::memory_order_relaxed);
    const auto channels = std::clamp (numInputChannels, 0, ringChannels);
    recordChannels.store (channels, std::memory_order_relaxed);

    const auto written = ringWrittenCount.load (std::memory_order_relaxed);

    // Announced before the samples change, so a reader can tell afterwards
    // whether it was overtaken (the exchange keeps the writes below it).
    ringClaimedCount.exchange (written + numSamples, std::memory_order_acq_rel);

    const auto channelsToCopy = std::min (channels, input.getNumChannels());
    const auto silent = input.hasBeenCleared();

    for (int done = 0; done < numSamples;)
    {
        // A block that crosses the end of the ring is copied in two runs: with 100 samples left, a
        // block of 256 is split into 100 and 156.
        const auto run = std::min (numSamples - done, ringLength - ringWritePosition);

        for (int channel = 0; channel < channelsToCopy; ++channel)
        {
            if (silent)
                juce::FloatVectorOperations::clear (ring.getWritePointer (channel, ringWritePosition), run);
            else
                juce::FloatVectorOperations::copy (ring.getWritePointer (channel, ringWritePosition),
                                                   input.getReadPointer (channel, done), run);
        }

        done += run;
        ringWritePosition = (ringWritePosition + run) % ringLength;
    }

    // Published only after the copy; the release pairs with the acquire in popRecording, so
    // samples below this count are visible there.
    ringWrittenCount.store (written + numSamples, std::memory_order_release);
}

void InputRecorder::startTake() noexcept
{
    // Closing first lets a new onset end the take before it and count it. With one take remaining,
    // the second onset closes the first take, finds the count at 0 and opens nothing.
    closeTake();

    if (remainingTakes.load (std::memory_order_relaxed) != 0)
        pendingTakeStart.store (sampleCounter, std::memory_order_relaxed);
}

void InputRecorder::closeTake() noexcept
{
    const auto start = pendingTakeStart.load (std::memory_order_relaxed);

    // -1 means that no take is open, so a repeated call does nothing.
    if (start == -1)
        return;

    // If the queue refuses the take, the count stays, so a lost take does not use up the quota.
    if (takes.push (Take { start, sampleCounter, generation.load (std::memory_order_relaxed) }))
        remainingTakes.fetch_sub (1, std::memory_order_relaxed);

    pendingTakeStart.store (-1, std::memory_order_relaxed);
}

//==============================================================================
const InputRecorder::Take* InputRecorder::frontTake() noexcept
{
    // A popped take is kept in heldTake, since it may need several calls until its post-roll has
    // arrived. The returned pointer refers to heldTake and is valid only until that is reset.
    const auto current = generation.load (std::memory_order_acquire);

    if (heldTake.has_value() && heldTake->generation != current)
        heldTake.reset();

    Take take;
    while (! heldTake.has_value() && takes.pop (take))
        if (take.generation == current)
            heldTake = take;

    return heldTake.has_value() ? &*heldTake : nullptr;
}

// Returns the oldest take that is ready, or null if there is none yet. activeStart and activeEnd,
// set only on success, bound the part between pre-roll and post-roll, as offsets into the buffer.
std::unique_ptr<juce::AudioBuffer<float>> InputRecorder::popRecording (int& activeStart, int& activeEnd)
{
    // A copy that the audio thread overtakes is made again from the new
    // oldest safe sample; after a few tries the take waits for the next call.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto* take = frontTake();

        if (take == nullptr)
            return nullptr;

        const auto written = ringWrittenCount.load (std::memory_order_acquire);
        const auto preRoll = (std::int64_t) preRollSamples.load (std::memory_order_relaxed);
        const auto postRoll = (std::int64_t) postRollSamples.load (std::memory_order_relaxed);
        const auto end = take->takeEnd + postRoll;

        if (end > written)
            return nullptr; // the post-roll is still being recorded

        // Stays overwriteMargin samples clear of the oldest data, giving the copy time before the
        // writer reaches it; a pre-roll reaching further back is cut short.
        const auto oldest = std::max<std::int64_t> (0, written - ringLength + overwriteMargin);
        const auto start = std::max (take->takeStart - preRoll, oldest);

        if (start >= end)
        {
            heldTake.reset(); // the ring no longer holds any of it
            // Moves on to the next queued take, which uses up one of the attempts.
            continue;
        }

        const auto length = (int) (end - start);
        auto buffer = std::make_unique<juce::AudioBuffer<float>> (recordChannels.load (std::memory_order_relaxed), length);

        for (int done = 0; done < length;)
        {
            const auto position = (int) ((start + done) % ringLength);
            const auto run = std::min (length - done, ringLength - position);

            for (int channel = 0; channel < buffer->getNumChannels(); ++channel)
                buffer->copyFrom (channel, done, ring.getReadPointer (channel, position), run);

            done += run;
        }

        // The audio thread writing sample n overwrites sample n - ringLength.
        const auto overtaken = ringClaimedCount.load (std::memory_order_acquire) > start + ringLength
                            || heldTake->generation != generation.load (std::memory_order_acquire);

        // heldTake is kept for the retry; if clear caused this, frontTake drops it by its
        // generation.
        if (overtaken)
            continue;

        // A take whose onset the ring lost starts at its first kept sample.
        activeStart = (int) std::max<std::int64_t> (0, take->takeStart - start);
        // With a take of 1000..1500, pre-roll 100 and post-roll 200, the copy spans 900..1700 and
        // the active part is 100..600. The maximum keeps the end from falling before the start
        // when only post-roll is left.
        activeEnd = std::max (activeStart, length - (int) postRoll);
        // Reset only now, because `take` points into heldTake.
        heldTake.reset();
        return buffer;
    }

    return nullptr;
}
} // namespace murl
