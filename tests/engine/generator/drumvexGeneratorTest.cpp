/*
 * Drives a drumvexGenerator and its SoundGroup objects the way a host would and inspects their
 * inner state. GeneratorFixture builds the property tree, attaches the generator and prepares it;
 * tests then add layers, call rebuildSoundPool, run updateSettings and rebuildGroupsWhenDue, and
 * render blocks of events closed by an endOfBlock marker. A hit's voices leave the free list for a
 * group's startedVoices, and move to activeVoices when the hit's 50 ms window closes. Several
 * tests count allocations in the audio steps, and three run those steps on a second thread while
 * the layers are edited.
 */
#include "engine/generator/drumvexGenerator.h"

#include "engine/kernels/KernelTestSounds.h"
#include "engine/sound/SampleTestTrees.h"
#include "dsp/FastMath.h"
#include "engine/voice/RenderMode.h"
#include "state/Identifiers.h"
#include "state/MultiStageBezEnvVT.h"
#include "state/SampleListOperations.h"
#include "state/TreeHelpers.h"
#include "state/ranges/ParameterRange.h"
#include "support/AllocationCounter.h"
#include "support/SampleLayers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

namespace ids = murl::ids;
using murl::drumvexGenerator;
using murl::GeneratorVoice;
using murl::SoundGroup;

namespace
{
constexpr double rate = 44100.0;

/** "plugindata" with "trig" > "params" and "sampler" > "slist", "params",
    and a generator attached to it and prepared. */
struct GeneratorFixture
{
    // The tree is put together before the generator is attached to it. The thresholds of -40 and 0
    // dB and the poly value of 8 are the base from which the expected numbers below follow; tests
    // that need others overwrite the properties.
    GeneratorFixture()
    {
        trig.appendChild (trigParams, nullptr);
        root.appendChild (globalParams, nullptr);
        root.appendChild (trig, nullptr);
        root.appendChild (sampler, nullptr);
        sampler.appendChild (samplerParams, nullptr);
        sampler.appendChild (sampleList, nullptr);
        trigParams.setProperty (ids::thresholdmin, -40.0, nullptr);
        trigParams.setProperty (ids::thresholdmax, 0.0, nullptr);
        samplerParams.setProperty (ids::poly, 8, nullptr);
        generator.attachToTree (sampler, &undo, range);
        generator.prepare (rate, 512);
    }

    juce::ValueTree addLayer (const juce::Identifier& type, double weight = 1.0, juce::ValueTree parent = {})
    {
        // The returned tree refers to the same node as the one added to the list, so a test can go
        // on editing the layer through it. Without a valid parent the layer goes to the top-level
        // list; with a group as parent it becomes one of the group's sounds.
        juce::ValueTree layer (type);
        layer.setProperty (ids::triggerWeight, weight, nullptr);
        (parent.isValid() ? parent : sampleList).appendChild (layer, nullptr);
        return layer;
    }

    juce::ValueTree addSampleLayer (const juce::AudioBuffer<float>& audio, double audioRate = rate,
                                    juce::ValueTree parent = {})
    {
        auto layer = drumvex3::test::storedSampleLayer (audio, audioRate);
        (parent.isValid() ? parent : sampleList).appendChild (layer, nullptr);
        return layer;
    }

    /** The audio thread's block steps before rendering. */
    void beginBlock (double latencyMs = 0.0)
    {
        // The crossfade, the second argument, is 0 here, so tests that need a blend between groups
        // call updateSettings themselves.
        generator.updateSettings (latencyMs, 0.0f, 0.0f, 0.0f);
        generator.rebuildGroupsWhenDue();
    }

    /** Renders one block of `events` (the end marker is appended). */
    std::vector<float> render (std::vector<TriggerEvent> events, int numSamples, double time = 0.0)
    {
        // The marker sits at offset numSamples, one past the last sample. The vectors start at
        // zero, so samples the generator leaves alone read as silence. Both channels are rendered
        // but only the left one is returned. The vectors also allocate, which is why the tests
        // that count allocations call renderBlock directly.
        events.push_back ({ TriggerEvent::endOfBlock, numSamples });
        std::vector<float> left ((size_t) numSamples), right ((size_t) numSamples);
        float* outputs[] = { left.data(), right.data() };
        generator.renderBlock (numSamples, events.data(), (int) events.size(), outputs, 2, time);
        return left;
    }

    std::vector<murl::SoundPlaybackEvent> playbackLog (double now)
    {
        // The log is moved on to `now` before it is read, so callers pass a time later than the
        // events they look for.
        generator.advancePlaybackLog (now);
        std::vector<murl::SoundPlaybackEvent> out;
        generator.playbackEvents.getRecent (out, 100.0);
        return out;
    }

    // Members are destroyed in reverse order: the generator, declared last, goes first, while the
    // trees it is attached to and the undo manager whose address it was given still exist.
    juce::ValueTree root { ids::plugindata }, globalParams { ids::globalparams }, trig { ids::trig },
        trigParams { ids::params }, sampler { ids::sampler }, samplerParams { ids::params },
        sampleList { ids::slist };
    juce::UndoManager undo;
    murl::ParameterRange range { 0.0f, 1024.0f, {} };
    drumvexGenerator generator;
};

TriggerEvent hit (int offset, float level)
{
    // The level is a linear gain: 1.0 is a hit at 0 dB, the upper threshold of the fixture.
    return { TriggerEvent::hit, offset, 0, level };
}

float dbToGain (float db)
{
    // For example, -30 dB gives about 0.0316 and 6 dB about 1.995.
    return std::pow (10.0f, db / 20.0f);
}

/** Standalone sounds with distinct ids for the group tests. */
struct GroupSounds
{
    explicit GroupSounds (int count)
    {
        // The ids run from 0 in the order of the group table, so the ids that play() returns can
        // be read as table positions. The sounds are 64 silent samples with constant envelopes, as
        // these tests look at which sound is chosen and not at what it sounds like.
        for (int i = 0; i < count; ++i)
        {
            murl::TriggerSample::Ptr sound (new murl::TriggerSample (i));
            auto& shape = sound->editShape();
            murl::kernel_test::setEnvelope (shape.volumeEnvelope, { 1.0 });
            murl::kernel_test::setEnvelope (shape.modEnvelope, { 0.0 });
            murl::kernel_test::setEnvelope (shape.filterEnvelope, { 0.0 });
            sound->publishShape();
            juce::AudioBuffer<float> audio (1, 64);
            audio.clear();
            sound->setAudio (audio, rate, 24);
            sounds.push_back (sound);
            references.emplace_back (sound.get());
        }
        // The free list points into this object's own voiceStore, so a GroupSounds must stay where
        // it was built: a copy would hold pointers to the voices of the first object. Four voices
        // are one more than the largest group used here, which leaves one over after a full stack.
        for (auto& v : voiceStore)
            free.push_back (&v);
    }

    void fill (SoundGroup& group) { group.setSounds (references); }

    /** Ids the group logs for `hits` hits at level 1. */
    std::vector<int> play (SoundGroup& group, int hits)
    {
        murl::LocatedDataCollector<murl::SoundPlaybackEvent> log;
        // Hits are reported 1 ms apart and the log is advanced to the time after the last one
        // before it is read. The result can be longer than `hits`: a stack of three sounds logs
        // three ids for one hit.
        for (int i = 0; i < hits; ++i)
            group.reportPlaybackAndAdvance (&log, 0.001 * i, 1.0f);
        log.advanceTo (0.001 * hits);
        std::vector<murl::SoundPlaybackEvent> out;
        log.getRecent (out, 1000.0);
        std::vector<int> ids;
        for (auto& e : out)
            ids.push_back (e.soundId);
        return ids;
    }

    std::vector<murl::TriggerSample::Ptr> sounds;
    std::vector<murl::TriggerSound::Ptr> references; // what a group table holds
    murl::kernel_test::PreparedVoice voiceStore[4];
    std::vector<GeneratorVoice*> free;
};
} // namespace

