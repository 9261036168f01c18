#include "processor/Drumvex3AudioProcessor.h"
#include "SoundingProduct.h"
#include "support/TestProduct.h"
#include "support/SampleLayers.h"
#include "support/AllocationCounter.h"

#include "processor/DataFolder.h"
#include "processor/StateStream.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "state/TreeHelpers.h"

#include <atomic>
#include <set>
#include <cstring>
#include <cmath>
#include <thread>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using Drumvex3StateHooksTest = FreshHomeTest;

/** An incoming state of `version` (none when empty) with the nodes the rules read. */
juce::ValueTree oldState (const juce::String& version)
{
    auto state = juce::ValueTree::fromXml (R"(
        <plugindata magic="Drumvex3">
          <params midinotelow="36" midinotehigh="40" midich="2"/>
          <eq><params/><filters><filter type="1"/><filter/><filter type="99" poles="6.0"/></filters></eq>
          <trig><params playbackmode="2"/></trig>
          <sampler>
            <params levelmod="80.0" pitchmodmin="-1.0" pitchmodmax="2.0" pitchmodrand="0.5"
                    outfilttype="3" filtmodmin="-10.0" filtmodmax="10.0" outfilreso="0.7" outfilbw="2.0"
                    vrangelock="0"><visrange min="441" max="882"/></params>
            <slist>
              <sample label="a"><visrange min="4410" max="8820"/></sample>
              <sgroup><sample label="b" samplerate="48000"><visrange min="0" max="48000"/><modlist levelmod="1.0"/></sample></sgroup>
            </slist>
          </sampler>
        </plugindata>)");
    if (version.isNotEmpty())
        state.setProperty (ids::version, version, nullptr);
    return state;
}

juce::ValueTree layer (const juce::ValueTree& state, int index)
{
    std::vector<juce::ValueTree> layers;
    murl::collectLayers (murl::getChildOfChild (state, ids::sampler, ids::slist), layers, false);
    return layers[(size_t) index];
}

TEST_F (Drumvex3StateHooksTest, NewerStatesAreRefusedAndCurrentOnesSkipTheOldConversions)
{
    Drumvex3AudioProcessor processor;

    for (const auto* newer : { "3.7.6", "4.0", "3.8" })
    {
        auto state = oldState (newer);
        const auto before = state.createCopy();
        EXPECT_FALSE (processor.upgradeState (state)) << newer;
        EXPECT_TRUE (state.isEquivalentTo (before)) << newer;
    }

    for (const auto* current : { "3.7.5", "3.5.1", "3.4.0" })
    {
        auto state = oldState (current);
        ASSERT_TRUE (processor.upgradeState (state)) << current;
        EXPECT_FALSE (murl::getChildOfChild (state, ids::sampler, ids::params).hasProperty (ids::poly)) << current;
        EXPECT_FALSE (layer (state, 0).getChildWithName (ids::modlist).isValid()) << current;
        EXPECT_EQ ((double) layer (state, 0).getChildWithName (ids::visrange)[ids::max], 8820.0) << current;
    }
}

TEST_F (Drumvex3StateHooksTest, AStateWithoutVersionGetsEveryConversion)
{
    Drumvex3AudioProcessor processor;
    auto state = oldState ({});
    ASSERT_TRUE (processor.upgradeState (state));

    const auto samplerParams = murl::getChildOfChild (state, ids::sampler, ids::params);
    EXPECT_EQ (samplerParams[ids::poly], juce::var (0));

    const auto first = layer (state, 0), second = layer (state, 1);
    const auto modList = first.getChildWithName (ids::modlist);
    EXPECT_EQ ((double) modList[ids::levelmod], 80.0);
    EXPECT_EQ ((double) modList[ids::pitchmodmin], -1.0);
    EXPECT_EQ ((double) modList[ids::pitchmodmax], 2.0);
    EXPECT_EQ ((int) modList[ids::pitchmodsource], 4);
    EXPECT_EQ ((double) modList[ids::filtmodmax], 10.0);
    EXPECT_EQ ((int) modList[ids::filtermodsource], 4);
    EXPECT_EQ ((int) first.getChildWithName (ids::filter)[ids::type], 3);
    EXPECT_EQ ((double) first.getChildWithName (ids::filter)[ids::bw], 2.0);
    EXPECT_EQ (second.getNumChildren(), 3) << "an existing modlist is reused, the filter appended";

    // View ranges from samples to milliseconds at each layer's rate.
    EXPECT_DOUBLE_EQ ((double) first.getChildWithName (ids::visrange)[ids::min], 100.0);
    EXPECT_DOUBLE_EQ ((double) first.getChildWithName (ids::visrange)[ids::max], 200.0);
    EXPECT_DOUBLE_EQ ((double) second.getChildWithName (ids::visrange)[ids::max], 1000.0);
    // Unlocked: the sampler's range follows the first layer.
    EXPECT_DOUBLE_EQ ((double) samplerParams.getChildWithName (ids::visrange)[ids::max], 200.0);

    const auto eqParams = murl::getChildOfChild (state, ids::eq, ids::params);
    EXPECT_EQ (eqParams[ids::midinotelow], juce::var (36));
    EXPECT_EQ (eqParams[ids::midich], juce::var (2));
    EXPECT_TRUE (state.getChildWithName (ids::params).hasProperty (ids::midinotelow)) << "the root keeps its values";

    const auto bands = murl::getChildOfChild (state, ids::eq, ids::filters);
    murl::DetectorFilterFactory factory;
    EXPECT_EQ (bands.getChild (0)[ids::poles], juce::var ((double) factory.getPrototype (1).getDefaultPoles()));
    EXPECT_EQ (bands.getChild (1)[ids::poles], juce::var ((double) factory.getPrototype (0).getDefaultPoles()));
    EXPECT_EQ (bands.getChild (2)[ids::poles], juce::var (6.0)) << "a stored pole count stays";
}

