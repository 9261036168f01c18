/*
 * Answers the host queries from public fields, so a test changes what the code under test sees by
 * assigning a field, even between two calls.
 */
#pragma once

#include "platform/HostEnvironment.h"

namespace drumvex3::test
{
//==============================================================================
/** A host environment whose answers a test chooses. */
class FakeHostEnvironment final : public murl::HostEnvironment
{
public:
    juce::AudioProcessor::WrapperType wrapperType = juce::AudioProcessor::wrapperType_VST3;
    juce::PluginHostType::HostType hostType = juce::PluginHostType::UnknownHost;
    bool mouseButtonDown = false;

    // The processor passed in is ignored: every instance gets the same wrapper type.
    juce::AudioProcessor::WrapperType getWrapperType (const juce::AudioProcessor&) const override { return wrapperType; }
    juce::PluginHostType::HostType getHostType() const override                                 { return hostType; }
    bool isAnyMouseButtonDown() const override                                                  { return mouseButtonDown; }
};
} // namespace drumvex3::test