//============================================================================== sound groups
TEST (SoundGroup, ModesChooseTheirSounds)
{
    GroupSounds s (3);

    SoundGroup seq;
    seq.mode = SoundGroup::sequence;
    s.fill (seq);
    // Four hits on three sounds make the sequence wrap round to the first one.
    EXPECT_EQ (s.play (seq, 4), (std::vector<int> { 0, 1, 2, 0 }));

    // A report with level 0 (the silent partner of a hit) logs nothing and does not advance.
    const auto before = seq.current;
    murl::LocatedDataCollector<murl::SoundPlaybackEvent> log;
    seq.reportPlaybackAndAdvance (&log, 0.0, 0.0f);
    // A comparison with NaN is false, so a test for silence written as `level <= 0` would let this
    // report through and advance the group.
    seq.reportPlaybackAndAdvance (&log, 0.0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (seq.current, before);
    EXPECT_EQ (log.getWriteIndex(), 0);

    GroupSounds two (2);
    SoundGroup noRepeat;
    noRepeat.mode = SoundGroup::randomNoRepeat;
    two.fill (noRepeat);
    // With two sounds, excluding the last one leaves a single choice, so even the random mode has
    // to alternate and the order can be checked exactly.
    EXPECT_EQ (two.play (noRepeat, 6), (std::vector<int> { 0, 1, 0, 1, 0, 1 }));

    SoundGroup random;
    random.mode = SoundGroup::random;
    s.fill (random);
    // With an even draw, the chance that a given sound is missing from the 199 draws after the
    // first hit is (2/3)^199, less than 1e-34, so the test does not depend on luck.
    const auto played = s.play (random, 200);
    for (int id = 0; id < 3; ++id)
        EXPECT_NE (std::count (played.begin(), played.end(), id), 0) << id;
    EXPECT_EQ (played.front(), 0); // the draw happens after the hit
}

TEST (SoundGroup, StackStartsOneVoicePerSoundWhileVoicesLast)
{
    GroupSounds s (3);
    SoundGroup stack;
    stack.mode = SoundGroup::stack;
    s.fill (stack);

    stack.startVoices (s.free, 0.0, rate, 0, 1, false, 1.0f, 1.0f, 0.0, 1, murl::kernel_test::sourceValues());
    ASSERT_EQ (stack.startedVoices.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (stack.startedVoices[(size_t) i]->sound.get(), s.sounds[(size_t) i].get());
    EXPECT_EQ (s.play (stack, 1), (std::vector<int> { 0, 1, 2 }));

    std::vector<GeneratorVoice*> taken;
    // Hands the started voices to the caller and empties the group's own list, so the same group
    // can start voices for another hit without mixing the two.
    stack.takeStartedVoices (taken);
    EXPECT_TRUE (stack.startedVoices.empty());
    EXPECT_EQ (taken.size(), 3u);
    EXPECT_EQ (s.free.size(), 1u);

    // With a single free voice only the first sound starts.
    stack.startVoices (s.free, 0.0, rate, 0, 1, false, 1.0f, 1.0f, 0.0, 1, murl::kernel_test::sourceValues());
    ASSERT_EQ (stack.startedVoices.size(), 1u);
    EXPECT_EQ (stack.startedVoices[0]->sound.get(), s.sounds[0].get());
    // `taken` holds the first three voices and startedVoices the fourth, so the two loops together
    // make all four let go of their sounds.
    for (auto* v : stack.startedVoices)
        v->releaseSound();
    for (auto* v : taken)
        v->releaseSound();
}

//============================================================================== group rebuild
TEST (drumvexGenerator, GroupThresholdsFollowTheWeightShares)
{
    GeneratorFixture f;
    f.sampleList.appendChild (juce::ValueTree (ids::sgroup), nullptr); // empty: no group, no id, no weight
    f.addLayer (ids::synth1, 1.0);
    auto g = f.addLayer (ids::sgroup, 1.0);
    g.setProperty (ids::sgroupmode, SoundGroup::stack, nullptr);
    f.addLayer (ids::synth1, 1.0, g);
    f.addLayer (ids::synth1, 1.0, g);
    f.addLayer (ids::synth1, 2.0);
    f.generator.rebuildSoundPool (false);
    f.beginBlock();

    auto& gen = f.generator;
    ASSERT_EQ (gen.numActiveGroups, 3);
    // The weights 1, 1 and 2 add up to 4. Their running shares of 1/4, 2/4 and 4/4 of the 40 dB
    // between the thresholds put the lower edges at -10, -20 and -40 dB. The weight of a group
    // counts once, whatever the number of sounds in it.
    const float expected[] = { -10.0f, -20.0f, -40.0f };
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (gen.groups[k]->lowerThresholdDb, expected[k], 1e-4f) << k;
    EXPECT_EQ (gen.groups[0]->id, 0);
    EXPECT_EQ (gen.groups[1]->id, 1);
    EXPECT_EQ (gen.groups[1]->mode, SoundGroup::stack);
    EXPECT_EQ (gen.groups[1]->sounds.size(), 2u);
    EXPECT_EQ (gen.groups[2]->mode, SoundGroup::sequence);

    // Weights of 0 or less count as 0.1, never as a zero total.
    for (auto child : f.sampleList)
        child.setProperty (ids::triggerWeight, 0.0, nullptr);
    f.beginBlock();
    // Three equal weights split 40 dB into thirds, at about -13.33, -26.67 and -40 dB. The empty
    // group got a weight in the loop too and still takes no share.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (gen.groups[k]->lowerThresholdDb, -40.0f * (float) (k + 1) / 3.0f, 1e-3f) << k;

    // A threshold change alone rebuilds at the next block.
    f.trigParams.setProperty (ids::thresholdmin, -60.0, nullptr);
    f.beginBlock();
    // The last group's running share is 1, so its lower edge is the minimum threshold itself.
    EXPECT_NEAR (gen.groups[2]->lowerThresholdDb, -60.0f, 1e-4f);

    // While suspended the groups stay; a forced rebuild resumes.
    gen.setSuspended (true);
    // Child 0 is the empty group, so index 1 removes the first synth layer. Two groups remain, but
    // the count stays at 3 until the forced rebuild, which needs no setSuspended (false) before
    // it.
    f.sampleList.removeChild (1, nullptr);
    f.beginBlock();
    EXPECT_EQ (gen.numActiveGroups, 3);
    gen.forceRebuild();
    f.beginBlock();
    EXPECT_EQ (gen.numActiveGroups, 2);
}

TEST (drumvexGenerator, GroupPositionTables)
{
    GeneratorFixture f;
    auto& gen = f.generator;
    // The fields are written directly and no block is begun, so neither updateSettings nor a
    // rebuild replaces them. The thresholds below are written the same way, into groups that exist
    // from construction on.
    gen.thresholdMinDb = -40.0f;
    gen.thresholdMaxDb = 0.0f;
    gen.crossfade = 0.05f;

    struct Case { std::vector<float> thresholds; float levelDb; int group; float share; };
    // With thresholds -20 and -40 the share of group 0 is 1 at -19 dB and 0.5 at -20 dB, and group
    // 1 stands alone from -21 dB: a blend of 1 dB to either side, which equals the crossfade of
    // 0.05 times 20 dB. Around -10 dB with three groups the two sides differ: 0.1 dB up adds 0.1
    // to the share, 0.1 dB down takes 0.2 away. A level far below the last threshold belongs
    // wholly to the last group.
    const Case cases[] = {
        { { -20, -40 }, -20.0f, 0, 0.5f },   { { -20, -40 }, -20.5f, 0, 0.25f },
        { { -20, -40 }, -19.5f, 0, 0.75f },  { { -20, -40 }, -19.0f, 0, 1.0f },
        { { -20, -40 }, -21.0f, 1, 1.0f },   { { -20, -40 }, -1000.0f, 1, 1.0f },
        { { -10, -20, -40 }, -10.0f, 0, 0.5f }, { { -10, -20, -40 }, -9.9f, 0, 0.6f },
        { { -10, -20, -40 }, -10.1f, 0, 0.3f }, { { -10, -20, -40 }, -15.0f, 1, 1.0f },
        { { -10, -20, -40 }, -20.25f, 1, 0.375f },
    };
    for (const auto& c : cases)
    {
        gen.numActiveGroups = (int) c.thresholds.size();
        for (size_t k = 0; k < c.thresholds.size(); ++k)
            gen.groups[(int) k]->lowerThresholdDb = c.thresholds[k];
        const auto p = gen.groupPositionFor (c.levelDb);
        // The whole part of the position is the group and the fraction is what passes to the next
        // group, so the group's own share is 1 minus the fraction. A position of 0.75 means group
        // 0 at 0.25 and group 1 at 0.75.
        EXPECT_EQ ((int) std::floor (p), c.group) << c.levelDb;
        EXPECT_NEAR (1.0f - (p - std::floor (p)), c.share, 1e-3f) << c.levelDb;
    }
}

TEST (drumvexGenerator, LevelSourcesFollowDynamics)
{
    GeneratorFixture f;
    auto& gen = f.generator;
    f.beginBlock();
    // Set after beginBlock, so that the updateSettings call in there cannot replace it.
    gen.dynamics = 0.5f;

    gen.startLevelModulation (1.0f);
    EXPECT_NEAR (gen.sourceValues[8], 1.0f, 1e-5f);
    EXPECT_NEAR (gen.sourceValues[1], 1.0f, 1e-5f);
    EXPECT_NEAR (gen.sourceValues[4], 1.0f, 1e-5f);

    gen.startLevelModulation (dbToGain (-30.0f));
    EXPECT_NEAR (gen.sourceValues[8], 0.5f, 1e-4f);
    // Dynamics of 0.5 halve the distance to full level: the 0.5 of slot 8 becomes 1 - (1 - 0.5) *
    // 0.5 = 0.75 here. Slot 4 starts from the place between the thresholds, (40 - 30) / 40 = 0.25,
    // and becomes 1 - 0.75 * 0.5 = 0.625.
    EXPECT_NEAR (gen.sourceValues[1], 0.75f, 1e-4f);
    EXPECT_NEAR (gen.sourceValues[4], 1.0f - 0.75f * 0.5f, 1e-4f); // 10 dB above the lower threshold of 40
}

TEST (drumvexGenerator, LevelsAboveTheMaximumThresholdCountAsAtIt)
{
    // "thresholdmax" is 0 dB: a hit 6 dB above it gives the level sources
    // and the group position of a hit at it.
    GeneratorFixture f;
    f.addLayer (ids::synth1);
    f.addLayer (ids::synth1);
    f.generator.rebuildSoundPool (false);
    f.generator.updateSettings (0.0, 100.0f, 100.0f, 0.0f);
    f.generator.rebuildGroupsWhenDue();

    const auto sourcesAndPosition = [&] (float level)
    {
        f.generator.startLevelModulation (level);
        const auto& v = f.generator.sourceValues;
        return std::vector<float> { v[murl::ModulationEngine::levelAbsolute], v[murl::ModulationEngine::levelRelative],
                                    v[murl::ModulationEngine::levelAbsoluteUnscaled], f.generator.groupPosition };
    };

    const auto atMaximum = sourcesAndPosition (1.0f);
    // Comparing vectors of float is exact, so a level above the maximum must give the very same
    // values as one at it; coming close is not enough.
    EXPECT_EQ (sourcesAndPosition (dbToGain (6.0f)), atMaximum);
    EXPECT_NE (sourcesAndPosition (dbToGain (-6.0f)), atMaximum) << "the sources follow levels below it";
}

//============================================================================== hits
TEST (drumvexGenerator, PolyLimitFadesOlderHits)
{
    struct Case { int poly; int hits; int faded; };
    // Up to 16, the hits beyond the limit fade: 20 hits at 16 leave 4 fading, 3 hits at 1 leave 2.
    // At 17 none fade although 20 hits exceed it, so that value acts as no limit.
    for (const auto& c : { Case { 1, 3, 2 }, Case { 3, 4, 1 }, Case { 17, 20, 0 }, Case { 16, 20, 4 } })
    {
        GeneratorFixture f;
        f.samplerParams.setProperty (ids::poly, c.poly, nullptr);
        f.addLayer (ids::synth1);
        f.generator.rebuildSoundPool (false);
        f.beginBlock();

        // startHit is called without rendering in between, so no fade can run out and no voice can
        // end before the voices are counted.
        for (int i = 0; i < c.hits; ++i)
            f.generator.startHit (hit (0, 1.0f), 0.001 * i);

        auto voices = f.generator.activeVoices;
        // The newest hit's voices may still be in the group while older ones have moved on, so
        // both lists are gathered. One layer means one group and one voice per hit. A fade that
        // has begun shows as a killFadeGain other than 0.
        for (auto* v : f.generator.groups[0]->startedVoices)
            voices.push_back (v);
        int faded = 0;
        for (auto* v : voices)
            faded += v->killFadeGain != 0.0 ? 1 : 0;
        EXPECT_EQ ((int) voices.size(), c.hits) << c.poly;
        EXPECT_EQ (faded, c.faded) << c.poly;
    }
}

TEST (drumvexGenerator, RisingLevelInTheWindowSwitchesGroupAndLateVoicesInheritTheHit)
{
    GeneratorFixture f;
    f.addSampleLayer (drumvex3::test::testSignal (1, 20000));
    f.addSampleLayer (drumvex3::test::testSignal (1, 20000));
    f.generator.rebuildSoundPool (false);
    f.beginBlock();
    auto& gen = f.generator;
    ASSERT_EQ (gen.numActiveGroups, 2);

    const double blockTime = 2.0;
    // The groups split at -20 dB. The hit at -30 dB falls into group 1, and ten samples later the
    // peak at 0 dB raises the level into group 0, whose voice then has to start late.
    f.render ({ hit (0, dbToGain (-30.0f)), { TriggerEvent::peak, 10, 0, 1.0f } }, 256, blockTime);

    EXPECT_EQ (gen.currentGroup, 0);
    ASSERT_FALSE (gen.groups[0]->startedVoices.empty());
    const auto* late = gen.groups[0]->startedVoices.front();
    // The late voice carries the index of the hit that was already running: a peak raises the
    // level of a hit and does not count as a new one.
    EXPECT_EQ (late->startHitIndex, gen.hitCount);
    // The hit's time, less the start offset the late voice starts at (the time since the hit).
    EXPECT_LT (late->eventTime, blockTime);
    // The late voice's start lies within this block, so its offset from the hit is less than 256
    // samples, about 5.8 ms.
    EXPECT_GT (late->eventTime, blockTime - 256 / rate);
    EXPECT_GT (late->position, 0.0);
    EXPECT_EQ (late->sound.get(), gen.groups[0]->sounds[0]);
    EXPECT_TRUE (gen.playbackPending); // the window is still open

    // The window closes: the hit is logged once and its voices become active.
    f.render ({}, 2048, blockTime + 256 / rate);
    // 256 + 2048 = 2304 samples have passed since the hit, more than the 2205 that make up 50 ms
    // at this rate.
    EXPECT_FALSE (gen.playbackPending);
    EXPECT_TRUE (gen.groups[0]->startedVoices.empty());
    EXPECT_FALSE (gen.activeVoices.empty());
    const auto log = f.playbackLog (blockTime + 1.0);
    ASSERT_FALSE (log.empty());
    // The log entry bears the time at which the window closed, 50 ms after the hit, and not the
    // time of the hit; one sample of rounding is allowed.
    EXPECT_NEAR (log.front().time, blockTime + 0.05, 1.0 / rate);
}

TEST (drumvexGenerator, SecondOnsetWithinTheWindowLogsTheFirstHit)
{
    GeneratorFixture f;
    f.addLayer (ids::synth1);
    f.generator.rebuildSoundPool (false);
    f.beginBlock();

    // The second onset at sample 100 ends the first hit's window early, so the first hit is logged
    // at that moment. The second is still waiting at the end of the block, only 156 samples old,
    // which is why the log has a single entry.
    f.render ({ hit (0, 1.0f), hit (100, 1.0f) }, 256, 1.0);
    const auto log = f.playbackLog (1.0 + 256 / rate);
    ASSERT_EQ (log.size(), 1u);
    EXPECT_NEAR (log[0].time, 1.0 + 100 / rate, 1e-9);
    EXPECT_FLOAT_EQ (log[0].level, 1.0f);
}

TEST (drumvexGenerator, OneSampleLayerIsHeardAtTheEventPlusTheTransientDelay)
{
    GeneratorFixture f;
    // A sound one sample long marks its start exactly: the place of the first output sample that
    // is not zero is the place where playback began.
    juce::AudioBuffer<float> audio (1, 1);
    audio.setSample (0, 0, 0.5f);
    auto layer = f.addSampleLayer (audio);
    f.generator.rebuildSoundPool (false);
    layer.setProperty (ids::transpos, 0.0, nullptr);
    const auto storage = (int) layer[ids::storage];
    ASSERT_GE (storage, 0);

    const double latencyMs = 2.0;
    // 2 ms are 88.2 samples, rounded to 88, so the sound is expected at sample 100 + 88 = 188.
    const int delay = (int) (rate * latencyMs * 0.001 + 0.5);
    f.beginBlock (latencyMs);

    const int offset = 100;
    auto out = f.render ({ hit (offset, 1.0f) }, 512, 3.0);

    int first = -1;
    for (int i = 0; i < (int) out.size() && first < 0; ++i)
        if (out[(size_t) i] != 0.0f)
            first = i;
    EXPECT_EQ (first, offset + delay);
    const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    // The largest sample must also be the first one heard, so nothing may sound ahead of the
    // impulse.
    EXPECT_EQ ((int) (peak - out.begin()), offset + delay);
    EXPECT_GT (std::abs (*peak), 0.1f);

    // Renders past the hit's window, which ends 2205 samples after sample 100, so that the hit is
    // logged; the entry names the sound by the id that the pool stored in the layer.
    f.render ({}, 2205, 3.0 + 512 / rate);
    const auto log = f.playbackLog (4.0);
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].soundId, storage);
    EXPECT_FLOAT_EQ (log[0].level, 1.0f);
}

