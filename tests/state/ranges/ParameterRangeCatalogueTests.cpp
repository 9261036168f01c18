/*
 * Walks a table of shared parameter ranges and checks what users read, that values and positions
 * convert both ways, and that shown or edited texts parse back to their values. The round-trip
 * tests draw their values from sampleValues(), which mixes a sweep of the travel with grid and
 * reset values. A second table, specials, states where texts such as "off" may appear, and a walk
 * over the ranges fails wherever one turns up without a row there. The tests at the end pin exact
 * numbers, grids and shared names of single ranges.
 */
#include "state/ranges/ParameterRangeCatalogue.h"
#include "state/ranges/ProductParameterRanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using murl::ParameterRange;
namespace pr = murl::pr;

namespace
{
/** What users see of a shared range: the text at either end of the travel, at
    three quarters of it and at the reset value (the default clamped into the
    range, as the controls do), and the unit. */
struct Shown
{
    // Goes into the failure trace only, so that a failing check in a loop names its row.
    const char* name;
    // A reference to the shared object itself: the casts to its real class and the comparison by
    // address with the rows of specials depend on it.
    const ParameterRange& range;
    // Text at position 0, which belongs to getMinimum(). On a range that runs downwards this is
    // the larger value: retriggerLevelRange starts at 40 and ends at 1.
    const char* atStart;
    const char* atThreeQuarters;
    const char* atEnd;
    const char* atDefault;
    // The text of getUnitText(), which takes no value. The frequency row therefore says "Hz"
    // although its 4.05 at three quarters is in kHz.
    const char* unit;
};

// A named object, because the rows hold references. The range runs logarithmically from 10 to
// 30000 Hz, so three quarters of the travel is 10 * 3000^0.75, about 4054 Hz, shown as 4.05.
const murl::ParameterRangeFrequency processorFrequencyRange;

// clang-format off
const Shown catalogue[] = {
    { "onOff",                  pr::onOff,                  "off",    "on",     "on",     "off",    "" },
    { "zeroToOne",              pr::zeroToOne,              "0",      "0.75",   "1",      "0",      "" },
    { "minusOneToOne",          pr::minusOneToOne,          "-1",     "0.5",    "1",      "0",      "" },
    { "percent",                pr::percent,                "0",      "75",     "100",    "0",      "%" },
    { "percentBipolar",         pr::percentBipolar,         "-100",   "50",     "100",    "0",      "%" },
    { "percent200",             pr::percent200,             "off",    "150",    "200",    "off",    "%" },
    { "percent200Bipolar",      pr::percent200Bipolar,      "-200",   "100",    "200",    "off",    "%" },
    { "gainDb40",               pr::gainDb40,               "-40",    "20",     "40",     "0",      "dB" },
    { "gainDb40Silence",        pr::gainDb40Silence,        "-\xe2\x88\x9e", "20", "40",  "0",      "dB" },
    { "bandwidthOct8",          pr::bandwidthOct8,          "0.01",   "4.50",   "8",      "1",      "oct" },
    { "gainDbDoublings",        pr::gainDbDoublings,        "-6.02",  "34.6",   "48.2",   "0",      "dB" },
    { "poles",                  pr::poles,                  "1",      "12",     "16",     "2",      "" },
    { "polesEven",              pr::polesEven,              "2",      "12",     "16",     "2",      "" },
    { "polesPlus",              pr::polesPlus,              "1",      "13",     "++",     "2",      "" },
    { "polesEvenPlus",          pr::polesEvenPlus,          "2",      "14",     "++",     "2",      "" },
    { "power150",               pr::power150,               "0.1",    "63.3",   "150",    "2",      "" },
    { "gainDbDoublingsBipolar", pr::gainDbDoublingsBipolar, "-24.1",  "12.0",   "24.1",   "0",      "dB" },
    { "bandwidthOct4",          pr::bandwidthOct4,          "0.01",   "2.25",   "4",      "1",      "oct" },
    { "count16",                pr::count16,                "1",      "12",     "16",     "8",      "" },
    { "oneToHundred",           pr::oneToHundred,           "1",      "75.2",   "100",    "1",      "" },
    { "displayGainDb",          pr::displayGainDb,          "-120",   "-7.5",   "30",     "0",      "dB" },
    { "midiChannel",            pr::midiChannel,            "all",    "12",     "16",     "all",    "" },
    { "fineTuneCents",          pr::fineTuneCents,          "-50",    "25",     "50",     "0",      "cnt" },
    { "factorBipolar",          pr::factorBipolar,          "-4",     "2",      "4",      "0",      "x" },
    { "zeroToTen",              pr::zeroToTen,              "0",      "7.5",    "10",     "5",      "" },
    { "midiNote",               pr::midiNote,               "C-1",    "B6",     "G9",     "C-1",    "" },

    { "analyzerDecayRange",     analyzerDecayRange,         "frz",    "med",    "fast",   "frz",    "" },
    { "analyzerResolutionRange", analyzerResolutionRange,   "4k",     "16k",    "16k",    "4k",     "" },
    { "passFilterTypeRange",    passFilterTypeRange,        "Off",    "BP",     "HP",     "Off",    "" },
    { "chokeGroupRange",        chokeGroupRange,            "off",    "6",      "8",      "off",    "" },
    { "thresholdRange",         thresholdRange,             "-100",   "-10",    "20",     "0",      "dB" },
    { "displayTimeRange",       displayTimeRange,           "-10",    "-2.5",   "0",      "0",      "sec" },
    { "holdTimeRange",          holdTimeRange,              "1",      "212",    "500",    "20",     "ms" },
    { "semitone12Range",        semitone12Range,            "-12",    "6",      "12",     "0",      "st" },
    { "retriggerLevelRange",    retriggerLevelRange,        "off",    "10.8",   "1",      "off",    "dB" },
    { "hysteresisRange",        hysteresisRange,            "off",    "18",     "24",     "3",      "dB" },
    { "layerGainRange",         layerGainRange,             "-60",    "12",     "36",     "0",      "dB" },
    { "pitchRange",             pitchRange,                 "-12",    "6",      "12",     "0",      "st" },
    { "pitchDownRange",         pitchDownRange,             "-24",    "-6",     "0",      "0",      "st" },
    { "panRange",               panRange,                   "100L",   "50R",    "100R",   "0",      "" },
    { "fadeTimeRange",          fadeTimeRange,              "off",    "158",    "500",    "off",    "ms" },
    { "levelRange",             levelRange,                 "off",    "6.60",   "20",     "0",      "dB" },
    { "envAmountGainRange",     envAmountGainRange,         "1",      "34.2",   "60",     "1",      "dB" },
    { "envAmountPitchRange",    envAmountPitchRange,        "0.1",    "27.0",   "48",     "0.1",    "st" },
    { "envAmountFilterRange",   envAmountFilterRange,       "0.1",    "2.29",   "4",      "0.1",    "oct" },
    { "envAmountPanRange",      envAmountPanRange,          "10",     "77.5",   "100",    "10",     "" },
    { "envSpeedFactorRange",    envSpeedFactorRange,        "0.12",   "2.83",   "8",      "0.12",   "x" },
    { "modRuleGainRange",       modRuleGainRange,           "-60",    "15",     "60",     "0",      "dB" },
    { "modRulePitchRange",      modRulePitchRange,          "-48",    "12",     "48",     "0",      "st" },
    { "modRuleFilterRange",     modRuleFilterRange,         "-4",     "1",      "4",      "0",      "oct" },
    { "modRulePanRange",        modRulePanRange,            "-100",   "50",     "100",    "0",      "" },
    { "sampleGroupModeRange",   sampleGroupModeRange,       "Random", "Seq",    "Stack",  "Random", "" },
    { "defaultStorageRange",    defaultStorageRange,        "internal/preset", "external/file", "external/file", "internal/preset", "" },

    { "processor frequency",    processorFrequencyRange,    "10",     "4.05",   "30",     "1",      "Hz" },
};

/** Where the special texts stand: nowhere else may they appear. */
struct Special
{
    const ParameterRange& range;
    const char* text;
    float value;
};

// Used in both directions: a special text found during the walk needs a row here, and a row must
// really show its text at its value. A text that stands at two values needs two rows, as "++" does
// at 17 and 18 of polesEvenPlus.
const Special specials[] = {
    { pr::onOff,                "off",           0.0f },
    { pr::percent200,           "off",           0.0f },
    { pr::percent200Bipolar,    "off",           0.0f },
    { pr::gainDb40Silence,      "-\xe2\x88\x9e", -40.0f },
    { pr::polesPlus,            "++",            17.0f },
    { pr::polesEvenPlus,        "++",            17.0f },
    { pr::polesEvenPlus,        "++",            18.0f },
    { pr::midiChannel,          "all",           0.0f },
    { passFilterTypeRange,      "Off",           0.0f },
    { chokeGroupRange,          "off",           0.0f },
    { retriggerLevelRange,      "off",           40.0f },
    { hysteresisRange,          "off",           0.0f },
    { fadeTimeRange,            "off",           0.0f },
    { levelRange,               "off",           -80.0f },
};
// clang-format on

juce::String utf8 (const char* text)
{
    // A plain const char* is taken as ASCII by juce::String, so texts with other characters have
    // to be marked as UTF-8.
    return juce::String (juce::CharPointer_UTF8 (text));
}

bool isSpecialText (const juce::String& text)
{
    // The case of "off" is ignored because the tables hold both "off" and "Off".
    return text.equalsIgnoreCase ("off") || text == utf8 ("-\xe2\x88\x9e") || text == "all" || text == "++";
}

// getMinimum() is the value at position 0, not necessarily the smaller number. For a range from 40
// down to 1 the lower end is 1 and the upper end 40.
float lowerEnd (const ParameterRange& r)  { return std::min (r.getMinimum(), r.getMaximum()); }
float upperEnd (const ParameterRange& r)  { return std::max (r.getMinimum(), r.getMaximum()); }

float resetValue (const ParameterRange& r)
{
    // std::clamp requires its lower bound not to exceed the upper one, so the ordered ends are
    // passed and not getMinimum() and getMaximum().
    return std::clamp (r.getDefaultValue(), lowerEnd (r), upperEnd (r));
}

bool isEvenInt (const ParameterRange& r)
{
    return dynamic_cast<const murl::ParameterRangeEvenInt*> (&r) != nullptr;
}

/** The values a control can take that the walk checks: a fine sweep of the
    travel, the grid values inside the range and the reset value. */
std::vector<float> sampleValues (const ParameterRange& r)
{
    std::vector<float> values;
    // 41 positions, both ends included, as 40 / 40 is exactly 1.
    for (int i = 0; i <= 40; ++i)
        values.push_back (r.convertFrom0to1 ((float) i / 40.0f));
    // A grid may hold values beyond the ends of its range; no control reaches those, so they are
    // left out.
    for (const auto& g : r.getGridValues())
        if (g.value >= lowerEnd (r) && g.value <= upperEnd (r))
            values.push_back (g.value);
    // The reset value can fall between the steps of the sweep: 20 ms of holdTimeRange lies near
    // 0.336, between 13/40 and 14/40.
    values.push_back (resetValue (r));
    return values;
}

/** Half a unit of the last digit the text shows: the precision of a display text. */
double displayPrecision (const juce::String& text)
{
    // Counts the digits after the point and stops at the first other character. "34.6" has one
    // decimal and gives 0.05, "6.60" gives 0.005, and a text without a point, such as "12", gives
    // 0.5.
    const auto point = text.indexOfChar ('.');
    int decimals = 0;
    if (point >= 0)
        while (point + 1 + decimals < text.length() && juce::CharacterFunctions::isDigit (text[point + 1 + decimals]))
            ++decimals;
    return 0.5 * std::pow (10.0, -decimals);
}

} // namespace

