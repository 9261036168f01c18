// Cost of the whole processor per input sample on a 60 s mono kick track at
// 48 kHz, mono in and stereo out, through processBlock as a host calls it:
// the framework's block handling, the detector behind a four-band side-chain
// EQ, the trigger stage, the sound engine and the output mix.
//
//   processorHeldVoices/B/N   blocks of B samples with N voices sounding. The
//       track's hits stay below the threshold (+20 dB), so nothing but the
//       benchmark starts voices: MIDI notes 50 ms apart (outside the
//       timing) start them on a 10 s stereo layer with "poly" 17 (room for 48
//       hits). 128 voices take 32 hits on a stacked group of four copies of
//       the layer, since the engine rings at most 48 hits. When a voice has
//       ended the engine is reset and the notes are sent again, outside the
//       timing. N = 0: no layer and no hits.
//   processorDetectingKicks/B the track's kicks trigger (threshold -20 dB,
//       between the bleed and the quietest kick) one 4 s stereo layer with the
//       default "poly" 8.
//   processorAnalysersShown/B as N = 0, with an editor open on the EQ and
//       both spectrum analysers running.
//   plainBiquad/B            a juce::dsp::IIR low pass over the same track,
//       the floor a per-sample filter costs.
//   peerTrigger/B/L          the open-source peer (LSP Trigger mono, LV2,
//       see bench/peer/PeerTrigger.h for its settings) on the same track and
//       blocks, its threshold at -20 dB as in processorDetectingKicks, with L
//       layers of the same 4 s sample (L = 0: it detects, nothing sounds).
//       Built only when lilv and the peer are installed; counter sounding:
//       the share of blocks whose output holds a layer (over 10 s after the
//       timing).
//
// Counters: per_sample (time per input sample), voices (voices in use at
// block start, averaged over the timed blocks; read from the engine, not
// assumed), voices_min (the fewest at any timed block start), hits_per_s
// (hits the trigger stage handed to the engine) beside kicks_per_s (the
// track's kicks) and beats_per_s (its kicks less the fast repeats).

#include "BenchProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <limits>

#if DRUMVEX3_BENCH_PEER
 #include "PeerTrigger.h"
#endif

namespace
{
using namespace bench_processor;
namespace ids = murl::ids;

constexpr int maxRingingHits = 32;
constexpr int hitSpacing = (int) (0.05 * rate);

/** Feeds the kick track through one processor block by block, wrapping at its end. */
class TrackPlayer
{
public:
    /** Prepares the processor for the block size and plays one second, so
        that the side-chain EQ's bands have been built and faded in. */
    TrackPlayer (Drumvex3AudioProcessor& p, int blockSize) : processor (p), block (2, blockSize)
    {
        processor.prepareToPlay (rate, blockSize);
        juce::MidiBuffer none;
        for (int done = 0; done < (int) rate; done += blockSize)
            process (none);
    }

    void process (juce::MidiBuffer& midi) noexcept
    {
        const auto& track = kickTrack().audio;
        const auto n = block.getNumSamples();
        if (position + n > track.getNumSamples())
            position = 0;
        block.copyFrom (0, 0, track, 0, position, n);
        processor.processBlock (block, midi);
        position += n;
    }

    int blockSize() const noexcept { return block.getNumSamples(); }

private:
    Drumvex3AudioProcessor& processor;
    juce::AudioBuffer<float> block;
    int position = 0;
};

int countHits (const Drumvex3AudioProcessor& processor) noexcept
{
    const auto& events = processor.getLastBlockEvents();
    return (int) std::count_if (events.begin(), events.end(), [] (const TriggerEvent& e) { return e.kind == TriggerEvent::hit; });
}

/** Stops every voice and starts `hits` hits 50 ms apart, each playing every
    layer of the list once; ends once the hits' note-offs are through. The
    spacing keeps the voices' read positions apart, as hits in a song do, so
    that they do not share cache lines. */
void startHeldVoices (Drumvex3AudioProcessor& processor, TrackPlayer& player, int hits)
{
    processor.getGenerator().reset();
    juce::MidiBuffer midi;
    int sent = 0;
    for (int blockStart = 0; sent < hits; blockStart += player.blockSize())
    {
        midi.clear();
        for (; sent < hits && sent * hitSpacing < blockStart + player.blockSize(); ++sent)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), sent * hitSpacing - blockStart);
        player.process (midi);
    }
    midi.clear();
    for (int k = 0; k < hits; ++k)
        midi.addEvent (juce::MidiMessage::noteOff (1, 36), 0);
    player.process (midi);
}

