/*
 * Appends prototypes and clamps stored type numbers to their positions; the prototype and row
 * lists grow together, so one position indexes both.
 */
#include "dsp/filters/FilterFactory.h"

#include <algorithm>

namespace murl
{
int FilterFactory::getPositionForType (int typeNumber) const noexcept
{
    jassert (! prototypes.empty());
    return std::clamp (typeNumber, 0, getNumPrototypes() - 1);
}

int FilterFactory::registerFilter (std::unique_ptr<Filter> prototype, int row)
{
    jassert (prototype != nullptr);
    // Taken before the push, so the first prototype gets 0.
    const auto position = getNumPrototypes();
    const auto offered = (prototype->getTypeCode() & Filter::notOfferedAsBand) == 0;

    prototype->factoryIndex = position;
    prototypes.push_back (std::move (prototype));
    rows.push_back (! offered ? -1 : (row >= 0 ? row : position));
    return position;
}
} // namespace murl
