/*
 * Plays velocity-grouped sounds in answer to trigger events. The message thread turns the layer
 * tree into snapshots (group table, settings) and offers larger buffers; the audio thread picks
 * them up in updateSettings, rebuildGroupsWhenDue and writeLiveInput. renderBlock then cuts the
 * block at each event, dispatches it and renders the voice lists. Voices are created once and
 * afterwards move between the free list, a group's started voices and the active, preview and tail
 * lists. prepare and reset touch audio-side state directly, so they need that no block is running.
 */
#include "engine/generator/drumvexGenerator.h"

#include "engine/voice/RenderDispatcher.h"
#include "engine/voice/RenderMode.h"
#include "dsp/FastMath.h"
#include "platform/FreedMemory.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "state/SharedRandom.h"

#include <algorithm>
#include <cmath>

namespace murl
{
namespace
{
// Seconds of start-delay room in the accumulation rings.
constexpr double startDelayRoomSeconds = 0.6;
// Seconds of live input the rings keep beyond a block.
constexpr double liveInputSeconds = 2.7;
} // namespace

//============================================================================== construction
drumvexGenerator::drumvexGenerator()
{
    voices.reserve (numVoices);
    // Each list has room for all the voices, so moving voices between lists on the audio thread
    // does not reallocate.
    for (auto* list : { &freeVoices, &activeVoices, &previewVoices, &tailVoices, &windowScratch })
        list->reserve (numVoices);

    for (int i = 0; i < numVoices; ++i)
    {
        voices.push_back (std::make_unique<GeneratorVoice> (filterKindsProvided));
        voices.back()->setSoundPool (&poolManager);
    }

    // These serve up to 63 entries, because the last entry needs a partner behind it. With 64
    // entries publishGroupTable needs 65 groups and offers a longer array.
    ensureGroupCount (64);
    groupsProvided = groups.size();
    poolManager.setRoomKeeper (this);
    // Gives the generator usable rates and buffers from the start; the reset at its end also fills
    // the free list.
    prepare (44100.0, 1024);

    // The editor's layer list marks the sounds of the last second.
    playbackEvents.setCapacity (8192);
    playbackEvents.setRetention (1.0);
}

drumvexGenerator::~drumvexGenerator()
{
    samplerTree.removeListener (this);
    trigParams.removeListener (this);

    // Runs before the members are destroyed, so the voices let go of their sounds while the pool
    // and the group table still exist.
    for (auto& voice : voices)
        voice->releaseSound();
}

void drumvexGenerator::ensureGroupCount (int n)
{
    // Grows but never shrinks: groups a smaller table does not need stay for a later one.
    while (groups.size() < n)
        groups.add (new SoundGroup (numVoices));
}

void drumvexGenerator::attachToTree (const juce::ValueTree& sampler, juce::UndoManager* undo, ParameterRange& range)
{
    samplerTree = sampler;
    sampleListTree = sampler.getChildWithName (ids::slist);
    samplerParams = sampler.getChildWithName (ids::params);
    trigParams = sampler.getParent().getChildWithName (ids::trig).getChildWithName (ids::params);

    poolManager.initialise (sampler, undo, range);
    samplerTree.addListener (this);
    // These parameters sit under the sampler's parent, outside `samplerTree`, so the listener
    // above does not hear them change.
    if (trigParams.isValid())
        trigParams.addListener (this);

    // The listeners report later changes only, so the tree's present contents are published by
    // hand.
    publishGroupTable();
    publishSettings();
}

void drumvexGenerator::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    inverseSampleRate = 1.0 / sampleRate;
    // A longer block needs no larger buffers, since renderBlock splits it into runs of at most
    // `maxBlock`. The lower limit of 1 keeps that loop moving.
    maxBlock = juce::jlimit (1, 1024, maxBlockSize);
    // One millisecond in whole samples, at least 1: 44100 Hz gives 44.
    rampLength = (float) std::max (1, (int) (sampleRate * 0.001));
    groupGlide = (float) (2205.0 / sampleRate);

    // No block runs: rings still on offer are taken now, then sized for the new rate.
    adoptLiveInputRings();
    liveInputRooms.collectGarbage();
    // Without an input sound no ring room is asked for; offerLiveInputRings supplies it once such
    // a layer appears.
    const auto liveRing = hasInputSound.load (std::memory_order_acquire) ? liveRingLength() : 0;
    renderContext.prepare (maxBlock, (int) (startDelayRoomSeconds * sampleRate), liveRing);
    // Rings that are already longer than requested count at their real length, so
    // offerLiveInputRings does not build replacements needlessly.
    liveRingProvided = std::max (liveRing, renderContext.liveInput[0].capacity);

