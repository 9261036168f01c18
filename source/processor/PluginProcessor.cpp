#include "PluginProcessor.h"

#include "DataFolder.h"
#include "platform/HostEnvironment.h"
#include "state/Identifiers.h"
#include "state/ReferenceTuning.h"

#include <cmath>

namespace murl
{
namespace
{
    constexpr double hostGestureTimeout = 0.1; // seconds of tick time without a reported change

    int channelsOfFirstBus (const juce::AudioProcessor& processor, bool isInput)
    {
        const auto* bus = processor.getBus (isInput, 0);
        return bus != nullptr ? bus->getNumberOfChannels() : 0;
    }

    juce::File fileNamedBy (const juce::ValueTree& command)
    {
        const auto path = command[ids::filepath].toString();
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }
} // namespace

//==============================================================================
PluginProcessor::PluginProcessor (int numHostParamSlots)
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    rootTree = juce::ValueTree (ids::plugindata);
    rootTree.addListener (this);

    guiEventsTree = juce::ValueTree (ids::guievents);
    rootTree.appendChild (guiEventsTree, nullptr);

    paramsTree = juce::ValueTree (ids::params);
    rootTree.appendChild (paramsTree, nullptr);
    paramsTree.setProperty (ids::wrappertype, getWrapperTypeCode(), nullptr);
    paramsTree.setProperty (ids::presetdesc, juce::String(), nullptr);

    globalParamsTree = juce::ValueTree (ids::globalparams);
    rootTree.appendChild (globalParamsTree, nullptr);
    globalSettings = std::make_unique<GlobalSettings> (rootTree);
    writeMissingGlobalDefaults();
    applyTuningSetting();

    const auto numSlots = juce::jmax (0, numHostParamSlots);
    hostChanges.openGestures.reserve ((size_t) juce::jmax (32, numSlots));
    hostChanges.collected.reserve ((size_t) numSlots);
    hostParams.reserve ((size_t) numSlots);

    for (int i = 0; i < numSlots; ++i)
    {
        auto slot = std::make_unique<HostParam> (i);
        hostParams.push_back (slot.get());
        addParameter (slot.release());
    }

    applyGuiRateSetting();
}

PluginProcessor::~PluginProcessor()
{
    stopTimer();
    asyncHostChangeWriter.cancelPendingUpdate();
    endAllHostGestures();
    rootTree.removeListener (this);
}

void PluginProcessor::writeMissingGlobalDefaults()
{
    const std::pair<const juce::Identifier&, juce::var> defaults[] {
        { ids::tooltips, true },
        { ids::cycleallpresets, false },
        { ids::guiscale, 125.0 },
        { ids::tuning, 440.0 },
        { ids::guicolorscheme, "Bright" },
        { ids::guirate, 30.0 },
    };

    // The settings mirror already listens, so each default also lands in the file.
    for (const auto& [property, value] : defaults)
        if (! globalParamsTree.hasProperty (property))
            globalParamsTree.setProperty (property, value, nullptr);
}

//==============================================================================
const juce::String PluginProcessor::getName() const
{
    return JucePlugin_Name;
}

int PluginProcessor::getWrapperTypeCode() const
{
    return (int) HostEnvironment::get().getWrapperType (*this);
}

int PluginProcessor::getNumPrograms()
{
    return HostEnvironment::get().getWrapperType (*this) == wrapperType_AudioUnit ? 0 : 1;
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (maximumExpectedSamplesPerBlock > maxChunkSize)
    {
        preparedBlockSize = maxChunkSize;
        chunkMidi.ensureSize (maxChunkSize);
        prepareToPlay (sampleRate, maxChunkSize);
        return;
    }

    preparedBlockSize = maximumExpectedSamplesPerBlock;

    paramsTree.setProperty (ids::samplerate, sampleRate, nullptr);
    paramsTree.setProperty (ids::wrappertype, getWrapperTypeCode(), nullptr);
    paramsTree.setProperty (ids::numinch, channelsOfFirstBus (*this, true), nullptr);
    paramsTree.setProperty (ids::numoutch, channelsOfFirstBus (*this, false), nullptr);

    prepareAudio (sampleRate, maximumExpectedSamplesPerBlock);
}