TEST (drumvexGenerator, RenderBlockAllocatesNothing)
{
    GeneratorFixture f;
    f.addSampleLayer (drumvex3::test::testSignal (1, 4000));
    f.addLayer (ids::synth1);
    auto g = f.addLayer (ids::sgroup);
    g.setProperty (ids::sgroupmode, SoundGroup::stack, nullptr);
    f.addSampleLayer (drumvex3::test::testSignal (2, 3000), rate, g);
    f.addLayer (ids::synth1, 1.0, g);
    f.generator.rebuildSoundPool (false);
    f.beginBlock (1.0);
    f.generator.requestPreview (0);
    f.generator.requestPreview (-1);

    // Events are listed in the order of their offsets and the end marker is written out by hand.
    // The list, the outputs and the tree edits are finished before counting starts, so what the
    // counter sees comes from the generator's own steps.
    std::vector<TriggerEvent> events { hit (0, 0.3f), { TriggerEvent::peak, 5, 0, 0.9f },
                                       { TriggerEvent::midiController, 10, 3, 0.5f },
                                       { TriggerEvent::pitchBend, 20, 0, -0.5f }, hit (200, 0.05f),
                                       { TriggerEvent::endLiveInput, 250, 0, 0.0f },
                                       { TriggerEvent::release, 300, 0, 0.0f }, { TriggerEvent::chokeCut, 400, 0, 0.0f },
                                       { TriggerEvent::endOfBlock, 512 } };
    std::vector<float> left (512), right (512);
    float* outputs[] = { left.data(), right.data() };
    juce::AudioBuffer<float> input (1, 512);
    input.clear();

    // Warm up once (first use of the pool snapshot), then count.
    f.generator.startPreviews (0.0);
    f.generator.renderBlock (512, events.data(), (int) events.size(), outputs, 2, 0.0);
    // Nineteen blocks with two hits each run about 220 ms, well past one hit window, so the move
    // of voices from the groups to the active list is counted as well.
    EXPECT_NO_ALLOCATION ({
        for (int block = 1; block < 20; ++block)
        {
            const auto t = block * 512 / rate;
            f.generator.updateSettings (1.0, 10.0f, 50.0f, 1.0f);
            f.generator.rebuildGroupsWhenDue();
            f.generator.startPreviews (t);
            f.generator.renderBlock (512, events.data(), (int) events.size(), outputs, 2, t);
            f.generator.advancePlaybackLog (t + 512 / rate);
        }
    });
}

TEST (drumvexGenerator, LargeStackRebuildsAndPlaysWithoutAllocating)
{
    // More sounds in one group than a group keeps room for by default, all
    // started by one hit: neither the rebuild nor the hit may allocate.
    GeneratorFixture f;
    auto g = f.addLayer (ids::sgroup);
    g.setProperty (ids::sgroupmode, SoundGroup::stack, nullptr);
    constexpr int numSounds = 24;
    for (int i = 0; i < numSounds; ++i)
        f.addLayer (ids::synth1, 1.0, g);
    f.generator.rebuildSoundPool (false);
    f.generator.updateSettings (0.0, 0.0f, 0.0f, 0.0f);

    std::vector<TriggerEvent> events { hit (0, 1.0f), { TriggerEvent::endOfBlock, 512 } };
    std::vector<float> left (512), right (512);
    float* outputs[] = { left.data(), right.data() };

    // rebuildSoundPool ran before the count, so the room for 24 sounds and their voices has to be
    // there by now; the rebuild on the audio thread may only put it to use.
    EXPECT_NO_ALLOCATION (f.generator.rebuildGroupsWhenDue());
    ASSERT_EQ (f.generator.numActiveGroups, 1);
    EXPECT_EQ ((int) f.generator.groups[0]->sounds.size(), numSounds);
    EXPECT_NO_ALLOCATION (f.generator.renderBlock (512, events.data(), (int) events.size(), outputs, 2, 0.0));
    // 512 samples are less than the 2205 of the hit window, so the voices are still with the group
    // that started them.
    EXPECT_EQ ((int) f.generator.groups[0]->startedVoices.size(), numSounds);
}