    for (auto& voice : voices)
        voice->prepare (sampleRate);

    reset();
}

void drumvexGenerator::reset()
{
    for (auto* list : { &activeVoices, &previewVoices, &tailVoices })
        list->clear();
    for (auto* g : groups)
        g->startedVoices.clear();

    // The lists are emptied first and the free list is refilled from `voices`, which owns every
    // voice, so none is lost or listed twice whatever list it was in.
    freeVoices.clear();
    for (auto& voice : voices)
    {
        voice->releaseSound();
        voice->killFadeGain = 0.0;
        freeVoices.push_back (voice.get());
    }

    // Input from before a stop must not be replayed: stream time runs on, so
    // the next block would otherwise continue the old rings without a gap.
    for (auto& ring : renderContext.liveInput)
        ring.reset();

    std::fill (renderContext.delayedLeft.begin(), renderContext.delayedLeft.end(), 0.0f);
    std::fill (renderContext.delayedRight.begin(), renderContext.delayedRight.end(), 0.0f);
    renderContext.delayReadPosition = 0;

    lastHitTime = -1.0;
    hitLevel = lastLevel = rampLevel = peakLevel = rampStep = rampRemaining = 0.0f;
    groupPosition = groupTarget = 0.0f;
    timeSinceHit = 0.0;
    currentGroup = 0;
    groupShare = 1.0f;
    playbackPending = false;
    suspended.store (false, std::memory_order_release);
    forceRebuildFlag.store (false, std::memory_order_release);
    tailGainFlag.store (0.0f, std::memory_order_release);
}

//============================================================================== message thread: tree and pool
bool drumvexGenerator::isInLayerList (const juce::ValueTree& node) const
{
    // True for a direct child of the layer list and for a child of one of its groups; anything
    // nested deeper is not in the list.
    const auto parent = node.getParent();
    return parent == sampleListTree
        || (parent.hasType (ids::sgroup) && parent.getParent() == sampleListTree);
}

void drumvexGenerator::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if ((node == trigParams && (property == ids::thresholdmin || property == ids::thresholdmax))
        || (node == samplerParams && property == ids::poly))
        publishSettings();
    // Only what publishGroupTable reads of an entry or a layer.
    else if ((property == ids::storage || property == ids::triggerWeight || property == ids::sgroupmode)
             && isInLayerList (node))
        layerListChanged();
}

void drumvexGenerator::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // The added child may be a new layer list or parameter node, so both cached handles are looked
    // up again before anything is published from them.
    if (parent == samplerTree)
    {
        sampleListTree = samplerTree.getChildWithName (ids::slist);
        samplerParams = samplerTree.getChildWithName (ids::params);
        publishSettings();
        layerListChanged();
    }
    else if (parent == sampleListTree || isInLayerList (parent))
        layerListChanged();
}

void drumvexGenerator::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // The handler for additions looks at the parent alone, so it serves removals too. If the layer
    // list or the parameters went, its lookups give invalid trees, whose properties read as the
    // defaults.
    valueTreeChildAdded (parent, child);
}

// A reorder changes which velocity slice each entry covers.
void drumvexGenerator::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == sampleListTree || isInLayerList (parent))
        layerListChanged();
}

int drumvexGenerator::readPoly (const juce::ValueTree& samplerParams)
{
    return juce::jlimit (0, maxPoly, (int) samplerParams.getProperty (ids::poly, defaultPoly));
}

void drumvexGenerator::publishSettings()
{
    // All three values go into one new object, so the audio thread never combines the thresholds
    // of one state with the voice limit of another.
    auto settings = std::make_unique<Settings>();
    settings->thresholdMinDb = (float) (double) trigParams.getProperty (ids::thresholdmin, -40.0);
    settings->thresholdMaxDb = (float) (double) trigParams.getProperty (ids::thresholdmax, 0.0);
    settings->poly = readPoly (samplerParams);
    settingsSnapshots.publish (std::move (settings));
}

