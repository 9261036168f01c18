#pragma once

namespace murl
{
/** Hands the pages of freed heap blocks back to the operating system, so that
    they stop counting as the process's resident memory.

    Loading sample layers frees blocks of a few hundred kilobytes (a layer's
    WAV image once its decoded audio is kept instead, the copies a state load
    makes of it). glibc raises its threshold for serving blocks from mmap
    after the first large one is freed, so the later ones come from the heap;
    freed, they stay resident as holes until something reuses them, since
    glibc gives back by itself only the free space at the heap's top (a
    buffer prepared later in such a hole but never written then costs
    resident memory too). On glibc this calls malloc_trim; elsewhere it does
    nothing. Call it after such a load, never on the audio thread: it walks
    the allocator's free lists under their locks. */
void releaseFreedHeapMemory() noexcept;
} // namespace murl
