#pragma once

#include "engine/voice/GeneratorVoice.h"
#include "platform/LocatedDataCollector.h"
#include "engine/sound/SamplePoolManager.h"
#include "engine/sound/SamplePreviewPlayer.h"
#include "engine/generator/SoundGroup.h"
#include "engine/generator/SoundPlaybackEvent.h"
#include "trigger/TriggerEvent.h"
#include "engine/voice/VoiceRenderContext.h"
#include "engine/modulation/ModulationEngine.h"
#include "platform/RoomHandOver.h"
#include "platform/SnapshotPublisher.h"
#include "platform/SpscFifo.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace murl
{
class ParameterRange;

/** The sound engine of one plug-in instance: 128 voices, the sounds of the
    layer list (through its pool manager), the velocity groups that choose
    which layer a hit plays, the render workspace, the file-preview player and
    the log of played sounds.

    Hand-overs (the audio thread never reads the tree):
    - the group table (per top-level entry of "slist": id, mode, weight and the
      sounds) and the settings ("thresholdmin", "thresholdmax", "poly") are
      built from the tree on the message thread whenever they change and
      published with SnapshotPublisher; the audio thread takes the newest at
      block start. The table holds the references to its sounds, so groups
      point into it and nothing is released on the audio thread.
    - layer and group previews arrive through a fixed queue of 512 requests.
    - suspension, forced rebuild and the tail gain are atomics.
    - room for a sound's envelope stages and modulation routes is offered to
      the voices (RoomHandOver) whenever one of its shapes is about to be
      published, so a note never starts on a shape without room for it.
    - groups for a layer list longer than any before are built with the
      table that needs them and swapped in by the audio thread (RoomHandOver)
      before it rebuilds from that table.
    - the live-input rings, when a layer that replays the input appears after
      prepare, are built on the message thread and swapped in by the audio
      thread (RoomHandOver) at the next writeLiveInput.
    - voices drop their sounds into the pool's retire queue; collectGarbage()
      (message thread, from the processor's timer) frees what was dropped.

    Threads: construction, attachToTree, prepare, reset, rebuildSoundPool, the
    sample edits, requestPreview, the tree listener and collectGarbage on the
    message thread; the per-block operations (updateSettings to
    advancePlaybackLog) on the audio thread only, never allocating in normal use.
*/
class drumvexGenerator : private juce::ValueTree::Listener, private TriggerSound::RoomKeeper
{
public:
    static constexpr int numVoices = 128;
    static constexpr int previewQueueSize = 512;
    /** "poly": hits a voice outlives (0: released at the next hit; from
        maxPoly on, in practice unlimited). */
    static constexpr int defaultPoly = 8, maxPoly = 17;

    /** The one reading of "poly" from the sampler's "params", for the
        generator and the trigger processor alike: defaultPoly when missing,
        clamped to 0 .. maxPoly. */
    static int readPoly (const juce::ValueTree& samplerParams);

    /** Settings read from the tree for every block. */
    struct Settings
    {
        float thresholdMinDb = -40.0f; ///< "trig" "params" "thresholdmin", dB
        float thresholdMaxDb = 0.0f;   ///< "trig" "params" "thresholdmax", dB
        int poly = defaultPoly;        ///< readPoly
    };

    /** The top-level entries of "slist" as the group rebuild needs them. */
    struct GroupTable
    {
        struct Entry
        {
            int id = 0;      ///< 0 for a single layer, else the ordinal of the non-empty "sgroup"
            int mode = SoundGroup::sequence;
            float weight = 1.0f; ///< "triggerWeight"; non-positive or NaN counts as 0.1
            std::vector<TriggerSound::Ptr> sounds;
        };
        std::vector<Entry> entries;
    };

    drumvexGenerator();
    ~drumvexGenerator() override;

    //============================================================================== message thread
    /** Binds to the "sampler" node (its "slist" and "params"; the sibling "trig"
        "params" for the thresholds), initialises the pool manager and publishes
        the first group table and settings. Call once. */
    void attachToTree (const juce::ValueTree& sampler, juce::UndoManager* undo, ParameterRange& range);

    /** Sizes the workspace and the voices for `newSampleRate` and blocks of up
        to `maxBlockSize`, then reset(). Not while a block runs. */
    void prepare (double newSampleRate, int maxBlockSize);

    /** Returns every voice to the free list, clears the hit state and forgets
        the live input written so far. */
    void reset();

    /** Synchronises the pool with the layer list (see the class comment of the
        pool manager): loads pending samples, gives every synth and input layer
        a new sound, releases the sounds no layer refers to (their voices stop
        at once unless `keepTails`). Publishes the pool and the new group table
        once, at its end (or at the end of an enclosing PublishingBatch). A rebuild
        that loaded sample audio then hands the heap's freed pages back to the
        system (murl::releaseFreedHeapMemory). */
    void rebuildSoundPool (bool keepTails);
    /** Reads the sample of `layer` again, in a rebuild, as a change of its
        file does: for a file that could not be read and may be back. */
    void reloadSample (const juce::ValueTree& layer);

    /** Message thread: while one exists, changes of the layer list publish no
        group table each and new or emptied pool entries no pool each; when the
        last one ends, the pool and then one group table of the finished list
        are published (each only when something changed). Every pool rebuild
        holds one, and a state load from the moment it empties the layer list
        until its rebuild is done: a load of N layers changes thousands of
        properties, and a table of N entries for each would make its cost grow
        with the square of the layers. */
    class PublishingBatch
    {
    public:
        explicit PublishingBatch (drumvexGenerator& owner);
        ~PublishingBatch();

    private:
        drumvexGenerator& generator;
        JUCE_DECLARE_NON_COPYABLE (PublishingBatch)
    };

    /** Queues a layer preview (pool index >= 0) or a group preview (-id). False
        when the queue is full. */
    bool requestPreview (int request) noexcept { return previewRequests.push (request); }

    /** Frees what the audio thread dropped (sounds, snapshots, voice storage)
        and withdraws per-note filters no sound uses (releaseUnusedFilters). Timer. */
    void collectGarbage();

    /** Message thread: offers the voices per-note filters without the kinds
        that no sound of the pool has used for filterReleaseDelayMs up to
        `nowMs` (a juce::Time::getMillisecondCounter() reading). The voices
        hold filters only of the kinds their sounds use: a kind is added before
        a sound switches to it (makeRoomForFilter) and leaves after the delay,
        long past any block that might still start a note with it. */
    void releaseUnusedFilters (std::uint32_t nowMs);
    static constexpr std::uint32_t filterReleaseDelayMs = 1000;

    /** State loading: while suspended, hits and previews are ignored and groups
        are not rebuilt; forceRebuild() makes the next block rebuild and resume. */
    void setSuspended (bool shouldSuspend) noexcept { suspended.store (shouldSuspend, std::memory_order_release); }
    void forceRebuild() noexcept { forceRebuildFlag.store (true, std::memory_order_release); }
    /** Makes all playing voices tails at the next sub-block, scaled by `gain`. */
    void setTailGain (float gain) noexcept { tailGainFlag.store (gain, std::memory_order_release); }

    /** Sample edits of a "storloc" 0 layer named by the command's "storage". */
    bool readSampleAudio (const juce::ValueTree& layer, juce::AudioBuffer<float>& audio, int& bitsPerSample,
                          double& audioSampleRate);
    void storeSampleAudio (juce::ValueTree& layer, const juce::AudioBuffer<float>& audio, int bitsPerSample,
                           double audioSampleRate, juce::UndoManager* undo);
    void cropSampleToActiveRange (const juce::ValueTree& command, juce::UndoManager* undo);
    void mixSampleDownToMono (const juce::ValueTree& command, juce::UndoManager* undo);
    void reverseSample (const juce::ValueTree& command, juce::UndoManager* undo);

    //============================================================================== audio thread, per block
    /** Step 1: start delay from the second latency part (ms), the published
        settings, and the host parameters XFade and Dyna (percent) and Tuning
        (semitones). */
    void updateSettings (double secondLatencyMs, float crossfadePercent, float dynamicsPercent,
                         float tuningSemitones) noexcept;
    /** Step 2: rebuilds the groups from the newest table when it or the
        thresholds changed, unless suspended (a forced rebuild resumes). */
    void rebuildGroupsWhenDue() noexcept;
    /** Step 3: serves the queued previews, the most recent first. */
    void startPreviews (double blockTime) noexcept;
    /** True while a layer replays the live input: only then does the block's
        input go to writeLiveInput. Any thread. */
    bool hasLiveInputSound() const noexcept { return hasInputSound.load (std::memory_order_acquire); }
    /** Step 4: appends the block's input to the live-input rings. */
    void writeLiveInput (const juce::AudioBuffer<float>& input, double blockTime, int latencySamples) noexcept;
    /** Step 5: renders numSamples samples into outputs (1 or 2 channels),
        dispatching the events (sorted, ended by a marker at numSamples). */
    void renderBlock (int numSamples, const TriggerEvent* events, int numEvents, float* const* outputs,
                      int numOutputs, double blockTime) noexcept;
    /** Step 6: moves the playback log's window to the new stream time. */
    void advancePlaybackLog (double newStreamTime) noexcept { playbackEvents.advanceTo (newStreamTime); }

    /** Audio thread: the pieces of the block walk (public for the tests). */
    void rebuildGroups() noexcept;
    void startHit (const TriggerEvent& onset, double time) noexcept;
    void releaseHit (double time) noexcept;
    void logPendingPlayback (double time) noexcept;
    void releaseVoice (GeneratorVoice& voice) noexcept;
    void startLevelModulation (float level) noexcept;
    void updateLevelModulation (float level) noexcept;
    void renderHitWindow (int numSamples, double time) noexcept;
    void chokeAll (double time) noexcept;
    void setModulationSourceValue (int sourceId, float value) noexcept;
    /** The velocity-group position (integer part: group, fraction: partner share) of a level in dB. */
    float groupPositionFor (float levelDb) const noexcept;
    /** Appends groups until there are at least n (allocating: the audio thread
        does so only when the groups offered with a table could not be taken). */
    void ensureGroupCount (int n);

    //============================================================================== fields
    /** The sounds played in the last second (8192 records): logged on the
        audio thread, published by the processor's timer as "playbackevents". */
    LocatedDataCollector<SoundPlaybackEvent> playbackEvents;
    SamplePoolManager poolManager;
    std::atomic<bool> hasInputSound { false };
    juce::ValueTree samplerTree, sampleListTree, samplerParams, trigParams;

    std::vector<GeneratorVoice*> freeVoices, activeVoices, previewVoices, tailVoices;
    VoiceRenderContext renderContext;
    juce::OwnedArray<SoundGroup> groups;
    int numActiveGroups = 0;

    double sampleRate = 44100.0;
    double inverseSampleRate = 1.0 / 44100.0;
    int maxBlock = 1024;
    int inputChannels = 1;
    int startDelayBase = 0;
    int hitCount = 1;
    double lastHitTime = -1.0;
    float hitLevel = 0.0f, lastLevel = 0.0f, rampLevel = 0.0f, peakLevel = 0.0f, rampStep = 0.0f;
    float rampRemaining = 0.0f, rampLength = 44.0f;
    float groupPosition = 0.0f, groupTarget = 0.0f, groupGlide = 0.05f;
    double timeSinceHit = 0.0;
    float crossfade = 0.05f;
    float thresholdMinDb = -40.0f, thresholdMaxDb = 0.0f, thresholdRangeDb = 40.0f;
    int currentGroup = 0;
    float groupShare = 1.0f;
    float dynamics = 0.0f;
    float tuningRatio = 1.0f;
    bool playbackPending = false;
    int poly = defaultPoly;
    /** The rebuild must run at the next block that allows it (audio thread's own flag). */
    bool groupsDirty = true;
    SamplePreviewPlayer previewPlayer;
    float sourceValues[ModulationEngine::numSources] {};

private:
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    bool isInLayerList (const juce::ValueTree& node) const;
    /** Offers the voices room for notes of `shape` (capacities only grow). */
    void makeRoomFor (const TriggerSound::Shape& shape) override;
    /** Offers the voices a filter of kind `type` unless they were given one. */
    void makeRoomForFilter (int type) override;
    void provideFilters (NoteFilterSet::Kinds kinds);

    /** Publishes the group table, or, inside a PublishingBatch, leaves it to the batch's end. */
    void layerListChanged();
    void publishGroupTable();
    void publishSettings();
    void returnGroupToFree (int group) noexcept;
    void takeStarted (int group, std::vector<GeneratorVoice*>& destination) noexcept;
    void setSourcesFromLevel (float levelDb) noexcept;
    void setGroupWeights (int group, float share) noexcept;
    void renderGroupSpan (int group, int blockOffset, int numSamples, double time) noexcept;
    void startGroupVoices (int group, double startOffset, int hitIndex, float share, double eventTime) noexcept;
    void dispatch (const TriggerEvent& event, double time) noexcept;
    void moveHitToGroups (int oldGroup) noexcept;
    void closeHitWindow (int offset, int numSamples, double time) noexcept;
    /** Reads the audio of the layer a command names, lets `edit` change it and
        the layer (false: leave everything), stores it and rebuilds the pool. */
    void editSample (const juce::ValueTree& command, juce::UndoManager* undo,
                     const std::function<bool (juce::ValueTree&, juce::AudioBuffer<float>&)>& edit);
    void moveToTails (float gain) noexcept;
    /** Live-input ring length for the prepared rate and block size. */
    int liveRingLength() const noexcept;
    /** Offers rings of liveRingLength() unless rings that long were prepared or offered. */
    void offerLiveInputRings();
    /** Swaps in rings on offer, handing the old ones back. Audio thread (or no audio). */
    void adoptLiveInputRings() noexcept;
    SoundGroup* group (int index) noexcept { return index >= 0 && index < groups.size() ? groups.getUnchecked (index) : nullptr; }

    SnapshotPublisher<GroupTable> groupTables;
    SnapshotPublisher<Settings> settingsSnapshots;
    const GroupTable* builtFrom = nullptr;
    SpscFifo<int, previewQueueSize> previewRequests;
    int pendingPreviews[previewQueueSize] {};
    std::vector<GeneratorVoice*> windowScratch;
    std::atomic<bool> suspended { false }, forceRebuildFlag { false };
    std::atomic<float> tailGainFlag { 0.0f };
    /** Rings for both input channels, offered to the audio thread. */
    struct LiveInputRoom
    {
        VoiceRenderContext::LiveInputRing rings[2];
    };
    RoomHandOver<LiveInputRoom> liveInputRooms;
    /** Groups offered to the audio thread: the old ones keep their places. */
    struct GroupRoom
    {
        juce::OwnedArray<SoundGroup> groups;
    };
    RoomHandOver<GroupRoom> groupRooms;
    /** Message thread: the PublishingBatch objects alive, and whether the
        layer list changed since the last group table. */
    int publishingBatches = 0;
    bool groupTableStale = false;
    /** Message thread: the number of groups built or offered so far. */
    int groupsProvided = 0;
    /** Message thread: the ring length prepared or offered last. */
    int liveRingProvided = 0;
    /** Message thread: the filter kinds offered to the voices last; those of
        them no sound used at the last check, and since when (ms). */
    NoteFilterSet::Kinds filterKindsProvided = 0, filterKindsUnused = 0;
    std::uint32_t filterKindsUnusedSinceMs = 0;
    std::vector<std::unique_ptr<GeneratorVoice>> voices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (drumvexGenerator)
};
} // namespace murl