drumvexGenerator::PublishingBatch::PublishingBatch (drumvexGenerator& owner) : generator (owner)
{
    // Batches may nest: the first one opened starts the deferral and the last one closed ends it.
    if (generator.publishingBatches++ == 0)
        generator.poolManager.deferPublishing (true);
}

drumvexGenerator::PublishingBatch::~PublishingBatch()
{
    if (--generator.publishingBatches > 0)
        return;
    // The pool's deferral ends first, then the group table is built once, however many changes
    // marked it stale in the meantime.
    generator.poolManager.deferPublishing (false);
    if (generator.groupTableStale)
        generator.publishGroupTable();
}

void drumvexGenerator::layerListChanged()
{
    if (publishingBatches > 0)
        groupTableStale = true;
    else
        publishGroupTable();
}

void drumvexGenerator::publishGroupTable()
{
    // The table built here holds references to its sounds. The groups on the audio thread merely
    // view them, so the sounds live at least as long as the table.
    groupTableStale = false;
    auto table = std::make_unique<GroupTable>();
    int ordinal = 0;

    const auto addSound = [this] (GroupTable::Entry& entry, const juce::ValueTree& layer)
    {
        const auto s = (int) layer.getProperty (ids::storage, -1);
        // A layer without a valid pool index adds no sound, but its entry stays in the table and
        // keeps its slice of the level range.
        if (s >= 0 && s < poolManager.getNumSounds())
            if (auto* sound = poolManager.getSound (s))
                entry.sounds.emplace_back (sound);
    };

    for (const auto& child : sampleListTree)
    {
        const bool group = child.hasType (ids::sgroup);
        // Empty groups and children that are not layers get no entry. An empty group takes no
        // ordinal either: of three groups with the middle one empty, the outer two get ids 1 and
        // 2. Preview requests address groups by these ids.
        if ((group && child.getNumChildren() == 0) || (! group && ! isLayer (child)))
            continue;

        GroupTable::Entry entry;
        // A weight of 0 or less (a preset can hold one) would leave no slice
        // or divide by zero: it counts as the smallest weight the editor offers.
        entry.weight = (float) (double) child.getProperty (ids::triggerWeight, 1.0);
        if (! (entry.weight > 0.0f))
            entry.weight = 0.1f;

        if (group)
        {
            entry.id = ++ordinal;
            entry.mode = (int) child.getProperty (ids::sgroupmode, 0);
            for (const auto& layer : child)
                if (isLayer (layer))
                    addSound (entry, layer);
        }
        else
        {
            entry.id = 0;
            // With a single sound, this mode keeps `current` at 0.
            entry.mode = SoundGroup::sequence;
            addSound (entry, child);
        }

        table->entries.push_back (std::move (entry));
    }

    // One group per entry and a silent partner for the last.
    const auto groupsNeeded = (int) table->entries.size() + 1;
    if (groupsNeeded > groupsProvided)
    {
        auto room = std::make_unique<GroupRoom>();
        for (int i = 0; i < groupsNeeded; ++i)
            room->groups.add (new SoundGroup (numVoices));
        // Offered before the table is published, so an audio thread that sees the longer table can
        // also find the groups for it and need not allocate them in rebuildGroups.
        groupRooms.offer (std::move (room));
        groupsProvided = groupsNeeded;
    }

    groupTables.publish (std::move (table));
}

void drumvexGenerator::makeRoomFor (const TriggerSound::Shape& shape)
{
    // Any voice may be picked for any sound, so each voice gets room for the longest of the three
    // envelopes and for the routes that the rules need at that length.
    const auto stages = std::max ({ shape.volumeEnvelope.getNumStages(), shape.modEnvelope.getNumStages(),
                                    shape.filterEnvelope.getNumStages() });
    const auto routes = ModulationEngine::routesNeeded (shape.rules, stages);
    for (auto& voice : voices)
        voice->makeRoom (stages, routes);
}

void drumvexGenerator::makeRoomForFilter (int type)
{
    const auto kind = NoteFilterSet::kindOf (type);
    filterKindsUnused &= ~kind; // needed again: a later release waits anew
    // Kinds form a bit set, and provideFilters takes the complete set rather than an addition.
    // With 0b01 provided and 0b10 asked for, the voices are given 0b11.
    if ((filterKindsProvided & kind) != kind)
        provideFilters (filterKindsProvided | kind);
}

void drumvexGenerator::provideFilters (NoteFilterSet::Kinds kinds)
{
    for (auto& voice : voices)
        voice->provideFilters (kinds);
    filterKindsProvided = kinds;
}

