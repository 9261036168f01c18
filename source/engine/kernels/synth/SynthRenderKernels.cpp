#include "engine/kernels/synth/SynthRenderKernels.h"

#include "engine/kernels/GeneratorVoiceRender.h"
#include "engine/kernels/synth/SynthKernelFrame.h"

namespace murl
{
// The oscillator and noise words' instances of GeneratorVoice::render run the
// synth frame instead of the sample body. (A table word without one of these
// would instantiate the sample body, whose static assertion stops the build.)
#define DRUMVEX3_SYNTH_KERNEL(word)                                                                          \
    template <>                                                                                              \
    void GeneratorVoice::render<word> (int numSamples, VoiceRenderContext& context) noexcept                 \
    {                                                                                                        \
        renderSynthVoice<word> (*this, numSamples, context);                                                 \
    }
#define DRUMVEX3_SYNTH_KERNELS(base)                                                                         \
    DRUMVEX3_SYNTH_KERNEL (base)                                                                             \
    DRUMVEX3_SYNTH_KERNEL (base | 0x80)                                                                      \
    DRUMVEX3_SYNTH_KERNEL (base | 0x200)                                                                     \
    DRUMVEX3_SYNTH_KERNEL (base | 0x280)                                                                     \
    DRUMVEX3_SYNTH_KERNEL (base | 0x300)                                                                     \
    DRUMVEX3_SYNTH_KERNEL (base | 0x380)

DRUMVEX3_SYNTH_KERNELS (0x4002)  // sine
DRUMVEX3_SYNTH_KERNELS (0x8002)  // triangle
DRUMVEX3_SYNTH_KERNELS (0x10002) // square
DRUMVEX3_SYNTH_KERNELS (0x20002) // ramp
DRUMVEX3_SYNTH_KERNELS (0x1a)    // pink noise
DRUMVEX3_SYNTH_KERNELS (0x2a)    // white noise
DRUMVEX3_SYNTH_KERNELS (0x4a)    // brown noise

#undef DRUMVEX3_SYNTH_KERNELS
#undef DRUMVEX3_SYNTH_KERNEL

RenderKernelFamily synthRenderKernels() noexcept
{
    static constexpr auto table = makeRenderKernelTable<synthRenderWords>();
    return table;
}
} // namespace murl
