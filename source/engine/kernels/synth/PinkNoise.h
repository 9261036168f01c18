#pragma once

#include <atomic>
#include <cstdint>

namespace murl
{
/** Counts the pink-noise sources constructed in this process; a new source's
    register starts at PinkNoise::firstSeed plus the count before it. */
inline std::atomic<std::int32_t> pinkNoiseInstanceCount { 0 };

/** Deterministic, cheap pink (1/f) noise for the pink-noise synth layers.

    A 32-bit Galois shift register supplies one random bit per sample; twelve
    octave-spaced random bits are refreshed at rates that halve from octave to
    octave and integrated into an accumulator (on its float bit pattern, so no
    float multiplication is needed); two 64-entry tables add a correction from
    the register's twelve newest bits. Samples are made sixteen at a time.

    Every voice owns one source, which runs on across notes for the life of
    the voice. Output is centred on 0 with an RMS level of about 0.19.

    Threads: construction wherever voices are built; nextSample() only on the
    audio thread that renders the owning voice.
*/
class PinkNoise
{
public:
    /** The register of the first source of the process. */
    static constexpr std::uint32_t firstSeed = 0x5EED41F5u;

    /** A source whose register continues the process-wide sequence
        (firstSeed + pinkNoiseInstanceCount, which it then raises by 1). */
    PinkNoise() noexcept;

    /** A source with the given register, not counted: for reproducible runs. */
    explicit PinkNoise (std::uint32_t initialRegister) noexcept;

    /** The next sample (about -0.9 .. 0.9). */
    float nextSample() noexcept
    {
        if (readIndex >= blockSize)
        {
            computeBlock();
            readIndex = 0;
        }

        return outputBlock[readIndex++];
    }

private:
    static constexpr int blockSize = 16;

    void computeBlock() noexcept;

    float outputBlock[blockSize] {};
    std::int32_t readIndex = blockSize;
    std::uint32_t shiftRegister;
    std::uint32_t incrementBits = 0x4CCCC;
    std::uint32_t decrementBits = 0x4CCCC;
    float accumulator = 3.0f;
    std::uint8_t blockCounter = 0;
};
} // namespace murl
