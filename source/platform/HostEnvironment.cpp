/*
 * Answers host queries from JUCE through one shared atomic pointer, which starts at the real
 * environment and is swapped by an override for its lifetime.
 */
#include "platform/HostEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace murl
{
namespace
{
    const HostEnvironment realEnvironment;
    std::atomic<const HostEnvironment*> currentEnvironment { &realEnvironment };
} // namespace

juce::AudioProcessor::WrapperType HostEnvironment::getWrapperType (const juce::AudioProcessor& processor) const
{
    return processor.wrapperType;
}

juce::PluginHostType::HostType HostEnvironment::getHostType() const
{
    return juce::PluginHostType().type;
}

bool HostEnvironment::isAnyMouseButtonDown() const
{
    return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
}

const HostEnvironment& HostEnvironment::get() noexcept
{
    return *currentEnvironment.load (std::memory_order_acquire);
}

// The exchange returns the environment it replaces, so an inner override remembers the outer
// one's.
HostEnvironment::ScopedOverride::ScopedOverride (const HostEnvironment& environment) noexcept
    : previous (currentEnvironment.exchange (&environment, std::memory_order_acq_rel))
{
}

// Overrides must end in reverse order of creation, or this would reinstate an environment whose
// override has already ended.
HostEnvironment::ScopedOverride::~ScopedOverride()
{
    currentEnvironment.store (previous, std::memory_order_release);
}
} // namespace murl
