// Every numeric read of a text-valued tree property (juce::var, juce::String)
// goes through JUCE's text-to-number parser; a damaged state or preset can
// hold any text there, so the parser must saturate instead of overflowing.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

namespace
{
constexpr auto intMax = std::numeric_limits<int>::max();
constexpr auto intMin = std::numeric_limits<int>::min();
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();
constexpr auto infinity = std::numeric_limits<double>::infinity();
} // namespace

TEST (NumericTextReads, SaturateAtTheTypesEnds)
{
    struct Row
    {
        const char* text;
        int asInt;
        juce::int64 asInt64;
        double asDouble;
    };

    const Row rows[] = {
        { "12", 12, 12, 12.0 },
        { " -3", -3, -3, -3.0 },
        { "+7", 7, 7, 7.0 },
        { "2147483647", intMax, intMax, 2147483647.0 },
        { "-2147483648", intMin, intMin, -2147483648.0 },
        { "2147483648", intMax, 2147483648LL, 2147483648.0 },
        { "99999999999", intMax, 99999999999LL, 99999999999.0 },
        { "-99999999999", intMin, -99999999999LL, -99999999999.0 },
        { "9223372036854775807", intMax, int64Max, 9223372036854775807.0 },
        { "-9223372036854775808", intMin, int64Min, -9223372036854775808.0 },
        { "999999999999999999999999", intMax, int64Max, 1e24 },
        { "-999999999999999999999999", intMin, int64Min, -1e24 },
        { "2e2222222222", 2, 2, infinity },
        { "-2e2222222222", -2, -2, -infinity },
        { "2e-2222222222", 2, 2, 0.0 },
        { "1e99999999999999999999", 1, 1, infinity },
        { "1e308", 1, 1, 1e308 },
        { "1e-300", 1, 1, 1e-300 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        const juce::String text (row.text);
        EXPECT_EQ (text.getIntValue(), row.asInt);
        EXPECT_EQ (text.getLargeIntValue(), row.asInt64);
        EXPECT_EQ (text.getDoubleValue(), row.asDouble);
        // What reading a tree property as a number does with a text value.
        EXPECT_EQ (static_cast<int> (juce::var (text)), row.asInt);
        EXPECT_EQ (static_cast<double> (juce::var (text)), row.asDouble);
    }
}

TEST (NumericTextReads, AThousandDigitsBeforeAnExponentKeepTheirScale)
{
    // The digits beyond the significant ones count into the exponent: that
    // count must meet a long negative exponent without overflowing either.
    const auto digits = juce::String::repeatedString ("1", 1000);
    EXPECT_NEAR ((digits + "e-999").getDoubleValue(), 1.11111111111111111, 1e-15);
    EXPECT_EQ ((digits + "e2222222222").getDoubleValue(), infinity);
    EXPECT_EQ ((digits + "e-2222222222").getDoubleValue(), 0.0);
    EXPECT_FALSE (std::isnan (("-" + digits).getDoubleValue()));
}