//==============================================================================
TEST (ParameterRangeCatalogue, WhatUsersSee)
{
    for (const auto& entry : catalogue)
    {
        SCOPED_TRACE (entry.name);
        const auto& r = entry.range;
        EXPECT_EQ (r.getDisplayText (r.convertFrom0to1 (0.0f)), utf8 (entry.atStart));
        // Three quarters of the travel reveals the curve of the mapping: a straight line from 1 to
        // 500 would show 375 here, where holdTimeRange is expected to show 212.
        EXPECT_EQ (r.getDisplayText (r.convertFrom0to1 (0.75f)), utf8 (entry.atThreeQuarters));
        EXPECT_EQ (r.getDisplayText (r.convertFrom0to1 (1.0f)), utf8 (entry.atEnd));
        EXPECT_EQ (r.getDisplayText (resetValue (r)), utf8 (entry.atDefault));
        EXPECT_EQ (r.getUnitText(), entry.unit);
    }
}

TEST (ParameterRangeCatalogue, PositionsZeroAndOneAreTheEnds)
{
    for (const auto& entry : catalogue)
    {
        SCOPED_TRACE (entry.name);
        const auto& r = entry.range;
        // Compared exactly, so even the smallest rounding error at an end is a failure.
        EXPECT_EQ (r.convertTo0to1 (r.getMinimum()), 0.0f);
        EXPECT_EQ (r.convertTo0to1 (r.getMaximum()), 1.0f);

        // An even-only range starts at the first even number of its travel.
        const auto first = isEvenInt (r) && std::fmod (r.getMinimum(), 2.0f) != 0.0f ? r.getMinimum() + 1.0f
                                                                                      : r.getMinimum();
        // With a minimum of 1 the first value is 2. The minimum itself still maps to position 0,
        // so the two directions differ at this end.
        EXPECT_EQ (r.convertFrom0to1 (0.0f), first);
        EXPECT_EQ (r.convertFrom0to1 (1.0f), r.getMaximum());
    }
}

