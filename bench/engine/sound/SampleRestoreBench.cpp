// What a host waits for when it restores a session: the sample pool loading
// 32 stereo layers of 1 s at 48 kHz, 24-bit, either embedded in the state as
// WAV images or referenced as files, beside JUCE's own WAV reader decoding the
// same data into a new buffer per layer (the least a restore can cost).
//
// Each restore starts from a fresh copy of the saved sample list (copying the
// tree is not timed) and loads every layer as the pool rebuild does: decode
// into the padded audio, layer completion with defaults, peak and transient
// search.
//
// Both sides decode into memory the process already holds: the allocator is
// told to keep what is freed (no mapping of its own per buffer, no trimming).
// Otherwise each side pays for fresh pages or not depending on what ran
// before it in the process (on a virtual machine a fresh page can cost more
// than decoding into it), and either figure can change tenfold with the
// benchmark filter. This setting stays for the rest of the process.
//
// Counters:
//   per_layer   time per layer (the restore time / 32)

#include "engine/sound/SamplePoolManager.h"
#include "state/Identifiers.h"
#include "state/ranges/ParameterRange.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>

namespace
{
namespace ids = murl::ids;
constexpr int numLayers = 32;
constexpr int frames = 48000;

juce::MemoryBlock makeImage (int seed)
{
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (ch, i, 0.8f * std::exp (-0.0002f * (float) i) * (random.nextFloat() * 2.0f - 1.0f));
    juce::MemoryBlock image;
    murl::writeWavToMemory (audio, 24, 48000.0, image);
    return image;
}

// The saved layers, as images and as files.
struct SavedSession
{
    SavedSession()
    {
        for (int i = 0; i < numLayers; ++i)
        {
            // Each image in a block of its own size, wherever the encoder grew it.
            const auto made = makeImage (i);
            images.emplace_back (made.getData(), made.getSize());
            const auto file = scratch.folder.getChildFile ("layer" + juce::String (i) + ".wav");
            file.replaceWithData (images.back().getData(), images.back().getSize());
            files.push_back (file);

            juce::ValueTree embeddedLayer (ids::sample);
            embeddedLayer.setProperty (ids::filepath, file.getFullPathName(), nullptr);
            embeddedLayer.setProperty (ids::storloc, 0, nullptr);
            embeddedLayer.setProperty (ids::data, images.back(), nullptr);
            embedded.appendChild (embeddedLayer, nullptr);

            juce::ValueTree fileLayer (ids::sample);
            fileLayer.setProperty (ids::filepath, file.getFullPathName(), nullptr);
            fileLayer.setProperty (ids::storloc, 1, nullptr);
            referenced.appendChild (fileLayer, nullptr);
        }
    }

    drumvex3::test::TemporaryFolder scratch { "restore-bench" };
    std::vector<juce::MemoryBlock> images;
    std::vector<juce::File> files;
    juce::ValueTree embedded { ids::slist }, referenced { ids::slist };
};

void keepFreedMemoryInTheProcess()
{
    ::mallopt (M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt (M_TRIM_THRESHOLD, 256 << 20);
}

SavedSession& session()
{
    keepFreedMemoryInTheProcess(); // before the images are made: both sides read them
    static SavedSession saved;
    return saved;
}

// A restored session: the tree, its undo history and the pool, torn down in
// that order (the pool first, as a processor does).
struct RestoredSession
{
    explicit RestoredSession (const juce::ValueTree& savedList) : list (savedList.createCopy())
    {
        root.appendChild (sampler, nullptr);
        sampler.appendChild (list, nullptr);
        pool.initialise (sampler, &undo, range);
    }

    juce::ValueTree root { ids::plugindata }, sampler { ids::sampler }, list;
    juce::UndoManager undo;
    murl::ParameterRange range { 0.0f, 1.0f, {} };
    SamplePoolManager pool;
};

void restore (benchmark::State& state, const juce::ValueTree& savedList)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto restored = std::make_unique<RestoredSession> (savedList);
        state.ResumeTiming();

        for (auto layer : restored->list)
            restored->pool.loadSample (layer);
        benchmark::DoNotOptimize (restored->pool.getNumSounds());

        // The layers' audio lives in the tree and the pool: freed untimed, as
        // the reader's buffers are.
        state.PauseTiming();
        restored.reset();
        state.ResumeTiming();
    }
    state.counters["per_layer"] = benchmark::Counter ((double) numLayers,
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void readWithJuce (benchmark::State& state, bool fromFiles)
{
    const auto& saved = session(); // made before the timing
    juce::WavAudioFormat wav;
    for (auto _ : state)
    {
        // A restore keeps every layer's audio: one new buffer per layer, freed untimed.
        auto kept = std::make_unique<std::vector<juce::AudioBuffer<float>>> ((size_t) numLayers);
        for (int i = 0; i < numLayers; ++i)
        {
            auto& audio = (*kept)[(size_t) i];
            juce::InputStream* stream = nullptr;
            if (fromFiles)
            {
                juce::MemoryBlock data;
                saved.files[(size_t) i].loadFileAsData (data);
                stream = new juce::MemoryInputStream (std::move (data));
            }
            else
            {
                stream = new juce::MemoryInputStream (saved.images[(size_t) i], false);
            }
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream, true));
            audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (audio.getArrayOfWritePointers(), audio.getNumChannels(), 0, audio.getNumSamples());
            benchmark::DoNotOptimize (audio.getReadPointer (0));
        }
        state.PauseTiming();
        kept.reset();
        state.ResumeTiming();
    }
    state.counters["per_layer"] = benchmark::Counter ((double) numLayers,
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

static void SampleRestore_Embedded (benchmark::State& state) { restore (state, session().embedded); }
static void SampleRestore_Files (benchmark::State& state) { restore (state, session().referenced); }
static void JuceWavReader_Images (benchmark::State& state) { readWithJuce (state, false); }
static void JuceWavReader_Files (benchmark::State& state) { readWithJuce (state, true); }

BENCHMARK (SampleRestore_Embedded)->Unit (benchmark::kMillisecond);
BENCHMARK (SampleRestore_Files)->Unit (benchmark::kMillisecond);
BENCHMARK (JuceWavReader_Images)->Unit (benchmark::kMillisecond);
BENCHMARK (JuceWavReader_Files)->Unit (benchmark::kMillisecond);
