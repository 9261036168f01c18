#pragma once

#include "engine/RenderKernelTable.h"

#include <cstdint>

namespace murl
{
/** The render-mode words of two-channel sample voices: 0x5 plus one of 0,
    0x400, 0x2000 (volume envelope on real time, on playback time, not run),
    one of 0, 0x80, 0x1080 (modulation envelope) and one of 0, 0x200, 0x300,
    0xb00 (note filter, with the filter envelope on real or playback time).
    Channel 0 of the sample plays left, channel 1 right; further channels are
    not played. */
inline constexpr std::int32_t stereoSampleRenderWords[] = {
    0x5,    0x85,   0x205,  0x285,  0x305,  0x385,  0x405,  0x485,  0x605,  0x685,  0x705,  0x785,
    0xb05,  0xb85,  0xf05,  0xf85,  0x1085, 0x1285, 0x1385, 0x1485, 0x1685, 0x1785, 0x1b85, 0x1f85,
    0x2005, 0x2085, 0x2205, 0x2285, 0x2305, 0x2385, 0x2b05, 0x2b85, 0x3085, 0x3285, 0x3385, 0x3b85
};

/** The kernels of the words above, in the same order. */
RenderKernelFamily stereoSampleRenderKernels() noexcept;
} // namespace murl
