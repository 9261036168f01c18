#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace bench_peer
{
/** LSP Plugins' Trigger (mono), the open-source plug-in a user might pick
    instead of Drumvex3, hosted through lilv so that the benchmarks can run
    it on the same track and blocks as the product.

    Settings (the plug-in's own defaults unless named): detection mode RMS,
    reactivity 20 ms, detect time 5 ms, side-chain filters off, dry 1, wet 1,
    detect level (threshold) given by the case; sample layers given as WAV
    files are loaded into instruments 0, 1, ... with the plug-in's default
    velocity ranges (100 %, 87.5 %, ...). The plug-in's loader runs through
    an LV2 worker that this host drains on the calling thread after each
    block (the timed blocks find no work once the files are loaded). */
class PeerTrigger
{
public:
    /** True when lilv finds the peer's LV2 bundle. */
    static bool isAvailable();

    /** An instance at `sampleRate` for blocks of up to `maxBlockSize`, its
        detect level `thresholdGain` (linear) and `layerFiles` loaded.
        Returns null when the plug-in cannot be instantiated. */
    static std::unique_ptr<PeerTrigger> create (double sampleRate, int maxBlockSize, float thresholdGain,
                                                const juce::Array<juce::File>& layerFiles);

    ~PeerTrigger();

    /** Runs one block of `numSamples` from `input`; the output stays inside. */
    void process (const float* input, int numSamples) noexcept;

    /** True when the last block's output is not its input alone, i.e. a
        sample layer sounds (dry and wet are both at unity). */
    bool outputDiffers (const float* input, int numSamples) const noexcept;

private:
    struct Impl;
    explicit PeerTrigger (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};
} // namespace bench_peer
