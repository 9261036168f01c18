#include "platform/RealFFT.h"

#include "platform/AlignedAllocator.h"

#include <fftw3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace murl
{
namespace
{
    /** Every transform of the process, by order. FFTW's planner is neither
        thread-safe nor allocation-free, so all planning (and destroying)
        happens under one lock; readers only load the published pointer. */
    struct TransformTable
    {
        ~TransformTable()
        {
            const std::scoped_lock lock (plannerLock);
            for (auto& transform : transforms)
                delete transform.exchange (nullptr, std::memory_order_acq_rel);
        }

        std::mutex plannerLock;
        std::array<std::atomic<RealFFT*>, RealFFT::maxOrder + 1> transforms {};
    };

    // Constant-initialised, so it exists before any other static object and
    // is destroyed after all of them.
    constinit TransformTable table;

    [[maybe_unused]] bool isAligned (const void* p) noexcept
    {
        return (reinterpret_cast<std::uintptr_t> (p) & 63u) == 0;
    }
} // namespace

//==============================================================================
RealFFT::RealFFT (int orderToUse) : order (orderToUse)
{
    // The plan records the alignment of the arrays it was made with; running
    // it on other arrays needs the same, so plan on 64-byte aligned ones.
    // FFTW_ESTIMATE leaves them untouched and plans in about a millisecond;
    // measuring made no faster transforms here.
    AlignedVector<float> input ((size_t) getSize());
    AlignedVector<float> output ((size_t) getNumBins() * 2);
    plan = fftwf_plan_dft_r2c_1d (getSize(), input.data(), reinterpret_cast<fftwf_complex*> (output.data()),
                                  FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    if (plan == nullptr)
        throw std::bad_alloc();
}

RealFFT::~RealFFT()
{
    fftwf_destroy_plan (plan);
}

void RealFFT::prepareOrders (int firstOrder, int lastOrder)
{
    const std::scoped_lock lock (table.plannerLock);

    for (auto o = juce::jmax (1, firstOrder); o <= juce::jmin (maxOrder, lastOrder); ++o)
        if (table.transforms[(size_t) o].load (std::memory_order_relaxed) == nullptr)
            table.transforms[(size_t) o].store (new RealFFT (o), std::memory_order_release);
}

const RealFFT* RealFFT::find (int order) noexcept
{
    if (order < 1 || order > maxOrder)
        return nullptr;

    return table.transforms[(size_t) order].load (std::memory_order_acquire);
}

void RealFFT::performForward (const float* input, float* output) const noexcept
{
    jassert (isAligned (input) && isAligned (output));
    jassert (output + 2 * getNumBins() <= input || input + getSize() <= output);

    // The plan was made with FFTW_PRESERVE_INPUT, so the cast never leads to a write.
    fftwf_execute_dft_r2c (plan, const_cast<float*> (input), reinterpret_cast<fftwf_complex*> (output));
}
} // namespace murl
