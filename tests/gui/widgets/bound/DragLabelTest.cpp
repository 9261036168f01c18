/*
 * Checks a draggable label that shows and edits one property of a node, from its text and layout
 * to its undo steps. The fixture attaches the label to the node with a range in samples and the
 * processor's undo manager. Edits go through the gesture helper, so that each one is closed as an
 * undo step before it is checked. Direct writes to the node use no undo manager, so they set a
 * starting value without adding a step.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/bound/DragLabelVT.h"

namespace
{
using namespace drumvex3::test;
using MK = juce::ModifierKeys;

// U+2009, expected between the number and its unit.
const juce::String thinSpace = juce::String::charToString ((juce::juce_wchar) 0x2009);

class DragLabelTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        range.setDefaultValue (22050.0f);
        editor->addAndMakeVisible (label);
        label.setBounds (0, 0, 120, 16);
        label.attachWithParamRange (node, testProperty, &range, "Length", &undoManager(), 50, {});
    }

    // Declared before the label, which is given its address, so it is destroyed after the label.
    murl::ParameterRange range { 0.0f, 44100.0f, "smp" };
    murl::DragLabelVT label { "Length" };
};

TEST_F (DragLabelTest, DisplayFactorShowsStoredSamplesAsMilliseconds)
{
    label.setDisplayFactorAndUnit (1000.0f / 44100.0f, "ms");
    node.setProperty (testProperty, 44100.0, nullptr);
    EXPECT_EQ (label.getValueLabel().getText(), range.valueToText (1000.0f) + thinSpace + "ms");

    // The accessor returns a const label, so the cast lets the test enter text as a user would.
    // 500 ms times 44.1 samples per ms is 22050 samples.
    gesture ([&] { const_cast<juce::Label&> (label.getValueLabel()).setText ("500", juce::sendNotificationSync); });
    EXPECT_NEAR (stored(), 22050.0, 0.01) << "typed in display units, stored in samples";
    expectOneUndoStep (44100.0, 22050.0, 0.01);

    // 5000 ms would be 220500 samples, so the value is limited to 44100 after the conversion.
    gesture ([&] { const_cast<juce::Label&> (label.getValueLabel()).setText ("5000", juce::sendNotificationSync); });
    EXPECT_NEAR (stored(), 44100.0, 0.01) << "the limit in stored units, not 5000 ms";
}

TEST_F (DragLabelTest, TextFormatting)
{
    murl::ParameterRange withOff (0.0f, 100.0f, "dB");
    withOff.addValueText (0.0f, "off");
    label.attachWithParamRange (node, testProperty, &withOff, "Gain", &undoManager(), 50, {});

    struct Case { double value; bool hideDecimals; juce::String expected; };
    // Hiding decimals cuts 12.75 to 12 and does not round it to 13. A value with its own text
    // shows that text alone, without a unit.
    const Case cases[] = {
        { 12.75, false, withOff.valueToText (12.75f) + thinSpace + "dB" },
        { 12.75, true, "12" + thinSpace + "dB" },
        { 0.0, false, "off" },
        { 0.0, true, "off" },
    };

    for (const auto& c : cases)
    {
        // The second and fourth cases write the value the node already holds, for which a
        // ValueTree reports no change, so this call has to refresh the text by itself.
        label.setHideDecimals (c.hideDecimals);
        node.setProperty (testProperty, c.value, nullptr);
        EXPECT_EQ (label.getValueLabel().getText(), c.expected);
    }

    murl::ParameterRange noUnit (0.0f, 10.0f, {});
    label.setHideDecimals (false);
    label.attachWithParamRange (node, testProperty, &noUnit, "N", &undoManager(), 50, {});
    node.setProperty (testProperty, 3.0, nullptr);
    EXPECT_EQ (label.getValueLabel().getText(), noUnit.valueToText (3.0f)) << "no unit, no space";
}

TEST_F (DragLabelTest, DragsAndTheDefaultReturn)
{
    int dragStarts = 0, dragEnds = 0;
    label.onDragStart = [&] { ++dragStarts; };
    label.onDragEnd = [&] { ++dragEnds; };

    // Movement to the right and upwards adds up: 50 + 25 = 75 px, at 250 px for the whole range.
    gesture ([&] { dragAlong (label, { { 60, 8 }, { 110, 8 }, { 110, -17 } }); }); // 75 px: 0.3
    EXPECT_NEAR (stored(), 0.3 * 44100.0, 0.1);
    EXPECT_EQ (dragStarts, 1);
    EXPECT_EQ (dragEnds, 1);
    expectOneUndoStep (0.0, 0.3 * 44100.0, 0.1);

    // Ctrl makes the drag ten times finer, and it starts from the redone 0.3, giving 0.3 + 0.02 =
    // 0.32.
    gesture ([&] { dragAlong (label, { { 60, 8 }, { 110, 8 } }, MK (MK::ctrlModifier)); }); // 50 px fine: 0.02
    EXPECT_NEAR (stored(), 0.32 * 44100.0, 0.1);

    gesture ([&] {
        label.mouseDown (makeMouseEvent (label, { 60, 8 }, MK (MK::leftButtonModifier | MK::altModifier)));
    });
    EXPECT_EQ (stored(), 22050.0);
    EXPECT_EQ (dragStarts, 2) << "the default return starts no drag";
}

TEST_F (DragLabelTest, LayoutAndUnboundStates)
{
    EXPECT_EQ (label.getNameLabel().getBounds(), juce::Rectangle<int> (0, 0, 50, 16));
    EXPECT_EQ (label.getValueLabel().getBounds(), juce::Rectangle<int> (50, 0, 70, 16));

    // The requested 500 px for the name is limited to the label's 120 px, which leaves the value
    // no width.
    label.attachWithParamRange (node, testProperty, &range, "A very long name", &undoManager(), 500, {});
    EXPECT_EQ (label.getNameLabel().getWidth(), 120) << "only the name shows";
    EXPECT_EQ (label.getValueLabel().getWidth(), 0);

    murl::DragLabelVT fresh ("x");
    EXPECT_EQ (fresh.getValueLabel().getText(), "1234");
    // An invalid node is accepted and shown as a dash in place of the initial text.
    fresh.attachWithParamRange ({}, testProperty, &range, "x", nullptr, 10, {});
    EXPECT_EQ (fresh.getValueLabel().getText(), " - ");
}

TEST_F (DragLabelTest, MixedValuesAndHover)
{
    node.setProperty (testProperty, 100.0, nullptr);
    label.showMixedValues = true;
    label.setValueText ("x");
    EXPECT_EQ (label.getValueLabel().getText(), "...");

    ChangeCounter counter (node);
    // The typed number equals the stored one. An ordinary write of an equal value would report
    // nothing, but with mixed values the entry must still reach the listeners once.
    const_cast<juce::Label&> (label.getValueLabel()).setText ("100", juce::sendNotificationSync);
    EXPECT_EQ (counter.changes, 1);

    label.mouseEnter (makeMouseEvent (label, { 5, 5 }));
    EXPECT_TRUE (label.getValueLabel().getFont().isBold());
    label.mouseExit (makeMouseEvent (label, { 5, 5 }));
    EXPECT_FALSE (label.getValueLabel().getFont().isBold());
}
} // namespace
