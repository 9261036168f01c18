/*
 * Drives widgets bound to a selection of several trees and checks what reaches the trees, what the
 * widget shows and what lands in the undo history. An attached widget works on a proxy tree of its
 * own: an edit goes from the widget to the layers of the selection, and layer changes come back
 * through the selection's notifications. While the layers differ, the widget shows "..." or, for
 * buttons, all off in grey. The base fixture holds two layers and a knob, and the combo and enum
 * fixtures build on it with properties of their own. Edits run inside gesture(), and the checks
 * follow it.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/discrete/MultiValueTreeWidgetAdapter.h"
#include "state/Identifiers.h"

namespace
{
using namespace drumvex3::test;
using murl::MultiValueTreeWidgetAdapter;

/** Two layers in a selection edited through adapters and the processor's undo manager. */
class AdapterTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first because the lines below use the editor and the undo manager
        // that the fixture provides.
        WidgetTest::SetUp();
        selection.addTree (layerA);
        selection.addTree (layerB);
        startLayersWith (murl::ids::gain, 0.0, -6.0);

        editor->addAndMakeVisible (knob);
        knob.setBounds (10, 10, 40, 60);
        knob.onSelectionEdited = [this] { ++edits; };
    }

    /** Gives `property` differing starting values in the two layers, leaving no undo history. */
    void startLayersWith (const juce::Identifier& property, const juce::var& a, const juce::var& b)
    {
        // A null undo manager keeps these writes out of the history, and clearing it drops what
        // came earlier. A later canUndo() therefore speaks only of what the test itself did.
        layerA.setProperty (property, a, nullptr);
        layerB.setProperty (property, b, nullptr);
        undoManager().clearUndoHistory();
    }

    juce::String knobText() const   { return knob.getValueLabel().getText(); }
    // A missing property reads as a void var, which converts to 0.0, so a result of 0.0 alone does
    // not prove that the property exists.
    double gainOf (const juce::ValueTree& t) const   { return static_cast<double> (t[murl::ids::gain]); }

    juce::ValueTree layerA { murl::ids::sample }, layerB { murl::ids::sample };
    murl::MultiValueTree selection;
    murl::ParameterRange gainRange { -60.0f, 36.0f, "dB" };
    // Declared after the selection and gainRange, so it is destroyed before them. The range is
    // handed over as a pointer.
    MultiValueTreeWidgetAdapter<murl::kvKnobVT> knob { "gain" };
    int edits = 0;
};

TEST_F (AdapterTest, KnobOverDifferingLayersShowsDotsAndAnEditWritesBothAsOneStep)
{
    knob.attachToMVT (selection, murl::ids::gain, &gainRange, &undoManager());
    EXPECT_EQ (knobText(), "...");
    EXPECT_EQ (static_cast<double> (knob.getProxyTree()[murl::ids::gain]), 0.0) << "the first layer's value";
    EXPECT_FALSE (undoManager().canUndo()) << "binding writes nothing";

    // The pointer moves up by 25 px, from y 30 to y 5, which raises the value.
    gesture ([&] { dragAlong (knob, { { 20, 30 }, { 20, 5 } }); });

    // How far the drag goes is left open: the test demands a rise above 0 and then exactly the
    // same number in both layers, though they started 6 apart.
    const auto written = gainOf (layerA);
    EXPECT_GT (written, 0.0);
    EXPECT_EQ (gainOf (layerB), written);
    EXPECT_NE (knobText(), "...");
    EXPECT_GE (edits, 1);
    // The proxy is a root of its own and hangs under neither layer.
    EXPECT_FALSE (knob.getProxyTree().getParent().isValid());

    // One transaction holds the writes of both layers.
    ASSERT_TRUE (undoManager().undo());
    // Each layer gets back its own start value, 0 and -6, not a common one.
    EXPECT_EQ (gainOf (layerA), 0.0);
    EXPECT_EQ (gainOf (layerB), -6.0);
    EXPECT_EQ (knobText(), "...") << "the undo makes them differ again";
    EXPECT_FALSE (undoManager().canUndo());
}

TEST_F (AdapterTest, EditWritesOnlyTheLayersThatChange)
{
    knob.attachToMVT (selection, murl::ids::gain, &gainRange, &undoManager());
    // The counters are created after the binding, so they see only the edit.
    ChangeCounter changesA (layerA), changesB (layerB);

    // Typing the first layer's value: the knob announces it as it shows "...",
    // so the second layer gets it although the proxy does not change.
    gesture ([&]
    {
        // What the popup value editor does with typed text.
        auto& label = const_cast<juce::Label&> (knob.getValueLabel());
        // The synchronous notification runs the label's listeners before the gesture ends. The
        // const_cast is needed because getValueLabel() gives const access.
        label.setText ("0", juce::sendNotificationSync);
    });

    // layerA holds 0 already and is skipped, while layerB goes from -6 to 0 in one change.
    EXPECT_EQ (changesA.changes, 0);
    EXPECT_EQ (changesB.changes, 1);
    EXPECT_EQ (gainOf (layerB), 0.0);
    EXPECT_NE (knobText(), "...");
}

