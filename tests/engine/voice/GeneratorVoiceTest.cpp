/*
 * Checks what a voice holds after a note start: rates, gains, render-mode bits, filter settings,
 * start delay, envelope stages and references to the sound. The helpers build a sound with plain
 * one-stage envelopes, edit its shape, publish it, and pass it to startNote with arguments taken
 * from a Note. Tests that edit a shape publish it before the next start, while fields such as gain
 * or filterType are set directly on the sound. Later tests cover ownership, allocation-free
 * starts, and a second thread starting notes during edits.
 */
#include "engine/voice/GeneratorVoice.h"

#include "engine/voice/RenderMode.h"
#include "engine/sound/SamplePoolManager.h"
#include "dsp/filters/CombFilter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <cmath>
#include <memory>
#include <vector>

using murl::GeneratorVoice;
using murl::ModulationEngine;
using murl::MultiStageBezEnv;

namespace
{
constexpr double rate = 44100.0;

// The source-value table of a generator: every entry 0 except the hit level.
struct SourceValues
{
    std::array<float, ModulationEngine::numSources> values {};
    SourceValues() { values[ModulationEngine::levelAbsolute] = 1.0f; }
    const float* data() const { return values.data(); }
};

// An envelope of `numStages` stages of 10 ms each, the first at `firstTarget`,
// the last ending at 0.
void fillEnvelope (MultiStageBezEnv& env, int numStages, double firstTarget = 0.0)
{
    // Stage 0 gets a duration of 0 and the later ones 10 ms, so n stages span (n - 1) * 10 ms.
    // Four stages from 0.0 have the targets 0, 0.5, 0.5, 0 and end at 0, 10, 20 and 30 ms.
    env.setNumStages (numStages);
    for (int i = 0; i < numStages; ++i)
    {
        // The test for the first stage comes before the one for the last, so a one-stage envelope
        // stays at firstTarget. The constant volume of 1 in withLayerDefaults depends on that
        // order.
        const auto target = i == 0 ? firstTarget : (i == numStages - 1 ? 0.0 : 0.5);
        env.setStage (i, i == 0 ? 0.0 : 10.0, target, 1.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
    }
}

// The envelopes a layer gets by default: a constant volume of 1, constant
// modulation and filter envelopes at 0.
template <typename Sound>
Sound* withLayerDefaults (Sound* sound)
{
    fillEnvelope (sound->editShape().volumeEnvelope, 1, 1.0);
    fillEnvelope (sound->editShape().modEnvelope, 1, 0.0);
    fillEnvelope (sound->editShape().filterEnvelope, 1, 0.0);
    // Callers that change the shape afterwards have to publish again before they start a note.
    sound->publishShape();
    return sound;
}

// A mono (or stereo) sample sound with one second of audio at `fileRate`.
murl::TriggerSample::Ptr makeSample (double fileRate = rate, int numChannels = 1, int length = 44100)
{
    // Owned by a Ptr from the start, so the sound is freed when the last reference goes, whether
    // that is the test's, a voice's or a retire queue's.
    murl::TriggerSample::Ptr sound (withLayerDefaults (new murl::TriggerSample (0)));
    // The length stays at 44100 samples whatever fileRate is, so at 48000 the audio lasts about
    // 0.92 s.
    juce::AudioBuffer<float> audio (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, std::sin (0.01f * (float) i));
    sound->setAudio (audio, fileRate, 24);
    return sound;
}

// Adds a user rule {source, target, min, max} to a sound and publishes its shape.
void addRule (murl::TriggerSound& sound, int source, int target, float min, float max)
{
    // With min equal to max the rule gives that value whatever its source reads. The tests use
    // this to put exact amounts on a destination, for example 12 to 12 for a pitch factor of 2.
    murl::ModulationRule rule;
    rule.source = source;
    rule.target = target;
    rule.min = min;
    rule.max = max;
    sound.editShape().rules.push_back (rule);
    sound.publishShape();
}

// The defaults describe an undelayed note at the hit itself, at 44100 Hz, with untouched tuning. A
// test changes just the fields it is about.
struct Note
{
    double startOffset = 0.0;
    double sampleRate = rate;
    int delaySamples = 0;
    bool keepVolumeLoop = false;
    float tuningRatio = 1.0f;
    int liveInputChannels = 1;
};

void start (GeneratorVoice& voice, murl::TriggerSound& sound, const Note& note = {})
{
    // Static, so the pointer handed to the voice stays valid after this function returns.
    static const SourceValues sourceValues;
    // The hit index 7 and the event time 2.5 are fixed here. RatesGainAndKillFadeOfASampleNote and
    // the late-start test expect exactly these numbers back.
    voice.startNote (&sound, note.startOffset, note.sampleRate, note.delaySamples, 7, note.keepVolumeLoop,
                     note.tuningRatio, 1.0f, 2.5, note.liveInputChannels, sourceValues.data());
}
} // namespace

//==============================================================================
TEST (GeneratorVoice, ConstructionSetsTheDocumentedValues)
{
    GeneratorVoice voice;
    EXPECT_EQ (voice.killFadeTime, 0.03);
    EXPECT_EQ (voice.killFadeFloor, 0.0001);
    // The expected value is a float widened to double. The double literal 0.96 differs from it in
    // the low digits and would fail this exact comparison.
    EXPECT_EQ (voice.killFadeFactor, (double) 0.96f);
    EXPECT_EQ (voice.renderMode, 0);
    EXPECT_EQ (voice.sound, nullptr);
    EXPECT_EQ (voice.noteFilter, nullptr);
    EXPECT_EQ (voice.baseRate, 1.0f);
    EXPECT_EQ (voice.controlCounter, 0);
    EXPECT_FALSE (voice.finished);

    EXPECT_EQ (voice.oscillator.waveform, 3);
    EXPECT_EQ (voice.oscillator.sampleRate, 44100.0);
    // A quarter of the sample rate. The synth test sees it move to 22050 when a note starts at
    // 88200 Hz.
    EXPECT_EQ (voice.oscillator.sineThreshold, 11025.0);
    EXPECT_EQ (voice.oscillator.phaseIncrement, 100.0 / 44100.0);
    EXPECT_EQ (voice.oscillator.pulseWidth, 0.5);
    EXPECT_EQ (voice.oscillator.phase, 0.0);

    // Fixed destinations: converted values of a raw 0, registered under their types.
    struct Fixed
    {
        const murl::ModulationDestination* destination;
        int type;
        float value;
    };
    for (const auto& f : { Fixed { &voice.volumeDest, 1, 1.0f }, Fixed { &voice.pitchDest, 2, 1.0f },
                           Fixed { &voice.cutoffDest, 3, 0.0f }, Fixed { &voice.bandwidthDest, 4, 0.0f },
                           Fixed { &voice.filterGainDest, 5, 0.0f }, Fixed { &voice.panDest, 9, 0.0f } })
    {
        EXPECT_EQ (f.destination->type, f.type);
        EXPECT_EQ (f.destination->value, f.value) << f.type;
        // The table must hold the address of the voice's own member, since a route that resolved
        // to a copy would change a value the voice doesn't read.
        EXPECT_EQ (voice.modulation.tables.destinations.at (f.type), f.destination) << f.type;
    }

    // Four speed and four level destinations per runner, registered.
    struct Runner
    {
        const GeneratorVoice::EnvelopeRunner* runner;
        int speedBase, levelBase;
    };
    // Each list numbers its entries upwards from its own base, and the bases lie 100 apart. A list
    // of more than 100 entries would therefore run into the types of the next one.
    for (const auto& r : { Runner { &voice.volEnv, 100, 400 }, Runner { &voice.modEnv, 200, 500 },
                           Runner { &voice.filterEnv, 300, 600 } })
    {
        ASSERT_EQ (r.runner->timeDests.size(), 4u);
        ASSERT_EQ (r.runner->levelDests.size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (r.runner->timeDests[(size_t) i].type, r.speedBase + i);
            EXPECT_EQ (r.runner->levelDests[(size_t) i].type, r.levelBase + i);
            EXPECT_EQ (voice.modulation.tables.destinations.at (r.speedBase + i), &r.runner->timeDests[(size_t) i]);
            EXPECT_EQ (voice.modulation.tables.destinations.at (r.levelBase + i), &r.runner->levelDests[(size_t) i]);
        }
    }
    // Six fixed destinations plus three runners with 4 speeds and 4 levels each: 6 + 3 * 8 = 30. A
    // destination added to the voice changes this count.
    EXPECT_EQ (voice.modulation.tables.destinations.size(), 30u);
    EXPECT_EQ (voice.modulation.tables.sourceLists.at (2), &voice.modEnvRoutes);
    EXPECT_EQ (voice.modulation.tables.sourceLists.at (3), &voice.filterEnvRoutes);
}

//==============================================================================
TEST (GeneratorVoice, RatesGainAndKillFadeOfASampleNote)
{
    GeneratorVoice voice;
    auto sample = makeSample (48000.0);
    sample->gain = 0.5f;
    start (voice, *sample);

    // The file rate over the output rate, 48000 / 44100, as a float.
    EXPECT_EQ (voice.baseRate, 1.0884354f);
    EXPECT_EQ (voice.sampleRate, rate);
    EXPECT_EQ (voice.inverseSampleRate, 1.0 / rate);
    // The factor that takes a level from 1 to killFadeFloor in killFadeTime: 0.03 s at 44100 Hz is
    // 1323 samples, and 0.0001 to the power 1 / 1323 is about 0.99306. The constructor's 0.96 is
    // thus replaced at the note start.
    EXPECT_FLOAT_EQ ((float) voice.killFadeFactor, 0.99306247f);
    EXPECT_EQ (voice.gain, 0.5f);
    EXPECT_EQ (voice.voiceGain, 0.5f);
    EXPECT_EQ (voice.startHitIndex, 7);
    EXPECT_EQ (voice.eventTime, 2.5);
    EXPECT_EQ (voice.controlCounter, 1);
    EXPECT_EQ (voice.sample, sample.get());
    // A voice can play a sample, a synth or a live input, and a sample note has to leave the other
    // two pointers null.
    EXPECT_EQ (voice.synth, nullptr);
    EXPECT_EQ (voice.input, nullptr);
    ASSERT_NE (voice.sampleAudio, nullptr);

    // Phase inversion negates the gain; tuning and pitch ratio multiply the rate.
    sample->phaseInverted = 1;
    sample->pitchRatio = 0.5f;
    Note note;
    note.tuningRatio = 2.0f;
    note.sampleRate = 48000.0;
    start (voice, *sample, note);
    EXPECT_EQ (voice.gain, -0.5f);
    // The file and output rates are now both 48000, so the ratio 1 times the tuning 2 times the
    // pitch ratio 0.5 gives 1.
    EXPECT_EQ (voice.baseRate, 1.0f);
}

TEST (GeneratorVoice, RenderModeWordsOfSampleNotes)
{
    GeneratorVoice voice;

    // A mono sample without filter whose volume envelope has one stage.
    auto plain = makeSample();
    start (voice, *plain);
    // 0x1 marks a sample note and 0x2000 the single volume stage. The multi-stage sounds below
    // come out without 0x2000.
    EXPECT_EQ (voice.renderMode, 0x2001);

    // A route from the modulation envelope to pitch and a two-stage modulation envelope.
    auto modulated = makeSample();
    fillEnvelope (modulated->editShape().modEnvelope, 2, 0.0);
    addRule (*modulated, ModulationEngine::modulationEnvelope, ModulationEngine::pitch, 0.0f, 12.0f);
    start (voice, *modulated);
    // The route from the modulation envelope adds 0x80 to the plain word, and the flag for
    // playback time set next adds 0x1000.
    EXPECT_EQ (voice.renderMode, 0x2081);
    modulated->editShape().modEnvelope.followsPlaybackTime = true;
    modulated->publishShape();
    start (voice, *modulated);
    EXPECT_EQ (voice.renderMode, 0x3081);

    // A multi-stage volume envelope on real time with filter type 3; type 9 is no filter.
    auto filtered = makeSample();
    fillEnvelope (filtered->editShape().volumeEnvelope, 3, 0.0);
    filtered->publishShape();
    filtered->filterType = 3;
    start (voice, *filtered);
    // 0x200 stands for the note filter. It must agree with noteFilter: type 3 sets both, while
    // type 9 leaves the bit clear and the pointer null, even though the previous note on this
    // voice had a filter.
    EXPECT_EQ (voice.renderMode, 0x201);
    ASSERT_NE (voice.noteFilter, nullptr);
    EXPECT_STREQ (voice.noteFilter->getName(), "High pass");
    filtered->filterType = 9;
    start (voice, *filtered);
    EXPECT_EQ (voice.renderMode, 0x1);
    EXPECT_EQ (voice.noteFilter, nullptr);

    // A stereo sample on playback time.
    auto stereo = makeSample (rate, 2);
    fillEnvelope (stereo->editShape().volumeEnvelope, 3, 0.0);
    stereo->editShape().volumeEnvelope.followsPlaybackTime = true;
    stereo->publishShape();
    start (voice, *stereo);
    // 0x400 is the volume envelope on playback time, 0x4 the stereo sample and 0x1 the sample
    // itself.
    EXPECT_EQ (voice.renderMode, 0x405);
}

TEST (GeneratorVoice, SynthNotesSetOscillatorNoiseAndWord)
{
    GeneratorVoice voice;
    TriggerSynth::Ptr synth (withLayerDefaults (new TriggerSynth (1)));
    synth->frequency = 220.0;

    // The oscillator keeps its frequency in Hz across a change of rate.
    Note note;
    note.sampleRate = 88200.0;
    synth->oscType = 0;
    start (voice, *synth, note);
    // The increment still belongs to 100 Hz, the constructor's frequency, and not to the synth's
    // 220 Hz. The start only rescales it to the new rate.
    EXPECT_DOUBLE_EQ (voice.oscillator.phaseIncrement, 100.0 / 88200.0);
    EXPECT_EQ (voice.oscillator.sampleRate, 88200.0);
    EXPECT_EQ (voice.oscillator.sineThreshold, 22050.0);

    struct Case
    {
        int oscType;
        std::int32_t word;
        int waveform;
        double phase;
    };
    // All words carry 0x2 for a synth note. Types 0 to 3 add one waveform bit each, and types 4 to
    // 6 add 0x8 plus a bit of their own. The unknown type 9 leaves 0x2 alone and falls back to
    // waveform 0.
    const Case cases[] = { { 0, 0x4002, 0, 0.25 }, { 1, 0x8002, 2, 0.25 }, { 2, 0x20002, 6, 0.0 },
                           { 3, 0x10002, 3, 0.25 }, { 4, 0x1a, 0, 0.0 },     { 5, 0x2a, 0, 0.0 },
                           { 6, 0x4a, 0, 0.0 },     { 9, 0x2, 0, 0.0 } };
    for (const auto& c : cases)
    {
        synth->oscType = c.oscType;
        // Leftovers of an earlier note. Without them the expected phase 0 and noise level 0 would
        // also hold if the start reset nothing.
        voice.oscillator.phase = 0.6;
        voice.brownNoiseLevel = 0.3;
        start (voice, *synth);
        EXPECT_EQ (voice.renderMode, c.word) << c.oscType;
        EXPECT_EQ (voice.oscillator.waveform, c.waveform) << c.oscType;
        EXPECT_EQ (voice.oscillator.phase, c.phase) << c.oscType;
        EXPECT_EQ (voice.brownNoiseLevel, 0.0);
        EXPECT_EQ (voice.synth, synth.get());
    }

    // White noise: the noise high pass sits at the pitch value times the base frequency.
    synth->oscType = 5;
    // Added after the loop, so the cases above run without a pitch rule. Twelve semitones give a
    // factor of about 2 and put the high pass near 440 Hz.
    addRule (*synth, ModulationEngine::constant, ModulationEngine::pitch, 12.0f, 12.0f);
    start (voice, *synth);
    EXPECT_EQ (voice.renderMode, 0x2a);
    EXPECT_NEAR (voice.pitchDest.value, 2.0f, 2e-6f);
    // Exact equality works because the expectation uses the float the voice stored. Comparing with
    // 440.0 would need a tolerance, as the pitch factor itself does one line earlier.
    EXPECT_EQ (voice.noiseHighpass.frequency, (double) voice.pitchDest.value * 220.0);
    EXPECT_EQ (voice.noiseHighpass.sampleRate, rate);
    EXPECT_EQ (voice.noiseHighpass.gainDb, 0.0);
    EXPECT_EQ (voice.noiseHighpass.q, 0.71);
    EXPECT_FALSE (voice.noiseHighpass.dirty);

    // Synth envelopes never follow playback time.
    synth->editShape().volumeEnvelope.followsPlaybackTime = true;
    synth->publishShape();
    start (voice, *synth);
    EXPECT_FALSE (voice.volEnv.env.followsPlaybackTime);
}

TEST (GeneratorVoice, NoteFilterTakesTheNoteModulationWithinLimits)
{
    GeneratorVoice voice;
    auto sample = makeSample();
    sample->filterType = 5;
    sample->filterFrequency = 1000.0;
    sample->filterGain = 30.0;
    sample->filterBandwidth = 7.5;
    sample->filterPoles = 4.0;
    // The cutoff rule counts in octaves: 1 turns 1000 Hz into 2000 Hz. Gain and bandwidth rules
    // add to the sound's value instead.
    addRule (*sample, ModulationEngine::constant, ModulationEngine::filterCutoff, 1.0f, 1.0f);
    addRule (*sample, ModulationEngine::constant, ModulationEngine::filterGain, 20.0f, 20.0f);
    addRule (*sample, ModulationEngine::constant, ModulationEngine::filterBandwidth, 1.0f, 1.0f);

    start (voice, *sample);
    ASSERT_NE (voice.noteFilter, nullptr);
    EXPECT_EQ (voice.noteFilter->frequency, 2000.0);
    // 30 + 20 = 50 is limited to 40, and the bandwidth 7.5 + 1 = 8.5 is limited to 8.
    EXPECT_EQ (voice.noteFilter->gainDb, 40.0);
    EXPECT_EQ (voice.noteFilter->bandwidth, 8.0);
    EXPECT_EQ (voice.noteFilter->q, 0.71);
    EXPECT_EQ (voice.noteFilter->poles, 4.0);
    EXPECT_EQ (voice.renderMode & 0x200, 0x200);

    // Cutoff limits: 1 Hz and 40 kHz.
    sample->filterFrequency = 30000.0;
    start (voice, *sample);
    // The limits apply after the modulation: 30000 Hz doubled is 60000 and becomes 40000, and 0.25
    // Hz doubled is 0.5 and becomes 1.
    EXPECT_EQ (voice.noteFilter->frequency, 40000.0);
    sample->filterFrequency = 0.25;
    start (voice, *sample);
    EXPECT_EQ (voice.noteFilter->frequency, 1.0);
}

//==============================================================================
TEST (GeneratorVoice, StartDelayMatchesTheTransientWithinItsLimits)
{
    struct Case
    {
        double transientMs;
        bool liveInput, divideBySpeed;
        float speed;
        int expected;
    };
    // At 44100 Hz, 5 ms are 220.5 samples. The result is the delay of 441 less the transient, cut
    // to whole samples and kept between 0 and 441 + 4410, where 4410 samples are 100 ms. The -200
    // ms case would otherwise give 441 + 8820 = 9261.
    const Case cases[] = {
        { 5.0, false, false, 1.0f, 220 },    // trunc (441 - 220.5)
        { 15.0, false, false, 1.0f, 0 },     // transient later than the delay: at once
        { -5.0, true, false, 1.0f, 441 },    // a live input's transient is never earlier than 0
        { -200.0, false, false, 1.0f, 4851 }, // limited to 441 + 4410
        { 5.0, false, true, 2.0f, 330 },     // trunc (441 - 110.25)
        { std::nan (""), false, false, 1.0f, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (GeneratorVoice::computeStartDelay (c.transientMs, rate, 441, c.liveInput, c.divideBySpeed, c.speed),
                   c.expected)
            << c.transientMs;

    // Without a delay there is nothing to shorten, so the result is 0. The huge negative transient
    // on the next line must be limited while still a double, since its sample count doesn't fit an
    // int.
    EXPECT_EQ (GeneratorVoice::computeStartDelay (5.0, rate, 0, false, false, 1.0f), 0);
    EXPECT_EQ (GeneratorVoice::computeStartDelay (-1.0e9, rate, 441, false, false, 1.0f), 4851);
}

TEST (GeneratorVoice, StartDelayOfNotes)
{
    GeneratorVoice voice;
    Note note;
    note.delaySamples = 441;

    // A sample with several volume stages on real time: no division by the speed.
    auto sample = makeSample();
    fillEnvelope (sample->editShape().volumeEnvelope, 3, 0.0);
    sample->publishShape();
    sample->transientPosition = 5.0;
    sample->pitchRatio = 2.0f;
    start (voice, *sample, note);
    // 441 - 220.5 cut to 220, although the sample plays at double speed.
    EXPECT_EQ (voice.startDelay, 220);

    // A single volume stage: the transient comes earlier at double speed.
    auto single = makeSample();
    single->transientPosition = 5.0;
    single->pitchRatio = 2.0f;
    start (voice, *single, note);
    // At double speed the transient is reached after 110.25 samples, so 441 - 110.25 gives 330.
    EXPECT_EQ (voice.startDelay, 330);

    // A live input with a transient before its start; the channel count sets stereo.
    murl::InputSound::Ptr input (withLayerDefaults (new murl::InputSound (2)));
    input->transientPosition = -5.0;
    note.liveInputChannels = 2;
    start (voice, *input, note);
    EXPECT_EQ (voice.startDelay, 441);
    EXPECT_TRUE (input->stereo.load());
    // The mask removes 0x80, 0x100 and 0x200, leaving 0x40000 for the live input and 0x4 for
    // stereo.
    EXPECT_EQ (voice.renderMode & ~0x380, 0x40004);
    EXPECT_EQ (voice.input, input.get());
    EXPECT_EQ (voice.inputEndTime, 0.0);

    // The sample's transient is still at 5 ms, but a note without a delay has to start at once.
    note.delaySamples = 0;
    start (voice, *sample, note);
    EXPECT_EQ (voice.startDelay, 0);
}

TEST (GeneratorVoice, LateStartContinuesAsIfStartedAtTheHit)
{
    GeneratorVoice voice;
    auto sample = makeSample (48000.0);
    fillEnvelope (sample->editShape().volumeEnvelope, 4, 0.0); // stages end at 10, 20, 30 ms
    sample->publishShape();
    sample->setActiveRange ({ 100, 40000 });

    Note note;
    note.startOffset = 0.015;
    start (voice, *sample, note);

    // The active range starts at 100, and 15 ms of a 48000 Hz file are 720 samples, so the
    // position is about 820. The product is written out in this order because the comparison is
    // exact and regrouping could change the last bit.
    EXPECT_EQ (voice.position, 100.0 + (1.0 * 0.015) * (rate * (double) voice.baseRate));
    // The event time moves back by the offset, so time measured from it counts from the hit and
    // not from the late start.
    EXPECT_EQ (voice.eventTime, 2.5 - 0.015);
    EXPECT_EQ (voice.volEnv.env.currentStage, 2);

    note.startOffset = 0.0;
    start (voice, *sample, note);
    EXPECT_EQ (voice.position, 100.0);
    EXPECT_EQ (voice.eventTime, 2.5);
    // Stage 0 lasts 0 ms and is already over at the hit, so the note begins in stage 1. The offset
    // of 15 ms above falls into stage 2, which covers 10 to 20 ms.
    EXPECT_EQ (voice.volEnv.env.currentStage, 1);
}

TEST (GeneratorVoice, VolumeLoopIsKeptOnlyWhenAsked)
{
    GeneratorVoice voice;
    auto sample = makeSample();
    auto& env = sample->editShape().volumeEnvelope;
    fillEnvelope (env, 4, 0.0);
    env.loopStart = 1;
    env.loopEnd = 3;
    auto& modulation = sample->editShape().modEnvelope;
    fillEnvelope (modulation, 4, 0.0);
    modulation.loopStart = 1;
    modulation.loopEnd = 2;
    sample->publishShape();

    start (voice, *sample);
    // -1 stands for no loop. The change is confined to the voice's envelope, because the second
    // start below finds the loop 1 to 3 in the same published shape.
    EXPECT_EQ (voice.volEnv.env.loopStart, -1);
    EXPECT_EQ (voice.volEnv.env.loopEnd, -1);
    EXPECT_EQ (voice.modEnv.env.loopStart, 1); // other envelopes keep theirs

    Note note;
    note.keepVolumeLoop = true;
    start (voice, *sample, note);
    EXPECT_EQ (voice.volEnv.env.loopStart, 1);
    EXPECT_EQ (voice.volEnv.env.loopEnd, 3);
}

TEST (GeneratorVoice, DestinationListsNeverShrink)
{
    GeneratorVoice voice;
    // Room for 10 stages has to exist before the long note starts. The constructor leaves four
    // entries per list.
    voice.makeRoom (10, 64);

    auto longer = makeSample();
    fillEnvelope (longer->editShape().volumeEnvelope, 10, 0.0);
    longer->publishShape();
    start (voice, *longer);
    EXPECT_EQ (voice.volEnv.env.getNumStages(), 10);
    EXPECT_EQ (voice.volEnv.timeDests.size(), 10u);
    // One level more than there are stages, while the speeds match the stages exactly.
    EXPECT_EQ (voice.volEnv.levelDests.size(), 11u);

    auto shorter = makeSample();
    fillEnvelope (shorter->editShape().volumeEnvelope, 2, 0.0);
    // A level rule with an empty range reaches every level destination there is.
    addRule (*shorter, ModulationEngine::constant, ModulationEngine::volumeLevel, 10.0f, 10.0f);
    start (voice, *shorter);
    EXPECT_EQ (voice.volEnv.env.getNumStages(), 2);
    EXPECT_EQ (voice.volEnv.timeDests.size(), 10u);
    EXPECT_EQ (voice.volEnv.levelDests.size(), 11u);
    // Volume level destinations have types from 400 up to the modulation envelope's levels at 500,
    // so this counts just the routes to the volume runner.
    const auto levelRoutes = std::count_if (voice.modulation.routes.begin(), voice.modulation.routes.end(),
                                            [] (const murl::ModulationRoute& r) { return r.target >= 400 && r.target < 500; });
    // All 11 destinations get a route though the envelope now has 2 stages, so the number of
    // routes follows the longest envelope so far. That matters when choosing the second argument
    // of makeRoom.
    EXPECT_EQ (levelRoutes, 11);
    // The lists have grown since construction, and growing can move their elements. The table must
    // point at where they are now.
    for (const auto& destination : voice.volEnv.levelDests)
        EXPECT_EQ (voice.modulation.tables.destinations.at (destination.type), &destination);
}

//==============================================================================
TEST (GeneratorVoice, TheSameSoundTwiceKeepsOneReference)
{
    GeneratorVoice voice;
    auto sample = makeSample();
    // Taken as a baseline, so the test counts just the references the voice adds.
    const auto before = sample->getReferenceCount();
    start (voice, *sample);
    EXPECT_EQ (sample->getReferenceCount(), before + 1);
    start (voice, *sample);
    EXPECT_EQ (sample->getReferenceCount(), before + 1);

    voice.releaseSound();
    EXPECT_EQ (sample->getReferenceCount(), before);
    EXPECT_EQ (voice.sample, nullptr);
    EXPECT_EQ (voice.sampleAudio, nullptr);
}

TEST (GeneratorVoice, DroppedSoundsGoToThePoolsRetireQueue)
{
    SamplePoolManager pool;
    GeneratorVoice voice;
    voice.setSoundPool (&pool);

    // A raw pointer on purpose: a Ptr kept here would hold a reference of its own, and the voice's
    // would never be the last.
    murl::TriggerSample* first = nullptr;
    {
        auto holder = makeSample();
        first = holder.get();
        start (voice, *first);
    }
    ASSERT_EQ (first->getReferenceCount(), 1); // only the voice holds it now

    // Replacing it frees nothing on the audio thread: the queue takes the
    // sound and its audio, and the message thread's collection destroys them.
    auto second = makeSample();
    EXPECT_NO_ALLOCATION (start (voice, *second));
    // Reading the sound through the raw pointer is valid only while the queue holds it. After
    // collectGarbage it must not be touched.
    EXPECT_EQ (first->getReferenceCount(), 1); // the queue's
    EXPECT_EQ (voice.sound.get(), second.get());
    pool.collectGarbage();

    EXPECT_NO_ALLOCATION (voice.releaseSound());
    EXPECT_EQ (voice.sound, nullptr);
    EXPECT_EQ (second->getReferenceCount(), 1); // the test's: a reference not the last is dropped at once
    EXPECT_EQ (pool.getNumRetiredWaiting(), 0);
    pool.collectGarbage();
    EXPECT_EQ (second->getReferenceCount(), 1);
}

TEST (GeneratorVoice, NoteStartsOnSoundsOthersHoldFillNoRetireQueue)
{
    // A faster-than-real-time render starts notes far more often than the
    // timer collects: only last references may take places in the queue, or
    // it fills and the audio thread must drop a last reference itself.
    struct PooledVoice
    {
        PooledVoice() { voice.setSoundPool (&pool); }
        // Declared before the voice, so it is destroyed after it and the voice's pool pointer
        // stays valid through the voice's destructor.
        SamplePoolManager pool;
        GeneratorVoice voice;
    } v;
    auto first = makeSample();
    auto second = makeSample (48000.0, 2);

    for (int note = 0; note < 5000; ++note)
        start (v.voice, note % 2 == 0 ? *first : *second);
    // The test holds both sounds throughout, so none of the replaced references was the last. Note
    // 4999 is odd and leaves the voice on the second sound, so the first is back to the test's
    // single reference.
    EXPECT_EQ (v.pool.getNumRetiredWaiting(), 0);
    EXPECT_EQ (first->getReferenceCount(), 1);

    // A sound only the voice holds is queued; its audio, which the queued
    // sound still holds, is let go at once.
    auto* audio = second->acquireSharedAudio().get();
    const auto audioReferences = audio->getReferenceCount(); // the sound's and the voice's
    second = nullptr;
    EXPECT_NO_ALLOCATION (start (v.voice, *first));
    EXPECT_EQ (v.pool.getNumRetiredWaiting(), 1);
    EXPECT_EQ (audio->getReferenceCount(), audioReferences - 1);
    v.pool.collectGarbage();
    EXPECT_EQ (v.pool.getNumRetiredWaiting(), 0);
}

TEST (GeneratorVoice, NoteStartWithALongEnvelopeAndACombAllocatesNothing)
{
    GeneratorVoice voice;
    // Both calls size the buffers and lists in advance: prepare for the comb at 96000 Hz, makeRoom
    // for 40 stages and the routes. The measured starts can then work within that room.
    voice.prepare (96000.0);
    voice.makeRoom (40, 256);

    auto sample = makeSample (48000.0);
    for (auto* env : { &sample->editShape().volumeEnvelope, &sample->editShape().modEnvelope,
                       &sample->editShape().filterEnvelope })
        fillEnvelope (*env, 40, 0.2);
    sample->publishShape();
    sample->filterType = 8;
    sample->filterFrequency = 10.0;
    addRule (*sample, ModulationEngine::levelAbsolute, ModulationEngine::volumeSpeed, 0.5f, 2.0f);
    addRule (*sample, ModulationEngine::randomPerRoute, ModulationEngine::filterLevel, -10.0f, 10.0f);
    addRule (*sample, ModulationEngine::modulationEnvelope, ModulationEngine::pitch, 0.0f, 1.0f);
    addRule (*sample, ModulationEngine::filterEnvelope, ModulationEngine::filterCutoff, 0.0f, 1.0f);

    auto other = makeSample();
    // Gives the voice a sound to let go, so the measured start covers a replacement and not just a
    // first note. The test keeps both sounds alive, so nothing is freed either.
    start (voice, *other);

    Note note;
    note.sampleRate = 96000.0;
    // A delay and a late start together, so the measurement takes in the delay calculation and the
    // skip into the envelopes as well.
    note.delaySamples = 441;
    note.startOffset = 0.05;
    EXPECT_NO_ALLOCATION (start (voice, *sample, note));

    EXPECT_EQ (voice.volEnv.env.getNumStages(), 40);
    EXPECT_EQ (voice.filterEnv.levelDests.size(), 41u);
    ASSERT_NE (voice.noteFilter, nullptr);
    EXPECT_STREQ (voice.noteFilter->getName(), "Comb");
    // 0x200 for the comb, 0x80 and 0x100 for the routes from the modulation and filter envelopes,
    // and 0x1 for the sample. With 40 volume stages, 0x2000 stays clear.
    EXPECT_EQ (voice.renderMode, 0x381);

    // Back to the other sound and again: still nothing.
    EXPECT_NO_ALLOCATION (start (voice, *other));
    EXPECT_NO_ALLOCATION (start (voice, *sample, note));
}

TEST (GeneratorVoice, NoteStartsOverlapEditsAndRoomGrowthOnTheMessageThread)
{
    // The audio side starts notes while the message side edits the sounds'
    // envelopes, grows the voice's room and collects what was retired.
    SamplePoolManager pool;
    GeneratorVoice voice;
    voice.setSoundPool (&pool);

    auto first = makeSample();
    auto second = makeSample (48000.0, 2);
    first->filterType = 8;

    std::atomic<bool> stop { false };
    std::atomic<int> notes { 0 };

    std::thread audio ([&]
    {
        const SourceValues sourceValues;
        // The flag is read only between passes, so a pass that has begun always ends with
        // releaseSound. The final check for a null sound depends on it.
        while (! stop.load())
        {
            for (auto* sound : { (murl::TriggerSound*) first.get(), (murl::TriggerSound*) second.get() })
            {
                voice.startNote (sound, 0.0, rate, 441, 1, false, 1.0f, 1.0f, 0.0, 1, sourceValues.data());
                notes.fetch_add (1);
            }
            voice.releaseSound();
        }
    });

    // Both conditions are needed: 200 rounds bring enough edits, and waiting for 200 notes keeps
    // the loop from ending before the audio thread has really run.
    for (int round = 0; round < 200 || notes.load() < 200; ++round)
    {
        // Runs from 2 to 31 and starts over, so makeRoom is also asked for fewer stages than
        // before while the notes go on.
        const auto numStages = 2 + round % 30;
        for (auto* sound : { (murl::TriggerSound*) first.get(), (murl::TriggerSound*) second.get() })
        {
            fillEnvelope (sound->editShape().volumeEnvelope, numStages, 0.0);
            fillEnvelope (sound->editShape().filterEnvelope, numStages, 0.5);
            sound->publishShape();
            sound->pitchRatio = 1.0f + 0.01f * (float) (round % 7);
        }
        voice.makeRoom (numStages, 16 + round);
        voice.collectGarbage();
        pool.collectGarbage();
        std::this_thread::yield();
    }

    stop = true;
    // The voice may be read from this thread only after the join, which also makes the other
    // thread's last writes visible.
    audio.join();
    pool.collectGarbage();
    EXPECT_GE (notes.load(), 200);
    EXPECT_EQ (voice.sound, nullptr);
}
