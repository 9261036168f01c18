#pragma once

#include "dsp/filters/Filter.h"

#include <array>
#include <memory>

namespace murl
{
/** One ready filter of each layer-filter kind (1 to 8, see createSoundFilter)
    for a voice's per-note filter.

    A note start takes the filter of its sound's kind and sets it up, instead
    of creating and deleting one, so that the audio thread never allocates or
    frees a filter. Every filter has two channels; the comb's delay line is
    sized off the audio thread (prepare), long enough for its lowest frequency
    at the prepared rate.

    Construction and prepare() on the message thread (they allocate); get() on
    the audio thread.
*/
class NoteFilterSet
{
public:
    static constexpr int firstKind = 1, lastKind = 8;

    /** The eight filters, prepared for two channels at 44100 Hz. Allocates. */
    NoteFilterSet();

    /** Prepares every filter for two channels at `sampleRate` (44100 when not
        above 0): the comb's delay line grows when the rate needs it. Message
        thread; may allocate. */
    void prepare (double sampleRate);

    /** The filter of layer-filter `type`, or null for 0 and unknown types. */
    Filter* get (int type) const noexcept
    {
        return (type >= firstKind && type <= lastKind) ? filters[(size_t) (type - firstKind)].get() : nullptr;
    }

private:
    std::array<std::unique_ptr<Filter>, lastKind - firstKind + 1> filters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteFilterSet)
};
} // namespace murl