void PluginProcessor::prepareAudio (double, int) {}

juce::int32 PluginProcessor::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                             const juce::AudioChannelSet& mainOutputLayout,
                                                             bool idForAudioSuite) const
{
    return getAAXClientExtensions().getPluginIDForMainBusConfig (mainInputLayout, mainOutputLayout, idForAudioSuite);
}

juce::int32 PluginProcessor::getPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                          const juce::AudioChannelSet& mainOutputLayout,
                                                          bool idForAudioSuite) const
{
    return juce::AudioProcessor::getAAXPluginIDForMainBusConfig (mainInputLayout, mainOutputLayout, idForAudioSuite);
}

//============================================================================== settings
void PluginProcessor::applyTuningSetting()
{
    // Limited before the conversion to single precision, so that huge values
    // stay in float range; NaN passes on and becomes the lowest tuning.
    const auto asNumber = static_cast<double> (globalParamsTree[ids::tuning]);
    ReferenceTuning::set (static_cast<float> (juce::jlimit ((double) ReferenceTuning::lowestFrequency,
                                                            (double) ReferenceTuning::highestFrequency,
                                                            asNumber)));
}

void PluginProcessor::applyGuiRateSetting()
{
    const auto asNumber = static_cast<double> (globalParamsTree[ids::guirate]);
    const auto rate = std::isnan (asNumber) ? 1.0f
                                            : static_cast<float> (juce::jlimit (1.0, 250.0, asNumber));
    startTimer (static_cast<int> (1000.0f / rate));
}

void PluginProcessor::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (node == globalParamsTree)
    {
        if (property == ids::tuning)
            applyTuningSetting();
        else if (property == ids::guirate)
            applyGuiRateSetting();
    }
    else if (node == paramsTree)
    {
        if (property == ids::progname)
            programChanged.store (true, std::memory_order_relaxed);
        else if (property == ids::editorsopen)
            numOpenEditors.store (static_cast<int> (node[property]), std::memory_order_relaxed);
    }
}

//============================================================================== timer
void PluginProcessor::timerCallback()
{
    timerTick();
    runningTime.store (runningTime.load (std::memory_order_relaxed) + getTimerInterval() * 0.001,
                       std::memory_order_relaxed);
}

