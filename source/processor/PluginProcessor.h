#pragma once

#include "processor/BypassCrossfade.h"
#include "processor/GlobalSettings.h"
#include "processor/HostParam.h"
#include "processor/HostPosition.h"
#include "platform/AAXClientExtensions.h"
#include "platform/UserFileWriter.h"
#include "state/ranges/ParameterRangeFrequency.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <boost/container/flat_set.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace murl
{
/** The reusable base of the plug-in's audio processor.

    It owns what one plug-in instance shares between the host, the audio thread
    and the editor: the buses, the instance's state tree ("plugindata" with
    "guievents", "params" and "globalparams") and its undo manager, the mirror
    of the shared per-user settings, the host parameter slots with the queue of
    host changes, the GUI command channel and a timer that runs at the GUI
    redraw rate ("guirate"). The product derives from it, adds its own nodes and
    binds its slots in its constructor, and fills in the hooks.

    Threads: construction, destruction, tree listeners, the timer and GUI
    commands run on the message thread. Host parameter values arrive on any
    thread and are written into the tree by the timer, or earlier by a state
    save or load. Construction, destruction, state save and load and the
    program name may also come from a thread of the host's (on Linux a hosted
    module runs its messages on a thread of its own): they hold the
    message-manager lock, which makes the caller the message thread for the
    call and costs nothing on the message thread itself. prepareToPlay runs on
    the thread the host chooses and takes no lock: a host may prepare from a
    thread its message thread waits for. The set-up it finds reaches the tree
    through a call posted to the message thread.
*/
class PluginProcessor : public juce::AudioProcessor,
                        public AAXClientExtensions,
                        public juce::ValueTree::Listener,
                        public juce::Timer
{
public:
    /** Builds the instance with the given number of host parameter slots, all
        unbound. Holds the message-manager lock until the product calls
        constructionFinished. */
    explicit PluginProcessor (int numHostParamSlots);

    /** Ends every open host gesture, then releases everything, still holding
        the lock the product took with holdMessageThreadUntilDestroyed. */
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    bool acceptsMidi() const override   { return true; }
    bool producesMidi() const override  { return false; }

    /** 1, or 0 when running as an Audio Unit. */
    int getNumPrograms() override;
    int getCurrentProgram() override    { return 0; }
    void setCurrentProgram (int) override {}

    /** Prepares for at most 1024 samples per call (larger host blocks are cut
        into chunks), records "samplerate", "wrappertype", "numinch" and
        "numoutch" in "params" and calls prepareAudio. A rate outside
        [lowestSampleRate, highestSampleRate] (or not a number) or a block size
        below 1 leaves the instance unprepared: processBlock passes silence
        until the next valid prepare, as it does before the first. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** The rate of the last valid prepare (0 before the first), as prepare
        publishes it for the other threads: the message thread reads the rate
        here, never from the audio side's members. Any thread. */
    double getPreparedRate() const noexcept { return preparedRate.load (std::memory_order_relaxed); }

    /** The sample rates hosts run at, from telephone audio to eight times 96 kHz. */
    static constexpr double lowestSampleRate = 8000.0, highestSampleRate = 768000.0;

    /** Whether the plug-in runs at `sampleRate` (false for a rate that is not a number). */
    static constexpr bool runsAtSampleRate (double sampleRate) noexcept
    {
        return sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;
    }

    //==============================================================================
    /** The audio entry. Sets flush-to-zero and denormals-are-zero for the call,
        fills output channels beyond the inputs from the last input channel, cuts
        blocks longer than the prepared size into chunks (each with its own MIDI
        events), crossfades bypass against the input delayed by the reported
        latency and runs processAudio between two sanitising passes. Audio thread;
        allocates nothing for blocks and MIDI within the prepared sizes. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** With a bypass parameter, the same as processBlock (the crossfade follows
        the parameter, which the host has set); otherwise the buffer stays as it is. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    /** The host's transport position at the start of the current chunk; false
        (and the record at its defaults) when the host gives none. Audio thread. */
    bool getHostPosition (HostPosition& record) const;

    /** Host MIDI events refused since construction because a chunk's copy
        was full (see processBlock). Audio thread, or while no block runs. */
    std::uint64_t getRefusedChunkMidiEvents() const noexcept { return refusedChunkMidiEvents; }

    //==============================================================================
    /** Saves the state tree without its run-time parts, stamped with "magic",
        "version" and "pluginversion", as a binary tree stream. Host values not
        yet in the tree are written into it first. */
    void getStateInformation (juce::MemoryBlock& destination) override;

    /** Reads a state chunk (binary or XML) and lays it over the default state and
        then over the live tree. Chunks that are malformed, of another product or
        refused by upgradeState are ignored; one with a property beyond its size
        limit (readStateTree) is ignored and said so in the log. The chunk as a
        whole has no limit: a project's chunk holds the layers' sample images. Host values set before the call are
        written into the tree first, so the loaded state overrides them. A host
        restore clears the undo history; a preset load stays undoable and keeps
        the bypass state. Message thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** True for a valid tree whose "magic" is exactly "Drumvex3". */
    static bool isOwnState (const juce::ValueTree& tree);

    /** The preset name with folder separators shown as "|"; the Init preset's
        name while "progname" is empty. */
    const juce::String getProgramName (int index) override;
    /** Sets the preset name, "|" read as the folder separator (without undo). */
    void changeProgramName (int index, const juce::String& newName) override;

    /** Chooses the preset at min(program, count - 1) among those of the current
        preset's folder (sorted by comparePresetFiles) and loads it through the
        command channel, unless it is the current one or the folder holds fewer
        than two. Message thread. */
    void loadPresetByIndex (int program);

    /** The AAX identifier per main-bus layout, answered by getAAXClientExtensions(). */
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;

    /** JUCE's own identifier scheme; the product replaces the whole extension
        object through getAAXClientExtensions. */
    juce::int32 getPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                             const juce::AudioChannelSet& mainOutputLayout,
                                             bool idForAudioSuite) const override;

    /** The object that answers the AAX format's questions; this processor itself
        unless the product returns its own. */
    virtual const AAXClientExtensions& getAAXClientExtensions() const   { return *this; }

    //==============================================================================
    /** Binds slot `slotIndex` to `property` of `node`, converting with `range`
        (not owned; must outlive the processor), and returns it; nullptr when the
        index is not below the slot count. The slot takes the property's current
        value as its value and default. In the AAX module, and in the VST3 module
        unless the host is JUCE's own plug-in host, the value is reported to the
        host at once. Message thread, before the host uses the slot. */
    HostParam* bindHostParam (const juce::ValueTree& node, const juce::Identifier& property,
                              const ParameterRange* range, const juce::String& name,
                              const juce::String& shortName, int slotIndex);

    /** Reports a bound property's new value (normalised) to the host. Once the
        instance's initial state is applied and while no preset is loading, the
        first report of a slot also begins its host gesture, which the timer ends
        0.1 s after the last report with no mouse button held. Called on the
        thread that changed the tree; an index outside the slot list is ignored. */
    void sendParameterValueToHost (int slotIndex, float normalisedValue);

    /** The plug-in format wrapping this instance, as JUCE's wrapper-type number
        (1 VST2, 2 VST3, 5 AAX), read through HostEnvironment. */
    int getWrapperTypeCode() const;

    /** The GUI rate (ticks per second) a "guirate" value stands for: taken
        as 1 below 1 or when not a number and as 250 above 250. */
    static float getGuiRate (const juce::var& guiRate);

    /** The GUI timer period in ms for a "guirate" value: 1000 / getGuiRate
        truncated. */
    static int getGuiTimerInterval (const juce::var& guiRate);

    /** The number of host parameter slots. */
    int getNumHostParams() const noexcept                        { return (int) hostParams.size(); }

    /** Slot `slotIndex`, or nullptr when out of range. */
    HostParam* getHostParam (int slotIndex) const noexcept;

    //==============================================================================
    /** True while at least one editor is open ("params" "editorsopen" > 0).
        Any thread; the audio thread may ask once per block. */
    bool isEditorOpen() const noexcept                           { return numOpenEditors.load (std::memory_order_relaxed) > 0; }

    /** Called by an editor when it opens and when it closes: adds or removes one
        from "params" "editorsopen", without undo; the count never goes below 0.
        Message thread. */
    void editorOpened();
    void editorClosed();

    /** Runs a GUI command: appends the node to "guievents" without undo; the
        command runs during the append and the node is removed again before this
        returns. Commands posted from inside a command run to their end first.
        Message thread only. */
    void postGuiEvent (const juce::ValueTree& command);

    /** Leaves a file write's result on its command node (see handleGuiCommand). */
    static void reportWrite (juce::ValueTree command, const UserFileWrite& result);

    /** The result a command that writes a file left on its node; not
        written when the command did not run. */
    static UserFileWrite reportedWrite (const juce::ValueTree& command);

    //==============================================================================
    /** The instance's whole state ("plugindata") and its framework nodes. Message thread. */
    juce::ValueTree getRootTree() const                          { return rootTree; }
    juce::ValueTree getParamsTree() const                        { return paramsTree; }
    juce::ValueTree getGlobalParamsTree() const                  { return globalParamsTree; }
    juce::ValueTree getGuiEventsTree() const                     { return guiEventsTree; }

    /** The undo manager through which the editor and preset loading change the
        tree; host automation and commands bypass it. Message thread. */
    juce::UndoManager& getUndoManager() noexcept                 { return undoManager; }

    /** This instance's mirror of the shared settings file. */
    GlobalSettings& getGlobalSettings() noexcept                 { return *globalSettings; }

    /** The name of the preset every new instance starts from. */
    static constexpr const char* initPresetName = "Init";

    /** The program version every saved state carries as "pluginversion". */
    static constexpr const char* pluginVersion = "3.7.5";

    /** The preset every new instance starts from: initPresetName in the preset folder. */
    static juce::File getInitPresetFile();

    //==============================================================================
    /** The tree listener of the whole state: applies the "tuning" and "guirate"
        settings and notes program-name and editor-count changes. A product that
        overrides it calls this version first. */
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;

    /** The GUI command channel: runs every child appended to "guievents". */
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

    /** Calls timerTick, then advances the tick time by the timer period. */
    void timerCallback() override;

    /** The limits of filter frequencies: the standard range, its maximum
        narrowed to the sample rate by the product. Message thread. */
    const ParameterRangeFrequency& getFrequencyRange() const noexcept   { return frequencyRange; }

    /** Sets the frequency range's upper end (Hz) when it differs, keeping its
        lower end. The same plain value then has another normalised value, so
        in the VST3 module every slot bound to the range reports its value to
        the host again: at once on the message thread, otherwise posted to it.
        Called while preparing, never while a block runs. */
    void setFrequencyRangeMaximum (float maximum);

protected:
    //==============================================================================
    /** Last step of prepareToPlay, with the prepared (at most 1024) block size. */
    virtual void prepareAudio (double sampleRate, int samplesPerBlock);

    /** Loads a preset file through the undo manager (the "loadprogram" command)
        and names the preset after it when it was applied. A load never nests.
        A file larger than maxPresetFileBytes, or with a property beyond its
        size limit (readStateTree), is not loaded and said so in the log. */
    virtual void loadProgramFile (const juce::File& file);

    /** The Init step, called last by the product's constructor: captures the
        default state, writes the Init preset once per user, loads it (or applies
        the default state), and starts with an empty undo history. */
    void initDefaultState();

    /** Called once by the product as the last line of its constructor: starts
        the timer at 1000/"guirate" ms and lets go of the message thread.
        Until then no tick, settings broadcast or other message can reach the
        half-built product, whichever thread the host builds it on. */
    void constructionFinished();

    /** Called first by the product's destructor: takes the message-manager
        lock, held until the last member is gone, and stops the timer, so no
        message reaches the instance while its members go. */
    void holdMessageThreadUntilDestroyed();

    //==============================================================================
    /** The product's audio, on at most preparedBlockSize samples, already
        sanitised; not called while the plug-in is fully bypassed. Audio thread. */
    virtual void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    /** Called on the audio thread when a bypass crossfade has ended. */
    virtual void bypassRampFinished() {}

    /** The latency (samples) the bypass crossfade delays the input by in this
        block. The reported latency by default; a product that changes its
        latency while audio runs answers from its own audio-side state, since
        the reported value is written on the message thread. Audio thread. */
    virtual int getBlockLatencySamples() const noexcept     { return getLatencySamples(); }

    /** The largest latency (samples) the product may report at this sample rate;
        the dry delay is sized for it when preparing. */
    virtual int getMaximumLatencySamples (double sampleRate) const;

    /** Removes run-time values from a saved or loaded state. The framework drops
        "wrappertype", "samplerate", "numinch", "numoutch", "editorsopen" and
        "timestamp" from "params"; a product calls this version first. */
    virtual void stripRuntimeState (juce::ValueTree& state);

    /** Brings an incoming state up to date; false refuses it. */
    virtual bool upgradeState (juce::ValueTree& state);

    /** Last look at the merged state before it is laid over the live tree. */
    virtual void adjustLoadedState (juce::ValueTree& state);

    /** Called after a state was laid over the live tree. */
    virtual void stateLoaded() {}

    /** Runs one GUI command node. The framework handles "loadprogram" and
        "exportprogram" (both with "filepath") and ignores every other type; a
        product handles its own commands and passes the rest on to this version.
        A command that writes a file ("exportprogram" and the product's own)
        leaves its result on the node for the caller that posted it:
        "written" (bool) and "reason" (text, empty when written). */
    virtual void handleGuiCommand (const juce::ValueTree& command);


    /** The file a command's "filepath" names, read as outside input: an
        invalid juce::File unless it is an absolute path of this platform
        (fileFromStoredPath). */
    static juce::File fileNamedBy (const juce::ValueTree& command);

    /** Runs every timer callback. The framework's version (which a product calls
        first) applies pending host values, ends host gestures that are overdue
        and tells the host when the program changed; it does nothing while a
        preset loads. */
    virtual void timerTick();

    //==============================================================================
    /** Writes the values the host set since the last call into the tree, without
        undo. The timer (message thread), offline as in real time, and a state
        save or load on the thread the host calls them on: the audio side reads
        host values from the slots' atomics meanwhile. */
    void pushHostParameterChangesToPluginData();

    /** Applies an incoming state tree (see setStateInformation); true when applied. */
    bool applyState (juce::ValueTree incoming);

    /** The one check of the numbers in a tree read from outside (state chunks,
        presets, detector presets), before any of it reaches the live tree: the
        properties host slots are bound to are limited to their slots' ranges,
        and no number that is not finite stays (sanitiseLoadedTree). So what
        loads also saves and loads again. Message thread. */
    void sanitiseLoadedState (juce::ValueTree& state) const;

    /** Writes the current state (getStateInformation) as a preset file through
        writeUserFile; rewriting the Init preset makes the live state the new
        initState. Message thread. */
    UserFileWrite writeProgramFile (const juce::File& file);

    /** A deep copy of the live state with the command channel emptied. */
    juce::ValueTree copyOfStateWithoutCommands() const;

    //==============================================================================
    /** Held from the start of construction to constructionFinished, and from
        holdMessageThreadUntilDestroyed to the end. Declared first, so it is
        released after every other member is gone. */
    std::optional<juce::MessageManagerLock> messageThreadHold;

    /** The standard frequency range; the product narrows it to the sample rate. */
    ParameterRangeFrequency frequencyRange;

    std::unique_ptr<GlobalSettings> globalSettings;
    juce::UndoManager undoManager { 1, 1 };

    /** Largest block handed to the audio hook; hosts' larger blocks are cut into chunks. */
    static constexpr int maxChunkSize = 1024;
    /** The block size of the last usable prepare; 0 while there was none (a host
        may process before it prepares), so that processBlock passes silence and
        touches nothing a prepare sets up. */
    int preparedBlockSize = 0;

    /** The events one chunk's MIDI copy holds without reallocating: four short
        messages for every sample of the largest chunk. A juce::MidiBuffer stores
        each event as its time (int32), its size (uint16) and its bytes. */
    static constexpr int maxChunkMidiEvents = 4 * maxChunkSize;
    static constexpr size_t chunkMidiBytes = (size_t) maxChunkMidiEvents * (sizeof (juce::int32) + sizeof (juce::uint16) + 3);
    juce::MidiBuffer chunkMidi;
    /** Host events a chunk's MIDI copy had no room for (audio thread). */
    std::uint64_t refusedChunkMidiEvents = 0;
    /** Where the current chunk starts in the host's block (audio thread). */
    int chunkOffset = 0;

    juce::ValueTree rootTree, guiEventsTree, globalParamsTree, paramsTree;

    /** The live state right after the initial state was applied (invalid during
        construction: no host gesture is begun until it is set), and the default
        state that loaded states are laid over. */
    juce::ValueTree initState, defaultState;

    /** True while a preset file loads: the timer tick does nothing, host values
        wait and no host gesture is begun. */
    std::atomic<bool> presetLoading { false };

private:
    //==============================================================================
    /** Runs one of the processor's functions on the message thread, posted
        from any thread; dropped when the processor goes first. */
    class AsyncCall final : public juce::AsyncUpdater
    {
    public:
        AsyncCall (PluginProcessor& p, void (PluginProcessor::*f)()) : owner (p), function (f) {}
        void handleAsyncUpdate() override   { (owner.*function)(); }

    private:
        PluginProcessor& owner;
        void (PluginProcessor::*function)();
    };

    /** The host gestures in progress. */
    struct HostChangeRecord
    {
        juce::CriticalSection openGesturesLock;
        boost::container::flat_set<int> openGestures;
    };

    /** Says in the log that a state or preset (`what`) was not loaded, and why. */
    static void tellRefused (const juce::String& what, const juce::String& why);

    void processChunk (juce::AudioBuffer<float>& chunk, juce::MidiBuffer& midi);
    /** Copies the host's events of one chunk into chunkMidi, moved to the
        chunk's start, as far as its room goes: the newest are refused and
        counted, so the copy never grows on the audio thread. */
    void copyChunkMidi (const juce::MidiBuffer& midi, int start, int length) noexcept;
    void runWetPass (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi);
    bool isBypassParameterOn() const;
    void writeMissingGlobalDefaults();
    void applyTuningSetting();
    void applyGuiRateSetting();
    bool constructed = false; // the timer runs only once the product is complete
    void resendFrequencySlotValues();
    void endOverdueHostGestures();
    void endAllHostGestures();

    //==============================================================================
    BypassCrossfade<float> bypassCrossfade;
    std::atomic<bool> programChanged { false };
    std::vector<HostParam*> hostParams; // owned by juce::AudioProcessor
    std::atomic<double> runningTime { 0.0 }, lastHostChangeTime { 0.0 };
    std::atomic<int> numOpenEditors { 0 };
    HostChangeRecord hostChanges;
    AsyncCall frequencySlotResender { *this, &PluginProcessor::resendFrequencySlotValues };

    // The host's set-up as the last prepare saw it, for the "params" tree.
    void writePreparedSetUp();
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<int> preparedInputs { 0 }, preparedOutputs { 0 };
    AsyncCall preparedSetUpWriter { *this, &PluginProcessor::writePreparedSetUp };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace murl
