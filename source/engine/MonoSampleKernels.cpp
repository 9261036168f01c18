/*
 * Hands out the kernel table for monoSampleRenderWords, built at compile time.
 */
#include "engine/MonoSampleKernels.h"

#include "engine/GeneratorVoiceRender.h"

namespace murl
{
RenderKernelFamily monoSampleRenderKernels() noexcept
{
    static constexpr auto table = makeRenderKernelTable<monoSampleRenderWords>();
    return table;
}
} // namespace murl
