#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace murl
{
/** Standard allocator handing out 64-byte aligned memory (a cache line, and
    the widest SIMD load the signal code uses).

    It allocates through the aligned global operator new, so allocation-counting
    tests see it. Allocation failure throws std::bad_alloc; a size whose byte
    count overflows throws std::length_error.
*/
template <typename T, std::size_t Alignment = 64>
struct aligned_allocator
{
    static_assert (Alignment >= alignof (T) && (Alignment & (Alignment - 1)) == 0,
                   "alignment must be a power of two no smaller than the type's");

    using value_type = T;

    template <typename U>
    struct rebind { using other = aligned_allocator<U, Alignment>; };

    aligned_allocator() noexcept = default;
    template <typename U>
    aligned_allocator (const aligned_allocator<U, Alignment>&) noexcept {}

    [[nodiscard]] T* allocate (std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof (T))
            throw std::length_error ("aligned_allocator<T>::allocate() - Integer overflow.");
        return static_cast<T*> (::operator new (count * sizeof (T), std::align_val_t (Alignment)));
    }

    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t (Alignment)); }

    template <typename U>
    bool operator== (const aligned_allocator<U, Alignment>&) const noexcept { return true; }
};

/** A vector whose storage starts on a 64-byte boundary. */
template <typename T>
using AlignedVector = std::vector<T, aligned_allocator<T>>;
} // namespace murl
