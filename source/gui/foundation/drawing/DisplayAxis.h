#pragma once

namespace murl
{
/** A mapping between data values and pixel positions along one direction of
    a graph view.

    A plain value type: owners keep axes as members, copy them freely and hand
    out pointers. The four base members are public and read directly by the
    views (the larger pixel end, the value range of a grid). `pixelStart` may
    be above `pixelEnd`: a vertical axis maps its minimum to the bottom edge.
    The derived factors of the kinds are stale until `update` runs after a
    change of either range; `setRange` and `setPixelRange` run it.

    Conversions work on arrays (a single value is an array of one), fill
    `count` outputs in order, allocate nothing and do nothing for a count
    below 1. Message thread only.
*/
class DisplayAxis
{
public:
    virtual ~DisplayAxis() = default;

    /** Recomputes the derived factors from the four base members. */
    virtual void update() = 0;

    /** Values to pixel positions. */
    virtual void valuesToPixels (const double* values, float* pixels, int count) const = 0;

    /** Pixel positions to values. */
    virtual void pixelsToValues (const float* pixels, double* values, int count) const = 0;

    /** Single-precision values to pixel positions. */
    virtual void floatValuesToPixels (const float* values, float* pixels, int count) const = 0;

    /** Pixel positions to single-precision values. */
    virtual void pixelsToFloatValues (const float* pixels, float* values, int count) const = 0;

    /** Stores the value range and updates. A range that is empty or reversed
        becomes [newMinimum, newMinimum + 0.01]. Assigning `minimum` and
        `maximum` directly skips this guard. */
    void setRange (double newMinimum, double newMaximum);

    /** Stores the pixel positions of the minimum and the maximum and updates;
        owners call it from their layout (start = height, end = 0 for a
        vertical axis). */
    void setPixelRange (float start, float end);

    /** The pixel of one value. */
    float valueToPixel (double value) const;

    /** The value at one pixel. */
    double pixelToValue (float pixel) const;

    /** The larger of the two pixel ends (the bottom of a vertical axis). */
    float getPixelMaximum() const noexcept   { return pixelStart > pixelEnd ? pixelStart : pixelEnd; }

    double minimum = 0.0;     ///< value mapped to pixelStart
    double maximum = 1.0;     ///< value mapped to pixelEnd
    float pixelStart = 0.0f;  ///< pixel position of minimum
    float pixelEnd = 100.0f;  ///< pixel position of maximum

protected:
    DisplayAxis() = default;
    DisplayAxis (const DisplayAxis&) = default;
    DisplayAxis& operator= (const DisplayAxis&) = default;
};
} // namespace murl
