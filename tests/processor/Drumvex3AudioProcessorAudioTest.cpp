#include "processor/Drumvex3AudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryFolder.h"
#include "support/TestProduct.h"

#include "dsp/FastMath.h"
#include "state/Identifiers.h"
#include "support/SampleLayers.h"

#include <array>
#include <cmath>
#include <atomic>
#include <functional>
#include <thread>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Event { int kind; int64_t time; int index; float value; };

/** A prepared product processor fed from a signal, collecting the events it
    hands to the sound engine with their sample positions in the stream. */
class AudioTest : public FreshHomeTest
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<Drumvex3AudioProcessor>();
        set (processor->getTrigParams(), ids::holdtime, 0.0);
        // The side-chain EQ passes the signal unchanged.
        processor->getEqTree().getChildWithName (ids::filters).getChild (0).setProperty (ids::enabled, false, nullptr);
        prepare (rate);
    }

    void prepare (double sampleRate)
    {
        processor->prepareToPlay (sampleRate, blockSize);
        position = 0;
    }

    static void set (juce::ValueTree node, const juce::Identifier& property, const juce::var& value)
    {
        node.setProperty (property, value, nullptr);
    }

    /** Runs `signal` (the same on both inputs) through the processor; returns output channel 0. */
    std::vector<float> run (const std::vector<float>& signal, juce::MidiBuffer midi = {}, std::vector<float>* right = nullptr)
    {
        std::vector<float> out;
        for (size_t start = 0; start < signal.size(); start += blockSize)
        {
            const auto n = (int) std::min<size_t> (blockSize, signal.size() - start);
            juce::AudioBuffer<float> buffer (2, n);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal.data() + start, n);

            juce::MidiBuffer blockMidi;
            for (const auto m : midi)
                if (m.samplePosition >= (int) start && m.samplePosition < (int) start + n)
                    blockMidi.addEvent (m.getMessage(), m.samplePosition - (int) start);

            processor->processBlock (buffer, blockMidi);
            collect();
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            if (right != nullptr)
                right->insert (right->end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
            position += n;
        }
        return out;
    }

    /** Resets the processor and the collected events, then runs `signal`. */
    void runAfterReset (const std::vector<float>& signal)
    {
        processor->reset();
        events.clear();
        position = 0;
        run (signal);
    }

    void collect()
    {
        for (const auto& e : processor->getLastBlockEvents())
            if (e.kind != TriggerEvent::endOfBlock)
                events.push_back ({ e.kind, position + e.offset, e.index, e.value });
    }

    std::vector<Event> eventsOfKind (int kind) const
    {
        std::vector<Event> found;
        for (const auto& e : events)
            if (e.kind == kind)
                found.push_back (e);
        return found;
    }

    std::vector<std::pair<int, int64_t>> kindsAndTimes (std::initializer_list<int> kinds) const
    {
        std::vector<std::pair<int, int64_t>> found;
        for (const auto& e : events)
            if (std::find (kinds.begin(), kinds.end(), e.kind) != kinds.end())
                found.emplace_back (e.kind, e.time);
        return found;
    }

    /** Gives the state one sample layer, a decaying tone of 3000 samples at
        the test rate, and builds its sound as a loaded state would. */
    juce::ValueTree addSoundingLayer()
    {
        juce::AudioBuffer<float> tone (1, 3000);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.6f * std::exp (-(float) i / 1000.0f) * std::sin (0.07f * (float) i + 0.3f));
        auto layer = storedSampleLayer (tone, rate);
        processor->getRootGrandchild (ids::sampler, ids::slist).appendChild (layer, nullptr);
        processor->getGenerator().rebuildSoundPool (false);
        return layer;
    }

    /** Sets the output gains in the tree (and so the host slots) and prepares
        again, so that the gains start at them without a ramp. */
    void setOutput (int dryWetMode, double dryDb, double volumeDb, double mixPercent)
    {
        set (processor->getParamsTree(), ids::dryWetMode, dryWetMode);
        set (processor->getParamsTree(), ids::leveldry, dryDb);
        set (processor->getParamsTree(), ids::levelwet, volumeDb);
        set (processor->getParamsTree(), ids::drywet, mixPercent);
        prepare (rate);
    }

    /** The listen settings: the side-chain listen, or the recorder's input
        while the Record tab (7) is shown. */
    struct ListenCase { const char* name; bool listen; int tab; bool recordListen; bool listening; };
    static constexpr ListenCase listenCases[] = {
        { "none", false, 0, false, false },
        { "side-chain", true, 0, false, true },
        { "record tab", false, 7, true, true },
        { "record listen on another tab", false, 3, true, false },
    };

    void setListenMode (const ListenCase& c)
    {
        set (processor->getEqParams(), ids::listen, c.listen);
        set (processor->getParamsTree(), ids::soundedittab, c.tab);
        set (processor->getParamsTree(), ids::reclisten, c.recordListen);
    }

    std::unique_ptr<Drumvex3AudioProcessor> processor;
    std::vector<Event> events;
    int64_t position = 0;
};

using Drumvex3AudioProcessorAudioTest = AudioTest;

//============================================================================== latency
TEST_F (Drumvex3AudioProcessorAudioTest, LatencyModesReportAndDelayTheDryPathBySamples)
{
    struct Case { int mode; double sampleRate; int latency; };
    const Case cases[] = { { 0, 48000.0, 0 }, { 1, 48000.0, 96 }, { 2, 44100.0, 1103 }, { 3, 48000.0, 24000 } };

    set (processor->getParamsTree(), ids::leveldry, 0.0);
    set (processor->getTrigParams(), ids::thresholdmin, 20.0); // no hits

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        EXPECT_EQ (Drumvex3AudioProcessor::latencyForMode (c.mode, c.sampleRate), c.latency);

        set (processor->getTrigParams(), ids::latencymode, c.mode);
        prepare (c.sampleRate);
        EXPECT_EQ (processor->getLatencySamples(), c.latency);

        std::vector<float> signal ((size_t) c.latency + 1000, 0.0f);
        signal[10] = 0.25f;
        const auto out = run (signal);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_FLOAT_EQ (out[i], i == (size_t) c.latency + 10 ? 0.25f : 0.0f) << i;
    }
}