TEST (ParameterRangeCatalogue, ValuesSurviveTheTripThroughThePosition)
{
    for (const auto& entry : catalogue)
    {
        SCOPED_TRACE (entry.name);
        const auto& r = entry.range;
        const auto logarithmic = dynamic_cast<const murl::ParameterRangeLog*> (&r) != nullptr;
        const auto scale = std::max (std::abs (r.getMinimum()), std::abs (r.getMaximum()));

        for (auto v : sampleValues (r))
        {
            // The error of a logarithmic range grows with the value, so its tolerance is a
            // millionth of v, which is positive there. Other ranges are measured against their
            // larger end: on -100 to 100 a value near 0 may be off by 0.0001.
            const auto tolerance = 1.0e-6f * (logarithmic ? v : scale);
            EXPECT_NEAR (r.convertFrom0to1 (r.convertTo0to1 (v)), v, tolerance) << "value " << v;
        }

        // A range with steps snaps positions to its values, so a position between two steps cannot
        // come back. Zero steps means a continuous range.
        if (r.getNumSteps() != 0)
            continue;

        for (int i = 0; i <= 100; ++i)
        {
            const auto n = (float) i / 100.0f;
            EXPECT_NEAR (r.convertTo0to1 (r.convertFrom0to1 (n)), n, 2.0e-6f) << "position " << n;
        }
    }
}

