#pragma once

#include "platform/AAXClientExtensions.h"

namespace murl
{
/** The product's AAX plug-in identifiers, one per supported main-bus layout:
    "jcaa" mono to mono, "jcab" mono to stereo, "jcac" stereo to stereo for
    native processing and "jyaa", "jyab", "jyac" for AudioSuite; 0 for every
    other layout. Holds no data; any thread. */
class wbx5AAXClientExtension final : public AAXClientExtensions
{
public:
    juce::int32 getPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                             const juce::AudioChannelSet& mainOutputLayout,
                                             bool idForAudioSuite) const override;
};
} // namespace murl
