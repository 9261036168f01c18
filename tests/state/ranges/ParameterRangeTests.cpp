/*
 * Pins down how a parameter range maps values to 0..1 positions and back, writes and reads value
 * texts, picks grid values and tells listeners about new ends. Most tests build a fresh range,
 * often through a shared helper that adds one fixed text, and run a table of cases through it. The
 * later tests rely on state that builds up on one object: fixed texts keep positions computed
 * earlier, and listener counts carry on from step to step. The last two cover use across threads,
 * with a writer changing the ends during conversions, and conversions that must not touch the
 * heap.
 */
#include "state/ranges/ParameterRange.h"
#include "state/ranges/ParameterRangeFrequency.h"
#include "state/ranges/ParameterRangeInt.h"
#include "state/ranges/ParameterRangeLog.h"
#include "state/ranges/ParameterRangeCatalogue.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <thread>

using murl::GridValue;
using murl::ParameterRange;

namespace
{
/** A range from `minimum` to `maximum` in % with "off" at `offValue`. */
ParameterRange rangeWithOff (float minimum, float maximum, float offValue)
{
    ParameterRange range (minimum, maximum, "%");
    range.addValueText (offValue, "off");
    return range;
}

struct CountingListener : ParameterRange::Listener
{
    void rangeChanged() override
    {
        // Counted before the callback runs, so a callback that looks at `calls` already finds its
        // own notification included.
        ++calls;
        if (onChange)
            onChange();
    }

    int calls = 0;
    std::function<void()> onChange;
};
} // namespace

//==============================================================================
TEST (ParameterRange, DefaultsAreThePlainUnitRange)
{
    const ParameterRange range;
    EXPECT_EQ (range.getMinimum(), 0.0f);
    EXPECT_EQ (range.getMaximum(), 1.0f);
    EXPECT_TRUE (range.getUnitText().isEmpty());
    // The number texts expected in the ValueTexts test depend on this default of three digits.
    EXPECT_EQ (range.getSignificantDigits(), 3);
    EXPECT_EQ (range.getDefaultValue(), 0.0f);
    EXPECT_TRUE (range.getGridValues().empty());
    EXPECT_TRUE (range.getValueTexts().empty());
    // Zero steps stands for a continuous range and goes with isDiscrete() being false; an integer
    // range reports at least one step, even when both ends are equal.
    EXPECT_EQ (range.getNumSteps(), 0);
    EXPECT_FALSE (range.isDiscrete());
    EXPECT_FALSE (range.hasValueDependentUnit());
}

TEST (ParameterRange, LinearMappingIsUnclampedAndExactAtTheEnds)
{
    struct Case { float minimum, maximum, value, position; };
    const Case cases[] = {
        { 0.0f, 200.0f, 50.0f, 0.25f },
        { 0.0f, 200.0f, -20.0f, -0.1f },    // below the range: not clamped
        { 0.0f, 200.0f, 300.0f, 1.5f },     // above the range: not clamped
        { -40.0f, 40.0f, 0.0f, 0.5f },
        { 40.0f, 1.0f, 40.0f, 0.0f },       // inverted: the minimum is the larger end
        { 40.0f, 1.0f, 1.0f, 1.0f },
        { 40.0f, 1.0f, 20.5f, 0.5f },
        { -6.0206f, 48.1648f, 48.1648f, 1.0f },
        { -39.5334854f, 99.8081055f, 99.8081055f, 1.0f }, // min + (max - min) in float misses max
    };

    for (const auto& c : cases)
    {
        const ParameterRange range (c.minimum, c.maximum, {});
        // Every row runs the same assertions, so the trace is what tells a failing row from the
        // others.
        SCOPED_TRACE (juce::String (c.minimum) + ".." + juce::String (c.maximum) + " at " + juce::String (c.value));
        EXPECT_NEAR (range.convertTo0to1 (c.value), c.position, 1.0e-6f);
        // The tolerance grows with the width of the range: 0.002 for 0..200, but 0.00039 for
        // 40..1. The abs keeps it positive for inverted ranges.
        EXPECT_NEAR (range.convertFrom0to1 (c.position), c.value, 1.0e-5f * std::abs (c.maximum - c.minimum));
        // The ends are compared exactly, unlike the values between them: position 1 has to return
        // the stored maximum itself, not a sum that rounds to a neighbouring float.
        EXPECT_EQ (range.convertFrom0to1 (0.0f), c.minimum);
        EXPECT_EQ (range.convertFrom0to1 (1.0f), c.maximum);
        EXPECT_EQ (range.convertTo0to1 (c.minimum), 0.0f);
        EXPECT_EQ (range.convertTo0to1 (c.maximum), 1.0f);
    }
}

