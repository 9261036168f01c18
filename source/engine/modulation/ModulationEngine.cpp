/*
 * Turns a sound's rules into routes at note start and computes the voice's destinations from them.
 * Registered destinations and source lists persist from note to note, while the routes, the lookup
 * by source and the pointer runs are rebuilt by routeNote(). That rebuild runs in a fixed order:
 * adopt larger storage, register, add routes, attach them, then compute outputs and sums. Between
 * notes, setSourceValue() pushes new values through the lookup by source. The message thread
 * prepares larger storage, which the audio thread swaps in.
 */
#include "ModulationEngine.h"

#include "EnvelopeRunner.h"
#include "state/SharedRandom.h"

#include <algorithm>
#include <cmath>

namespace murl
{
namespace
{
constexpr int initialRoutes = 64;
constexpr int initialDestinations = 32; // a new voice registers 6 fixed and 24 stage destinations
constexpr int initialSourceLists = 16;

// The smallest speed factor the editor offers; factors without a logarithm count as it.
constexpr float smallestSpeedFactor = 0.125f;

bool isStageTarget (int target) noexcept
{
    // True only for the base of a stage group, so 200 expands over stages while 203 takes the
    // plain path as a single route with its values unconverted.
    return target >= 100 && target <= 600 && target % 100 == 0;
}

bool isSpeedTarget (int target) noexcept
{
    return target >= 100 && target < 400;
}

float speedOctaves (float factor) noexcept
{
    // Factor 2 gives 1, 0.5 gives -1, and 0 or a negative factor gives log2 (0.125) = -3. NaN
    // fails the comparison too and also gives -3.
    return std::log2 (factor > 0.0f ? factor : smallestSpeedFactor);
}

// Enters or replaces map[key]; a new key only while the map has room, so that
// registering never allocates on the audio thread.
template <typename Map>
bool enterWithinCapacity (Map& map, int key, typename Map::mapped_type value) noexcept
{
    const auto existing = map.find (key);

    if (existing != map.end())
    {
        existing->second = value;
        return true;
    }

    if (map.size() == map.capacity())
        return false;

    map.emplace (key, value);
    return true;
}

bool contributes (const ModulationRoute& route) noexcept
{
    // With both ends 0 the output is 0 for any finite source value, so leaving the route out does
    // not change a destination's sum.
    return route.min != 0.0f || route.max != 0.0f;
}
} // namespace

//==============================================================================
ModulationEngine::ModulationEngine()
{
    Room room;
    reserveRoom (room, initialRoutes, initialDestinations, initialSourceLists);
    swapStorage (room);
    offeredRoutes = initialRoutes;
    offeredDestinations = initialDestinations;
}

ModulationEngine::~ModulationEngine() = default;

void ModulationEngine::reserveRoom (Room& room, int numRoutes, int numDestinations, int numSourceLists)
{
    room.routes.reserve ((std::size_t) numRoutes);
    // Resized rather than reserved, because attachRoutes() writes through raw pointers into
    // existing elements.
    room.routePointers.resize ((std::size_t) numRoutes * 2);
    room.tables.destinations.reserve ((std::size_t) numDestinations);
    room.tables.sourceLists.reserve ((std::size_t) numSourceLists);
    room.tables.routesBySource.reserve ((std::size_t) numRoutes);
}

//==============================================================================
void ModulationEngine::makeRoom (int numRoutes, int numDestinations)
{
    // Compares with what was offered, not with what the audio thread has adopted, so repeating a
    // request does not allocate another room.
    if (numRoutes <= offeredRoutes && numDestinations <= offeredDestinations)
    {
        collectGarbage();
        return;
    }

    // Each capacity grows on its own: after 64 and 32, a request for 100 routes and 20
    // destinations offers 100 and 32.
    offeredRoutes = std::max (offeredRoutes, numRoutes);
    offeredDestinations = std::max (offeredDestinations, numDestinations);

    auto room = std::make_unique<Room>();
    reserveRoom (*room, offeredRoutes, offeredDestinations, initialSourceLists);
    roomHandOver.offer (std::move (room));
}

int ModulationEngine::routesNeeded (const std::vector<ModulationRule>& rules, int numStageSlots) noexcept
{
    constexpr int fixedAndLevelRoutes = 8;
    auto count = fixedAndLevelRoutes;

    for (const auto& rule : rules)
    {
        // With 8 stage slots, a plain rule counts 1, a stage rule without indices 9 and one with
        // three indices 3. Together with the 8 reserved above that makes 21.
        if (! isStageTarget (rule.target))
            ++count;
        else if (rule.indices.empty())
            count += numStageSlots + 1;
        else
            count += (int) std::min (rule.indices.size(), (std::size_t) numStageSlots + 1);
    }

    return count;
}

void ModulationEngine::adoptRoom() noexcept
{
    roomHandOver.adopt ([this] (Room& room)
    {
        // The registrations carry over; routes and their runs are rebuilt by
        // the note that adopts the room.
        for (const auto& entry : tables.destinations)
            room.tables.destinations.emplace_hint (room.tables.destinations.end(), entry);

        // Entries arrive in ascending key order, so the end hint turns each insertion into an
        // append.
        for (const auto& entry : tables.sourceLists)
            room.tables.sourceLists.emplace_hint (room.tables.sourceLists.end(), entry);

        // From here `room` holds the old storage. The destinations' runs still point into the old
        // pool until attachRoutes() resets them.
        swapStorage (room);
    });
}

void ModulationEngine::swapStorage (Room& room) noexcept
{
    routes.swap (room.routes);
    routePointers.swap (room.routePointers);
    tables.destinations.swap (room.tables.destinations);
    tables.sourceLists.swap (room.tables.sourceLists);
    tables.routesBySource.swap (room.tables.routesBySource);
}

//==============================================================================
bool ModulationEngine::addDestination (ModulationDestination* destination) noexcept
{
    return enterWithinCapacity (tables.destinations, destination->type, destination);
}

bool ModulationEngine::addSourceList (ModulationRouteList* list) noexcept
{
    return enterWithinCapacity (tables.sourceLists, list->source, list);
}

bool ModulationEngine::addRoute (int source, int target, float min, float max) noexcept
{
    // The capacity test keeps push_back() from reallocating on the audio thread.
    if (source <= none || source >= numSources || routes.size() == routes.capacity())
        return false;

    const auto destination = tables.destinations.find (target);

    if (destination == tables.destinations.end())
        return false;

    const auto list = tables.sourceLists.find (source);

    ModulationRoute route;
    route.source = source;
    route.target = target;
    route.min = min;
    route.max = max;
    route.destination = destination->second;
    route.sourceList = list != tables.sourceLists.end() ? list->second : nullptr;
    routes.push_back (route);
    return true;
}

void ModulationEngine::setSourceValue (int source, float value) noexcept
{
    const auto range = tables.routesBySource.equal_range (source);

    for (auto it = range.first; it != range.second; ++it)
        if (! ModulationRouteList::pushInto (*it->second, value))
            return;
}

//==============================================================================
void ModulationEngine::addRulesRoutes (const std::vector<ModulationRule>& rules) noexcept
{
    for (const auto& rule : rules)
    {
        if (! isStageTarget (rule.target))
        {
            addRoute (rule.source, rule.target, rule.min, rule.max);
            continue;
        }

        // Destinations add outputs and convert speeds with a power of 2, so logarithms make
        // factors multiply: outputs for factors 2 and 4 are 1 and 2, their sum 3 converts to about
        // 8.
        const auto speed = isSpeedTarget (rule.target);
        const auto min = speed ? speedOctaves (rule.min) : rule.min;
        const auto max = speed ? speedOctaves (rule.max) : rule.max;

        if (rule.indices.empty())
        {
            // The refusal by addRoute() ends the loop. With eight speed stages registered from
            // 100, target 108 is not found and the rule has made eight routes.
            for (int stage = 0; addRoute (rule.source, rule.target + stage, min, max); ++stage)
            {
            }
        }
        else
        {
            // Indices are tried in stored order, and the first one refused ends this rule,
            // including the indices after it.
            for (const auto stage : rule.indices)
                if (! addRoute (rule.source, rule.target + stage, min, max))
                    break;
        }
    }
}

void ModulationEngine::addFixedRoute (const ModulationRoute& route) noexcept
{
    // Dropped before it takes a place in the route vector; a user rule with both ends 0 does take
    // one and is only left out when attaching.
    if (contributes (route))
        addRoute (route.source, route.target, route.min, route.max);
}

void ModulationEngine::attachRoutes() noexcept
{
    // Every destination and source list gets one run of the pool, sized by a
    // first count, then filled in route order.
    for (auto& entry : tables.destinations)
        entry.second->routes = {};

    for (auto& entry : tables.sourceLists)
        entry.second->routes = {};

    for (const auto& route : routes)
    {
        // This filter must match the one in the filling loop below, or a run would write past its
        // share into the next one.
        if (! contributes (route))
            continue;

        ++route.destination->routes.count;

        if (route.sourceList != nullptr)
            ++route.sourceList->routes.count;
    }

    auto* next = routePointers.data();
    // Hands out consecutive runs and resets the count, which then serves as the write position.
    // Destination counts of 2 and 1 start at offsets 0 and 2, and the first source list follows at
    // 3.
    const auto placeRun = [&next] (RouteRefs& refs)
    {
        refs.first = next;
        next += refs.count;
        refs.count = 0;
    };

    for (auto& entry : tables.destinations)
        placeRun (entry.second->routes);

    for (auto& entry : tables.sourceLists)
        placeRun (entry.second->routes);

    for (auto& route : routes)
    {
        if (! contributes (route))
            continue;

        auto& toDestination = route.destination->routes;
        toDestination.first[toDestination.count++] = &route;

        if (route.sourceList != nullptr)
        {
            auto& toList = route.sourceList->routes;
            toList.first[toList.count++] = &route;
        }
    }
}

void ModulationEngine::routeNote (const NoteConfiguration& configuration, const float* sourceValues,
                                  SharedRandom& random, const std::array<EnvelopeRunner*, 3>& levelBaseOrder) noexcept
{
    // Comes first so that the registrations and routes below already use the larger capacities.
    adoptRoom();

    // Must precede the rules, since addRoute() refuses a target whose destination is not
    // registered.
    for (auto* runner : levelBaseOrder)
        if (runner != nullptr && runner->needsRegistration())
            runner->registerDestinations (*this);

    // Both are cleared together because the lookup holds pointers into the route vector. Clearing
    // keeps the capacity for the new note.
    routes.clear();
    tables.routesBySource.clear();

    if (configuration.rules != nullptr)
        addRulesRoutes (*configuration.rules);

    for (int i = 0; i < configuration.numFixedRoutes; ++i)
        addFixedRoute (configuration.fixedRoutes[i]);

    if (configuration.levelRoute != nullptr)
        addFixedRoute (*configuration.levelRoute);

    // Equal keys go after the existing ones, so each source keeps route order.
    for (auto& route : routes)
        tables.routesBySource.emplace (route.source, &route);

    attachRoutes();

    for (auto& route : routes)
    {
        if (route.source != randomPerRoute)
            continue;

        // Drawn for routes with both ends 0 as well, so the number of draws depends only on how
        // many routes have this source.
        const auto r = random.nextFloat();
        route.randomValue = r;

        if (r != route.sourceValue)
        {
            route.sourceValue = r;
            route.output = route.outputFor (r);
            // Provisional: routes of other sources still hold their initial output of -1. The pass
            // over all destinations below replaces this sum.
            route.destination->update();
        }
    }

    for (auto& route : routes)
    {
        if (route.source == randomPerRoute)
            continue;

        // The index is in range because addRoute() accepts only sources from 1 to 228.
        route.sourceValue = sourceValues[route.source];
        route.output = route.outputFor (route.sourceValue);
    }

    // Destinations without routes are included: their sum becomes 0, which clears what the
    // previous note left.
    for (auto& entry : tables.destinations)
        entry.second->update();

    // Has to follow the outputs above, which took the table's entry for this source. The number is
    // drawn even when no route uses it.
    setSourceValue (randomPerLayer, random.nextFloat());

    // A level converts as base + raw / 100, so base 0.5 with raw 25 gives 0.75. update() skips an
    // unchanged sum and therefore does not pick up a new base by itself.
    for (auto* runner : levelBaseOrder)
        if (runner != nullptr)
            runner->applyLevelBases();
}
} // namespace murl
