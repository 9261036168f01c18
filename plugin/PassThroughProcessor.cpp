#include "PassThroughProcessor.h"

PassThroughProcessor::PassThroughProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

void PassThroughProcessor::prepareToPlay (double, int) {}

bool PassThroughProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto supported = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };
    return supported (in) && supported (out) && out.size() >= in.size();
}

void PassThroughProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A mono input feeding a stereo output: the extra channel holds whatever the
    // host left there, so it gets a copy of the last input channel.
    const auto numIn = getTotalNumInputChannels();
    if (numIn > 0)
        for (auto ch = numIn; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, buffer, numIn - 1, 0, buffer.getNumSamples());
}

void PassThroughProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void PassThroughProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);
    if (restored.hasType ("plugindata"))
        state = restored;
}