TEST (drumvexGenerator, LayerListLongerThanTheGroupsBuiltRebuildsWithoutAllocating)
{
    GeneratorFixture f;
    const auto before = f.generator.groups.size();
    // Six layers more than there are groups, with one group needed per layer, so the rebuild
    // cannot manage with the groups at hand and has to take in those made ready by
    // rebuildSoundPool.
    const auto numLayers = before + 6;
    for (int i = 0; i < numLayers; ++i)
        f.addLayer (ids::synth1);
    f.generator.rebuildSoundPool (false);
    f.generator.updateSettings (0.0, 0.0f, 0.0f, 0.0f);

    auto* first = f.generator.groups[0];
    EXPECT_NO_ALLOCATION (f.generator.rebuildGroupsWhenDue());
    EXPECT_EQ (f.generator.numActiveGroups, numLayers);
    EXPECT_GT (f.generator.groups.size(), numLayers);
    EXPECT_EQ (f.generator.groups[0], first); // the groups in use keep their state
    for (int k = 0; k < numLayers; ++k)
        EXPECT_EQ (f.generator.groups[k]->sounds.size(), 1u) << k;
    f.generator.collectGarbage(); // frees the spare groups handed back
}

//============================================================================== sample edits
namespace
{
juce::ValueTree commandFor (const juce::ValueTree& layer)
{
    // An edit finds its layer by the storage id alone. Edits that rewrite the audio give the layer
    // a new id, so a command is made afresh for each call; one kept from before the edit would
    // carry the old id.
    juce::ValueTree command ("cmd");
    command.setProperty (ids::storage, layer[ids::storage], nullptr);
    return command;
}

void setRange (juce::ValueTree layer, const juce::Identifier& type, const juce::var& min, const juce::var& max)
{
    // An existing range node is reused, so a second call overwrites the first range. Without an
    // undo manager these writes leave no step in the undo history.
    auto range = layer.getOrCreateChildWithName (type, nullptr);
    range.setProperty (ids::min, min, nullptr);
    range.setProperty (ids::max, max, nullptr);
}

juce::AudioBuffer<float> storedAudio (GeneratorFixture& f, const juce::ValueTree& layer)
{
    juce::AudioBuffer<float> audio;
    int bits = 0;
    double audioRate = 0.0;
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. After a
    // failed read the buffer comes back empty, so callers check its size before they look at
    // samples.
    EXPECT_TRUE (f.generator.readSampleAudio (layer, audio, bits, audioRate));
    return audio;
}

/** A "storloc" 0 layer of `audio` with its sound built and its active range set. */
juce::ValueTree loadedLayer (GeneratorFixture& f, const juce::AudioBuffer<float>& audio, double audioRate, int rangeMin,
                             int rangeMax)
{
    auto layer = f.addSampleLayer (audio, audioRate);
    f.generator.rebuildSoundPool (false);
    // The range is in samples and its upper end is exclusive: 12000 to 36000 covers 24000 samples.
    setRange (layer, ids::actrange, rangeMin, rangeMax);
    return layer;
}

juce::AudioBuffer<float> ramp (int channels, int length)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, (float) ((i % 1000) + 1) / 2000.0f * (ch == 0 ? 1.0f : -1.0f));
    return audio;
}
} // namespace

TEST (drumvexGeneratorEdits, CropKeepsTheActiveRangeAndMovesTheView)
{
    GeneratorFixture f;
    const auto original = ramp (1, 48000);
    auto layer = loadedLayer (f, original, 48000.0, 12000, 36000);
    setRange (layer, ids::visrange, 100.0, 900.0);
    const auto oldStorage = (int) layer[ids::storage];

    // Works on the layer's stored audio and then on the properties that refer to positions in it:
    // the active range now spans the whole of the shorter audio, from 0 to 24000.
    f.generator.cropSampleToActiveRange (commandFor (layer), &f.undo);

    const auto audio = storedAudio (f, layer);
    ASSERT_EQ (audio.getNumSamples(), 24000);
    for (int i : { 0, 1, 999, 23999 })
        EXPECT_FLOAT_EQ (audio.getSample (0, i), original.getSample (0, 12000 + i)) << i;
    const auto active = layer.getChildWithName (ids::actrange);
    EXPECT_EQ ((int) active[ids::min], 0);
    EXPECT_EQ ((int) active[ids::max], 24000);
    const auto view = layer.getChildWithName (ids::visrange);
    // The view is in milliseconds. Cutting 12000 samples at 48 kHz takes 250 ms off the front,
    // which turns 100 to 900 into -150 to 650; limited to the 500 ms that are left, this becomes 0
    // to 500.
    EXPECT_DOUBLE_EQ ((double) view[ids::min], 0.0);
    EXPECT_DOUBLE_EQ ((double) view[ids::max], 500.0);
    EXPECT_GE ((int) layer[ids::storage], 0);
    EXPECT_NE ((int) layer[ids::storage], oldStorage);

    // An empty range is refused: the layer keeps its audio.
    setRange (layer, ids::actrange, 5000, 5000);
    f.generator.cropSampleToActiveRange (commandFor (layer), &f.undo);
    EXPECT_EQ (storedAudio (f, layer).getNumSamples(), 24000);
}

TEST (drumvexGeneratorEdits, ReverseMirrorsRangesAndSwapsFadesTwiceIsIdentity)
{
    GeneratorFixture f;
    // At a rate of 1000 Hz one sample lasts one millisecond, so ranges in samples and times in
    // milliseconds can be compared without conversion.
    const auto original = ramp (1, 1000);
    auto layer = loadedLayer (f, original, 1000.0, 100, 600);
    layer.setProperty (ids::transpos, 20.0, nullptr);
    layer.setProperty (ids::fadeintime, 5.0, nullptr);
    layer.setProperty (ids::fadeouttime, 50.0, nullptr);
    const auto oldStorage = (int) layer[ids::storage];

    f.generator.reverseSample (commandFor (layer), &f.undo);
    auto active = layer.getChildWithName (ids::actrange);
    // In 1000 samples the range 100 to 600 is mirrored to 1000 - 600 = 400 and 1000 - 100 = 900.
    // The transient counts from the start of the active range, which is 500 ms long, so 20 becomes
    // 500 - 20 = 480.
    EXPECT_EQ ((int) active[ids::min], 400);
    EXPECT_EQ ((int) active[ids::max], 900);
    EXPECT_DOUBLE_EQ ((double) layer[ids::transpos], 480.0);
    EXPECT_DOUBLE_EQ ((double) layer[ids::fadeintime], 50.0);
    EXPECT_DOUBLE_EQ ((double) layer[ids::fadeouttime], 5.0);
    EXPECT_FLOAT_EQ (storedAudio (f, layer).getSample (0, 0), original.getSample (0, 999));
    EXPECT_NE ((int) layer[ids::storage], oldStorage);

    f.generator.reverseSample (commandFor (layer), &f.undo);
    active = layer.getChildWithName (ids::actrange);
    EXPECT_EQ ((int) active[ids::min], 100);
    EXPECT_EQ ((int) active[ids::max], 600);
    EXPECT_DOUBLE_EQ ((double) layer[ids::transpos], 20.0);
    EXPECT_DOUBLE_EQ ((double) layer[ids::fadeintime], 5.0);
    EXPECT_DOUBLE_EQ ((double) layer[ids::fadeouttime], 50.0);
    const auto twice = storedAudio (f, layer);
    for (int i = 0; i < 1000; ++i)
        ASSERT_FLOAT_EQ (twice.getSample (0, i), original.getSample (0, i)) << i;
}

TEST (drumvexGeneratorEdits, MixDownHalvesTwoChannels)
{
    GeneratorFixture f;
    juce::AudioBuffer<float> stereo (2, 2000);
    // The left channel is 1 and the right 0, so the mean is 0.5. Its level, 20 * log10 (0.5), is
    // the -6.02 dB expected as the new peak.
    stereo.clear();
    juce::FloatVectorOperations::fill (stereo.getWritePointer (0), 1.0f, 2000);
    auto layer = loadedLayer (f, stereo, rate, 0, 2000);
    const auto oldStorage = (int) layer[ids::storage];

    f.generator.mixSampleDownToMono (commandFor (layer), &f.undo);
    const auto mono = storedAudio (f, layer);
    ASSERT_EQ (mono.getNumChannels(), 1);
    EXPECT_FLOAT_EQ (mono.getSample (0, 1000), 0.5f);
    EXPECT_NEAR ((double) layer[ids::maxpeakgain], -6.02, 0.01);
    EXPECT_NE ((int) layer[ids::storage], oldStorage);
}

TEST (drumvexGeneratorEdits, ExternalAndUndecodableLayersAreUntouched)
{
    GeneratorFixture f;
    auto external = f.addSampleLayer (ramp (1, 500));
    auto broken = f.addSampleLayer (ramp (1, 500));
    f.generator.rebuildSoundPool (false);
    // Both layers are changed after their sounds were built, so the ids in the commands still lead
    // to them and the refusal has to come from the edits themselves.
    external.setProperty (ids::storloc, 1, nullptr);
    broken.setProperty (ids::data, juce::MemoryBlock ("not audio at all", 16), nullptr);

    for (auto layer : { external, broken })
    {
        // createCopy takes a deep copy, and the comparison covers properties and children, so even
        // a new storage id or an adjusted range would show as a change.
        const auto before = layer.createCopy();
        f.generator.cropSampleToActiveRange (commandFor (layer), &f.undo);
        f.generator.mixSampleDownToMono (commandFor (layer), &f.undo);
        f.generator.reverseSample (commandFor (layer), &f.undo);
        EXPECT_TRUE (layer.isEquivalentTo (before)) << layer.toXmlString();
    }
}

