/*
 * Checks how the sample pool turns the layers of a state tree into sounds and keeps the two in
 * step. A layer is loaded or given a new sound, its "storage" property ties it to the pool entry
 * with that id, and missing properties are filled in with defaults. From then on the tests edit
 * the tree and read the result from the sound, either from its atomic members or from the shape
 * that holds envelopes, routes and rules. The order matters: a layer needs its sound before an
 * edit can arrive there.
 */
#include "SampleTestTrees.h"
#include "dsp/FastMath.h"
#include "state/TreeHelpers.h"

#include <gtest/gtest.h>

using namespace drumvex3::test;
namespace ids = murl::ids;
using murl::getChildWithType;

namespace
{
// Stored with 24 bits, so the audio that comes back is close to the input but not always equal.
// Peaks are therefore compared with a tolerance.
juce::MemoryBlock wavImage (const juce::AudioBuffer<float>& audio, double rate = 44100.0)
{
    juce::MemoryBlock image;
    murl::writeWavToMemory (audio, 24, rate, image);
    return image;
}

// Loads or creates the sound of every layer as the pool rebuild does.
void buildSounds (SamplerFixture& f)
{
    // The layers are collected first, with those in groups at the place of their group, and the
    // sounds made afterwards. A ValueTree is a handle to a shared node, so changes made through
    // this list appear in the fixture's tree.
    std::vector<juce::ValueTree> layers;
    for (auto child : f.sampleList)
    {
        if (child.hasType (ids::sgroup))
            for (auto layer : child)
                layers.push_back (layer);
        else
            layers.push_back (child);
    }

    for (auto& layer : layers)
    {
        if (layer.hasType (ids::sample))
        {
            f.pool.loadSample (layer);
            continue;
        }
        // The casts give both branches of the conditional one type. The pool owns the new sound;
        // only a plain pointer is used here.
        murl::TriggerSound* sound = layer.hasType (ids::synth1) ? (murl::TriggerSound*) f.pool.createSynth()
                                                                : (murl::TriggerSound*) f.pool.createInputSound();
        // The id must be in the layer before updateSound, which is given nothing but the layer to
        // find the sound by. It is set without an undo manager, so undo does not cut the link
        // between the layer and its sound.
        layer.setProperty (ids::storage, sound->id, nullptr);
        f.pool.updateSound (layer);
    }
}
} // namespace

