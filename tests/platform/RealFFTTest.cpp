/*
 * Compares a real-input Fourier transform with a directly summed one, and checks the shared
 * registry that hands the transforms out. A transform must be prepared for its order, the base-2
 * logarithm of its size, before a lookup can find it. Prepared transforms stay available to the
 * whole test program, so the tests share that state. The last two tests prepare from several
 * threads and run one transform from several threads.
 */
#include "platform/AlignedAllocator.h"
#include "platform/RealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{
using murl::RealFFT;

/** The unscaled forward DFT in double precision: X[k] = sum x[n] e^(-2 pi i k n / N). */
std::vector<std::complex<double>> referenceDft (const std::vector<float>& x, int bins)
{
    const auto n = (int) x.size();
    // Starts at zero because the terms are added in place. The direct sum needs size times bins
    // terms, about 2.1 million at order 11, which is why it serves only the smaller orders.
    std::vector<std::complex<double>> result ((size_t) bins);
    for (int k = 0; k < bins; ++k)
        for (int i = 0; i < n; ++i)
            result[(size_t) k] += (double) x[(size_t) i]
                                * std::polar (1.0, -2.0 * std::numbers::pi * (double) k * i / n);
    return result;
}

class RealFFTOrders : public testing::TestWithParam<int>
{
};

TEST_P (RealFFTOrders, MatchesTheUnscaledDftInCcsOrder)
{
    const auto order = GetParam();
    // Without this the lookup below may return null, since find does not create anything.
    RealFFT::prepareOrders (order, order);
    const auto* fft = RealFFT::find (order);
    ASSERT_NE (fft, nullptr);
    ASSERT_EQ (fft->getSize(), 1 << order);
    // Real input needs only the bins from 0 to N/2: order 8 has 256 samples and 129 bins.
    ASSERT_EQ (fft->getNumBins(), (1 << order) / 2 + 1);

    // A fixed seed for each order makes a failure repeatable.
    std::mt19937 random (1234u + (unsigned) order);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    murl::AlignedVector<float> input ((size_t) fft->getSize());
    for (auto& s : input)
        s = sample (random);
    // Kept both as input for the reference and to show that the transform did not write into its
    // source.
    const std::vector<float> original (input.begin(), input.end());

    // One float beyond the CCS data must stay untouched.
    constexpr float guard = 12345.0f;
    murl::AlignedVector<float> output ((size_t) fft->getNumBins() * 2 + 1, guard);
    fft->performForward (input.data(), output.data());

    const auto expected = referenceDft (original, fft->getNumBins());
    // Single-precision error grows with log N and with the size of the sums (about sqrt N).
    const auto tolerance = 1.0e-6 * std::sqrt ((double) fft->getSize()) * (order + 1);
    for (int k = 0; k < fft->getNumBins(); ++k)
    {
        // Real and imaginary parts alternate, so bin k lies at 2k and 2k + 1. At order 8 the
        // tolerance is 0.000001 * 16 * 9 = 0.000144.
        EXPECT_NEAR (output[(size_t) (2 * k)], expected[(size_t) k].real(), tolerance) << "bin " << k;
        EXPECT_NEAR (output[(size_t) (2 * k + 1)], expected[(size_t) k].imag(), tolerance) << "bin " << k;
    }
    EXPECT_EQ (output[1], 0.0f) << "CCS: the imaginary part of bin 0 is 0";
    EXPECT_EQ (output[(size_t) (2 * fft->getNumBins() - 1)], 0.0f) << "CCS: the imaginary part of bin N/2 is 0";
    EXPECT_EQ (output.back(), guard);
    EXPECT_EQ (std::vector<float> (input.begin(), input.end()), original) << "the input is preserved";
}

// Order 1 is the edge case: two samples give two bins, and both imaginary parts are the fixed
// zeros.
INSTANTIATE_TEST_SUITE_P (SmallAndLarge, RealFFTOrders, testing::Values (1, 2, 5, 8, 11));

