// Resident memory (RSS, from /proc/self/statm) that processor instances add
// to the process once built, prepared (48 kHz, blocks of 512, mono in and
// stereo out) and run for one second of the kick track, so that every buffer
// the audio side uses has been touched.
//
//   processorMemory/case:0  one default instance in a process that has
//       built none before: includes what the first instance sets up once per
//       process (JUCE's and the product's shared tables and singletons).
//   processorMemory/case:1  one default instance after another one has come
//       and gone: what each further instance costs.
//   processorMemory/case:2  one instance with 32 one-second stereo sample
//       layers (32-bit, stored in the state).
//   processorMemory/case:3  16 default instances alive at once.
//
// Counters in MiB: added (RSS after less RSS before) and per_instance. Run
// each case in its own process (--benchmark_filter=processorMemory/case:N/)
// for the figures: memory an earlier case freed can be reused by a later one.
// The timings mean nothing.

#include "BenchProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace
{
using namespace bench_processor;

enum Case
{
    firstInstance,
    defaultInstance,
    thirtyTwoLayers,
    sixteenInstances
};

double residentMiB()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return (double) resident * (double) ::sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** Prepares an instance and runs one second of the track through it. */
void prepareAndRun (Drumvex3AudioProcessor& processor)
{
    constexpr int blockSize = 512;
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer none;
    for (int start = 0; start < (int) rate; start += blockSize)
    {
        block.copyFrom (0, 0, kickTrack().audio, 0, start, blockSize);
        processor.processBlock (block, none);
    }
}

void processorMemory (benchmark::State& state)
{
    const auto which = (Case) state.range (0);
    initialiseOnce();
    kickTrack();
    const auto layerAudio = stereoSample (1.0);

    if (which != firstInstance)
        if (auto warmUp = makeMonoToStereoProcessor())
            prepareAndRun (*warmUp);

    for (auto _ : state)
    {
        ::malloc_trim (0);
        const auto before = residentMiB();

        std::vector<std::unique_ptr<Drumvex3AudioProcessor>> instances;
        for (int i = 0; i < (which == sixteenInstances ? 16 : 1); ++i)
        {
            auto processor = makeMonoToStereoProcessor();
            if (processor == nullptr)
            {
                state.SkipWithError ("mono in, stereo out refused");
                return;
            }
            if (which == thirtyTwoLayers)
            {
                for (int k = 0; k < 32; ++k)
                    addSampleLayer (*processor, layerAudio);
                processor->getGenerator().rebuildSoundPool (false);
            }
            prepareAndRun (*processor);
            instances.push_back (std::move (processor));
        }

        const auto added = residentMiB() - before;
        state.counters["added_MiB"] = added;
        state.counters["per_instance_MiB"] = added / (double) instances.size();
    }

    static constexpr const char* names[] = { "first instance", "default instance", "32 one-second stereo layers",
                                             "16 default instances" };
    state.SetLabel (names[which]);
}
} // namespace

BENCHMARK (processorMemory)
    ->ArgName ("case")
    ->DenseRange (firstInstance, sixteenInstances)
    ->Iterations (1);