//============================================================================== lifecycle, previews, live input, events
TEST (drumvexGenerator, ConstructionAndPrepare)
{
    // This one is neither attached nor prepared, so its values are the defaults: a ramp of 1 ms
    // cut to 44 whole samples, and a start delay of up to 26460 samples, which is 0.6 s at 44100
    // Hz.
    drumvexGenerator fresh;
    EXPECT_EQ (fresh.sampleRate, 44100.0);
    EXPECT_EQ (fresh.rampLength, 44.0f);
    EXPECT_FLOAT_EQ (fresh.groupGlide, 0.05f);
    EXPECT_EQ (fresh.renderContext.maxStartDelay, 26460);
    EXPECT_EQ (fresh.renderContext.liveInput[0].capacity, 0);
    EXPECT_EQ (fresh.freeVoices.size(), 128u);
    EXPECT_EQ (fresh.groups.size(), 64);
    EXPECT_TRUE (fresh.groupsDirty);
    EXPECT_EQ (fresh.lastHitTime, -1.0);

    GeneratorFixture f;
    f.addLayer (ids::input);
    f.generator.rebuildSoundPool (false);
    f.generator.prepare (48000.0, 512);
    EXPECT_EQ (f.generator.rampLength, 48.0f);
    // The glide is scaled by the rate: 0.05 * 44100 / 48000 = 0.0459375.
    EXPECT_FLOAT_EQ (f.generator.groupGlide, 0.0459375f);
    // A live-input layer exists by now, so the rings get memory. One block plus 2.7 s at 48 kHz is
    // 512 + 129600 = 130112 samples, and the capacity is the next power of two.
    EXPECT_EQ (f.generator.renderContext.liveInput[0].capacity, 131072);
    EXPECT_EQ (f.generator.renderContext.liveInput[1].capacity, 131072);
}

TEST (drumvexGenerator, ResetReturnsEveryVoice)
{
    GeneratorFixture f;
    f.addSampleLayer (drumvex3::test::testSignal (1, 20000));
    f.generator.rebuildSoundPool (false);
    f.beginBlock();
    f.generator.requestPreview (0);
    f.generator.startPreviews (0.0);
    f.render ({ hit (0, 1.0f) }, 64);            // a hit still in its window
    f.render ({ hit (0, 1.0f) }, 512, 0.1);      // an active voice and a new hit
    f.generator.setTailGain (0.5f);
    // With the tail gain set, rendering moves the voice that was active to tailVoices, while the
    // new hit puts one into the group. Voices are then spread over the preview, tail and group
    // lists, so the reset has to collect from each of them.
    f.render ({ hit (0, 1.0f) }, 64, 0.2);
    EXPECT_FALSE (f.generator.tailVoices.empty());
    EXPECT_FALSE (f.generator.previewVoices.empty());
    EXPECT_LT (f.generator.freeVoices.size(), 128u);

    f.generator.reset();
    EXPECT_EQ (f.generator.freeVoices.size(), 128u);
    EXPECT_TRUE (f.generator.activeVoices.empty() && f.generator.tailVoices.empty() && f.generator.previewVoices.empty());
    EXPECT_TRUE (f.generator.groups[0]->startedVoices.empty());
}

TEST (drumvexGenerator, PreviewsAreServedLastFirstAndDroppedWithoutEffect)
{
    GeneratorFixture f;
    f.addSampleLayer (drumvex3::test::testSignal (1, 20000));
    auto g = f.addLayer (ids::sgroup);
    f.addSampleLayer (drumvex3::test::testSignal (1, 20000), rate, g);
    f.generator.rebuildSoundPool (false);
    f.beginBlock();
    const auto layerSound = (int) f.sampleList.getChild (0)[ids::storage];
    const auto groupSound = (int) g.getChild (0)[ids::storage];

    EXPECT_TRUE (f.generator.requestPreview (layerSound));
    // A number from 0 up names a sound by its id, while a negative one names a group: -1 is the
    // first group in the list, so -2 finds nothing here.
    EXPECT_TRUE (f.generator.requestPreview (-1));
    EXPECT_TRUE (f.generator.requestPreview (-2)); // no such group: dropped
    EXPECT_TRUE (f.generator.requestPreview (99)); // no such sound: dropped
    f.generator.startPreviews (1.0);

    ASSERT_EQ (f.generator.previewVoices.size(), 2u);
    // The group was asked for after the layer and comes first, as requests are taken from the end
    // of the queue. A request that leads nowhere is still accepted by requestPreview and only
    // falls away in startPreviews.
    EXPECT_EQ (f.generator.previewVoices[0]->sound->id, groupSound);
    EXPECT_EQ (f.generator.previewVoices[1]->sound->id, layerSound);
    // Previews belong to no hit, which the index -1 marks.
    EXPECT_EQ (f.generator.previewVoices[0]->startHitIndex, -1);

    // With no free voice a request is dropped.
    auto saved = f.generator.freeVoices;
    f.generator.freeVoices.clear();
    f.generator.requestPreview (layerSound);
    f.generator.startPreviews (2.0);
    EXPECT_EQ (f.generator.previewVoices.size(), 2u);
    f.generator.freeVoices = saved;
    // With the voices back, a request that had been kept would start now; the unchanged count
    // shows that it was used up by the call that found no voice.
    f.generator.startPreviews (2.0);
    EXPECT_EQ (f.generator.previewVoices.size(), 2u);

    // A full queue refuses the newest request.
    for (int i = 0; i < drumvexGenerator::previewQueueSize; ++i)
        EXPECT_TRUE (f.generator.requestPreview (99));
    EXPECT_FALSE (f.generator.requestPreview (99));
}

TEST (drumvexGenerator, LiveInputRingsRestartAtAGap)
{
    GeneratorFixture f;
    f.addLayer (ids::input);
    f.generator.rebuildSoundPool (false);
    f.generator.prepare (rate, 512);
    juce::AudioBuffer<float> input (2, 512);
    input.clear();
    auto& ring = f.generator.renderContext.liveInput[0];

    // Two blocks whose times join exactly are appended, 512 + 512 = 1024 samples. A mono or stereo
    // input sets inputChannels, here 2, and both rings advance together.
    f.generator.writeLiveInput (input, 0.0, 10);
    f.generator.writeLiveInput (input, 512 / rate, 10);
    EXPECT_EQ (ring.writePosition, 1024);
    EXPECT_EQ (f.generator.renderContext.liveInput[1].writePosition, 1024);
    EXPECT_EQ (f.generator.inputChannels, 2);
    EXPECT_EQ (f.generator.renderContext.liveInputLatency, 10);

    f.generator.writeLiveInput (input, 5.0, 10); // a jump in the stream
    // A block that does not begin where the last one ended starts the ring again, so just its own
    // 512 samples count as filled. Otherwise a voice looking back in time would read input from
    // the wrong moment.
    EXPECT_EQ (ring.writePosition, 512);
    EXPECT_EQ (ring.filled, 512);
    EXPECT_DOUBLE_EQ (f.generator.renderContext.liveInputEndTime, 5.0 + 512 / rate);
}

TEST (drumvexGenerator, LiveInputLayerAddedAfterPrepareGetsItsRingsWithoutAudioThreadAllocation)
{
    GeneratorFixture f; // prepared without a live-input layer: no rings
    ASSERT_EQ (f.generator.renderContext.liveInput[0].capacity, 0);
    f.addLayer (ids::input);
    f.generator.rebuildSoundPool (false);
    ASSERT_TRUE (f.generator.hasLiveInputSound());

    juce::AudioBuffer<float> input (2, 512);
    input.clear();
    // rebuildSoundPool has made the memory ready, and the first write only takes it over; the
    // second write must then join on to the first one without a gap.
    EXPECT_NO_ALLOCATION ({
        f.generator.writeLiveInput (input, 0.0, 10);
        f.generator.writeLiveInput (input, 512 / rate, 10);
    });
    for (const auto& ring : f.generator.renderContext.liveInput)
    {
        EXPECT_GE (ring.capacity, 512 + (int) (2.7 * rate));
        EXPECT_EQ (ring.writePosition, 1024);
        EXPECT_EQ (ring.filled, 1024);
    }
    f.generator.collectGarbage(); // frees the empty rings handed back

    // A second rebuild offers nothing more: the rings are long enough.
    f.generator.rebuildSoundPool (false);
    EXPECT_NO_ALLOCATION (f.generator.writeLiveInput (input, 1024 / rate, 10));
    // The position goes on from 1024 to 1536. Had the rings been exchanged again, writing would
    // have started over.
    EXPECT_EQ (f.generator.renderContext.liveInput[0].writePosition, 1536);
}

TEST (drumvexGenerator, MidiEventsSetTheirSources)
{
    GeneratorFixture f;
    f.beginBlock();
    f.render ({ { TriggerEvent::midiNote, 0, 0, 48.0f }, { TriggerEvent::pitchBend, 1, 0, -1.0f },
                { TriggerEvent::midiController, 2, 7, 0.25f }, { TriggerEvent::knobRamp, 3, 1, 0.75f },
                { TriggerEvent::knobRamp, 4, 2, 0.5f } },
              64);
    EXPECT_FLOAT_EQ (f.generator.sourceValues[20], 0.5f);
    EXPECT_FLOAT_EQ (f.generator.sourceValues[21], 0.0f);
    // Controller 7 lands in slot 107 and knob index 1 in slot 7.
    EXPECT_FLOAT_EQ (f.generator.sourceValues[107], 0.25f);
    EXPECT_FLOAT_EQ (f.generator.sourceValues[7], 0.75f);
    // Slot 8 is where index 2 would land by the same rule, and it is one of the level sources set
    // by startLevelModulation, so an index out of range must be ignored.
    EXPECT_FLOAT_EQ (f.generator.sourceValues[8], 0.0f); // knob 2 does not exist
}

namespace
{
/** Voices in the generator's lists and groups: every voice is in exactly one. */
size_t voicesInLists (const drumvexGenerator& generator)
{
    // Groups beyond the active ones are counted as well, as they may still hold voices. The sum is
    // 128 when no voice has gone astray: one lost voice gives 127, one listed twice gives 129.
    auto voices = generator.freeVoices.size() + generator.activeVoices.size() + generator.previewVoices.size()
                + generator.tailVoices.size();
    for (auto* g : generator.groups)
        voices += g->startedVoices.size();
    return voices;
}
} // namespace

