#pragma once

#include <juce_core/juce_core.h>

struct fftwf_plan_s;

namespace murl
{
/** Real single-precision forward FFT of N = 2^order points.

    The output holds N/2 + 1 complex bins in CCS order, interleaved as
    (re 0, im 0, re 1, im 1, ..., re N/2, im N/2), with im 0 and im N/2 equal
    to 0. Nothing is scaled in either direction: a full-scale cosine centred
    on bin k gives re k = N/2.

    The transforms are shared by the whole process and never change once
    made. Making one plans, allocates and takes the process-wide planner lock,
    so it belongs on the message thread (construction, prepare): call
    prepareOrders() for every size a user may switch to, and let the audio
    thread pick them up with find(), which neither locks nor allocates.
    Running a transform is thread-safe.
*/
class RealFFT
{
public:
    /** The largest order this layer plans (2^20 points). */
    static constexpr int maxOrder = 20;

    /** Makes the transforms of the orders firstOrder .. lastOrder that do not
        exist yet; orders outside 1 .. maxOrder are skipped. Takes the planner
        lock and allocates: never call it on the audio thread. */
    static void prepareOrders (int firstOrder, int lastOrder);

    /** The transform of the given order, or nullptr when it was never
        prepared. Wait-free and allocation-free: safe on the audio thread. */
    static const RealFFT* find (int order) noexcept;

    ~RealFFT();

    int getOrder() const noexcept { return order; }
    /** N, the number of real input samples. */
    int getSize() const noexcept { return 1 << order; }
    /** N/2 + 1, the number of complex output bins. */
    int getNumBins() const noexcept { return getSize() / 2 + 1; }

    /** Forward transform of getSize() samples into 2 x getNumBins() floats
        in CCS order. Both buffers must start on a 64-byte boundary and must not
        overlap; the input is left unchanged. Any thread, allocation-free. */
    void performForward (const float* input, float* output) const noexcept;

private:
    explicit RealFFT (int order);

    const int order;
    fftwf_plan_s* plan = nullptr;

    // No leak detector: the transforms live in a process-wide table that is
    // destroyed after JUCE's leak counters.
    JUCE_DECLARE_NON_COPYABLE (RealFFT)
};
} // namespace murl
