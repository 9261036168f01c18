#include "processor/Drumvex3AudioProcessor.h"

void Drumvex3AudioProcessor::timerTick()
{
    murl::PluginProcessor::timerTick();

    // Sounds, snapshots and voice storage the audio thread let go of are freed here.
    generator->collectGarbage();
}
