#pragma once

#include "ModulationRouteList.h"

namespace murl
{
/** The levels a route list is pushed over one render call, one per sample. */
struct RouteLevelRun
{
    ModulationRouteList* list = nullptr;
    const float* levels = nullptr;
};

/** Pushes whole runs of route-list levels at once, for a render call in which
    those lists are the only sources that move.

    Pushing sample by sample (every run's level of sample 0 in run order, then
    sample 1, ...) chains each sample's conversions behind the previous
    sample's. Here each destination's raw sums and their conversions run
    through the call one destination at a time, as independent steps, and
    every value is the one the sample-by-sample pushes leave: the same
    single-precision sums in route order, the same conversion, a destination
    converting only when its sum changed.

    Audio thread; allocates nothing. */
struct RouteLevelRuns
{
    /** Writes into curves[k][i] the value destinations[k] holds after
        sample i's pushes of `runs`, for i < numSamples, and leaves routes and
        destinations as those pushes would. Every route of the runs must feed
        one of `destinations`.

        Returns false and changes nothing where the results could differ from
        sample-by-sample pushes: a NaN level or route value (a push of NaN
        changes nothing, a route holding NaN takes no value), a route of the
        runs feeding another destination, or levels, bounds or outputs so
        large that an output or a partial sum could overflow (the pushes would
        then skip the NaN of a sum between the runs, which is not followed). */
    static bool follow (const RouteLevelRun* runs, int numRuns, ModulationDestination* const* destinations,
                        float* const* curves, int numDestinations, int numSamples) noexcept
    {
        if (! canFollow (runs, numRuns, destinations, numDestinations, numSamples))
            return false;

        for (int k = 0; k < numDestinations; ++k)
            followDestination (*destinations[k], runs, numRuns, curves[k], numSamples);

        if (numSamples > 0)
            for (int r = 0; r < numRuns; ++r)
                takeLastLevel (*runs[r].list, runs[r].levels[numSamples - 1]);

        return true;
    }

private:
    // Far beyond any envelope level and any rule's bounds, yet no output of
    // such values, nor a sum of a voice's routes of them, overflows a float.
    static constexpr float largestLevel = 1.0e6f, largestBound = 1.0e20f;

    static bool isModest (float x, float limit) noexcept { return x >= -limit && x <= limit; }

    static bool canFollow (const RouteLevelRun* runs, int numRuns, ModulationDestination* const* destinations,
                           int numDestinations, int numSamples) noexcept
    {
        for (int r = 0; r < numRuns; ++r)
        {
            auto modest = true;
            for (int i = 0; i < numSamples; ++i)
                modest = modest && isModest (runs[r].levels[i], largestLevel);
            if (! modest)
                return false;

            for (const auto* route : runs[r].list->routes)
            {
                if (route->sourceValue != route->sourceValue)
                    return false;

                auto fedHere = false;
                for (int k = 0; k < numDestinations; ++k)
                    fedHere = fedHere || route->destination == destinations[k];
                if (! fedHere)
                    return false;
            }
        }

        for (int k = 0; k < numDestinations; ++k)
            for (const auto* route : destinations[k]->routes)
                if (! (isModest (route->min, largestBound) && isModest (route->max, largestBound)
                       && isModest (route->output, largestBound)))
                    return false;

        return true;
    }

    static const float* levelsOf (const ModulationRoute& route, const RouteLevelRun* runs, int numRuns) noexcept
    {
        for (int r = 0; r < numRuns; ++r)
            if (route.sourceList == runs[r].list)
                return runs[r].levels;
        return nullptr;
    }

    static void followDestination (ModulationDestination& destination, const RouteLevelRun* runs, int numRuns,
                                   float* curve, int numSamples) noexcept
    {
        // The raw sums first, route by route in route order, as update() adds them.
        auto moves = false;
        auto first = true;
        for (const auto* route : destination.routes)
        {
            const auto* levels = levelsOf (*route, runs, numRuns);
            moves = moves || levels != nullptr;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto output = levels != nullptr ? route->outputFor (levels[i]) : route->output;
                curve[i] = first ? output : curve[i] + output;
            }
            first = false;
        }

        if (! moves)
        {
            for (int i = 0; i < numSamples; ++i)
                curve[i] = destination.value;
            return;
        }

        // Then the conversions, of the sums that changed (setRawValue's rule).
        auto raw = destination.rawValue;
        auto value = destination.value;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto sum = curve[i];
            if (sum < raw || sum > raw)
            {
                raw = sum;
                value = destination.valueFor (sum);
            }
            curve[i] = value;
        }
        destination.rawValue = raw;
        destination.value = value;
    }

    // A list's routes after pushes that ended with `level`: all hold it.
    static void takeLastLevel (ModulationRouteList& list, float level) noexcept
    {
        for (auto* route : list.routes)
            ModulationRouteList::holdValue (*route, level);
    }
};
} // namespace murl