TEST (ParameterRangeCatalogue, ShownTextsReadBack)
{
    for (const auto& entry : catalogue)
    {
        SCOPED_TRACE (entry.name);
        const auto& r = entry.range;

        for (auto v : sampleValues (r))
        {
            const auto shown = r.getDisplayText (v);
            const auto& texts = r.getValueTexts();
            const auto fixed = std::find_if (texts.begin(), texts.end(), [&] (const auto& t) { return t.text == shown; });

            if (fixed != texts.end())
            {
                // A fixed text reads as its (first) value and stands for this value's position.
                EXPECT_EQ (r.textToValue (shown), fixed->value) << shown;
                // When one text stands for several values it reads back as the first, so the
                // entries with this text are searched for one close to v. Positions are compared
                // because 0.001 of the travel means the same on ranges of different size.
                const auto near = std::any_of (texts.begin(), texts.end(), [&] (const auto& t)
                {
                    return t.text == shown && std::abs (t.normalisedValue - r.convertTo0to1 (v)) < 0.001f;
                });
                EXPECT_TRUE (near) << shown << " for " << v;
                continue;
            }

            // Typed back as shown, with its unit where there is one.
            const auto unit = r.getUnit (v);
            const auto typed = unit.isEmpty() ? shown : shown + " " + unit;
            const auto scale = unit == "kHz" ? 1000.0 : 1.0;
            // Half a unit of the last shown digit, in the base unit. "4.05 kHz" allows 0.005 *
            // 1000 = 5 Hz, enough for the 4 Hz lost from 4054. The small extra terms leave room
            // for float rounding.
            const auto tolerance = displayPrecision (shown) * scale * 1.0001 + 1.0e-6 * std::abs (v);
            EXPECT_NEAR (r.textToValue (typed), v, tolerance) << '"' << typed << '"';

            // With a fixed unit the bare number must read the same as the number with its unit. A
            // frequency is exempt: "4.05" without "kHz" means 4.05 Hz.
            if (! r.hasValueDependentUnit())
            {
                EXPECT_EQ (r.textToValue (shown), r.textToValue (typed)) << '"' << shown << '"';
            }
        }
    }
}