TEST_F (Drumvex3AudioProcessorAudioTest, ALatencyModeChangeWhileRunningReachesHostAndDryPathAtTheNextBlock)
{
    set (processor->getParamsTree(), ids::leveldry, 0.0);
    set (processor->getTrigParams(), ids::thresholdmin, 20.0);
    run (std::vector<float> (2048, 0.1f));

    set (processor->getTrigParams(), ids::latencymode, 1);
    EXPECT_EQ (processor->getLatencySamples(), 96);

    std::vector<float> signal (blockSize, 0.0f);
    signal[0] = 0.5f;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, signal.data(), blockSize);
    juce::MidiBuffer midi;

    EXPECT_NO_ALLOCATION (processor->processBlock (buffer, midi));
    for (int i = 0; i < blockSize; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), i == 96 ? 0.5f : 0.0f) << i;
}

//============================================================================== detector and triggers
TEST_F (Drumvex3AudioProcessorAudioTest, AnImpulseOpensAHitAtTheSampleAfterThePeakWithThePeaksValue)
{
    set (processor->getTrigParams(), ids::thresholdmax, -6.0);
    std::vector<float> signal (2000, 0.0f);
    signal[700] = 0.75f; // in the second block

    run (signal);

    const auto hits = eventsOfKind (TriggerEvent::hit);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits[0].time, 701);
    EXPECT_FLOAT_EQ (hits[0].value, 0.75f);

    // The display shows the peak clamped to the trigger maximum level.
    std::vector<murl::DetectorDisplayEvent> shown;
    processor->getDisplayEvents().getRecent (shown, 100.0);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_DOUBLE_EQ (shown[0].time, 701.0 / rate);
    EXPECT_EQ (shown[0].kind, murl::DetectorDisplayEvent::detectedHit);
    EXPECT_FLOAT_EQ (shown[0].level, murl::fastDbToGain (-6.0f));
}

TEST_F (Drumvex3AudioProcessorAudioTest, ASlowlyRisingSignalTriggersWhenItStopsRisingAndLaterRisesRaiseThePeakWithin50ms)
{
    std::vector<float> signal (6000, 0.0f);
    for (int i = 0; i < 100; ++i)
        signal[(size_t) i] = 0.5f * (float) (i + 1) / 100.0f;
    std::fill (signal.begin() + 100, signal.begin() + 200, 0.4f);
    std::fill (signal.begin() + 200, signal.begin() + 3000, 0.7f);
    std::fill (signal.begin() + 3000, signal.begin() + 5000, 0.9f); // 60 ms after the hit
    run (signal);

    const auto hits = eventsOfKind (TriggerEvent::hit);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits[0].time, 100);
    EXPECT_FLOAT_EQ (hits[0].value, 0.5f);

    const auto peaks = eventsOfKind (TriggerEvent::peak);
    ASSERT_EQ (peaks.size(), 1u);
    EXPECT_EQ (peaks[0].time, 200);
    EXPECT_FLOAT_EQ (peaks[0].value, 0.7f);
}

TEST_F (Drumvex3AudioProcessorAudioTest, PolyZeroAppendsAReleaseAtEveryRetriggerAndHitEnd)
{
    std::vector<float> signal (1000, 0.0f);
    signal[100] = 0.5f;
    std::fill (signal.begin() + 101, signal.begin() + 300, 0.1f);
    signal[200] = 0.5f;
    set (processor->getTrigParams(), ids::retriglev, 6.0);

    using Times = std::vector<std::pair<int, int64_t>>;
    struct Case { int poly; Times expected; };
    const Case cases[] = {
        { 0, { { 1, 101 }, { 2, 201 }, { 1, 201 }, { 2, 300 } } },
        { 8, { { 1, 101 }, { 1, 201 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.poly);
        set (processor->getSamplerParams(), ids::poly, c.poly);
        runAfterReset (signal);
        EXPECT_EQ (kindsAndTimes ({ TriggerEvent::hit, TriggerEvent::release }), c.expected);
    }
}

TEST_F (Drumvex3AudioProcessorAudioTest, ARetriggerNeedsItsLevelAboveTheValley)
{
    // Retrigger level 6 dB over an open hit held by a 0.1 plateau: a bump to
    // 0.15 stays below twice the valley, one to 0.25 rises above it.
    set (processor->getTrigParams(), ids::retriglev, 6.0);
    set (processor->getSamplerParams(), ids::poly, 8);

    struct Case { float bump; int hits; };
    for (const auto& c : { Case { 0.15f, 1 }, Case { 0.25f, 2 } })
    {
        SCOPED_TRACE (c.bump);
        std::vector<float> signal (1000, 0.0f);
        signal[100] = 0.5f;
        std::fill (signal.begin() + 101, signal.begin() + 300, 0.1f);
        signal[200] = c.bump;
        runAfterReset (signal);
        EXPECT_EQ ((int) eventsOfKind (TriggerEvent::hit).size(), c.hits);
    }
}

TEST_F (Drumvex3AudioProcessorAudioTest, AHitOpensOnlyAboveTheThreshold)
{
    // The detector compares with the threshold's own gain: an input exactly
    // at it opens nothing, the next float up opens a hit.
    set (processor->getTrigParams(), ids::thresholdmin, -30.0);
    const auto threshold = murl::fastDbToGain (-30.0f);

    struct Case { float input; int hits; };
    for (const auto& c : { Case { threshold, 0 }, Case { std::nextafter (threshold, 1.0f), 1 } })
    {
        SCOPED_TRACE (c.input);
        std::vector<float> signal (600, 0.0f);
        signal[100] = c.input;
        runAfterReset (signal);
        EXPECT_EQ ((int) eventsOfKind (TriggerEvent::hit).size(), c.hits);
    }
}

TEST_F (Drumvex3AudioProcessorAudioTest, HoldTimeKeepsTheLevelForItsWindow)
{
    // The hit ends when the held level falls: hold 0 ms has no window (W = 0),
    // hold 1 ms at 48 kHz a window of W = 48 samples after the impulse.
    struct Case { double holdMs; int64_t end; };
    const Case cases[] = { { 0.0, 102 }, { 1.0, 149 }, { -5.0, 102 }, { 1.0e9, 24101 } };

    set (processor->getSamplerParams(), ids::poly, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.holdMs);
        set (processor->getTrigParams(), ids::holdtime, c.holdMs);
        std::vector<float> signal (25000, 0.0f);
        signal[100] = 0.5f;
        runAfterReset (signal);
        EXPECT_EQ (kindsAndTimes ({ TriggerEvent::hit, TriggerEvent::release }),
                   (std::vector<std::pair<int, int64_t>> { { 1, 101 }, { 2, c.end } }));
    }
}

//============================================================================== MIDI
TEST_F (Drumvex3AudioProcessorAudioTest, MidiNotesTriggerHitsAtTheirOffsetsAndOtherMessagesBecomeEvents)
{
    set (processor->getEqParams(), ids::midinotelow, 36);
    set (processor->getEqParams(), ids::midinotehigh, 40);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127), 37);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 600);  // outside the range
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 700);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 701);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 702);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 703);
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 704);
    midi.addEvent (juce::MidiMessage::noteOff (1, 38), 800);
    run (std::vector<float> (1024, 0.0f), midi);

    const auto hits = eventsOfKind (TriggerEvent::hit);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits[0].time, 37);
    EXPECT_NEAR (hits[0].value, 1.0f, 1.0e-4f); // L(thresholdmax 0 dB) at velocity 127

    const auto notes = eventsOfKind (TriggerEvent::midiNote);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].time, 37);
    EXPECT_EQ (notes[0].value, 38.0f);
    EXPECT_EQ (notes[1].time, 600);

    const auto controllers = eventsOfKind (TriggerEvent::midiController);
    ASSERT_EQ (controllers.size(), 1u);
    EXPECT_EQ (controllers[0].index, 7);
    EXPECT_FLOAT_EQ (controllers[0].value, 64.0f / 127.0f);

    const auto bends = eventsOfKind (TriggerEvent::pitchBend);
    ASSERT_EQ (bends.size(), 3u);
    EXPECT_NEAR (bends[0].value, 1.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (bends[1].value, -1.0f);
    EXPECT_FLOAT_EQ (bends[2].value, 0.0f);

    // The note held the hit open; its note-off let it end.
    EXPECT_EQ (processor->takeMidiProgram(), 5);
    EXPECT_EQ (processor->takeMidiProgram(), -1);
}