TEST (ParameterRange, AnEmptyRangeMapsEveryValueToItsStart)
{
    // A sample-position range over an empty sample, say: no division by zero.
    const ParameterRange linear (0.0f, 0.0f, {});
    const murl::ParameterRangeInt integers (3, 3, {});
    const murl::ParameterRangeLog logarithmic (100.0f, 100.0f, {});

    // A braced list needs one common element type, and pointers to different derived classes do
    // not convert to a shared base by themselves, hence the casts.
    for (const ParameterRange* range : { &linear, (const ParameterRange*) &integers, (const ParameterRange*) &logarithmic })
    {
        EXPECT_EQ (range->convertTo0to1 (range->getMinimum()), 0.0f);
        // Even a value off the single point maps to 0. The plain formula would compute 5 / 0 here
        // and give infinity.
        EXPECT_EQ (range->convertTo0to1 (range->getMinimum() + 5.0f), 0.0f);
        EXPECT_EQ (range->convertFrom0to1 (0.7f), range->getMinimum());
    }
    // One integer makes one step, so the count is of the values in the range, not of the gaps
    // between them. By that count INT_MIN..INT_MAX has 2^32 steps, more than an int holds, so the
    // result stops at INT_MAX.
    EXPECT_EQ (integers.getNumSteps(), 1);

    // The widest integer range counts its steps without overflow.
    EXPECT_EQ (murl::ParameterRangeInt (INT_MIN, INT_MAX, {}).getNumSteps(), INT_MAX);
}

TEST (ParameterRange, ValueTexts)
{
    struct Case { float value; const char* text; };
    const Case cases[] = {
        { 0.0f, "off" },
        { 0.1f, "off" },        // position 0.0005: within 0.001 of the text's
        { -0.19f, "off" },      // on either side
        { 0.21f, "0.21" },      // position 0.00105: the number
        { 1.5f, "1.5" },
        { 1.2345f, "1.23" },
        { 1.2049f, "1.20" },    // the kept zero shows the text is shorter than the value
        { 100.0f, "100" },
        { 2.0f, "2" },
        { 0.5f, "0.5" },
        { 1234.4f, "1234" },
        { -12.5f, "-12.5" },
    };

    // A fixed text matches by distance in position, not in value, so its reach scales with the
    // range: 0.001 of 0..200 is 0.2 to either side. Digits before the point are kept beyond the
    // limit of three (1234.4 gives "1234"), and the unit "%" is not part of the text.
    const auto range = rangeWithOff (0.0f, 200.0f, 0.0f);
    for (const auto& c : cases)
        EXPECT_EQ (range.valueToText (c.value), juce::String (c.text)) << "value " << c.value;
}

TEST (ParameterRange, SignificantDigitsSetTheNumberText)
{
    ParameterRange range (0.0f, 10.0f, {});
    range.setSignificantDigits (5);
    EXPECT_EQ (range.valueToText (1.2345f), "1.2345");
    range.setSignificantDigits (2);
    EXPECT_EQ (range.valueToText (1.2345f), "1.2");
}