void drumvexGenerator::releaseUnusedFilters (std::uint32_t nowMs)
{
    NoteFilterSet::Kinds used = 0;
    for (int i = 0; i < poolManager.getNumSounds(); ++i)
        if (const auto* sound = poolManager.getSound (i))
            used |= NoteFilterSet::kindOf (sound->filterType.load (std::memory_order_relaxed));

    // Two calls at least are needed to drop a kind. Say a and b are provided and the sounds use a:
    // the first call notes b and the time, and a later call drops b once the delay has passed with
    // the unused set unchanged. A change to that set restarts the wait, so switching a filter type
    // back and forth does not rebuild filters each time.
    const auto unused = filterKindsProvided & ~used;
    if (unused != filterKindsUnused)
    {
        // A kind newly unused starts the wait (and one used again leaves it).
        filterKindsUnused = unused;
        filterKindsUnusedSinceMs = nowMs;
        return;
    }

    if (unused == 0 || nowMs - filterKindsUnusedSinceMs < filterReleaseDelayMs)
        return;

    provideFilters (filterKindsProvided & used);
    filterKindsUnused = 0;
}

void drumvexGenerator::rebuildSoundPool (bool keepTails)
{
    // Setting properties on the layers below calls this object's own tree listener. The batch
    // collects those calls into one publication when it goes out of scope.
    const PublishingBatch batch (*this);
    std::vector<juce::ValueTree> layers;
    collectLayers (sampleListTree, layers, false);

    const auto n = poolManager.getNumSounds();
    std::vector<bool> unreferenced ((size_t) n);
    // Starts with every playable sound marked as unreferenced. Each layer then clears the mark of
    // the sound it names, and what is still marked at the end is removed from the pool.
    for (int i = 0; i < n; ++i)
        unreferenced[(size_t) i] = poolManager.getSound (i) != nullptr && poolManager.getSound (i)->isPlayable();

    bool hasInput = false, loadedSample = false;
    for (auto& layer : layers)
    {
        const auto s = (int) layer.getProperty (ids::storage, -1);
        // `unreferenced` has exactly n elements, so an index past the pool must not reach it.
        if (s >= n)
            continue;

        if (s >= 0)
        {
            unreferenced[(size_t) s] = false;
            if (auto* sample = dynamic_cast<TriggerSample*> (poolManager.getSound (s)))
            {
                // A sample already in the pool is loaded again on request only. The exchange reads
                // and clears the request in one step, so one request gives one load.
                if (sample->reloadNeeded.exchange (false))
                {
                    poolManager.loadSample (layer);
                    loadedSample = true;
                }
                continue;
            }
        }

        if (layer.hasType (ids::sample))
        {
            poolManager.loadSample (layer);
            loadedSample = true;
        }
        else if (layer.hasType (ids::synth1))
        {
            layer.setProperty (ids::storage, poolManager.createSynth()->id, nullptr);
            poolManager.updateSound (layer);
        }
        else if (layer.hasType (ids::input))
        {
            layer.setProperty (ids::storage, poolManager.createInputSound()->id, nullptr);
            hasInput = true;
            poolManager.updateSound (layer);
        }
    }

    for (int i = 0; i < n; ++i)
        if (unreferenced[(size_t) i])
        {
            auto* sound = poolManager.getSound (i);
            // Both flags are set while the pool still holds the sound, before its entry is
            // cleared. The stop mode comes before the removal mark, so a thread that sees the mark
            // also finds the right mode.
            sound->stopVoicesOnRemoval.store (! keepTails);
            sound->removedFromPool.store (true);
            poolManager.clearEntry (i);
        }

    // The rings are on offer before the release store below, so a thread that reads true with
    // acquire can rely on them having been offered.
    if (hasInput)
        offerLiveInputRings();
    hasInputSound.store (hasInput, std::memory_order_release);
    groupTableStale = true; // the sounds changed: the batch's end publishes their table

    // The images of the layers just loaded (and a state load's copies of
    // them) were freed; without this they would stay resident.
    if (loadedSample)
        murl::releaseFreedHeapMemory();
}

void drumvexGenerator::reloadSample (const juce::ValueTree& layer)
{
    // The request is left on the sample and the rebuild carries it out, so a reload takes the same
    // path as any other change to the layers.
    if (auto* sample = dynamic_cast<TriggerSample*> (poolManager.getSoundOfLayer (layer)))
        sample->reloadNeeded.store (true, std::memory_order_relaxed);
    rebuildSoundPool (false);
}

