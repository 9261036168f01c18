/*
 * Hands copies of the draft shape to the render side: at once, or, while a ScopedBatch is open,
 * once when the outermost batch closes with a change pending.
 */
#include "engine/TriggerSound.h"

namespace murl
{
TriggerSound::TriggerSound (int soundId) : id (soundId)
{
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
    shapes.publish (new Shape (draft));
}

void TriggerSound::collectGarbage()
{
    shapes.collectGarbage();
}

TriggerSound::ScopedBatch::~ScopedBatch()
{
    if (--sound.batchDepth == 0 && sound.shapeChanged)
        sound.publishShape();
}
} // namespace murl