TEST_F (AdapterTest, SingleLayerIsNeverMixedAndOnlyTheLayerIsWrittenWithUndo)
{
    murl::MultiValueTree one;
    one.addTree (layerB);
    // With a single tree there is nothing to differ from, so the knob shows the layer's own -6 at
    // once.
    knob.attachToMVT (one, murl::ids::gain, &gainRange, &undoManager());
    EXPECT_NE (knobText(), "...");

    gesture ([&] { dragAlong (knob, { { 20, 30 }, { 20, 5 } }); });
    // The limit is -6 and not 0, because the drag starts from this layer's value.
    EXPECT_GT (gainOf (layerB), -6.0);
    ASSERT_TRUE (undoManager().undo());
    EXPECT_EQ (gainOf (layerB), -6.0);
    EXPECT_FALSE (undoManager().canUndo()) << "the proxy is written without undo";
}

TEST_F (AdapterTest, EmptySelectionWritesNothingButReportsTheEdit)
{
    // The empty braces make a selection without trees, so the proxy has no value to take over and
    // its property stays void.
    knob.attachToMVT ({}, murl::ids::gain, &gainRange, &undoManager());
    EXPECT_NE (knobText(), "...");
    EXPECT_TRUE (knob.getProxyTree()[murl::ids::gain].isVoid());

    gesture ([&] { dragAlong (knob, { { 20, 30 }, { 20, 5 } }); });
    // Both layers exist but are not in the bound selection, so they keep 0 and -6. The callback
    // still runs, because it reports the user's edit and not a write.
    EXPECT_EQ (gainOf (layerA), 0.0);
    EXPECT_EQ (gainOf (layerB), -6.0);
    EXPECT_FALSE (undoManager().canUndo());
    EXPECT_GE (edits, 1);
}

TEST_F (AdapterTest, DerivedSelectionWithAMissingNodeStaysMixedUntilEdited)
{
    juce::ValueTree envA ("env");
    envA.setProperty (murl::ids::gain, 3.0, nullptr);
    layerA.appendChild (envA, nullptr);
    // Only layerA has an "env" child, so the derived selection has a node for one layer and none
    // for the other.
    const auto derived = selection.getChildWithName ("env");

    knob.attachToMVT (derived, murl::ids::gain, &gainRange, &undoManager());
    EXPECT_EQ (knobText(), "...");

    // Going from 3 to 4 changes the one node there is, but the missing node still counts as a
    // difference, so the dots stay.
    envA.setProperty (murl::ids::gain, 4.0, nullptr);
    EXPECT_EQ (knobText(), "...");

    gesture ([&] { dragAlong (knob, { { 20, 30 }, { 20, 5 } }); });
    EXPECT_GT (static_cast<double> (envA[murl::ids::gain]), 4.0);
    EXPECT_NE (knobText(), "...");
}

TEST_F (AdapterTest, OutsideChangesFollowTheSelectionsNotifications)
{
    knob.attachToMVT (selection, murl::ids::gain, &gainRange, &undoManager());

    // Still differing: no notification, the proxy keeps its older value.
    layerA.setProperty (murl::ids::gain, 1.0, nullptr);
    EXPECT_EQ (knobText(), "...");
    EXPECT_EQ (static_cast<double> (knob.getProxyTree()[murl::ids::gain]), 0.0);

    // Now both layers hold 1 and the selection notifies. The proxy goes straight from 0 to 1,
    // having skipped the moment when only layerA had changed.
    layerB.setProperty (murl::ids::gain, 1.0, nullptr);
    EXPECT_NE (knobText(), "...");
    EXPECT_EQ (static_cast<double> (knob.getProxyTree()[murl::ids::gain]), 1.0);

    layerA.setProperty (murl::ids::pan, 50.0, nullptr);
    EXPECT_FALSE (knob.getProxyTree().hasProperty (murl::ids::pan)) << "other properties are ignored";
    EXPECT_EQ (edits, 0) << "outside changes are no edits";
    EXPECT_FALSE (undoManager().canUndo());
}

TEST_F (AdapterTest, BindingAnotherPropertyFollowsItsMixedState)
{
    // The layers agree on pan and differ on gain, so rebinding from gain to pan has to clear the
    // dots.
    layerA.setProperty (murl::ids::pan, 10.0, nullptr);
    layerB.setProperty (murl::ids::pan, 10.0, nullptr);
    knob.attachToMVT (selection, murl::ids::gain, &gainRange, &undoManager());
    EXPECT_EQ (knobText(), "...");

    knob.attachToMVT (selection, murl::ids::pan, nullptr, &undoManager());
    EXPECT_NE (knobText(), "...");
    EXPECT_EQ (knob.getBinding().getRange(), &murl::pr::zeroToOne) << "null range: the plain range";

    // The old property no longer reaches the knob.
    layerA.setProperty (murl::ids::gain, -6.0, nullptr);
    // Both layers now hold gain -6, an agreement that would notify a knob still bound to gain. The
    // proxy may keep an older gain, so only the new -6 is ruled out.
    EXPECT_FALSE (knob.getProxyTree().hasProperty (murl::ids::gain) && static_cast<double> (knob.getProxyTree()[murl::ids::gain]) == -6.0);
}

