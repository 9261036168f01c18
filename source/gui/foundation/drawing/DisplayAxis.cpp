/*
 * Stores an axis's ranges, refreshing the derived factors after each change, and converts single
 * values through the array methods.
 */
#include "DisplayAxis.h"

#include <algorithm>

namespace murl
{
void DisplayAxis::setRange (double newMinimum, double newMaximum)
{
    minimum = newMinimum;
    // setRange (5, 5) gives [5, 5.01]; a NaN difference takes this branch too.
    maximum = newMaximum - newMinimum > 0.0 ? newMaximum : std::max (newMinimum, newMinimum + 0.01);
    update();
}

void DisplayAxis::setPixelRange (float start, float end)
{
    pixelStart = start;
    pixelEnd = end;
    update();
}

float DisplayAxis::valueToPixel (double value) const
{
    float pixel = 0.0f;
    valuesToPixels (&value, &pixel, 1);
    return pixel;
}

double DisplayAxis::pixelToValue (float pixel) const
{
    double value = 0.0;
    pixelsToValues (&pixel, &value, 1);
    return value;
}
} // namespace murl
