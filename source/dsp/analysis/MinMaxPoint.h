#pragma once

namespace murl
{
/** The lowest and highest value of a signal over one span, with the span's
    position: 16 bytes, stored back to back in display blobs. */
struct MinMaxPoint
{
    double time;   ///< seconds on the audio time axis, where the span starts
    float minimum;
    float maximum; ///< never below minimum
};

static_assert (sizeof (MinMaxPoint) == 16, "display blobs store 16-byte records");
} // namespace murl
