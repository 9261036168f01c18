/*
 * Turns a stored filter type number into a newly built filter through a single switch, so the case
 * labels, not the order of the lines, fix what a number means.
 */
#include "dsp/filters/SoundFilterFactory.h"

#include "dsp/filters/CombFilter.h"
#include "dsp/filters/ShelvingFilters.h"
#include "dsp/filters/VariFilter.h"

namespace murl
{
std::unique_ptr<Filter> createSoundFilter (int typeNumber)
{
    switch (typeNumber)
    {
        case 1: return std::make_unique<VariFilterLowpass>();
        case 2: return std::make_unique<VariFilterBandpass>();
        case 3: return std::make_unique<VariFilterHighpass>();
        case 4: return std::make_unique<VariFilterBandstop>();
        case 5: return std::make_unique<VariFilterPeak>();
        case 6: return std::make_unique<VariFilterLowshelf>();
        case 7: return std::make_unique<VariFilterHighshelf>();
        case 8: return std::make_unique<Comb1Filter>();
        // A new kind needs its own case above, otherwise its number ends here as an empty pointer.
        default: return nullptr;
    }
}
} // namespace murl
