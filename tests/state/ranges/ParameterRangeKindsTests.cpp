/*
 * Tests the range classes one kind at a time, on ranges built inside the tests, so the expected
 * numbers follow from the constructor arguments. Case lists go through three helpers:
 * checkMapping() compares values with positions in both directions, checkShown() turns values into
 * texts and checkTyped() turns texts into values. The first end passed to a range sits at position
 * 0 and the second at 1, so a larger first end makes it run downwards, and several tests repeat
 * their checks on such an inverted range.
 */
#include "state/ranges/ParameterRangeEvenInt.h"
#include "state/ranges/ParameterRangeFrequency.h"
#include "state/ranges/ParameterRangeInt.h"
#include "state/ranges/ParameterRangeLog.h"
#include "state/ranges/ParameterRangeMidiNote.h"
#include "state/ranges/ParameterRangeOnOff.h"
#include "state/ranges/ParameterRangePan.h"
#include "state/ranges/ParameterRangePower.h"
#include "state/ranges/ParameterRangePowerSym.h"
#include "state/ranges/ParameterRangeStrings.h"
#include "support/ReferenceTuningGuard.h"
#include "state/ranges/ReferenceTuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using drumvex3::test::ReferenceTuningGuard;

namespace
{
// Comparisons with NaN are false, except !=, so ordinary limits let it through. The cases expect
// position 0 from the power range and the switch, and an empty text from the note range.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

/** One value and its position, checked both ways (positions 0 and 1 exactly). */
struct MappingCase
{
    float value, position;
    bool roundTrips = true; // false where the value lies outside the mapped range
};

void checkMapping (const murl::ParameterRange& range, std::initializer_list<MappingCase> cases, float tolerance = 1.0e-5f)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("value " + juce::String (c.value) + ", position " + juce::String (c.position));
        // The two ends have to be hit exactly; positions in between get the tolerance. Clamped
        // values land on an end and are therefore held to the exact check too.
        if (c.position == 0.0f || c.position == 1.0f)
            EXPECT_EQ (range.convertTo0to1 (c.value), c.position);
        else
            EXPECT_NEAR (range.convertTo0to1 (c.value), c.position, tolerance);

        // A value outside the range shares the position of an end: 1000 on a range up to 500 gives
        // 1, which leads back to 500.
        if (! c.roundTrips)
            continue;
        // The tolerance grows with values above 1, so 2000 Hz may be off by 0.02 at the default.
        if (c.position == 0.0f || c.position == 1.0f)
            EXPECT_EQ (range.convertFrom0to1 (c.position), c.value);
        else
            EXPECT_NEAR (range.convertFrom0to1 (c.position), c.value, tolerance * std::max (1.0f, std::abs (c.value)));
    }
}

struct TextCase
{
    const char* text;
    float value;
};

void checkTyped (const murl::ParameterRange& range, std::initializer_list<TextCase> cases)
{
    // EXPECT_FLOAT_EQ accepts a few units in the last place, and it takes -0 and 0 as equal, which
    // is why the pan test looks at the sign bit separately.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (range.textToValue (juce::CharPointer_UTF8 (c.text)), c.value) << '"' << c.text << '"';
}

struct ShownCase
{
    float value;
    const char* text;
};

void checkShown (const murl::ParameterRange& range, std::initializer_list<ShownCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (range.valueToText (c.value), juce::String (juce::CharPointer_UTF8 (c.text))) << "value " << c.value;
}
} // namespace

