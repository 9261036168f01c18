/*
 * Checks how a host slot is bound to a tree property and what the host then sees of it.
 * bindHostParam connects a node, a property, a range and two names to a slot index; the slot takes
 * its current and default value from the property at that moment and uses the range to convert
 * between plain values and 0..1. From then on values pass both ways, host sets through
 * timerCallback and tree changes as reports. The parameterised test at the end checks for which
 * plug-in formats and hosts binding itself sends a report.
 */
#include "state/ranges/ParameterRangePower.h"
#include "support/NonFiniteValues.h"
#include "support/TestProduct.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using HostParamTest = FreshHomeTest;

TEST_F (HostParamTest, BindingTakesTheCurrentValueNamesAndRange)
{
    TestProduct processor;
    auto* slot = processor.getHostParam (TestProduct::thresholdSlot);

    ASSERT_TRUE (slot->isBound());
    EXPECT_EQ (slot->getPlainValue(), -30.0f);
    EXPECT_FLOAT_EQ (slot->getValue(), 0.5f);        // -30 dB on -60..0
    EXPECT_FLOAT_EQ (slot->getDefaultValue(), 0.5f);
    // Comparing addresses shows that the slot refers to the range it was given and holds no copy,
    // so a range has to live as long as its slot uses it.
    EXPECT_EQ (&slot->getRange(), &processor.thresholdRange);
    EXPECT_EQ (slot->getLabel(), "dB");
    EXPECT_EQ (slot->getSlotIndex(), TestProduct::thresholdSlot);
    EXPECT_EQ (slot->getBoundTree(), processor.getTrigParams());
    EXPECT_EQ (slot->getBoundProperty(), ids::thresholdmin);
    EXPECT_TRUE (slot->isMetaParameter());

    // An empty short name falls back to the long name.
    auto* bypass = processor.getHostParam (TestProduct::bypassSlot);
    EXPECT_EQ (bypass->getName (4), "Bypa");
}

