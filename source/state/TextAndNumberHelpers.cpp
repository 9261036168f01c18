/*
 * Turns numbers into editor text and typed or stored text back into numbers. The readers share
 * leadingInteger(), which takes the digits at the start of a piece of text and ignores what
 * follows, so malformed input yields a default or is skipped and no error is raised. Number lists
 * pass through a sorted set, which drops duplicates and lets the writer find runs in one pass.
 */
#include "state/TextAndNumberHelpers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace murl
{
namespace
{
    /** The non-negative integer formed by the leading digits, saturating at INT_MAX. */
    int leadingInteger (juce::String::CharPointerType p) noexcept
    {
        long long value = 0;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            // Limiting the value at every digit, not once at the end, keeps the multiplication
            // from overflowing however long the text is.
            value = std::min<long long> (value * 10 + (*p - '0'), INT_MAX);
            ++p;
        }
        return (int) value;
    }

    bool startsWithDigit (const juce::String& s) noexcept
    {
        return s.isNotEmpty() && juce::CharacterFunctions::isDigit (s[0]);
    }
} // namespace

//==============================================================================
std::string formatNumber (double value, int digits, bool trimZeros, bool checkReadBack)
{
    if (! std::isfinite (value))
        return std::isnan (value) ? "nan" : (value > 0 ? "inf" : "-inf");

    // For zero the logarithm is minus infinity, which the max() turns into one integer digit. With
    // 3 digits, 9.999 counts as having two integer digits and prints as "10.0", not "10.00".
    const auto magnitude = std::abs (value);
    // + 0.001 gives a value just below a power of ten the digit it rounds up to.
    const auto integerDigits = (int) std::floor (std::max (0.0, std::log10 (magnitude) + 0.001)) + 1;
    // Values below 1 count one integer digit, so 0.05 with 3 digits gets two decimals. 1234.6 with
    // 3 digits gets none and prints as "1235".
    const auto decimals = std::max (0, digits - integerDigits);

    // Fixed notation with the nearest decimal representation, as printf's "%.Nf"
    // in the C locale; to_chars and from_chars ignore the process locale, which a
    // host may have set to one with a decimal comma.
    std::string text (330 + (size_t) decimals, '\0');
    // The largest double has 309 integer digits, so the buffer has room for them, a sign, the
    // point and the decimals.
    const auto written = std::to_chars (text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize ((size_t) (written.ptr - text.data()));

    if (checkReadBack)
    {
        double readBack = 0.0;
        std::from_chars (text.data(), text.data() + text.size(), readBack);
        // With 3 digits, 2.5 prints as "2.50", reads back equal and is trimmed to "2.5"; 1.999
        // prints as "2.00", is off by 0.001 and keeps its zeros. The second test covers zero, for
        // which the relative test cannot hold.
        if (std::abs (readBack - value) < magnitude * 0.00001 || magnitude < 0.00001)
            trimZeros = true;
    }
    else if (magnitude < 0.01 && text.back() == '0')
    {
        return "0";
    }

    // Without a decimal point the trailing zeros belong to the integer: "100" must not shrink to
    // "1".
    if (trimZeros && text.find_first_of (".,") != std::string::npos)
    {
        text.erase (text.find_last_not_of ('0') + 1);
        if (text.back() == '.' || text.back() == ',')
            text.pop_back();
    }
    return text;
}

juce::String levelText (float decibels)
{
    if (decibels <= silentLevelDb)
        return "-inf";

    // A value just short of the rounding step may still print as "-0.00".
    const juce::String text (formatNumber (decibels, 3, false, true));
    // For example, -0.004 prints as "-0.00", which reads as zero and is replaced.
    return text.getDoubleValue() == 0.0 ? juce::String ("0") : text;
}

// Adds up letter, accidental and octave: "Bb2" is 11 - 1 + 24 + 12 = 46.
int noteNameToMidi (const juce::String& text)
{
    const auto lower = text.toLowerCase();
    if (lower.length() < 2)
        return -1;

    int pitchClass = 0;
    switch (lower[0])
    {
        case 'c': pitchClass = 0; break;
        case 'd': pitchClass = 2; break;
        case 'e': pitchClass = 4; break;
        case 'f': pitchClass = 5; break;
        case 'g': pitchClass = 7; break;
        case 'a': pitchClass = 9; break;
        case 'b': pitchClass = 11; break;
        default: return -1;
    }

    // The second character alone decides the accidental, so the first "b" of "bb2" is the note and
    // the second the flat.
    const auto accidental = lower[1] == '#' ? 1 : (lower[1] == 'b' ? -1 : 0);

    // The octave is the run of digits at the end of the text; whatever stands between it and the
    // accidental is ignored. Without digits the octave is 0, so "c#" gives 13.
    auto digitsStart = lower.length();
    while (digitsStart > 0 && juce::CharacterFunctions::isDigit (lower[digitsStart - 1]))
        --digitsStart;

    long long octave = 0;
    if (digitsStart < lower.length())
    {
        octave = leadingInteger (lower.getCharPointer() + digitsStart);
        if (digitsStart > 0 && lower[digitsStart - 1] == '-')
            octave = -octave;
    }

    // The last 12 makes octave -1 start at note 0. The sum is a long long because a saturated
    // octave times 12 would overflow an int.
    const auto note = pitchClass + accidental + 12 * octave + 12;
    return (int) std::clamp<long long> (note, 0, 127);
}

int parseVersionNumber (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ",.", {});
    parts.trim();
    // Empty parts are dropped before positions are assigned, so "1..2" reads as 1.2.
    parts.removeEmptyStrings();

    int fields[3] = { 0, 0, 0 };
    // A part that starts with no digit still takes up its position as 0: "1.x.3" gives 65536 + 3 =
    // 65539.
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        if (startsWithDigit (parts[i]))
            fields[i] = leadingInteger (parts[i].getCharPointer());

    return (int) std::clamp<long long> ((long long) fields[0] * 65536 + (long long) fields[1] * 256 + fields[2],
                                        INT_MIN, INT_MAX);
}