TEST_F (Drumvex3StateHooksTest, OldConversionsFollowTheirRules)
{
    Drumvex3AudioProcessor processor;

    struct Case { int playbackMode; int poly; };
    for (const auto c : { Case { 0, 17 }, Case { 1, 1 }, Case { 2, 0 }, Case { 7, 17 } })
    {
        auto state = oldState ("3.1");
        murl::getChildOfChild (state, ids::trig, ids::params).setProperty (ids::playbackmode, c.playbackMode, nullptr);
        ASSERT_TRUE (processor.upgradeState (state));
        EXPECT_EQ ((int) murl::getChildOfChild (state, ids::sampler, ids::params)[ids::poly], c.poly) << c.playbackMode;
        EXPECT_TRUE (murl::getChildOfChild (state, ids::trig, ids::params).hasProperty (ids::playbackmode));
    }

    // 3.3: no playback conversion; without an output filter no filter settings;
    // a locked view range is only scaled.
    auto state = oldState ("3.3");
    auto samplerParams = murl::getChildOfChild (state, ids::sampler, ids::params);
    samplerParams.setProperty (ids::outfilttype, 0, nullptr);
    samplerParams.setProperty (ids::vrangelock, true, nullptr);
    ASSERT_TRUE (processor.upgradeState (state));
    EXPECT_FALSE (samplerParams.hasProperty (ids::poly));
    EXPECT_FALSE (layer (state, 0).getChildWithName (ids::filter).isValid());
    EXPECT_FALSE (layer (state, 0).getChildWithName (ids::modlist).hasProperty (ids::filtmodmin));
    EXPECT_DOUBLE_EQ ((double) samplerParams.getChildWithName (ids::visrange)[ids::min], 441.0 * 1000.0 / 44100.0);
}

TEST_F (Drumvex3StateHooksTest, StrippingRemovesEveryRunTimeValue)
{
    Drumvex3AudioProcessor processor;
    auto sampleList = processor.getRootGrandchild (ids::sampler, ids::slist);
    auto sample = murl::createSampleNode ("x", {});
    sample.setProperty (ids::storage, 3, nullptr);
    sample.setProperty (ids::selected, true, nullptr);
    sample.setProperty (ids::samplenotfound, true, nullptr);
    sampleList.appendChild (sample, nullptr);
    processor.getEqTree().getChildWithName (ids::filters).getChild (0).setProperty (ids::selected, true, nullptr);
    processor.getParamsTree().setProperty (ids::recinput, true, nullptr);
    processor.getParamsTree().setProperty (ids::testsignal, true, nullptr);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto saved = murl::readStateTree (chunk.getData(), chunk.getSize());
    ASSERT_TRUE (saved.isValid());

    const auto xml = saved.toXmlString();
    for (const auto* word : { "storage=", "selected=", "samplenotfound=", "recinput=", "testsignal=", "<soverview" })
        EXPECT_FALSE (xml.contains (word)) << word;
    EXPECT_TRUE (xml.contains ("label=\"x\""));
}

