#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace murl
{
/** The AAX-specific answers a processor gives the AAX format layer.

    JUCE 7 asks the processor itself for these (through
    juce::AudioProcessor::getAAXPluginIDForMainBusConfig); keeping them behind
    one small interface lets a product hand the AAX identity to a member object
    instead of overriding processor functions, and lets the answers be tested
    without an AAX build.
*/
class AAXClientExtensions
{
public:
    virtual ~AAXClientExtensions() = default;

    /** The AAX plug-in identifier (a four-character code, most significant byte
        first) for one main-bus layout; idForAudioSuite selects the AudioSuite
        variant. 0 means the layout has no identifier. Any thread; must not
        allocate. */
    virtual juce::int32 getPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                     const juce::AudioChannelSet& mainOutputLayout,
                                                     bool idForAudioSuite) const = 0;
};
} // namespace murl
