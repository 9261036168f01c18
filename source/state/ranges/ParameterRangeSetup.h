#pragma once

#include "state/ranges/ParameterRange.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace murl
{
/** A display grid as range tables write it: major, medium and minor values,
    optionally mirrored to the negative side. */
struct RangeGrid
{
    std::vector<float> major, medium, minor;
    bool mirror = false;
};

/** Finishes a freshly constructed range the way shared ranges are built: the
    grid, then the fixed texts (whose positions need the range's own mapping),
    then the default value. Returns the finished range, ready to be kept as a
    read-only object. */
template <typename RangeType>
RangeType finishRange (RangeType range,
                       const RangeGrid& grid,
                       std::initializer_list<std::pair<float, juce::String>> valueTexts,
                       float defaultValue)
{
    range.setGridValues (grid.mirror, grid.major, grid.medium, grid.minor);
    for (const auto& [value, text] : valueTexts)
        range.addValueText (value, text);
    range.setDefaultValue (defaultValue);
    return range;
}
} // namespace murl
