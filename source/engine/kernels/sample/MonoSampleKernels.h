#pragma once

#include "engine/kernels/RenderKernelTable.h"

#include <cstdint>

namespace murl
{
/** The render-mode words of one-channel sample voices: 0x1 plus one of 0,
    0x400, 0x2000 (volume envelope on real time, on playback time, not run),
    one of 0, 0x80, 0x1080 (modulation envelope) and one of 0, 0x200, 0x300,
    0xb00 (note filter, with the filter envelope on real or playback time). */
inline constexpr std::int32_t monoSampleRenderWords[] = {
    0x1,    0x81,   0x201,  0x281,  0x301,  0x381,  0x401,  0x481,  0x601,  0x681,  0x701,  0x781,
    0xb01,  0xb81,  0xf01,  0xf81,  0x1081, 0x1281, 0x1381, 0x1481, 0x1681, 0x1781, 0x1b81, 0x1f81,
    0x2001, 0x2081, 0x2201, 0x2281, 0x2301, 0x2381, 0x2b01, 0x2b81, 0x3081, 0x3281, 0x3381, 0x3b81
};

/** The kernels of the words above, in the same order. */
RenderKernelFamily monoSampleRenderKernels() noexcept;
} // namespace murl