/** Five live bands and a layer; returns the state of two bands to load. */
juce::ValueTree prepareLoad (Drumvex3AudioProcessor& processor)
{
    auto bands = processor.getEqTree().getChildWithName (ids::filters);
    const auto stateWithTwoBands = [&]
    {
        juce::MemoryBlock chunk;
        bands.appendChild (bands.getChild (0).createCopy(), nullptr);
        bands.getChild (1).setProperty (ids::freq, 250.0, nullptr);
        processor.getStateInformation (chunk);
        return chunk;
    }();
    while (bands.getNumChildren() < 5)
        bands.appendChild (bands.getChild (0).createCopy(), nullptr);
    processor.getRootGrandchild (ids::sampler, ids::slist).appendChild (murl::createSampleNode ("live", {}), nullptr);
    processor.getTrigParams().setProperty (ids::thresholdmin, -12.0, nullptr);
    processor.getEqParams().setProperty (ids::visible, true, nullptr);
    return murl::readStateTree (stateWithTwoBands.getData(), stateWithTwoBands.getSize());
}

TEST_F (Drumvex3StateHooksTest, ALoadReplacesLayersAndBandsUndoably)
{
    Drumvex3AudioProcessor processor;
    const auto incoming = prepareLoad (processor);
    auto& undo = processor.getUndoManager();
    undo.beginNewTransaction();

    // The product's own load path of a preset (through the command channel)
    // stays undoable; a host restore is not.
    const auto file = murl::getPresetFolder().getChildFile ("two.wbx5preset");
    ASSERT_TRUE (file.replaceWithText (incoming.toXmlString()));
    juce::ValueTree command (ids::loadprogram);
    command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
    processor.postGuiEvent (command);

    const auto bands = processor.getEqTree().getChildWithName (ids::filters);
    ASSERT_EQ (bands.getNumChildren(), 2);
    EXPECT_EQ ((double) bands.getChild (1)[ids::freq], 250.0);
    EXPECT_EQ (processor.getRootGrandchild (ids::sampler, ids::slist).getNumChildren(), 0);
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -40.0);
    EXPECT_TRUE ((bool) processor.getEqParams()[ids::visible]) << "a preset keeps the EQ visibility";

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (bands.getNumChildren(), 5);
    EXPECT_EQ (processor.getRootGrandchild (ids::sampler, ids::slist).getNumChildren(), 1);
}

TEST_F (Drumvex3StateHooksTest, TheDetectionLockKeepsTheLiveDetectorSettings)
{
    Drumvex3AudioProcessor processor;
    const auto incoming = prepareLoad (processor);
    processor.getParamsTree().setProperty (ids::detectionlock, true, nullptr);
    const auto liveEq = processor.getEqTree().createCopy();
    const auto liveTrig = processor.getTrigTree().createCopy();

    const auto file = murl::getPresetFolder().getChildFile ("locked.wbx5preset");
    auto unlocked = incoming.createCopy();
    unlocked.getChildWithName (ids::params).setProperty (ids::detectionlock, false, nullptr);
    ASSERT_TRUE (file.replaceWithText (unlocked.toXmlString()));
    juce::ValueTree command (ids::loadprogram);
    command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
    processor.postGuiEvent (command);

    EXPECT_TRUE (processor.getEqTree().isEquivalentTo (liveEq));
    EXPECT_TRUE (processor.getTrigTree().isEquivalentTo (liveTrig));
    EXPECT_TRUE ((bool) processor.getParamsTree()[ids::detectionlock]);
    EXPECT_EQ (processor.getRootGrandchild (ids::sampler, ids::slist).getNumChildren(), 0) << "layers are still replaced";

    // A host restore with the lock on keeps them as well.
    const auto xml = incoming.toXmlString();
    processor.setStateInformation (xml.toRawUTF8(), (int) xml.getNumBytesAsUTF8());
    EXPECT_EQ (processor.getEqTree().getChildWithName (ids::filters).getNumChildren(), 5);
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -12.0);
}

/** Writes the processor's state as a preset file and returns it. */
juce::File writePreset (Drumvex3AudioProcessor& processor, const juce::String& name)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto file = murl::getPresetFolder().getChildFile (name + ".wbx5preset");
    EXPECT_TRUE (file.replaceWithData (chunk.getData(), chunk.getSize()));
    return file;
}

void loadPreset (Drumvex3AudioProcessor& processor, const juce::File& file)
{
    juce::ValueTree command (ids::loadprogram);
    command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
    processor.postGuiEvent (command);
}