TEST_F (Drumvex3AudioProcessorAudioTest, MidiOnAnotherChannelIsIgnoredButAllNotesOffOnAnyChannelReleases)
{
    set (processor->getEqParams(), ids::midich, 2);
    set (processor->getSamplerParams(), ids::poly, 0);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127), 10); // other channel
    midi.addEvent (juce::MidiMessage::noteOn (2, 38, (juce::uint8) 127), 20);
    midi.addEvent (juce::MidiMessage::allNotesOff (5), 300);
    run (std::vector<float> (1024, 0.0f), midi);

    EXPECT_EQ (kindsAndTimes ({ TriggerEvent::hit, TriggerEvent::release, TriggerEvent::midiNote }),
               (std::vector<std::pair<int, int64_t>> { { 5, 20 }, { 1, 20 }, { 2, 301 } }));
}

//============================================================================== output mix
TEST_F (Drumvex3AudioProcessorAudioTest, DryLevelAndBlendScaleTheDrySignal)
{
    set (processor->getTrigParams(), ids::thresholdmin, 20.0);
    struct Case { int mode; double dryDb; double mix; float gain; };
    const Case cases[] = {
        { 0, -80.0, 100.0, 0.0f }, { 0, 0.0, 100.0, 1.0f }, { 0, -6.0, 100.0, murl::fastDbToGain (-6.0f) },
        { 1, -80.0, 0.0, 1.0f }, { 1, -80.0, 50.0, 0.5f }, { 1, 0.0, 100.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << " " << c.dryDb << " " << c.mix);
        set (processor->getParamsTree(), ids::dryWetMode, c.mode);
        set (processor->getParamsTree(), ids::leveldry, c.dryDb);
        set (processor->getParamsTree(), ids::drywet, c.mix);
        prepare (rate); // the gains start at their targets

        const auto out = run (std::vector<float> (1024, 0.5f));
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_FLOAT_EQ (out[i], 0.5f * c.gain) << i;
    }
}

TEST_F (Drumvex3AudioProcessorAudioTest, GainChangesRampOver2ms)
{
    set (processor->getTrigParams(), ids::thresholdmin, 20.0);
    set (processor->getParamsTree(), ids::dryWetMode, 1);
    set (processor->getParamsTree(), ids::drywet, 0.0);
    prepare (rate);
    run (std::vector<float> (blockSize, 1.0f));

    set (processor->getParamsTree(), ids::drywet, 100.0);
    const auto out = run (std::vector<float> (blockSize, 1.0f));

    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (out[(size_t) i], std::max (0.0f, 1.0f - (float) (i + 1) / 96.0f), 1.0e-6f) << i;
    EXPECT_GT (out[94], 0.0f);
}

TEST_F (Drumvex3AudioProcessorAudioTest, ListenModesOutputAtUnityWhateverTheGains)
{
    set (processor->getTrigParams(), ids::thresholdmin, 20.0);
    set (processor->getParamsTree(), ids::leveldry, -80.0);

    for (const auto& c : listenCases)
    {
        SCOPED_TRACE (c.name);
        setListenMode (c);

        std::vector<float> right;
        const auto out = run (std::vector<float> (blockSize, 0.25f), {}, &right);
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_FLOAT_EQ (out[i], c.listening ? 0.25f : 0.0f) << i;
            ASSERT_FLOAT_EQ (right[i], c.listening ? 0.25f : 0.0f) << i;
        }
    }
}

TEST_F (Drumvex3AudioProcessorAudioTest, ABurstOfEditsWhileAudioRunsEndsWithTheNewestSettingsAndBands)
{
    // Edits published while another thread processes: once editing stops, the
    // next block runs on the newest settings and side-chain bands, with no
    // further edit and no timer tick to collect what the audio side retired.
    set (processor->getTrigParams(), ids::thresholdmin, 20.0);
    set (processor->getParamsTree(), ids::leveldry, -80.0);
    auto bandList = processor->getEqTree().getChildWithName (ids::filters);
    const auto band = bandList.getChild (0).createCopy();

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRun { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            blocksRun.fetch_add (1);
        }
    });

    constexpr int edits = 3000;
    for (int i = 0; i < edits || blocksRun.load() < 100; ++i)
    {
        set (processor->getEqParams(), ids::listen, i % 2 == 0);
        if (i % 2 == 0)
            bandList.appendChild (band.createCopy(), nullptr);
        else
            bandList.removeChild (bandList.getNumChildren() - 1, nullptr);
    }
    set (processor->getEqParams(), ids::listen, true);
    bandList.appendChild (band.createCopy(), nullptr);

    stop = true;
    audio.join();

    const auto out = run (std::vector<float> (blockSize, 0.25f));
    EXPECT_EQ (processor->getSideChainFilters().getNumBands(), bandList.getNumChildren());
    EXPECT_FLOAT_EQ (out.back(), 0.25f) << "the side-chain listen, set last, is not heard";
}