TEST (SamplePoolManager, EveryLayerGetsOneLiveSoundWithItsDefaultsUndoably)
{
    SamplerFixture f;
    auto sample = f.addLayer (ids::sample);
    sample.setProperty (ids::data, wavImage (testSignal (1, 44100)), nullptr);
    auto group = f.addLayer (ids::sgroup);
    auto synth = f.addLayer (ids::synth1, group);
    auto input = f.addLayer (ids::input);

    // All the defaults set from here on belong to one transaction, which the single undo at the
    // end takes back as a whole.
    f.undo.beginNewTransaction();
    buildSounds (f);

    ASSERT_EQ (f.pool.getNumSounds(), 3);
    EXPECT_NE (dynamic_cast<murl::TriggerSample*> (f.pool.getSoundOfLayer (sample)), nullptr);
    EXPECT_NE (dynamic_cast<TriggerSynth*> (f.pool.getSoundOfLayer (synth)), nullptr);
    EXPECT_NE (dynamic_cast<murl::InputSound*> (f.pool.getSoundOfLayer (input)), nullptr);
    // Ids follow the order of the layers, with the group entered on the way: 0 for the sample, 1
    // for the synth in the group and 2 for the input. An id is also the index into the pool.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (f.pool.getSound (i)->id, i);
        EXPECT_EQ (f.pool.findLayerByStorage (i)[ids::storage], juce::var (i));
    }

    for (auto* layer : { &sample, &synth, &input })
    {
        // All three kinds get the same set of children, whatever their source of sound.
        for (const auto* child : { &ids::envvol, &ids::envmod, &ids::envfilter, &ids::filter, &ids::modlist })
            EXPECT_TRUE (getChildWithType (*layer, *child).isValid()) << layer->getType().toString() << " " << child->toString();
        EXPECT_EQ ((double) (*layer)[ids::gain], 0.0);
        EXPECT_EQ ((double) getChildWithType (*layer, ids::modlist)[ids::levelmod], 100.0);
        EXPECT_EQ ((int) getChildWithType (*layer, ids::modlist)[ids::filtermodmode], 1);
        EXPECT_EQ ((double) getChildWithType (*layer, ids::filter)[ids::freq], 1000.0);
    }
    // Pitch is a note number: 69 is the note of 440 Hz.
    EXPECT_EQ ((double) synth[ids::oscpitch], 69.0);
    EXPECT_EQ ((int) synth[ids::osctype], 0);
    EXPECT_EQ ((double) synth[ids::transpos], 20.0); // the peak of the default volume envelope
    EXPECT_EQ ((double) input[ids::transpos], 2.0);  // the peak of the gate envelope
    EXPECT_EQ ((int) getChildWithType (input, ids::envvol)[ids::loopstart], 1);
    EXPECT_EQ ((int) getChildWithType (input, ids::envvol)[ids::loopend], 2);
    EXPECT_EQ ((int) getChildWithType (input, ids::envmod)[ids::pol], 1);
    // Only the sample has a default for "pitchtrack". On a synth the property is absent until it
    // is set.
    EXPECT_FALSE (getChildWithType (synth, ids::envmod).hasProperty (ids::pitchtrack));
    EXPECT_TRUE (getChildWithType (sample, ids::envmod).hasProperty (ids::pitchtrack));

    // Envelopes reach the sounds: the synth's volume envelope rises and falls.
    const auto& shape = f.pool.getSoundOfLayer (synth)->getShape();
    // Stage 1 is the peak at full level, and stage 2 is the fall from it, 400 ms long.
    ASSERT_EQ (shape.volumeEnvelope.getNumStages(), 3);
    EXPECT_EQ (shape.volumeEnvelope.stages[1].target, 1.0);
    EXPECT_EQ (shape.volumeEnvelope.stages[2].durationMs, 400.0);
    EXPECT_EQ (f.pool.getSoundOfLayer (input)->getShape().volumeEnvelope.loopStart, 1);

    // Undo takes the completion back; the run-time "storage" stays.
    f.undo.undo();
    for (auto* layer : { &sample, &synth, &input })
    {
        EXPECT_FALSE (getChildWithType (*layer, ids::modlist).isValid()) << layer->getType().toString();
        EXPECT_FALSE (layer->hasProperty (ids::gain));
        EXPECT_TRUE (layer->hasProperty (ids::storage));
    }
}

TEST (SamplePoolManager, NewSampleLayerGetsRangesFadesAndItsTransient)
{
    SamplerFixture f;
    auto audio = testSignal (2, 44100);
    // The signal is turned down so that the two samples set below are clearly the loudest.
    audio.applyGain (0.1f);
    // Frame 1234 is at about 28 ms and frame 3000 at about 68 ms. Only the first can become the
    // transient, although the second is louder, and the two channels show that both are searched.
    audio.setSample (1, 1234, -0.95f); // loudest within the first 50 ms
    audio.setSample (0, 3000, 0.99f);  // louder, but later
    auto layer = f.addLayer (ids::sample);
    layer.setProperty (ids::data, wavImage (audio), nullptr);
    f.pool.loadSample (layer);

    const auto visible = getChildWithType (layer, ids::visrange);
    EXPECT_EQ ((double) visible[ids::min], 0.0);
    // The visible range is in milliseconds, so 44100 frames at 44100 Hz give 1000, while the
    // active range below counts frames.
    EXPECT_EQ ((double) visible[ids::max], 1000.0);
    EXPECT_EQ ((double) visible[ids::minwidth], 128.0 / 44100.0);
    const auto active = getChildWithType (layer, ids::actrange);
    EXPECT_EQ ((int) active[ids::min], 0);
    EXPECT_EQ ((int) active[ids::max], 44100);
    EXPECT_EQ ((double) layer[ids::fadeintime], 0.0);
    EXPECT_EQ ((double) layer[ids::fadeouttime], 0.0);
    EXPECT_DOUBLE_EQ ((double) layer[ids::transpos], 1234 * 1000.0 / 44100.0);
    // Unlike the transient, the peak is taken over the whole active range, so the later 0.99
    // counts here. The tolerance covers the 24-bit storage and the fast conversion to decibels.
    EXPECT_NEAR ((double) layer[ids::maxpeakgain], murl::fastGainToDb (0.99f), 1e-3);

    auto& sample = dynamic_cast<murl::TriggerSample&> (*f.pool.getSoundOfLayer (layer));
    EXPECT_DOUBLE_EQ (sample.transientPosition.load(), 1234 * 1000.0 / 44100.0);

    // Edits reach the sound.
    active.getParent(); // keep the node alive while editing through it
    // A ValueTree that is const cannot be changed. The copy refers to the same node, so edits made
    // through it reach the layer and the sound.
    auto range = active;
    range.setProperty (ids::min, 500, &f.undo);
    range.setProperty (ids::max, 200, &f.undo);
    EXPECT_EQ (sample.activeStart.load(), 500);
    EXPECT_EQ (sample.activeEnd.load(), 500);
    EXPECT_EQ ((double) layer[ids::maxpeakgain], -1000.0);

    layer.setProperty (ids::gain, -6.0, &f.undo);
    layer.setProperty (ids::pan, -50.0, &f.undo);
    layer.setProperty (ids::pitch, 12.0, &f.undo);
    layer.setProperty (ids::phaseinv, 1, &f.undo);
    layer.setProperty (ids::fadeintime, 1.5, &f.undo);
    // Each property is converted to the unit the sound uses: decibels to a factor, -50 percent to
    // -0.5, 12 semitones to a ratio of 2, and 1.5 ms to 66.15 frames at 44100 Hz.
    EXPECT_FLOAT_EQ (sample.gain.load(), murl::fastDbToGain (-6.0f));
    EXPECT_FLOAT_EQ (sample.pan.load(), -0.5f);
    EXPECT_FLOAT_EQ (sample.pitchRatio.load(), 2.0f);
    EXPECT_EQ (sample.phaseInverted.load(), 1);
    EXPECT_NEAR (sample.fadeInLength.load(), 66.15, 1e-3);

    // A new path only marks the sound for a reload. The file is not needed at this point, and the
    // path here is not expected to exist.
    EXPECT_FALSE (sample.reloadNeeded.load());
    layer.setProperty (ids::filepath, "/elsewhere.wav", &f.undo);
    EXPECT_TRUE (sample.reloadNeeded.load());
}

