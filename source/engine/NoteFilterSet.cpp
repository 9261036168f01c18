/*
 * Creates one filter for each type number from firstKind to lastKind up front; prepare then sets
 * the same objects up for a sample rate without replacing them.
 */
#include "engine/NoteFilterSet.h"

#include "dsp/filters/CombFilter.h"
#include "dsp/filters/SoundFilterFactory.h"

namespace murl
{
namespace
{
    constexpr int noteFilterChannels = 2;
}

NoteFilterSet::NoteFilterSet()
{
    for (int type = firstKind; type <= lastKind; ++type)
        filters[(size_t) (type - firstKind)] = createSoundFilter (type);

    prepare (44100.0);
}

void NoteFilterSet::prepare (double sampleRate)
{
    // A zero, negative or NaN rate falls back to 44100, which keeps the division below valid.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;

    for (auto& filter : filters)
    {
        if (auto* comb = dynamic_cast<CombFilter*> (filter.get()))
        {
            comb->prepare (rate, noteFilterChannels);
        }
        else
        {
            filter->sampleRate = rate;
            filter->inverseSampleRate = 1.0 / rate;
            filter->setNumChannels (noteFilterChannels);
            filter->dirty = false;
            // The design reads the rate fields, so they are set first; reset comes last, so that
            // the filter starts on the new coefficients instead of ramping to them.
            filter->updateCoefficients();
            filter->reset();
        }
    }
}
} // namespace murl