int drumvexGenerator::liveRingLength() const noexcept
{
    // One block plus the history, with 5 samples to spare: at 44100 Hz and 1024 samples that is
    // 1024 + 119070 + 5 = 120099. writeLiveInput computes the same sum with the block's own
    // length, so rings of this length suffice for blocks up to `maxBlock`.
    return maxBlock + (int) (liveInputSeconds * sampleRate) + 5;
}

void drumvexGenerator::adoptLiveInputRings() noexcept
{
    liveInputRooms.adopt ([this] (LiveInputRoom& room)
                          {
                              for (int ch = 0; ch < 2; ++ch)
                                  std::swap (renderContext.liveInput[ch], room.rings[ch]);
                          });
}

void drumvexGenerator::offerLiveInputRings()
{
    const auto length = liveRingLength();
    if (liveRingProvided >= length)
        return;

    auto room = std::make_unique<LiveInputRoom>();
    for (auto& ring : room->rings)
        ring.growTo (length);
    liveInputRooms.offer (std::move (room));
    liveRingProvided = length;
}

void drumvexGenerator::collectGarbage()
{
    poolManager.collectGarbage();
    groupTables.collectGarbage();
    groupRooms.collectGarbage();
    settingsSnapshots.collectGarbage();
    liveInputRooms.collectGarbage();
    previewPlayer.collectGarbage();
    for (auto& voice : voices)
        voice->collectGarbage();
    // Needs repeated calls: the waiting time of unused filters is measured from one call to a
    // later one.
    releaseUnusedFilters (juce::Time::getMillisecondCounter());
}

//============================================================================== audio thread: per block
void drumvexGenerator::updateSettings (double secondLatencyMs, float crossfadePercent, float dynamicsPercent,
                                       float tuningSemitones) noexcept
{
    // Rounds to the nearest sample: 6 ms at 44100 Hz is 264.6, which becomes 265.
    startDelayBase = (int) (sampleRate * secondLatencyMs * 0.001 + 0.5);

    if (const auto* settings = settingsSnapshots.acquire())
    {
        // The groups' lower bounds in dB are derived from these thresholds, so a change makes them
        // due for a rebuild. The voice limit does not affect them.
        if (settings->thresholdMinDb != thresholdMinDb || settings->thresholdMaxDb != thresholdMaxDb)
            groupsDirty = true;
        thresholdMinDb = settings->thresholdMinDb;
        thresholdMaxDb = settings->thresholdMaxDb;
        poly = settings->poly;
    }
    thresholdRangeDb = thresholdMaxDb - thresholdMinDb;

    crossfade = 0.01f * crossfadePercent;
    // The lower limit keeps the cross-fade width above zero: 3 percent still gives 0.05.
    if (crossfade <= 0.05f)
        crossfade = 0.05f;
    dynamics = 0.01f * dynamicsPercent;
    // The factor is one twelfth, so 12 semitones give a ratio of about 2 and -12 about 0.5.
    tuningRatio = std::exp2 (0.083333336f * tuningSemitones);
}

void drumvexGenerator::rebuildGroupsWhenDue() noexcept
{
    const bool forced = forceRebuildFlag.load (std::memory_order_acquire);
    if (suspended.load (std::memory_order_acquire) && ! forced)
        return; // the groups keep pointing into the table they were built from

    // The groups still view the sounds of the table in `builtFrom`. Once a newer one has been
    // acquired, rebuildGroups has to run before a group starts another voice.
    if (groupTables.acquire() != builtFrom)
        groupsDirty = true;

    if (! groupsDirty)
        return;

    groupsDirty = false;
    rebuildGroups();

    // Both flags fall only after a rebuild has taken place. A forced call that finds nothing due
    // has returned above and leaves them for the call that does rebuild.
    if (forced)
    {
        forceRebuildFlag.store (false, std::memory_order_release);
        suspended.store (false, std::memory_order_release);
    }
}

