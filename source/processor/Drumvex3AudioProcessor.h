#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/analysis/HilbertEnvelope.h"
#include "dsp/analysis/SlidingMaximum.h"
#include "dsp/analysis/TransientDetector.h"
#include "dsp/analysis/SignalHistory.h"
#include "dsp/analysis/SpectrumAnalyser.h"
#include "dsp/filters/DetectorFilterFactory.h"
#include "dsp/filters/FilterListAudioProcessor.h"
#include "trigger/DetectorDisplayEvent.h"
#include "trigger/InputRecorder.h"
#include "platform/LocatedDataCollector.h"
#include "trigger/TriggerEventQueue.h"
#include "engine/generator/drumvexGenerator.h"
#include "platform/SnapshotPublisher.h"
#include "processor/ChokeGroupRegistry.h"
#include "processor/LatencyDelayLine.h"
#include "processor/PluginProcessor.h"
#include "processor/wbx5AAXClientExtension.h"
#include "state/ranges/ParameterRange.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

/** The product's processor: one per plug-in instance.

    It adds to the framework base the product's part of the state tree ("eq",
    "trig", "sampler" and the product's "params" and "globalparams"
    properties), binds 15 of the 19 host parameter slots to it, and owns the
    detector, the side-chain filter list, the display sources and its place in
    the process-wide choke groups.

    Its sources are split by concern: construction, tree and identity
    (Drumvex3AudioProcessor.cpp), the audio side and its tree listener
    (Drumvex3AudioProcessorAudio.cpp), the timer and display publishing
    (Drumvex3AudioProcessorTimer.cpp), the GUI commands and detector presets
    (Drumvex3AudioProcessorCommands.cpp) and the state hooks
    (Drumvex3AudioProcessorState.cpp).

    Threads: construction, destruction, the accessors and the editor on the
    message thread; the audio hooks as the framework says.
*/
class Drumvex3AudioProcessor final : public murl::PluginProcessor
{
public:
    /** Builds the whole instance: members, state tree, host parameters, and
        last the Init step (which may write and loads the Init preset). */
    Drumvex3AudioProcessor();

    /** Releases the members (leaving the choke groups) before the framework
        base; saves nothing and notifies nobody. */
    ~Drumvex3AudioProcessor() override;

    //============================================================================== identity and buses
    double getTailLengthSeconds() const override                 { return 0.0; }
    bool acceptsMidi() const override                            { return true; }
    bool producesMidi() const override                           { return false; }

    /** Host slot 6 ("Bypass") when there are at least 7 slots, else none. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    /** True exactly for one or two input channels into one or two output
        channels, the output not narrower than the input. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The product's AAX plug-in identifiers. */
    const murl::AAXClientExtensions& getAAXClientExtensions() const override   { return aaxClientExtension; }

    bool hasEditor() const override                              { return true; }

    /** A new editor owned by the caller; tells the host that latency,
        parameter information and the program may have changed. */
    juce::AudioProcessorEditor* createEditor() override;

    /** The unscaled size of the product's main editor, in pixels. */
    static constexpr int editorWidth = 640, editorHeight = 270;

    //============================================================================== tree access
    /** getChildOfChild (root, a, b): for example ("sampler", "slist"). */
    juce::ValueTree getRootGrandchild (const juce::Identifier& a, const juce::Identifier& b) const;

    juce::ValueTree getTrigTree() const                          { return trigTree; }
    juce::ValueTree getTrigParams() const                        { return trigParams; }
    juce::ValueTree getEqTree() const                            { return eqTree; }
    juce::ValueTree getEqParams() const                          { return eqParams; }
    juce::ValueTree getSamplerParams() const                     { return samplerParams; }

    /** The range of a layer's position in the sound pool: 0 to 1024, no unit. */
    const murl::ParameterRange& getGeneratorRange() const noexcept   { return generatorRange; }
    /** The same range for the waveform drawing, which sets it to the frames of
        each sample it draws. Message thread only. */
    murl::ParameterRange& getGeneratorRange() noexcept               { return generatorRange; }

    /** The data folder's "Detector" folder, created when missing; juce::File()
        when it cannot be created. */
    static juce::File getDetectorPresetFolder();

