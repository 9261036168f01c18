#pragma once

#include "engine/kernels/RenderKernelTable.h"

#include <cstdint>

namespace murl
{
/** The render-mode words of live-input voices: 0x40000 with any of 0x4 (two
    input channels), 0x80, 0x100 and 0x200. Note start never pairs 0x100 with
    a missing 0x200; a kernel for such a word still runs the filter envelope
    and its routes, without a filter. */
inline constexpr std::int32_t liveInputRenderWords[] = {
    0x40000, 0x40200, 0x40080, 0x40280, 0x40100, 0x40300, 0x40180, 0x40380,
    0x40004, 0x40204, 0x40084, 0x40284, 0x40104, 0x40304, 0x40184, 0x40384
};

/** The kernels of those words, in the same order. */
RenderKernelFamily liveInputRenderKernels() noexcept;
} // namespace murl