//==============================================================================
TEST (ParameterRangeKinds, Power)
{
    // The last argument is the exponent from position to value: halfway the value is 1 + 499 *
    // 0.5^3 = 63.375. The way back takes the cube root.
    const murl::ParameterRangePower hold (1.0f, 500.0f, "ms", 3.0f);
    checkMapping (hold, {
        { 1.0f, 0.0f },
        { 500.0f, 1.0f },
        { 20.0f, std::cbrt (19.0f / 499.0f) },          // about 0.336
        { 63.375f, 0.5f },
        { 0.0f, 0.0f, false },                          // below the minimum: clamped
        { -100.0f, 0.0f, false },
        { 1000.0f, 1.0f, false },                       // above the maximum: clamped
        { notANumber, 0.0f, false },
    });
    EXPECT_NEAR (hold.convertTo0to1 (20.0f), 0.336f, 0.0005f);
    EXPECT_EQ (hold.getUnit (3.0f), "ms");
    // Zero steps marks a continuous range.
    EXPECT_EQ (hold.getNumSteps(), 0);

    // An exponent below 1 gives the top of the range more travel.
    const murl::ParameterRangePower level (-80.0f, 20.0f, "dB", 0.5f);
    // The way back from value to position squares here: -75 lies 5 of 100 above the start, (5 /
    // 100)^2 = 0.0025. The 20 dB above 0 take 0.36 of the travel instead of 0.2.
    checkMapping (level, {
        { -80.0f, 0.0f },
        { 20.0f, 1.0f },
        { 0.0f, 0.64f },                                // (80/100)^2
        { -75.0f, 0.0025f },
    });

    // Inverted: position 0 is the minimum (the larger end), and a position
    // survives the trip through its value.
    const murl::ParameterRangePower inverted (100.0f, 0.0f, {}, 2.0f);
    // The distance is measured from the first end: 75 lies 25 of 100 away, sqrt(0.25) = 0.5, and
    // 36 gives sqrt(0.64) = 0.8. Clamping follows the direction too, so 150 lies before the start.
    checkMapping (inverted, {
        { 100.0f, 0.0f },
        { 0.0f, 1.0f },
        { 75.0f, 0.5f },
        { 36.0f, 0.8f },
        { 150.0f, 0.0f, false },                        // beyond the minimum: clamped
        { -10.0f, 1.0f, false },                        // beyond the maximum: clamped
    });
}

TEST (ParameterRangeKinds, SymmetricPower)
{
    // The last two arguments are the centre and the exponent, which shapes each half on its own: 3
    // gives 0.5 + 0.5 * sqrt(3 / 48) = 0.625. Beyond the end the formula simply continues: 192 is
    // four times 48, so it gives 0.5 + 0.5 * 2 = 1.5.
    const murl::ParameterRangePowerSym semitones (-48.0f, 48.0f, "st", 0.0f, 2.0f);
    checkMapping (semitones, {
        { -48.0f, 0.0f },
        { 48.0f, 1.0f },
        { 0.0f, 0.5f },
        { 12.0f, 0.75f },
        { -12.0f, 0.25f },
        { 3.0f, 0.625f },
        { 192.0f, 1.5f, false },                        // not clamped
    });

    // The centre sits in the middle of the travel even off the middle of the values.
    const murl::ParameterRangePowerSym offCentre (0.0f, 10.0f, {}, 2.0f, 1.0f);
    // Each half is scaled by its own width: 1 lies halfway between 0 and 2, and 6 halfway between
    // 2 and 10.
    checkMapping (offCentre, {
        { 0.0f, 0.0f },
        { 10.0f, 1.0f },
        { 2.0f, 0.5f },
        { 1.0f, 0.25f },
        { 6.0f, 0.75f },
    });

    // Inverted: the maximum's half of the travel lies below the centre.
    const murl::ParameterRangePowerSym inverted (48.0f, -48.0f, "st", 0.0f, 2.0f);
    checkMapping (inverted, {
        { 48.0f, 0.0f },
        { -48.0f, 1.0f },
        { 0.0f, 0.5f },
        { -12.0f, 0.75f },
        { 12.0f, 0.25f },
        { -3.0f, 0.625f },
    });
}