TEST_F (Drumvex3AudioProcessorAudioTest, MonoInputGivesTheSameDrySignalOnBothOutputs)
{
    ASSERT_TRUE (setMainBusLayout (*processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    set (processor->getParamsTree(), ids::leveldry, 0.0);
    set (processor->getTrigParams(), ids::latencymode, 1);
    prepare (rate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    buffer.setSample (0, 5, 0.5f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    for (int i = 0; i < blockSize; ++i)
    {
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), i == 101 ? 0.5f : 0.0f) << i;
        ASSERT_FLOAT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << i;
    }
}

//============================================================================== real time
TEST_F (Drumvex3AudioProcessorAudioTest, ProcessingAllocatesNothing)
{
    set (processor->getTrigParams(), ids::latencymode, 3);
    set (processor->getTrigParams(), ids::transientdetection, true);
    set (processor->getTrigParams(), ids::holdtime, 10.0);
    set (processor->getSamplerParams(), ids::poly, 0);
    set (processor->getSamplerParams(), ids::mod1, 1.0);
    set (processor->getTrigParams(), ids::triggeralgorithm, 1);
    // Both analysers run, at another FFT size than they were made with.
    set (processor->getEqParams(), ids::visible, true);
    set (processor->getEqParams(), ids::analyzerpreenabled, true);
    set (processor->getEqParams(), ids::analyzerpostenabled, true);
    set (processor->getEqParams(), ids::analyzerresolution, 2);
    set (processor->getParamsTree(), ids::editorsopen, 1);
    prepare (rate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    juce::Random random (7);

    for (int block = 0; block < 20; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (i % 200 == 0) ? 0.8f : 0.01f * random.nextFloat());
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);

        EXPECT_NO_ALLOCATION (processor->processBlock (buffer, midi));
    }
    EXPECT_GT (processor->getStreamTime(), 0.2);
}

TEST_F (Drumvex3AudioProcessorAudioTest, BusyBlocksAllocateNothing)
{
    // Both knobs ramp through whole blocks while a slowly rising input raises
    // the peak at every sample, MIDI arrives with a long system-exclusive
    // message, and the look-ahead holds events across block boundaries.
    set (processor->getTrigParams(), ids::latencymode, 2);
    set (processor->getTrigParams(), ids::thresholdmin, -60.0);
    prepare (rate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::array<juce::uint8, 200> sysex {};
    for (size_t i = 0; i < sysex.size(); ++i)
        sysex[i] = (juce::uint8) (i % 100);

    std::vector<int> eventsPerBlock;
    for (int block = 0; block < 8; ++block)
    {
        if (block % 2 == 0)
        {
            set (processor->getSamplerParams(), ids::mod1, block % 4 == 0 ? 1.0 : 0.0);
            set (processor->getSamplerParams(), ids::mod2, block % 4 == 0 ? 0.0 : 1.0);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.9f * (float) (block * blockSize + i + 1) / (float) (8 * blockSize));
        midi.clear();
        for (int i = 0; i < 64; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i), i * 8);
        midi.addEvent (juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()), 5);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 7);

        EXPECT_NO_ALLOCATION (processor->processBlock (buffer, midi));
        eventsPerBlock.push_back ((int) processor->getLastBlockEvents().size());
    }

    // The blocks were as busy as meant: more events than two per sample.
    EXPECT_GT (*std::max_element (eventsPerBlock.begin(), eventsPerBlock.end()), 2 * blockSize);

    // A flood of MIDI beyond any room is cut short, and the list still ends
    // with the end marker.
    midi.clear();
    for (int i = 0; i < 20 * blockSize; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), i % blockSize);
    for (int block = 0; block < 3; ++block)
    {
        EXPECT_NO_ALLOCATION (processor->processBlock (buffer, midi));
        const auto& blockEvents = processor->getLastBlockEvents();
        ASSERT_FALSE (blockEvents.empty());
        EXPECT_EQ (blockEvents.back().kind, TriggerEvent::endOfBlock);
        EXPECT_EQ (blockEvents.back().offset, blockSize);
    }
}

} // namespace

namespace
{
TEST_F (Drumvex3AudioProcessorAudioTest, UserKnobsRampOver30ms)
{
    run (std::vector<float> (blockSize, 0.0f));
    events.clear();
    set (processor->getSamplerParams(), ids::mod1, 1.0);
    run (std::vector<float> (4 * blockSize, 0.0f));

    const auto knobs = eventsOfKind (TriggerEvent::knobRamp);
    ASSERT_EQ (knobs.size(), 1440u);
    EXPECT_EQ (knobs.front().index, 0);
    EXPECT_NEAR (knobs.front().value, 1.0f / 1440.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (knobs.back().value, 1.0f);
    EXPECT_EQ (knobs.back().time, 1439 + blockSize);
}

TEST_F (Drumvex3AudioProcessorAudioTest, AHitCutsTheOtherMembersOfItsChokeGroupAtTheirNextBlock)
{
    Drumvex3AudioProcessor other;
    other.prepareToPlay (rate, blockSize);
    set (processor->getSamplerParams(), ids::chokegroup, 3);
    set (other.getSamplerParams(), ids::chokegroup, 3);

    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    run (std::vector<float> (blockSize, 0.0f)); // each takes the counter once
    other.processBlock (silence, midi);
    events.clear();

    std::vector<float> signal (blockSize, 0.0f);
    signal[50] = 0.5f;
    run (signal);
    ASSERT_EQ (eventsOfKind (TriggerEvent::hit).size(), 1u);
    EXPECT_TRUE (eventsOfKind (TriggerEvent::chokeCut).empty()); // never cuts itself

    other.processBlock (silence, midi);
    ASSERT_FALSE (other.getLastBlockEvents().empty());
    EXPECT_EQ (other.getLastBlockEvents().front(), (TriggerEvent { TriggerEvent::chokeCut, 0 }));
}

TEST_F (Drumvex3AudioProcessorAudioTest, RecordingTakesHitsInsteadOfPlayingThem)
{
    set (processor->getParamsTree(), ids::reccountlim, 3);
    set (processor->getParamsTree(), ids::recinput, true);
    EXPECT_EQ (processor->getInputRecorder().getRemainingTakes(), 3);

    std::vector<float> signal (4096, 0.0f);
    signal[100] = 0.5f;
    signal[2000] = 0.5f;
    run (signal);

    EXPECT_TRUE (eventsOfKind (TriggerEvent::hit).empty());
    EXPECT_EQ (processor->getInputRecorder().getNumQueuedTakes(), 2);
    EXPECT_EQ (processor->getInputRecorder().getRemainingTakes(), 1);
}

TEST_F (Drumvex3AudioProcessorAudioTest, TheFrequencyRangeEndsBelowNyquist)
{
    struct Case { double sampleRate; float top; };
    for (const auto& c : { Case { 44100.0, 21000.0f }, Case { 48000.0, 23000.0f }, Case { 96000.0, 25000.0f } })
    {
        prepare (c.sampleRate);
        EXPECT_EQ (processor->getFrequencyRange().getMaximum(), c.top) << c.sampleRate;
    }
}
} // namespace

namespace
{
/** A host transport at 120 bpm whose position the test advances. */
struct MovingPlayHead final : juce::AudioPlayHead
{
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
};

TEST_F (Drumvex3AudioProcessorAudioTest, TheTimeGridMarksEveryDivisionAndWholeBeats)
{
    MovingPlayHead playHead;
    processor->setPlayHead (&playHead);
    set (processor->getTrigParams(), ids::timegrid, 4);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 48000 / blockSize; ++block)
    {
        buffer.clear();
        playHead.ppq = block * blockSize / 24000.0;
        processor->processBlock (buffer, midi);
    }
    processor->setPlayHead (nullptr);

