#include "state/TextAndNumberHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

//============================================================================== formatNumber
TEST (FormatNumber, Table)
{
    struct Row
    {
        double value;
        int digits;
        bool trimZeros, checkReadBack;
        const char* expected;
    };

    const Row rows[] = {
        // Three digits with read-back: the number texts of the parameter ranges.
        { 1.5, 3, false, true, "1.5" },
        { 1.2345, 3, false, true, "1.23" },
        { 1.2049, 3, false, true, "1.20" },     // zeros kept: the text is shorter than the value
        { 2.0, 3, false, true, "2" },
        { 100.0, 3, false, true, "100" },
        { 0.5, 3, false, true, "0.5" },
        { 12.5, 3, false, true, "12.5" },
        { 999.8, 3, false, true, "1000" },      // just below a power of ten counts one digit more
        { 999.9, 3, false, true, "1000" },
        { 1234.4, 3, false, true, "1234" },     // never fewer than the integer digits
        { 123456.7, 3, false, true, "123457" },
        { 0.0, 3, false, true, "0" },
        { 63.0, 3, false, true, "63" },
        { 440.0, 3, false, true, "440" },
        { 2.675, 3, false, true, "2.67" },      // the nearest decimal text of the binary value
        { 0.00001234, 3, false, true, "0.00" }, // reads back as 0: zeros kept
        { 0.000001, 3, false, true, "0" },      // below 1e-5: trimmed
        { -6.0, 2, false, true, "-6" },
        { -3.5, 2, false, true, "-3.5" },
        { -12.34, 3, false, true, "-12.3" },
        { -24.0, 3, false, true, "-24" },
        { 1.2049, 3, true, true, "1.2" },       // trimZeros trims without the read-back test
        // Six digits, trimmed, no read-back: the precise text of a value.
        { 0.001234, 6, true, false, "0.00123" },
        { 0.0000001, 6, true, false, "0" },
        { 440.0, 6, true, false, "440" },
        { 12.5, 6, true, false, "12.5" },
        { -0.25, 6, true, false, "-0.25" },
        // Two digits, trimmed, no read-back: the percentage display.
        { 33.3, 2, true, false, "33" },
        { 5.27, 2, true, false, "5.3" },
        { 100.0, 2, true, false, "100" },
        { 0.004, 2, true, false, "0" },
        // Neither: zeros stay, except that texts of values below 0.01 ending in 0 read "0".
        { 0.001, 3, false, false, "0" },
        { 0.005, 3, false, false, "0.01" },
        { 1.5, 3, false, false, "1.50" },
        { 0.0, 3, false, false, "0" },
        { -0.001, 3, false, false, "0" },
        // No digits asked for: the integer part only.
        { 2.5, 0, false, false, "2" },
        { 3.5, -4, false, false, "4" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (murl::formatNumber (row.value, row.digits, row.trimZeros, row.checkReadBack), row.expected)
            << row.value << " digits " << row.digits << " trim " << row.trimZeros << " read-back " << row.checkReadBack;
}

TEST (FormatNumber, UntrimmedTextIsPrintfFixedNotation)
{
    // The test process runs in the C locale, so printf is the reference here.
    juce::Random random (1234);
    for (int i = 0; i < 20000; ++i)
    {
        const auto magnitude = std::pow (10.0, random.nextDouble() * 14.0 - 2.0); // 0.01 .. 1e12
        const auto value = random.nextBool() ? magnitude : -magnitude;
        const auto digits = random.nextInt (10);

        const auto text = murl::formatNumber (value, digits, false, false);
        const auto integerDigits = (int) std::floor (std::max (0.0, std::log10 (magnitude) + 0.001)) + 1;
        char expected[400];
        std::snprintf (expected, sizeof (expected), "%.*f", std::max (0, digits - integerDigits), value);
        ASSERT_EQ (text, expected) << value << " digits " << digits;
    }

    // Many digits: the exact expansion, not a truncated buffer.
    char expected[400];
    std::snprintf (expected, sizeof (expected), "%.*f", 59, 1.0 / 3.0);
    EXPECT_EQ (murl::formatNumber (1.0 / 3.0, 60, false, false), expected);
    std::snprintf (expected, sizeof (expected), "%.0f", -DBL_MAX);
    EXPECT_EQ (murl::formatNumber (-DBL_MAX, 3, false, true), expected);
}

TEST (FormatNumber, NonFiniteValues)
{
    EXPECT_EQ (murl::formatNumber (std::numeric_limits<double>::quiet_NaN(), 3, false, true), "nan");
    EXPECT_EQ (murl::formatNumber (HUGE_VAL, 3, true, false), "inf");
    EXPECT_EQ (murl::formatNumber (-HUGE_VAL, 3, false, false), "-inf");
}

TEST (FormatNumber, DecimalPointDoesNotFollowTheProcessLocale)
{
    // Hosts may switch the process to a locale with a decimal comma.
    const std::string previous = std::setlocale (LC_NUMERIC, nullptr);
    const char* commaLocales[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE" };
    const char* chosen = nullptr;
    for (const auto* name : commaLocales)
        if (std::setlocale (LC_NUMERIC, name) != nullptr)
        {
            chosen = name;
            break;
        }
    if (chosen == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";

    const auto withComma = murl::formatNumber (1.25, 3, false, true);
    const auto trimmed = murl::formatNumber (0.5, 6, true, false);
    const auto exact = murl::formatNumber (1.5, 3, false, false);
    std::setlocale (LC_NUMERIC, previous.c_str());

    EXPECT_EQ (withComma, "1.25") << chosen;
    EXPECT_EQ (trimmed, "0.5") << chosen;
    EXPECT_EQ (exact, "1.50") << chosen;
}

//============================================================================== noteNameToMidi
//============================================================================== levelText
TEST (LevelText, ThreeDigitsRoundedAndSilenceAsMinusInfinity)
{
    struct Case
    {
        float decibels;
        const char* text;
    };

    const Case cases[] = {
        { -1000.0f, "-inf" }, { -250.0f, "-inf" }, { -200.0f, "-inf" }, { -std::numeric_limits<float>::infinity(), "-inf" },
        { -199.0f, "-199" },  { -199.9f, "-200" },
        { 0.0f, "0" },        { 0.004f, "0" },      { -0.004f, "0" },     { -0.005f, "0" },     { 0.006f, "0.01" },
        { 0.009f, "0.01" },   { -0.0234f, "-0.02" },
        { -0.915f, "-0.92" }, // rounded, not cut after five characters
        { -3.5f, "-3.5" },    { -12.345f, "-12.3" }, { -123.4f, "-123" }, { 6.0f, "6" },  { 36.0f, "36" },
        { 0.25f, "0.25" },    { 100.0f, "100" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (murl::levelText (c.decibels), c.text) << c.decibels;
}

TEST (NoteNameToMidi, Table)
{
    const std::pair<const char*, int> rows[] = {
        { "c4", 60 },   { "A4", 69 },   { "C4", 60 },   { "c#3", 49 },  { "Bb2", 46 },
        { "Db4", 61 },  { "fb4", 64 },  { "e#4", 65 },  { "c-1", 0 },   { "C#-1", 1 },
        { "g9", 127 },  { "g#9", 127 }, { "b9", 127 },  // above 127: clamped
        { "c-2", 0 },   { "cb-1", 0 },  // below 0: clamped
        { "cx", 12 },   { "bb", 22 },   // no digits: octave 0; "bb" is B flat
        { "c 4", 60 },  // any other second character changes nothing
        { "a4+50", 127 }, // the digits at the end are the octave
        { "c99999999999", 127 },
        { "h4", -1 },   { "x4", -1 },   { "a", -1 },    { "", -1 },     { "4c", -1 },
    };

    for (const auto& [text, expected] : rows)
        EXPECT_EQ (murl::noteNameToMidi (text), expected) << text;
}

//============================================================================== parseVersionNumber
TEST (ParseVersionNumber, Table)
{
    const std::pair<const char*, int> rows[] = {
        { "3.5.1", 3 * 65536 + 5 * 256 + 1 },
        { "3,5,1", 3 * 65536 + 5 * 256 + 1 },
        { "3.7.5", 3 * 65536 + 7 * 256 + 5 },
        { "3.4.0", 197632 },
        { "2", 2 * 65536 },
        { "", 0 },
        { " 3 . 5 , 1 ", 3 * 65536 + 5 * 256 + 1 },
        { "3..5", 3 * 65536 + 5 * 256 },       // empty parts are dropped
        { "3.5.1.9", 3 * 65536 + 5 * 256 + 1 }, // only three parts count
        { "3.300.1", 3 * 65536 + 300 * 256 + 1 }, // minor and patch are not limited to 0..255
        { "3a.5b.1c", 3 * 65536 + 5 * 256 + 1 },
        { "v3.5", 5 * 256 },                   // a part that does not start with a number counts 0
        { "abc", 0 },
    };

    for (const auto& [text, expected] : rows)
        EXPECT_EQ (murl::parseVersionNumber (text), expected) << text;

    EXPECT_EQ (murl::parseVersionNumber ("3,5,1"), murl::parseVersionNumber ("3.5.1"));
    EXPECT_LT (murl::parseVersionNumber ("3.4.9"), murl::parseVersionNumber ("3.5.1"));
    EXPECT_LT (murl::parseVersionNumber ("3.5.1"), murl::parseVersionNumber ("3.7.5"));
}

//============================================================================== number lists
namespace
{
std::set<int> span (int first, int last)
{
    std::set<int> s;
    for (int i = first; i <= last; ++i)
        s.insert (i);
    return s;
}
} // namespace

TEST (ParseNumberList, Table)
{
    const std::pair<const char*, std::set<int>> rows[] = {
        { "0-4, 6, 8", { 0, 1, 2, 3, 4, 6, 8 } },  // pieces are trimmed
        { "1,3,5-7", { 1, 3, 5, 6, 7 } },
        { " 4, 2-3 ,1", { 1, 2, 3, 4 } },
        { "3 - 5", { 3, 4, 5 } },
        { "9-3", span (3, 9) },
        { "-5", span (0, 5) },                     // an empty side counts 0
        { "5-", span (0, 5) },
        { "-", { 0 } },
        { "a-3", span (0, 3) },
        { "-1-3", { 0, 1 } },                      // split at the first "-"
        { "2000", { 2000 } },                      // a single item is not limited
        { "0-2000", span (0, 1023) },              // range ends are clamped to 0..1023
        { "1500-1400", { 1023 } },
        { "99999999999", { INT_MAX } },            // saturates instead of overflowing
        { "12abc", { 12 } },
        { "abc12", {} },
        { "x", {} },
        { "", {} },
        { ",, ,", {} },
        { "1,1,1-2", { 1, 2 } },
    };

    for (const auto& [text, expected] : rows)
    {
        std::set<int> numbers { 500, 501 }; // emptied first
        murl::parseNumberList (text, numbers);
        EXPECT_EQ (numbers, expected) << text;
    }
}

TEST (FormatNumberList, Table)
{
    const std::pair<std::set<int>, const char*> rows[] = {
        { { 1, 3, 5, 6, 7 }, "1,3,5-7" },
        { { 1, 2 }, "1,2" },
        { { 0, 1, 2, 3, 4, 6, 8 }, "0-4,6,8" },
        { {}, "" },
        { { 5 }, "5" },
        { { 1, 2, 3 }, "1-3" },
        { { 0, 1023 }, "0,1023" },
        { { 7, 8, 10, 11, 12, 14, 15 }, "7,8,10-12,14,15" },
        { { INT_MAX - 2, INT_MAX - 1, INT_MAX }, "2147483645-2147483647" },
    };
    for (const auto& [numbers, expected] : rows)
        EXPECT_EQ (murl::formatNumberList (numbers), expected) << expected;

    std::set<int> parsed;
    murl::parseNumberList ("4, 2-3 ,1", parsed);
    EXPECT_EQ (murl::formatNumberList (parsed), "1-4");
}

TEST (FormatNumberList, ParsingTheTextGivesBackTheSet)
{
    juce::Random random (99);
    for (int i = 0; i < 2000; ++i)
    {
        std::set<int> numbers;
        const auto count = random.nextInt (40);
        const auto spread = 1 + random.nextInt (1024);
        for (int k = 0; k < count; ++k)
            numbers.insert (random.nextInt (spread));

        const auto text = murl::formatNumberList (numbers);
        std::set<int> parsed { -1 };
        murl::parseNumberList (text, parsed);
        ASSERT_EQ (parsed, numbers) << text;
        ASSERT_EQ (murl::formatNumberList (parsed), text);
    }
}