TEST (ParameterRangeKinds, Logarithmic)
{
    // Equal ratios take equal travel. From 0.125 to 8 there are six doublings, so 0.25 is at 1/6,
    // 2 at 4/6, and 64, nine doublings up, at 9/6. The range is not const because its ends change
    // below.
    murl::ParameterRangeLog speed (0.125f, 8.0f, "x");
    checkMapping (speed, {
        { 0.125f, 0.0f },
        { 8.0f, 1.0f },
        { 1.0f, 0.5f },
        { 0.25f, 1.0f / 6.0f },
        { 2.0f, 4.0f / 6.0f },
        { 64.0f, 1.5f },                                // not clamped
    });

    // Zero and negative values count as 0.000001.
    const auto tiny = (float) ((std::log2 (0.000001) + 3.0) / 6.0);
    // log2(0.125) is -3, hence the + 3, and the result is about -2.82. Without the substitute
    // value, zero would give minus infinity and a negative number NaN.
    EXPECT_NEAR (speed.convertTo0to1 (0.0f), tiny, 1.0e-6f);
    EXPECT_NEAR (speed.convertTo0to1 (-5.0f), tiny, 1.0e-6f);
    EXPECT_LT (speed.convertTo0to1 (0.0f), -2.8f);

    // A new range takes effect in both directions.
    speed.setRange (1.0f, 100.0f);
    // 10 is the geometric middle of 1 and 100. Figures still derived from the old ends would put
    // it elsewhere.
    checkMapping (speed, {
        { 1.0f, 0.0f },
        { 100.0f, 1.0f },
        { 10.0f, 0.5f },
    });

    // Inverted, also as a frequency range.
    const murl::ParameterRangeLog slowing (8.0f, 0.125f, "x");
    // Counted in halvings from 8: 2 is two of six away and 0.25 five of six.
    checkMapping (slowing, {
        { 8.0f, 0.0f },
        { 0.125f, 1.0f },
        { 1.0f, 0.5f },
        { 2.0f, 2.0f / 6.0f },
        { 0.25f, 5.0f / 6.0f },
    });
    const murl::ParameterRangeFrequency falling (20000.0f, 20.0f, "Hz");
    // Three decades from 20000 down to 20, so every factor of ten takes a third of the travel.
    checkMapping (falling, {
        { 20000.0f, 0.0f },
        { 20.0f, 1.0f },
        { 2000.0f, 1.0f / 3.0f },
        { 200.0f, 2.0f / 3.0f },
    });
}

TEST (ParameterRangeKinds, FrequencyTexts)
{
    const murl::ParameterRangeFrequency frequency;

    // Texts keep about three digits, and 1234 Hz shows as 1.23. The switch to kHz comes slightly
    // below 1000: 999.8 is still rounded to "1000" in Hz, while 999.9 already shows in kHz.
    struct Case { float value; const char* text; const char* unit; };
    const Case cases[] = {
        { 1000.0f, "1", "kHz" },
        { 12500.0f, "12.5", "kHz" },
        { 440.0f, "440", "Hz" },
        { 63.0f, "63", "Hz" },
        { 31.5f, "31.5", "Hz" },
        { 999.8f, "1000", "Hz" },
        { 999.9f, "1.00", "kHz" },      // not trimmed: 1.00 does not read back as 0.9999
        { 1234.0f, "1.23", "kHz" },
        { 30000.0f, "30", "kHz" },
        { 10.0f, "10", "Hz" },
    };
    // Text and unit are checked together because they must switch at the same value; a "1.23" next
    // to "Hz" would be off by a factor of 1000.
    for (const auto& c : cases)
    {
        EXPECT_EQ (frequency.valueToText (c.value), c.text) << "value " << c.value;
        EXPECT_EQ (frequency.getUnit (c.value), c.unit) << "value " << c.value;
    }
    EXPECT_TRUE (frequency.hasValueDependentUnit());
    EXPECT_EQ (frequency.valueToTextPrecise (1500.0f), "1500"); // in Hz, so it reads back
}