TEST (RealFFT, CosineOnABinGivesHalfTheSizeUnscaled)
{
    constexpr int order = 14, n = 1 << order, bin = 1000;
    RealFFT::prepareOrders (order, order);
    const auto* fft = RealFFT::find (order);
    ASSERT_NE (fft, nullptr);

    murl::AlignedVector<float> input (n), output ((size_t) fft->getNumBins() * 2);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = (float) std::cos (2.0 * std::numbers::pi * bin * i / n);
    fft->performForward (input.data(), output.data());

    // A cosine splits evenly between its bin and the mirrored one, so without scaling this bin
    // holds 16384 / 2 = 8192.
    EXPECT_NEAR (output[2 * bin], n / 2.0f, 0.01f);
    EXPECT_NEAR (output[2 * bin + 1], 0.0f, 0.05f);
    // The cosine makes exactly 1000 cycles in the block, so nothing leaks into other bins such as
    // 1007.
    EXPECT_NEAR (output[2 * (bin + 7)], 0.0f, 0.05f);
}

TEST (RealFFT, FindNeverPlansAndRejectsOrdersOutsideTheRange)
{
    // Nothing in this test program prepares the largest order, so it must not appear by looking.
    EXPECT_EQ (RealFFT::find (RealFFT::maxOrder), nullptr);
    EXPECT_EQ (RealFFT::find (0), nullptr);
    EXPECT_EQ (RealFFT::find (-3), nullptr);
    EXPECT_EQ (RealFFT::find (RealFFT::maxOrder + 1), nullptr);

    // Ranges wholly outside the valid orders must be ignored, leaving the lookups below empty.
    RealFFT::prepareOrders (-5, 0);
    RealFFT::prepareOrders (RealFFT::maxOrder + 1, RealFFT::maxOrder + 9);
    EXPECT_EQ (RealFFT::find (0), nullptr);
    EXPECT_EQ (RealFFT::find (RealFFT::maxOrder + 1), nullptr);
}

TEST (RealFFT, PreparingFromSeveralThreadsMakesEachTransformOnce)
{
    constexpr int first = 3, last = 9;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([] { RealFFT::prepareOrders (first, last); });
    for (auto& t : threads)
        t.join();

    // Collects addresses: seven orders must give seven different objects.
    std::set<const RealFFT*> transforms;
    for (int order = first; order <= last; ++order)
    {
        const auto* fft = RealFFT::find (order);
        ASSERT_NE (fft, nullptr);
        EXPECT_EQ (fft->getOrder(), order);
        transforms.insert (fft);
    }
    EXPECT_EQ (transforms.size(), (size_t) (last - first + 1));

    RealFFT::prepareOrders (first, last);
    // The addresses must be the same as before, because callers may still hold the pointers.
    for (int order = first; order <= last; ++order)
        EXPECT_EQ (transforms.count (RealFFT::find (order)), 1u) << "preparing again keeps the transform";
}

TEST (RealFFT, RunsConcurrentlyOnOneTransform)
{
    constexpr int order = 11, n = 1 << order;
    RealFFT::prepareOrders (order, order);
    const auto* fft = RealFFT::find (order);
    ASSERT_NE (fft, nullptr);

    murl::AlignedVector<float> input (n);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = (float) std::sin (0.37 * i) + 0.25f * (float) std::cos (1.9 * i);
    // Computed before the threads start. The same input through the same transform must repeat it
    // bit for bit, so working memory shared between calls would show up as a mismatch.
    murl::AlignedVector<float> expected ((size_t) fft->getNumBins() * 2);
    fft->performForward (input.data(), expected.data());

    std::vector<std::thread> threads;
    // One counter for each thread, so they need no atomics; the vector is not resized while the
    // threads run.
    std::vector<int> mismatches (4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            // Each thread writes to its own output, and the input and the transform are the only
            // data they use together.
            murl::AlignedVector<float> output ((size_t) fft->getNumBins() * 2);
            for (int run = 0; run < 200; ++run)
            {
                fft->performForward (input.data(), output.data());
                if (output != expected)
                    ++mismatches[(size_t) t];
            }
        });
    for (auto& t : threads)
        t.join();

    for (auto m : mismatches)
        EXPECT_EQ (m, 0);
}
} // namespace
