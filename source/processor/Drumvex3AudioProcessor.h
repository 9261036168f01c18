#pragma once

#include "dsp/analysis/HilbertEnvelope.h"
#include "dsp/analysis/SignalHistory.h"
#include "dsp/analysis/SpectrumAnalyser.h"
#include "dsp/filters/DetectorFilterFactory.h"
#include "dsp/filters/FilterListAudioProcessor.h"
#include "engine/DetectorDisplayEvent.h"
#include "engine/InputRecorder.h"
#include "engine/LocatedDataCollector.h"
#include "engine/TriggerEventQueue.h"
#include "engine/drumvexGenerator.h"
#include "processor/ChokeGroupRegistry.h"
#include "processor/PluginProcessor.h"
#include "processor/wbx5AAXClientExtension.h"
#include "state/ranges/ParameterRange.h"

#include <memory>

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

    /** A preset load keeps the detection lock and the EQ visibility it found. */
    void stateLoaded() override;

    //============================================================================== commands (commands file)
    /** Writes the detector settings (createDetectorPresetTree) as XML text to
        `file`, replacing it safely; inside the detector folder the file becomes
        "params" "detectorpreset" (through the undo manager). Message thread. */
    void saveDetectorPreset (const juce::File& file);

    /** Lays a detector preset file over the live detector settings through the
        undo manager: its EQ bands replace the live ones, its other settings
        overwrite theirs. A file that is not a readable detector preset ("<?xml"
        text with a "plugindata" root holding "eq") changes nothing. Message thread. */
    void loadDetectorPreset (const juce::File& file);

    /** Seconds of audio processed since the stream started: the detector
        display's latest time. Any thread. */
    double getStreamTime() const noexcept;

protected:
    /** The product's commands; every other node goes to the framework. */
    void handleGuiCommand (const juce::ValueTree& command) override;

    //============================================================================== timer (timer file)
    /** The framework's timer work, the generator's garbage collection, then
        "params" "timestamp", the display blobs while an editor is open, and
        finished input takes as new "sample" layers (with or without an
        editor). Message thread. */
    void timerTick() override;

private:
    void makePresetPortable();
    void publishDisplayData();
    void turnTakesIntoLayers();
    juce::String getRecordingLabelBase() const;
    void buildStateTree();
    void setAnalyserRates();
    void rereadSharedSettings();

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

    double sampleRateAtConstruction = 44100.0;

    /** Live values kept from adjustLoadedState to stateLoaded of one load. */
    bool savedDetectionLock = false, savedEqVisible = false;

    /** What the timer publishes, kept between ticks so a steady tick
        allocates only the published values. */
    std::vector<murl::DetectorDisplayEvent> displayEventScratch;
    std::vector<murl::MinMaxPoint> signalScratch;
    std::vector<murl::SpectrumAnalyser::CurvePoint> spectrumScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Drumvex3AudioProcessor)
};
