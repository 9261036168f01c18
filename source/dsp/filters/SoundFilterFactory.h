#pragma once

#include "dsp/filters/Filter.h"

#include <memory>

namespace murl
{
/** A new filter for a sound layer's filter "type", owned by the caller:
    1 Low pass, 2 Band pass, 3 High pass, 4 Band stop, 5 Peak, 6 Low shelf,
    7 High shelf, 8 Comb; any other number (0 = no filter) gives none.

    The numbering is stored in layers and preset files and never changes. The
    filter has its kind's constructor defaults; it allocates, so the audio
    thread takes its filters from objects built in advance.
*/
std::unique_ptr<Filter> createSoundFilter (int typeNumber);
} // namespace murl
