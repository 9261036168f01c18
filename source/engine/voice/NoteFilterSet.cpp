#include "engine/voice/NoteFilterSet.h"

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
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;

    for (auto& filter : filters)
        filter->prepare (rate, noteFilterChannels);
}
} // namespace murl
