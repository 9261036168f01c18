/*
 * Owns the state tree and moves values between it, the host, preset files and the shared settings.
 * Audio enters at processBlock, is cut into chunks no longer than the prepared size and goes
 * through the bypass crossfade to processAudio, an empty hook here. Host parameter changes wait in
 * the slots until a timer tick, a save or a load writes them into the tree; tree changes travel
 * back through sendParameterValueToHost. The constructor leaves the message thread held, so
 * constructionFinished has to follow: it starts the timer and lets the thread go.
 */
#include "processor/PluginProcessor.h"

#include "processor/DataFolder.h"
#include "processor/PresetFiles.h"
#include "processor/StateStream.h"
#include "platform/HostEnvironment.h"
#include "platform/UntrustedFiles.h"
#include "state/Identifiers.h"
#include "state/ranges/ReferenceTuning.h"
#include "state/TreeHelpers.h"

#include <cmath>

namespace murl
{
namespace
{
    constexpr double hostGestureTimeout = 0.1; // seconds of tick time without a reported change

    // Children that only exist while an instance runs; a saved state never holds them.
    const juce::Identifier valranges { "valranges" }, stringtables { "stringtables" };

    // What every saved state is stamped with.
    constexpr const char* stateMagic = "Drumvex3";
    constexpr const char* stateVersion = "3.5.1";

    // Does nothing when no child has the type: the lookup then yields an invalid tree, which is
    // not among the children.
    void removeFirstChildOfType (juce::ValueTree& tree, const juce::Identifier& type)
    {
        tree.removeChild (tree.getChildWithName (type), nullptr);
    }

    /** Sets a flag for as long as it lives. */
    struct ScopedFlag
    {
        explicit ScopedFlag (std::atomic<bool>& f) : flag (f) { flag.store (true, std::memory_order_release); }
        ~ScopedFlag() { flag.store (false, std::memory_order_release); }
        std::atomic<bool>& flag;
    };

    // A processor without a bus on that side counts as having 0 channels.
    int channelsOfFirstBus (const juce::AudioProcessor& processor, bool isInput)
    {
        const auto* bus = processor.getBus (isInput, 0);
        return bus != nullptr ? bus->getNumberOfChannels() : 0;
    }
} // namespace

//==============================================================================
PluginProcessor::PluginProcessor (int numHostParamSlots)
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Once the settings mirror listens, the message thread may copy a setting
    // broadcast into the tree: it must wait until the instance is built.
    messageThreadHold.emplace();

    rootTree = juce::ValueTree (ids::plugindata);
    // This one listener hears changes anywhere below the root, which is why the handlers compare
    // the node first.
    rootTree.addListener (this);

    guiEventsTree = juce::ValueTree (ids::guievents);
    rootTree.appendChild (guiEventsTree, nullptr);

    paramsTree = juce::ValueTree (ids::params);
    rootTree.appendChild (paramsTree, nullptr);
    paramsTree.setProperty (ids::presetdesc, juce::String(), nullptr);
    // The set-up a prepare finds is written here first, so that writing it
    // later changes values in place: a host thread preparing meanwhile reads
    // the same node's other properties.
    writePreparedSetUp();

    globalParamsTree = juce::ValueTree (ids::globalparams);
    rootTree.appendChild (globalParamsTree, nullptr);
    // The node must already hang under the root, because GlobalSettings looks it up there by type.
    // It copies the file's values in at once, so the defaults written next fill just the settings
    // that are still absent.
    globalSettings = std::make_unique<GlobalSettings> (rootTree);
    writeMissingGlobalDefaults();
    applyTuningSetting();

    const auto numSlots = juce::jmax (0, numHostParamSlots);
    // Leaves room for each slot to have its gesture open at the same time.
    hostChanges.openGestures.reserve ((size_t) juce::jmax (32, numSlots));
    hostParams.reserve ((size_t) numSlots);

