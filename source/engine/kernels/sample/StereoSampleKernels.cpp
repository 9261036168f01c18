/*
 * Builds the kernel table for two-channel sample words at compile time, in word order.
 */
#include "engine/kernels/sample/StereoSampleKernels.h"

#include "engine/kernels/GeneratorVoiceRender.h"

namespace murl
{
RenderKernelFamily stereoSampleRenderKernels() noexcept
{
    static constexpr auto table = makeRenderKernelTable<stereoSampleRenderWords>();
    return table;
}
} // namespace murl