    std::vector<murl::DetectorDisplayEvent> shown;
    processor->getDisplayEvents().getRecent (shown, 100.0);
    std::vector<float> beatFlags;
    double last = 0.0;
    for (const auto& e : shown)
    {
        ASSERT_EQ (e.kind, murl::DetectorDisplayEvent::gridMark);
        EXPECT_NEAR ((e.time - last) * rate, 6000.0, 2.0);
        last = e.time;
        beatFlags.push_back (e.level);
    }
    EXPECT_EQ (beatFlags, (std::vector<float> { 0, 0, 0, 1, 0, 0, 0 }));
}
} // namespace

namespace
{
/** The output stage with voices: one sample layer, played by a MIDI note in
    the first block, over a quiet dry signal that never triggers by itself. */
class WetPathTest : public AudioTest
{
protected:
    using Stereo = std::array<std::vector<float>, 2>;

    static constexpr float dryLevel = 0.008f; // below the -40 dB threshold
    static constexpr int noteAt = 40, numBlocks = 3, rampLength = 96;

    void SetUp() override
    {
        AudioTest::SetUp();
        addSoundingLayer();
    }

    /** From silence (after a reset), numBlocks blocks of the dry signal with
        the note; `beforeBlock` runs before each block with its number. */
    Stereo play (const std::function<void (int)>& beforeBlock = {}, bool withNote = true, float input = dryLevel)
    {
        processor->reset();
        Stereo out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < numBlocks; ++block)
        {
            if (beforeBlock)
                beforeBlock (block);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, blockSize);
            juce::MidiBuffer midi;
            if (block == 0 && withNote)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), noteAt);

            processor->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
        }
        return out;
    }

    /** The voices alone: dry level off, volume 0 dB. Checks that they sound
        from the note on and that nothing of the dry signal is left. */
    Stereo wetAlone()
    {
        setOutput (0, -80.0, 0.0, 100.0);
        auto wet = play();
        for (const auto& channel : wet)
        {
            for (int i = 0; i < noteAt; ++i)
                EXPECT_EQ (channel[(size_t) i], 0.0f) << i;
            EXPECT_GT (peak (channel, noteAt, blockSize), 0.1f);
            EXPECT_GT (peak (channel, 2 * blockSize, numBlocks * blockSize), 0.01f) << "the layer sounds in every block";
        }
        return wet;
    }

    static float peak (const std::vector<float>& signal, int from, int to)
    {
        float p = 0.0f;
        for (int i = from; i < to; ++i)
            p = std::max (p, std::abs (signal[(size_t) i]));
        return p;
    }

    /** Every sample of both channels equals expected (channel, sample). */
    static void expectOutput (const Stereo& out, const std::function<float (int, int)>& expected, float tolerance = 1.0e-6f)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < (int) out[(size_t) c].size(); ++i)
                ASSERT_NEAR (out[(size_t) c][(size_t) i], expected (c, i), tolerance) << "channel " << c << ", sample " << i;
    }

    //==============================================================================
    static constexpr int previewLength = 800;

    /** Sample i of channel c of the preview file: exact in 32-bit float. */
    static float previewSample (int c, int i)
    {
        return i < previewLength ? (c == 0 ? 0.25f : -0.125f) * (float) (i + 1) / 1024.0f : 0.0f;
    }

    /** A stereo 32-bit float file at the test rate, so the preview plays its samples unchanged. */
    juce::File writePreviewFile()
    {
        const auto file = temporary.folder.getChildFile ("preview.wav");
        juce::AudioBuffer<float> audio (2, previewLength);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < previewLength; ++i)
                audio.setSample (c, i, previewSample (c, i));

        juce::WavAudioFormat wavFormat;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wavFormat.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, previewLength);
        return file;
    }

    /** Starts the file preview the way the editor does, through the command. */
    bool startPreview (const juce::File& file)
    {
        juce::ValueTree command (ids::previewsample);
        command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
        processor->postGuiEvent (command);
        return processor->getGenerator().previewPlayer.isPlaying();
    }

    TemporaryFolder temporary;
};

TEST_F (WetPathTest, DryLevelModeAddsTheVoicesAtTheVolume)
{
    const auto wet = wetAlone();

    struct Case { double dryDb, volumeDb; float dryGain, wetGain; };
    const Case cases[] = {
        { 0.0, -80.0, 1.0f, 0.0f },                                           // volume off: the dry signal alone
        { 0.0, 0.0, 1.0f, 1.0f },
        { -6.0, -12.0, murl::fastDbToGain (-6.0f), murl::fastDbToGain (-12.0f) },
        { -80.0, -80.0, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "dry " << c.dryDb << " dB, volume " << c.volumeDb << " dB");
        setOutput (0, c.dryDb, c.volumeDb, 100.0);
        expectOutput (play(), [&] (int channel, int i) { return c.dryGain * dryLevel + c.wetGain * wet[(size_t) channel][(size_t) i]; });
    }
}

