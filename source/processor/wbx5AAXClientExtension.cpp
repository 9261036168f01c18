/*
 * Turns a main-bus channel layout into a four-character AAX identifier, packed into an integer at
 * compile time. A lookup walks the table from the top and needs a row to match both the input and
 * the output set; a layout without a row falls through to 0.
 */
#include "processor/wbx5AAXClientExtension.h"

namespace murl
{
namespace
{
    constexpr juce::int32 fourCharCode (const char (&code)[5]) noexcept
    {
        // Going through unsigned char keeps a negative char from spilling sign bits into the
        // higher bytes; "jcaa" gives 0x6a636161.
        return (juce::int32) (((juce::uint32) (unsigned char) code[0] << 24) | ((juce::uint32) (unsigned char) code[1] << 16)
                              | ((juce::uint32) (unsigned char) code[2] << 8) | (juce::uint32) (unsigned char) code[3]);
    }

    struct LayoutIds
    {
        int inputChannels, outputChannels;
        juce::int32 native, audioSuite;
    };

    constexpr LayoutIds layoutIds[] {
        { 1, 1, fourCharCode ("jcaa"), fourCharCode ("jyaa") },
        { 1, 2, fourCharCode ("jcab"), fourCharCode ("jyab") },
        { 2, 2, fourCharCode ("jcac"), fourCharCode ("jyac") },
    };

    bool isLayout (const juce::AudioChannelSet& set, int numChannels)
    {
        // Any count but 1 is taken as stereo, so a table row must hold 1 or 2.
        return set == (numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    }
} // namespace

juce::int32 wbx5AAXClientExtension::getPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                                 const juce::AudioChannelSet& mainOutputLayout,
                                                                 bool idForAudioSuite) const
{
    for (const auto& row : layoutIds)
        if (isLayout (mainInputLayout, row.inputChannels) && isLayout (mainOutputLayout, row.outputChannels))
            return idForAudioSuite ? row.audioSuite : row.native;

    return 0;
}
} // namespace murl
