#include "dsp/analysis/HilbertEnvelope.h"

#include <cmath>
#include <numbers>

#include <algorithm>

namespace murl
{
void computeHalfbandAllpassCoefs (std::array<double, 6>& coefficients) noexcept
{
    constexpr int order = 13;
    constexpr double transitionBandwidth = 0.01;
    constexpr double negligible = 1.0e-100;

    // Selectivity k and its nome q, by the usual fast-converging series.
    const auto k = std::pow (std::tan ((1.0 - 2.0 * transitionBandwidth) * std::numbers::pi / 4.0), 2.0);
    const auto kk = std::pow (1.0 - k * k, 0.25);
    const auto e = 0.5 * (1.0 - kk) / (1.0 + kk);
    const auto e4 = e * e * e * e;
    const auto q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

    for (int i = 1; i <= (int) coefficients.size(); ++i)
    {
        // Each series stops after its first term of magnitude 1e-100 or less.
        double num = 0.0;
        for (int a = 0;; ++a)
        {
            const auto term = (a % 2 == 0 ? 1.0 : -1.0) * std::pow (q, a * (a + 1))
                            * std::sin ((2 * a + 1) * i * std::numbers::pi / order);
            num += term;
            if (std::abs (term) <= negligible)
                break;
        }
        num *= std::pow (q, 0.25);

        double den = 0.5;
        for (int a = 1;; ++a)
        {
            const auto term = (a % 2 == 0 ? 1.0 : -1.0) * std::pow (q, a * a) * std::cos (2 * a * i * std::numbers::pi / order);
            den += term;
            if (std::abs (term) <= negligible)
                break;
        }

        const auto w = (num / den) * (num / den);
        const auto x = std::sqrt ((1.0 - w * k) * (1.0 - w / k)) / (1.0 + w);
        coefficients[(size_t) (i - 1)] = (1.0 - x) / (1.0 + x);
    }
}

//==============================================================================
HilbertEnvelope::HilbertEnvelope()
{
    std::array<double, 6> c {};
    computeHalfbandAllpassCoefs (c);

    // Lanes 1 and 3 carry the current sample through c1, c5 and then c3;
    // lanes 0 and 2 the previous sample through c2, c6 and then c4. Lanes 2
    // and 3 have no second section: their zero coefficient leaves the negated
    // state of two samples ago, and they are the quadrature pair.
    for (auto& p : phases)
    {
        const float stage1[4] { (float) c[1], (float) c[0], (float) c[3], (float) c[2] };
        const float stage2[4] { (float) c[5], (float) c[4], 0.0f, 0.0f };
        std::copy (std::begin (stage1), std::end (stage1), p.coefficients1);
        std::copy (std::begin (stage2), std::end (stage2), p.coefficients2);
    }

    reset();
}

void HilbertEnvelope::reset() noexcept
{
    for (auto& p : phases)
    {
        std::fill (std::begin (p.input), std::end (p.input), 0.0f);
        std::fill (std::begin (p.state1), std::end (p.state1), 0.0f);
        std::fill (std::begin (p.state2), std::end (p.state2), 0.0f);
    }
    previousInput = 0.0f;
    phase = 0;
    envelope = 0.0f;
}

void HilbertEnvelope::process (const float* input, float* output, int numSamples) noexcept
{
    // The lane loops are plain element-wise arithmetic on 16-byte aligned
    // vectors of four, which the compiler turns into single SIMD instructions.
    for (int n = 0; n < numSamples; ++n)
    {
        const auto x = input[n];
        auto& p = phases[phase];

        alignas (16) const float in[4] { previousInput, x, p.state2[0], p.state2[1] };
        alignas (16) float old[4], old1[4];

        for (int lane = 0; lane < 4; ++lane)
        {
            old[lane] = p.input[lane];
            p.input[lane] = in[lane];
        }

        // Each lane: y = a (x + y two samples ago) - x two samples ago.
        for (int lane = 0; lane < 4; ++lane)
        {
            old1[lane] = p.state1[lane];
            p.state1[lane] = (in[lane] + old1[lane]) * p.coefficients1[lane] - old[lane];
        }

        for (int lane = 0; lane < 4; ++lane)
            p.state2[lane] = (p.state1[lane] + p.state2[lane]) * p.coefficients2[lane] - old1[lane];

        previousInput = x;
        phase = 1 - phase;

        const auto a = p.state2[2], b = p.state2[3];
        envelope = std::sqrt (a * a + b * b) * (1.0f - smoothingPole) + smoothingPole * envelope;
        output[n] = envelope;
    }
}
} // namespace murl
