#include "engine/voice/RenderDispatcher.h"

#include "engine/voice/GeneratorVoice.h"
#include "engine/kernels/liveinput/LiveInputRenderKernels.h"
#include "engine/kernels/sample/MonoSampleKernels.h"
#include "engine/kernels/sample/StereoSampleKernels.h"
#include "engine/kernels/synth/SynthRenderKernels.h"
#include "engine/voice/VoiceRenderContext.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace murl
{
namespace
{
    /** Every family's kernels, sorted by word, for one lookup per voice and
        span. Built at load time from the families' constant tables. */
    class KernelIndex
    {
    public:
        KernelIndex() noexcept
        {
            // A new family of kernels adds its table here.
            for (const auto family : { monoSampleRenderKernels(), stereoSampleRenderKernels(), synthRenderKernels(),
                                       liveInputRenderKernels() })
                for (const auto& entry : family)
                    add (entry);

            std::sort (entries.begin(), entries.begin() + count,
                       [] (const RenderKernelEntry& a, const RenderKernelEntry& b) { return a.word < b.word; });
        }

        RenderKernel find (std::int32_t word) const noexcept
        {
            const auto end = entries.begin() + count;
            const auto found = std::lower_bound (entries.begin(), end, word,
                                                 [] (const RenderKernelEntry& e, std::int32_t w) { return e.word < w; });
            return found != end && found->word == word ? found->kernel : nullptr;
        }

    private:
        void add (const RenderKernelEntry& entry) noexcept
        {
            jassert (count < (int) entries.size());
            if (count < (int) entries.size())
                entries[(size_t) count++] = entry;
        }

        // Room for every word of every family (130 today); a test checks that
        // each family's every word is found.
        std::array<RenderKernelEntry, 256> entries {};
        int count = 0;
    };

    const KernelIndex kernelIndex;

    /** Multiplies the span by the kill-fade gain, sample by sample; the voice
        is finished once the gain has fallen below its floor. */
    void applyKillFade (GeneratorVoice& voice, VoiceRenderContext& context, int numSamples) noexcept
    {
        auto* left = context.voiceLeft.data();
        auto* right = context.voiceRight.data();
        auto gain = voice.killFadeGain;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = (float) gain;
            left[i] *= g;
            right[i] *= g;
            gain *= voice.killFadeFactor;
        }

        if (gain >= voice.killFadeFloor)
        {
            voice.killFadeGain = gain;
        }
        else
        {
            voice.finished = true;
            voice.killFadeGain = 0.0;
        }
    }

    /** The pool dropped the voice's sound and wants its voices stopped. */
    bool soundWithdrawn (const GeneratorVoice& voice) noexcept
    {
        return voice.sound != nullptr && voice.sound->removedFromPool.load (std::memory_order_acquire)
            && voice.sound->stopVoicesOnRemoval.load (std::memory_order_acquire);
    }
} // namespace

RenderKernel findRenderKernel (std::int32_t word) noexcept
{
    return kernelIndex.find (word);
}

void renderVoices (std::vector<GeneratorVoice*>& activeVoices, std::vector<GeneratorVoice*>& freeVoices,
                   int blockOffset, int numSamples, double streamTime, VoiceRenderContext& context) noexcept
{
    size_t slot = 0;

    while (slot < activeVoices.size())
    {
        auto& voice = *activeVoices[slot];

        if (const auto kernel = kernelIndex.find (voice.renderMode))
        {
            kernel (voice, numSamples, context, streamTime);
        }
        else
        {
            juce::FloatVectorOperations::clear (context.voiceLeft.data(), numSamples);
            juce::FloatVectorOperations::clear (context.voiceRight.data(), numSamples);
            voice.finished = true;
        }

        if (voice.killFadeGain != 0.0)
            applyKillFade (voice, context, numSamples);
        else if (soundWithdrawn (voice))
            voice.killFadeGain = 1.0; // heard in full now, fading from the next span

        if (voice.finished)
            voice.releaseSound();

        context.addVoiceOutput (blockOffset, voice.startDelay, numSamples);

        if (voice.sound == nullptr)
        {
            activeVoices[slot] = activeVoices.back();
            activeVoices.pop_back();
            freeVoices.push_back (&voice);
        }
        else
        {
            ++slot;
        }
    }
}
} // namespace murl