/** The processor every case starts from: the four-band EQ, `poly`, the threshold. */
std::unique_ptr<Drumvex3AudioProcessor> makeProcessor (benchmark::State& state, double thresholdDb, int poly)
{
    auto processor = makeMonoToStereoProcessor();
    if (processor == nullptr)
    {
        state.SkipWithError ("mono in, stereo out refused");
        return nullptr;
    }
    setFourBandEq (*processor);
    processor->getTrigParams().setProperty (ids::thresholdmin, thresholdDb, nullptr);
    processor->getSamplerParams().setProperty (ids::poly, poly, nullptr);
    return processor;
}

/** The timed loop: one block per iteration; `beforeBlock` may pause the timing. */
template <typename BeforeBlock>
void runBlocks (benchmark::State& state, Drumvex3AudioProcessor& processor, TrackPlayer& player, BeforeBlock&& beforeBlock)
{
    juce::MidiBuffer none;
    double voiceSum = 0.0, hits = 0.0;
    auto fewestVoices = std::numeric_limits<int>::max();

    for (auto _ : state)
    {
        beforeBlock();
        const auto voices = voicesInUse (processor);
        voiceSum += voices;
        fewestVoices = std::min (fewestVoices, voices);
        player.process (none);
        hits += countHits (processor);
    }

    const auto samples = (double) state.iterations() * player.blockSize();
    state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices"] = benchmark::Counter (voiceSum, benchmark::Counter::kAvgIterations);
    state.counters["voices_min"] = fewestVoices;
    state.counters["hits_per_s"] = hits * rate / samples;
    const auto& kicks = kickTrack().hits;
    const auto trackSamples = (double) kickTrack().audio.getNumSamples();
    state.counters["kicks_per_s"] = (double) kicks.size() * rate / trackSamples;
    // Kicks that are not a fast repeat of the one before.
    int beats = 0;
    for (size_t i = 0; i < kicks.size(); ++i)
        beats += i == 0 || kicks[i].onset - kicks[i - 1].onset > (std::int64_t) (0.1 * rate) ? 1 : 0;
    state.counters["beats_per_s"] = beats * rate / trackSamples;
}

void processorHeldVoices (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto numVoices = (int) state.range (1);
    auto processor = makeProcessor (state, 20.0, 17);
    if (processor == nullptr)
        return;

    const auto hits = std::min (numVoices, maxRingingHits);
    if (numVoices > 0)
    {
        const auto layer = stereoSample (10.0);
        const auto layersPerHit = numVoices / hits;
        auto parent = juce::ValueTree();
        if (layersPerHit > 1)
        {
            parent = murl::createSampleGroup (murl::SoundGroup::stack);
            processor->getRootGrandchild (ids::sampler, ids::slist).appendChild (parent, nullptr);
        }
        for (int i = 0; i < layersPerHit; ++i)
            addSampleLayer (*processor, layer, parent);
        processor->getGenerator().rebuildSoundPool (false);
    }

    TrackPlayer player (*processor, blockSize);

    if (numVoices > 0)
    {
        startHeldVoices (*processor, player, hits);
        if (voicesInUse (*processor) != numVoices)
        {
            state.SkipWithError (("voices in use after the hits: " + std::to_string (voicesInUse (*processor))).c_str());
            return;
        }
    }

    runBlocks (state, *processor, player, [&]
    {
        if (voicesInUse (*processor) < numVoices)
        {
            state.PauseTiming();
            startHeldVoices (*processor, player, hits);
            state.ResumeTiming();
        }
    });
}