TEST (ParameterRangeKinds, FrequencyTypedTexts)
{
    const murl::ParameterRangeFrequency frequency;
    // Twelve semitones double the frequency, and a cent is a hundredth of a semitone. Note 49 is
    // 20 semitones below A4, note 69, so c#3 is 440 * 2^(-20/12), about 138.59 Hz.
    const auto tuned = [] (double semitonesFromA4) { return (float) (440.0 * std::exp2 (semitonesFromA4 / 12.0)); };

    // Typed values are not limited to the range: "0" stays 0 although the range starts at 10, and
    // only the float limits hold a huge number back. Text without a readable number or note gives
    // 0.
    checkTyped (frequency, {
        { "0", 0.0f },
        { "x", 0.0f },
        { "", 0.0f },
        { "440", 440.0f },
        { "440 Hz", 440.0f },
        { "1.5k", 1500.0f },
        { "1.5 kHz", 1500.0f },
        { "1,5 kHz", 1500.0f },
        { "2K", 2000.0f },
        { "1e9k", 1.0e12f },
        { "1e38k", std::numeric_limits<float>::max() },  // beyond float range: clamped, not infinite
        { "-1e38 kHz", -std::numeric_limits<float>::max() },
        { "1e39", std::numeric_limits<float>::max() },
        { "A4", 440.0f },
        { "a4", 440.0f },
        { "A4+50", tuned (0.5) },
        { "A4-50", tuned (-0.5) },
        { "A4-25", tuned (-0.25) },
        { "c#3", tuned (49 - 69) },                     // about 138.6
        { "Bb2+25", tuned (46 - 69 + 0.25) },
        { "A4+1,5", tuned (0.015) },                    // decimal comma in the cents
        { "A4+-50", 440.0f },                           // no number starts at the last "+"
        { "h4", 0.0f },
    });
    EXPECT_NEAR (frequency.textToValue ("c#3"), 138.59f, 0.01f);
    // 3.4e38 on its own still fits into a float, but not once "k" has multiplied it by 1000.
    for (const auto* huge : { "1e38k", "3.4e38k", "-1e38k", "1e300k" })
        EXPECT_TRUE (std::isfinite (frequency.textToValue (huge))) << huge;

    // Note names follow the process-wide reference tuning.
    ReferenceTuningGuard restore;
    // The tuning is process-wide, so the guard is created before this change; the note names
    // checked further up rely on A4 being 440 Hz.
    murl::ReferenceTuning::set (432.0f);
    EXPECT_FLOAT_EQ (frequency.textToValue ("A4"), 432.0f);
    // A5 is 864 Hz at this tuning, and 1200 cents are one octave down, back to 432. The plain
    // number in the next check does not depend on the tuning.
    EXPECT_FLOAT_EQ (frequency.textToValue ("A5-1200"), 432.0f);
    EXPECT_FLOAT_EQ (frequency.textToValue ("432"), 432.0f);
}

TEST (ParameterRangeKinds, FrequencyFixedTexts)
{
    murl::ParameterRangeFrequency frequency (20.0f, 20000.0f, "Hz");
    frequency.addValueText (20.0f, "off");

    // 20.1 Hz is only about 0.0007 of the travel above 20 Hz and still reads "off"; 21 Hz, about
    // 0.007 away, shows its number.
    checkShown (frequency, { { 20.0f, "off" }, { 20.1f, "off" }, { 21.0f, "21" } });
    checkTyped (frequency, { { "OFF", 20.0f }, { "Off", 20.0f } });
}

TEST (ParameterRangeKinds, FrequencyConstructors)
{
    const murl::ParameterRangeFrequency standard;
    EXPECT_EQ (standard.getMinimum(), 10.0f);
    EXPECT_EQ (standard.getMaximum(), 30000.0f);
    EXPECT_EQ (standard.getUnitText(), "Hz");
    EXPECT_EQ (standard.getDefaultValue(), 1000.0f);
    EXPECT_TRUE (standard.getValueTexts().empty());
    // The middle of a logarithmic range is the geometric mean of its ends, here about 548 Hz.
    EXPECT_NEAR (standard.convertTo0to1 (std::sqrt (10.0f * 30000.0f)), 0.5f, 1.0e-6f);

    // The grid: third-octave frequencies, with 100 Hz, 1 kHz and 10 kHz as major
    // ticks and 50 Hz, 500 Hz and 5 kHz as medium ones.
    std::set<float> major, medium, minor;
    // Sorts the grid by tick level: 0 is major, 1 medium and anything else minor.
    for (const auto& g : standard.getGridValues())
        (g.level == 0 ? major : g.level == 1 ? medium : minor).insert (g.value);
    EXPECT_EQ (major, (std::set<float> { 100.0f, 1000.0f, 10000.0f }));
    EXPECT_EQ (medium, (std::set<float> { 50.0f, 500.0f, 5000.0f }));
    EXPECT_EQ (minor.size(), 27u);
    // 3 + 3 + 27 is also 33, so no frequency is entered twice; the sets alone would hide a
    // duplicate.
    EXPECT_EQ (standard.getGridValues().size(), 33u);
    EXPECT_EQ (*minor.begin(), 20.0f);
    EXPECT_EQ (*minor.rbegin(), 20000.0f);
    EXPECT_EQ (minor.count (31.5f), 1u);
    EXPECT_EQ (minor.count (1000.0f), 0u);

    // A range given its own ends has neither the grid nor the 1000 Hz default of the standard one.
    const murl::ParameterRangeFrequency peakLabel (10.0f, 200000.0f, "Hz");
    EXPECT_EQ (peakLabel.getMaximum(), 200000.0f);
    EXPECT_TRUE (peakLabel.getGridValues().empty());
    EXPECT_EQ (peakLabel.getDefaultValue(), 0.0f);
    EXPECT_EQ (peakLabel.valueToText (123456.0f), "123");
    EXPECT_EQ (peakLabel.convertFrom0to1 (1.0f), 200000.0f);
}