TEST (SamplePoolManager, CutRangesGetShortFades)
{
    struct Case { int min, max; double fadeIn, fadeOut; };
    // A cut at either end brings both fades: 0 ... 40000 starts at the first frame and still gets
    // the fade-in. The full range 0 ... 44100 gets none, since nothing is cut off in the middle of
    // a wave.
    for (const auto& c : { Case { 100, 44100, 0.1, 3.0 }, Case { 0, 44100, 0.0, 0.0 }, Case { 0, 40000, 0.1, 3.0 } })
    {
        SamplerFixture f;
        auto layer = f.addLayer (ids::sample);
        layer.setProperty (ids::data, wavImage (testSignal (1, 44100)), nullptr);
        juce::ValueTree range (ids::actrange);
        range.setProperty (ids::min, c.min, nullptr);
        range.setProperty (ids::max, c.max, nullptr);
        // The range is in the layer before the load, so loading has to keep it and derive the
        // fades from it instead of creating the full range.
        layer.appendChild (range, nullptr);
        f.pool.loadSample (layer);
        EXPECT_EQ ((double) layer[ids::fadeintime], c.fadeIn) << c.min << " " << c.max;
        EXPECT_EQ ((double) layer[ids::fadeouttime], c.fadeOut) << c.min << " " << c.max;
    }
}