float gainOfDb (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

/** Two prepared instances with presetswitchtails `tails` and volume
    `volumeDb`, and a preset without layers at `presetVolumeDb`; then both get
    a one-second layer. */
struct PresetSwitch
{
    PresetSwitch (bool tails, double volumeDb, double presetVolumeDb)
    {
        for (auto* p : { &switching, &reference })
        {
            p->getGlobalParamsTree().setProperty (ids::presetswitchtails, tails, nullptr);
            p->getParamsTree().setProperty (ids::levelwet, volumeDb, nullptr);
            SoundingProduct::prepare (*p);
        }
        switching.getParamsTree().setProperty (ids::levelwet, presetVolumeDb, nullptr);
        preset = writePreset (switching, "empty");
        switching.getParamsTree().setProperty (ids::levelwet, volumeDb, nullptr);

        for (auto* p : { &switching, &reference })
            SoundingProduct::addLayer (*p, "long");
    }

    Drumvex3AudioProcessor switching, reference;
    juce::File preset;
};

TEST_F (Drumvex3StateHooksTest, WithTailsAPresetSwitchLetsSoundingVoicesRingOutScaledByTheWetGainBeforeIt)
{
    using P = SoundingProduct;
    constexpr int blocksBefore = 10, blocksAfter = 20;

    struct Case { bool tails; double volumeDb, presetVolumeDb; };
    const Case cases[] = { { false, 0.0, 0.0 }, { true, 0.0, 0.0 }, { true, -6.0, -6.0 }, { true, -6.0, 0.0 }, { true, 0.0, -6.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("tails " + juce::String ((int) c.tails) + ", volume " + juce::String (c.volumeDb) + ", preset "
                      + juce::String (c.presetVolumeDb));

        // One instance switches to a preset without layers while a hit rings;
        // the other plays the same hit on and takes the preset's volume.
        PresetSwitch test (c.tails, c.volumeDb, c.presetVolumeDb);
        const auto heard = P::process (test.switching, blocksBefore, P::hitAt (0));
        ASSERT_EQ (heard, P::process (test.reference, blocksBefore, P::hitAt (0)));
        ASSERT_GT (P::peak (heard, heard.size() - P::blockSize), 0.1f) << "the voice sounds before the switch";

        loadPreset (test.switching, test.preset);
        ASSERT_EQ (test.switching.getRootGrandchild (ids::sampler, ids::slist).getNumChildren(), 0);
        test.reference.getParamsTree().setProperty (ids::levelwet, c.presetVolumeDb, nullptr);

        const auto after = P::process (test.switching, blocksAfter);
        const auto expected = P::process (test.reference, blocksAfter);

        if (! c.tails)
        {
            // The dropped sound's voice fades out within 30 ms (after the span it was found in).
            EXPECT_EQ (P::peak (after, 4 * P::blockSize), 0.0f);
            EXPECT_GT (P::peak (expected, 4 * P::blockSize), 0.1f);
            continue;
        }

        // The tail goes on as the voice would have, scaled by the wet gain of
        // the output before the switch (the output's gain after it applies as well).
        const auto factor = gainOfDb (c.volumeDb);
        for (size_t i = 0; i < after.size(); ++i)
            ASSERT_NEAR (after[i], expected[i] * factor, 2.0e-3f * std::abs (expected[i]) + 1.0e-6f) << i;
        EXPECT_GT (P::peak (after, after.size() - P::blockSize), 0.1f * factor);
    }
}

TEST_F (Drumvex3StateHooksTest, AMutedOutputLeavesNoTailsToRingOut)
{
    using P = SoundingProduct;
    PresetSwitch test (true, -80.0, 0.0); // "off": a wet gain of 0
    P::process (test.switching, 10, P::hitAt (0));

    loadPreset (test.switching, test.preset);
    const auto after = P::process (test.switching, 20);
    EXPECT_EQ (P::peak (after, 4 * P::blockSize), 0.0f) << "not heard at the new preset's volume";
}

TEST_F (Drumvex3StateHooksTest, DuringALoadHitsAreIgnoredAndGroupsKeptUntilTheLoadHasFinished)
{
    using P = SoundingProduct;
    Drumvex3AudioProcessor processor;
    P::prepare (processor);
    const auto layer = P::addLayer (processor, "kick");
    auto incoming = processor.getRootTree().createCopy();
    auto& generator = processor.getGenerator();
    ASSERT_GT (P::peak (P::process (processor, 2, P::hitAt (0))), 0.1f);
    P::process (processor, 200); // the first hit has ended
    ASSERT_EQ (generator.numActiveGroups, 1);

    // Between the hooks the audio side keeps the groups of the old list
    // (whose sound is still in the pool) and starts nothing from them.
    processor.adjustLoadedState (incoming);
    EXPECT_EQ (P::peak (P::process (processor, 4, P::hitAt (0))), 0.0f);
    EXPECT_EQ (generator.numActiveGroups, 1) << "no groups from the emptied list";

    // The merge brings two layers (without run-time sound indices); they are
    // grouped only once the load has finished.
    auto sampleList = processor.getRootGrandchild (ids::sampler, ids::slist);
    for (int i = 0; i < 2; ++i)
    {
        auto merged = layer.createCopy();
        merged.removeProperty (ids::storage, nullptr);
        sampleList.appendChild (merged, nullptr);
        P::process (processor, 1);
        EXPECT_EQ (generator.numActiveGroups, 1) << "no groups from the half-merged list";
    }

    processor.stateLoaded();
    EXPECT_GT (P::peak (P::process (processor, 2, P::hitAt (0))), 0.1f);
    EXPECT_EQ (generator.numActiveGroups, 2);
}

TEST_F (Drumvex3StateHooksTest, PresetSwitchesWithTailsWhileAudioRunsAreHandedOverWithoutRaces)
{
    using P = SoundingProduct;
    Drumvex3AudioProcessor processor;
    processor.getGlobalParamsTree().setProperty (ids::presetswitchtails, true, nullptr);
    P::prepare (processor);
    P::addLayer (processor, "a", 0.5f, 4800);
    const auto first = writePreset (processor, "first");
    P::addLayer (processor, "b", 0.25f, 4800);
    const auto second = writePreset (processor, "second");

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, P::blockSize);
        for (int b = 0; running.load(); ++b)
        {
            buffer.clear();
            auto midi = b % 3 == 0 ? P::hitAt (b % P::blockSize) : juce::MidiBuffer();
            processor.processBlock (buffer, midi);
            for (int i = 0; i < P::blockSize; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    ++nonFinite;
            ++blocks;
        }
    });

    for (int load = 0; load < 40 || blocks.load() < 100; ++load)
    {
        loadPreset (processor, load % 2 == 0 ? first : second);
        processor.timerCallback();
    }

    running = false;
    audio.join();
    EXPECT_GE (blocks.load(), 100);
    EXPECT_EQ (nonFinite.load(), 0);
}
TEST_F (Drumvex3StateHooksTest, LayersKeepingTheirAudioSaveTheImagesTheyWereLoadedFrom)
{
    juce::AudioBuffer<float> audio (2, 1001);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        audio.setSample (0, i, std::sin (0.01f * (float) i));
        audio.setSample (1, i, 0.3f * std::cos (0.2f * (float) i));
    }
    juce::AudioBuffer<float> mono (1, 333);
    mono.copyFrom (0, 0, audio, 1, 0, 333);

    Drumvex3AudioProcessor processor;
    auto sampleList = processor.getRootGrandchild (ids::sampler, ids::slist);
    sampleList.appendChild (storedSampleLayer (audio, 48000.0, 16, "top"), nullptr);
    juce::ValueTree group (ids::sgroup);
    group.appendChild (storedSampleLayer (mono, 44100.0, 24, "grouped"), nullptr);
    sampleList.appendChild (group, nullptr);
    const juce::MemoryBlock images[] = { *sampleList.getChild (0)[ids::data].getBinaryData(),
                                         *group.getChild (0)[ids::data].getBinaryData() };
    processor.getGenerator().rebuildSoundPool (false);
    const juce::ValueTree layers[] = { sampleList.getChild (0), group.getChild (0) };
    for (const auto& layer : layers)
        ASSERT_NE (SamplePoolManager::getKeptAudio (layer[ids::data]), nullptr) << "the image is not kept beside the audio";

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto saved = murl::readStateTree (chunk.getData(), chunk.getSize());
    const auto savedList = murl::getChildOfChild (saved, ids::sampler, ids::slist);
    const juce::ValueTree savedLayers[] = { savedList.getChild (0), savedList.getChild (1).getChild (0) };
    for (int i = 0; i < 2; ++i)
    {
        const auto* image = savedLayers[i][ids::data].getBinaryData();
        ASSERT_NE (image, nullptr) << i;
        EXPECT_TRUE (*image == images[i]) << i;
    }
    EXPECT_TRUE (SamplePoolManager::getKeptAudio (layers[0][ids::data]) != nullptr) << "saving leaves the live tree as it is";

    Drumvex3AudioProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    restored.getGenerator().rebuildSoundPool (false);
    auto restoredList = restored.getRootGrandchild (ids::sampler, ids::slist);
    const juce::ValueTree restoredLayers[] = { restoredList.getChild (0), restoredList.getChild (1).getChild (0) };
    for (int i = 0; i < 2; ++i)
    {
        auto& pool = restored.getGenerator().poolManager;
        const auto* before = dynamic_cast<murl::TriggerSample*> (processor.getGenerator().poolManager.getSoundOfLayer (layers[i]));
        const auto* after = dynamic_cast<murl::TriggerSample*> (pool.getSoundOfLayer (restoredLayers[i]));
        ASSERT_TRUE (before != nullptr && after != nullptr) << i;
        const auto& a = before->getAudio()->audio;
        const auto& b = after->getAudio()->audio;
        ASSERT_EQ (a.getNumChannels(), b.getNumChannels()) << i;
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << i;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()), 0) << i;
    }
}
} // namespace