TEST_F (AdapterTest, DragLabelShowsDotsAndWritesEveryLayer)
{
    MultiValueTreeWidgetAdapter<murl::DragLabelVT> label ("trans");
    editor->addAndMakeVisible (label);
    label.setBounds (10, 100, 80, 18);
    label.attachToMVT (selection, murl::ids::gain, &gainRange, &undoManager());
    EXPECT_EQ (label.getValueLabel().getText(), "...");

    // The drag goes 49 px up and ends above the label, which is only 18 px high, so it must go on
    // outside the widget's bounds.
    gesture ([&] { dragAlong (label, { { 40, 9 }, { 40, -40 } }); });
    EXPECT_GT (gainOf (layerA), 0.0);
    EXPECT_EQ (gainOf (layerB), gainOf (layerA));
    EXPECT_NE (label.getValueLabel().getText(), "...");
}

//==============================================================================
class ComboAdapterTest : public AdapterTest
{
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        // Runs after the base SetUp and clears the history again, so each combo test starts with
        // modes 1 and 2 and nothing to undo.
        startLayersWith (mode, 1, 2);

        editor->addAndMakeVisible (box);
        box.setBounds (10, 100, 100, 20);
        // The items stand for the values 0 to 2. The tests select them by id, which is the value
        // plus 1000: id 1001 is value 1.
        for (int i = 0; i < 3; ++i)
            box.addItemForValue ("mode " + juce::String (i), i);
        box.onSelectionEdited = [this] { ++edits; };
        box.attachToMVT (selection, mode, &undoManager());
    }

    const juce::Identifier mode { "mode" };
    MultiValueTreeWidgetAdapter<murl::ComboBoxVT> box { "box" };
};

TEST_F (ComboAdapterTest, ChoosingTheFirstLayersValueWhileMixedWritesTheOthers)
{
    EXPECT_EQ (box.getText(), "...");
    EXPECT_EQ (box.getNumItems(), 3) << "the plain range adds no items";

    // layerA holds 1 already, so only layerB has to change, from 2 to 1. The choice must count
    // although it equals the first layer's value.
    gesture ([&] { box.setSelectedId (1001); });
    EXPECT_EQ (static_cast<int> (layerA[mode]), 1);
    EXPECT_EQ (static_cast<int> (layerB[mode]), 1);
    EXPECT_TRUE (layerB[mode].isInt());
    EXPECT_EQ (box.getText(), "mode 1");
    EXPECT_GE (edits, 1);

    ASSERT_TRUE (undoManager().undo());
    // layerB is back at 2 beside layerA's 1, so the box shows the dots again.
    EXPECT_EQ (static_cast<int> (layerB[mode]), 2);
    EXPECT_EQ (box.getText(), "...");
}

TEST_F (ComboAdapterTest, ChoosingAnotherValueWritesBothLayers)
{
    gesture ([&] { box.setSelectedId (1000); });
    EXPECT_EQ (static_cast<int> (layerA[mode]), 0);
    EXPECT_EQ (static_cast<int> (layerB[mode]), 0);
    EXPECT_EQ (box.getText(), "mode 0");

    // After the edit both hold 0. Setting layerB to 2 makes them differ, and setting layerA to 2
    // makes them agree again, so the text goes from dots to "mode 2".
    layerB.setProperty (mode, 2, nullptr);
    EXPECT_EQ (box.getText(), "...");
    layerA.setProperty (mode, 2, nullptr);
    EXPECT_EQ (box.getText(), "mode 2");
}

//==============================================================================
class EnumAdapterTest : public AdapterTest
{
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        startLayersWith (polarity, 0, 1);

        showEnumButtons ({ &up, &down });
        buttons.addButton (up, 0);
        buttons.addButton (down, 1);
        buttons.attachToMVT (selection, polarity, &undoManager());
    }

    const juce::Identifier polarity { "polarity" };
    juce::TextButton up { "up" }, down { "down" };
    // Declared after the buttons it drives, so it is destroyed while they still exist.
    MultiValueTreeWidgetAdapter<murl::RadioButtonsEnumHelperVT> buttons;
};

TEST_F (EnumAdapterTest, MixedShowsAllOffGreyAndAClickWritesEveryLayer)
{
    // Halfway between white and black. The same colour id reads plain white once the click has
    // ended the mixed state.
    const auto mixed = juce::Colours::white.interpolatedWith (juce::Colours::black, 0.5f);
    EXPECT_FALSE (up.getToggleState() || down.getToggleState());
    EXPECT_EQ (up.findColour (juce::TextButton::buttonColourId), mixed);

    gesture ([&] { up.triggerClick(); });   // the first layer's value
    EXPECT_EQ (static_cast<int> (layerA[polarity]), 0);
    EXPECT_EQ (static_cast<int> (layerB[polarity]), 0);
    EXPECT_TRUE (up.getToggleState());
    EXPECT_FALSE (down.getToggleState());
    EXPECT_EQ (up.findColour (juce::TextButton::buttonColourId), juce::Colours::white);
}
} // namespace