//==============================================================================
TEST (ParameterRangeKinds, Integer)
{
    // Positions are (value - 1) / 15, so 6 lies at 5/15.
    murl::ParameterRangeInt orders (1, 16, {});
    checkMapping (orders, {
        { 1.0f, 0.0f },
        { 16.0f, 1.0f },
        { 2.0f, 1.0f / 15.0f },
        { 6.0f, 1.0f / 3.0f },
    });
    // Values snap to the integers, a half going up.
    EXPECT_FLOAT_EQ (orders.convertTo0to1 (2.4f), 1.0f / 15.0f);
    EXPECT_FLOAT_EQ (orders.convertTo0to1 (2.5f), 2.0f / 15.0f);
    // Position 0.5 is 1 + 7.5 = 8.5, and the half goes up to 9. 0.49 gives 8.35 and so 8.
    EXPECT_EQ (orders.convertFrom0to1 (0.5f), 9.0f);
    EXPECT_EQ (orders.convertFrom0to1 (0.52f), 9.0f);
    EXPECT_EQ (orders.convertFrom0to1 (0.49f), 8.0f);
    EXPECT_EQ (orders.getNumSteps(), 16);
    // Having steps does not make a range discrete: this one reports 16 steps and still answers
    // false, unlike the named list and the switch below.
    EXPECT_FALSE (orders.isDiscrete());

    // Texts round a half to the even neighbour.
    checkShown (orders, {
        { 2.0f, "2" }, { 2.5f, "2" }, { 3.5f, "4" }, { 2.6f, "3" }, { -0.4f, "0" }, { -2.5f, "-2" },
    });
    // Reading stops at the first character that does not belong to a whole number, so "2.9" gives
    // 2 and is not rounded. The range's ends do not limit the result, but the largest int does.
    checkTyped (orders, {
        { "7", 7.0f }, { " -3x", -3.0f }, { "+4", 4.0f }, { "2,5", 2.0f }, { "2.9", 2.0f }, { "abc", 0.0f },
        { "99999999999", 2147483647.0f },
    });

    murl::ParameterRangeInt channels (0, 16, {});
    channels.addValueText (0.0f, "all");
    checkShown (channels, { { 0.0f, "all" }, { 0.4f, "all" }, { 5.0f, "5" }, { 16.0f, "16" } });
    checkTyped (channels, { { "ALL", 0.0f }, { "5", 5.0f } });
    // 0 to 16 makes 17 values; the fixed text names one of them and adds none.
    EXPECT_EQ (channels.getNumSteps(), 17);

    // Inverted: the minimum (the larger end) at position 0, the maximum at 1.
    const murl::ParameterRangeInt countdown (10, 0, {});
    checkMapping (countdown, {
        { 10.0f, 0.0f },
        { 0.0f, 1.0f },
        { 5.0f, 0.5f },
        { 8.0f, 0.2f },
        { 2.0f, 0.8f },
    });
    // 10 - 5.2 = 4.8 snaps to 5, and 10 - 4.4 = 5.6 snaps to 6.
    EXPECT_EQ (countdown.convertFrom0to1 (0.52f), 5.0f);
    EXPECT_EQ (countdown.convertFrom0to1 (0.44f), 6.0f);
    EXPECT_EQ (countdown.getNumSteps(), 11);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ (countdown.convertFrom0to1 (countdown.convertTo0to1 ((float) i)), (float) i);
}

