#pragma once

#include "ModulationDestination.h"
#include "platform/RoomHandOver.h"
#include "state/MultiStageBezEnv.h"

#include <memory>
#include <vector>

namespace murl
{
class ModulationEngine;

/** Runs one of a voice's envelopes (volume, modulation or filter) sample by
    sample, with its stage speeds and levels as modulation destinations.

    At note start the runner takes a copy of the sound's flattened envelope
    (startNote) and the engine routes the note (ModulationEngine::routeNote,
    which also sets the level bases). Per output sample a render kernel then
    calls step() with the speed of the sample and value() with its result:

        const auto speed = runner.stageSpeed();          // F[levelStage], before the step
        const auto shape = runner.step (onPlaybackTime ? double (inc * speed) : double (speed));
        const auto level = runner.value (shape);

    The modulation and filter envelopes instead step with the speed set after
    the previous sample (`runner.step (runner.env.rate)`), push the level into
    their route list, and then set `runner.env.rate` from stageSpeed() and the
    sample's playback increment; note start leaves `env.rate` at 1. step() is MultiStageBezEnv::advance()
    with the given speed; value() ramps from L[k - 1] to L[k], the modulated
    levels of the stage the step ran in.

    Destinations: `timeDests`[i] (type speedBase + i) gives F[i], the speed
    factor of stage i; `levelDests`[i] (type levelBase + i) gives L[i], the
    level of stage i. There are at least four of each and always at least as
    many as the envelope copy needs (stage count, stage count + 1); they live
    as long as the runner. Room for longer envelopes is prepared on the message
    thread (makeRoom) and taken at note start, so nothing here allocates on the
    audio thread.

    Audio thread, except construction, makeRoom() and collectGarbage().
*/
class EnvelopeRunner
{
public:
    /** A new flattened envelope (one stage at level 1) and four speed and
        four level destinations of types speedBase + 0..3 and levelBase + 0..3.
        Allocates. */
    EnvelopeRunner (int speedTypeBase, int levelTypeBase);

    //==============================================================================
    /** Message thread: makes sure a later startNote() can copy envelopes of
        `numStages` stages with their destinations (capacities only grow). */
    void makeRoom (int numStages);

    /** Message thread: frees storage the audio thread replaced. */
    void collectGarbage() { roomHandOver.collectGarbage(); }

    /** Speed destinations made for an envelope of `numStages` stages (at least 4). */
    static int speedSlotsFor (int numStages) noexcept;
    /** Level destinations made for an envelope of `numStages` stages (at least 4). */
    static int levelSlotsFor (int numStages) noexcept;
    /** All destinations of a runner with room for `numStages` stages; three
        runners' worth plus the voice's own go into ModulationEngine::makeRoom. */
    static int destinationsFor (int numStages) noexcept { return speedSlotsFor (numStages) + levelSlotsFor (numStages); }

    //==============================================================================
    /** Registers every destination in the engine (at voice construction; the
        engine calls it again at note start after the runner took a larger room). */
    void registerDestinations (ModulationEngine& engine) noexcept;

    /** True when the destinations moved to new storage (or did not all find
        room in the engine) since they were last registered. */
    bool needsRegistration() const noexcept { return destinationsMoved; }

    /** Note start, before ModulationEngine::routeNote(): takes offered room,
        copies `source` into `env` (all fields), sets its sample rate (the
        stages' increments follow), drops the loop unless `keepLoop`, clears
        `followsPlaybackTime` unless `mayFollowPlaybackTime`, and positions the
        envelope at `startTimeMs` (MultiStageBezEnv::seek). When no room for
        all of `source`'s stages could be taken yet, only the stages that fit
        are copied. */
    void startNote (const MultiStageBezEnv& source, double sampleRate, bool keepLoop,
                    bool mayFollowPlaybackTime, double startTimeMs) noexcept;

    /** Note start, after the routes are made (ModulationEngine::routeNote calls
        it): every stage's level destination takes the stage's target as its
        base and converts again. */
    void applyLevelBases() noexcept;

    //==============================================================================
    /** F[levelStage]: the speed factor of the running (or last run) stage. */
    float stageSpeed() const noexcept { return timeDests[(std::size_t) env.lastStage].value; }

    /** One sample: runs the running stage at `speed` (stored in `env.rate`)
        and moves on at its end, following loops and release. Returns the shape
        value; after the end, 1 and nothing moves. */
    float step (double speed) noexcept
    {
        stepStage = env.lastStage;
        env.rate = speed;
        return env.advance();
    }

    /** The level for the shape value of the last step: L[k] for k <= 0, else
        (L[k] - L[k-1]) * shape + L[k-1], with k the level stage before that step. */
    float value (float shape) const noexcept
    {
        const auto k = (std::size_t) stepStage;
        const auto own = levelDests[k].value;

        if (stepStage <= 0)
            return own;

        const auto previous = levelDests[k - 1].value;
        return (own - previous) * shape + previous;
    }

    /** The release of a volume envelope at a hit's end: with a loop, the loop is
        left at its end; a running single-stage loop is left at once. Nothing
        without a loop. */
    void release() noexcept;

    /** True when the envelope has run out and its last stage's stored target is
        0 (NaN counts as 0): the voice is finished. False without stages. */
    bool hasEndedSilent() const noexcept;

    //==============================================================================
    MultiStageBezEnv env;                          /**< the voice's copy of the sound's envelope, with its run state */
    std::vector<ModulationDestination> timeDests;  /**< speed destinations, one per stage (at least 4) */
    std::vector<ModulationDestination> levelDests; /**< level destinations, stage count + 1 (at least 4) */

private:
    struct Room
    {
        MultiStageBezEnv::StageArray stages;
        std::vector<ModulationDestination> timeDests, levelDests;
    };

    void adoptRoom() noexcept;
    static void fillDestinations (std::vector<ModulationDestination>& list, int typeBase, int count);

    int speedBase, levelBase;
    int stepStage = 0;                // level stage before the last step, read by value()
    bool destinationsMoved = false;   // storage changed since the last registration
    int offeredStages = 0;            // message thread's record of the rooms offered
    RoomHandOver<Room> roomHandOver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeRunner)
};
} // namespace murl