TEST (SamplePoolManager, EnvelopeLoopsAndOscillatorPitch)
{
    SamplerFixture f;
    auto synth = f.addLayer (ids::synth1);
    buildSounds (f);
    auto& sound = dynamic_cast<TriggerSynth&> (*f.pool.getSoundOfLayer (synth));
    auto envelope = getChildWithType (synth, ids::envvol);

    struct Loop { int start, end, expectedStart, expectedEnd; };
    // The default volume envelope has stages 0 to 2. A loop at 3 lies past the last of them, and 2
    // ... 1 ends before it starts; both are reported as -1 / -1, which means no loop.
    for (const auto& c : { Loop { 1, 2, 1, 2 }, Loop { 3, 3, -1, -1 }, Loop { 2, 1, -1, -1 } })
    {
        // Start and end arrive as two separate edits, so the sound also has to cope with mixed
        // pairs such as 3 / 2 in between.
        envelope.setProperty (ids::loopstart, c.start, &f.undo);
        envelope.setProperty (ids::loopend, c.end, &f.undo);
        EXPECT_EQ (sound.getShape().volumeEnvelope.loopStart, c.expectedStart) << c.start << "/" << c.end;
        EXPECT_EQ (sound.getShape().volumeEnvelope.loopEnd, c.expectedEnd) << c.start << "/" << c.end;
    }

    getChildWithType (synth, ids::envmod).setProperty (ids::pitchtrack, true, &f.undo);
    EXPECT_TRUE (sound.getShape().modEnvelope.followsPlaybackTime);

    EXPECT_EQ (sound.frequency.load(), 440.0);
    // 81 is 12 semitones above 69, one octave, which doubles 440 Hz to 880 Hz.
    synth.setProperty (ids::oscpitch, 81.0, &f.undo);
    EXPECT_EQ (sound.frequency.load(), 880.0);
    synth.setProperty (ids::osctype, 5, &f.undo);
    EXPECT_EQ (sound.oscType.load(), 5);

    // A stage edit reloads that stage into the sound.
    auto stage = getChildWithType (envelope, ids::stages).getChild (2);
    stage.setProperty (ids::duration, 123.0, &f.undo);
    EXPECT_EQ (sound.getShape().volumeEnvelope.stages[2].durationMs, 123.0);
    // Removing a stage must shorten the sound's envelope and not leave the old last stage in
    // place.
    getChildWithType (envelope, ids::stages).removeChild (2, &f.undo);
    EXPECT_EQ (sound.getShape().volumeEnvelope.getNumStages(), 2);

    auto filter = getChildWithType (synth, ids::filter);
    filter.setProperty (ids::type, 3, &f.undo);
    filter.setProperty (ids::freq, 2500.0, &f.undo);
    EXPECT_EQ (sound.filterType.load(), 3);
    EXPECT_EQ (sound.filterFrequency.load(), 2500.0);
}

TEST (SamplePoolManager, FindLayerByStorageVisitsGroupsInTreeOrder)
{
    SamplerFixture f;
    auto first = f.addLayer (ids::synth1);
    auto group = f.addLayer (ids::sgroup);
    auto inGroup = f.addLayer (ids::input, group);
    auto after = f.addLayer (ids::synth1);
    auto unloaded = f.addLayer (ids::sample);
    first.setProperty (ids::storage, 4, nullptr);
    inGroup.setProperty (ids::storage, 7, nullptr);
    // The same id is given to two layers on purpose, one in the group and one after it. The search
    // must enter the group when it comes to it and so find the one inside first.
    after.setProperty (ids::storage, 7, nullptr);

    EXPECT_EQ (f.pool.findLayerByStorage (4), first);
    EXPECT_EQ (f.pool.findLayerByStorage (7), inGroup);
    // The sample layer has no "storage" at all. A missing property reads as 0 when converted to
    // int, so the search must check that it is there, or this layer would pass for the owner of
    // entry 0.
    EXPECT_FALSE (f.pool.findLayerByStorage (0).isValid());
    EXPECT_FALSE (f.pool.findLayerByStorage (-1).isValid());
    juce::ignoreUnused (unloaded);
}

TEST (SamplePoolManager, AnEntryIsFreeOnlyWhenNoLayerHoldsIt)
{
    SamplerFixture f;

    // A valid WAV image without frames: the sound cannot play but belongs to its layer.
    juce::MemoryBlock empty;
    murl::writeWavToMemory (juce::AudioBuffer<float> (1, 0), 16, 44100.0, empty);
    auto silent = f.addLayer (ids::sample);
    silent.setProperty (ids::data, empty, nullptr);
    f.pool.loadSample (silent);
    // The entry now looks unused by its sound alone, which is the point of the test: being
    // unplayable must not be enough to make it free.
    ASSERT_FALSE (f.pool.getSoundOfLayer (silent)->isPlayable());

    auto next = f.addLayer (ids::sample);
    next.setProperty (ids::data, wavImage (testSignal (1, 100)), nullptr);
    f.pool.loadSample (next);
    EXPECT_NE ((int) next[ids::storage], (int) silent[ids::storage]);
    EXPECT_NE (f.pool.getSoundOfLayer (next), f.pool.getSoundOfLayer (silent));

    // Once its layer is gone the entry is handed out again, sound and all.
    auto* unplayable = f.pool.getSoundOfLayer (silent);
    f.sampleList.removeChild (silent, nullptr);
    auto third = f.addLayer (ids::sample);
    third.setProperty (ids::data, wavImage (testSignal (1, 100)), nullptr);
    f.pool.loadSample (third);
    // Both conditions hold for entry 0 by now: its sound cannot play and no layer refers to it.
    // Entry 1 is still held by the second sample.
    EXPECT_EQ ((int) third[ids::storage], 0);
    EXPECT_EQ (f.pool.getSoundOfLayer (third), unplayable);

    // Oscillator and input sounds are always playable, so they always get new entries.
    auto* synth = f.pool.createSynth();
    // Entries 0 and 1 belong to samples, so the synth gets 2. The second synth must be a new one
    // even though no layer has taken up the first.
    EXPECT_EQ (synth->id, 2);
    EXPECT_NE (f.pool.createSynth(), synth);
}

