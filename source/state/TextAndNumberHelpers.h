#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <string>

namespace murl
{
/** The narrow space the editor puts between a number and its unit ("20 dB"). */
inline juce::String thinSpace()   { return juce::String::charToString ((juce::juce_wchar) 0x2009); }

/** Prints a value with about `digits` significant digits (never fewer than its
    integer digits).

    Trailing zeros (and then a bare ".") are removed when `trimZeros` is set, or
    when `checkReadBack` is set and the text reads back as the value within a
    relative 1e-5; kept zeros show that the text is shorter than the value.
    Without `checkReadBack`, the text of a value below 0.01 that ends in "0" is
    "0". Always uses "." as decimal point, whatever the process locale.
*/
std::string formatNumber (double value, int digits, bool trimZeros, bool checkReadBack);

/** Levels (dB) at or below this are silence; a silent sample's peak is far below. */
constexpr float silentLevelDb = -200.0f;

/** The text of a level in dB (a peak, a gain, their sum) wherever the editor
    shows one: three significant digits rounded as formatNumber does with
    read-back (at most two decimals below 100 dB), "0" for what rounds to
    zero, "-inf" at or below silentLevelDb. No unit. */
juce::String levelText (float decibels);

/** Reads a note name such as "c4", "A#3" or "Bb2" (octave 4 holds middle C,
    MIDI 60); returns the MIDI note 0..127, or -1 when the text is no note name. */
int noteNameToMidi (const juce::String& text);

/** Reads "major.minor.patch" (',' works as separator too) as
    major * 65536 + minor * 256 + patch; missing parts count 0. */
int parseVersionNumber (const juce::String& text);

/** Reads an index list such as "0-4, 6, 8" into `numbers` (emptied first).
    Range ends are clamped to 0..1023; unreadable parts are skipped. */
void parseNumberList (const juce::String& text, std::set<int>& numbers);

/** Writes a set of indices as runs: {0,1,2,3,4,6,8} gives "0-4,6,8". */
juce::String formatNumberList (const std::set<int>& numbers);

/** A preset's short name: its name ("progname", which may hold folders) from
    the character after its last "/" or "\\" on; the whole name without either. */
juce::String presetShortName (const juce::String& presetName);
} // namespace murl
