#pragma once

#include <cstdint>
#include <span>

namespace murl
{
class GeneratorVoice;
class VoiceRenderContext;

/** One compiled render kernel: renders the next numSamples samples of a voice
    into the workspace's voiceLeft / voiceRight. streamTime (seconds of the
    span's first sample) is read only by the live-input kernels. Audio thread. */
using RenderKernel = void (*) (GeneratorVoice& voice, int numSamples, VoiceRenderContext& context,
                               double streamTime) noexcept;

/** A render-mode word and the kernel instance specialised for it. */
struct RenderKernelEntry
{
    std::int32_t word;
    RenderKernel kernel;
};

/** Each family of kernels (mono samples, stereo samples, oscillators and
    noise, live input) keeps its words in a constexpr table in its own header
    and instantiates one kernel per word in its own source file
    (makeRenderKernelTable in GeneratorVoiceRender.h); the dispatcher looks a
    voice's word up among the families' tables. */
using RenderKernelFamily = std::span<const RenderKernelEntry>;
} // namespace murl
