/*
 * Drives a knob bound to a range from 0 to 100 with synthetic mouse, wheel and key input, then
 * checks the bound tree node, the undo history and the painted image. Input on the knob must
 * arrive in the stored value, and a value written to the node must show on the knob. The node
 * holds range units, while the knob's own value is a position from 0 to 1. Within a test, later
 * steps often start from the value that earlier ones left behind.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/popups/PopupValueEditor.h"
#include "gui/widgets/views/ViewportWheelTimer.h"
#include "gui/widgets/bound/kvKnobVT.h"

namespace
{
using namespace drumvex3::test;
using MK = juce::ModifierKeys;

// Places a 40 by 60 knob in the editor and binds it to the test property. The default of 50
// differs from the starting value 0, so a return to the default can be seen.
class KnobTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        range.setDefaultValue (50.0f);
        editor->addAndMakeVisible (knob);
        knob.setBounds (10, 10, 40, 60);
        knob.attachWithParamRange (node, testProperty, &range, &undoManager());
    }

    // Declared ahead of the knob, which is given its address: members are destroyed in reverse
    // order, so the range outlives the knob.
    murl::ParameterRange range { 0.0f, 100.0f, "%" };
    murl::kvKnobVT knob { "Gain" };
};

TEST_F (KnobTest, DragsWriteOneUndoStepPerGesture)
{
    using P = juce::Point<float>;
    struct Case { const char* what; std::vector<P> path; int modifiers; double expected; };
    // The rows are chained, each starting where the one before ended. At 250 px for the whole
    // range, 100 px down takes 100 to 60, 25 px up plus 25 px right adds 50 / 250 = 0.2 and gives
    // 80, and 250 px with Ctrl adds 0.1 and gives 90. The fifth row runs from 90 to 190 and back
    // by 40 to 150, still past the end, so 100 stays. The sixth runs from 100 to -100 and back to
    // -50, which leaves 0.
    const Case cases[] = {
        { "250 px right: the whole range", { { 20, 30 }, { 145, 30 }, { 270, 30 } }, 0, 100.0 },
        { "100 px down", { { 20, 30 }, { 20, 130 } }, 0, 60.0 },
        { "up and right add", { { 20, 30 }, { 45, 5 } }, 0, 80.0 },
        { "Ctrl: a tenth", { { 20, 30 }, { 270, 30 } }, MK::ctrlModifier, 90.0 },
        { "overshoot then back: the excess is used up first", { { 20, 30 }, { 270, 30 }, { 170, 30 } }, 0, 100.0 },
        { "past the bottom end and back", { { 20, 30 }, { -480, 30 }, { -355, 30 } }, 0, 0.0 },
        { "no movement writes nothing", { { 20, 30 }, { 20, 30 } }, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto before = stored();
        gesture ([&] { dragAlong (knob, c.path, MK (c.modifiers)); });
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (stored(), c.expected, 1.0e-3);
        EXPECT_NEAR (knob.getValue(), c.expected / 100.0, 1.0e-5);

        // A row that ends where it began has no undo step to expect. For the others, the check
        // must leave the node at the new value, because the next row starts from it.
        if (before != c.expected)
            expectOneUndoStep (before, c.expected, 1.0e-3);
    }
}

TEST_F (KnobTest, AltClickAndCtrlRightClickReturnToTheDefaultWithoutDragging)
{
    node.setProperty (testProperty, 10.0, nullptr);

    // The press alone writes 50; if the drag went on from there, its 50 px would add 0.2 and store
    // 70.
    gesture ([&] { dragAlong (knob, { { 20, 30 }, { 70, 30 } }, MK (MK::altModifier)); });
    EXPECT_EQ (stored(), 50.0) << "the drag after an Alt press does nothing";

    node.setProperty (testProperty, 10.0, nullptr);
    gesture ([&] {
        knob.mouseDown (makeMouseEvent (knob, { 20, 30 }, MK (MK::rightButtonModifier | MK::ctrlModifier)));
        knob.mouseUp (makeMouseEvent (knob, { 20, 30 }, MK (MK::ctrlModifier)));
    });
    EXPECT_EQ (stored(), 50.0);

    knob.setEnabled (false);
    node.setProperty (testProperty, 10.0, nullptr);
    gesture ([&] { click (knob, { 20, 30 }, MK (MK::altModifier)); });
    EXPECT_EQ (stored(), 50.0) << "the return to the default ignores the enabled state";

    gesture ([&] { dragAlong (knob, { { 20, 30 }, { 70, 30 } }); });
    EXPECT_EQ (stored(), 50.0) << "a disabled knob does not drag";
}

TEST_F (KnobTest, ShiftDragLandsOnGridPositions)
{
    range.setGridValues (false, { 0.0f, 50.0f, 100.0f }, { 25.0f, 75.0f }, {});
    knob.attachWithParamRange (node, testProperty, &range, &undoManager());

    // Shift is held in the general modifier state as well as in the mouse events. The drag of 75
    // px gives 75 / 250 = 0.3, and the nearest grid position is 0.25, which is 0.05 away against
    // 0.2 for the middle.
    ScopedModifiers shift { MK (MK::shiftModifier) };
    gesture ([&] { dragAlong (knob, { { 20, 30 }, { 95, 30 } }, MK (MK::shiftModifier)); }); // 0.3
    EXPECT_EQ (stored(), 25.0);
}

TEST_F (KnobTest, WheelStepsOncePerEventAndOnlyVertically)
{
    const auto t0 = juce::Time (1'000'000);

    struct Case { float dx, dy; juce::Time time; int modifiers; double expected; };
    // The steps add up on one knob. A repeated event time adds nothing, Ctrl cuts the step to a
    // twentieth (0.03 / 20 = 0.0015, or 0.15 in range units), and the last row would take 3.15
    // down by 15, so it stops at 0.
    const Case cases[] = {
        { 0.0f, 0.2f, t0, 0, 3.0 },                                   // 0.2 x 0.15 = 0.03
        { 0.0f, 0.2f, t0, 0, 3.0 },                                   // the same event time again
        { 0.5f, 0.2f, t0 + juce::RelativeTime (0.01), 0, 3.0 },       // mostly horizontal
        { 0.0f, 0.2f, t0 + juce::RelativeTime (0.02), MK::ctrlModifier, 3.15 },
        { 0.0f, -1.0f, t0 + juce::RelativeTime (0.03), 0, 0.0 },      // limited at 0
    };

    for (const auto& c : cases)
    {
        wheelAt (knob, c.dx, c.dy, c.time, MK (c.modifiers));
        EXPECT_NEAR (stored(), c.expected, 1.0e-4) << c.dx << " " << c.dy;
    }

    {
        ScopedModifiers held { MK (MK::leftButtonModifier) };
        wheelAt (knob, 0.0f, 0.5f, t0 + juce::RelativeTime (0.04));
        EXPECT_EQ (stored(), 0.0) << "ignored while a button is down";
    }

    idleTicks();
    EXPECT_TRUE (undoManager().canUndo());
}

TEST_F (KnobTest, KnobAndDragLabelLeaveTheWheelToAViewportThatScrolledRecently)
{
    murl::DragLabelVT label ("Len");
    label.attachWithParamRange (node, testProperty, &range, "Len", &undoManager(), 30, {});
    label.setBounds (0, 100, 100, 16);

    murl::ViewportWheelTimer viewport;
    juce::Component content;
    content.setSize (100, 1000);
    viewport.setViewedComponent (&content, false);
    viewport.setBounds (0, 0, 100, 100);

    struct Case { int msAgo; double expected; };
    // The control yields the wheel 200 ms after a scroll and takes it again after 400 ms, so the
    // waiting time ends somewhere between. A wheel step of 1.0 x 0.15 is 15 in range units.
    const Case cases[] = { { 200, 0.0 }, { 400, 15.0 } };
    int event = 0;

    for (auto* control : std::initializer_list<juce::Component*> { &knob, &label })
    {
        content.addAndMakeVisible (control);
        node.setProperty (testProperty, 0.0, nullptr);

        for (const auto& c : cases)
        {
            viewport.lastWheelScrollTime = murl::ViewportWheelTimer::nowMs() - c.msAgo;
            // The counter gives each event its own time, since the knob ignores a wheel event
            // whose time repeats.
            wheelAt (*control, 0.0f, 1.0f, juce::Time (1000 + ++event));
            EXPECT_NEAR (stored(), c.expected, 1.0e-4) << control->getName() << ", " << c.msAgo << " ms after a scroll";
        }

        content.removeChildComponent (control);
    }
}

TEST_F (KnobTest, MixedValuesShowDotsAndTypedTextStillReachesTheNode)
{
    node.setProperty (testProperty, 30.0, nullptr);
    knob.setShowMixedValues (true);
    EXPECT_EQ (knob.getValueLabel().getText(), "...");

    ChangeCounter counter (node);

    auto& label = const_cast<juce::Label&> (knob.getValueLabel());
    // Synchronous notification runs the label's listeners before setText returns, so the count is
    // final on the next line.
    label.setText ("30", juce::sendNotificationSync);
    EXPECT_EQ (counter.changes, 1) << "a forced change message for the unchanged value";

    knob.setShowMixedValues (false);
    EXPECT_EQ (knob.getValueLabel().getText(), range.valueToText (30.0f));
}

TEST_F (KnobTest, DoubleClickOpensThePopupAndReturnConfirmsTheTypedValue)
{
    showEditorWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    gesture ([&] { mouse.doubleClick (mouse.at (knob, { 20, 30 })); });
    auto* valueEditor = findOpenValueEditor();
    ASSERT_NE (valueEditor, nullptr);
    EXPECT_EQ (valueEditor->getNameLabel().getText(), "Gain: %");
    EXPECT_EQ (valueEditor->getValueLabel().getText(), range.valueToText (0.0f));

    auto* textEditor = valueEditor->getValueLabel().getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr) << "typing starts at once";

    gesture ([&] {
        textEditor->setText ("150,5", false);
        textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pump (50);
    });

    EXPECT_EQ (stored(), 100.0) << "beyond the range: the limit";
    EXPECT_EQ (findOpenValueEditor(), nullptr);
    expectOneUndoStep (0.0, 100.0);
}

TEST_F (KnobTest, EscapeInThePopupLeavesTheValueAlone)
{
    showEditorWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    gesture ([&] { mouse.doubleClick (mouse.at (knob, { 20, 30 })); });
    auto* valueEditor = findOpenValueEditor();
    ASSERT_NE (valueEditor, nullptr);
    auto* textEditor = valueEditor->getValueLabel().getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);

    textEditor->setText ("70", false);
    textEditor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump (50);

    EXPECT_EQ (stored(), 0.0);
    EXPECT_EQ (findOpenValueEditor(), nullptr);
}

TEST_F (KnobTest, GeometryFollowsTheTitle)
{
    murl::kvKnob plain ({});
    plain.setBounds (0, 0, 40, 50);
    EXPECT_EQ (plain.getArcCentre(), juce::Point<float> (20.0f, 20.0f));
    EXPECT_EQ (knob.getTitle(), "Gain:");
    EXPECT_EQ (knob.getArcCentre(), juce::Point<float> (20.0f, 29.0f));
    EXPECT_EQ (knob.getValueLabel().getBounds(), juce::Rectangle<int> (1, 46, 38, 14));

    EXPECT_FLOAT_EQ (murl::kvKnob::angleOf (0.5), 0.0f);
    EXPECT_FLOAT_EQ (murl::kvKnob::angleOf (0.0), -2.0f * juce::MathConstants<float>::pi / 3.0f);
}

TEST_F (KnobTest, ArcOriginOperationsIgnoreValuesOutsideTheRange)
{
    murl::ParameterRange amount (-1.0f, 1.0f, {});
    murl::ParameterRange positive (10.0f, 20.0f, {});

    knob.setArcOrigin (25.0f);
    EXPECT_FLOAT_EQ (knob.getArcOrigin(), 0.25f);
    knob.setArcOrigin (-5.0f);
    EXPECT_FLOAT_EQ (knob.getArcOrigin(), 0.25f);
    // The passed range only selects a value: 0 if it includes 0, otherwise its start. The position
    // is then worked out in the knob's own range, so -1 to 1 gives 0 / 100 = 0 and 10 to 20 gives
    // 10 / 100 = 0.1.
    knob.setArcOriginFromRange (amount);
    EXPECT_FLOAT_EQ (knob.getArcOrigin(), 0.0f);
    knob.setArcOriginFromRange (positive);
    EXPECT_FLOAT_EQ (knob.getArcOrigin(), 0.1f);

    murl::kvKnobVT unbound ("U");
    unbound.setArcOrigin (0.5f);
    EXPECT_EQ (unbound.getArcOrigin(), 0.0f) << "never attached: nothing changes";
}

TEST_F (KnobTest, PaintsHandleOnlyWhenEnabledAndNotMixed)
{
    node.setProperty (testProperty, 50.0, nullptr);
    const auto handleColour = editor->getSchemeColour (murl::ids::handle);
    const auto atHandle = [this] {
        // At scale 1.0 an image pixel equals a component pixel, so the sample lies 13 px above the
        // arc centre at (20, 29).
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (20, 29 - 13);   // value 0.5: straight up on the arc
    };

    EXPECT_EQ (atHandle().getARGB(), handleColour.getARGB());
    knob.setShowMixedValues (true);
    EXPECT_NE (atHandle().getARGB(), handleColour.getARGB());
    knob.setShowMixedValues (false);
    knob.setEnabled (false);
    EXPECT_NE (atHandle().getARGB(), handleColour.getARGB());
}
} // namespace