    /** A new "plugindata" tree for a detector preset: deep copies of the root's
        "eq" and "trig" without "playbackmode" ("trig" "params"), "visible"
        ("eq" "params") and every "vd". The given tree is not changed. */
    static juce::ValueTree createDetectorPresetTree (const juce::ValueTree& root);

    //============================================================================== audio-side objects
    const murl::SpectrumAnalyser& getPreEqAnalyser() const noexcept      { return preEqAnalyser; }
    const murl::SpectrumAnalyser& getPostEqAnalyser() const noexcept     { return postEqAnalyser; }
    const murl::SignalHistory& getSignalHistory() const noexcept         { return signalHistory; }
    /** The detector's display events, read by the timer. */
    const murl::LocatedDataCollector<murl::DetectorDisplayEvent>& getDisplayEvents() const noexcept { return displayEvents; }
    /** The same collector for its writer, the audio side. */
    murl::LocatedDataCollector<murl::DetectorDisplayEvent>& getDisplayEvents() noexcept { return displayEvents; }
    /** The sound engine: sounds, groups and voices of the layer list. */
    murl::drumvexGenerator& getGenerator() noexcept                      { return *generator; }
    /** Takes of the input that become sample layers. */
    murl::InputRecorder& getInputRecorder() noexcept                     { return inputRecorder; }

    /** The side-chain EQ over "eq" "filters". */
    murl::FilterListAudioProcessor& getSideChainFilters() noexcept       { return *sideChainFilters; }

    /** This instance's place in the choke groups; its group follows
        "sampler" "params" "chokegroup". */
    ChokeGroupRegistry::Member& getChokeMember() noexcept        { return *chokeMember; }

    //============================================================================== audio side (audio file)
    /** The audio members keep their storage between prepare calls: nothing to release. */
    void releaseResources() override {}

    /** Returns the audio side to silence (voices, filters, detector, hit
        state, dry delays) without changing settings or the sample rate. */
    void reset() override;

    /** The settings the audio thread reads every block, copied from the tree
        on the message thread and handed over whole (never read from the tree
        on the audio thread). Values that stored states may carry out of range
        are clamped here. */
    struct AudioSettings
    {
        // "eq" "params"
        bool listen = false, eqVisible = false, analyserPreEnabled = false, analyserPostEnabled = false;
        int analyserDecayIndex = 0, analyserResolutionIndex = 0;
        int midiChannel = 0, midiNoteLow = 0, midiNoteHigh = 127;
        // "trig" "params"
        int triggerAlgorithm = 0;
        float timeGrid = 0.0f;  ///< grid divisions per beat, 0..8 (0: no grid)
        bool transientDetection = false;
        float thresholdMin = 0.0f, thresholdMax = 0.0f;
        // "sampler" "params"
        int poly = murl::drumvexGenerator::defaultPoly; ///< murl::drumvexGenerator::readPoly
        // "params"
        bool editorOpen = false, recordInput = false, recordListen = false;
        float recordPreRollMs = 0.0f, recordPostRollMs = 0.0f; ///< 0..maxRollMs
        int dryWetMode = 0, soundEditTab = 0;

        static constexpr float maxRollMs = 10000.0f;

        /** Reads the processor's tree. Message thread. */
        static AudioSettings fromTree (const Drumvex3AudioProcessor& processor);
    };

    /** Latency in samples for a "latencymode" (0 none, 1 live 2 ms, 2 mix
        5 + 20 ms, 3 huge 10 + 490 ms; others 0) at a sample rate: each
        millisecond term rounded to samples separately. */
    static int latencyForMode (int mode, double sampleRate) noexcept;

    /** The last MIDI program number on the trigger channel and clears it; -1
        when none arrived. The timer takes it. Any thread. */
    int takeMidiProgram() noexcept          { return midiProgram.exchange (-1, std::memory_order_acq_rel); }

    /** The detector's test trigger: `held` true puts `gain` (linear) into the
        level every block until released, and one block's first sample in any
        case; false releases it and ignores `gain`, so a pulse the audio
        thread has not played yet keeps the gain it was pressed with. Message
        thread. */
    void setTestTrigger (bool held, float gain = 0.0f) noexcept;

    /** The events the last block handed to the sound engine, in time order
        and ending with the end-of-block marker. Audio thread, or while no
        audio runs. */
    const std::vector<TriggerEvent>& getLastBlockEvents() const noexcept { return blockEvents; }

