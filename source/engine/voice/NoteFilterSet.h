#pragma once

#include "dsp/filters/Filter.h"
#include "platform/RoomHandOver.h"

#include <array>
#include <cstdint>
#include <memory>

namespace murl
{
/** A voice's ready per-note filters: one filter of each layer-filter kind
    (1 to 8, see createSoundFilter) that a note may need, and none of the
    others.

    A note start takes the filter of its sound's kind and sets it up, instead
    of creating and deleting one, so that the audio thread never allocates or
    frees a filter. Which kinds are held follows the sounds: the message thread
    offers a new set of kinds (provide()) before any sound switches to a kind
    the set lacks, and a smaller one once no sound uses a kind any more. The
    voice takes the newest offer at a note start (adoptOffered()), the point
    where its previous note no longer runs a filter: it keeps the filters of
    the kinds it holds already (a comb's coefficient carries over from note to
    note as before), takes the new ones and hands back those no longer wanted,
    which the message thread frees. Every filter has two channels; the comb's
    delay line is sized off the audio thread, long enough for its lowest
    frequency at the prepared rate.

    Threads: construction, prepare(), provide() and collectGarbage() on the
    message thread; adoptOffered() and get() on the audio thread.
*/
class NoteFilterSet
{
public:
    static constexpr int firstKind = 1, lastKind = 8;

    /** A set of kinds: bit (kind - firstKind) for each kind in it. */
    using Kinds = std::uint32_t;
    static constexpr Kinds allKinds = (Kinds (1) << (lastKind - firstKind + 1)) - 1;

    /** The set holding layer-filter `type` alone; empty for 0 and unknown types. */
    static constexpr Kinds kindOf (int type) noexcept
    {
        return type >= firstKind && type <= lastKind ? Kinds (1) << (type - firstKind) : Kinds (0);
    }

    /** Filters of the given kinds, prepared for two channels at 44100 Hz.
        Allocates. */
    explicit NoteFilterSet (Kinds kinds = allKinds);

    /** While the voice is not rendered: takes an offered set, then prepares
        every filter for two channels at `sampleRate` (44100 when not above 0);
        the comb's delay line grows when the rate needs it. Sets offered later
        are built for this rate. Message thread; may allocate. */
    void prepare (double sampleRate);

    /** Message thread: offers a set with a filter of each kind in `kinds`,
        unless that is the set offered last. Allocates the new filters. */
    void provide (Kinds kinds);

    /** Message thread: the kinds of the set offered last (or built). */
    Kinds getProvidedKinds() const noexcept { return providedKinds; }

    /** Message thread: frees the filters the audio thread handed back. */
    void collectGarbage() { offers.collectGarbage(); }

    /** Audio thread, at a note start: takes the newest offered set, if any.
        Never allocates or frees. */
    void adoptOffered() noexcept;

    /** The filter of layer-filter `type`, or null for 0, unknown types and
        kinds the set does not hold. */
    Filter* get (int type) const noexcept
    {
        return kindOf (type) != 0 ? filters[(size_t) (type - firstKind)].get() : nullptr;
    }

private:
    using Filters = std::array<std::unique_ptr<Filter>, lastKind - firstKind + 1>;

    /** Filters of the wanted kinds, null for the others. */
    struct Offer
    {
        Filters filters;
    };

    static void build (Filters& destination, Kinds kinds, double sampleRate);

    Filters filters;
    RoomHandOver<Offer> offers;
    Kinds providedKinds = 0;
    double preparedRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteFilterSet)
};
} // namespace murl
