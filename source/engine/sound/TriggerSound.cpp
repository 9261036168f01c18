/*
 * Turns edits of a layer's draft shape into immutable snapshots that the audio thread can read.
 * The room keeper, when set, is told of a new shape or filter kind first; only then does the
 * change become visible. While a batch is open, publishing is merely noted, and the last batch to
 * end does it once.
 */
#include "engine/sound/TriggerSound.h"

#include "engine/modulation/ModulationEngine.h"

namespace murl
{
ModulationRoute TriggerSound::makeFixedRoute (int source, int target, float min, float max) noexcept
{
    ModulationRoute route;
    route.source = source;
    route.target = target;
    route.min = min;
    route.max = max;
    return route;
}

TriggerSound::Shape::Shape()
{
    using Engine = ModulationEngine;
    // Only routes with a nonzero min or max reach a voice, so those at 0 and 0 stay silent until
    // edited.
    fixedRoutes[levelRoute] = makeFixedRoute (Engine::levelAbsolute, Engine::gain, -120.0f, 0.0f);
    fixedRoutes[pitchRoute] = makeFixedRoute (Engine::levelRelative, Engine::pitch, 0.0f, 0.0f);
    fixedRoutes[randomPitchRoute] = makeFixedRoute (Engine::randomPerEvent, Engine::pitch, 0.0f, 0.0f);
    fixedRoutes[filterRoute] = makeFixedRoute (Engine::levelRelative, Engine::filterCutoff, 0.0f, 0.0f);
    fixedRoutes[randomFilterRoute] = makeFixedRoute (Engine::randomPerEvent, Engine::filterCutoff, 0.0f, 0.0f);
    fixedRoutes[filterEnvelopeRoute] = makeFixedRoute (Engine::filterEnvelope, Engine::filterCutoff, 0.0f, 1.0f);
    fixedRoutes[modEnvelopeRoute] = makeFixedRoute (Engine::modulationEnvelope, Engine::pitch, 0.0f, 1.0f);
}

TriggerSound::TriggerSound (int soundId) : id (soundId)
{
    // Gives getShape() a snapshot to dereference before any edit.
    shapes.publish (new Shape (draft));
}

TriggerSound::~TriggerSound() = default;

void TriggerSound::publishShape()
{
    if (batchDepth > 0)
    {
        shapeChanged = true;
        return;
    }

    shapeChanged = false;
    if (roomKeeper != nullptr)
        roomKeeper->makeRoomFor (draft);
    shapes.publish (new Shape (draft));
}

void TriggerSound::setFilterType (int type)
{
    if (roomKeeper != nullptr)
        roomKeeper->makeRoomForFilter (type);
    // Release: a note start that reads the kind finds the room offered before it.
    filterType.store (type, std::memory_order_release);
}

void TriggerSound::collectGarbage()
{
    shapes.collectGarbage();
}

TriggerSound::ScopedBatch::~ScopedBatch()
{
    // Depth going from 2 to 1 publishes nothing. At 0 publishShape() no longer defers, so the
    // noted change goes out.
    if (--sound.batchDepth == 0 && sound.shapeChanged)
        sound.publishShape();
}
} // namespace murl