TEST_F (HostParamTest, NamesAreCutToTheHostsLimitFromTheShortName)
{
    TestProduct processor;
    auto* slot = processor.getHostParam (TestProduct::thresholdSlot);

    // 0 means no limit. The long name is used while it fits, and "Threshold" has 9 characters;
    // below that the short name "Thrshd" takes its place, and limits under 6 cut the short name
    // instead of the long one.
    const struct { int maximumLength; const char* expected; } cases[] {
        { 0, "Threshold" }, { 1024, "Threshold" }, { 9, "Threshold" },
        { 8, "Thrshd" }, { 6, "Thrshd" }, { 4, "Thrs" }, { 1, "T" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (slot->getName (c.maximumLength), c.expected) << "limit " << c.maximumLength;
}

TEST_F (HostParamTest, RangeDecidesStepsKindAndTexts)
{
    TestProduct processor;
    auto* threshold = processor.getHostParam (TestProduct::thresholdSlot);
    auto* bypass = processor.getHostParam (TestProduct::bypassSlot);

    EXPECT_EQ (threshold->getNumSteps(), 2147483647) << "continuous ranges have JUCE's default step count";
    EXPECT_FALSE (threshold->isDiscrete());
    EXPECT_FALSE (threshold->isBoolean());

    EXPECT_EQ (bypass->getNumSteps(), 2);
    EXPECT_TRUE (bypass->isDiscrete());
    EXPECT_TRUE (bypass->isBoolean());

    const auto& range = processor.thresholdRange;
    // 0.25 on -60..0 dB is -45 dB. As with names, a maximum length of 0 leaves the text whole and
    // 2 keeps its first two characters.
    EXPECT_EQ (threshold->getText (0.25f, 0), range.valueToText (-45.0f));
    EXPECT_EQ (threshold->getText (0.25f, 2), range.valueToText (-45.0f).substring (0, 2));
    // The way back reads the text as a plain value and normalises it: (-15 + 60) / 60 = 0.75.
    EXPECT_FLOAT_EQ (threshold->getValueForText (range.valueToText (-15.0f)), 0.75f);
}

TEST_F (HostParamTest, DefaultValueIsClampedAndNeverNaN)
{
    TestProduct processor;
    auto params = processor.getTrigParams();
    murl::ParameterRange range { { 0.0f, 10.0f }, {} };

    // On 0..10 the stored 5 gives 0.5. 20 and -3 lie outside and take the nearest end, and NaN,
    // which has no nearest end, gives 0.
    const struct { juce::var stored; float expected; } cases[] {
        { 5.0, 0.5f }, { 20.0, 1.0f }, { -3.0, 0.0f }, { std::nan (""), 0.0f },
    };

    for (const auto& c : cases)
    {
        params.setProperty ("scratch", c.stored, nullptr);
        // The default is taken from the property while binding, so the property has to be set
        // first and slot 15 is bound anew for each case.
        auto* slot = processor.bindHostParam (params, "scratch", &range, "Scratch", {}, 15);
        ASSERT_NE (slot, nullptr);
        EXPECT_EQ (slot->getDefaultValue(), c.expected) << "stored " << c.stored.toString();
    }
}

// A host may send any float: NaN and infinities are ignored, other values
// outside 0..1 count as the nearest end, so the tree only takes values of
// the range, also for ranges whose mapping has no value outside it (a power
// curve gives NaN below 0) and for inverted ones.
TEST_F (HostParamTest, HostValuesOutsideTheRangeTakeTheNearestEndAndNonFiniteOnesAreIgnored)
{
    TestProduct processor;
    auto params = processor.getTrigParams();
    const murl::ParameterRangePower powerRange (-80.0f, 20.0f, "dB", 0.5f);
    const murl::ParameterRange invertedRange (40.0f, 1.0f, "dB");

    // Finite values are clamped to 0..1 before they are mapped, so -1 counts as 0 and 2 as 1. The
    // inverted range maps 0 to 40 and 1 to 1, which is why -1 gives its larger number. Rows with a
    // non-finite value expect the start value set in the loop.
    const struct { const murl::ParameterRange* range; float sent; float expected; } cases[] {
        { &powerRange, -1.0f, -80.0f },   { &powerRange, 2.0f, 20.0f },     { &powerRange, 1.0e30f, 20.0f },
        { &powerRange, notANumber, 0.0f }, { &powerRange, infinity, 0.0f },  { &powerRange, -infinity, 0.0f },
        { &invertedRange, -1.0f, 40.0f }, { &invertedRange, 2.0f, 1.0f },   { &invertedRange, notANumber, 10.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("sent " + juce::String (c.sent) + " to " + juce::String (c.range->getMinimum()) + ".."
                      + juce::String (c.range->getMaximum()));
        // The start value lies inside its range and away from both ends (0 in -80..20, 10 in
        // 40..1), so an ignored host value can be told from a clamped one.
        const auto start = c.range == &powerRange ? 0.0 : 10.0;
        params.setProperty ("scratch", start, nullptr);
        auto* slot = processor.bindHostParam (params, "scratch", c.range, "Scratch", {}, 15);
        ASSERT_NE (slot, nullptr);

        slot->setValue (c.sent);
        processor.timerCallback();

        // Slot and tree are checked separately: an ignored value must leave both at the start
        // value, and a clamped one must arrive in both.
        EXPECT_EQ (slot->getPlainValue(), c.expected);
        EXPECT_EQ ((double) params["scratch"], (double) c.expected);
    }
}

TEST_F (HostParamTest, SlotIndexOutsideTheListBindsNothing)
{
    TestProduct processor;
    murl::ParameterRange range;

    // Valid indices run from 0 to numSlots - 1, so numSlots is the first one too high. Binding
    // answers with a null pointer, which callers have to check before using the slot.
    EXPECT_EQ (processor.bindHostParam (processor.getTrigParams(), ids::holdtime, &range, "X", {}, TestProduct::numSlots), nullptr);
    EXPECT_EQ (processor.bindHostParam (processor.getTrigParams(), ids::holdtime, &range, "X", {}, -1), nullptr);

    HostRecorder host (processor);
    // Sending has the same limits but returns nothing; an index outside them is ignored without a
    // report.
    processor.sendParameterValueToHost (TestProduct::numSlots, 0.5f);
    processor.sendParameterValueToHost (-1, 0.5f);
    EXPECT_TRUE (host.values.empty());
}

TEST_F (HostParamTest, RebindingDetachesFromTheFormerNode)
{
    TestProduct processor;
    processor.finishInitialState();
    auto trigParams = processor.getTrigParams();

    juce::ValueTree other ("other");
    other.setProperty ("level", 0.25, nullptr);
    processor.getRootTree().appendChild (other, nullptr);

    murl::ParameterRange unitRange;
    auto* slot = processor.bindHostParam (other, "level", &unitRange, "Level", "Lvl", TestProduct::thresholdSlot);
    // Binding reuses the slot object of that index, so a pointer taken earlier stays valid and now
    // describes the new property.
    ASSERT_EQ (slot, processor.getHostParam (TestProduct::thresholdSlot));
    EXPECT_EQ (slot->getPlainValue(), 0.25f);
    EXPECT_EQ (slot->getName (0), "Level");

    HostRecorder host (processor);
    // A slot follows one property at a time. If it still listened to the former node, this edit
    // would move the host's control for "level".
    trigParams.setProperty (ids::thresholdmin, -12.0, &processor.getUndoManager());
    EXPECT_TRUE (host.values.empty()) << "the former node no longer reaches the host";

    other.setProperty ("level", 0.75, &processor.getUndoManager());
    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_EQ (host.values[0].slot, TestProduct::thresholdSlot);
    EXPECT_FLOAT_EQ (host.values[0].value, 0.75f);
}

TEST_F (HostParamTest, UnboundSlotsIgnoreTheHost)
{
    TestProduct processor;
    PropertyRecorder tree (processor.getRootTree());
    auto* slot = processor.getHostParam (0);
    // The value is compared with itself before the set, so the test does not depend on what an
    // unbound slot reports.
    const auto before = slot->getValue();

    slot->setValue (0.9f);
    processor.timerCallback();

    EXPECT_EQ (slot->getValue(), before);
    EXPECT_TRUE (tree.changes.empty());
}

//==============================================================================
struct BindingReportCase
{
    juce::AudioProcessor::WrapperType wrapper;
    juce::PluginHostType::HostType host;
    bool reportsAtBinding;
};

class BindingReportTest : public FreshHomeTest,
                          public ::testing::WithParamInterface<BindingReportCase>
{
};

TEST_P (BindingReportTest, ReportsTheBoundValueOnlyWhereTheFormatNeedsIt)
{
    FakeHostEnvironment environment;
    // The environment has to be in place before the processor is created, so that construction and
    // binding both run under the wrapper and host of this case.
    environment.wrapperType = GetParam().wrapper;
    environment.hostType = GetParam().host;
    const murl::HostEnvironment::ScopedOverride useEnvironment (environment);

    TestProduct processor;
    // The product has bound its own slots by now. Recording from here on leaves just the report of
    // the binding below, for slot 9.
    HostRecorder host (processor);
    murl::ParameterRange range { { 0.0f, 1000.0f }, "ms" };

    processor.bindHostParam (processor.getTrigParams(), ids::holdtime, &range, "Holdtime", "HldTme", 9);

    if (GetParam().reportsAtBinding)
    {
        ASSERT_EQ (host.values.size(), 1u);
        EXPECT_EQ (host.values[0].slot, 9);
        // The hold time starts at 50 ms, and 50 / 1000 = 0.05.
        EXPECT_FLOAT_EQ (host.values[0].value, 0.05f);
    }
    else
    {
        EXPECT_TRUE (host.values.empty());
    }

    EXPECT_TRUE (host.gestureBegins.empty()) << "binding happens before the initial state: no gesture";
}

// The cases pair format and host: both AAX rows report whatever the host, VST3 reports in one of
// its two hosts, and that same host under VST does not. So the host alone does not decide, and
// neither does the format.
INSTANTIATE_TEST_SUITE_P (
    Formats, BindingReportTest,
    ::testing::Values (
        BindingReportCase { juce::AudioProcessor::wrapperType_AAX, juce::PluginHostType::AvidProTools, true },
        BindingReportCase { juce::AudioProcessor::wrapperType_AAX, juce::PluginHostType::JUCEPluginHost, true },
        BindingReportCase { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::SteinbergCubase10, true },
        BindingReportCase { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::JUCEPluginHost, false },
        BindingReportCase { juce::AudioProcessor::wrapperType_VST, juce::PluginHostType::SteinbergCubase10, false },
        BindingReportCase { juce::AudioProcessor::wrapperType_Undefined, juce::PluginHostType::UnknownHost, false }),
    [] (const ::testing::TestParamInfo<BindingReportCase>& paramInfo) {
        // GoogleTest needs a unique name without spaces or punctuation for each case. The two enum
        // numbers give that as long as no pair appears twice in the list.
        return "wrapper" + std::to_string ((int) paramInfo.param.wrapper) + "_host" + std::to_string ((int) paramInfo.param.host);
    });
} // namespace
