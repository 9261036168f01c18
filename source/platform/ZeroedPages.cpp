/*
 * Maps private pages straight from the operating system and passes their ownership on by moves,
 * with a null block and size 0 as the empty state.
 */
#include "platform/ZeroedPages.h"

#include <juce_core/juce_core.h>

#include <new>
#include <utility>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <sys/mman.h>
#endif

namespace murl
{
ZeroedPages::ZeroedPages (std::size_t numBytes)
{
    // mmap refuses a length of 0, which would otherwise end in bad_alloc.
    if (numBytes == 0)
        return;

#if JUCE_WINDOWS
    block = VirtualAlloc (nullptr, numBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    block = ::mmap (nullptr, numBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FAILED is not null, so it is converted for the shared check below.
    if (block == MAP_FAILED)
        block = nullptr;
#endif

    if (block == nullptr)
        throw std::bad_alloc();

    bytes = numBytes;
}

ZeroedPages::~ZeroedPages()
{
    release();
}

ZeroedPages::ZeroedPages (ZeroedPages&& other) noexcept
    : block (std::exchange (other.block, nullptr)), bytes (std::exchange (other.bytes, 0))
{
}

ZeroedPages& ZeroedPages::operator= (ZeroedPages&& other) noexcept
{
    // Without this test a self-move would free the block it should keep.
    if (this != &other)
    {
        release();
        block = std::exchange (other.block, nullptr);
        bytes = std::exchange (other.bytes, 0);
    }
    return *this;
}

void ZeroedPages::release() noexcept
{
    if (block == nullptr)
        return;

#if JUCE_WINDOWS
    // MEM_RELEASE demands size 0 and frees the whole reservation.
    VirtualFree (block, 0, MEM_RELEASE);
#else
    ::munmap (block, bytes);
#endif
    block = nullptr;
    bytes = 0;
}
} // namespace murl