// The popup value editor starts from the value text, or from the precise text
// when the value text would shorten the number: either must read back.
TEST (ParameterRangeCatalogue, EditorTextsReadBackExactly)
{
    for (const auto& entry : catalogue)
    {
        SCOPED_TRACE (entry.name);
        const auto& r = entry.range;

        for (auto v : sampleValues (r))
        {
            auto text = r.valueToText (v);
            // The same choice as described above the test: the shorter text stays unless reading
            // it back misses the value by more than 0.00001.
            if (std::abs (r.textToValue (text) - v) > 0.00001f)
                text = r.valueToTextPrecise (v);

            const auto& texts = r.getValueTexts();
            if (std::any_of (texts.begin(), texts.end(), [&] (const auto& t) { return t.text == text; }))
                continue; // fixed texts: see ShownTextsReadBack

            // Below 0.01 the precise text keeps five decimals, or reads "0" when
            // those end in a zero: absolute precision there.
            const auto tolerance = std::abs (v) < 0.01f ? 0.01f : 1.0e-5f * std::max (1.0f, std::abs (v));
            // From 0.01 to 1 the tolerance is a flat 0.00001; above 1 it grows with the value, so
            // 4054 Hz may be off by about 0.04.
            EXPECT_NEAR (r.textToValue (text), v, tolerance) << '"' << text << '"';
        }
    }
}