TEST (SamplePoolManager, FixedRoutesStartAtTheirDefaults)
{
    const murl::TriggerSound::Shape shape;
    struct Row { int source, target; float min, max; };
    // The rows are in the order of the array, which matters because other code picks routes by
    // index, as the tests below do with levelRoute and pitchRoute.
    const Row expected[] = { { 1, 1, -120.0f, 0.0f }, { 4, 2, 0.0f, 0.0f }, { 10, 2, 0.0f, 0.0f }, { 4, 3, 0.0f, 0.0f },
                             { 10, 3, 0.0f, 0.0f }, { 3, 3, 0.0f, 1.0f }, { 2, 2, 0.0f, 1.0f } };
    for (size_t i = 0; i < shape.fixedRoutes.size(); ++i)
    {
        const auto& route = shape.fixedRoutes[i];
        EXPECT_EQ (route.source, expected[i].source) << i;
        EXPECT_EQ (route.target, expected[i].target) << i;
        EXPECT_EQ (route.min, expected[i].min) << i;
        EXPECT_EQ (route.max, expected[i].max) << i;
        // Both are the values of a route that has not been used yet: no source value read and
        // nothing attached to write to.
        EXPECT_EQ (route.sourceValue, -1.0f);
        EXPECT_EQ (route.destination, nullptr);
    }
    EXPECT_TRUE (shape.rules.empty());

    const murl::InputSound::Ptr input = new murl::InputSound (0);
    EXPECT_EQ (input->levelRoute.source, 8);
    EXPECT_EQ (input->levelRoute.target, 1);
    // The minimum is above the maximum here, so the amount falls as the source rises.
    EXPECT_EQ (input->levelRoute.min, 60.0f);
    EXPECT_EQ (input->levelRoute.max, 0.0f);
}

TEST (SamplePoolManager, ModulationSettingsReachTheRoutes)
{
    SamplerFixture f;
    auto synth = f.addLayer (ids::synth1);
    buildSounds (f);
    auto& sound = *f.pool.getSoundOfLayer (synth);
    // The shape is asked for again on every call, because an edit can change it. The return type
    // is a value, so each call gives a copy of the routes as they are at that moment.
    const auto routes = [&sound] { return sound.getShape().fixedRoutes; };
    using S = murl::TriggerSound;

    // The default "levelmod" of 100 spans -59.999996 dB to 0 dB.
    EXPECT_EQ (routes()[S::levelRoute].min, 100.0f * -0.59999996f);
    EXPECT_FLOAT_EQ (routes()[S::levelRoute].min, -59.999996f);

    auto envmod = getChildWithType (synth, ids::envmod);
    envmod.setProperty (ids::modfactn, 12.0, &f.undo);
    struct Polarity { int pol; float min, max; };
    // With an amount of 12, polarity 0 goes from 0 up to 12, 1 from 0 down to -12 and 2 from -12
    // to 12. A value outside these, like 7, is treated as 0.
    for (const auto& c : { Polarity { 0, 0.0f, 12.0f }, Polarity { 1, 0.0f, -12.0f }, Polarity { 2, -12.0f, 12.0f },
                           Polarity { 7, 0.0f, 12.0f } })
    {
        envmod.setProperty (ids::pol, c.pol, &f.undo);
        EXPECT_EQ (routes()[S::modEnvelopeRoute].min, c.min) << c.pol;
        EXPECT_EQ (routes()[S::modEnvelopeRoute].max, c.max) << c.pol;
    }
    getChildWithType (synth, ids::envfilter).setProperty (ids::target, 5, &f.undo);
    EXPECT_EQ (routes()[S::filterEnvelopeRoute].target, 5);

    auto modulation = getChildWithType (synth, ids::modlist);
    // With no level modulation both ends are 0 dB, so the source has no effect on the level.
    modulation.setProperty (ids::levelmod, 0.0, &f.undo);
    EXPECT_EQ (routes()[S::levelRoute].min, 0.0f);
    EXPECT_EQ (routes()[S::levelRoute].max, 0.0f);

    // Each property feeds one field of one route. The two "rand" amounts go to routes of their
    // own, so a random part can be added to the chosen source.
    modulation.setProperty (ids::pitchmodsource, 21, &f.undo);
    modulation.setProperty (ids::pitchmodmin, -1.0, &f.undo);
    modulation.setProperty (ids::pitchmodmax, 2.0, &f.undo);
    modulation.setProperty (ids::pitchmodrand, 0.5, &f.undo);
    modulation.setProperty (ids::filtermodsource, 6, &f.undo);
    modulation.setProperty (ids::filtermodrand, 0.25, &f.undo);
    EXPECT_EQ (routes()[S::pitchRoute].source, 21);
    EXPECT_EQ (routes()[S::pitchRoute].min, -1.0f);
    EXPECT_EQ (routes()[S::pitchRoute].max, 2.0f);
    EXPECT_EQ (routes()[S::randomPitchRoute].max, 0.5f);
    EXPECT_EQ (routes()[S::filterRoute].source, 6);
    EXPECT_EQ (routes()[S::randomFilterRoute].max, 0.25f);

    // Filter modulation mode 1 takes octaves; mode 0 a frequency relative to the filter's.
    modulation.setProperty (ids::filtmodmax, 2.0, &f.undo);
    EXPECT_EQ (routes()[S::filterRoute].max, 2.0f);
    modulation.setProperty (ids::filtermodmode, 0, &f.undo);
    EXPECT_EQ (routes()[S::filterRoute].max, 2.0f) << "a mode change alone converts nothing";
    // The filter stands at its default of 1000 Hz. 2000 Hz is one octave above it, log2 (2000 /
    // 1000) = 1, and 500 Hz below is one octave down, or -1. The route thus holds octaves in
    // either mode.
    modulation.setProperty (ids::filtmodmax, 2000.0, &f.undo);
    EXPECT_FLOAT_EQ (routes()[S::filterRoute].max, 1.0f);
    modulation.setProperty (ids::filtmodmin, 500.0, &f.undo);
    EXPECT_NEAR (routes()[S::filterRoute].min, -1.0f, 1e-5f);
}