TEST_F (WetPathTest, BlendModeSharesTheOutputBetweenDryAndVoices)
{
    const auto wet = wetAlone();

    // Blend: dry x (1 - m), voices x L(volume) x m; the volume has no "off" here.
    struct Case { double mixPercent, volumeDb; };
    const Case cases[] = { { 0.0, 0.0 }, { 50.0, 0.0 }, { 100.0, 0.0 }, { 50.0, -6.0 }, { 100.0, -80.0 }, { 150.0, 0.0 }, { -20.0, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.mixPercent << " %, volume " << c.volumeDb << " dB");
        setOutput (1, -80.0, c.volumeDb, c.mixPercent);
        const auto m = juce::jlimit (0.0f, 1.0f, (float) c.mixPercent * 0.01f);
        const auto wetGain = murl::fastDbToGain ((float) c.volumeDb) * m;

        const auto out = play();
        expectOutput (out, [&] (int channel, int i) { return (1.0f - m) * dryLevel + wetGain * wet[(size_t) channel][(size_t) i]; },
                      1.0e-7f);
        if (m == 1.0f)
        {
            EXPECT_NEAR (peak (out[0], 0, numBlocks * blockSize), wetGain * peak (wet[0], 0, numBlocks * blockSize), 1.0e-9f);
        }
    }
}

TEST_F (WetPathTest, VolumeChangesRampTheVoicesOver2ms)
{
    const auto wet = wetAlone();

    // The change arrives with the second block, while the layer sounds.
    struct Case { double fromDb, toDb; float from, to; };
    const Case cases[] = {
        { -80.0, 0.0, 0.0f, 1.0f },
        { 0.0, -80.0, 1.0f, 0.0f },
        { 0.0, -6.0, 1.0f, murl::fastDbToGain (-6.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fromDb << " to " << c.toDb << " dB");
        setOutput (0, -80.0, c.fromDb, 100.0);
        const auto out = play ([&] (int block) {
            if (block == 1)
                set (processor->getParamsTree(), ids::levelwet, c.toDb);
        });

        const auto gainAt = [&] (int i) {
            const auto k = i - blockSize;
            if (k < 0)
                return c.from;
            return k < rampLength ? c.from + (c.to - c.from) * (float) (k + 1) / (float) rampLength : c.to;
        };
        expectOutput (out, [&] (int channel, int i) { return gainAt (i) * wet[(size_t) channel][(size_t) i]; });
    }
}

TEST_F (WetPathTest, AFilePreviewIsHeardAtTheWetGain)
{
    const auto file = writePreviewFile();

    struct Case { const char* name; int mode; double dryDb, volumeDb, mixPercent; float gain; };
    const Case cases[] = {
        { "dry-level mode, volume 0 dB", 0, -80.0, 0.0, 100.0, 1.0f },
        { "dry-level mode, volume -6 dB", 0, 0.0, -6.0, 100.0, murl::fastDbToGain (-6.0f) },
        { "dry-level mode, volume off", 0, 0.0, -80.0, 100.0, 0.0f },
        { "blend 50 %", 1, -80.0, 0.0, 50.0, 0.5f },
        { "blend 0 %", 1, -80.0, 0.0, 0.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setOutput (c.mode, c.dryDb, c.volumeDb, c.mixPercent);
        ASSERT_TRUE (startPreview (file));

        // Silence in, no hits: the output is the preview's channels at the wet gain.
        const auto out = play ({}, false, 0.0f);
        expectOutput (out, [&] (int channel, int i) { return c.gain * previewSample (channel, i); });
        EXPECT_FALSE (processor->getGenerator().previewPlayer.isPlaying()) << "played to its end";
    }
}

TEST_F (WetPathTest, ListenModesLeaveOutTheVoicesAndThePreview)
{
    const auto wet = wetAlone();
    const auto file = writePreviewFile();

    for (const auto& c : listenCases)
    {
        SCOPED_TRACE (c.name);
        setListenMode (c);
        ASSERT_TRUE (startPreview (file));

        // Listening, the input (or its unfiltered side-chain) is heard at unity, whatever the gains.
        const auto out = play();
        expectOutput (out, [&] (int channel, int i) {
            return c.listening ? dryLevel : wet[(size_t) channel][(size_t) i] + previewSample (channel, i);
        });
    }
}

TEST_F (WetPathTest, SettingsEditedDuringProcessingAreHandedOverWithoutRaces)
{
    // The message thread edits detector, output, EQ and layer settings through
    // the tree, starts previews and runs the timer (which writes host values
    // into the tree) while the audio thread plays the layer and, as hosts do,
    // sets host parameters before its blocks.
    auto layer = processor->getRootGrandchild (ids::sampler, ids::slist).getChild (0);
    auto band = processor->getEqTree().getChildWithName (ids::filters).getChild (0);
    const auto previewFile = writePreviewFile();
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        for (int block = 0; running.load(); ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, i % 100 == 0 ? 0.9f : 0.0f);
            midi.clear();
            if (block % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 17);

            processor->getHostParam (2)->setValue ((float) (block % 10) * 0.05f);  // threshold
            processor->getHostParam (7)->setValue ((float) (block % 7) * 0.01f);   // hold time
            processor->getHostParam (1)->setValue (0.5f + (float) (block % 4) * 0.1f); // volume
            processor->processBlock (buffer, midi);
            ++blocks;
        }
    });

    for (int edit = 0; edit < 400 || blocks.load() < 50; ++edit)
    {
        set (processor->getTrigParams(), ids::thresholdmin, -40.0 + (edit % 10));
        set (processor->getTrigParams(), ids::holdtime, (double) (edit % 30));
        set (processor->getTrigParams(), ids::transientdetection, edit % 3 == 0);
        set (processor->getParamsTree(), ids::leveldry, edit % 2 == 0 ? 0.0 : -80.0);
        set (processor->getParamsTree(), ids::levelwet, -(double) (edit % 12));
        set (processor->getParamsTree(), ids::dryWetMode, edit % 5 == 0 ? 1 : 0);
        set (processor->getParamsTree(), ids::drywet, (double) (edit % 101));
        set (processor->getEqParams(), ids::listen, edit % 7 == 0);
        set (processor->getSamplerParams(), ids::poly, edit % 5);
        set (band, ids::freq, 100.0 + 50.0 * (edit % 40));
        set (band, ids::gain, -(double) (edit % 24));
        set (band, ids::enabled, edit % 4 != 0);
        set (layer, ids::gain, -(double) (edit % 20));
        set (layer, ids::pan, (double) (edit % 200) - 100.0);
        set (layer, ids::pitch, (double) (edit % 24) - 12.0);
        set (layer, ids::fadeintime, (double) (edit % 5));
        set (layer, ids::triggerWeight, 1.0 + (edit % 3));
        processor->setTestTrigger (edit % 11 == 0, 0.5f);
        processor->takeMidiProgram();
        set (processor->getTrigParams(), ids::latencymode, edit % 2);
        if (edit % 40 == 0)
            startPreview (previewFile);
        if (edit % 10 == 0)
            processor->timerCallback();
    }

    running = false;
    audio.join();
    EXPECT_GE (blocks.load(), 50);

    std::vector<murl::SoundPlaybackEvent> played;
    processor->getGenerator().advancePlaybackLog (processor->getStreamTime());
    processor->getGenerator().playbackEvents.getRecent (played, 1000.0);
    EXPECT_FALSE (played.empty()) << "the layer sounded while the settings changed";
}

