#pragma once

#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "support/FakeHostEnvironment.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <vector>

namespace drumvex3::test
{
//==============================================================================
/** Stands in for the product processor: builds a small product node, binds
    three slots and records what the framework asks of it. */
class TestProduct final : public murl::PluginProcessor
{
public:
    static constexpr int numSlots = 19;
    static constexpr int thresholdSlot = 2, bypassSlot = 6, holdSlot = 7;

    TestProduct() : PluginProcessor (numSlots)
    {
        trigParams = juce::ValueTree (murl::ids::params);
        trigParams.setProperty (murl::ids::thresholdmin, -30.0, nullptr);
        trigParams.setProperty (murl::ids::holdtime, 50.0, nullptr);

        juce::ValueTree trig (murl::ids::trig);
        trig.appendChild (trigParams, nullptr);
        rootTree.appendChild (trig, nullptr);

        paramsTree.setProperty (murl::ids::bypass, false, nullptr);

        bindHostParam (trigParams, murl::ids::thresholdmin, &thresholdRange, "Threshold", "Thrshd", thresholdSlot);
        bindHostParam (paramsTree, murl::ids::bypass, &onOffRange, "Bypass", {}, bypassSlot);
        bindHostParam (trigParams, murl::ids::holdtime, &holdRange, "Holdtime", "HldTme", holdSlot);
        constructionFinished();
    }

    ~TestProduct() override { holdMessageThreadUntilDestroyed(); }

    /** Stands in for the Init step at the end of the real product's
        construction: from now on tree changes of bound properties open host
        gestures. */
    void finishInitialState()                       { initState = rootTree.createCopy(); }

    void setPresetLoading (bool isLoading)          { presetLoading = isLoading; }

    juce::ValueTree getTrigParams() const           { return trigParams; }
    juce::ValueTree getInitState() const            { return initState; }
    int getPreparedBlockSize() const noexcept       { return preparedBlockSize; }


    /** When set, the AAX identity comes from this object instead of the framework. */
    const murl::AAXClientExtensions* ownAAXExtension = nullptr;

    const murl::AAXClientExtensions& getAAXClientExtensions() const override
    {
        return ownAAXExtension != nullptr ? *ownAAXExtension : PluginProcessor::getAAXClientExtensions();
    }

    //==============================================================================
    murl::ParameterRange thresholdRange { { -60.0f, 0.0f }, "dB" };
    murl::ParameterRange holdRange { { 0.0f, 1000.0f }, "ms" };
    murl::ParameterRangeOnOff onOffRange;

    struct Prepared { double rate; int samples; };
    std::vector<Prepared> preparedCalls;
    juce::Array<juce::File> loadedPresetFiles;

    /** Runs instead of the framework's command handling when set; `fallBack`
        passes the command on to the framework. */
    std::function<void (const juce::ValueTree& command, std::function<void()> fallBack)> onGuiCommand;
    std::vector<juce::Identifier> commandsRun;

    /** The audio hook: counts its calls, records each block's length and MIDI
        event times and multiplies the signal by `wetGain`. */
    float wetGain = 1.0f;
    std::atomic<int> processAudioCalls { 0 };
    std::vector<int> blockLengths, midiTimes;   // reserved by the tests that read them
    int rampsFinished = 0;
    murl::HostPosition lastPosition;

    /** When set, every incoming state is refused as if it could not be upgraded. */
    bool refuseUpgrades = false;

    /** When set, preset loads run the framework's loading after being recorded. */
    bool loadPresetFilesForReal = false;

    using PluginProcessor::applyState;
    using PluginProcessor::initDefaultState;

    //==============================================================================
    void releaseResources() override {}
    double getTailLengthSeconds() const override                    { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override             { return nullptr; }
    bool hasEditor() const override                                 { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return hasBypassParameter ? getHostParam (bypassSlot) : nullptr; }

    /** When cleared, the product offers the host no bypass parameter. */
    bool hasBypassParameter = true;

protected:
    void prepareAudio (double sampleRate, int samplesPerBlock) override
    {
        PluginProcessor::prepareAudio (sampleRate, samplesPerBlock);
        preparedCalls.push_back ({ sampleRate, samplesPerBlock });
    }

    void loadProgramFile (const juce::File& file) override
    {
        loadedPresetFiles.add (file);
        if (loadPresetFilesForReal)
            PluginProcessor::loadProgramFile (file);
    }

    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        ++processAudioCalls;
        if (blockLengths.size() < blockLengths.capacity())
            blockLengths.push_back (buffer.getNumSamples());
        for (const auto event : midi)
            if (midiTimes.size() < midiTimes.capacity())
                midiTimes.push_back (event.samplePosition);
        getHostPosition (lastPosition);
        buffer.applyGain (wetGain);
    }

