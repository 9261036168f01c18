#include "processor/Drumvex3AudioProcessor.h"

#include "state/Identifiers.h"

namespace ids = murl::ids;

void Drumvex3AudioProcessor::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    murl::PluginProcessor::valueTreePropertyChanged (node, property);

    if (node == samplerParams && property == ids::chokegroup)
        chokeMember->setGroup (static_cast<int> (node[property]));
}