namespace
{
/** Keeps what the product writes to JUCE's log while it lives. */
struct LogRecorder final : juce::Logger
{
    LogRecorder()  { juce::Logger::setCurrentLogger (this); }
    ~LogRecorder() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace

// A project's chunk has no size limit of its own: each layer's sample image
// may hold as much as a sample file. A setting beyond the 1 MiB other
// settings files may hold refuses the state or preset, which is said in the
// log, and the live state stays as it was.
TEST_F (Drumvex3StateHooksTest, ManyEmbeddedSamplesLoadAndAnOversizedSettingIsRefusedAndSaidSo)
{
    juce::AudioBuffer<float> audio (2, 200000); // a 24-bit image of 1.2 MB
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, 0.5f * std::sin (0.001f * (float) (i * (ch + 1))));

    juce::MemoryBlock project;
    {
        Drumvex3AudioProcessor source;
        auto sampleList = source.getRootGrandchild (ids::sampler, ids::slist);
        for (int i = 0; i < 16; ++i)
            sampleList.appendChild (storedSampleLayer (audio, 48000.0, 24, "layer " + juce::String (i)), nullptr);
        source.getStateInformation (project);
    }
    ASSERT_GT (project.getSize(), (size_t) 16 * 1200000);

    Drumvex3AudioProcessor processor;
    LogRecorder log;
    processor.setStateInformation (project.getData(), (int) project.getSize());
    const auto sampleList = processor.getRootGrandchild (ids::sampler, ids::slist);
    EXPECT_EQ (sampleList.getNumChildren(), 16);
    EXPECT_TRUE (log.lines.isEmpty());