    void bypassRampFinished() override  { ++rampsFinished; }

    bool upgradeState (juce::ValueTree& state) override
    {
        return ! refuseUpgrades && PluginProcessor::upgradeState (state);
    }

    void handleGuiCommand (const juce::ValueTree& command) override
    {
        commandsRun.push_back (command.getType());

        if (onGuiCommand)
            onGuiCommand (command, [this, command] { PluginProcessor::handleGuiCommand (command); });
        else
            PluginProcessor::handleGuiCommand (command);
    }

private:
    juce::ValueTree trigParams;
};

//==============================================================================
/** Posts `command`, one that writes a file, while every file written takes
    only its first `bytesBeforeFull` bytes, as on a nearly full disk; returns
    what the command left on its node. */
inline murl::UserFileWrite postOntoAFullDisk (murl::PluginProcessor& processor, const juce::ValueTree& command,
                                              juce::int64 bytesBeforeFull)
{
    const murl::ScopedUserFileWriteFailure full (bytesBeforeFull, ENOSPC);
    processor.postGuiEvent (command);
    return murl::PluginProcessor::reportedWrite (command);
}

//==============================================================================
/** Asks a processor for one main input and one main output bus of these sets. */
inline bool setMainBusLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                              const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return processor.setBusesLayout (layout);
}

//==============================================================================
/** Records what a processor tells its host. */
class HostRecorder final : public juce::AudioProcessorListener
{
public:
    struct ValueReport { int slot; float value; };

    explicit HostRecorder (juce::AudioProcessor& p) : processor (p)  { processor.addListener (this); }
    ~HostRecorder() override                                         { processor.removeListener (this); }

    std::vector<ValueReport> values;
    std::vector<int> gestureBegins, gestureEnds;
    int programChangedReports = 0;

    void clear()
    {
        values.clear();
        gestureBegins.clear();
        gestureEnds.clear();
        programChangedReports = 0;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override  { values.push_back ({ index, value }); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override   { gestureBegins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override     { gestureEnds.push_back (index); }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChangedReports;
    }

private:
    juce::AudioProcessor& processor;
};

//==============================================================================
/** Records every property change under a node, with the value it took. */
class PropertyRecorder final : public juce::ValueTree::Listener
{
public:
    struct Change { juce::ValueTree node; juce::Identifier property; juce::var value; };

    explicit PropertyRecorder (juce::ValueTree nodeToWatch) : node (std::move (nodeToWatch))  { node.addListener (this); }
    ~PropertyRecorder() override                                                              { node.removeListener (this); }

    std::vector<Change> changes;

    int count (const juce::Identifier& property) const
    {
        return (int) std::count_if (changes.begin(), changes.end(), [&] (const Change& c) { return c.property == property; });
    }

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
    {
        changes.push_back ({ changed, property, changed[property] });
    }

private:
    juce::ValueTree node;
};

//==============================================================================
/** A fresh, empty home folder for each test, so the shared settings file and
    the data folder start from nothing and the real user's files stay untouched. */
class FreshHomeTest : public ::testing::Test
{
protected:
    TemporaryHome home;

    juce::File settingsFile() const
    {
        return home.getApplicationDataFolder().getChildFile ("Brumvale/Drumvex3/Drumvex3.settings");
    }

    /** Writes a settings file as a previous session would have left it. */
    void writeSettings (const std::map<juce::String, juce::String>& keysAndValues) const
    {
        juce::PropertiesFile file (settingsFile(), murl::GlobalSettings::getFileOptions());

        for (const auto& [key, value] : keysAndValues)
            file.setValue (key, value);

        ASSERT_TRUE (file.save());
    }

    /** The keys and values of the settings file on disk. */
    juce::StringPairArray readSettings() const
    {
        juce::PropertiesFile file (settingsFile(), murl::GlobalSettings::getFileOptions());
        return file.getAllProperties();
    }

    /** Lets asynchronous messages (settings broadcasts, posted writes) run. */
    static void pumpMessages (int milliseconds = 50)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
};
} // namespace drumvex3::test
