#pragma once

#include "ModulationRoute.h"
#include "dsp/FastMath.h"

namespace murl
{
/** One modulated value of a voice (gain, pitch, filter controls, pan, the
    speed or level of an envelope stage).

    `rawValue` is the sum of the outputs of its `routes`, in the unit of the
    rules (dB, semitones, octaves, percent); `value` is that sum converted to
    the unit the render kernels use. A new destination holds the conversion of
    a raw value of 0. A destination converts only when its sum changes.

    Audio thread only, except construction.
*/
class ModulationDestination
{
public:
    /** A destination of `type` with raw value 0 already converted (value 1 for
        gain, pitch and stage speeds, 0 for the others, the clamped base for
        stage levels). */
    explicit ModulationDestination (int destinationType) noexcept : type (destinationType)
    {
        setRawValue (0.0f);
    }

    //==============================================================================
    /** Stores and converts a new raw sum; does nothing when it equals `rawValue`
        (a comparison involving NaN counts as equal). */
    void setRawValue (float raw) noexcept
    {
        if (! (raw < rawValue || raw > rawValue))
            return;

        rawValue = raw;
        value = convert (raw);
    }

    /** Re-sums the outputs of `routes` in their order (single precision, left
        to right) and converts the sum when it changed. */
    void update() noexcept
    {
        auto sum = 0.0f;

        if (! routes.empty())
        {
            sum = routes[0].output;

            for (int i = 1; i < routes.count; ++i)
                sum += routes[i].output;
        }

        setRawValue (sum);
    }

    /** The value a raw sum converts to (see setRawValue), without storing it. */
    float valueFor (float raw) const noexcept { return convert (raw); }

    /** Converts again with the current `base` (used after the base changed). */
    void refresh() noexcept
    {
        const auto old = rawValue;
        rawValue = -1.0f;
        setRawValue (old == -1.0f ? 0.0f : old);
    }

    //==============================================================================
    RouteRefs routes;     /**< the routes that contribute, for the current note */
    int type;             /**< destination type */
    float rawValue = -1.0f; /**< the sum last converted */
    float value = 0.0f;   /**< the converted value the kernels read */
    float base = 0.0f;    /**< base level of a stage level destination (0..1) */

private:
    float convert (float raw) const noexcept
    {
        if (type == 1)
            return fastDbToGain (raw);

        if (type == 2)
            return fastExp2 (raw * 0.083333336f);

        if (type == 9)
            return raw * 0.01f;

        if (type >= 100 && type < 400)
            return fastExp2 (raw);

        if (type >= 400 && type < 700)
        {
            const auto b = raw * 0.01f + base;
            return b > 1.0f ? 1.0f : (b >= 0.0f ? b : 0.0f);
        }

        return raw;
    }
};
} // namespace murl
