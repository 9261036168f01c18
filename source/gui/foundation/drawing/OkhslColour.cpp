/*
 * Converts an Okhsl colour to 8-bit sRGB. The hue becomes a unit direction (a, b) in the Oklab
 * plane, and the gamut helpers find how much chroma the screen can show in that direction at the
 * given lightness. Saturation is then scaled to that range, and the result goes through linear
 * sRGB and the transfer curve to bytes. The helpers rely on (a, b) having length one and on
 * lightness lying strictly between black and white.
 */
#include "OkhslColour.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace murl
{
namespace
{
    struct Rgb { float r, g, b; };
    struct Lms { float l, m, s; };

    // Oklab's a/b coefficients of the l', m' and s' rows.
    constexpr float klA = 0.39633778f, klB = 0.21580376f;
    constexpr float kmA = -0.105561346f, kmB = -0.06385417f;
    constexpr float ksA = -0.08948418f, ksB = -1.2914855f;

    // Rows of the LMS to linear sRGB matrix.
    constexpr float toRed[]   = { 4.0767417f, -3.3077116f, 0.23096994f };
    constexpr float toGreen[] = { -1.268438f, 2.6097574f, -0.34131938f };
    constexpr float toBlue[]  = { -0.0041960864f, -0.7034186f, 1.7076147f };

    // The product is linear, so feeding it derivatives of the LMS values gives the derivatives of
    // that colour channel.
    float apply (const float (&row)[3], const Lms& v) noexcept   { return row[0] * v.l + row[1] * v.m + row[2] * v.s; }

    Rgb oklabToLinearSrgb (float L, float A, float B) noexcept
    {
        const auto l_ = L + klA * A + klB * B;
        const auto m_ = L + kmA * A + kmB * B;
        const auto s_ = L + ksA * A + ksB * B;
        // Cubing undoes the cube root in Oklab. Each matrix row sums to 1, so a grey with L = 0.5
        // gives 0.125 in all channels; saturated input can leave 0..1.
        const Lms lms { l_ * l_ * l_, m_ * m_ * m_, s_ * s_ * s_ };
        return { apply (toRed, lms), apply (toGreen, lms), apply (toBlue, lms) };
    }

    /** Oklab lightness from the Okhsl "toe"-mapped lightness. */
    float toeInverse (float x) noexcept
    {
        // Keeps 0 and 1 fixed and lifts the middle: 0.5 becomes about 0.569.
        return x * (x + 0.206f) / (1.1708738f * x + 0.035126213f);
    }

    /** Largest saturation (chroma / lightness) inside the gamut for the hue. */
    float maxSaturation (float a, float b) noexcept
    {
        const float* k;
        const float* w;
        static constexpr float redK[]   = { 1.1908628f, 1.7657673f, 0.5966264f, 0.755152f, 0.5677124f };
        static constexpr float greenK[] = { 0.73956513f, -0.45954403f, 0.08285427f, 0.1254107f, 0.14503203f };
        static constexpr float blueK[]  = { 1.3573365f, -0.00915799f, -1.1513021f, -0.50559604f, 0.00692167f };

        // Picks the channel that reaches zero first as saturation grows. For a = 1, b = 0 that is
        // green, and the polynomial below estimates 0.7396 - 0.4595 + 0.1254 = 0.4054.
        if (-1.8817033f * a - 0.8093649f * b > 1.0f)
            k = redK, w = toRed;
        else if (1.8144411f * a - 1.1944528f * b > 1.0f)
            k = greenK, w = toGreen;
        else
            k = blueK, w = toBlue;

        const auto S0 = k[0] + k[1] * a + k[2] * b + k[3] * a * a + k[4] * a * b;

        const auto kl = klA * a + klB * b;
        const auto km = kmA * a + kmB * b;
        const auto ks = ksA * a + ksB * b;

        const auto l_ = 1.0f + S0 * kl, m_ = 1.0f + S0 * km, s_ = 1.0f + S0 * ks;
        // The channel's value at lightness 1, followed by its first and second derivatives by
        // saturation; one Halley step then moves the estimate towards zero.
        const auto f = w[0] * l_ * l_ * l_ + w[1] * m_ * m_ * m_ + w[2] * s_ * s_ * s_;
        const auto f1 = 3.0f * (w[0] * kl * l_ * l_ + w[1] * km * m_ * m_ + w[2] * ks * s_ * s_);
        const auto f2 = 6.0f * (w[0] * kl * kl * l_ + w[1] * km * km * m_ + w[2] * ks * ks * s_);

        return S0 - f * f1 / (f1 * f1 - 0.5f * f * f2);
    }

    /** The cusp of the hue's gamut triangle: lightness and chroma. */
    struct Cusp { float L, C; };

    Cusp findCusp (float a, float b) noexcept
    {
        const auto S = maxSaturation (a, b);
        const auto rgb = oklabToLinearSrgb (1.0f, S * a, S * b);
        // Linear channels grow with the cube of L, so this is the lightness at which the largest
        // one is exactly 1: a maximum of 8 gives L = 0.5.
        const auto L = std::cbrt (1.0f / std::max ({ rgb.r, rgb.g, rgb.b }));
        return { L, L * S };
    }

    /** Largest chroma at Oklab lightness L inside the gamut. */
    float maxChromaAt (float L, float a, float b, Cusp cusp) noexcept
    {
        if (L <= cusp.L)
            return cusp.C * L / cusp.L;

        // Above the cusp, the straight line from the cusp to white is only a first guess, as the
        // real boundary is curved.
        auto t = cusp.C * (L - 1.0f) / (cusp.L - 1.0f);

        const auto kl = klA * a + klB * b;
        const auto km = kmA * a + kmB * b;
        const auto ks = ksA * a + ksB * b;

        const auto l_ = L + t * kl, m_ = L + t * km, s_ = L + t * ks;
        const Lms v { l_ * l_ * l_, m_ * m_ * m_, s_ * s_ * s_ };
        const Lms d1 { 3.0f * kl * l_ * l_, 3.0f * km * m_ * m_, 3.0f * ks * s_ * s_ };
        const Lms d2 { 6.0f * kl * kl * l_, 6.0f * km * km * m_, 6.0f * ks * ks * s_ };

        const auto stepTowardsLimit = [&] (const float (&row)[3])
        {
            const auto X = apply (row, v) - 1.0f;
            const auto X1 = apply (row, d1);
            const auto X2 = apply (row, d2);
            const auto u = X1 / (X1 * X1 - 0.5f * X * X2);
            // A negative u marks a channel that does not limit the chroma here; the huge value
            // keeps it from winning the minimum below.
            return u >= 0.0f ? -X * u : std::numeric_limits<float>::max();
        };

        t += std::min ({ stepTowardsLimit (toRed), stepTowardsLimit (toGreen), stepTowardsLimit (toBlue) });
        return t;
    }

    float srgbTransfer (float x) noexcept
    {
        // Negative input takes the linear branch, so pow does not see it.
        return x > 0.0031308f ? 1.055f * std::pow (x, 0.41666666f) - 0.055f : 12.92f * x;
    }

    juce::uint8 toByte (float x) noexcept
    {
        // NaN has to be caught before the conversion to an integer, which is undefined for it.
        if (std::isnan (x) || x <= 0.0f)
            return 0;
        if (x >= 1.0f)
            return 255;
        return (juce::uint8) juce::roundToInt (x * 255.0f);
    }
} // namespace

juce::Colour colourFromOkhsl (float hue, float saturation, float lightness, float alpha)
{
    Rgb rgb;

    // Both ends are handled apart because the formulas below would divide by zero there.
    if (lightness == 1.0f)
    {
        rgb = { 1.0f, 1.0f, 1.0f };
    }
    else if (lightness == 0.0f)
    {
        rgb = { 0.0f, 0.0f, 0.0f };
    }
    else
    {
        const auto a = std::cos (6.2831855f * hue);
        const auto b = std::sin (6.2831855f * hue);
        const auto L = toeInverse (lightness);

        const auto cusp = findCusp (a, b);
        const auto Cmax = maxChromaAt (L, a, b, cusp);
        // How far the real boundary exceeds the straight-sided triangle; up to the cusp lightness
        // both agree and k is 1.
        const auto k = Cmax / std::min (L * cusp.C / cusp.L, (1.0f - L) * cusp.C / (1.0f - cusp.L));

        const auto Smid = 0.11516993f + 1.0f / (7.4477897f + 4.1590123f * b
                            + a * (-2.1955736f + 1.751984f * b + a * (-2.1370494f - 10.02301f * b + a * (-4.2489457f + 5.387708f * b + 4.69891f * a))));
        const auto Tmid = 0.11239642f + 1.0f / (1.6132032f - 0.6812438f * b
                            + a * (0.40370613f + 0.9014812f * b + a * (-0.27087942f + 0.6122399f * b + a * (0.00299215f - 0.45399567f * b - 0.14661872f * a))));

        const auto Ca = L * Smid, Cb = (1.0f - L) * Tmid;
        // A smooth minimum of the two sides, without a kink where they cross: 0.1 and 0.1 give
        // about 0.084 before the scaling.
        const auto Cmid = 0.9f * k * std::sqrt (std::sqrt (1.0f / (1.0f / (Ca * Ca * Ca * Ca) + 1.0f / (Cb * Cb * Cb * Cb))));
        const auto c0a = 0.4f * L, c0b = 0.8f * (1.0f - L);
        const auto C0 = std::sqrt (1.0f / (1.0f / (c0a * c0a) + 1.0f / (c0b * c0b)));

        float C;
        // The two curves run from 0 to Cmid at saturation 0.8 and on to Cmax at 1. They meet with
        // the same slope, 1.5625 x Cmid x Cmid / C0, so no step shows.
        if (saturation < 0.8f)
        {
            const auto t = 1.25f * saturation;
            const auto k1 = 0.8f * C0;
            const auto k2 = 1.0f - k1 / Cmid;
            C = t * k1 / (1.0f - k2 * t);
        }
        else
        {
            const auto t = (saturation - 0.8f) * 5.0f;
            const auto k1 = 0.3125f * Cmid * Cmid / C0;
            const auto k2 = 1.0f - k1 / (Cmax - Cmid);
            C = Cmid + t * k1 / (1.0f - k2 * t);
        }

        const auto linear = oklabToLinearSrgb (L, C * a, C * b);
        rgb = { srgbTransfer (linear.r), srgbTransfer (linear.g), srgbTransfer (linear.b) };
    }

    // Alpha skips the transfer curve. As a byte it selects the constructor that takes 0..255
    // rather than 0..1.
    return juce::Colour (toByte (rgb.r), toByte (rgb.g), toByte (rgb.b), toByte (alpha));
}
} // namespace murl
