#include "PassThroughProcessor.h"

// The single factory hook every plug-in format calls to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PassThroughProcessor();
}
