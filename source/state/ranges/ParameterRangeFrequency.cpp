/*
 * Converts between frequencies and their texts on top of the logarithmic mapping. Reading tries a
 * fixed text first, then a number in Hz or kHz, then a note name with cents, and gives 0 when
 * nothing fits. Showing divides by 1000 from the threshold on.
 */
#include "state/ranges/ParameterRangeFrequency.h"

#include "state/ranges/ReferenceTuning.h"
#include "state/TextAndNumberHelpers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace murl
{
ParameterRangeFrequency::ParameterRangeFrequency() : ParameterRangeFrequency (10.0f, 30000.0f, "Hz")
{
    setDefaultValue (1000.0f);
    setGridValues (false,
                   { 100.0f, 1000.0f, 10000.0f },
                   { 50.0f, 500.0f, 5000.0f },
                   { 20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 125.0f, 160.0f, 200.0f, 250.0f, 315.0f,
                     400.0f, 500.0f, 630.0f, 800.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f, 3150.0f, 4000.0f,
                     6300.0f, 8000.0f, 12500.0f, 16000.0f, 20000.0f });
}

ParameterRangeFrequency::ParameterRangeFrequency (float minimum, float maximum, const juce::String& unitText)
    : ParameterRangeLog (minimum, maximum, unitText)
{
}

juce::String ParameterRangeFrequency::valueToText (float value) const
{
    if (const auto* fixed = findValueTextNear (value))
        return fixed->text;

    // getUnit tests the same threshold; both must change together, or 1500 would show 1.5 with the
    // wrong unit.
    return standardNumberText (value >= kiloHertzThreshold ? (double) value * 0.001 : (double) value);
}

float ParameterRangeFrequency::textToValue (const juce::String& text) const
{
    const auto t = withFirstCommaAsPoint (text);

    if (const auto* fixed = findValueTextNamed (t))
        return fixed->value;

    if (const auto number = readLeadingNumber (t); number != 0.0f)
    {
        if (! t.containsIgnoreCase ("k"))
            return number;

        // Multiplying in double and clamping keeps huge input finite; the float product could
        // overflow to infinity.
        const auto hertz = std::clamp ((double) number * 1000.0, -(double) FLT_MAX, (double) FLT_MAX);
        return (float) hertz;
    }

    // A note name with an optional cent offset: the offset starts at the last
    // "+" or, without one, at the last "-"; the name ends at the first of them.
    const auto plus = t.lastIndexOfChar ('+');
    const auto sign = plus >= 0 ? plus : t.lastIndexOfChar ('-');
    // The substring keeps its sign, so "A4-25" gives -25. In "C-1+20" the plus takes precedence,
    // leaving "C-1" as the name.
    const auto cents = sign >= 0 ? readLeadingNumber (t.substring (sign)) : 0.0f;
    const auto nameEnd = plus >= 0 ? t.indexOfChar ('+') : t.indexOfChar ('-');
    const auto name = nameEnd >= 0 ? t.substring (0, nameEnd) : t;

    const auto note = noteNameToMidi (name);
    if (note < 0)
        return 0.0f;

    // Note 69 sounds at the reference frequency; 50 cents above it gives 0.5 semitones, a factor
    // of about 1.029.
    const auto semitones = (double) cents * 0.01 + (double) note - 69.0;
    const auto hertz = ReferenceTuning::getFrequency() * std::exp2 (semitones / 12.0);
    return (float) std::min (hertz, (double) FLT_MAX);
}

juce::String ParameterRangeFrequency::getUnit (float value) const
{
    return value >= kiloHertzThreshold ? "kHz" : "Hz";
}

bool ParameterRangeFrequency::hasValueDependentUnit() const noexcept
{
    return true;
}
} // namespace murl