    for (int i = 0; i < numSlots; ++i)
    {
        auto slot = std::make_unique<HostParam> (i);
        // addParameter takes ownership, so the list keeps a plain pointer. Slots are added in
        // order, which makes the slot index the host index too.
        hostParams.push_back (slot.get());
        addParameter (slot.release());
    }
}

PluginProcessor::~PluginProcessor()
{
    // Timer and async callbacks are stopped before anything they use goes away. Gestures still
    // open are then ended while the slots exist, so the host is not left with a change that never
    // finishes.
    stopTimer();
    frequencySlotResender.cancelPendingUpdate();
    preparedSetUpWriter.cancelPendingUpdate();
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

    // Writing guirate here already reaches applyGuiRateSetting through the listener, but no timer
    // starts until construction has finished.
    for (const auto& [property, value] : defaults)
        globalSettings->writeDefault (property, value);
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
    // Audio Unit hosts are shown no programs; the others see one, named after the loaded preset.
    return HostEnvironment::get().getWrapperType (*this) == wrapperType_AudioUnit ? 0 : 1;
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host can prepare with a rate or block size that cannot be processed
    // (0, negative, not finite, a rate no host runs at, whose second-long
    // buffers would take gigabytes): the instance counts as unprepared and
    // passes silence until a valid prepare, keeping nothing of the bad values.
    if (! runsAtSampleRate (sampleRate) || maximumExpectedSamplesPerBlock <= 0)
    {
        preparedBlockSize = 0;
        return;
    }

    if (maximumExpectedSamplesPerBlock > maxChunkSize)
    {
        // processBlock cuts longer blocks into chunks of the prepared size, so preparing for
        // maxChunkSize is enough whatever the host announces. The second call cannot recurse
        // again, as its size equals the limit.
        prepareToPlay (sampleRate, maxChunkSize);
        return;
    }

    preparedBlockSize = maximumExpectedSamplesPerBlock;
    // Storage is made here so that copyChunkMidi can fill the buffer on the audio thread without
    // allocating.
    chunkMidi.ensureSize (chunkMidiBytes);
    bypassCrossfade.prepare (sampleRate, preparedBlockSize, getMaximumLatencySamples (sampleRate), isBypassParameterOn());

    // The tree belongs to the message thread, and a host may prepare on another.
    preparedRate.store (sampleRate, std::memory_order_relaxed);
    preparedInputs.store (channelsOfFirstBus (*this, true), std::memory_order_relaxed);
    preparedOutputs.store (channelsOfFirstBus (*this, false), std::memory_order_relaxed);
    // The atomics hold the latest prepare: if two follow each other before the async update runs,
    // the tree takes the values of the second.
    if (juce::MessageManager::existsAndIsCurrentThread())
        writePreparedSetUp();
    else
        preparedSetUpWriter.triggerAsyncUpdate();

    prepareAudio (sampleRate, maximumExpectedSamplesPerBlock);
}

void PluginProcessor::writePreparedSetUp()
{
    paramsTree.setProperty (ids::samplerate, preparedRate.load (std::memory_order_relaxed), nullptr);
    paramsTree.setProperty (ids::wrappertype, getWrapperTypeCode(), nullptr);
    paramsTree.setProperty (ids::numinch, preparedInputs.load (std::memory_order_relaxed), nullptr);
    paramsTree.setProperty (ids::numoutch, preparedOutputs.load (std::memory_order_relaxed), nullptr);
}

// Called at the end of each valid prepare, with the block size already limited to maxChunkSize.
void PluginProcessor::prepareAudio (double, int) {}

void PluginProcessor::setFrequencyRangeMaximum (float maximum)
{
    if (maximum == frequencyRange.getMaximum())
        return;

    // The slots keep their plain values, but the same frequency now lies at another point between
    // 0 and 1, so a normalised value the host stored earlier no longer matches.
    frequencyRange.setRange (frequencyRange.getMinimum(), maximum);

    // A VST3 host keeps normalised values; the others ask again when they need one.
    if (getWrapperTypeCode() != wrapperType_VST3)
        return;

    // Hosts may prepare on another thread; the VST3 wrapper passes a value on
    // to the host only from the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        resendFrequencySlotValues();
    else
        frequencySlotResender.triggerAsyncUpdate();
}

