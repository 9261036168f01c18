/*
 * Exercises the link between a control and a tree property without any window: reading and
 * writing, parsing typed text, returning to the default, the popup text and snapping to ticks.
 * Attaching reports the current value at once through a callback, and later changes of the
 * property arrive the same way. Writes go the other way, limited to the range where they come from
 * typed text or the default. The last two tests put a real knob on top to check when it moves and
 * where its arc starts.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/bound/PropertyBinding.h"
#include "gui/widgets/bound/kvKnobVT.h"
#include "state/ranges/ParameterRangeFrequency.h"

#include <cmath>

namespace
{
using namespace drumvex3::test;
using murl::ParameterRange;
using MK = juce::ModifierKeys;
using murl::PropertyBinding;

// Bundles a node, an undo manager and an attached binding, and records the reported values in
// order. The initial value is set without the undo manager, so it leaves no undo step, and before
// attaching, so it is the first entry in the record. The callback holds the address of this
// object, which must therefore stay where it was built.
struct Bound
{
    juce::ValueTree node { "testnode" };
    juce::UndoManager undoManager;
    PropertyBinding binding;
    std::vector<double> seen;

    explicit Bound (const ParameterRange& range, double initial = 0.0)
    {
        node.setProperty (testProperty, initial, nullptr);
        binding.attach (node, testProperty, &range, &undoManager, [this] (double v) { seen.push_back (v); });
    }
};

TEST (PropertyBinding, ShowsTheCurrentValueOnAttachAndEveryChangeAfter)
{
    ParameterRange range (-12.0f, 12.0f, "dB");
    Bound b (range, 3.0);
    ASSERT_EQ (b.seen, std::vector<double> { 3.0 });

    b.node.setProperty (testProperty, -4.0, nullptr);
    b.node.setProperty ("other", 1.0, nullptr);
    EXPECT_EQ (b.seen, (std::vector<double> { 3.0, -4.0 }));

    juce::ValueTree missing ("testnode");
    PropertyBinding binding;
    // Starts at a value that the binding would not report here, so a 0 proves that the callback
    // ran.
    double shown = -1.0;
    binding.attach (missing, testProperty, &range, nullptr, [&] (double v) { shown = v; });
    EXPECT_EQ (shown, 0.0) << "a missing property reads as 0";
}

TEST (PropertyBinding, WritesDoublesThroughTheUndoManagerOnlyWhenBound)
{
    ParameterRange range (0.0f, 100.0f, "%");
    Bound b (range);
    b.binding.write (42.5);
    EXPECT_TRUE (b.node[testProperty].isDouble());
    EXPECT_EQ (static_cast<double> (b.node[testProperty]), 42.5);
    EXPECT_TRUE (b.undoManager.undo());
    EXPECT_EQ (static_cast<double> (b.node[testProperty]), 0.0);

    PropertyBinding unbound;
    unbound.attach ({}, testProperty, &range, nullptr, {});
    EXPECT_FALSE (unbound.hasTree());
    unbound.write (3.0); // nothing to write into, nothing breaks
    EXPECT_EQ (unbound.readValue(), 0.0);
}

TEST (PropertyBinding, TypedTextUsesTheRangesParsingAndNeverLeavesTheRange)
{
    ParameterRange range (-12.0f, 12.0f, "dB");
    ParameterRange inverted (40.0f, 1.0f, "dB");
    ParameterRange hooked (0.0f, 10.0f, {});
    hooked.setTextToValueHook ([] (const juce::String& t) { return t == "inf" ? INFINITY : NAN; });

    struct Case { const ParameterRange* range; const char* text; double expected; };
    const Case cases[] = {
        { &range, "3.5", 3.5 },
        { &range, "3,5", 3.5 },           // the decimal comma
        { &range, "-2.25 dB", -2.25 },    // a unit after the number
        { &range, "abc", 0.0 },           // not a number reads as 0
        { &range, "", 0.0 },
        { &range, "nan", 0.0 },
        { &range, "99", 12.0 },           // beyond the range: the limit
        { &range, "-1e30", -12.0 },
        { &range, "1e999", 12.0 },
        { &inverted, "50", 40.0 },        // an inverted range limits to its true ends
        { &inverted, "0", 1.0 },
        { &hooked, "x", 0.0 },            // a parsing hook answering NaN
        { &hooked, "inf", 10.0 },
    };

    for (const auto& c : cases)
    {
        // A fresh binding per row starts at 5, which no row expects, so a result of 0 must have
        // been written and cannot be left over.
        Bound b (*c.range, 5.0);
        const auto written = b.binding.writeTypedText (c.text, false);
        SCOPED_TRACE (c.text);
        EXPECT_TRUE (std::isfinite (written));
        EXPECT_NEAR (written, c.expected, 1.0e-6);
        EXPECT_NEAR (static_cast<double> (b.node[testProperty]), c.expected, 1.0e-6);
    }
}

TEST (PropertyBinding, ForcedChangeMessageWhileMixedReachesListenersOfAnUnchangedValue)
{
    ParameterRange range (0.0f, 10.0f, {});
    Bound b (range, 4.0);
    // Drops the 4 that attaching reported, so that the record holds just what the typed text
    // causes.
    b.seen.clear();

    b.binding.writeTypedText ("4", false);
    EXPECT_TRUE (b.seen.empty()) << "the same value: juce sends nothing";

    b.binding.writeTypedText ("4", true);
    EXPECT_EQ (b.seen, std::vector<double> { 4.0 });
}

TEST (PropertyBinding, ReturnToDefaultNeedsAltOrCtrlRightAndWritesTheLimitedDefault)
{
    ParameterRange range (0.0f, 10.0f, {});
    // Deliberately beyond the upper end: attaching limits the default to 10, and that is also what
    // the return writes.
    range.setDefaultValue (25.0f);
    Bound b (range, 4.0);
    EXPECT_EQ (b.binding.defaultValue, 10.0);

    struct Case { int flags; bool resets; };
    // Alt is enough with the left button, while Ctrl counts only together with the right one; a
    // plain press of either button must not reset.
    const Case cases[] = {
        { MK::leftButtonModifier, false },
        { MK::leftButtonModifier | MK::altModifier, true },
        { MK::rightButtonModifier | MK::ctrlModifier, true },
        { MK::leftButtonModifier | MK::ctrlModifier, false },
        { MK::rightButtonModifier, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (b.binding.isReturnToDefault (MK (c.flags)), c.resets) << c.flags;

    b.binding.returnToDefault();
    EXPECT_EQ (static_cast<double> (b.node[testProperty]), 10.0);

    PropertyBinding never;
    EXPECT_FALSE (never.isReturnToDefault (MK (MK::altModifier))) << "no default before attaching";
}

TEST (PropertyBinding, PopupTextPrefersFixedTextsAndNeverAShortenedNumber)
{
    ParameterRange range (0.0f, 24.0f, "dB");
    range.addValueText (0.0f, "off");
    range.setSignificantDigits (3);
    Bound b (range);

    EXPECT_EQ (b.binding.popupValueText (0.0), "off");
    // The distance is measured as a position, not in dB: 0.01 / 24 is about 0.0004, so the fixed
    // text still applies.
    EXPECT_EQ (b.binding.popupValueText (0.01), "off") << "within 0.001 of its position";
    EXPECT_EQ (b.binding.popupValueText (12.0), range.valueToText (12.0f));

    // Three significant digits would lose the end of 12.3456. The popup text must read back to
    // nearly the same value, or confirming it unedited would change the parameter.
    const auto precise = b.binding.popupValueText (12.3456);
    EXPECT_NEAR (range.textToValue (precise), 12.3456, 1.0e-4) << precise;
    EXPECT_NE (precise, range.valueToText (12.3456f));
}

TEST (PropertyBinding, SnapsToTheNearestTickOnlyWhileShiftIsHeld)
{
    ParameterRange range (0.0f, 10.0f, {});
    range.setGridValues (false, { 0.0f, 5.0f, 10.0f }, { 2.5f }, {});
    const auto ticks = murl::normalisedTicks (&range);
    ASSERT_EQ (ticks.size(), 4u);
    // The ticks of the second list follow those of the first, so index 3 is 2.5 / 10 = 0.25 with
    // level 1.
    EXPECT_EQ (ticks[3], (murl::GridValue { 0.25f, 1 }));

    EXPECT_EQ (murl::snapToTicks (ticks, 0.31), 0.31);
    // snapToTicks receives no modifiers, so Shift has to be held in the general state; it stays
    // held until the test ends, also for the empty grid. Here 0.31 is 0.06 from 0.25 and 0.19 from
    // 0.5, and 0.9 goes up to 1.0.
    ScopedModifiers shift { juce::ModifierKeys (juce::ModifierKeys::shiftModifier) };
    EXPECT_FLOAT_EQ ((float) murl::snapToTicks (ticks, 0.31), 0.25f);
    EXPECT_FLOAT_EQ ((float) murl::snapToTicks (ticks, 0.9), 1.0f);
    EXPECT_EQ (murl::snapToTicks ({}, 0.31), 0.31) << "an empty grid moves freely";
}

//==============================================================================
TEST (BoundControl, EchoBelowTheThresholdDoesNotMoveTheControl)
{
    ParameterRange range (0.0f, 1.0f, {});
    juce::ValueTree node ("testnode");
    node.setProperty (testProperty, 0.5, nullptr);
    murl::kvKnobVT knob ("Gain");
    knob.attachWithParamRange (node, testProperty, &range, nullptr);
    ASSERT_EQ (knob.getValue(), 0.5);

    struct Case { double property; double expectedControl; };
    // Each row starts from the control position that the row before left. The range is 0 to 1, so
    // property and position are the same number, and the threshold lies between 0.00005 and
    // 0.0002.
    const Case cases[] = {
        { 0.50005, 0.5 },     // 0.00005: ignored
        { 0.5002, 0.5002 },   // 0.0002: applied
        { 0.50025, 0.5002 },  // 0.00005 from the control again
    };

    for (const auto& c : cases)
    {
        node.setProperty (testProperty, c.property, nullptr);
        EXPECT_NEAR (knob.getValue(), c.expectedControl, 1.0e-7) << c.property;
        EXPECT_EQ (knob.getValueText(), range.valueToText ((float) c.property)) << "the text always follows";
    }
}

TEST (BoundControl, ArcOriginSitsAtZeroWhenTheRangeIncludesIt)
{
    ParameterRange symmetric (-12.0f, 12.0f, "dB");
    murl::ParameterRangeFrequency frequency (20.0f, 20000.0f, "Hz");
    ParameterRange inverted (10.0f, -30.0f, "dB");

    struct Case { const ParameterRange* range; float origin; };
    // Zero lies halfway between -12 and 12. The frequency range does not include it, so the origin
    // is the start. From 10 down to -30, zero is 10 / 40 = 0.25 of the way.
    const Case cases[] = { { &symmetric, 0.5f }, { &frequency, 0.0f }, { &inverted, 0.25f } };

    for (const auto& c : cases)
    {
        juce::ValueTree node ("testnode");
        murl::kvKnobVT knob ("K");
        knob.attachWithParamRange (node, testProperty, c.range, nullptr);
        EXPECT_NEAR (knob.getArcOrigin(), c.origin, 1.0e-6) << c.range->getUnitText();
    }
}
} // namespace
