#pragma once

#include "platform/AlignedAllocator.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

namespace murl
{
/** What a record needs to live in a LocatedDataCollector: plain bytes that
    begin with its time stamp (a double, seconds of stream time), a size in
    whole 8-byte words, and the time until which it stays visible. */
template <typename T>
concept LocatedRecord = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>
                        && std::same_as<decltype (T::time), double> && offsetof (T, time) == 0
                        && sizeof (T) % sizeof (std::uint64_t) == 0
                        && requires (const T& record) { { record.getEndTime() } -> std::same_as<double>; };

/** The records back to back, little-endian, as one binary value; a void
    value when there are none. The format of every display blob ("vd"). */
template <typename T>
    requires std::is_trivially_copyable_v<T>
juce::var toDisplayBlob (const std::vector<T>& records)
{
    static_assert (std::endian::native == std::endian::little, "the blobs are little-endian");

    if (records.empty())
        return {};

    return juce::var (juce::MemoryBlock (records.data(), records.size() * sizeof (T)));
}

/** Reads a display blob back into `records`: as many whole records as it
    holds; none when the value is not binary data. */
template <typename T>
    requires std::is_trivially_copyable_v<T>
void copyFromDisplayBlob (const juce::var& blob, std::vector<T>& records)
{
    const auto* data = blob.getBinaryData();
    records.resize (data != nullptr ? data->getSize() / sizeof (T) : 0);
    if (! records.empty())
        std::memcpy (records.data(), data->getData(), records.size() * sizeof (T));
}

/** A fixed-size, time-indexed ring of records that the audio thread fills
    and the display side reads: the audio thread appends records as things
    happen and moves a retention window along with the stream time; the
    message thread's timer copies out the records of the recent past and
    publishes them to the editor.

    Why this shape: the reader must never copy a half-written record, nor
    indices from different moments, and the writer may never wait. Every
    record carries a running sequence number (its slot is the number modulo
    the capacity). The writer announces the number it is about to write,
    stores the record's words, then publishes the new count with release
    order; the reader takes the count, copies, and afterwards checks that the
    writer has not come round to the slots it read. Rewrites of a stored
    record (the detector lengthens the mark of an open hit) go through a
    sequence counter of their own, odd while one is in progress. The record
    words themselves are atomics (release stores, acquire loads: plain moves
    on x86), so neither side ever races on memory. A reader that was
    overtaken copies again; the writer never notices.

    A record is visible at a time when its end (getEndTime) is at or after
    that time. As long as the writer logs with non-decreasing times, times
    and ends increase along the ring, which the searches rely on.

    Threads: add(), rewrite() and advanceTo() on the audio thread (one
    writer); getRecent() and consumeDirty() on the message thread (one
    reader); setCapacity() and setRetention() while the writer does not run;
    markDirty() on any thread.
*/
template <LocatedRecord T>
class LocatedDataCollector
{
public:
    /** 512 default records and a retention of 5 seconds. */
    LocatedDataCollector() { setCapacity (512); }

    virtual ~LocatedDataCollector() = default;

    //==============================================================================
    /** Resizes the ring to `numRecords` (at least 1), keeping the stored
        records (new ones are default records), and empties the window.
        Only while the writer does not run. */
    void setCapacity (int numRecords)
    {
        const auto newCapacity = std::max (1, numRecords);
        Entries resized ((size_t) newCapacity);

        for (size_t i = 0; i < resized.size(); ++i)
            store (resized[i], i < entries.size() ? load (entries[i]) : T {});

        entries.swap (resized);
        capacity = newCapacity;
        claimed.store (0, std::memory_order_relaxed);
        written.store (0, std::memory_order_release);
        oldest.store (0, std::memory_order_release);
    }

    /** How far back from the latest time the window reaches, in seconds.
        Only while the writer does not run. */
    void setRetention (double seconds) noexcept { retention = seconds; }

    double getRetention() const noexcept { return retention; }
    int getCapacity() const noexcept { return capacity; }