TEST (ParameterRange, TypedTexts)
{
    struct Case { const char* text; float value; };
    // A text is tried against the fixed texts first, ignoring case, and then read as a number from
    // its start up to the first character that does not fit. So "0x10" stops at the x and gives 0.
    // Digits and exponent count together: the long fraction ending in 12e49 is too small for a
    // float without its exponent, yet must give 1.2.
    const Case cases[] = {
        { "off", 40.0f },
        { "Off", 40.0f },
        { "OFF", 40.0f },
        { "abc", 0.0f },
        { "", 0.0f },
        { "2,5", 2.5f },
        { "1,000.5", 1.0f },        // only the first comma becomes a point
        { "12 dB", 12.0f },
        { "  -3.5e1x", -35.0f },
        { "+.5", 0.5f },
        { "5.", 5.0f },
        { "1e", 1.0f },             // an exponent without digits is not read
        { "1e+2", 100.0f },
        { "2.5E-1", 0.25f },
        { ".", 0.0f },
        { "-", 0.0f },
        { "e5", 0.0f },
        { "0x10", 0.0f },
        { "inf", 0.0f },
        { "nan", 0.0f },
        { "12345678901234567890123456789", 1.2345679e28f },
        { "0.00000000000000000000000000000000000000000000000012e49", 1.2f },
        { "1e999", FLT_MAX },       // never infinity
        { "-1e39", -FLT_MAX },
        { "1e-999", 0.0f },
        { "0.0000000000000000000000000000001e-400", 0.0f },
    };

    // "off" sits at 40 and the range spans 1..40, so the 0 returned for unreadable text lies
    // outside it. This keeps a matched text apart from the fallback and shows that typed values
    // are not clamped to the range.
    const auto range = rangeWithOff (40.0f, 1.0f, 40.0f);
    for (const auto& c : cases)
    {
        const auto value = range.textToValue (c.text);
        // Needed beside the comparison below, which allows a few float steps of difference:
        // infinity is the next step after FLT_MAX and would pass as equal to it.
        EXPECT_TRUE (std::isfinite (value)) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ (value, c.value) << '"' << c.text << '"';
    }
}

TEST (ParameterRange, PreciseTextsReadBack)
{
    struct Case { float value; const char* text; };
    const Case cases[] = {
        { 0.001234f, "0.00123" },
        { 1.0f / 3.0f, "0.33333" },     // 6 digits count the leading zero
        { 440.0f, "440" },
        { 0.0000001f, "0" },
        { 12345.67f, "12345.7" },
        { 199.9f, "off" },              // fixed texts win here too
    };

    // "off" is at the top end here, so the tiny values near 0 show as numbers. 199.9 has position
    // 0.9995, within 0.001 of the text's 1.0, and shows as "off".
    const auto range = rangeWithOff (0.0f, 200.0f, 200.0f);
    for (const auto& c : cases)
        EXPECT_EQ (range.valueToTextPrecise (c.value), juce::String (c.text)) << "value " << c.value;
}

TEST (ParameterRange, HooksReplaceTheTextRules)
{
    auto range = rangeWithOff (0.0f, 100.0f, 0.0f);
    range.setValueToTextHook ([] (float v) { return "v" + juce::String (v); });
    // The hook writes to this string by reference, so it has to outlive every textToValue call
    // made while the hook is set.
    juce::String textSeen;
    range.setTextToValueHook ([&textSeen] (const juce::String& t) { textSeen = t; return 7.0f; });

    EXPECT_EQ (range.valueToText (0.0f), "v0");                 // the hook wins over the fixed text
    // Without the hook "off" would match the fixed text and give 0, so 7 shows that the hook also
    // comes before the fixed texts.
    EXPECT_EQ (range.textToValue ("off"), 7.0f);
    EXPECT_EQ (range.textToValue ("1,5,5"), 7.0f);
    EXPECT_EQ (textSeen, "1.5,5");                              // the first comma is replaced before the hook
    EXPECT_EQ (range.valueToTextPrecise (0.0f), "off");         // the precise text has no hook
    EXPECT_EQ (range.getDisplayText (3.0f), "v3");              // controls show valueToText ...

    range.setDisplayTextHook ([] (float) { return juce::String ("shown"); });
    EXPECT_EQ (range.getDisplayText (3.0f), "shown");           // ... unless their own hook is set
    EXPECT_EQ (range.valueToText (3.0f), "v3");                 // which leaves the host text alone
}

TEST (ParameterRange, DisplayTextUsesTheKindsOwnText)
{
    const murl::ParameterRangeFrequency frequency;
    // With no display hook set, the control text follows the frequency range's own rule, here 1500
    // shown in thousands. The plain rule would give "1500".
    EXPECT_EQ (frequency.getDisplayText (1500.0f), "1.5");
}