    auto junk = murl::readStateTree (project.getData(), project.getSize());
    junk.getChildWithName (ids::params).setProperty ("junk", juce::String::repeatedString ("x", 2 << 20), nullptr);
    junk.getChildWithName (ids::params).setProperty (ids::presetdesc, "with junk", nullptr);
    juce::MemoryOutputStream junkChunk;
    junk.writeToStream (junkChunk);

    const auto preset = murl::getPresetFolder().getChildFile ("Junk.wbx5preset");
    ASSERT_TRUE (preset.replaceWithData (junkChunk.getData(), junkChunk.getDataSize()));
    juce::ValueTree command (ids::loadprogram);
    command.setProperty (ids::filepath, preset.getFullPathName(), nullptr);
    processor.postGuiEvent (command);
    processor.setStateInformation (junkChunk.getData(), (int) junkChunk.getDataSize());

    EXPECT_NE (processor.getParamsTree()[ids::presetdesc].toString(), "with junk");
    EXPECT_NE (processor.getParamsTree()[ids::progname].toString(), "Junk");
    EXPECT_FALSE (processor.getParamsTree().hasProperty ("junk"));
    EXPECT_EQ (sampleList.getNumChildren(), 16);
    const auto refusal = "was not loaded: the setting \"junk\" holds more than 1 MiB, the most a setting may hold.";
    ASSERT_EQ (log.lines.size(), 2);
    EXPECT_EQ (log.lines[0], "Drumvex3: The preset " + preset.getFullPathName() + " " + refusal);
    EXPECT_EQ (log.lines[1], juce::String ("Drumvex3: A state from the host ") + refusal);
}

namespace
{
/** A project chunk of `numSingles` layers standing alone, then groups of the
    given sizes (an empty one is no entry), each layer a short stored sample
    whose label is its number; made by an instance of its own. */
juce::MemoryBlock projectWithLayers (int numSingles, const std::vector<int>& groupSizes)
{
    juce::AudioBuffer<float> audio (1, 64);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin (0.3f * (float) i));

