#pragma once

#include "DisplayAxis.h"

namespace murl
{
/** A linear axis. Conversions have no clamping, no finiteness test and no
    branch per element; an axis whose range was assigned empty, or whose pixel
    ends coincide, yields non-finite results (owners avoid both). */
class DisplayAxisLinear : public DisplayAxis
{
public:
    DisplayAxisLinear() = default;

    /** pixelsPerUnit = (pixelEnd - pixelStart) / (maximum - minimum), the pixel
        span taken in single precision. */
    void update() override;

    void valuesToPixels (const double* values, float* pixels, int count) const override;
    void pixelsToValues (const float* pixels, double* values, int count) const override;
    void floatValuesToPixels (const float* values, float* pixels, int count) const override;
    void pixelsToFloatValues (const float* pixels, float* values, int count) const override;

    double pixelsPerUnit = 1.0;  ///< written by update
    double unitsPerPixel = 1.0;  ///< written by update
    double offset = 0.0;         ///< the minimum that update saw
};
} // namespace murl