    //==============================================================================
    /** Audio thread: appends a record. Once the ring is full it overwrites
        the oldest record, even one still inside the window. */
    void add (const T& record) noexcept
    {
        const auto sequence = written.load (std::memory_order_relaxed);

        // Announced before the slot changes: the words are stored with release
        // order, so a reader that saw any of them also sees the announcement.
        claimed.store (sequence + 1, std::memory_order_relaxed);
        store (slot (sequence), record);
        written.store (sequence + 1, std::memory_order_release);
        dirty.store (true, std::memory_order_release);
    }

    /** Audio thread: replaces the stored record with the same time, searching
        back from the newest and stopping at an older time or at the oldest
        visible record; true when one was found (the collector is then
        dirty). */
    bool rewrite (const T& record) noexcept
    {
        const auto end = written.load (std::memory_order_relaxed);
        const auto first = firstStored (oldest.load (std::memory_order_relaxed), end);

        for (auto sequence = end; sequence > first;)
        {
            --sequence;
            const auto time = loadTime (sequence);

            if (time < record.time)
                return false;

            if (time == record.time)
            {
                const auto rewrites = rewriteSequence.load (std::memory_order_relaxed);
                rewriteSequence.store (rewrites + 1, std::memory_order_relaxed);
                store (slot (sequence), record);
                rewriteSequence.store (rewrites + 2, std::memory_order_release);
                dirty.store (true, std::memory_order_release);
                return true;
            }
        }

        return false;
    }

    /** Audio thread, at the end of every block: makes `now` (seconds of
        stream time) the latest time and moves the window's start to the
        first record that is still visible at now minus the retention; the
        collector becomes dirty when the start moved. Logarithmic time. */
    void advanceTo (double now) noexcept
    {
        latestTime.store (now, std::memory_order_release);

        const auto end = written.load (std::memory_order_relaxed);
        const auto start = oldest.load (std::memory_order_relaxed);
        const auto first = findFirstAtOrAfter (firstStored (start, end), end, now - retention);

        if (first != start)
        {
            oldest.store (first, std::memory_order_release);
            dirty.store (true, std::memory_order_release);
        }
    }

    /** The writer's view, for the audio thread (or while it does not run):
        ring index of the next record to write, of the last one written (-1
        while none was), and of the window's first record; the latest time. */
    int getWriteIndex() const noexcept { return ringIndex (written.load (std::memory_order_relaxed)); }
    int getNewestIndex() const noexcept
    {
        const auto end = written.load (std::memory_order_relaxed);
        return end == 0 ? -1 : ringIndex (end - 1);
    }
    int getOldestIndex() const noexcept { return ringIndex (oldest.load (std::memory_order_relaxed)); }
    double getLatestTime() const noexcept { return latestTime.load (std::memory_order_relaxed); }

    //==============================================================================
    /** Message thread: true when something changed since the last call (the
        flag is cleared). */
    bool consumeDirty() noexcept { return dirty.exchange (false, std::memory_order_acq_rel); }

    /** Any thread: asks the reader to publish again (the display's time range
        changed, say). */
    void markDirty() noexcept { dirty.store (true, std::memory_order_release); }

    /** Message thread: replaces the contents of `out` with the window's
        records that are visible at the latest time minus `window` seconds and
        not newer than the latest time, oldest first. Does not change the
        collector; allocates only when `out` must grow. */
    void getRecent (std::vector<T>& out, double window) const
    {
        // Records this many places from the writer are copied without being
        // overtaken; it grows when the writer keeps overtaking the copy.
        std::uint64_t margin = 0;

        for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
        {
            out.clear();

            const auto rewrites = rewriteSequence.load (std::memory_order_acquire);

            if ((rewrites & 1) != 0)
            {
                std::this_thread::yield();
                continue;
            }

            const auto start = oldest.load (std::memory_order_acquire);
            const auto now = latestTime.load (std::memory_order_acquire);
            const auto end = written.load (std::memory_order_acquire);
            const auto guarded = end + margin;
            const auto begin = std::max (firstStored (start, end),
                                         guarded > (std::uint64_t) capacity ? std::min (end, guarded - (std::uint64_t) capacity) : 0);

            for (auto sequence = findFirstAtOrAfter (begin, end, now - window); sequence < end; ++sequence)
            {
                const auto record = load (slot (sequence));

                if (record.time > now)
                    break;

                out.push_back (record);
            }

            // The words were loaded with acquire order: had any of them come
            // from a newer write or rewrite, these loads would show it.
            const auto overtaken = claimed.load (std::memory_order_relaxed) > begin + (std::uint64_t) capacity;

            if (! overtaken && rewriteSequence.load (std::memory_order_relaxed) == rewrites)
                return;

            if (overtaken)
                margin = std::min ((std::uint64_t) capacity / 2, std::max<std::uint64_t> (2 * margin, 16));
        }

        // The writer kept changing what was copied: publish nothing torn, and
        // let the next reading try again.
        out.clear();
        dirty.store (true, std::memory_order_release);
    }

private:
    static constexpr int maxReadAttempts = 64;
    static constexpr size_t wordsPerRecord = sizeof (T) / sizeof (std::uint64_t);