    /** Events the look-ahead refused since prepare for want of room (audio
        thread, or while no audio runs). */
    std::uint64_t getRefusedLookAheadEvents() const noexcept { return lookAheadQueue.getRefusedCount(); }

    /** Seconds of audio processed since construction (audio thread, or while
        no audio runs). */
    double getStreamTime() const noexcept   { return streamTime; }

    //============================================================================== state tree listener (audio file)
    /** Calls the framework's handler, then turns the product's settings that
        the audio side keeps outside the tree into that state. Message thread. */
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;

    //============================================================================== state hooks (state file)
    // Called by the framework's state loading and saving on the loading
    // thread; public so that a state can be taken through them alone.

    /** The framework's list, then the sampler overview, the layers' "storage",
        "selected" and "samplenotfound", the EQ's "selected" and "params"
        "recinput" and "testsignal"; without undo. */
    void stripRuntimeState (juce::ValueTree& state) override;

    /** Converts states of older versions in place (without undo); refuses
        states newer than this program's version. */
    bool upgradeState (juce::ValueTree& state) override;

    /** Empties the live layer list and, while the detection lock is on, drops
        "eq" and "trig" from `state`; otherwise trims the live EQ bands to the
        incoming count. Removals of live nodes go through the undo manager. */
    void adjustLoadedState (juce::ValueTree& state) override;

    /** Rebuilds the sounds from the merged layer list and lets the generator
        go on. A preset load keeps the detection lock and the EQ visibility it
        found; with "globalparams" "presetswitchtails" on, the voices that were
        sounding ring out as tails at the wet gain the output had before the
        load. */
    void stateLoaded() override;

    //============================================================================== commands (commands file)
    /** Writes the detector settings (createDetectorPresetTree) as XML text to
        `file` through writeUserFile; once written, a file inside the detector
        folder becomes "params" "detectorpreset" (through the undo manager).
        Message thread. */
    murl::UserFileWrite saveDetectorPreset (const juce::File& file);

    /** Lays a detector preset file over the live detector settings through the
        undo manager: its EQ bands replace the live ones, its other settings
        overwrite theirs. A file that is not a readable detector preset ("<?xml"
        text with a "plugindata" root holding "eq") changes nothing. Message thread. */
    void loadDetectorPreset (const juce::File& file);


protected:
    void prepareAudio (double sampleRate, int samplesPerBlock) override;
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    int getMaximumLatencySamples (double sampleRate) const override;
    /** The latency of the current "latencymode" at the prepared rate, which the
        dry path uses from this block on (the host hears of it from the message thread). */
    int getBlockLatencySamples() const noexcept override    { return computeLatency(); }
    /** The product's commands; every other node goes to the framework.
        "exportsample" and "savedetectorpreset" leave their result on the
        command node (reportWrite). */
    void handleGuiCommand (const juce::ValueTree& command) override;

    //============================================================================== timer (timer file)
    /** The framework's timer work, the generator's garbage collection, then
        "params" "timestamp", the display blobs while an editor is open,
        finished input takes as new "sample" layers (with or without an
        editor) and the last MIDI program change as a "midipresetchange"
        command. Message thread. */
    void timerTick() override;

private:
    void makePresetPortable();
    void exportSample (juce::ValueTree command) const;
    void previewSample (const juce::ValueTree& command);
    void publishDisplayData();
    void turnTakesIntoLayers();
    void postMidiProgramChange();
    juce::String getRecordingLabelBase() const;
    void buildStateTree();
    void setAnalyserSampleRate (double rate);
    void setAnalyserGuiRate();
    double getMessageThreadRate() const noexcept;

    //==============================================================================
    // Declared in reverse order of release: the destructor releases from the
    // bottom up.
    murl::ParameterRange generatorRange { { 0.0f, 1024.0f }, "" };
    juce::ValueTree trigTree, trigParams, eqTree, eqParams, samplerParams;
    murl::SpectrumAnalyser preEqAnalyser, postEqAnalyser;
    murl::SignalHistory signalHistory;
    murl::LocatedDataCollector<murl::DetectorDisplayEvent> displayEvents;
    murl::DetectorFilterFactory detectorFilterFactory;
    std::unique_ptr<murl::FilterListAudioProcessor> sideChainFilters;
    std::unique_ptr<murl::drumvexGenerator> generator;
    murl::TriggerEventQueue lookAheadQueue;
    juce::AudioBuffer<float> sideChainBuffer, levelBuffer, transientBuffer, wetBuffer;
    murl::InputRecorder inputRecorder;
    murl::HilbertEnvelope quadratureEnvelope;
    ChokeGroupRegistry::Membership chokeMember;