TEST_F (WetPathTest, VoicesAndPreviewAllocateNothing)
{
    ASSERT_TRUE (startPreview (writePreviewFile()));
    setOutput (1, 0.0, -3.0, 70.0);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 7);
        if (block == 1)
            set (processor->getParamsTree(), ids::drywet, 20.0); // both gains ramp
        EXPECT_NO_ALLOCATION (processor->processBlock (buffer, midi));
        EXPECT_GT (buffer.getMagnitude (0, blockSize), 0.01f);
    }
}
} // namespace

namespace
{
/** Records a slot's value reports with the thread they came on. */
struct SlotReports final : juce::AudioProcessorParameter::Listener
{
    explicit SlotReports (juce::AudioProcessorParameter& p) : parameter (p)  { parameter.addListener (this); }
    ~SlotReports() override                                                  { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        values.push_back (value);
        onMessageThread.push_back (juce::MessageManager::existsAndIsCurrentThread());
    }
    void parameterGestureChanged (int, bool starting) override   { gestures += starting ? 1 : 0; }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    std::vector<bool> onMessageThread;
    int gestures = 0;
};

/** The product binds no slot to the frequency range: a spare slot stands in,
    bound to the side-chain band's frequency. */
class FrequencySlotTest : public AudioTest
{
protected:
    static constexpr int spareSlot = 14;

    murl::HostParam& bindFrequencySlot()
    {
        auto band = processor->getEqTree().getChildWithName (ids::filters).getChild (0);
        set (band, ids::freq, 1000.0);
        return *processor->bindHostParam (band, ids::freq, &processor->getFrequencyRange(), "Freq", "Freq", spareSlot);
    }

    FakeHostEnvironment environment;
};

TEST_F (FrequencySlotTest, ANarrowedRangeReportsItsSlotsNewValueToAVst3Host)
{
    auto& slot = bindFrequencySlot();
    const auto at23kHz = slot.getValue();

    struct Case { juce::AudioProcessor::WrapperType wrapper; bool reports; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, true },
        { juce::AudioProcessor::wrapperType_VST, false },
        { juce::AudioProcessor::wrapperType_AAX, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.wrapper);
        environment.wrapperType = c.wrapper;
        const murl::HostEnvironment::ScopedOverride useEnvironment (environment);
        prepare (rate);
        SlotReports host (slot);

        prepare (96000.0); // the top moves from 23 to 25 kHz
        const auto at25kHz = processor->getFrequencyRange().convertTo0to1 (1000.0f);
        ASSERT_NE (at25kHz, at23kHz);
        EXPECT_FLOAT_EQ (slot.getValue(), at25kHz);
        prepare (96000.0); // unchanged: nothing to report

        if (c.reports)
        {
            ASSERT_EQ (host.values, std::vector<float> { at25kHz });
            EXPECT_EQ (host.gestures, 1) << "the report is wrapped in a host gesture";
        }
        else
        {
            EXPECT_TRUE (host.values.empty());
        }

        prepare (rate);
        if (c.reports)
        {
            EXPECT_FLOAT_EQ (host.values.back(), at23kHz);
        }
    }
}

TEST_F (FrequencySlotTest, APrepareOffTheMessageThreadReportsFromTheMessageThread)
{
    auto& slot = bindFrequencySlot();
    const murl::HostEnvironment::ScopedOverride useEnvironment (environment);
    SlotReports host (slot);

    const auto params = processor->getParamsTree();
    ASSERT_NE ((double) params[ids::samplerate], 96000.0);

    std::thread preparing ([this] { processor->prepareToPlay (96000.0, blockSize); });
    preparing.join();
    EXPECT_TRUE (host.values.empty()) << "nothing reaches the host from the preparing thread";
    EXPECT_NE ((double) params[ids::samplerate], 96000.0) << "nor the tree";

    pumpMessages();
    ASSERT_EQ (host.values, std::vector<float> { processor->getFrequencyRange().convertTo0to1 (1000.0f) });
    EXPECT_TRUE (host.onMessageThread[0]);
    EXPECT_EQ ((double) params[ids::samplerate], 96000.0);
    EXPECT_EQ ((int) params[ids::numoutch], processor->getTotalNumOutputChannels());
}

TEST_F (FrequencySlotTest, SlotsOnOtherRangesAreNotReported)
{
    bindFrequencySlot();
    const murl::HostEnvironment::ScopedOverride useEnvironment (environment);
    std::vector<std::unique_ptr<SlotReports>> others;
    for (int i = 0; i < processor->getNumHostParams(); ++i)
        if (i != spareSlot)
            others.push_back (std::make_unique<SlotReports> (*processor->getHostParam (i)));

    prepare (96000.0);
    for (const auto& other : others)
        EXPECT_TRUE (other->values.empty());
}
} // namespace

namespace
{
/** Appends a three-byte event to `midi` without JUCE's sorted insertion,
    which scans the whole buffer per event (times must not decrease). */
void appendShortEvent (juce::MidiBuffer& midi, const juce::MidiMessage& message, int time)
{
    const auto* bytes = message.getRawData();
    const juce::int32 t = time;
    const juce::uint16 size = 3;
    midi.data.addArray (reinterpret_cast<const juce::uint8*> (&t), (int) sizeof (t));
    midi.data.addArray (reinterpret_cast<const juce::uint8*> (&size), (int) sizeof (size));
    midi.data.addArray (bytes, 3);
}
} // namespace

