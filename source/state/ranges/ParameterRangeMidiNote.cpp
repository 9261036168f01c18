/*
 * Turns MIDI note numbers into note names and typed names or numbers back into notes, on top of
 * the whole-number range it derives from.
 */
#include "state/ranges/ParameterRangeMidiNote.h"

#include "state/TextAndNumberHelpers.h"

#include <algorithm>
#include <cmath>

namespace murl
{
juce::String ParameterRangeMidiNote::valueToText (float value) const
{
    // Rounds 59.5 up to 60; NaN fails the negated test below and gives an empty text.
    const auto note = std::trunc ((double) value + 0.5);
    if (! (note >= 0.0 && note <= 127.0))
        return {};

    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const auto k = (int) note;
    return juce::String (names[k % 12]) + juce::String (k / 12 - 1);
}

float ParameterRangeMidiNote::textToValue (const juce::String& text) const
{
    if (const auto note = noteNameToMidi (text); note != -1)
        return (float) note;

    return (float) std::clamp (readLeadingInteger (text), 0, 127);
}
} // namespace murl