TEST (ParameterRangeKinds, NamedList)
{
    // The value is the index into the list, so two entries give a range from 0 to 1.
    const murl::ParameterRangeStrings modes ({ "fast", "precise" });
    EXPECT_EQ (modes.getMinimum(), 0.0f);
    EXPECT_EQ (modes.getMaximum(), 1.0f);
    EXPECT_TRUE (modes.getUnitText().isEmpty());
    EXPECT_TRUE (modes.isDiscrete());
    EXPECT_EQ (modes.getNumSteps(), 2);
    EXPECT_EQ (modes.getTexts(), juce::StringArray ({ "fast", "precise" }));

    // A half goes to the even neighbour, so 0.5 shows entry 0 and 1.5 becomes 2. An index without
    // an entry is shown as its number.
    checkShown (modes, { { 0.0f, "fast" }, { 1.0f, "precise" }, { 1.4f, "precise" }, { 0.5f, "fast" },
                         { 1.5f, "2" }, { 7.0f, "7" }, { -1.0f, "-1" } });
    // Matching ignores case and accepts a part of an entry, the first match winning. Text found in
    // no entry is read as a whole number, which gives 0 for "slow".
    checkTyped (modes, {
        { "PRE", 1.0f },        // contained in "precise"
        { "f", 0.0f },
        { "Precise", 1.0f },
        { "cis", 1.0f },
        { "", 0.0f },           // contained in every entry: the first
        { "7", 7.0f },          // not clamped
        { "2,5", 2.0f },        // no decimal comma
        { "slow", 0.0f },
    });

    // An equal entry wins over an earlier one that merely contains the text.
    const murl::ParameterRangeStrings groups ({ "off", "1", "16", "6" });
    // "6" is part of "16" at index 2, but the equal entry at index 3 is taken.
    checkTyped (groups, { { "6", 3.0f }, { "16", 2.0f }, { "1", 1.0f }, { "OFF", 0.0f }, { "o", 0.0f } });

    // A list turned upside down maps as an inverted integer range.
    murl::ParameterRangeStrings reversed ({ "low", "mid", "high" });
    reversed.setRange (2.0f, 0.0f);
    checkMapping (reversed, { { 2.0f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 0.5f } });
    EXPECT_EQ (reversed.getNumSteps(), 3);
}

TEST (ParameterRangeKinds, EvenInteger)
{
    const murl::ParameterRangeEvenInt orders (1, 16, {});
    EXPECT_EQ (orders.convertFrom0to1 (0.0f), 2.0f);   // 1 is odd and goes up
    EXPECT_EQ (orders.convertFrom0to1 (1.0f), 16.0f);

    // Collects whatever the travel can produce, so an odd value anywhere on it would show up as an
    // extra element.
    std::set<float> travel;
    for (int i = 0; i <= 1000; ++i)
        travel.insert (orders.convertFrom0to1 ((float) i / 1000.0f));
    EXPECT_EQ (travel, (std::set<float> { 2, 4, 6, 8, 10, 12, 14, 16 }));

    for (float even = 2.0f; even <= 16.0f; even += 2.0f)
        EXPECT_EQ (orders.convertFrom0to1 (orders.convertTo0to1 (even)), even);

    // Odd values go up to the next even one. The text is not limited to the range: 0 stays "0"
    // although the range starts at 1.
    checkShown (orders, { { 3.0f, "4" }, { 2.0f, "2" }, { 1.0f, "2" }, { 16.0f, "16" }, { 0.0f, "0" } });

    // Inverted: the same even values, travelled from the top down.
    const murl::ParameterRangeEvenInt descending (16, 1, {});
    EXPECT_EQ (descending.convertFrom0to1 (0.0f), 16.0f);
    EXPECT_EQ (descending.convertFrom0to1 (1.0f), 2.0f);    // 1 is odd and goes up
    std::set<float> downwards;
    for (int i = 0; i <= 1000; ++i)
        downwards.insert (descending.convertFrom0to1 ((float) i / 1000.0f));
    EXPECT_EQ (downwards, travel);
    for (float even = 2.0f; even <= 16.0f; even += 2.0f)
        EXPECT_EQ (descending.convertFrom0to1 (descending.convertTo0to1 (even)), even);
    // The set of values says nothing about direction; here the smaller value must lie further
    // along the travel.
    EXPECT_GT (descending.convertTo0to1 (4.0f), descending.convertTo0to1 (12.0f));

    // Typed odd numbers move away from zero, so -3 becomes -4 and not -2.
    checkTyped (orders, { { "3", 4.0f }, { "5", 6.0f }, { "4", 4.0f }, { "-3", -4.0f }, { "1", 2.0f }, { "x", 0.0f } });
}