//==============================================================================
TEST (ParameterRange, GridValues)
{
    struct Case
    {
        bool mirror;
        std::vector<float> major, medium, minor;
        std::vector<GridValue> expected;
    };
    // The second number of each entry is its level: 0 major, 1 medium, 2 minor. Mirroring appends
    // the negated entries after all the originals, in the same order and with the same levels.
    // Zero is not mirrored, as it would only repeat itself, so { 0, 12 } and { 1, 2 } give seven
    // entries rather than eight.
    const Case cases[] = {
        { true, { 0.0f, 12.0f }, {}, { 1.0f, 2.0f },
          { { 0.0f, 0 }, { 12.0f, 0 }, { 1.0f, 2 }, { 2.0f, 2 }, { -12.0f, 0 }, { -1.0f, 2 }, { -2.0f, 2 } } },
        { false, { 5.0f, 1.0f }, { 3.0f }, { 1.0f }, // neither sorted nor freed of duplicates
          { { 5.0f, 0 }, { 1.0f, 0 }, { 3.0f, 1 }, { 1.0f, 2 } } },
        { true, { -1.0f }, { 0.0f }, {},
          { { -1.0f, 0 }, { 0.0f, 1 }, { 1.0f, 0 } } },
        { true, {}, {}, {}, {} },
    };

    ParameterRange range (-20.0f, 20.0f, {});
    // If setGridValues appended to the list, these three would still be there in the first case.
    // The last case shows that empty input clears the list.
    range.setGridValues (false, { 9.0f }, { 8.0f }, { 7.0f }); // replaced by every case below
    for (const auto& c : cases)
    {
        range.setGridValues (c.mirror, c.major, c.medium, c.minor);
        EXPECT_EQ (range.getGridValues(), c.expected);
    }
}

TEST (ParameterRange, NearestGridValue)
{
    // Deliberately unsorted, with 4 listed twice at different levels, so the expected level shows
    // which of the two was chosen.
    const std::vector<GridValue> grid { { 0.0f, 0 }, { 10.0f, 1 }, { 4.0f, 2 }, { 6.0f, 2 }, { 4.0f, 0 } };

    struct Case { float value; GridValue expected; };
    // An entry replaces the best one so far only when it is strictly nearer. For 5, the 4 at
    // distance 1 is met first and the 6, also at distance 1, does not displace it. For 5.5, 6 is
    // at 0.5 and 4 at 1.5, so 6 wins.
    const Case cases[] = {
        { 5.0f, { 4.0f, 2 } },      // 4 and 6 are equally near: the first in the list wins
        { 4.1f, { 4.0f, 2 } },      // the duplicate 4 later in the list never wins
        { 5.5f, { 6.0f, 2 } },
        { -3.0f, { 0.0f, 0 } },
        { 1000.0f, { 10.0f, 1 } },
        { 2.0f, { 0.0f, 0 } },      // tie between 0 and 4
        { 2.0e10f, { 2.0e10f, 2 } }, // farther than 1e10 from every entry: the value itself
    };

    ParameterRange range (0.0f, 10.0f, {});
    range.setGridValues (false, { 0.0f }, { 10.0f }, { 4.0f, 6.0f });
    for (const auto& c : cases)
    {
        EXPECT_EQ (murl::findNearestGridValue (grid, c.value), c.expected) << "value " << c.value;
        // The member must give the same answer as the free function over the range's own list.
        EXPECT_EQ (range.findNearestGridValue (c.value), murl::findNearestGridValue (range.getGridValues(), c.value));
    }

    // With nothing to snap to, the value comes back unchanged at the minor level, so callers need
    // no separate check for an empty grid.
    EXPECT_EQ (murl::findNearestGridValue ({}, 3.5f), (GridValue { 3.5f, 2 }));
    EXPECT_EQ (ParameterRange().findNearestGridValue (0.25f), (GridValue { 0.25f, 2 }));
}

TEST (ParameterRange, AddingATextTwiceKeepsOneEntry)
{
    auto range = rangeWithOff (0.0f, 200.0f, 0.0f);
    range.addValueText (100.0f, "half");
    // Same value as "off", so the entry is replaced where it stands and stays ahead of "half".
    range.addValueText (0.0f, "none");

    // Asserted rather than expected, because the lines below index into the list and must not run
    // if it is shorter.
    ASSERT_EQ (range.getValueTexts().size(), 2u);
    EXPECT_EQ (range.getValueTexts()[0].text, "none");
    EXPECT_EQ (range.getValueTexts()[1].text, "half");
    EXPECT_EQ (range.valueToText (0.0f), "none");
    EXPECT_EQ (range.textToValue ("off"), 0.0f);        // the old text is gone: read as a number
    EXPECT_EQ (range.textToValue ("HALF"), 100.0f);
}