TEST (drumvexGenerator, LayerListEditedWhileRendering)
{
    GeneratorFixture f;
    for (int i = 0; i < 3; ++i)
        f.addSampleLayer (drumvex3::test::testSignal (1, 3000));
    f.generator.rebuildSoundPool (false);

    // The flag is atomic because the audio thread polls it while this thread sets it.
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        std::vector<float> left (256), right (256);
        float* outputs[] = { left.data(), right.data() };
        double t = 0.0;
        for (int block = 0; ! done.load(); ++block)
        {
            // The offset and the level change from block to block, so hits reach different groups,
            // and some blocks carry a hit of level 0.
            TriggerEvent events[] = { hit (block % 7 * 10, 0.01f * (float) (block % 100)), { TriggerEvent::endOfBlock, 256 } };
            f.generator.updateSettings (1.0, 20.0f, 50.0f, 0.0f);
            f.generator.rebuildGroupsWhenDue();
            f.generator.startPreviews (t);
            f.generator.renderBlock (256, events, 2, outputs, 2, t);
            t += 256 / rate;
            f.generator.advancePlaybackLog (t);
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        // The number of layers changes on the way, so the index is taken modulo the current count.
        // A layer is removed only while more than two are left, which keeps that count above zero.
        auto layer = f.sampleList.getChild (i % f.sampleList.getNumChildren());
        layer.setProperty (ids::triggerWeight, 1.0 + i % 3, nullptr);
        if (i % 5 == 0)
            f.addSampleLayer (drumvex3::test::testSignal (1, 1000 + i));
        if (i % 7 == 0 && f.sampleList.getNumChildren() > 2)
            f.sampleList.removeChild (0, nullptr);
        f.trigParams.setProperty (ids::thresholdmin, -40.0 - i % 4, nullptr);
        f.generator.rebuildSoundPool (i % 2 == 0);
        f.generator.requestPreview (i % 4);
        f.generator.collectGarbage();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    done = true;
    // The generator's lists are read without locks below, so the audio thread has to be finished
    // first.
    audio.join();

    // The last edits arrive, and every voice is still in exactly one list.
    f.beginBlock (1.0);
    f.render ({}, 256, 100.0);
    // The expected count comes from the tree as it is after the edits, since additions and
    // removals depend on the round.
    int groupsExpected = 0;
    for (const auto& child : f.sampleList)
        groupsExpected += murl::isLayer (child) ? 1 : 0;
    EXPECT_EQ (f.generator.numActiveGroups, groupsExpected);
    EXPECT_EQ (voicesInLists (f.generator), 128u);
    f.generator.collectGarbage();
}

TEST (drumvexGenerator, ListGrowingPastItsGroupsAndInputLayerWhileRendering)
{
    // The message thread lengthens the list beyond the groups built so far
    // and adds a layer that replays the input, while blocks run: the audio
    // thread takes the offered groups and rings at its own safe points.
    GeneratorFixture f;
    f.addLayer (ids::synth1);
    f.generator.rebuildSoundPool (false);
    const auto numLayers = f.generator.groups.size() + 20;

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        std::vector<float> left (256), right (256);
        float* outputs[] = { left.data(), right.data() };
        juce::AudioBuffer<float> input (2, 256);
        input.clear();
        double t = 0.0;
        for (int block = 0; ! done.load(); ++block)
        {
            TriggerEvent events[] = { hit (block % 5 * 20, 0.01f * (float) (block % 100)), { TriggerEvent::endOfBlock, 256 } };
            f.generator.updateSettings (0.0, 20.0f, 50.0f, 0.0f);
            f.generator.rebuildGroupsWhenDue();
            // The input is written before the block that plays it and carries the same time, so a
            // hit in this block finds its input in the rings.
            if (f.generator.hasLiveInputSound())
                f.generator.writeLiveInput (input, t, 0);
            f.generator.renderBlock (256, events, 2, outputs, 2, t);
            t += 256 / rate;
            f.generator.advancePlaybackLog (t);
        }
    });

    for (int i = 1; i < numLayers; ++i)
    {
        f.addLayer (i == numLayers / 2 ? ids::input : ids::synth1);
        // The pool is rebuilt after every fourth layer and after the last one, so offers of more
        // groups follow each other while the audio thread may not yet have taken the one before.
        if (i % 4 == 0 || i == numLayers - 1)
        {
            f.generator.rebuildSoundPool (true);
            f.generator.collectGarbage();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
    // Gives the audio thread time to run blocks with the full list before it is stopped.
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
    done = true;
    audio.join();

    // The last offers arrive with the next block.
    f.generator.collectGarbage();
    f.beginBlock();
    juce::AudioBuffer<float> input (2, 256);
    input.clear();
    f.generator.writeLiveInput (input, 1000.0, 0);
    EXPECT_EQ (f.generator.numActiveGroups, numLayers);
    EXPECT_GE (f.generator.renderContext.liveInput[0].capacity, 256 + (int) (2.7 * rate));
    EXPECT_EQ (voicesInLists (f.generator), 128u);
    f.generator.collectGarbage();
}

TEST (drumvexGenerator, ChokeFadesHitsAndPreviewsButNotTails)
{
    GeneratorFixture f;
    f.addSampleLayer (drumvex3::test::testSignal (1, 40000));
    f.generator.rebuildSoundPool (false);
    f.beginBlock();
    auto& gen = f.generator;

    f.render ({ hit (0, 1.0f) }, 512, 1.0);
    // Takes the sounding voice out of the reach of later chokes: after the next render it is in
    // tailVoices with its gain scaled.
    gen.setTailGain (0.5f);
    f.render ({}, 64, 1.0 + 512 / rate);
    ASSERT_EQ (gen.tailVoices.size(), 1u);
    const auto* tail = gen.tailVoices[0];
    EXPECT_FLOAT_EQ (tail->gain, 0.5f); // a layer at 0 dB, scaled by the tail gain
    EXPECT_FLOAT_EQ (tail->voiceGain, 0.5f);

    gen.requestPreview (0);
    gen.startPreviews (2.0);
    f.render ({ hit (0, 1.0f), { TriggerEvent::endLiveInput, 10, 0, 0.0f }, { TriggerEvent::chokeCut, 20, 0, 0.0f } },
              64, 2.0);

    // The choke at sample 20 closes the hit's window at once, so its voice is already in
    // activeVoices although the hit is only 64 samples old.
    ASSERT_EQ (gen.activeVoices.size(), 1u);
    EXPECT_NE (gen.activeVoices[0]->killFadeGain, 0.0);
    // The end of the live input at sample 10 is noted as a time in the stream, so the voice stops
    // reading input there even though the choke comes later.
    EXPECT_NEAR (gen.activeVoices[0]->inputEndTime, 2.0 + 10 / rate, 1e-9);
    ASSERT_EQ (gen.previewVoices.size(), 1u);
    EXPECT_NE (gen.previewVoices[0]->killFadeGain, 0.0);
    EXPECT_EQ (gen.tailVoices[0]->killFadeGain, 0.0);

    // The choke logged the pending hit at its own time.
    const auto log = f.playbackLog (3.0);
    ASSERT_FALSE (log.empty());
    // The earlier hit may be in the log too, so the last entry is the one checked. It bears the
    // time of the choke, not the end of a full 50 ms window.
    EXPECT_NEAR (log.back().time, 2.0 + 20 / rate, 1e-9);
}

TEST (drumvexGenerator, PolyZeroReleasesEarlierHitsAtTheNextOnset)
{
    GeneratorFixture f;
    f.samplerParams.setProperty (ids::poly, 0, nullptr);
    f.addSampleLayer (drumvex3::test::testSignal (1, 40000));
    f.generator.rebuildSoundPool (false);
    f.beginBlock();
    auto& gen = f.generator;

    f.render ({ hit (0, 1.0f) }, 256);
    // The pointer stays good when the voice changes lists: the lists hold pointers, and the voice
    // itself stays where it is.
    auto* first = gen.groups[0]->startedVoices.front();
    // A one-stage volume envelope has no amplitude envelope to release: the kill fade starts instead.
    ASSERT_NE (first->renderMode & murl::RenderMode::noVolumeEnvelope, 0);
    f.render ({ hit (0, 1.0f) }, 256, 256 / rate);
    EXPECT_NE (first->killFadeGain, 0.0);
    // By now the front of the group's list is the second hit's voice, since the second onset moved
    // the first one on; a new hit must not fade itself.
    EXPECT_EQ (gen.groups[0]->startedVoices.front()->killFadeGain, 0.0);
}

//============================================================================== room after in-place edits
TEST (drumvexGenerator, EnvelopeAndRuleEditsInPlaceGiveTheNextNoteRoom)
{
    // Edits below a layer that need more envelope stages or modulation routes
    // than the voices have room for (8 stages, 64 routes after attaching),
    // made by tree edits alone: no layer property changes with them.
    constexpr int longStages = 12, manyRules = 70;

    const auto setStages = [] (juce::ValueTree layer, int count, bool replace)
    {
        auto stages = murl::getChildWithType (murl::getChildWithType (layer, ids::envvol), ids::stages);
        if (replace)
            stages.removeAllChildren (nullptr);
        // Short stages at full level, then a long last one the voice is still in.
        while (stages.getNumChildren() < count)
        {
            // Decided before the stage is added. With 12 stages the short ones are over after
            // about 11 ms at most, and the last runs for 2 s, so the voice is sure to be in it
            // when it is checked.
            const auto last = stages.getNumChildren() == count - 1;
            stages.appendChild (murl::MultiStageBezEnvVT::createStageTree (1.0, last ? 2000.0 : 1.0, { 0.3, 0.3 },
                                                                           { 0.6, 0.6 }),
                                nullptr);
        }
    };
    const auto addRules = [] (juce::ValueTree layer, int count)
    {
        // The rules are added to the layer's existing list. They share one source and one target,
        // as the test is about how many there are and not about what they do.
        auto modulation = murl::getChildWithType (layer, ids::modlist);
        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree rule (ids::modrule);
            rule.setProperty (ids::source, murl::ModulationEngine::userKnob1, nullptr);
            rule.setProperty (ids::target, murl::ModulationEngine::pan, nullptr);
            rule.setProperty (ids::min, -1.0, nullptr);
            rule.setProperty (ids::max, 1.0, nullptr);
            modulation.appendChild (rule, nullptr);
        }
    };

    struct Case
    {
        const char* edit;
        std::function<void (juce::ValueTree)> apply;
        int stages, minimumRoutes;
    };
    // A stage count of -1 or a route count of 0 turns the check off that does not belong to the
    // case.
    const Case cases[] = {
        { "stages appended", [&] (juce::ValueTree l) { setStages (l, longStages, false); }, longStages, 0 },
        { "stages replaced", [&] (juce::ValueTree l) { setStages (l, longStages, true); }, longStages, 0 },
        { "rules added", [&] (juce::ValueTree l) { addRules (l, manyRules); }, -1, manyRules + 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        GeneratorFixture f;
        auto layer = f.addSampleLayer (drumvex3::test::testSignal (1, 44100));
        f.generator.rebuildSoundPool (false);
        // One note first: the first note of an instance takes its snapshots.
        f.beginBlock();
        // The first hit and the nine quiet blocks make 5120 samples, about 116 ms, so the first
        // hit's window is closed before the layer is edited.
        f.render ({ hit (0, 0.5f) }, 512);
        for (int block = 1; block < 10; ++block)
            f.render ({}, 512, block * 512 / rate);

        c.apply (layer);

        const TriggerEvent hitBlock[] = { hit (0, 0.5f), { TriggerEvent::endOfBlock, 512 } };
        const TriggerEvent quietBlock[] = { { TriggerEvent::endOfBlock, 512 } };
        std::vector<float> left (512), right (512);
        float* outputs[] = { left.data(), right.data() };
        // beginBlock belongs to the count because the edited envelope or rules have to reach the
        // voices without an allocation on the audio side too.
        EXPECT_NO_ALLOCATION ({
            f.beginBlock();
            f.generator.renderBlock (512, hitBlock, 2, outputs, 2, 10 * 512 / rate);
            for (int block = 11; block < 20; ++block)
                f.generator.renderBlock (512, quietBlock, 1, outputs, 2, block * 512 / rate);
        });

        ASSERT_FALSE (f.generator.activeVoices.empty());
        // Ten blocks after the second hit its window is closed as well, so the newest voice is at
        // the end of the active list.
        const auto& voice = *f.generator.activeVoices.back();
        if (c.stages > 0)
        {
            EXPECT_EQ (voice.volEnv.env.getNumStages(), c.stages);
            EXPECT_EQ (voice.volEnv.env.lastStage, c.stages - 1);
        }
        if (c.minimumRoutes > 0)
        {
            EXPECT_GE ((int) voice.modulation.routes.size(), c.minimumRoutes);
        }
        f.generator.collectGarbage();
    }
}

//============================================================================== live input after a stop
TEST (drumvexGenerator, AReplayAfterAResetOrRePrepareHearsNoInputFromBeforeIt)
{
    // Stream time runs on across a transport stop, so the first block after it
    // continues the rings without a gap. A replay at half speed reads behind
    // its hit for its first milliseconds: where the input before the stop was.
    struct Case
    {
        const char* between;
        std::function<void (drumvexGenerator&)> stop;
        bool oldInputHeard;
    };
    // The first case shows that old input is heard when nothing intervenes; without it the other
    // two would pass even if the replay made no sound at all.
    const Case cases[] = {
        { "nothing", [] (drumvexGenerator&) {}, true },
        { "a re-prepare at the same rate and block", [] (drumvexGenerator& g) { g.prepare (rate, 512); }, false },
        { "a reset", [] (drumvexGenerator& g) { g.reset(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.between);
        GeneratorFixture f;
        auto layer = f.addLayer (ids::input);
        f.generator.rebuildSoundPool (false);
        layer.setProperty (ids::pitch, -12.0, nullptr);
        f.generator.prepare (rate, 512);

        juce::AudioBuffer<float> loud (1, 512), silent (1, 512);
        juce::FloatVectorOperations::fill (loud.getWritePointer (0), 1.0f, 512);
        silent.clear();

        double time = 0.0;
        // Writes 4096 samples at full level, about 93 ms, as the input before the stop.
        for (int block = 0; block < 8; ++block, time += 512 / rate)
            f.generator.writeLiveInput (loud, time, 0);

        c.stop (f.generator);

        float peak = 0.0f;
        for (int block = 0; block < 4; ++block, time += 512 / rate)
        {
            f.beginBlock();
            // The time goes on from the loud blocks with no gap, so the ring would not restart by
            // itself. As this input is silent, whatever is heard must come from before the stop.
            f.generator.writeLiveInput (silent, time, 0);
            const auto out = f.render (block == 0 ? std::vector<TriggerEvent> { hit (0, 1.0f) } : std::vector<TriggerEvent> {},
                                       512, time);
            for (auto sample : out)
                peak = std::max (peak, std::abs (sample));
        }
        EXPECT_EQ (peak > 0.0f, c.oldInputHeard) << peak;
    }
}

TEST (drumvexGenerator, ALevelRiseAtAVeryLowRateStillRampsToItsPeak)
{
    // Below 1 kHz the 1 ms level ramp is shorter than a sample: it must take
    // one sample rather than none (which divides by zero).
    GeneratorFixture f;
    // At 500 Hz one millisecond is half a sample, which would be cut to a ramp of length 0.
    f.generator.prepare (500.0, 64);
    f.beginBlock();
    f.render ({ hit (0, 0.2f), { TriggerEvent::peak, 2, 0, 0.5f } }, 64);

    EXPECT_FLOAT_EQ (f.generator.rampLevel, 0.5f);
    // A division by zero would leave an infinity or a NaN, and it could end up in a source other
    // than the level, so the whole table is checked.
    for (int source = 0; source < murl::ModulationEngine::numSources; ++source)
        EXPECT_TRUE (std::isfinite (f.generator.sourceValues[source])) << source;
}

TEST (drumvexGenerator, CrossfadeWeightsOutlastTheHitWindow)
{
    // Two groups split at -20 dB; with a crossfade of 100 % a hit at -10 dB
    // plays the upper group's layer at 0.75 and the lower one's at 0.25,
    // during the 50 ms window and after it.
    GeneratorFixture f;
    auto upper = f.addLayer (ids::synth1);
    auto lower = f.addLayer (ids::synth1);
    f.generator.rebuildSoundPool (false);
    f.generator.updateSettings (0.0, 100.0f, 0.0f, 0.0f);
    f.generator.rebuildGroupsWhenDue();
    const auto soundOf = [] (const juce::ValueTree& layer) { return (int) layer[ids::storage]; };

    const auto weights = [&] (const std::vector<GeneratorVoice*>& voices)
    {
        // Keyed by sound, so it does not matter that the voices are spread over two groups at
        // first and stand in one list later.
        std::map<int, float> bySound;
        for (const auto* voice : voices)
            bySound[voice->sound->id] = voice->layerWeight;
        return bySound;
    };

    f.render ({ hit (0, dbToGain (-10.0f)) }, 64);
    auto inWindow = weights (f.generator.groups[0]->startedVoices);
    for (const auto& [sound, weight] : weights (f.generator.groups[1]->startedVoices))
        inWindow[sound] = weight;
    ASSERT_EQ (inWindow.size(), 2u);
    // -10 dB lies 10 dB above the split, and with full crossfade the blend reaches 20 dB up from
    // it: 0.5 + 0.5 * 10 / 20 = 0.75, which leaves 0.25 for the lower group.
    EXPECT_NEAR (inWindow[soundOf (upper)], 0.75f, 1e-3f);
    EXPECT_NEAR (inWindow[soundOf (lower)], 0.25f, 1e-3f);

    for (int block = 1; block < 8; ++block) // 93 ms
        f.render ({}, 512, block * 512 / rate);
    const auto afterWindow = weights (f.generator.activeVoices);
    ASSERT_EQ (afterWindow.size(), 2u);
    // Compared exactly: the weights are carried over when the window closes, not worked out anew.
    EXPECT_EQ (afterWindow, inWindow);
}

//============================================================================== per-note filters follow the sounds
namespace
{
/** The filter node's properties of a layer, written through the tree as the editor does. */
struct FilterSetting
{
    int type = 0;
    double freq = 1000.0, gain = 0.0, poles = 4.0;

    void applyTo (juce::ValueTree layer) const
    {
        // The node is added only when the layer has none, so applying a second setting changes the
        // existing filter. The type is written last, so a filter is switched on when its
        // frequency, gain and poles are already in place.
        auto filter = murl::getChildWithType (layer, ids::filter);
        if (! filter.isValid())
        {
            filter = juce::ValueTree (ids::filter);
            layer.appendChild (filter, nullptr);
        }
        filter.setProperty (ids::freq, freq, nullptr);
        filter.setProperty (ids::gain, gain, nullptr);
        filter.setProperty (ids::poles, poles, nullptr);
        filter.setProperty (ids::type, type, nullptr);
    }
};

using FilterKinds = murl::NoteFilterSet::Kinds;

/** The kinds offered last to every voice, or ~0 when the voices disagree. */
FilterKinds providedFilterKinds (const drumvexGenerator& generator)
{
    // The groups' startedVoices are left out, so the count reaches 128 only when no hit is in its
    // window. Otherwise the result is ~0, which matches none of the expected sets and makes the
    // caller's check fail.
    std::vector<const GeneratorVoice*> all;
    for (const auto* list : { &generator.freeVoices, &generator.activeVoices, &generator.previewVoices, &generator.tailVoices })
        all.insert (all.end(), list->begin(), list->end());
    if (all.size() != 128u)
        return ~FilterKinds (0);
    const auto kinds = all.front()->getProvidedFilters();
    for (const auto* voice : all)
        if (voice->getProvidedFilters() != kinds)
            return ~FilterKinds (0);
    return kinds;
}

/** The voice started by the newest hit, wherever it is listed; null when none. */
const GeneratorVoice* voiceOfLastHit (const drumvexGenerator& generator)
{
    // A hit's voice is in a group during its window and in activeVoices after it, so both are
    // searched. A voice without a sound is passed over; should a hit start several voices, the
    // first one found is returned.
    std::vector<const GeneratorVoice*> all (generator.activeVoices.begin(), generator.activeVoices.end());
    for (const auto* g : generator.groups)
        all.insert (all.end(), g->startedVoices.begin(), g->startedVoices.end());
    for (const auto* voice : all)
        if (voice->startHitIndex == generator.hitCount && voice->sound != nullptr)
            return voice;
    return nullptr;
}
} // namespace

TEST (drumvexGenerator, AFilterSwitchedOnWhileAVoicePlaysIsInPlaceForTheNextNote)
{
    // A 3000-sample layer (a 350 Hz sine) plays; two blocks into the note its
    // filter is switched on (or given more poles) through the tree; the next
    // hit, after the first note ended, must start through that filter without
    // allocating, exactly as in an instance whose layer had it all along (and
    // whose voice's comb played nothing before: its coefficient carries over
    // from note to note).
    struct Case
    {
        const char* edit;
        FilterSetting before, after;
        const char* filterName;
    };
    // The settings list type, frequency, gain and poles; an empty one has type 0, no filter. The
    // last two cases start with a filter, so they change its poles or its kind while a note is
    // playing through it.
    const Case cases[] = {
        { "low pass switched on", {}, { 1, 100.0, 0.0, 4.0 }, "Low pass" },
        { "peak switched on", {}, { 5, 350.0, 12.0, 2.0 }, "Peak" },
        { "comb switched on", {}, { 8, 350.0, -20.0, 4.0 }, "Comb" },
        { "low pass raised to 16 poles", { 1, 400.0, 0.0, 1.0 }, { 1, 400.0, 0.0, 16.0 }, "Low pass" },
        { "comb switched to a high pass", { 8, 350.0, -20.0, 4.0 }, { 3, 2000.0, 0.0, 8.0 }, "High pass" },
    };

    // Block 10 begins at sample 5120, past the 3000 samples of the first note, so the second hit
    // is heard alone in its block.
    constexpr int secondHitBlock = 10;
    // Renders the first hit's block, `editAt` more, then quiet blocks up to the
    // second hit's block, and returns that block; `edit` runs before block editAt.
    const auto play = [] (GeneratorFixture& f, int editAt, const std::function<void()>& edit, bool expectNoAllocation,
                          bool firstHit = true)
    {
        f.beginBlock();
        f.render (firstHit ? std::vector<TriggerEvent> { hit (0, 0.5f) } : std::vector<TriggerEvent> {}, 512);
        for (int block = 1; block < secondHitBlock; ++block)
        {
            if (block == editAt)
                edit();
            f.beginBlock();
            f.render ({}, 512, block * 512 / rate);
        }
        const TriggerEvent events[] = { hit (0, 0.5f), { TriggerEvent::endOfBlock, 512 } };
        std::vector<float> left (512), right (512);
        float* outputs[] = { left.data(), right.data() };
        // One function for both ways of running it, so that the counted and the uncounted block
        // are rendered by the same steps.
        const auto second = [&]
        {
            f.beginBlock();
            f.generator.renderBlock (512, events, 2, outputs, 2, secondHitBlock * 512 / rate);
        };
        if (expectNoAllocation)
            EXPECT_NO_ALLOCATION (second());
        else
            second();
        return left;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        const auto signal = drumvex3::test::testSignal (1, 3000);

        GeneratorFixture switched;
        auto layer = switched.addSampleLayer (signal);
        c.before.applyTo (layer);
        switched.generator.rebuildSoundPool (false);
        // The edit comes two blocks into the first note and is made through the tree alone, with
        // no rebuildSoundPool after it.
        const auto out = play (switched, 2, [&] { c.after.applyTo (layer); }, true);

        const auto* voice = voiceOfLastHit (switched.generator);
        ASSERT_NE (voice, nullptr);
        ASSERT_NE (voice->noteFilter, nullptr);
        EXPECT_STREQ (voice->noteFilter->getName(), c.filterName);
        EXPECT_NE (voice->renderMode & murl::RenderMode::noteFilter, 0);

        // The second hit alone with the final setting from the start, and both with the first.
        std::vector<float> reference[2];
        // Round 0 has the final setting and no first hit, round 1 the first setting and both hits.
        // An editAt of -1 matches no block, so neither is edited on the way.
        for (int i = 0; i < 2; ++i)
        {
            GeneratorFixture f;
            auto other = f.addSampleLayer (signal);
            (i == 0 ? c.after : c.before).applyTo (other);
            f.generator.rebuildSoundPool (false);
            reference[i] = play (f, -1, [] {}, false, i == 1);
        }
        EXPECT_EQ (out, reference[0]);
        // Shows that the new setting can be heard at all: if it left the signal as it was, the
        // equality above would prove nothing.
        EXPECT_NE (out, reference[1]);
        switched.generator.collectGarbage();
    }
}

TEST (drumvexGenerator, VoicesHoldFilterKindsOnlyWhileSoundsUseThem)
{
    constexpr auto lowPass = murl::NoteFilterSet::kindOf (1), peak = murl::NoteFilterSet::kindOf (5),
                   comb = murl::NoteFilterSet::kindOf (8);
    constexpr auto delay = drumvexGenerator::filterReleaseDelayMs;

    GeneratorFixture f;
    // An answer of 0 also means that the 128 voices agree, since disagreement would give ~0.
    EXPECT_EQ (providedFilterKinds (f.generator), 0u); // no layer: no filter at all

    auto first = f.addSampleLayer (drumvex3::test::testSignal (1, 3000));
    FilterSetting { 8 }.applyTo (first);
    auto second = f.addLayer (ids::synth1);
    f.generator.rebuildSoundPool (false);
    EXPECT_EQ (providedFilterKinds (f.generator), comb);
    FilterSetting { 1 }.applyTo (second);
    // Changing the property was enough: the new kind reaches the voices without another
    // rebuildSoundPool.
    EXPECT_EQ (providedFilterKinds (f.generator), comb | lowPass);

    // Switched from the comb to a peak: the peak at once, the comb one delay later.
    FilterSetting { 5 }.applyTo (first);
    EXPECT_EQ (providedFilterKinds (f.generator), comb | lowPass | peak);
    // The clock is passed in as milliseconds, so the wait can be tested without sleeping; the
    // start value is arbitrary.
    std::uint32_t now = 5000;
    for (const auto& [at, kinds] : { std::pair { 0u, comb | lowPass | peak }, std::pair { delay - 1, comb | lowPass | peak },
                                    std::pair { delay, lowPass | peak } })
    {
        // The first call finds the comb unused and starts the wait. One millisecond before the
        // delay is over it is still held, and at the full delay it goes.
        f.generator.releaseUnusedFilters (now + at);
        EXPECT_EQ (providedFilterKinds (f.generator), kinds) << at;
    }
    now += delay;

    // The low-pass layer removed, and the peak switched off, on and off again
    // within the wait: a kind needed again within the wait restarts it.
    f.sampleList.removeChild (second, nullptr);
    f.generator.rebuildSoundPool (false);
    FilterSetting {}.applyTo (first);
    // Starts the wait for the low pass and the peak, neither of which is used any more.
    f.generator.releaseUnusedFilters (now + 10);
    FilterSetting { 5 }.applyTo (first);
    FilterSetting {}.applyTo (first);
    // This is exactly one delay after the wait began, so both kinds would go now had the peak not
    // been needed in between. The low pass was not, and it stays as well: the wait is shared, and
    // it starts again from this call.
    f.generator.releaseUnusedFilters (now + delay + 10);
    EXPECT_EQ (providedFilterKinds (f.generator), lowPass | peak);
    f.generator.releaseUnusedFilters (now + 2 * delay + 10);
    EXPECT_EQ (providedFilterKinds (f.generator), 0u);

    // Back to a peak: a note takes the set offered last and plays through it.
    FilterSetting { 5 }.applyTo (first);
    EXPECT_EQ (providedFilterKinds (f.generator), peak);
    f.beginBlock();
    // The kinds were released and offered again since the voices were built, so this note shows
    // that a voice takes up the latest set and not an earlier one.
    f.render ({ hit (0, 0.5f) }, 512);
    const auto* voice = voiceOfLastHit (f.generator);
    ASSERT_NE (voice, nullptr);
    ASSERT_NE (voice->noteFilter, nullptr);
    EXPECT_STREQ (voice->noteFilter->getName(), "Peak");
    f.generator.collectGarbage();
}

TEST (drumvexGenerator, FilterKindSwitchesWhileRenderingNeverStartANoteWithoutItsFilter)
{
    // The message thread switches a layer between filter kinds (never to
    // none) while the audio thread starts a note every block: every note
    // started must have its filter.
    GeneratorFixture f;
    auto layer = f.addSampleLayer (drumvex3::test::testSignal (1, 600));
    FilterSetting { 1 }.applyTo (layer);
    f.generator.rebuildSoundPool (false);

    std::atomic<bool> done { false };
    std::atomic<int> notes { 0 }, notesWithoutFilter { 0 };
    std::thread audio ([&]
    {
        std::vector<float> left (256), right (256);
        float* outputs[] = { left.data(), right.data() };
        double t = 0.0;
        // No hit has this index, so the first note is counted; later the index keeps a note that
        // is found in two blocks from being counted twice.
        int lastCounted = -1;
        for (int block = 0; ! done.load(); ++block)
        {
            TriggerEvent events[] = { hit (block % 5 * 20, 0.5f), { TriggerEvent::endOfBlock, 256 } };
            f.generator.updateSettings (0.0, 20.0f, 0.0f, 0.0f);
            f.generator.rebuildGroupsWhenDue();
            f.generator.renderBlock (256, events, 2, outputs, 2, t);
            t += 256 / rate;
            // The lists are searched on the audio thread, between its blocks, since that thread is
            // the one that changes them. The main thread sees just the two atomic counters.
            if (const auto* voice = voiceOfLastHit (f.generator); voice != nullptr && voice->startHitIndex != lastCounted)
            {
                lastCounted = voice->startHitIndex;
                notes.fetch_add (1);
                if (voice->noteFilter == nullptr)
                    notesWithoutFilter.fetch_add (1);
            }
        }
    });

    // Runs for at least 400 edits and until 200 notes have been checked, so a slow audio thread
    // cannot make the test pass with too few notes.
    for (int i = 0; i < 400 || notes.load() < 200; ++i)
    {
        // As 3 and 8 have no common factor, (i * 3) % 8 runs through all eight remainders: the
        // types come as 1, 4, 7, 2, 5, 8, 3, 6 and then repeat, and 0, no filter, does not occur.
        FilterSetting { 1 + (i * 3) % 8, 300.0 + i, -6.0, 2.0 + i % 6 }.applyTo (layer);
        f.generator.collectGarbage();
        std::this_thread::yield();
    }
    done = true;
    audio.join();
    f.generator.collectGarbage();

    EXPECT_GE (notes.load(), 200);
    EXPECT_EQ (notesWithoutFilter.load(), 0);
}
