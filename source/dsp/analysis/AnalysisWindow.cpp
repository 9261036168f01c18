#include "dsp/analysis/AnalysisWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace murl
{
namespace
{

    double cosineSum (double t, double a0, double a1, double a2, double a3) noexcept
    {
        return a0 - a1 * std::cos (2.0 * std::numbers::pi * t) + a2 * std::cos (4.0 * std::numbers::pi * t) - a3 * std::cos (6.0 * std::numbers::pi * t);
    }

    /** Maps t so that the window centre (s = 0.5) lands at t = p. */
    double skew (double t, double p) noexcept
    {
        return t <= p ? t * 0.5 / p : (t - 2.0 * p + 1.0) / (2.0 - 2.0 * p);
    }

    /** Planck taper rising over the first and falling over the last `edge` of the window. */
    double planckTaper (double t, double edge) noexcept
    {
        if (t >= edge && t <= 1.0 - edge)
            return 1.0;

        const auto h = t < edge ? t : 1.0 - t;
        if (h <= 0.0)
            return 0.0; // the limit; the formula would divide by zero

        return 1.0 / (std::exp (edge / h - edge / (edge - h)) + 1.0);
    }

    double windowValue (int kind, double t, double p) noexcept
    {
        switch (kind)
        {
            case sineWindow:            return std::sin (std::numbers::pi * t);
            case hannWindow:            return 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * t);
            case hammingWindow:         return 0.53836 - 0.46164 * std::cos (2.0 * std::numbers::pi * t);
            case blackmanWindow:        return cosineSum (t, 0.42, 0.5, 0.08, 0.0);
            case blackmanHarrisWindow:  return cosineSum (t, 0.35875, 0.48829, 0.14128, 0.01168);
            case blackmanNuttallWindow: return cosineSum (t, 0.3635819, 0.4891775, 0.1365995, 0.0106411);
            case nuttallWindow:         return cosineSum (t, 0.355768, 0.487396, 0.144232, 0.012604);
            case skewedHannWindow:      return 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * skew (t, p));
            case skewedGaussianWindow:  { const auto d = skew (t, p) - 0.5; return std::exp (-24.5 * d * d); }
            case skewedNarrowGaussianWindow: { const auto d = skew (t, p) - 0.5; return std::exp (-32.0 * d * d); }
            case planckTaper25Window:   return planckTaper (t, 0.25);
            case planckTaper10Window:   return planckTaper (t, 0.1);
            default:                    return 0.0;
        }
    }
} // namespace

void fillAnalysisWindow (int kind, float* values, int count, double parameter) noexcept
{
    if (kind < sineWindow || kind > planckTaper10Window || values == nullptr || count <= 0)
        return;

    // A centre at 0 or 1 (or NaN) would divide by zero in the skew.
    constexpr auto margin = 1.0e-9;
    const auto p = std::isnan (parameter) ? 0.5 : std::clamp (parameter, margin, 1.0 - margin);

    for (int i = 0; i < count; ++i)
        values[i] = (float) windowValue (kind, (double) i / (double) count, p);
}
} // namespace murl
