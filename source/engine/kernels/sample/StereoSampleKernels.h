#pragma once

#include "engine/kernels/sample/MonoSampleKernels.h"
#include "engine/kernels/RenderKernelTable.h"
#include "engine/voice/RenderMode.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace murl
{
/** The render-mode words of two-channel sample voices: the one-channel words
    (monoSampleRenderWords) with the two-channel bit 0x4, in the same order.
    Channel 0 of the sample plays left, channel 1 right; further channels are
    not played. */
inline constexpr auto stereoSampleRenderWords = []
{
    std::array<std::int32_t, std::size (monoSampleRenderWords)> words {};
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = monoSampleRenderWords[i] | RenderMode::twoChannels;
    return words;
}();

/** The kernels of the words above, in the same order. */
RenderKernelFamily stereoSampleRenderKernels() noexcept;
} // namespace murl
