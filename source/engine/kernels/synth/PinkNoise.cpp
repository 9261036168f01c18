#include "engine/kernels/synth/PinkNoise.h"

#include <array>
#include <bit>

namespace murl
{
namespace
{
constexpr std::uint32_t feedbackTaps = 0x46000001u; // bits 0, 25, 26 and 30

// Octave bit refreshed on the first sample of a block, by block number: bit 14
// on every second block, bit 13 on every fourth ... bit 7 on every 256th, and
// none on block 0.
constexpr auto pinkBlockMask = [] {
    std::array<std::uint32_t, 256> table {};
    for (int i = 1; i < 256; ++i)
        table[(size_t) i] = 0x4000u >> std::countr_zero ((unsigned) i);
    return table;
}();

// The signed sum of the weights over the six index bits, formed in double
// precision and rounded to single precision once.
constexpr std::array<float, 64> makeFir (double offset, const double (&weights)[6])
{
    std::array<float, 64> table {};
    for (int i = 0; i < 64; ++i)
    {
        auto sum = offset;
        for (int bit = 0; bit < 6; ++bit)
            sum += (i >> bit) & 1 ? weights[bit] : -weights[bit];
        table[(size_t) i] = (float) sum;
    }
    return table;
}

constexpr double lowWeights[6] { 0.07441038, 0.01016125, 0.0001379848, 0.001592189, -0.00009512901, 0.0004576147 };
constexpr double highWeights[6] { 0.000110875, 0.0002830625, -0.0000975625, 0.0000485, -0.000030375, 0.0001260625 };

// The -3 of the low table cancels the accumulator's start value of 3.
constexpr auto pinkLowFir = makeFir (-3.0, lowWeights);  // register bits 0 to 5
constexpr auto pinkHighFir = makeFir (0.0, highWeights); // register bits 6 to 11

static_assert (pinkLowFir[0] == -3.0866642f && pinkLowFir[1] == -2.9378436f && pinkLowFir[63] == -2.9133358f);
static_assert (pinkHighFir[0] == -0.00044056249f && pinkHighFir[63] == 0.00044056249f);
} // namespace

PinkNoise::PinkNoise() noexcept
    : PinkNoise (firstSeed + (std::uint32_t) pinkNoiseInstanceCount.fetch_add (1, std::memory_order_relaxed))
{
}

PinkNoise::PinkNoise (std::uint32_t initialRegister) noexcept
    : shiftRegister (initialRegister)
{
}

void PinkNoise::computeBlock() noexcept
{
    for (int k = 0; k < blockSize; ++k)
    {
        // Sample k of a block refreshes bit 18 when k is odd, bit 17 when k is
        // 2 mod 4 ... bit 15 at k = 8; sample 0 takes the block table's bit.
        const auto mask = k == 0 ? pinkBlockMask[blockCounter++] : 0x40000u >> std::countr_zero ((unsigned) k);
        const auto fill = (std::uint32_t) ((std::int32_t) shiftRegister >> 31);

        decrementBits = (decrementBits & ~mask) | (incrementBits & mask);
        incrementBits ^= fill & mask;
        shiftRegister = (shiftRegister << 1) ^ (fill & feedbackTaps);

        outputBlock[k] = accumulator + pinkLowFir[shiftRegister & 63] + pinkHighFir[(shiftRegister >> 6) & 63];
        accumulator = std::bit_cast<float> (std::bit_cast<std::uint32_t> (accumulator) + (incrementBits - decrementBits));
    }
}
} // namespace murl