TEST (ParameterRangeKinds, MidiNote)
{
    // Note 60 is C4, so octaves start at -1 and 127 is G9. The fractions fit adding a half and
    // cutting off the rest: -0.6 still names note 0, while -1.6 and 127.6 fall outside and give an
    // empty text.
    const murl::ParameterRangeMidiNote notes (0, 127, {});
    checkShown (notes, {
        { 60.0f, "C4" }, { 0.0f, "C-1" }, { 127.0f, "G9" }, { 61.0f, "C#4" }, { 70.0f, "A#4" }, { 11.0f, "B-1" },
        { 127.6f, "" }, { -0.4f, "C-1" }, { -0.6f, "C-1" }, { -1.6f, "" }, { 128.0f, "" }, { notANumber, "" },
    });
    // Unlike the plain integer range, typed numbers are limited to the notes: "200" gives 127 and
    // "-5" gives 0.
    checkTyped (notes, {
        { "C4", 60.0f }, { "c4", 60.0f }, { "A#3", 58.0f }, { "Bb2", 46.0f }, { "60", 60.0f }, { "200", 127.0f },
        { "-5", 0.0f }, { "h4", 0.0f }, { "C-1", 0.0f },
    });

    // Inverted: high notes first.
    const murl::ParameterRangeMidiNote downwards (127, 0, {});
    // 64 lies 127 - 64 = 63 steps from the start.
    checkMapping (downwards, { { 127.0f, 0.0f }, { 0.0f, 1.0f }, { 64.0f, 63.0f / 127.0f } });
    EXPECT_EQ (downwards.valueToText (60.0f), "C4");

    // Every note name reads back as its note.
    for (int note = 0; note <= 127; ++note)
        EXPECT_EQ (notes.textToValue (notes.valueToText ((float) note)), (float) note) << notes.valueToText ((float) note);
}

