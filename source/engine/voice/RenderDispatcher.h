#pragma once

#include "engine/kernels/RenderKernelTable.h"

#include <cstdint>
#include <vector>

namespace murl
{
class GeneratorVoice;
class VoiceRenderContext;

/** Renders one span of the current sub-block for a list of voices.

    For each voice, in list order: runs the kernel of its render-mode word (a
    word without a kernel renders silence and finishes the voice); applies the
    kill fade (a voice whose fade fell below its floor is finished; a voice
    whose sound left the pool with its voices to be stopped starts its fade
    with its next span); releases the sound of a finished voice through the
    voice (the sound pool's retire queue, so no sound is destroyed here); adds
    the span into the workspace's accumulation rings at blockOffset plus the
    voice's start delay; and moves a voice without a sound from the list to
    `freeVoices`, the list's last voice taking its slot.

    Audio thread. Allocates nothing while `freeVoices` stays within its
    reserved room.

    @param activeVoices  the voices to render; retired voices leave it
    @param freeVoices    the free pool; retired voices are appended
    @param blockOffset   samples: the span's first sample within the sub-block
    @param numSamples    length of the span (at most the workspace's block capacity)
    @param streamTime    seconds: stream time of the span's first sample
    @param context       the generator's render workspace
*/
void renderVoices (std::vector<GeneratorVoice*>& activeVoices, std::vector<GeneratorVoice*>& freeVoices,
                   int blockOffset, int numSamples, double streamTime, VoiceRenderContext& context) noexcept;

/** The kernel of a render-mode word, or null when no family renders it. Any thread. */
RenderKernel findRenderKernel (std::int32_t word) noexcept;
} // namespace murl
