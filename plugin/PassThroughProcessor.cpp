/*
 * Sets up a processor for mono or stereo buses and builds a fixed-size editor that it hands over
 * to a scalable wrapper.
 */
#include "PassThroughProcessor.h"

#include "gui/foundation/PluginEditor.h"
#include "gui/foundation/ScalablePluginEditor.h"

PassThroughProcessor::PassThroughProcessor() : murl::PluginProcessor (0)
{
    initDefaultState();
}

bool PassThroughProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto supported = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };
    // Mono to mono, mono to stereo and stereo to stereo pass; stereo to mono fails because 1 >= 2
    // is false, and a disabled bus matches neither set.
    return supported (in) && supported (out) && out.size() >= in.size();
}

juce::AudioProcessorEditor* PassThroughProcessor::createEditor()
{
    auto mainEditor = std::make_unique<murl::PluginEditor> (*this);
    mainEditor->setSize (editorWidth, editorHeight);
    return new murl::ScalablePluginEditor (*this, std::move (mainEditor));
}