    Drumvex3AudioProcessor source;
    auto sampleList = source.getRootGrandchild (ids::sampler, ids::slist);
    int number = 0;
    for (int i = 0; i < numSingles; ++i)
        sampleList.appendChild (storedSampleLayer (audio, 48000.0, 24, juce::String (++number)), nullptr);
    for (const auto size : groupSizes)
    {
        auto group = murl::createSampleGroup (murl::SoundGroup::stack);
        for (int i = 0; i < size; ++i)
            group.appendChild (storedSampleLayer (audio, 48000.0, 24, juce::String (++number)), nullptr);
        sampleList.appendChild (group, nullptr);
    }
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    return chunk;
}

/** The sounds of each group the audio side plays from, in order. */
std::vector<std::vector<const murl::TriggerSound*>> groupSounds (const murl::drumvexGenerator& generator)
{
    std::vector<std::vector<const murl::TriggerSound*>> sounds ((size_t) generator.numActiveGroups);
    for (int k = 0; k < generator.numActiveGroups; ++k)
        for (const auto& sound : generator.groups[k]->sounds)
            sounds[(size_t) k].push_back (sound.get());
    return sounds;
}

/** Looks, at each change made to the layer list while it exists, whether the
    audio side would find a pool or a group table published since it began:
    it takes the newest of each as a block does, the table with the load's
    suspension lifted for the look (a load suspends the rebuild of groups from
    its start to its end, and the watch lives inside a load). */
class MidLoadPublicationWatch final : private juce::ValueTree::Listener
{
public:
    MidLoadPublicationWatch (murl::drumvexGenerator& watched, juce::ValueTree layerList)
        : generator (watched), sampleList (std::move (layerList)), poolBefore (watched.poolManager.acquirePool()),
          groupsBefore (groupSounds (watched))
    {
        sampleList.addListener (this);
    }

    ~MidLoadPublicationWatch() override { sampleList.removeListener (this); }

