#pragma once

#include <cstddef>

namespace murl
{
class ModulationDestination;
struct ModulationRouteList;
struct ModulationRoute;

/** A non-owning run of route pointers: a destination's or a source list's
    share of the engine's route-pointer pool for the current note. The engine
    points it into storage it prepared in advance, so filling it at note start
    never allocates. */
struct RouteRefs
{
    ModulationRoute** first = nullptr;
    int count = 0;

    ModulationRoute** begin() const noexcept { return first; }
    ModulationRoute** end() const noexcept { return first + count; }
    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    ModulationRoute& operator[] (int i) const noexcept { return *first[i]; }
};

/** One link from a modulation source to a destination of a voice: a source
    value v in 0..1 gives the output min + (max - min) * v. Also the record of a
    sound's fixed routes (only source, target, min and max are used there). */
struct ModulationRoute
{
    int source = 0;          /**< source id (see ModulationEngine::Source) */
    int target = 0;          /**< destination type (see ModulationEngine::DestinationType) */
    float min = 0.0f;        /**< output at source value 0 */
    float max = 0.0f;        /**< output at source value 1 */
    float randomValue = 0.0f; /**< the route's own random value, for source 12 */
    float sourceValue = -1.0f; /**< the last source value applied; -1 when made */
    float output = -1.0f;     /**< min + (max - min) * sourceValue; -1 when made */
    ModulationDestination* destination = nullptr; /**< the destination fed (not owned) */
    ModulationRouteList* sourceList = nullptr;     /**< the source's route list, when it has one */

    /** min + (max - min) * v, in single precision. */
    float outputFor (float v) const noexcept { return min + (max - min) * v; }
};
} // namespace murl
