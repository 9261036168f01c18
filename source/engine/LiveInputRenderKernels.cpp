/*
 * Implements GeneratorVoice::render by forwarding to renderLiveInputVoice with the same mode word,
 * and hands out the kernel table made for liveInputRenderWords.
 */
#include "engine/LiveInputRenderKernels.h"

#include "engine/GeneratorVoiceRender.h"
#include "engine/LiveInputRenderKernel.h"

namespace murl
{
template <std::int32_t Mode>
void GeneratorVoice::render (int numSamples, VoiceRenderContext& context, double streamTime) noexcept
{
    renderLiveInputVoice<Mode> (*this, numSamples, context, streamTime);
}

RenderKernelFamily liveInputRenderKernels() noexcept
{
    static constexpr auto table = makeRenderKernelTable<liveInputRenderWords, true>();
    return table;
}
} // namespace murl