void parseNumberList (const juce::String& text, std::set<int>& numbers)
{
    numbers.clear();

    juce::StringArray parts;
    parts.addTokens (text, ",", {});

    for (auto part : parts)
    {
        part = part.trim();
        const auto dash = part.indexOfChar ('-');
        if (dash < 0)
        {
            // The 1023 limit applies to range ends only; a single number is kept up to INT_MAX.
            if (startsWithDigit (part))
                numbers.insert (leadingInteger (part.getCharPointer()));
            continue;
        }

        const auto readEnd = [] (const juce::String& side)
        {
            const auto trimmed = side.trim();
            // An empty or unreadable end counts as 0, so "-5" and "5-" both mean 0 to 5. The limit
            // also keeps one range from inserting more than 1024 numbers.
            return startsWithDigit (trimmed) ? std::clamp (leadingInteger (trimmed.getCharPointer()), 0, 1023) : 0;
        };
        const auto a = readEnd (part.substring (0, dash));
        const auto b = readEnd (part.substring (dash + 1));
        // The ends may come in either order: "8-5" reads as 5 to 8.
        for (auto i = std::min (a, b); i <= std::max (a, b); ++i)
            numbers.insert (i);
    }
}

juce::String formatNumberList (const std::set<int>& numbers)
{
    juce::StringArray runs;
    for (auto it = numbers.begin(); it != numbers.end();)
    {
        const auto first = *it;
        auto last = first;
        // Testing against INT_MAX first keeps last + 1 from overflowing.
        for (++it; it != numbers.end() && last < INT_MAX && *it == last + 1; ++it)
            last = *it;

        // Two neighbours are written as "3,4"; a dash is used from three numbers on, as in "3-5".
        if (last == first)
            runs.add (juce::String (first));
        else if (last == first + 1)
            runs.add (juce::String (first) + "," + juce::String (last));
        else
            runs.add (juce::String (first) + "-" + juce::String (last));
    }
    return runs.joinIntoString (",");
}

juce::String presetShortName (const juce::String& presetName)
{
    // An absent separator gives -1, so with neither present the substring starts at 0.
    return presetName.substring (juce::jmax (presetName.lastIndexOfChar ('/'), presetName.lastIndexOfChar ('\\')) + 1);
}
} // namespace murl
