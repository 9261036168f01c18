#include "platform/FreedMemory.h"
#include "support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
/** Resident pages among the whole pages inside [start, start + bytes). */
std::size_t residentWholePages (const void* start, std::size_t bytes, std::size_t& wholePages)
{
    const auto pageSize = (std::uintptr_t) ::sysconf (_SC_PAGESIZE);
    const auto first = ((std::uintptr_t) start + pageSize - 1) / pageSize * pageSize;
    const auto end = ((std::uintptr_t) start + bytes) / pageSize * pageSize;
    wholePages = end > first ? (std::size_t) ((end - first) / pageSize) : 0;
    std::vector<unsigned char> flags (wholePages);
    if (wholePages == 0 || ::mincore ((void*) first, end - first, flags.data()) != 0)
        return 0;
    std::size_t resident = 0;
    for (const auto f : flags)
        resident += (f & 1) != 0 ? 1 : 0;
    return resident;
}
} // namespace

// A hole freed in the middle of the heap stays resident until the pages are
// handed back; the release must leave live blocks on either side intact.
TEST (FreedMemory, FreedHeapHoleStopsBeingResidentAndLiveBlocksKeepTheirBytes)
{
#if ! defined(__GLIBC__) || DRUMVEX3_SANITIZER_ALLOCATOR
    GTEST_SKIP() << "only glibc's own heap keeps freed holes resident (the sanitizers bring their own allocators)";
#else
    // Blocks below glibc's initial mmap threshold (128 KiB) come from the heap,
    // one after the other; a live block before and after the run keeps the
    // freed run a hole in the middle, which free() never hands back itself.
    constexpr std::size_t blockBytes = 64 * 1024, numBlocks = 32;
    auto* before = static_cast<unsigned char*> (std::malloc (blockBytes));
    std::vector<unsigned char*> run;
    for (std::size_t i = 0; i < numBlocks; ++i)
        run.push_back (static_cast<unsigned char*> (std::malloc (blockBytes)));
    auto* after = static_cast<unsigned char*> (std::malloc (blockBytes));
    ASSERT_NE (before, nullptr);
    ASSERT_NE (after, nullptr);
    std::memset (before, 0x5a, blockBytes);
    std::memset (after, 0xa5, blockBytes);

    for (auto* block : run)
    {
        ASSERT_NE (block, nullptr);
        std::memset (block, 1, blockBytes);
    }
    auto* lowest = run.front();
    for (auto* block : run)
        lowest = block < lowest ? block : lowest;
    ASSERT_TRUE (lowest > before && lowest + numBlocks * blockBytes <= after) << "the run is not one stretch of the heap";

    for (auto* block : run)
        std::free (block);

    // Most of the hole: glibc writes its free-list links into the first page.
    const auto* holeStart = lowest + 4096;
    const auto holeBytes = numBlocks * blockBytes - 2 * 4096;
    std::size_t wholePages = 0;
    const auto residentBefore = residentWholePages (holeStart, holeBytes, wholePages);
    ASSERT_GT (wholePages, 400u);
    EXPECT_GT (residentBefore, wholePages * 9 / 10) << "the freed hole should still be resident";

    murl::releaseFreedHeapMemory();

    EXPECT_LT (residentWholePages (holeStart, holeBytes, wholePages), wholePages / 10);
    for (std::size_t i = 0; i < blockBytes; ++i)
    {
        ASSERT_EQ (before[i], 0x5a) << "byte " << i << " of the block before the hole";
        ASSERT_EQ (after[i], 0xa5) << "byte " << i << " of the block after the hole";
    }
    std::free (before);
    std::free (after);
#endif
}
