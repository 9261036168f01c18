/*
 * Builds the kernel table of two-channel sample voices at compile time and returns it.
 */
#include "engine/StereoSampleKernels.h"

#include "engine/GeneratorVoiceRender.h"

namespace murl
{
RenderKernelFamily stereoSampleRenderKernels() noexcept
{
    static constexpr auto table = makeRenderKernelTable<stereoSampleRenderWords>();
    return table;
}
} // namespace murl
