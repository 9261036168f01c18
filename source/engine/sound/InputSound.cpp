/*
 * Sets up a live-input sound, whose const level route must be built in the initialiser list.
 */
#include "engine/sound/InputSound.h"

#include "engine/modulation/ModulationEngine.h"

namespace murl
{
InputSound::InputSound (int soundId)
    : TriggerSound (soundId),
      levelRoute (makeFixedRoute (ModulationEngine::levelAbsoluteUnscaled, ModulationEngine::gain, 60.0f, 0.0f))
{
}
} // namespace murl
