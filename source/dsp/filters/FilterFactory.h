#pragma once

#include "dsp/filters/Filter.h"

#include <memory>
#include <vector>

namespace murl
{
/** A fixed list of prototype filters that turns a stored type number into a
    filter kind: the number is a position in the list. The numbering is stored
    in the state tree and so in state chunks and preset files; it never changes.

    Next to each prototype the factory keeps the row in which the editor's
    filter-type chooser shows it (-1 for kinds that are not offered there).
    Prototypes never process audio: the editor asks them for names, type codes
    and default poles and draws their default responses; new working filters
    come from their createInstance().

    The lists are filled by a subclass constructor and never change afterwards.
    The prototypes are used on the message thread only (the editor resets them
    to draw them); the audio thread never touches a factory.
*/
class FilterFactory
{
public:
    virtual ~FilterFactory() = default;

    /** Number of prototypes (the type numbers are 0 .. count - 1). */
    int getNumPrototypes() const noexcept { return (int) prototypes.size(); }

    /** The prototype at a position (0 .. getNumPrototypes() - 1). */
    const Filter& getPrototype (int position) const noexcept { return *prototypes[(size_t) position]; }

    /** The same, for callers that reset a prototype to its defaults to draw it. */
    Filter& getPrototype (int position) noexcept { return *prototypes[(size_t) position]; }

    /** The chooser row of every prototype, in position order. */
    const std::vector<int>& getRows() const noexcept { return rows; }

    /** The position that serves a stored type number: negative numbers give 0,
        numbers past the end the last position. */
    int getPositionForType (int typeNumber) const noexcept;

protected:
    FilterFactory() = default;

    /** Takes the prototype, gives it its position as factory index and appends
        it with its chooser row: -1 for kinds whose type code says they are not
        offered, else `row`, or the position when `row` is negative. Returns
        the position. */
    int registerFilter (std::unique_ptr<Filter> prototype, int row);

private:
    std::vector<std::unique_ptr<Filter>> prototypes;
    std::vector<int> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterFactory)
};
} // namespace murl
