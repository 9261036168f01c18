/*
 * Converts between values and pixels along a straight line whose factors come from the last
 * update.
 */
#include "DisplayAxisLinear.h"

namespace murl
{
void DisplayAxisLinear::update()
{
    offset = minimum;
    const auto span = (double) (pixelEnd - pixelStart);
    // Values 0 to 10 on pixels 200 to 0 give -20 pixels per unit; 2.5 then maps to -50 + 200 =
    // 150.
    pixelsPerUnit = span / (maximum - minimum);
    unitsPerPixel = 1.0 / pixelsPerUnit;
}

void DisplayAxisLinear::valuesToPixels (const double* values, float* pixels, int count) const
{
    // The start pixel is read directly, whereas offset and factor date from update.
    for (int i = 0; i < count; ++i)
        pixels[i] = (float) ((values[i] - offset) * pixelsPerUnit) + pixelStart;
}

void DisplayAxisLinear::pixelsToValues (const float* pixels, double* values, int count) const
{
    for (int i = 0; i < count; ++i)
        values[i] = (double) (pixels[i] - pixelStart) * unitsPerPixel + offset;
}

void DisplayAxisLinear::floatValuesToPixels (const float* values, float* pixels, int count) const
{
    for (int i = 0; i < count; ++i)
        pixels[i] = (float) (((double) values[i] - offset) * pixelsPerUnit) + pixelStart;
}

void DisplayAxisLinear::pixelsToFloatValues (const float* pixels, float* values, int count) const
{
    for (int i = 0; i < count; ++i)
        values[i] = (float) ((double) (pixels[i] - pixelStart) * unitsPerPixel + offset);
}
} // namespace murl