TEST (ParameterRange, TextPositionsKeepTheMappingOfTheirTime)
{
    auto range = rangeWithOff (0.0f, 100.0f, 50.0f);
    EXPECT_FLOAT_EQ (range.getValueTexts()[0].normalisedValue, 0.5f);

    // Changing the ends does not touch the stored text positions. "off" stays at 0.5, which meant
    // 50 in 0..100 and means 100 in 0..200, while 50 itself moves to 0.25. Code that changes a
    // range with fixed texts has to add them again to keep them at their values.
    range.setRange (0.0f, 200.0f);
    EXPECT_FLOAT_EQ (range.getValueTexts()[0].normalisedValue, 0.5f);
    EXPECT_EQ (range.valueToText (100.0f), "off");      // now position 0.5
    EXPECT_EQ (range.valueToText (50.0f), "50");

    // Re-adding the text recomputes its position in the new range.
    range.addValueText (50.0f, "off");
    EXPECT_FLOAT_EQ (range.getValueTexts()[0].normalisedValue, 0.25f);
    EXPECT_EQ (range.valueToText (50.0f), "off");
}

//==============================================================================
TEST (ParameterRange, ListenersHearOnlyRealChanges)
{
    ParameterRange range (0.0f, 1.0f, {});
    CountingListener a, b;
    range.addListener (&a);
    range.addListener (&b);
    range.addListener (&a); // once only

    range.setRange (0.0f, 1.0f);
    EXPECT_EQ (a.calls, 0);

    range.setRange (0.0f, 2.0f);
    // Would be 2 if the second addListener call for `a` had registered it twice.
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);

    // Same ends as before, through the other overload, so no call. Only the next line raises the
    // count to 2.
    range.setRange (juce::Range<float> (0.0f, 2.0f));
    range.setRange (-1.0f, 2.0f);                       // only the minimum changes
    EXPECT_EQ (a.calls, 2);

    range.removeListener (&b);
    range.setRange (2.0f, -1.0f);                       // the same ends in the other order is a change
    EXPECT_EQ (a.calls, 3);
    // `b` heard the two changes made before its removal and not the third.
    EXPECT_EQ (b.calls, 2);
    EXPECT_EQ (range.getMinimum(), 2.0f);
    EXPECT_EQ (range.getMaximum(), -1.0f);
}

TEST (ParameterRange, AListenerMayRemoveAnotherWhileBeingTold)
{
    ParameterRange range;
    CountingListener first, second;
    // `first` was added first and is told first, so `second` is still waiting for its call when it
    // is removed. Walking a plain copy of the listener list would call it anyway, which is unsafe
    // once a removed listener may have been destroyed.
    first.onChange = [&] { range.removeListener (&second); };
    range.addListener (&first);
    range.addListener (&second);

    range.setRange (0.0f, 5.0f);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 0);
}

TEST (ParameterRange, MovingCarriesEveryMember)
{
    auto source = rangeWithOff (10.0f, 30.0f, 10.0f);
    source.setGridValues (true, { 20.0f }, {}, {});
    source.setDefaultValue (15.0f);
    source.setSignificantDigits (5);
    source.setDisplayTextHook ([] (float) { return juce::String ("hooked"); });
    CountingListener listener;
    source.addListener (&listener);

    // Shared by move construction and move assignment. It changes the maximum to 40 at its end, so
    // the range has to be set back to 10..30 before it can be checked again.
    const auto check = [&listener] (ParameterRange& moved)
    {
        EXPECT_EQ (moved.getMinimum(), 10.0f);
        EXPECT_EQ (moved.getMaximum(), 30.0f);
        EXPECT_EQ (moved.getUnitText(), "%");
        EXPECT_EQ (moved.getDefaultValue(), 15.0f);
        EXPECT_EQ (moved.valueToText (12.3456f), "12.346");
        EXPECT_EQ (moved.valueToText (10.0f), "off");
        // One major value, 20, and its mirrored -20.
        EXPECT_EQ (moved.getGridValues().size(), 2u);
        EXPECT_EQ (moved.getDisplayText (20.0f), "hooked");
        // Compared with a count taken just before, since the listener keeps counting through both
        // checks and the setRange between them. It was added to `source` only, so hearing this
        // change shows that registrations move along with the range.
        const auto callsBefore = listener.calls;
        moved.setRange (10.0f, 40.0f);
        EXPECT_EQ (listener.calls, callsBefore + 1);
    };

    ParameterRange constructed (std::move (source));
    check (constructed);

    // Starts as a default range, so each value checked below must have replaced one already in
    // place.
    ParameterRange assigned;
    constructed.setRange (10.0f, 30.0f);
    assigned = std::move (constructed);
    check (assigned);
}