TEST (ParameterRangeCatalogue, SpecialTextsStandOnlyWhereTheyBelong)
{
    for (const auto& entry : catalogue)
    {
        SCOPED_TRACE (entry.name);
        const auto& r = entry.range;

        std::vector<float> values;
        for (int i = 0; i <= 4000; ++i)
            values.push_back (r.convertFrom0to1 ((float) i / 4000.0f));
        // Stepped ranges are also asked for the whole numbers between their ends, including values
        // that no position yields, such as the odd ones of an even-only range.
        if (r.getNumSteps() > 0)
            for (auto v = lowerEnd (r); v <= upperEnd (r); v += 1.0f)
                values.push_back (v);

        for (auto v : values)
        {
            const auto text = r.valueToText (v);
            if (! isSpecialText (text))
                continue;

            // A hit needs the same range object, the same text and nearly the same position.
            // Nearly, because a special text also covers close neighbours: gainDb40Silence shows
            // its text at -39.96 as well, which is 0.04 / 80 = 0.0005 of the travel from the end.
            const auto expected = std::any_of (std::begin (specials), std::end (specials), [&] (const Special& s)
            {
                return &s.range == &r && utf8 (s.text) == text
                    && std::abs (r.convertTo0to1 (v) - r.convertTo0to1 (s.value)) < 0.001f;
            });
            EXPECT_TRUE (expected) << '"' << text << "\" at " << v;
        }
    }

    // The other direction, which catches a row whose text no longer stands at its value.
    for (const auto& s : specials)
    {
        EXPECT_EQ (s.range.valueToText (s.value), utf8 (s.text)) << s.text << " at " << s.value;
        // Texts are compared here and not values, because a text listed at two values can read
        // back as just one of them.
        EXPECT_EQ (s.range.valueToText (s.range.textToValue (utf8 (s.text))), utf8 (s.text)) << s.text;
    }
}

//==============================================================================
TEST (ParameterRangeCatalogue, DetectorAndOutputRanges)
{
    // The retrigger level runs downwards: the start of the travel is 40 dB, "off".
    EXPECT_EQ (retriggerLevelRange.convertFrom0to1 (0.0f), 40.0f);
    EXPECT_EQ (retriggerLevelRange.convertFrom0to1 (1.0f), 1.0f);
    // The fixed text reaches slightly beyond its own value: 39.97 still counts as 40, while 39.9
    // already shows its number.
    EXPECT_EQ (retriggerLevelRange.valueToText (39.97f), "off");
    EXPECT_EQ (retriggerLevelRange.valueToText (39.9f), "39.9");
    EXPECT_EQ (retriggerLevelRange.textToValue ("OFF"), 40.0f);

    EXPECT_EQ (hysteresisRange.valueToText (0.0f), "off");
    EXPECT_EQ (hysteresisRange.getDefaultValue(), 3.0f);

    EXPECT_EQ (levelRange.convertFrom0to1 (0.0f), -80.0f);
    // The range spans 100 dB from -80 to 20 and 0 dB lies 80 above the start: (80 / 100)^2 = 0.64.
    EXPECT_FLOAT_EQ (levelRange.convertTo0to1 (0.0f), 0.64f);
    // The default is 20 ms on a cubic curve from 1 to 500: the cube root of 19 / 499 is about
    // 0.336.
    EXPECT_NEAR (holdTimeRange.convertTo0to1 (holdTimeRange.getDefaultValue()), 0.336f, 0.0005f);

    EXPECT_EQ (pr::midiChannel.valueToText (0.0f), "all");
    EXPECT_EQ (pr::midiChannel.valueToText (5.0f), "5");
    EXPECT_EQ (chokeGroupRange.valueToText (0.0f), "off");
    EXPECT_EQ (chokeGroupRange.valueToText (3.0f), "3");
    EXPECT_EQ (chokeGroupRange.textToValue ("3"), 3.0f);
    EXPECT_EQ (chokeGroupRange.textToValue ("Off"), 0.0f);

    EXPECT_EQ (pr::gainDb40Silence.valueToText (-39.96f), utf8 ("-\xe2\x88\x9e"));
    EXPECT_EQ (pr::gainDb40Silence.textToValue (utf8 ("-\xe2\x88\x9e")), -40.0f);

    // Steps count the values and not the gaps between them, so 0 to 127 has 128.
    EXPECT_EQ (pr::onOff.getNumSteps(), 2);
    EXPECT_EQ (pr::poles.getNumSteps(), 16);
    EXPECT_EQ (pr::midiNote.getNumSteps(), 128);
}

