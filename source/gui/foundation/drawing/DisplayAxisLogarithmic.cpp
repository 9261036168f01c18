/*
 * Maps values to pixels by their base-2 logarithm, so equal ratios take equal distances. The
 * factors come from update, while the value limits are computed from the current range in each
 * call.
 */
#include "DisplayAxisLogarithmic.h"

#include <cmath>

namespace murl
{
namespace
{
    template <typename T>
    T limitToOctaveBeyond (T value, T low, T high) noexcept
    {
        // NaN fails the first comparison and so becomes the upper limit.
        if (high >= value)
            return value >= low ? value : low;

        return high;
    }

    template <typename T>
    T normalOrZero (T value) noexcept
    {
        // isnormal rejects infinities, NaN and subnormals. It also rejects 0, which is returned as
        // 0 anyway.
        return std::isnormal (value) ? value : T (0);
    }
} // namespace

void DisplayAxisLogarithmic::update()
{
    // Written as a negation so that NaN leaves too.
    if (! (minimum > 0.0))
        return;

    // A range of 20 to 20480 is a ratio of 1024, so 10 octaves; over 500 pixels that gives 50 per
    // octave. The value 40 lands at pixel 50, and 5 is first limited to 10 and lands at -50.
    octaves = std::log2 (maximum / minimum);
    pixelsPerOctave = (double) (pixelEnd - pixelStart) / octaves;
    octavesPerPixel = 1.0 / pixelsPerOctave;
    log2Minimum = std::log2 (minimum);
}

void DisplayAxisLogarithmic::valuesToPixels (const double* values, float* pixels, int count) const
{
    const auto low = minimum * 0.5;
    const auto high = maximum * 2.0;

    for (int i = 0; i < count; ++i)
    {
        const auto l = normalOrZero (std::log2 (limitToOctaveBeyond (values[i], low, high)));
        pixels[i] = (float) ((l - log2Minimum) * pixelsPerOctave) + pixelStart;
    }
}

void DisplayAxisLogarithmic::floatValuesToPixels (const float* values, float* pixels, int count) const
{
    // Both limits are floats so that the logarithm runs in single precision.
    const auto low = (float) minimum * 0.5f;
    const auto high = (float) (maximum * 2.0);

    for (int i = 0; i < count; ++i)
    {
        const auto l = normalOrZero (std::log2 (limitToOctaveBeyond (values[i], low, high)));
        pixels[i] = (float) (((double) l - log2Minimum) * pixelsPerOctave) + pixelStart;
    }
}

void DisplayAxisLogarithmic::pixelsToValues (const float* pixels, double* values, int count) const
{
    for (int i = 0; i < count; ++i)
        values[i] = normalOrZero (std::exp2 ((double) (pixels[i] - pixelStart) * octavesPerPixel + log2Minimum));
}

void DisplayAxisLogarithmic::pixelsToFloatValues (const float* pixels, float* values, int count) const
{
    for (int i = 0; i < count; ++i)
        values[i] = (float) normalOrZero (std::exp2 ((double) (pixels[i] - pixelStart) * octavesPerPixel + log2Minimum));
}
} // namespace murl
