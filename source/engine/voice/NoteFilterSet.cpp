#include "engine/voice/NoteFilterSet.h"

#include "dsp/filters/SoundFilterFactory.h"

namespace murl
{
namespace
{
    constexpr int noteFilterChannels = 2;
}

NoteFilterSet::NoteFilterSet (Kinds kinds)
{
    build (filters, kinds, preparedRate);
    providedKinds = kinds;
}

void NoteFilterSet::build (Filters& destination, Kinds kinds, double sampleRate)
{
    for (int type = firstKind; type <= lastKind; ++type)
    {
        if ((kinds & kindOf (type)) == 0)
            continue;

        auto filter = createSoundFilter (type);
        filter->prepare (sampleRate, noteFilterChannels);
        destination[(size_t) (type - firstKind)] = std::move (filter);
    }
}

void NoteFilterSet::prepare (double sampleRate)
{
    // No note runs: an offer still pending is taken now, so that it too is
    // prepared for the new rate.
    offers.collectGarbage();
    adoptOffered();
    offers.collectGarbage();

    preparedRate = sampleRate > 0.0 ? sampleRate : 44100.0;

    for (auto& filter : filters)
        if (filter != nullptr)
            filter->prepare (preparedRate, noteFilterChannels);
}

void NoteFilterSet::provide (Kinds kinds)
{
    kinds &= allKinds;
    if (kinds == providedKinds)
        return;

    auto offer = std::make_unique<Offer>();
    build (offer->filters, kinds, preparedRate);
    offers.offer (std::move (offer));
    providedKinds = kinds;
}

void NoteFilterSet::adoptOffered() noexcept
{
    offers.adopt ([this] (Offer& offer)
                  {
                      // A kind held on both sides keeps the voice's filter (the
                      // offer's spare one is freed with the offer); a kind on
                      // one side only moves across: in when wanted, out when not.
                      for (size_t i = 0; i < filters.size(); ++i)
                          if ((filters[i] == nullptr) != (offer.filters[i] == nullptr))
                              std::swap (filters[i], offer.filters[i]);
                  });
}
} // namespace murl
