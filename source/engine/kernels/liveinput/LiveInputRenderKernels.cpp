/*
 * Binds the live-input words to GeneratorVoice::render instances, whose body here forwards to the
 * shared live-input frame.
 */
#include "engine/kernels/liveinput/LiveInputRenderKernels.h"

#include "engine/kernels/GeneratorVoiceRender.h"
#include "engine/kernels/liveinput/LiveInputKernelFrame.h"

namespace murl
{
template <std::int32_t Mode>
void GeneratorVoice::render (int numSamples, VoiceRenderContext& context, double streamTime) noexcept
{
    renderLiveInputVoice<Mode> (*this, numSamples, context, streamTime);
}

RenderKernelFamily liveInputRenderKernels() noexcept
{
    // Constant-initialised, so even the first call runs no guarded static set-up.
    static constexpr auto table = makeRenderKernelTable<liveInputRenderWords, true>();
    return table;
}
} // namespace murl
