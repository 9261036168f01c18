/*
 * Checks that a zeroed block takes up memory only for the pages written to, and that a move hands
 * on the same address and size. The first test asks the kernel which pages are resident, before
 * and after a single write.
 */
#include "platform/ZeroedPages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
/** Which pages of the block are resident (mincore), one flag per page. */
std::vector<bool> residentPages (const murl::ZeroedPages& block)
{
    const auto pageSize = (std::size_t) ::sysconf (_SC_PAGESIZE);
    // One flag per page, with a partly used last page counted: 10,000 bytes in pages of 4096 need
    // (10,000 + 4095) / 4096 = 3.
    std::vector<unsigned char> flags ((block.size() + pageSize - 1) / pageSize);
    // An error gives an empty list, so the caller's check of the size fails instead of every page
    // passing as absent.
    if (::mincore (block.data(), block.size(), flags.data()) != 0)
        return {};
    std::vector<bool> resident;
    // Only the lowest bit of each flag is defined, so the others are masked out.
    for (const auto f : flags)
        resident.push_back ((f & 1) != 0);
    return resident;
}
} // namespace

TEST (ZeroedPages, ReadsZeroAndOnlyWrittenPagesBecomeResident)
{
    const auto pageSize = (std::size_t) ::sysconf (_SC_PAGESIZE);
    murl::ZeroedPages block (64 * pageSize);
    ASSERT_NE (block.data(), nullptr);
    ASSERT_EQ (block.size(), 64 * pageSize);

    auto resident = residentPages (block);
    ASSERT_EQ (resident.size(), 64u);
    for (size_t p = 0; p < resident.size(); ++p)
        EXPECT_FALSE (resident[p]) << "page " << p << " before any write";

    auto* bytes = static_cast<unsigned char*> (block.data());
    bytes[5 * pageSize + 17] = 0xab;

    // Asked before the loop below reads the block, because reading can bring pages in too.
    resident = residentPages (block);
    for (size_t p = 0; p < resident.size(); ++p)
        EXPECT_EQ (resident[p], p == 5) << "page " << p << " after writing into page 5";

    // Reading leaves every byte but the written one zero.
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < block.size(); ++i)
        nonZero += bytes[i] != 0 ? 1 : 0;
    EXPECT_EQ (nonZero, 1u);
}

TEST (ZeroedPages, MovesHandOverTheBlockAndEmptyOnesHoldNothing)
{
    murl::ZeroedPages none (0);
    EXPECT_EQ (none.data(), nullptr);
    EXPECT_EQ (none.size(), 0u);

    murl::ZeroedPages first (10000);
    auto* memory = first.data();
    // The last of the 10,000 bytes: it shows that the block is usable to its end and, after the
    // move, that the content came along.
    static_cast<char*> (memory)[9999] = 7;

    murl::ZeroedPages second (std::move (first));
    EXPECT_EQ (first.data(), nullptr);
    EXPECT_EQ (second.data(), memory);
    EXPECT_EQ (static_cast<char*> (second.data())[9999], 7);

    murl::ZeroedPages third (100);
    third = std::move (second); // frees third's own block
    // Size and address travel together: third goes from 100 bytes to 10,000, and second is left
    // with 0.
    EXPECT_EQ (third.data(), memory);
    EXPECT_EQ (third.size(), 10000u);
    EXPECT_EQ (second.size(), 0u);
}
