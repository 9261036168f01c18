#pragma once

#include "platform/AlignedAllocator.h"

#include <juce_core/juce_core.h>

namespace murl
{
/** A complex spectrum held as two separate float arrays, real parts and
    imaginary parts, each starting on a 64-byte boundary so that both can be
    walked four (or more) floats at a time.

    Shrinking and growing within the capacity never reallocates, so a buffer
    reserved in advance can change its length on the audio thread.
*/
class SplitComplexBuffer
{
public:
    /** A buffer of numEntries zeroed entries; -1 (or any negative count) makes an empty one. */
    explicit SplitComplexBuffer (int numEntries = -1) { resize (numEntries); }

    /** Sets the number of entries. Allocates (message thread) only when the
        count exceeds the capacity; entries kept keep their values, new ones are 0. */
    void resize (int numEntries)
    {
        const auto n = (size_t) juce::jmax (0, numEntries);
        real.resize (n);
        imag.resize (n);
    }

    /** Makes room for numEntries entries without changing the length. Allocates. */
    void reserve (int numEntries)
    {
        const auto n = (size_t) juce::jmax (0, numEntries);
        real.reserve (n);
        imag.reserve (n);
    }

    int size() const noexcept { return (int) real.size(); }
    int capacity() const noexcept { return (int) juce::jmin (real.capacity(), imag.capacity()); }

    float* getReal() noexcept { return real.data(); }
    float* getImag() noexcept { return imag.data(); }
    const float* getReal() const noexcept { return real.data(); }
    const float* getImag() const noexcept { return imag.data(); }

private:
    AlignedVector<float> real, imag;

    JUCE_LEAK_DETECTOR (SplitComplexBuffer)
};
} // namespace murl