//==============================================================================
// Another thread changes the range while this one converts: every conversion
// must see either the old or the new pair of ends, never the old minimum with
// the new maximum.
TEST (ParameterRange, ConcurrentReadersSeeWholeRanges)
{
    ParameterRange linear (0.0f, 10.0f, {});
    murl::ParameterRangeLog logarithmic (10.0f, 20000.0f, "Hz");
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            const auto odd = (i & 1) != 0;
            // The ends are chosen so that a mixed pair shows in the midpoint: whole pairs give 5
            // or 550, while 0 with 1000 gives 500 and 100 with 10 gives 55.
            linear.setRange (odd ? 100.0f : 0.0f, odd ? 1000.0f : 10.0f);
            logarithmic.setRange (odd ? 20.0f : 10.0f, odd ? 24000.0f : 20000.0f);
        }
        done = true;
    });

    int mixed = 0, reads = 0;
    // Runs until the writer has finished, and for at least 1000 reads even if it finishes early.
    while (! done || reads < 1000)
    {
        const auto middle = linear.convertFrom0to1 (0.5f);
        const auto bounds = linear.getBounds();
        const auto top = logarithmic.convertFrom0to1 (1.0f);
        const auto bottom = logarithmic.convertTo0to1 (20.0f);
        mixed += (middle != 5.0f && middle != 550.0f) ? 1 : 0;
        // The minimum is 0 exactly when the maximum is 10, so the two tests disagree only for a
        // mixed pair.
        mixed += (bounds.minimum == 0.0f) != (bounds.maximum == 10.0f) ? 1 : 0;
        mixed += (top != 20000.0f && top != 24000.0f) ? 1 : 0;
        // 20 lies at position 0 in 20..24000, and at log2 (20 / 10) / log2 (20000 / 10), about
        // 0.0912, in 10..20000. The old minimum with the new maximum would give about 0.0891, far
        // outside the tolerance.
        mixed += (bottom != 0.0f && std::abs (bottom - (float) (1.0 / std::log2 (2000.0))) > 1.0e-6f) ? 1 : 0;
        ++reads;
    }
    // Joined before the locals go away: the writer holds references to them, and destroying a
    // thread that is still joinable ends the program.
    writer.join();

    EXPECT_EQ (mixed, 0) << "in " << reads << " reads";
}

// Host slots convert on the audio thread: value and position conversions of
// every kind neither allocate nor free.
TEST (ParameterRange, ConversionsDoNotAllocate)
{
    // Built outside the counted block, so anything its constructor allocates is not charged to the
    // conversions.
    const murl::ParameterRangeFrequency frequency;
    const murl::ParameterRange* ranges[] = { &murl::pr::percent, &murl::pr::bandwidthOct8, &murl::pr::poles,
                                             &murl::pr::polesEven, &murl::pr::onOff, &murl::pr::midiNote,
                                             &murl::pr::semitonesSym48, &frequency };
    float sum = 0.0f;
    EXPECT_NO_ALLOCATION (
        for (const auto* range : ranges)
            for (int i = 0; i <= 10; ++i)
            {
                // Each result feeds the sum, which also serves as the grid lookup's input. An
                // infinity or NaN from any conversion stays in the sum and fails the check at the
                // end.
                sum += range->convertTo0to1 (range->convertFrom0to1 ((float) i / 10.0f));
                sum += (float) range->getNumSteps() + range->getBounds().maximum;
                sum += range->findNearestGridValue (sum).value;
            });
    EXPECT_TRUE (std::isfinite (sum));
}
