#pragma once

#include "ModulationDestination.h"

namespace murl
{
/** The routes of one source that the render kernels push every sample (the
    modulation and filter envelopes, sources 2 and 3), so that a push needs no
    lookup. Owned by the voice; the engine fills `routes` at note start. */
struct ModulationRouteList
{
    /** One route's part of pushing a source value: the route takes the value
        (a route of source 12 its own random value). When it already holds it
        (or either is NaN) nothing changes and false is returned: the push of
        that source stops there, since all its routes in a voice hold the same
        value. Otherwise it stores the value, recomputes its output, updates its
        destination and returns true. Audio thread; allocates nothing. */
    static bool pushInto (ModulationRoute& route, float value) noexcept
    {
        if (! holdValue (route, route.source == randomPerRoute ? route.randomValue : value))
            return false;

        route.destination->update();
        return true;
    }

    /** A route's own part of that: when it holds another value than `v` (and
        neither is NaN) it stores `v`, recomputes its output and returns true;
        its destination is left to the caller. */
    static bool holdValue (ModulationRoute& route, float v) noexcept
    {
        if (! (v < route.sourceValue || v > route.sourceValue))
            return false;

        route.sourceValue = v;
        route.output = route.outputFor (v);
        return true;
    }

    /** Pushes a source value through the routes in order, stopping at the first
        that already holds it (see pushInto). Audio thread, per sample. */
    void push (float value) noexcept
    {
        for (auto* route : routes)
            if (! pushInto (*route, value))
                return;
    }

    RouteRefs routes; /**< the routes of `source` for the current note, in route order */
    int source = 0;   /**< the source id */

    /** The source whose routes each keep their own random value. */
    static constexpr int randomPerRoute = 12;
};
} // namespace murl