void PluginProcessor::resendFrequencySlotValues()
{
    // The slots in question share this one range object, so comparing addresses finds them.
    for (auto* slot : hostParams)
        if (slot->isBound() && &slot->getRange() == &frequencyRange)
            sendParameterValueToHost (slot->getSlotIndex(), slot->getValue());
}

int PluginProcessor::getMaximumLatencySamples (double sampleRate) const
{
    // Rounded up and at least 1: a rate of 22050.5 gives 22051 samples.
    return (int) std::ceil (std::max (1.0, sampleRate)); // one second
}

//============================================================================== audio
bool PluginProcessor::isBypassParameterOn() const
{
    // The value is normalised, so anything other than 0 counts as on. Without a bypass parameter
    // the answer is no.
    const auto* bypass = getBypassParameter();
    return bypass != nullptr && bypass->getValue() != 0.0f;
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    if (preparedBlockSize <= 0)
    {
        // Not prepared, or prepared with values that were refused: the output is silence rather
        // than leftover samples.
        buffer.clear();
        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    // Output channels beyond the inputs hold whatever the host left there; a
    // mono input feeds them, before the dry copy or the product reads them.
    const auto numInputs = getTotalNumInputChannels();
    // The last input is copied into each channel after it: with 1 input and 2 channels, channel 1
    // receives channel 0. The check comes first because without inputs the source index would be
    // -1.
    if (numInputs > 0)
        for (auto ch = numInputs; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, buffer, numInputs - 1, 0, numSamples);

    // A block that fits is processed in the host's own buffers, with chunkOffset at 0.
    if (numSamples <= preparedBlockSize)
    {
        processChunk (buffer, midi);
        return;
    }

    // The offset is a member because getHostPosition reads it while a chunk runs. With 512 samples
    // prepared, a block of 1200 becomes chunks at 0, 512 and 1024 with lengths 512, 512 and 176.
    for (chunkOffset = 0; chunkOffset < numSamples; chunkOffset += preparedBlockSize)
    {
        const auto length = std::min (preparedBlockSize, numSamples - chunkOffset);
        // Refers to the host's samples instead of copying them, so the result is already in place
        // after each chunk.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), chunkOffset, length);
        copyChunkMidi (midi, chunkOffset, length);
        processChunk (chunk, chunkMidi);
    }
    // A following block that needs no cutting must not report a position shifted by this one.
    chunkOffset = 0;
}

void PluginProcessor::copyChunkMidi (const juce::MidiBuffer& midi, int start, int length) noexcept
{
    // Clearing keeps the storage allocated in prepareToPlay.
    chunkMidi.clear();
    auto full = false;

    for (auto i = midi.findNextSamplePosition (start); i != midi.cend(); ++i)
    {
        const auto event = *i;
        if (event.samplePosition >= start + length)
            break;

        // A MidiBuffer stores each event as its time, its size and its bytes.
        const auto bytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + event.numBytes;
        // A three-byte note message takes 4 + 2 + 3 = 9 bytes. Once an event does not fit, the
        // rest of the chunk's events are refused too, even shorter ones, so what gets through is
        // an unbroken beginning and the storage does not grow on the audio thread.
        full = full || chunkMidi.data.size() + bytes > (int) chunkMidiBytes;

        // Times become relative to the chunk: an event at sample 600 in a chunk starting at 512 is
        // added at 88.
        if (full)
            ++refusedChunkMidiEvents;
        else
            chunkMidi.addEvent (event.data, event.numBytes, event.samplePosition - start);
    }
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // With a bypass parameter the crossfade in processChunk does the bypassing, so the ordinary
    // path runs. Without one the buffers stay as they came, which passes the input through.
    if (getBypassParameter() != nullptr)
        processBlock (buffer, midi);
}

void PluginProcessor::processChunk (juce::AudioBuffer<float>& chunk, juce::MidiBuffer& midi)
{
    // Passed on for each chunk, before its samples are handled, so that a latency changed since
    // the last chunk is already known to the crossfade.
    bypassCrossfade.setLatency (getBlockLatencySamples());
    bypassCrossfade.process (chunk, isBypassParameterOn(),
                             [&] { runWetPass (chunk, midi); },
                             [this] { bypassRampFinished(); });
}

void PluginProcessor::runWetPass (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    // Once for what the host delivers, so processAudio does not start from bad samples, and once
    // more for what processAudio itself produced.
    sanitiseSignal (block);
    processAudio (block, midi);
    sanitiseSignal (block);
}

// Leaves samples and events untouched, so without an override the wet signal is the input.
void PluginProcessor::processAudio (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

bool PluginProcessor::getHostPosition (HostPosition& record) const
{
    // Meant to be called from within processAudio: JUCE's play head is valid just during the block
    // callback, and chunkOffset then belongs to the running chunk.
    return readHostPosition (getPlayHead(), chunkOffset, getSampleRate(), record);
}

//============================================================================== state
void PluginProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // Hosts may ask from any thread, while the tree belongs to the message thread.
    const juce::MessageManagerLock lock;

    // A host may store right after a change, before the timer has written it.
    pushHostParameterChangesToPluginData();
    // Everything below is stripped from a copy, so the live tree and its listeners notice nothing.
    // The shared settings are left out because they belong to the user, not to a project or
    // preset.
    auto copy = rootTree.createCopy();
    for (const auto& type : { valranges, ids::guievents, stringtables, ids::globalparams })
        removeFirstChildOfType (copy, type);
    // Display data such as the spectrum curves of the timer tick is kept under this name; it is
    // produced anew while an instance runs and would just swell the state.
    removeChildrenOfTypeRecursively (copy, ids::vd, nullptr);
    removePropertyRecursively (copy, ids::vd, nullptr);
    removePropertyRecursively (copy, ids::presetundotimestamp, nullptr);
    stripRuntimeState (copy);
    // isOwnState looks for this stamp on loading; a state without it is refused.
    copy.setProperty (ids::magic, stateMagic, nullptr);
    copy.setProperty (ids::version, stateVersion, nullptr);
    copy.setProperty (ids::pluginversion, pluginVersion, nullptr);

    destination.reset();
    juce::MemoryOutputStream stream (destination, false);
    copy.writeToStream (stream);
    // The stream may enlarge the block ahead of the data; flushing trims it to the bytes written.
    stream.flush();
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::MessageManagerLock lock;
    juce::String refusal;
    // A negative size counts as empty data. An invalid tree needs no check here, since applyState
    // turns it down before the merge.
    applyState (readStateTree (data, (size_t) juce::jmax (0, sizeInBytes), &refusal));
    if (refusal.isNotEmpty())
        tellRefused ("A state from the host", refusal);
}

void PluginProcessor::tellRefused (const juce::String& what, const juce::String& why)
{
    juce::Logger::writeToLog (juce::String (JucePlugin_Name) + ": " + what + " was not loaded: " + why + ".");
}

bool PluginProcessor::isOwnState (const juce::ValueTree& tree)
{
    return tree.isValid() && tree.hasProperty (ids::magic) && tree[ids::magic].toString() == stateMagic;
}

bool PluginProcessor::applyState (juce::ValueTree incoming)
{
    // Read before anything is merged, because the loaded state may hold another bypass value; a
    // preset load puts this one back at the end.
    const auto wasBypassed = isBypassParameterOn();

    // Host values set before the load are written first, so that the load
    // overrides them like any other value and each slot reports what the
    // loaded state holds (a VST3 controller reads the slots right after).
    pushHostParameterChangesToPluginData();

    // Refusing happens before the merge, so a foreign state leaves the live tree as it is, apart
    // from the host values just written.
    if (! isOwnState (incoming) || ! upgradeState (incoming))
        return false;
    sanitiseLoadedState (incoming);

    // A state from outside must not run commands while it is merged, nor
    // overwrite the user's shared settings.
    removeFirstChildOfType (incoming, ids::guievents);
    // Both nodes are removed before the merge, as adding a child to the live command node would
    // run it at once and a changed setting would be written to the shared file.
    removeFirstChildOfType (incoming, ids::globalparams);

    // The incoming state is laid over a copy of the defaults. A property an older state does not
    // have thus returns to its default instead of keeping whatever the live tree held.
    auto base = defaultState.isValid() ? defaultState.createCopy() : juce::ValueTree (ids::plugindata);
    stripRuntimeState (incoming);
    moveTreeInto (base, incoming, nullptr);
    adjustLoadedState (base);
    // The live tree is touched last, when upgrading, sanitising and adjusting are done, so
    // listeners and host slots see just the finished values.
    moveTreeInto (rootTree, base, &undoManager);
    stateLoaded();

    // The flag tells the two kinds of load apart. A state from the host starts a new undo history
    // and brings its own bypass value; a preset can be undone and leaves bypass as it was.
    if (! presetLoading.load (std::memory_order_acquire))
    {
        undoManager.clearUndoHistory();
        return true;
    }

    // JUCE's undo manager keeps no time per transaction: the load's own
    // transaction is stamped with the time it was made.
    const auto stamp = undoManager.canUndo() ? juce::Time::currentTimeMillis() : (juce::int64) 0;
    // The stamp goes through the undo manager, so undoing it restores the earlier one. Bypass is
    // put back without undo because it is not part of the preset change.
    paramsTree.setProperty (ids::presetundotimestamp, stamp, &undoManager);
    paramsTree.setProperty (ids::bypass, wasBypassed, nullptr);
    return true;
}

void PluginProcessor::sanitiseLoadedState (juce::ValueTree& state) const
{
    // Collects the range of each bound property, so that loaded values can be checked against the
    // same ranges the host slots use. Unbound slots have no node and are left out.
    std::vector<RangedProperty> ranged;
    ranged.reserve (hostParams.size());
    for (const auto* slot : hostParams)
        if (slot->isBound())
            ranged.push_back ({ slot->getBoundTree(), slot->getBoundProperty(), &slot->getRange() });

    sanitiseLoadedTree (state, rootTree, ranged);
}

void PluginProcessor::stripRuntimeState (juce::ValueTree& state)
{
    // These properties describe the running session, not the sound. A state saved with 2 editors
    // open would otherwise bring that count into an instance that has none.
    auto params = state.getChildWithName (ids::params);
    for (const auto& property : { ids::wrappertype, ids::samplerate, ids::numinch, ids::numoutch, ids::editorsopen, ids::timestamp })
        params.removeProperty (property, nullptr);
}

// Returning false makes applyState refuse the state. It runs before sanitising, so whatever an
// override changes is still checked.
bool PluginProcessor::upgradeState (juce::ValueTree&) { return true; }

// Receives the defaults and the loaded state already merged, just before they go into the live
// tree.
void PluginProcessor::adjustLoadedState (juce::ValueTree&) {}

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
    // Naming the base class is essential: without it the call would go to the method above instead
    // of JUCE's own implementation.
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

float PluginProcessor::getGuiRate (const juce::var& guiRate)
{
    const auto asNumber = static_cast<double> (guiRate);
    // A NaN would slip through the limits, since its comparisons are false, and is therefore
    // replaced by the slowest rate, 1 per second.
    return std::isnan (asNumber) ? 1.0f : static_cast<float> (juce::jlimit (1.0, 250.0, asNumber));
}

int PluginProcessor::getGuiTimerInterval (const juce::var& guiRate)
{
    // A rate of 30 gives 33 ms, the fraction being dropped. The limits of 1 and 250 keep the
    // interval between 1000 and 4 ms, so it cannot become 0.
    return static_cast<int> (1000.0f / getGuiRate (guiRate));
}

void PluginProcessor::applyGuiRateSetting()
{
    // Does nothing before construction has finished, so no tick meets a half-built instance. On a
    // running timer, startTimer just changes the interval.
    if (constructed)
        startTimer (getGuiTimerInterval (globalParamsTree[ids::guirate]));
}

void PluginProcessor::constructionFinished()
{
    // The flag comes first, or applyGuiRateSetting would not start the timer. The message thread
    // is let go last, when the instance is complete.
    constructed = true;
    applyGuiRateSetting();
    messageThreadHold.reset();
}

void PluginProcessor::holdMessageThreadUntilDestroyed()
{
    // Held first and stopped second: called from another thread, this leaves no tick running and
    // lets none begin while the instance is taken apart.
    messageThreadHold.emplace();
    stopTimer();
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
        // Just a flag is set for the name: the next tick tells the host, so several changes in
        // between cost one notice. The editor count is mirrored in an atomic so that it can be
        // read without touching the tree.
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
    // Counts nominal tick time, not clock time: an interval of 33 ms adds 0.033 s however late the
    // tick came. Time therefore stands still for the gesture timeout while the message thread is
    // blocked.
    runningTime.store (runningTime.load (std::memory_order_relaxed) + getTimerInterval() * 0.001,
                       std::memory_order_relaxed);
}

void PluginProcessor::timerTick()
{
    // Pending host values and open gestures wait for a tick after the load.
    if (presetLoading.load (std::memory_order_acquire))
        return;

    pushHostParameterChangesToPluginData();
    endOverdueHostGestures();

    if (programChanged.exchange (false, std::memory_order_relaxed))
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

//============================================================================== host parameters
HostParam* PluginProcessor::getHostParam (int slotIndex) const noexcept
{
    // An index outside the list gives nullptr, which the callers check for.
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

    // The slot was registered with the value 0 and took its real one in bind, so these hosts are
    // told straight away. JUCE's own plug-in host is left out.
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

    // Values that change while the instance is being set up or a preset loads are not somebody
    // moving a control, so they go out without a gesture. initState becomes valid at the end of
    // initDefaultState.
    if (initState.isValid() && ! presetLoading.load (std::memory_order_acquire))
    {
        {
            const juce::ScopedLock lock (hostChanges.openGesturesLock);

            // The insertion succeeds just for the first change: 50 changes during one drag begin a
            // single gesture.
            if (hostChanges.openGestures.insert (slotIndex).second)
                slot->beginChangeGesture();
        }

        // One time serves all slots, so a change of any slot keeps the other open gestures open as
        // well.
        lastHostChangeTime.store (runningTime.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }

    slot->sendValueChangedMessageToListeners (normalisedValue);
}

void PluginProcessor::pushHostParameterChangesToPluginData()
{
    // The mark is taken before the value is read. A host change arriving in between sets it again,
    // and the next call writes that newer value.
    for (auto* slot : hostParams)
        if (slot->takePendingHostChange())
            slot->writeHostValueToTree();
}

void PluginProcessor::endOverdueHostGestures()
{
    {
        // The lock is held just for this look, since endAllHostGestures takes it again itself.
        const juce::ScopedLock lock (hostChanges.openGesturesLock);

        if (hostChanges.openGestures.empty())
            return;
    }

    // Somebody may be holding a control still; the gesture lasts until the button is released.
    if (HostEnvironment::get().isAnyMouseButtonDown())
        return;

    // With ticks of 33 ms the difference grows from 0.033 over 0.066 to 0.099, which is still too
    // short; at 0.132 the gestures end.
    if (runningTime.load (std::memory_order_relaxed) - lastHostChangeTime.load (std::memory_order_relaxed)
            < hostGestureTimeout)
        return;

    endAllHostGestures();
}

void PluginProcessor::endAllHostGestures()
{
    // Repeats until the set is found empty, so a gesture another thread opens between two rounds
    // is ended too.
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
    // The count lives in the tree; the property listener copies it into numOpenEditors.
    paramsTree.setProperty (ids::editorsopen, static_cast<int> (paramsTree[ids::editorsopen]) + 1, nullptr);
}

void PluginProcessor::editorClosed()
{
    // A close without a matching open leaves the count at 0 instead of making it negative.
    paramsTree.setProperty (ids::editorsopen, juce::jmax (0, static_cast<int> (paramsTree[ids::editorsopen]) - 1), nullptr);
}

// The command runs inside this call: appending the node triggers valueTreeChildAdded, which
// handles it and removes it again. The poster's own handle keeps the node alive, so an answer
// written into it can be read as soon as this returns.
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

    // Commands of any other type, midipresetchange for example, have no effect in this method.
    if (command.hasType (ids::exportprogram))
        reportWrite (command, writeProgramFile (fileNamedBy (command)));
    else if (command.hasType (ids::loadprogram))
        loadProgramFile (fileNamedBy (command));
}

juce::File PluginProcessor::fileNamedBy (const juce::ValueTree& command)
{
    return fileFromStoredPath (command[ids::filepath].toString());
}

void PluginProcessor::reportWrite (juce::ValueTree command, const UserFileWrite& result)
{
    // A ValueTree is a handle to a shared node, so although the command is passed by value, the
    // result arrives in the poster's node.
    command.setProperty (ids::written, result.written, nullptr);
    command.setProperty (ids::reason, result.reason, nullptr);
}

UserFileWrite PluginProcessor::reportedWrite (const juce::ValueTree& command)
{
    // Properties that were never set read as false and an empty text, so a command nobody answered
    // counts as not written.
    return { (bool) command[ids::written], command[ids::reason].toString() };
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
    // Without a preset folder the result is an empty juce::File, which the callers have to test
    // for.
    const auto presetFolder = getPresetFolder();
    return presetFolder == juce::File() ? juce::File() : presetFileForName (presetFolder, initPresetName);
}

UserFileWrite PluginProcessor::writeProgramFile (const juce::File& file)
{
    // A preset holds the same bytes a host is given to store, so both are read back the same way.
    // Saving over the Init preset also renews initState, provided the write succeeded.
    juce::MemoryBlock state;
    getStateInformation (state);
    const auto result = writeUserFile (file, state);

    // juce::File compares names the way the platform's file system does.
    if (result && file == getInitPresetFile())
        initState = copyOfStateWithoutCommands();
    return result;
}

void PluginProcessor::initDefaultState()
{
    juce::MemoryBlock state;
    getStateInformation (state);
    // Passing the state through its stored form gives defaultState the shape of any loaded state.
    // It must be set before the first load below, because applyState builds on it.
    defaultState = readStateTree (state.getData(), state.getSize());
    stripRuntimeState (defaultState);

    const auto initPreset = getInitPresetFile();
    // Once the file has been written, the flag is kept in the shared settings, so an Init preset
    // the user deletes later is not created again.
    if (initPreset != juce::File() && ! initPreset.existsAsFile() && ! (bool) globalParamsTree[ids::initpresetcreated])
    {
        // No one to tell but the log: the instance starts from the defaults
        // either way, and the next instance tries again.
        if (const auto written = writeUserFile (initPreset, state))
            globalParamsTree.setProperty (ids::initpresetcreated, true, nullptr);
        else
            juce::Logger::writeToLog (juce::String (JucePlugin_Name) + ": " + describeFailedSave ("The Init preset", initPreset, written));
    }
    else if (initPreset == juce::File())
    {
        globalParamsTree.setProperty (ids::initpresetcreated, true, nullptr);
    }

    // Either way the starting state goes through applyState, and so through the same checks as
    // later loads.
    if (initPreset.existsAsFile())
        loadProgramFile (initPreset);
    else
        setStateInformation (state.getData(), (int) state.getSize());

    // Taken after the load, so it holds what the instance really starts with. From here on, value
    // changes sent to the host open gestures.
    initState = copyOfStateWithoutCommands();
    // Loading the Init preset leaves undo steps behind; the starting state is not something to
    // undo, so they are dropped and the stamp returns to 0.
    undoManager.clearUndoHistory();
    paramsTree.setProperty (ids::presetundotimestamp, (juce::int64) 0, nullptr);

    // Resetting a parameter in the host thus leads back to the starting state, not to the value
    // held when the slot was bound.
    for (auto* slot : hostParams)
        slot->setDefaultValueToCurrent();

    if (getWrapperTypeCode() == wrapperType_AAX)
        updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
}

void PluginProcessor::loadProgramFile (const juce::File& file)
{
    // A load requested while another is running is ignored.
    if (presetLoading.load (std::memory_order_acquire))
        return;
    // Cleared on each way out, early returns included. applyState reads it to keep the undo
    // history and the bypass value.
    const ScopedFlag loading (presetLoading);

    const auto what = "The preset " + file.getFullPathName();
    juce::MemoryBlock data;
    if (! readUntrustedFile (file, maxPresetFileBytes, data))
    {
        // Just an oversized regular file is reported here. Shifting by 20 turns bytes into MiB:
        // 2097152 becomes 2.
        if (isRegularFile (file) && file.getSize() > maxPresetFileBytes)
            tellRefused (what, "the file is larger than " + juce::String (maxPresetFileBytes >> 20) + " MiB, the most a preset may hold");
        return;
    }

    // The name follows only a state that was applied, so the editor never
    // names a preset that did not load.
    juce::String refusal;
    const auto applied = applyState (readStateTree (data.getData(), data.getSize(), &refusal));
    if (refusal.isNotEmpty())
        tellRefused (what, refusal);
    if (! applied)
        return;

    const auto presetFolder = getPresetFolder();
    // Inside the preset folder the name keeps its subfolder, so a preset Rock in the folder Kits
    // is named by both parts; a file from elsewhere goes by its bare name.
    const auto name = presetFolder != juce::File() && file.isAChildOf (presetFolder)
                          ? file.withFileExtension ({}).getRelativePathFrom (presetFolder)
                          : file.getFileNameWithoutExtension();
    paramsTree.setProperty (ids::progname, name, &undoManager);
}

const juce::String PluginProcessor::getProgramName (int)
{
    const juce::MessageManagerLock lock;

    // Hosts refuse a program without a name (a VST3 program list with one
    // fails validation), so an unnamed state shows the preset it started from.
    const auto name = paramsTree[ids::progname].toString();
    return presetNameForHost (name.isNotEmpty() ? name : juce::String (initPresetName));
}

void PluginProcessor::changeProgramName (int, const juce::String& newName)
{
    const juce::MessageManagerLock lock;
    // The host's text is converted before it is stored, and the change makes no undo step.
    paramsTree.setProperty (ids::progname, presetNameFromHost (newName), nullptr);
}

void PluginProcessor::loadPresetByIndex (int program)
{
    const auto presetFolder = getPresetFolder();
    if (presetFolder == juce::File())
        return;

    const auto presetName = paramsTree[ids::progname].toString();
    // With fewer than two presets in the folder there is nothing to change to.
    const auto files = listPresetFiles (programChangeFolder (presetFolder, presetName));
    if (files.size() < 2)
        return;

    // A number past the end picks the last preset: with 5 files, program 9 becomes index 4.
    const auto chosen = files[juce::jlimit (0, files.size() - 1, program)];
    // Choosing the preset that is already loaded does nothing, so edits made since are kept.
    if (chosen.getFullPathName() == presetFileForName (presetFolder, presetName).getFullPathName())
        return;

    // Goes through the command channel, so the load takes the same path as one asked for with a
    // loadprogram command from elsewhere.
    juce::ValueTree command (ids::loadprogram);
    command.setProperty (ids::filepath, chosen.getFullPathName(), nullptr);
    postGuiEvent (command);
}
} // namespace murl