void drumvexGenerator::rebuildGroups() noexcept
{
    const auto* table = groupTables.getCurrent();
    builtFrom = table;
    const auto numEntries = table != nullptr ? (int) table->entries.size() : 0;

    // Longer arrays come with their table; the groups in use move into them.
    groupRooms.adopt ([this] (GroupRoom& room)
                      {
                          if (room.groups.size() <= groups.size())
                              return;
                          // The groups in use take the first places of the longer array, so their
                          // started voices and `current` survive. With 64 old and 80 offered
                          // groups, the result is the 64 old ones followed by 16 new ones. The
                          // shorter array and the 64 spare groups stay in `room`.
                          for (int i = 0; i < groups.size(); ++i)
                              std::swap (groups.data()[i], room.groups.data()[i]);
                          groups.swapWith (room.groups);
                      });
    ensureGroupCount (numEntries + 1); // allocates only when the offered groups could not be taken

    const auto oldCount = numActiveGroups;
    numActiveGroups = 0;
    float runningWeight = 0.0f;

    for (int i = 0; i < numEntries; ++i)
    {
        const auto& entry = table->entries[(size_t) i];
        auto* g = groups.getUnchecked (numActiveGroups);
        g->id = entry.id;
        g->mode = entry.mode;
        // The group sees the entry's sounds in place, so the table must outlive this view.
        // `current` is not reset: a sequence goes on across a rebuild, and startVoices checks the
        // index against the new list.
        g->setSounds (entry.sounds);

        runningWeight += entry.weight;
        // Holds the running sum of weights for now; the next loop turns it into dB once the total
        // is known.
        g->lowerThresholdDb = runningWeight;
        ++numActiveGroups;
    }

    for (int k = 0; k < numActiveGroups; ++k)
    {
        auto* g = groups.getUnchecked (k);
        // Splits the threshold range by weight from the top down. With thresholds -40 and 0 dB and
        // weights 1 and 3 the sums are 1 and 4, so the bounds become -10 and -40 dB: the first
        // entry takes the loudest quarter. The division needs a positive total, which
        // publishGroupTable ensures by replacing weights that are not above 0.
        g->lowerThresholdDb = (thresholdMinDb - thresholdMaxDb) * ((1.0f / runningWeight) * g->lowerThresholdDb)
                            + thresholdMaxDb;
    }

    for (int k = numActiveGroups; k < oldCount; ++k)
    {
        // Voices of a group that is no longer used sound on as active voices. Clearing the sounds
        // removes the group's view into the former table.
        groups.getUnchecked (k)->takeStartedVoices (activeVoices);
        groups.getUnchecked (k)->setSounds ({});
    }
}

void drumvexGenerator::startPreviews (double blockTime) noexcept
{
    int n = 0;
    while (n < previewQueueSize && previewRequests.pop (pendingPreviews[n]))
        ++n;

    const auto* pool = poolManager.acquirePool();

    // Runs from the last request popped to the first, so when voices run short the ones popped
    // first go without. Requests skipped here are dropped, not kept for the next block.
    for (int i = n; --i >= 0;)
    {
        const auto r = pendingPreviews[i];
        if (freeVoices.empty() || suspended.load (std::memory_order_acquire))
            continue;

        // A preview has no hit behind it, so it gets a fresh random value and full level in the
        // shared source values.
        sourceValues[ModulationEngine::randomPerEvent] = sharedRandom.nextFloat();
        sourceValues[ModulationEngine::levelAbsolute] = 1.0f;
        sourceValues[ModulationEngine::levelRelative] = 1.0f;

        // From 0 upwards a request is a pool index; below 0 it is a negated group id, so -2 plays
        // the group with id 2.
        if (r >= 0)
        {
            if (pool == nullptr || r >= (int) pool->sounds.size())
                continue;

            auto* sound = pool->sounds[(size_t) r].get();
            if (sound == nullptr || ! sound->isPlayable())
                continue;

            playbackEvents.add ({ blockTime, r, 1.0f });
            auto* voice = freeVoices.back();
            freeVoices.pop_back();
            voice->startNote (sound, 0.0, sampleRate, startDelayBase, -1, false, tuningRatio, 1.0f, blockTime,
                              inputChannels, sourceValues);
            previewVoices.push_back (voice);
            continue;
        }

        for (int k = 0; k < numActiveGroups; ++k)
        {
            auto* g = groups.getUnchecked (k);
            if (g->id != -r)
                continue;

            g->startVoices (freeVoices, 0.0, sampleRate, startDelayBase, -1, false, tuningRatio, 1.0f, blockTime,
                            inputChannels, sourceValues);
            // This also moves `current` on, so repeated previews of a group follow its mode, and
            // the next hit continues from there.
            g->reportPlaybackAndAdvance (&playbackEvents, blockTime, 1.0f);
            g->takeStartedVoices (previewVoices);
            break;
        }
    }
}

