#pragma once

#include "ModulationRouteList.h"
#include "ModulationRule.h"
#include "platform/RoomHandOver.h"

#include <boost/container/flat_map.hpp>

#include <array>
#include <memory>
#include <vector>

namespace murl
{
class EnvelopeRunner;
class SharedRandom;

/** The lookups of a voice's modulation engine. The routes of one source in
    `routesBySource` stay in the order they were added (equal keys are
    inserted after the existing ones). */
struct ModulationTables
{
    boost::container::flat_map<int, ModulationDestination*> destinations; /**< by destination type */
    boost::container::flat_map<int, ModulationRouteList*> sourceLists;    /**< by source id */
    boost::container::flat_multimap<int, ModulationRoute*> routesBySource; /**< by source id */
};

/** Links the modulation sources of one voice (hit level, random values, MIDI
    controllers, user knobs, the voice's envelopes) to its destinations.

    A voice embeds one engine, registers its destinations and the route lists
    of its envelope sources once, and calls routeNote() at every note start.
    While the note sounds, setSourceValue() (the generator's pushes) and the
    route lists (the render kernels' envelope pushes) change route outputs,
    and the destinations re-sum and convert incrementally.

    Storage: nothing here grows on the audio thread. The route vector, the
    route-pointer pool and the lookups have fixed capacities; the message thread
    offers larger ones with makeRoom() (when a sound with more rules or envelope
    stages is published), and routeNote() adopts them. Routes or destinations
    beyond the capacity in force are left out, as a rule beyond the existing
    destinations is.

    Audio thread only, except construction, makeRoom() and collectGarbage().
*/
class ModulationEngine
{
public:
    /** Source ids (the index into the generator's table of source values). */
    enum Source : int
    {
        none = 0,
        levelAbsolute = 1,
        modulationEnvelope = 2,
        filterEnvelope = 3,
        levelRelative = 4,
        constant = 5,
        userKnob1 = 6,
        userKnob2 = 7,
        levelAbsoluteUnscaled = 8,
        randomPerEvent = 10,
        randomPerLayer = 11,
        randomPerRoute = ModulationRouteList::randomPerRoute,
        midiPitch = 20,
        midiPitchBend = 21,
        midiControllerBase = 100 /**< + controller number */
    };

    /** Size of the table of source values (ids 0 .. 228). */
    static constexpr int numSources = 229;

    /** Destination types; the stage types are a base plus the stage index. */
    enum DestinationType : int
    {
        gain = 1,            /**< dB -> linear factor */
        pitch = 2,           /**< semitones -> frequency ratio */
        filterCutoff = 3,    /**< octaves, kept */
        filterBandwidth = 4, /**< kept */
        filterGain = 5,      /**< dB, kept */
        pan = 9,             /**< percent -> -1 .. 1 */
        volumeSpeed = 100,   /**< + stage: octaves of speed -> factor */
        modulationSpeed = 200,
        filterSpeed = 300,
        volumeLevel = 400,   /**< + stage: percent -> clamp (base + raw / 100, 0, 1) */
        modulationLevel = 500,
        filterLevel = 600
    };

    /** What note start routes: the sound's user rules, its fixed routes and a
        live-input sound's level route (any may be empty or null). */
    struct NoteConfiguration
    {
        const std::vector<ModulationRule>* rules = nullptr;
        const ModulationRoute* fixedRoutes = nullptr;
        int numFixedRoutes = 0;
        const ModulationRoute* levelRoute = nullptr;
    };

    //==============================================================================
    /** Room for 32 destinations (a new voice's 6 fixed and 3 x 8 stage
        destinations), 16 source lists and 64 routes. Allocates. */
    ModulationEngine();
    virtual ~ModulationEngine();

    //==============================================================================
    /** Message thread: makes sure the next note start finds room for
        `numRoutes` routes and `numDestinations` registered destinations
        (capacities only grow). Allocates here, never on the audio thread. */
    void makeRoom (int numRoutes, int numDestinations);

    /** Message thread: frees storage the audio thread replaced. */
    void collectGarbage() { roomHandOver.collectGarbage(); }

    /** The routes a note of these rules may make when every envelope has
        `numStageSlots` speed and `numStageSlots + 1` level destinations,
        including the fixed routes and a level route (for makeRoom). */
    static int routesNeeded (const std::vector<ModulationRule>& rules, int numStageSlots) noexcept;

    //==============================================================================
    /** Registers a destination under its type, replacing the entry of that type.
        Returns false (and registers nothing) when a new type finds no room. */
    bool addDestination (ModulationDestination* destination) noexcept;

    /** Registers the route list of its source (sources 2 and 3). False without room. */
    bool addSourceList (ModulationRouteList* list) noexcept;

    /** Appends a route {source, target, min, max}, not yet attached to its
        destination (routeNote attaches all routes after the last one). Returns
        false and adds nothing when source is 0 or outside 0 .. 228, when no
        destination of type target is registered, or when the routes are full. */
    bool addRoute (int source, int target, float min, float max) noexcept;

    /** Pushes a source value into this voice's routes of that source, in
        order, stopping at the first route that already holds it (see
        ModulationRouteList::pushInto). A NaN value changes nothing. */
    void setSourceValue (int source, float value) noexcept;

    //==============================================================================
    /** Rebuilds the routes of a note and computes every destination once.

        Call after the runners have taken their copies of the sound's envelopes
        (EnvelopeRunner::startNote). Speed rules carry base-2 logarithms of
        their factors (factors not above 0 count as 0.125) so that several
        rules on one stage multiply; level rules and other targets keep their
        values; stage rules expand over their indices (all existing stages when
        empty) and stop at the first stage without a destination. Random values
        are drawn from `random`: one per route of source 12, in route order,
        then one for the voice (source 11). Last, the level destinations of the
        runners in `levelBaseOrder` (volume, filter, modulation; null entries
        skipped) take their stages' targets as base.

        @param sourceValues  the generator's table of numSources values */
    void routeNote (const NoteConfiguration& configuration, const float* sourceValues,
                    SharedRandom& random, const std::array<EnvelopeRunner*, 3>& levelBaseOrder) noexcept;

    //==============================================================================
    /** The routes of the current note, in the order they were added; pointers
        into it stay valid until the next routeNote(). */
    std::vector<ModulationRoute> routes;

    /** The engine's lookups (the destinations and route lists are not owned). */
    ModulationTables tables;

private:
    struct Room
    {
        std::vector<ModulationRoute> routes;
        std::vector<ModulationRoute*> routePointers;
        ModulationTables tables;
    };

    static void reserveRoom (Room& room, int numRoutes, int numDestinations, int numSourceLists);
    void adoptRoom() noexcept;
    void swapStorage (Room& room) noexcept;
    void addRulesRoutes (const std::vector<ModulationRule>& rules) noexcept;
    void addFixedRoute (const ModulationRoute& route) noexcept;
    void attachRoutes() noexcept;

    // Destinations' and source lists' route runs point into this pool; its
    // size is twice the route capacity (one run per destination, one per list).
    std::vector<ModulationRoute*> routePointers;

    RoomHandOver<Room> roomHandOver;
    int offeredRoutes = 0, offeredDestinations = 0; // message thread's record of the rooms offered

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationEngine)
};
} // namespace murl
