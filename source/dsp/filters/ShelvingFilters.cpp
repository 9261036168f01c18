#include "dsp/filters/ShelvingFilters.h"

#include <cmath>

namespace murl
{
namespace
{
// The shelving prototype (its DC level lies prototypeDb below its high band),
// moved to w and scaled so that it passes half the shelf gain in dB there.
void designShelf (RootSectionList& prototype, int order, double prototypeDb, double shelfGainDb, double w) noexcept
{
    prototype.makeShelvingPrototype (order, prototypeDb);
    prototype.scaleFrequency (w);
    prototype.normaliseGain (w, shelfGainDb / 2.0 <= -200.0 ? 0.0 : std::pow (10.0, shelfGainDb / 40.0));
}
} // namespace

void VariFilterLowshelf::updateCoefficients() noexcept
{
    designShelf (prototype, order, -gain, gain, getDesignFrequency());
    loadPrototype();

    if (gain == 0.0) // zeros on the poles: a shelf of 0 dB changes nothing
        cascade.markIdentity();
}

void VariFilterLowshelf::resetToDefaults() noexcept
{
    applyDefaults (4.0, 666.0, 5.0, 0.71, 1.0);
}

void VariFilterHighshelf::updateCoefficients() noexcept
{
    designShelf (prototype, order, gain, gain, getDesignFrequency());
    loadPrototype();

    if (gain == 0.0) // zeros on the poles: a shelf of 0 dB changes nothing
        cascade.markIdentity();
}

void VariFilterHighshelf::resetToDefaults() noexcept
{
    applyDefaults (4.0, 1500.0, 5.0, 0.71, 1.0);
}
} // namespace murl