void drumvexGenerator::writeLiveInput (const juce::AudioBuffer<float>& input, double blockTime,
                                       int latencySamples) noexcept
{
    const auto n = input.getNumSamples();
    inputChannels = juce::jlimit (1, 2, input.getNumChannels());
    const auto need = n + (int) (liveInputSeconds * sampleRate) + 5;
    auto& rings = renderContext.liveInput;

    // Rings built for a layer added after prepare arrive empty, as after a gap.
    adoptLiveInputRings();

    // More than half a sample between the expected and the actual block time (about 11
    // microseconds at 44100 Hz) means the stream jumped. The rings are then emptied, because old
    // and new input would otherwise be joined as if they were continuous.
    if (std::abs (blockTime - renderContext.liveInputEndTime) > 0.5 * inverseSampleRate || need > rings[0].capacity)
    {
        for (auto& ring : rings)
        {
            if (ring.capacity < need)
                ring.growTo (need); // only when a block outgrows the prepared length
            ring.reset();
        }
    }

    // `inputChannels` is at least 1 even for a buffer without channels, so the second condition
    // keeps the loop from reading one.
    for (int ch = 0; ch < inputChannels && ch < input.getNumChannels(); ++ch)
    {
        auto& ring = rings[ch];
        const auto* source = input.getReadPointer (ch);
        const auto p = ring.writePosition;
        const auto room = ring.capacity - p;

        if (room >= n)
        {
            std::copy (source, source + n, ring.data.data() + p);
            ring.filled = std::max (ring.filled, p + n);
        }
        else
        {
            // The block wraps round the end. With capacity 8, mask 7, write position 6 and 5
            // samples, two go to places 6 and 7 and three to 0 to 2; `filled` becomes 8 and the
            // position (6 + 5) & 7 = 3. The growth above keeps the ring longer than a block, so
            // the second part cannot overrun the first.
            std::copy (source, source + room, ring.data.data() + p);
            ring.filled = std::max (ring.filled, ring.capacity);
            std::copy (source + room, source + n, ring.data.data());
            ring.filled = std::max (ring.filled, n - room);
        }
        ring.writePosition = (ring.writePosition + n) & ring.mask;
    }

    renderContext.liveInputLatency = latencySamples;
    renderContext.liveInputEndTime = blockTime + n * inverseSampleRate;
}

void drumvexGenerator::renderBlock (int numSamples, const TriggerEvent* events, int numEvents, float* const* outputs,
                                    int numOutputs, double blockTime) noexcept
{
    hitLevel = 0.0f;
    int pos = 0, next = 0;
    auto t = blockTime;

    while (pos < numSamples)
    {
        // Events must be sorted by offset. Those due at this position are dispatched in order
        // before any of its samples are rendered, and `t` is the stream time of exactly this
        // position.
        while (next < numEvents && events[next].offset <= pos)
            dispatch (events[next++], t);

        // The run stops at the next event, so each event takes effect on its own sample. 512
        // samples with events at 100 and 300 give runs of 100, 200 and 212. Events due by now are
        // already gone, so the run is never empty.
        const auto end = next < numEvents ? std::min (events[next].offset, numSamples) : numSamples;
        const auto len = std::min (end - pos, maxBlock);

        // Zero means that no move is wanted. The exchange takes the gain and clears the request in
        // one step, so the fade to tails is applied once.
        if (tailGainFlag.load (std::memory_order_acquire) != 0.0f)
            moveToTails (tailGainFlag.exchange (0.0f, std::memory_order_acq_rel));

        renderVoices (activeVoices, freeVoices, 0, len, t, renderContext);
        renderVoices (tailVoices, freeVoices, 0, len, t, renderContext);
        renderVoices (previewVoices, freeVoices, 0, len, t, renderContext);
        renderHitWindow (len, t);

        if (numOutputs >= 2)
            renderContext.readDelayedStereo (outputs[0] + pos, outputs[1] + pos, len);
        else if (numOutputs == 1)
            renderContext.readDelayedMono (outputs[0] + pos, len);

        t += len * inverseSampleRate;
        pos += len;
    }
}