TEST (ParameterRangeCatalogue, PercentShowsTwoDigitsToUsersAndThreeToHosts)
{
    struct Case { float value; const char* shown; const char* hostText; };
    const Case cases[] = {
        { 33.3f, "33", "33.3" },
        { 5.27f, "5.3", "5.27" },
        { 100.0f, "100", "100" },
        { 0.004f, "0", "0.00" },
    };
    for (const auto& c : cases)
    {
        // getDisplayText() gives the short text for users and valueToText() the longer one for
        // hosts, so 5.27 appears as "5.3" and "5.27".
        EXPECT_EQ (pr::percent.getDisplayText (c.value), c.shown) << c.value;
        EXPECT_EQ (pr::percent.valueToText (c.value), c.hostText) << c.value;
    }
    EXPECT_FLOAT_EQ (pr::percent.textToValue ("33,3 %"), 33.3f);
    EXPECT_EQ (pr::percentBipolar.getDisplayText (33.3f), "33.3"); // the hook is percent's alone
}

TEST (ParameterRangeCatalogue, PowerDoublingStepsAreExactMultiples)
{
    // One doubling of power, about 3.01 dB. Multiples are formed in double and rounded to float
    // once; the exact comparison below fails for a grid that adds up rounded floats and drifts.
    const auto step = 10.0 * std::log10 (2.0);
    std::set<float> expected;
    for (int k : { -2, -1, 1, 2, 4, 6, 8, 10, 12, 14, 16 })
        expected.insert ((float) (k * step));
    expected.insert (0.0f);

    // A set ignores order and duplicates, so this check is about the values alone.
    std::set<float> grid;
    for (const auto& g : pr::gainDbDoublings.getGridValues())
        grid.insert (g.value);
    EXPECT_EQ (grid, expected);
    EXPECT_EQ (pr::gainDbDoublings.getMinimum(), (float) (-2 * step));
    EXPECT_EQ (pr::gainDbDoublings.getMaximum(), (float) (16 * step));
    EXPECT_EQ (pr::gainDbDoublingsBipolar.getMaximum(), (float) (8 * step));
    EXPECT_EQ (pr::gainDbDoublingsBipolar.getMinimum(), (float) (-8 * step));
}

TEST (ParameterRangeCatalogue, MirroredGridsCoverBothSides)
{
    struct Case { const ParameterRange& range; std::vector<float> expected; };
    // Zero comes first and once, then the positive values in the order they were given, then their
    // negatives in the same order.
    const Case cases[] = {
        { pitchRange, { 0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11 } },
        { modRulePitchRange, { 0, 12, 24, 48, 2, 36, 7, -12, -24, -48, -2, -36, -7 } },
        { panRange, { 0, 100, 50, 25, 75, -100, -50, -25, -75 } },
        { pr::fineTuneCents, { 0, 50, 25, -50, -25 } },
    };
    for (const auto& c : cases)
    {
        std::vector<float> values;
        for (const auto& g : c.range.getGridValues())
            values.push_back (g.value);
        // Vectors are compared, so a changed order or a repeated value fails too.
        EXPECT_EQ (values, c.expected);
    }
}

TEST (ParameterRangeCatalogue, ModulationEditorNamesAreTheRuleRanges)
{
    // Addresses are compared: both names must stand for one object, so that a change to the range
    // reaches both uses.
    EXPECT_EQ (&pr::semitonesSym48, &modRulePitchRange);
    EXPECT_EQ (&pr::octavesSym4, &modRuleFilterRange);
    // Half the travel lies on either side of 0, with a square curve: 0.5 + 0.5 * sqrt(12 / 48) =
    // 0.75. One octave down gives 0.5 - 0.5 * sqrt(1 / 4) = 0.25.
    EXPECT_FLOAT_EQ (pr::semitonesSym48.convertTo0to1 (12.0f), 0.75f);
    EXPECT_FLOAT_EQ (pr::octavesSym4.convertTo0to1 (-1.0f), 0.25f);
}
