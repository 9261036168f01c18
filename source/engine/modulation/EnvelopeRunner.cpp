/*
 * Starts and releases a voice's envelope and lets it grow without allocating on the audio thread.
 * makeRoom builds larger stage and destination storage on the message thread and offers it;
 * startNote takes it through adoptRoom before it copies the envelope. That swap moves the
 * destinations, so destinationsMoved stays set until registerDestinations has given the engine the
 * new addresses. applyLevelBases reads the copied stages, so it must follow startNote.
 */
#include "EnvelopeRunner.h"

#include "ModulationEngine.h"

#include <algorithm>

namespace murl
{
namespace
{
constexpr int minimumSlots = 4;
constexpr int minimumStageCapacity = 16; // what a new MultiStageBezEnv reserves
// A new runner's four level destinations cover envelopes of three stages.
constexpr int stagesCoveredAtConstruction = minimumSlots - 1;
} // namespace

EnvelopeRunner::EnvelopeRunner (int speedTypeBase, int levelTypeBase)
    : speedBase (speedTypeBase), levelBase (levelTypeBase), offeredStages (stagesCoveredAtConstruction)
{
    fillDestinations (timeDests, speedBase, minimumSlots);
    fillDestinations (levelDests, levelBase, minimumSlots);
}

void EnvelopeRunner::fillDestinations (std::vector<ModulationDestination>& list, int typeBase, int count)
{
    list.reserve ((std::size_t) count);

    // The type follows from the index: base 10 and count 4 give types 10, 11, 12 and 13.
    while ((int) list.size() < count)
        list.emplace_back (typeBase + (int) list.size());
}

int EnvelopeRunner::speedSlotsFor (int numStages) noexcept
{
    return std::max (minimumSlots, numStages);
}

int EnvelopeRunner::levelSlotsFor (int numStages) noexcept
{
    // Three stages still fit the minimum of 4; five stages take 6 level slots but only 5 speed
    // slots.
    return std::max (minimumSlots, numStages + 1);
}

//==============================================================================
void EnvelopeRunner::makeRoom (int numStages)
{
    if (numStages <= offeredStages)
    {
        collectGarbage();
        return;
    }

    // Recorded at the offer, not at adoption, so asking again for the same count builds no second
    // room.
    offeredStages = numStages;

    auto room = std::make_unique<Room>();
    // `env` belongs to the audio thread: the room's size depends on numStages alone.
    room->stages.reserve ((std::size_t) std::max (numStages, minimumStageCapacity));
    fillDestinations (room->timeDests, speedBase, speedSlotsFor (numStages));
    fillDestinations (room->levelDests, levelBase, levelSlotsFor (numStages));
    roomHandOver.offer (std::move (room));
}

void EnvelopeRunner::adoptRoom() noexcept
{
    roomHandOver.adopt ([this] (Room& room)
    {
        // The modulated values carry over, as they do from note to note.
        const auto carryOver = [] (const std::vector<ModulationDestination>& from, std::vector<ModulationDestination>& to)
        {
            for (std::size_t i = 0; i < std::min (from.size(), to.size()); ++i)
            {
                to[i].rawValue = from[i].rawValue;
                to[i].value = from[i].value;
                to[i].base = from[i].base;
            }
        };

        carryOver (timeDests, room.timeDests);
        carryOver (levelDests, room.levelDests);
        // Swapping leaves the old storage in the room, so the audio thread frees nothing here.
        env.stages.swap (room.stages);
        timeDests.swap (room.timeDests);
        levelDests.swap (room.levelDests);
        destinationsMoved = true;
    });
}

//==============================================================================
void EnvelopeRunner::registerDestinations (ModulationEngine& engine) noexcept
{
    auto allRegistered = true;

    // The call stands left of &&, so the remaining destinations are still registered after one
    // fails.
    for (auto& d : timeDests)
        allRegistered = engine.addDestination (&d) && allRegistered;

    for (auto& d : levelDests)
        allRegistered = engine.addDestination (&d) && allRegistered;

    // Without room in the engine yet, try again at the next note.
    destinationsMoved = ! allRegistered;
}

void EnvelopeRunner::startNote (const MultiStageBezEnv& source, double sampleRate, bool keepLoop,
                                bool mayFollowPlaybackTime, double startTimeMs) noexcept
{
    adoptRoom();

    // Levels need one slot more than stages: lists of 4 and 4 allow min(4, 3) = 3 stages.
    const auto stagesWithDestinations = std::min ((int) timeDests.size(), (int) levelDests.size() - 1);
    env.copyWithinCapacity (source, stagesWithDestinations);
    env.setSampleRate (sampleRate);
    env.rate = 1.0;

    if (! keepLoop)
        env.loopStart = env.loopEnd = -1;

    if (! mayFollowPlaybackTime)
        env.followsPlaybackTime = false;

    env.seek (startTimeMs);
    // Lets value() read the stage the seek landed on even before the first step.
    stepStage = env.lastStage;
}

void EnvelopeRunner::applyLevelBases() noexcept
{
    const auto count = std::min (env.getNumStages(), (int) levelDests.size());

    for (int i = 0; i < count; ++i)
    {
        auto& destination = levelDests[(std::size_t) i];
        destination.base = static_cast<float> (env.stages[(std::size_t) i].target);
        destination.refresh();
    }
}

//==============================================================================
void EnvelopeRunner::release() noexcept
{
    if (! env.hasLoop())
        return;

    env.noteReleased = true;

    // With loopStart 1 and loopEnd 2, stage 2 repeats alone and release jumps straight to stage 3.
    // In other cases only noteReleased is set, and stepping leaves the loop later.
    const auto singleStageLoop = env.loopEnd == env.loopStart + 1;

    if (! singleStageLoop || env.currentStage != env.loopEnd)
        return;

    const auto next = env.loopEnd + 1;

    if (next < env.getNumStages())
    {
        env.currentStage = env.lastStage = next;
        // Clears the stage's progress so that it runs from its beginning.
        env.stages[(std::size_t) next].t = 0.0f;
        env.stages[(std::size_t) next].x = 0.0;
    }
    else
    {
        // Shape 1 makes value() give the last stage's full level, and stage -1 marks the envelope
        // as run out.
        env.value = 1.0f;
        env.currentStage = -1;
    }
}

bool EnvelopeRunner::hasEndedSilent() const noexcept
{
    if (env.currentStage >= 0 || env.stages.empty())
        return false;

    // The stored target decides, so modulation that lifts the last level does not change the
    // answer.
    const auto lastTarget = env.stages.back().target;
    return ! (lastTarget < 0.0 || lastTarget > 0.0);
}
} // namespace murl
