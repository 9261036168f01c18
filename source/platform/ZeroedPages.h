#pragma once

#include <cstddef>

namespace murl
{
/** A block of memory taken straight from the operating system as fresh pages
    that read as zero. A page uses physical memory only once something is
    written to it, so a buffer that may never be used (a voice's comb delay
    line, say) costs address space, not resident memory, until it is.

    Allocation failure throws std::bad_alloc. Allocate and free off the audio
    thread; reading and writing the block is safe anywhere.
*/
class ZeroedPages
{
public:
    ZeroedPages() noexcept = default;

    /** At least `bytes` bytes of zeroes (none for 0). */
    explicit ZeroedPages (std::size_t bytes);

    ~ZeroedPages();

    ZeroedPages (ZeroedPages&& other) noexcept;
    ZeroedPages& operator= (ZeroedPages&& other) noexcept;
    ZeroedPages (const ZeroedPages&) = delete;
    ZeroedPages& operator= (const ZeroedPages&) = delete;

    void* data() const noexcept { return block; }
    std::size_t size() const noexcept { return bytes; }

private:
    void release() noexcept;

    void* block = nullptr;
    std::size_t bytes = 0;
};
} // namespace murl