void drumvexGenerator::dispatch (const TriggerEvent& event, double time) noexcept
{
    switch (event.kind)
    {
        case TriggerEvent::hit:
            startHit (event, time);
            break;

        case TriggerEvent::release:
            releaseHit (time);
            break;

        case TriggerEvent::peak:
            hitLevel = event.value;
            break;

        case TriggerEvent::midiController:
            if (event.index >= 0 && event.index <= 127)
            {
                // Stored for voices that start later, then passed to those already playing.
                sourceValues[ModulationEngine::midiControllerBase + event.index] = event.value;
                setModulationSourceValue (ModulationEngine::midiControllerBase + event.index, event.value);
            }
            break;

        case TriggerEvent::midiNote:
            // Stored without being passed on, so the pitch reaches voices started from now on and
            // not those that sound. Note 48 gives 0.5.
            sourceValues[ModulationEngine::midiPitch] = event.value * 0.010416667f;
            break;

        case TriggerEvent::pitchBend:
        {
            // Maps -1 to 1 onto 0 to 1, so a centred wheel gives 0.5.
            const auto v = event.value * 0.5f + 0.5f;
            sourceValues[ModulationEngine::midiPitchBend] = v;
            setModulationSourceValue (ModulationEngine::midiPitchBend, v);
            break;
        }

        case TriggerEvent::knobRamp:
            if (event.index == 0 || event.index == 1)
            {
                sourceValues[ModulationEngine::userKnob1 + event.index] = event.value;
                setModulationSourceValue (ModulationEngine::userKnob1 + event.index, event.value);
            }
            break;

        case TriggerEvent::chokeCut:
            chokeAll (time);
            break;

        case TriggerEvent::endLiveInput:
        {
            const auto close = [time] (std::vector<GeneratorVoice*>& list)
            {
                for (auto* voice : list)
                    if (voice->inputEndTime == 0.0)
                        voice->inputEndTime = time;
            };
            for (auto k : { currentGroup, currentGroup + 1 })
                if (auto* g = group (k))
                    close (g->startedVoices);
            close (activeVoices);
            break;
        }

        default:
            break;
    }
}

void drumvexGenerator::chokeAll (double time) noexcept
{
    logPendingPlayback (time);
    // Voices of the current hit may still sit in the group pair. They join the active list first,
    // so that the loop below reaches them as well. Tail voices are left alone.
    takeStarted (currentGroup, activeVoices);
    takeStarted (currentGroup + 1, activeVoices);

    for (auto* list : { &activeVoices, &previewVoices })
        for (auto* voice : *list)
            if (voice->killFadeGain == 0.0)
                voice->killFadeGain = 1.0;
}

void drumvexGenerator::moveToTails (float gain) noexcept
{
    // Voices still waiting in any group are gathered first, so everything started so far becomes a
    // tail. From then on chokeAll no longer reaches them, while modulation values still do.
    for (auto* g : groups)
        g->takeStartedVoices (activeVoices);

    for (auto* voice : activeVoices)
    {
        voice->gain *= gain;
        // The render kernels multiply by `voiceGain`; `gain` takes the same factor, so the two
        // stay in proportion.
        voice->voiceGain *= gain;
        tailVoices.push_back (voice);
    }
    activeVoices.clear();
}

void drumvexGenerator::setModulationSourceValue (int sourceId, float value) noexcept
{
    // Voices of the current hit can still be held by the current group and its partner, where the
    // list loop below would miss them.
    if (currentGroup < numActiveGroups)
        for (auto k : { currentGroup, currentGroup + 1 })
            if (auto* g = group (k))
                g->setModulationSourceValue (sourceId, value);

    for (auto* list : { &activeVoices, &tailVoices, &previewVoices })
        for (auto* voice : *list)
            voice->modulation.setSourceValue (sourceId, value);
}

void drumvexGenerator::takeStarted (int index, std::vector<GeneratorVoice*>& destination) noexcept
{
    if (auto* g = group (index))
        g->takeStartedVoices (destination);
}

void drumvexGenerator::returnGroupToFree (int index) noexcept
{
    if (auto* g = group (index))
    {
        for (auto* voice : g->startedVoices)
        {
            // As in reset, a voice lets go of its sound before it joins the free list. There is no
            // fade: the voice stops at once.
            voice->releaseSound();
            freeVoices.push_back (voice);
        }
        g->startedVoices.clear();
    }
}
} // namespace murl
