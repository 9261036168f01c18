#pragma once

#include "DisplayAxis.h"

namespace murl
{
/** A base-2 logarithmic axis (frequency axes).

    Values are limited to [minimum / 2, 2 x maximum] before the logarithm, so
    they map at most one octave beyond either end; not-a-number maps like the
    upper limit, and a logarithm that is not a normal number counts as 0.
    Pixels whose value overflows or underflows convert to 0. A minimum of 0 or
    below leaves the factors of the previous range in place.
*/
class DisplayAxisLogarithmic : public DisplayAxis
{
public:
    DisplayAxisLogarithmic() = default;

    /** Recomputes the factors; does nothing while minimum <= 0 (or NaN). */
    void update() override;

    void valuesToPixels (const double* values, float* pixels, int count) const override;
    void pixelsToValues (const float* pixels, double* values, int count) const override;
    void floatValuesToPixels (const float* values, float* pixels, int count) const override;
    void pixelsToFloatValues (const float* pixels, float* values, int count) const override;

    double octaves = 4.0;           ///< log2 (maximum / minimum)
    double pixelsPerOctave = 20.0;  ///< pixel span / octaves
    double octavesPerPixel = 0.05;  ///< 1 / pixelsPerOctave
    double log2Minimum = 1.0;       ///< log2 (minimum)
};
} // namespace murl