void PluginProcessor::timerTick()
{
    if (presetLoading.load (std::memory_order_acquire))
        return;

    pushHostParameterChangesToPluginData (false);
    endOverdueHostGestures();

    if (programChanged.exchange (false, std::memory_order_relaxed))
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

//============================================================================== host parameters
HostParam* PluginProcessor::getHostParam (int slotIndex) const noexcept
{
    return juce::isPositiveAndBelow (slotIndex, getNumHostParams()) ? hostParams[(size_t) slotIndex] : nullptr;
}

HostParam* PluginProcessor::bindHostParam (const juce::ValueTree& node, const juce::Identifier& property,
                                           const ParameterRange* range, const juce::String& name,
                                           const juce::String& shortName, int slotIndex)
{
    auto* slot = getHostParam (slotIndex);

    if (slot == nullptr)
        return nullptr;

    slot->bind (*this, node, property, range, name, shortName);

    const auto& environment = HostEnvironment::get();
    const auto wrapper = environment.getWrapperType (*this);

    if (wrapper == wrapperType_AAX
        || (wrapper == wrapperType_VST3 && environment.getHostType() != juce::PluginHostType::JUCEPluginHost))
        sendParameterValueToHost (slotIndex, slot->getValue());

    return slot;
}

void PluginProcessor::sendParameterValueToHost (int slotIndex, float normalisedValue)
{
    auto* slot = getHostParam (slotIndex);

    if (slot == nullptr)
        return;

    if (initState.isValid() && ! presetLoading.load (std::memory_order_acquire))
    {
        {
            const juce::ScopedLock lock (hostChanges.openGesturesLock);

            if (hostChanges.openGestures.insert (slotIndex).second)
                slot->beginChangeGesture();
        }

        lastHostChangeTime.store (runningTime.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }

    slot->sendValueChangedMessageToListeners (normalisedValue);
}

void PluginProcessor::pushHostParameterChangesToPluginData (bool asynchronous)
{
    if (hostChanges.collecting.exchange (true, std::memory_order_acquire))
        return;

    for (auto* slot : hostParams)
        if (slot->takePendingHostChange())
            hostChanges.collected.push_back (slot); // never allocates: reserved for every slot

    if (hostChanges.collected.empty())
    {
        hostChanges.collecting.store (false, std::memory_order_release);
        return;
    }

    if (asynchronous)
        asyncHostChangeWriter.triggerAsyncUpdate();
    else
        writeCollectedHostChanges();
}

void PluginProcessor::writeCollectedHostChanges()
{
    for (auto* slot : hostChanges.collected)
        slot->writeHostValueToTree();

    hostChanges.collected.clear();
    hostChanges.collecting.store (false, std::memory_order_release);
}

void PluginProcessor::endOverdueHostGestures()
{
    {
        const juce::ScopedLock lock (hostChanges.openGesturesLock);

        if (hostChanges.openGestures.empty())
            return;
    }

    if (HostEnvironment::get().isAnyMouseButtonDown())
        return;

    if (runningTime.load (std::memory_order_relaxed) - lastHostChangeTime.load (std::memory_order_relaxed)
            < hostGestureTimeout)
        return;

    endAllHostGestures();
}

void PluginProcessor::endAllHostGestures()
{
    for (;;)
    {
        const juce::ScopedLock lock (hostChanges.openGesturesLock);

        if (hostChanges.openGestures.empty())
            return;

        for (auto slotIndex : hostChanges.openGestures)
            if (auto* slot = getHostParam (slotIndex))
                slot->endChangeGesture();

        hostChanges.openGestures.clear();
    }
}

//============================================================================== editors and commands
void PluginProcessor::editorOpened()
{
    paramsTree.setProperty (ids::editorsopen, static_cast<int> (paramsTree[ids::editorsopen]) + 1, nullptr);
}

void PluginProcessor::editorClosed()
{
    paramsTree.setProperty (ids::editorsopen, static_cast<int> (paramsTree[ids::editorsopen]) - 1, nullptr);
}

void PluginProcessor::postGuiEvent (const juce::ValueTree& command)
{
    JUCE_ASSERT_MESSAGE_THREAD
    guiEventsTree.appendChild (command, nullptr);
}

void PluginProcessor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Only this instance's own channel runs commands; a node of the same name
    // elsewhere in the tree is plain data.
    if (parent != guiEventsTree)
        return;

    JUCE_ASSERT_MESSAGE_THREAD
    handleGuiCommand (child);
    parent.removeChild (child, nullptr);
}

void PluginProcessor::handleGuiCommand (const juce::ValueTree& command)
{
    if (! command.isValid())
        return;

    if (command.hasType (ids::exportprogram))
        writeProgramFile (fileNamedBy (command));
    else if (command.hasType (ids::loadprogram))
        loadProgramFile (fileNamedBy (command));
}

//============================================================================== presets
juce::ValueTree PluginProcessor::copyOfStateWithoutCommands() const
{
    // Taken while a command runs, the copy would otherwise hold that command's
    // node, which would run again if the copy were ever laid over the live tree.
    auto copy = rootTree.createCopy();
    copy.getChildWithName (ids::guievents).removeAllChildren (nullptr);
    return copy;
}

juce::File PluginProcessor::getInitPresetFile()
{
    const auto presetFolder = getPresetFolder();
    return presetFolder == juce::File() ? juce::File()
                                        : presetFolder.getChildFile (juce::String ("Init.") + presetFileExtension);
}

void PluginProcessor::writeProgramFile (const juce::File& file)
{
    if (file == juce::File())
        return;

    juce::MemoryBlock state;
    getStateInformation (state);

    // Written beside the target and moved over it, so a failed write never
    // leaves a truncated preset behind.
    juce::TemporaryFile temporary (file);

    if (! temporary.getFile().replaceWithData (state.getData(), state.getSize())
        || ! temporary.overwriteTargetFileWithTemporary())
        return;

    // juce::File compares names the way the platform's file system does.
    if (file == getInitPresetFile())
        initState = copyOfStateWithoutCommands();
}
} // namespace murl