TEST (ParameterRangeKinds, OnOff)
{
    const murl::ParameterRangeOnOff onOff (0.0f, 1.0f, {});
    struct Case { float value, position; const char* text; };
    // The position follows from whether the value is 0, the text from whether it is above 0. NaN
    // needs care, because it also counts as unequal to 0 and yet has to give position 0.
    const Case cases[] = {
        { 0.0f, 0.0f, "off" },
        { 1.0f, 1.0f, "on" },
        { 0.5f, 1.0f, "on" },
        { -1.0f, 1.0f, "off" },     // not 0, so position 1, but not above 0, so "off"
        { notANumber, 0.0f, "off" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (onOff.convertTo0to1 (c.value), c.position) << "value " << c.value;
        // The value column doubles as a position here, since both directions follow the same rule.
        EXPECT_EQ (onOff.convertFrom0to1 (c.value), c.position) << "position " << c.value;
        EXPECT_EQ (onOff.valueToText (c.value), c.text) << "value " << c.value;
    }
    EXPECT_EQ (onOff.getNumSteps(), 2);
    EXPECT_TRUE (onOff.isDiscrete());

    // The switch's rule does not depend on its ends, so inverting them changes nothing.
    const murl::ParameterRangeOnOff inverted (1.0f, 0.0f, {});
    for (const auto& c : cases)
    {
        EXPECT_EQ (inverted.convertTo0to1 (c.value), c.position) << "value " << c.value;
        EXPECT_EQ (inverted.convertFrom0to1 (c.value), c.position) << "position " << c.value;
    }

    // Words are tried besides numbers, and a number is taken as it is: "0.5" stays 0.5 and is not
    // snapped to an end.
    checkTyped (onOff, {
        { "on", 1.0f }, { "On", 1.0f }, { "ON", 1.0f }, { "true", 1.0f }, { "yes", 1.0f }, { "y", 1.0f },
        { "off", 0.0f }, { "OFF", 0.0f }, { "false", 0.0f }, { "no", 0.0f }, { "none", 0.0f },
        { "0", 0.0f }, { "1", 1.0f }, { "0.5", 0.5f }, { "0,5", 0.5f }, { "", 0.0f }, { "abc", 0.0f },
        { "Y", 0.0f },          // only a lower-case y counts: a capital Y reads as its number
        { "Yes", 0.0f },
        { "N", 0.0f },
    });
}

TEST (ParameterRangeKinds, Pan)
{
    // The side comes from the sign and the number is the rounded size, so -0.3 shows as "0L" and
    // only an exact 0 has no letter.
    murl::ParameterRangePan pan (-100.0f, 100.0f, {});
    checkShown (pan, {
        { -50.0f, "50L" }, { 25.0f, "25R" }, { -0.3f, "0L" }, { 0.4f, "0R" }, { 0.0f, "0" }, { 100.0f, "100R" },
        { -100.0f, "100L" }, { 12.6f, "13R" },
    });
    // A side letter decides the sign whatever sign was typed: "-30 R" is 30 and "-50L" is -50.
    // Without a letter the typed sign counts.
    checkTyped (pan, {
        { "50L", -50.0f }, { "50 l", -50.0f }, { "-50L", -50.0f }, { "30r", 30.0f }, { "-30 R", 30.0f },
        { "center", 0.0f }, { "off", 0.0f }, { "CENTRE", 0.0f }, { "-20", -20.0f }, { "12,5L", -12.5f },
        { "abc", 0.0f },
    });
    // "L" without a number means 0 to the left; merely negating that 0 would give -0.
    EXPECT_FALSE (std::signbit (pan.textToValue ("L"))); // no negative zero in the tree

    // Inverted: right at position 0; the texts follow the value, not the position.
    const murl::ParameterRangePan mirrored (100.0f, -100.0f, {});
    checkMapping (mirrored, { { 100.0f, 0.0f }, { -100.0f, 1.0f }, { 0.0f, 0.5f }, { 50.0f, 0.25f } });
    checkShown (mirrored, { { -50.0f, "50L" }, { 25.0f, "25R" } });

    // Pan's own rules give way to the hooks.
    pan.setValueToTextHook ([] (float v) { return "pan " + juce::String (v); });
    juce::String seen;
    pan.setTextToValueHook ([&seen] (const juce::String& t) { seen = t; return 42.0f; });
    EXPECT_EQ (pan.valueToText (-50.0f), "pan -50");
    EXPECT_EQ (pan.textToValue ("1,5L"), 42.0f);
    // The decimal comma has become a point before the hook sees the text, while the side letter is
    // still there.
    EXPECT_EQ (seen, "1.5L");
}

//==============================================================================
TEST (ParameterRangeKinds, OwnTextRulesIgnoreTheBaseHooks)
{
    murl::ParameterRangeInt integers (0, 10, {});
    murl::ParameterRangeFrequency frequency;
    // The casts give both pointers one type, which the braced list needs, and let the loop call
    // them through the base class.
    for (murl::ParameterRange* range : { (murl::ParameterRange*) &integers, (murl::ParameterRange*) &frequency })
    {
        range->setValueToTextHook ([] (float) { return juce::String ("hook"); });
        range->setTextToValueHook ([] (const juce::String&) { return -1.0f; });
        // Both hooks are set and yet have no effect on these kinds, in contrast to the pan range
        // above.
        EXPECT_NE (range->valueToText (5.0f), "hook");
        EXPECT_NE (range->textToValue ("5"), -1.0f);
    }
}