    murl::wbx5AAXClientExtension aaxClientExtension;

    //============================================================================== audio side
    /** Open hit, held notes, retrigger arming and the grid: the trigger stage's memory. */
    struct HitState
    {
        std::int32_t hitKind = 0;
        float peak = 0.0f, duration = 1.0f;
        double hitStart = -1.0;
        int heldNotes = 0;
        float midiLevel = 0.0f, valley = 0.0f, previous = 0.0f;
        int samplesSinceTrigger = 0;
        bool armed = false, liveInputReleasePending = false;
        double nextGridTime = -1.0;
    };

    void publishAudioSettings();
    int computeLatency() const noexcept;
    void reportLatencyIfChanged (double rate);
    void clearHitState() noexcept;
    void prepareKnobRamps() noexcept;
    void recordInput (const juce::AudioBuffer<float>& buffer, const AudioSettings& settings) noexcept;
    void processDetector (juce::AudioBuffer<float>& buffer, const AudioSettings& settings) noexcept;
    void processTriggers (const juce::MidiBuffer& midi, const AudioSettings& settings) noexcept;
    void addBlockEvent (const TriggerEvent& event) noexcept;
    void openHit (int kind, float peak, double time) noexcept;
    void receiveChokeCut() noexcept;
    void announceHits() noexcept;
    void renderGeneratorBlock (int numSamples, double blockStartTime) noexcept;
    void updateGainTargets (const AudioSettings& settings) noexcept;
    void processOutput (juce::AudioBuffer<float>& buffer, const AudioSettings& settings) noexcept;
    float hostSlot (int index) const noexcept;

    murl::SnapshotPublisher<AudioSettings> audioSettings;
    std::vector<TriggerEvent> blockEvents;
    murl::TransientDetector transientDetector;
    murl::SlidingMaximum holdWindow;
    HitState hit;
    murl::LinearRamp<float> knobRamps[2];
    float knobRampLength = 1.0f;
    murl::LinearRamp<float> dryGain { 1.0f, 1.0f }, wetGain { 1.0f, 1.0f };
    float gainRampLength = 88.0f;
    murl::LatencyDelayLine<float> dryDelays[2];
    /** "trig" "params" "latencymode" as the audio side follows it; both
        latency terms derive from it. Relaxed: a lone value. */
    std::atomic<int> latencyMode { 0 };
    std::atomic<int> midiProgram { -1 };
    /** The wet ramp's gain after the last block (or prepare), for the state
        hooks on the loading thread; relaxed, it is a lone value. */
    std::atomic<float> currentWetGain { 1.0f };
    std::atomic<bool> testTriggerHeld { false }, testTriggerPulse { false };
    std::atomic<float> testTriggerGain { 0.0f };
    /** Set by a layer preview so that it cuts the other members of the choke
        group like a hit; taken by the audio thread's announcing half. */
    std::atomic<bool> announcePreview { false };
    static constexpr double unpreparedRate = 44100.0;
    /** The host's rate once prepared (44100 before). Audio side only (prepare
        and the blocks); the message thread reads getMessageThreadRate. */
    double sampleRate = unpreparedRate;
    double streamTime = 0.0;
    int preparedSize = 1024;

    /** Live values kept from adjustLoadedState to stateLoaded of one load. */
    bool savedDetectionLock = false, savedEqVisible = false;
    float savedWetGain = 1.0f;
    /** Held from adjustLoadedState until stateLoaded has rebuilt the pool: the
        sound engine publishes once, for the finished layer list. */
    std::optional<murl::drumvexGenerator::PublishingBatch> loadPublishing;

    /** What the timer publishes, kept between ticks so a steady tick
        allocates only the published values. */
    std::vector<murl::DetectorDisplayEvent> displayEventScratch;
    std::vector<murl::MinMaxPoint> signalScratch;
    std::vector<murl::SpectrumAnalyser::CurvePoint> spectrumScratch;
    std::vector<murl::SoundPlaybackEvent> playbackEventScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Drumvex3AudioProcessor)
};