void processorDetectingKicks (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto processor = makeProcessor (state, -20.0, 8);
    if (processor == nullptr)
        return;

    addSampleLayer (*processor, stereoSample (4.0));
    processor->getGenerator().rebuildSoundPool (false);
    TrackPlayer player (*processor, blockSize);
    runBlocks (state, *processor, player, [] {});
}

void processorAnalysersShown (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto processor = makeProcessor (state, 20.0, 17);
    if (processor == nullptr)
        return;

    auto eqParams = processor->getEqParams();
    eqParams.setProperty (ids::visible, true, nullptr);
    eqParams.setProperty (ids::analyzerpreenabled, true, nullptr);
    eqParams.setProperty (ids::analyzerpostenabled, true, nullptr);
    processor->getParamsTree().setProperty (ids::editorsopen, 1, nullptr);

    TrackPlayer player (*processor, blockSize);
    runBlocks (state, *processor, player, [] {});
}

void plainBiquad (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto& track = kickTrack().audio;
    juce::dsp::IIR::Filter<float> filter (juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 150.0f));
    juce::AudioBuffer<float> block (1, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > track.getNumSamples())
            position = 0;
        block.copyFrom (0, 0, track, 0, position, blockSize);
        juce::dsp::AudioBlock<float> audio (block);
        filter.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position += blockSize;
    }

    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#if DRUMVEX3_BENCH_PEER
/** The peer's layer files: `count` WAV copies of the 4 s stereo sample the
    kick case plays, in the benchmark's throw-away home. */
juce::Array<juce::File> peerLayerFiles (int count)
{
    initialiseOnce();
    const auto folder = juce::File ("~").getChildFile ("peer-layers");
    folder.createDirectory();
    static const auto audio = stereoSample (4.0);
    juce::Array<juce::File> files;
    for (int k = 0; k < count; ++k)
    {
        const auto file = folder.getChildFile ("layer" + juce::String (k) + ".wav");
        if (! file.existsAsFile())
        {
            auto stream = file.createOutputStream();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
            if (writer == nullptr)
                return {};
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        files.add (file);
    }
    return files;
}

void peerTrigger (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto files = peerLayerFiles ((int) state.range (1));
    auto peer = bench_peer::PeerTrigger::create (rate, blockSize, juce::Decibels::decibelsToGain (-20.0f), files);
    if (peer == nullptr)
    {
        state.SkipWithError ("the peer could not be instantiated");
        return;
    }

    const auto& track = kickTrack().audio;
    juce::AudioBuffer<float> block (1, blockSize);
    int position = 0;
    const auto next = [&]
    {
        if (position + blockSize > track.getNumSamples())
            position = 0;
        block.copyFrom (0, 0, track, 0, position, blockSize);
        position += blockSize;
    };
    for (int done = 0; done < (int) rate; done += blockSize)
    {
        next();
        peer->process (block.getReadPointer (0), blockSize);
    }

    for (auto _ : state)
    {
        next();
        peer->process (block.getReadPointer (0), blockSize);
    }
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    // Ten more seconds, untimed, tell whether the layers sounded.
    int soundingBlocks = 0, blocks = 0;
    for (; blocks * blockSize < 10 * (int) rate; ++blocks)
    {
        next();
        peer->process (block.getReadPointer (0), blockSize);
        soundingBlocks += peer->outputDiffers (block.getReadPointer (0), blockSize) ? 1 : 0;
    }
    state.counters["sounding"] = (double) soundingBlocks / blocks;
}
#endif
} // namespace

BENCHMARK (processorHeldVoices)->ArgsProduct ({ { 64, 512 }, { 0, 1, 8, 32, 128 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (processorDetectingKicks)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (processorAnalysersShown)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (plainBiquad)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
#if DRUMVEX3_BENCH_PEER
BENCHMARK (peerTrigger)->ArgsProduct ({ { 64, 512 }, { 0, 1, 5 } })->Unit (benchmark::kMicrosecond);
#endif
