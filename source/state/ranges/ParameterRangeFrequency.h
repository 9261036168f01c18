#pragma once

#include "state/ranges/ParameterRangeLog.h"

namespace murl
{
/**
    A logarithmic frequency range. Values from 999.9 Hz on are shown in kHz
    (the text divided by 1000, the unit "kHz"). Typed texts may be numbers in Hz,
    numbers with a "k" for kHz ("1.5k", "2 kHz"), or note names with an optional
    cent offset ("A4", "c#3", "A4+50", "A4-25"), which are tuned against the
    process-wide reference tuning.
*/
class ParameterRangeFrequency : public ParameterRangeLog
{
public:
    /** The standard frequency range: 10..30000 Hz, default 1000 Hz, with the
        ISO third-octave frequencies as its grid. */
    ParameterRangeFrequency();

    /** A frequency range over the given ends, without grid or default. */
    ParameterRangeFrequency (float minimum, float maximum, const juce::String& unit);

    juce::String valueToText (float value) const override;
    float textToValue (const juce::String& text) const override;
    juce::String getUnit (float value) const override;
    bool hasValueDependentUnit() const noexcept override;

    /** Values from this one on are shown in kHz. */
    static constexpr float kiloHertzThreshold = 999.9f;
};
} // namespace murl