    int looks = 0;
    bool poolPublished = false, groupTablePublished = false;

private:
    void look()
    {
        ++looks;
        poolPublished = poolPublished || generator.poolManager.acquirePool() != poolBefore;
        generator.setSuspended (false);
        generator.rebuildGroupsWhenDue();
        generator.setSuspended (true);
        groupTablePublished = groupTablePublished || groupSounds (generator) != groupsBefore;
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { look(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { look(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { look(); }

    murl::drumvexGenerator& generator;
    juce::ValueTree sampleList;
    const SamplePoolManager::Pool* poolBefore;
    std::vector<std::vector<const murl::TriggerSound*>> groupsBefore;
};

/** Heap allocations the calling thread makes while `processor` loads `chunk`. */
std::size_t allocationsToLoad (Drumvex3AudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    ScopedAllocationCounter counter;
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    return counter.allocations();
}
} // namespace

// What the audio side plays from after a load: one group per entry of the
// list in its order, each with its layers' sounds, and a pool of exactly the
// layers' sounds (those of the layers the load replaced are gone).
TEST_F (Drumvex3StateHooksTest, ALoadEndsWithTheGroupTableAndPoolOfTheLoadedList)
{
    const auto project = projectWithLayers (5, { 3, 0, 2 });
    Drumvex3AudioProcessor processor;
    auto& generator = processor.getGenerator();
    auto& pool = generator.poolManager;
    for (int i = 0; i < 4; ++i)
        processor.getRootGrandchild (ids::sampler, ids::slist).appendChild (murl::createSampleNode ("old", {}), nullptr);
    generator.rebuildSoundPool (false);
    ASSERT_EQ (pool.getNumSounds(), 4);

    processor.setStateInformation (project.getData(), (int) project.getSize());
    generator.rebuildGroupsWhenDue(); // as the next block does

    const auto sampleList = processor.getRootGrandchild (ids::sampler, ids::slist);
    std::vector<juce::ValueTree> layers;
    ASSERT_EQ (murl::collectLayers (sampleList, layers, false), 10);

    std::set<murl::TriggerSound*> layerSounds;
    for (const auto& layer : layers)
    {
        auto* sound = pool.getSoundOfLayer (layer);
        ASSERT_NE (sound, nullptr) << layer["label"].toString();
        EXPECT_TRUE (sound->isPlayable()) << layer["label"].toString();
        layerSounds.insert (sound);
    }
    EXPECT_EQ (layerSounds.size(), layers.size()) << "each layer has a sound of its own";

    const auto* published = pool.acquirePool();
    ASSERT_NE (published, nullptr);
    ASSERT_EQ ((int) published->sounds.size(), pool.getNumSounds());
    std::set<murl::TriggerSound*> pooled;
    for (int i = 0; i < pool.getNumSounds(); ++i)
    {
        EXPECT_EQ (published->sounds[(size_t) i].get(), pool.getSound (i)) << "entry " << i;
        if (pool.getSound (i) != nullptr)
            pooled.insert (pool.getSound (i));
    }
    EXPECT_EQ (pooled, layerSounds);

    // Five single layers, then the groups of three and two (the empty group is no entry).
    struct Entry { int id, mode; std::vector<int> labels; };
    const Entry expected[] = { { 0, murl::SoundGroup::sequence, { 1 } }, { 0, murl::SoundGroup::sequence, { 2 } },
                               { 0, murl::SoundGroup::sequence, { 3 } }, { 0, murl::SoundGroup::sequence, { 4 } },
                               { 0, murl::SoundGroup::sequence, { 5 } }, { 1, murl::SoundGroup::stack, { 6, 7, 8 } },
                               { 2, murl::SoundGroup::stack, { 9, 10 } } };
    ASSERT_EQ (generator.numActiveGroups, (int) std::size (expected));
    for (int k = 0; k < generator.numActiveGroups; ++k)
    {
        SCOPED_TRACE ("entry " + std::to_string (k));
        const auto& group = *generator.groups[k];
        EXPECT_EQ (group.id, expected[k].id);
        EXPECT_EQ (group.mode, expected[k].mode);
        ASSERT_EQ (group.sounds.size(), expected[k].labels.size());
        for (size_t i = 0; i < group.sounds.size(); ++i)
            EXPECT_EQ (group.sounds[i].get(), pool.getSoundOfLayer (layers[(size_t) expected[k].labels[i] - 1]));
    }
}

// A load publishes the pool and the group table once, when its list is
// complete: at no change it makes to the layer list before that would the
// audio side find either new (a pool or a table for each change would make a
// load's cost grow with the square of its layers), and at its end both are.
TEST_F (Drumvex3StateHooksTest, ALoadPublishesThePoolAndTheGroupTableOnlyAtItsEnd)
{
    const auto project = projectWithLayers (5, { 3, 2 });
    Drumvex3AudioProcessor processor;
    auto& generator = processor.getGenerator();
    auto sampleList = processor.getRootGrandchild (ids::sampler, ids::slist);
    for (int i = 0; i < 4; ++i)
        sampleList.appendChild (murl::createSampleNode ("old", {}), nullptr);
    generator.rebuildSoundPool (false);
    generator.rebuildGroupsWhenDue();
    ASSERT_EQ (generator.numActiveGroups, 4);
    const auto* poolBefore = generator.poolManager.acquirePool();
    ASSERT_NE (poolBefore, nullptr);

    {
        const MidLoadPublicationWatch watch (generator, sampleList);
        processor.setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_GE (watch.looks, 14) << "the load removes 4 entries, adds 7 and gives 10 layers their sounds";
        EXPECT_FALSE (watch.poolPublished) << "a pool was published before the load had its whole list";
        EXPECT_FALSE (watch.groupTablePublished) << "a group table was published before the load had its whole list";
    }

    EXPECT_NE (generator.poolManager.acquirePool(), poolBefore);
    generator.rebuildGroupsWhenDue(); // as the next block does
    EXPECT_EQ (generator.numActiveGroups, 7);
}

// A load's work grows in proportion to its layers. Counted in heap
// allocations, which do not depend on the machine: eight times the layers
// take at most about eight times the allocations (fewer, as part of them
// are the same for any list), where a step that handled the whole list for
// each layer would take about sixty-four times.
TEST_F (Drumvex3StateHooksTest, ALoadsWorkGrowsInProportionToItsLayers)
{
    const auto fewLayers = projectWithLayers (25, std::vector<int> (5, 5));
    const auto manyLayers = projectWithLayers (200, std::vector<int> (40, 5));

    Drumvex3AudioProcessor forFew, forMany;
    const auto few = allocationsToLoad (forFew, fewLayers);
    const auto many = allocationsToLoad (forMany, manyLayers);

    EXPECT_LT (many, 10 * few) << few << " allocations for 50 layers, " << many << " for 400";
    std::vector<juce::ValueTree> layers;
    EXPECT_EQ (murl::collectLayers (forMany.getRootGrandchild (ids::sampler, ids::slist), layers, false), 400);
}