TEST (SamplePoolManager, RulesFollowTheModulationList)
{
    SamplerFixture f;
    auto sample = f.addLayer (ids::sample);
    sample.setProperty (ids::data, wavImage (testSignal (1, 1000)), nullptr);

    // Rules present before the first load are read by the completion.
    juce::ValueTree modulation (ids::modlist);
    juce::ValueTree first (ids::modrule);
    first.setProperty (ids::source, 6, nullptr);
    first.setProperty (ids::target, 400, nullptr);
    first.setProperty (ids::min, 0.0, nullptr);
    first.setProperty (ids::max, 50.0, nullptr);
    // A list in text form, which the sound holds as the numbers 1 and 3.
    first.setProperty (ids::range, "1,3", nullptr);
    modulation.appendChild (first, nullptr);
    // The layer already has its modulation list when it is loaded, so the completion must work
    // with this list and the rule in it.
    sample.appendChild (modulation, nullptr);
    f.pool.loadSample (sample);

    auto& sound = *f.pool.getSoundOfLayer (sample);
    ASSERT_EQ (sound.getShape().rules.size(), 1u);
    EXPECT_EQ (sound.getShape().rules[0].source, 6);
    EXPECT_EQ (sound.getShape().rules[0].target, 400);
    EXPECT_EQ (sound.getShape().rules[0].max, 50.0f);
    EXPECT_EQ (sound.getShape().rules[0].indices, (std::vector<int> { 1, 3 }));

    juce::ValueTree second (ids::modrule);
    second.setProperty (ids::source, 21, nullptr);
    // Only the source is set, so a rule must be accepted before it is complete.
    modulation.appendChild (second, &f.undo);
    ASSERT_EQ (sound.getShape().rules.size(), 2u);
    EXPECT_EQ (sound.getShape().rules[1].source, 21);

    // The handle still refers to the node in the list, and the edit must reach the rule at that
    // node's position, not the first one.
    second.setProperty (ids::target, 2, &f.undo);
    EXPECT_EQ (sound.getShape().rules[1].target, 2);

    // Rules are matched by position. With the first one gone, the second moves from index 1 to 0,
    // and the sound must follow.
    modulation.removeChild (first, &f.undo);
    ASSERT_EQ (sound.getShape().rules.size(), 1u);
    EXPECT_EQ (sound.getShape().rules[0].source, 21);
}
