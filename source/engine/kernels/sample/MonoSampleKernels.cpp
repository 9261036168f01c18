/*
 * Turns the one-channel sample words into a kernel table fixed at compile time, in list order.
 */
#include "engine/kernels/sample/MonoSampleKernels.h"

#include "engine/kernels/GeneratorVoiceRender.h"

namespace murl
{
RenderKernelFamily monoSampleRenderKernels() noexcept
{
    static constexpr auto table = makeRenderKernelTable<monoSampleRenderWords>();
    return table;
}
} // namespace murl