//============================================================================== robustness
TEST_F (Drumvex3AudioProcessorAudioTest, PolyHasOneReadingForTheTriggerStageAndTheGenerator)
{
    // A retriggered hit: releases go out only while "poly" is 0.
    std::vector<float> signal (1000, 0.0f);
    signal[100] = 0.5f;
    std::fill (signal.begin() + 101, signal.begin() + 300, 0.1f);
    signal[200] = 0.5f;
    set (processor->getTrigParams(), ids::retriglev, 6.0);

    struct Case { int stored, poly; };
    const Case cases[] = { { -1, 0 }, { 0, 0 }, { 1, 1 }, { 17, 17 }, { 30, 17 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        set (processor->getSamplerParams(), ids::poly, c.stored);
        runAfterReset (signal);
        EXPECT_EQ (eventsOfKind (TriggerEvent::release).empty(), c.poly != 0);
        EXPECT_EQ (processor->getGenerator().poly, c.poly);
    }
}

TEST_F (Drumvex3AudioProcessorAudioTest, ABadPrepareProcessesNothingAndTheNextValidOneRecoversFully)
{
    addSoundingLayer();
    juce::MidiBuffer hit;
    hit.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127), 10);

    struct Case { double rate; int block; };
    for (const auto& c : { Case { 48000.0, 0 }, Case { 0.0, 512 }, Case { 0.0, 0 }, Case { -1.0, -1 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + ", " + juce::String (c.block));
        processor->prepareToPlay (c.rate, c.block);

        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < 3; ++block)
        {
            buffer.clear();
            buffer.setSample (0, 7, 0.9f);
            auto midi = hit;
            processor->processBlock (buffer, midi); // returns: the chunk loop cannot spin
            EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
        }

        prepare (rate);
        std::vector<float> silence (4 * blockSize, 0.0f);
        const auto out = run (silence, hit);
        float peak = 0.0f;
        for (auto sample : out)
            peak = std::max (peak, std::abs (sample));
        EXPECT_GT (peak, 0.01f) << "a MIDI hit plays after the valid prepare";
    }
}

TEST_F (Drumvex3AudioProcessorAudioTest, AnEventFloodInALongBlockAllocatesNothingAndKeepsTheEarliestEvents)
{
    // A host block twice the prepared size (two chunks), 100,000 controller
    // events and a hit every 16 samples, through the look-ahead.
    set (processor->getTrigParams(), ids::latencymode, 1);
    prepare (rate);
    constexpr int hostBlock = 2 * blockSize, numEvents = 100000;

    juce::MidiBuffer flood;
    flood.ensureSize ((size_t) numEvents * 9);
    for (int i = 0; i < numEvents; ++i)
        appendShortEvent (flood, juce::MidiMessage::controllerEvent (1, i % 120, (i / 120) % 128),
                          (int) ((std::int64_t) i * hostBlock / numEvents));

    juce::AudioBuffer<float> buffer (2, hostBlock);
    const auto fillHitTrain = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < hostBlock; ++i)
                buffer.setSample (c, i, i % 16 == 0 ? 0.9f : 0.0f);
    };

    juce::MidiBuffer none;
    fillHitTrain();
    processor->processBlock (buffer, none); // the first block after prepare
    EXPECT_NO_ALLOCATION ({
        for (int block = 0; block < 3; ++block)
        {
            fillHitTrain();
            processor->processBlock (buffer, flood);
        }
    });
    EXPECT_GT (processor->getRefusedChunkMidiEvents(), 0u);

    // The second chunk's controllers reach the engine as the earliest host
    // events of its half of the block, in their order.
    std::vector<std::pair<int, float>> sent, received;
    for (const auto m : flood)
        if (m.samplePosition >= blockSize)
        {
            const auto message = m.getMessage();
            sent.emplace_back (message.getControllerNumber(), (float) message.getControllerValue() / 127.0f);
        }
    for (const auto& e : processor->getLastBlockEvents())
        if (e.kind == TriggerEvent::midiController)
            received.emplace_back (e.index, e.value);
    ASSERT_FALSE (received.empty());
    ASSERT_LT (received.size(), sent.size());
    for (size_t k = 0; k < received.size(); ++k)
    {
        ASSERT_EQ (received[k].first, sent[k].first) << k;
        ASSERT_NEAR (received[k].second, sent[k].second, 1e-6f) << k;
    }
}

TEST_F (Drumvex3AudioProcessorAudioTest, AMonoInputIsReplayedFromOneChannelWithTheSameSound)
{
    // A live-input layer played by a MIDI hit, on a mono-in/stereo-out
    // instance and on a stereo one fed the same input on both channels.
    const auto render = [] (Drumvex3AudioProcessor& p, bool monoIn, int& replayedChannels)
    {
        if (monoIn)
        {
            EXPECT_TRUE (setMainBusLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
        }
        p.getTrigParams().setProperty (ids::holdtime, 0.0, nullptr);
        p.getTrigParams().setProperty (ids::thresholdmin, 0.0, nullptr); // the input itself opens no hit
        p.getParamsTree().setProperty (ids::dryWetMode, 0, nullptr);
        p.getParamsTree().setProperty (ids::leveldry, -80.0, nullptr); // the replay alone
        p.getParamsTree().setProperty (ids::levelwet, 0.0, nullptr);
        p.getRootGrandchild (ids::sampler, ids::slist).appendChild (juce::ValueTree (ids::input), nullptr);
        p.getGenerator().rebuildSoundPool (false);
        p.prepareToPlay (rate, blockSize);

        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < 8; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.05f * (float) (block * blockSize + i)));
            juce::MidiBuffer midi;
            if (block == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 127), 20);
            p.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
        }
        replayedChannels = p.getGenerator().inputChannels;
        return out;
    };

    Drumvex3AudioProcessor mono;
    int monoChannels = 0, stereoChannels = 0;
    const auto fromMono = render (mono, true, monoChannels);
    const auto fromStereo = render (*processor, false, stereoChannels);

    EXPECT_EQ (monoChannels, 1);
    EXPECT_EQ (stereoChannels, 2);
    ASSERT_EQ (fromMono.size(), fromStereo.size());
    float difference = 0.0f, loudest = 0.0f;
    for (size_t i = 0; i < fromMono.size(); ++i)
    {
        difference = std::max (difference, std::abs (fromMono[i] - fromStereo[i]));
        loudest = std::max (loudest, std::abs (fromMono[i]));
    }
    EXPECT_EQ (difference, 0.0f);
    EXPECT_GT (loudest, 0.01f) << "the replay is heard";
}
