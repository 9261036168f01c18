#include "processor/Drumvex3AudioProcessor.h"

#include "platform/SignalKit.h"

namespace
{
/** The module's start-up, run by the static initialisation while the host loads
    the module, on the loading thread, before any instance exists. It lives
    beside the factory hook because every plug-in format links this file; a
    static object in a file nothing refers to would be left out of the module. */
struct ModuleStartup
{
    ModuleStartup() noexcept { murl::startSignalKit(); }
};

const ModuleStartup moduleStartup;
} // namespace

// The single factory hook every plug-in format calls to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Drumvex3AudioProcessor();
}