    struct alignas (sizeof (std::uint64_t)) Slot
    {
        std::array<std::atomic<std::uint64_t>, wordsPerRecord> words;
    };

    using Entries = std::vector<Slot, aligned_allocator<Slot, 32>>;
    using Words = std::array<std::uint64_t, wordsPerRecord>;

    static T load (const Slot& s) noexcept
    {
        Words words;
        for (size_t i = 0; i < wordsPerRecord; ++i)
            words[i] = s.words[i].load (std::memory_order_acquire);
        return std::bit_cast<T> (words);
    }

    static void store (Slot& s, const T& record) noexcept
    {
        const auto words = std::bit_cast<Words> (record);
        for (size_t i = 0; i < wordsPerRecord; ++i)
            s.words[i].store (words[i], std::memory_order_release);
    }

    int ringIndex (std::uint64_t sequence) const noexcept { return (int) (sequence % (std::uint64_t) capacity); }
    Slot& slot (std::uint64_t sequence) noexcept { return entries[(size_t) ringIndex (sequence)]; }
    const Slot& slot (std::uint64_t sequence) const noexcept { return entries[(size_t) ringIndex (sequence)]; }

    double loadTime (std::uint64_t sequence) const noexcept
    {
        return std::bit_cast<double> (slot (sequence).words[0].load (std::memory_order_relaxed));
    }

    double loadEndTime (std::uint64_t sequence) const noexcept { return load (slot (sequence)).getEndTime(); }

    // The first sequence still stored at or after `start`, given `end`
    // records written: a start the writer has come round to moves up to the
    // oldest stored record.
    std::uint64_t firstStored (std::uint64_t start, std::uint64_t end) const noexcept
    {
        const auto overwritten = end > (std::uint64_t) capacity ? end - (std::uint64_t) capacity : 0;
        return std::clamp (start, overwritten, end);
    }

    // The first record in [from, end) that is visible at `time` (end when
    // none is): halving between a record that ends before it and one that
    // does not.
    std::uint64_t findFirstAtOrAfter (std::uint64_t from, std::uint64_t end, double time) const noexcept
    {
        if (from == end || ! (time > loadEndTime (from)))
            return from;

        if (time > loadEndTime (end - 1))
            return end;

        auto lo = from, hi = end - 1;

        while (lo + 1 < hi)
        {
            const auto mid = lo + (hi - lo) / 2;

            if (time > loadEndTime (mid))
                lo = mid;
            else
                hi = mid;
        }

        return hi;
    }

    Entries entries;
    int capacity = 0;
    double retention = 5.0;

    mutable std::atomic<bool> dirty { false }; // a reader that gave up sets it again
    std::atomic<double> latestTime { 0.0 };
    std::atomic<std::uint64_t> claimed { 0 };         // records whose slot the writer has started to fill
    std::atomic<std::uint64_t> written { 0 };         // records completely written
    std::atomic<std::uint64_t> oldest { 0 };          // sequence of the window's first record
    std::atomic<std::uint32_t> rewriteSequence { 0 }; // odd while a stored record is rewritten

    JUCE_DECLARE_NON_COPYABLE (LocatedDataCollector)
};
} // namespace murl
