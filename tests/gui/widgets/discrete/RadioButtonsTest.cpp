/*
 * Checks two ways of tying an integer property to a row of buttons of which at most one is on.
 * RadioButtonGroupVT builds its buttons from a list of texts and uses the button's index as the
 * value, while RadioButtonsEnumHelperVT drives buttons the test owns, each added with its value.
 * In both, a click writes the property through the undo manager, and a property change sets the
 * toggle states without writing back. Each fixture first fills the shared node and then binds to
 * it, so the buttons start from the node's value.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/discrete/RadioButtonGroupVT.h"
#include "gui/widgets/discrete/RadioButtonsEnumHelperVT.h"
#include "support/ComponentSnapshot.h"

namespace
{
using namespace drumvex3::test;

class RadioButtonGroupTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        startNodeWith (testProperty, 0);
        group.setName ("Decay");
        editor->addAndMakeVisible (group);
        group.setBounds (10, 10, 300, 18);
        // The 50 is the width kept for the title, so the buttons start at x 50. The starting value
        // 0 turns the first of the three on.
        group.attachWithParamRange (50.0f, node, testProperty, &texts, &undoManager());
    }

    // Returns the toggle states in button order, so that one comparison shows both which button is
    // on and that the others are off.
    std::vector<bool> states() const
    {
        std::vector<bool> on;
        for (int i = 0; i < group.getNumButtons(); ++i)
            on.push_back (group.getButton (i)->getToggleState());
        return on;
    }

    // Declared before the group, which receives a pointer to it, so the texts outlive the group.
    murl::ParameterRangeStrings texts { { "slow", "med", "fast" } };
    murl::RadioButtonGroupVT group;
};

TEST_F (RadioButtonGroupTest, TitleAndConnectedButtonsAreLaidOutAfterTheLabelWidth)
{
    EXPECT_EQ (group.getTitle(), "Decay");
    // The title area is 2 px narrower than the label width of 50, which leaves a gap before the
    // first button.
    EXPECT_EQ (group.getTitleArea(), juce::Rectangle<int> (0, 0, 48, 18));
    ASSERT_EQ (group.getNumButtons(), 3);

    // Neighbours are joined: the first button is open on its left, the last on its right, and the
    // middle one on neither side.
    const int edges[] = { juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft };
    // Starts at the label width and then takes each button's right edge, so a gap or an overlap
    // between neighbours fails the check.
    auto x = 50;

    for (int i = 0; i < 3; ++i)
    {
        auto* button = group.getButton (i);
        EXPECT_EQ (button->getButtonText(), texts.getTexts()[i]);
        EXPECT_EQ (button->getConnectedEdgeFlags(), edges[i]) << i;
        EXPECT_EQ (button->getX(), x) << i;
        EXPECT_EQ (button->getHeight(), 18);
        EXPECT_GT (button->getWidth(), 0);
        x = button->getRight();
    }

    // The title is drawn right-justified within its area, left of the buttons.
    const auto image = snapshot (group);
    const auto title = paintedArea (image.getClippedImage ({ 0, 0, 50, 18 }));
    EXPECT_FALSE (title.isEmpty());
    // Right-justified text ends close to 48. The lower limit of 40 rejects a short title drawn
    // from the left.
    EXPECT_LE (title.getRight(), 48);
    EXPECT_GT (title.getRight(), 40);
}

TEST_F (RadioButtonGroupTest, NarrowGroupGivesLaterButtonsNoWidth)
{
    // Of 70 px the label takes 50, which leaves 20 for the buttons. The first one may use up to
    // that, and the last gets a width of 0 and not a negative one.
    group.setSize (70, 18);
    EXPECT_EQ (group.getButton (0)->getX(), 50);
    EXPECT_LE (group.getButton (0)->getRight(), 70);
    EXPECT_EQ (group.getButton (2)->getWidth(), 0);
}

TEST_F (RadioButtonGroupTest, ClickingTheSecondWritesOneAndSwitchingTheFirstOffWritesNothing)
{
    EXPECT_EQ (states(), (std::vector<bool> { true, false, false }));

    std::vector<juce::var> writes;
    // Records the written values themselves and not just their number, so that a second write,
    // made while the first button switches off, would show up along with its value.
    struct Recorder : juce::ValueTree::Listener
    {
        std::vector<juce::var>& out;
        explicit Recorder (std::vector<juce::var>& o) : out (o) {}
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override   { out.push_back (t[id]); }
    } recorder (writes);
    node.addListener (&recorder);

    gesture ([&] { group.getButton (1)->triggerClick(); });
    // Removed before ASSERT_EQ can leave the test early, since node outlives this local listener,
    // and before the undo below adds a change of its own.
    node.removeListener (&recorder);

    ASSERT_EQ (writes.size(), 1u);
    EXPECT_TRUE (writes[0].isInt());
    EXPECT_EQ (static_cast<int> (writes[0]), 1);
    EXPECT_EQ (states(), (std::vector<bool> { false, true, false }));
    ASSERT_TRUE (undoManager().undo());
    EXPECT_EQ (states(), (std::vector<bool> { true, false, false }));
}

TEST_F (RadioButtonGroupTest, PropertyChangesTurnTheMatchingButtonOnWithoutWriting)
{
    ChangeCounter counter (node);
    node.setProperty (testProperty, 2, nullptr);
    EXPECT_EQ (states(), (std::vector<bool> { false, false, true }));
    // The three buttons stand for 0, 1 and 2, so 5 matches none and all go off.
    node.setProperty (testProperty, 5, nullptr);
    EXPECT_EQ (states(), (std::vector<bool> { false, false, false }));
    // One change for each of the two setProperty calls. A button writing back when it is switched
    // would raise the count.
    EXPECT_EQ (counter.changes, 2);
}

TEST_F (RadioButtonGroupTest, HoveringTheOnButtonDoesNotCreateAMissingProperty)
{
    juce::ValueTree bare ("bare");
    // The bare node lacks the property. The group shows the first button, as for 0, but must not
    // store that value.
    group.attachWithParamRange (50.0f, bare, testProperty, &texts, &undoManager());
    EXPECT_EQ (states(), (std::vector<bool> { true, false, false }));

    // Enters and leaves the hover state without a click. The first button is on, so a handler that
    // wrote its value on every state change would create the property here.
    group.getButton (0)->setState (juce::Button::buttonOver);
    group.getButton (0)->setState (juce::Button::buttonNormal);
    EXPECT_FALSE (bare.hasProperty (testProperty));
}

TEST_F (RadioButtonGroupTest, TooltipAndColoursReachEveryButton)
{
    // Set on the group after the binding in SetUp, so the values have to be passed on to buttons
    // that already exist.
    group.setTooltip ("choose");
    group.setColour (juce::TextButton::buttonColourId, juce::Colours::orange);
    group.setColour (juce::TextButton::textColourOnId, juce::Colours::green);

    for (int i = 0; i < group.getNumButtons(); ++i)
    {
        EXPECT_EQ (group.getButton (i)->getTooltip(), "choose");
        EXPECT_EQ (group.getButton (i)->findColour (juce::TextButton::buttonColourId), juce::Colours::orange);
        EXPECT_EQ (group.getButton (i)->findColour (juce::TextButton::textColourOnId), juce::Colours::green);
    }
}

//==============================================================================
class EnumButtonsTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        startNodeWith (testProperty, 1);

        showEnumButtons ({ &sum, &blend });
        // The second argument is the value the button stands for. The node starts at 1, so blend
        // is on at first.
        binder.addButton (sum, 0);
        binder.addButton (blend, 1);
        binder.attachToProperty (node, testProperty, &undoManager());
    }

    juce::Colour colourOf (juce::Button& b) const   { return b.findColour (juce::TextButton::buttonColourId); }

    juce::TextButton sum { "sum" }, blend { "blend" };
    // Declared last, so it is destroyed before the buttons it refers to.
    murl::RadioButtonsEnumHelperVT binder;
};

TEST_F (EnumButtonsTest, ShowsAndWritesTheButtonsValues)
{
    EXPECT_FALSE (sum.getToggleState());
    EXPECT_TRUE (blend.getToggleState());

    gesture ([&] { sum.triggerClick(); });
    EXPECT_TRUE (node[testProperty].isInt());
    EXPECT_EQ (static_cast<int> (node[testProperty]), 0);
    EXPECT_TRUE (sum.getToggleState());
    EXPECT_FALSE (blend.getToggleState());

    node.setProperty (testProperty, 7, nullptr);
    EXPECT_FALSE (sum.getToggleState() || blend.getToggleState()) << "a value no button has";
}

TEST_F (EnumButtonsTest, MixedShowsAllOffInTheHalfwayColourAndAClickAnnouncesAHeldValue)
{
    const auto mixed = juce::Colours::white.interpolatedWith (juce::Colours::black, 0.5f);
    // The node still holds 1, but in the mixed state blend is off too, since no single value may
    // look chosen.
    binder.setShowMixedValues (true);
    EXPECT_FALSE (sum.getToggleState() || blend.getToggleState());
    EXPECT_EQ (colourOf (sum), mixed);
    EXPECT_EQ (colourOf (blend), mixed);

    ChangeCounter counter (node);
    gesture ([&] { blend.triggerClick(); });
    EXPECT_EQ (counter.changes, 1) << "the node holds 1 already: a change message only";
    // The value stays 1, so the message leaves nothing to undo.
    EXPECT_FALSE (undoManager().canUndo());

    // Leaving the mixed state brings back what the node holds: blend is on and both colours are
    // white again.
    binder.setShowMixedValues (false);
    EXPECT_EQ (colourOf (sum), juce::Colours::white);
    EXPECT_TRUE (blend.getToggleState());
}

TEST_F (EnumButtonsTest, DisabledOrHiddenBinderShowsAllOffInTheOffColour)
{
    // The mixed state is switched on first to show that disabling wins over it: the buttons turn
    // white instead of halfway grey.
    binder.setShowMixedValues (true);
    binder.enabled = false;
    // The flags are plain fields, and this call carries them over to the buttons.
    binder.updateButtonStates();

    for (auto* b : { &sum, &blend })
    {
        EXPECT_FALSE (b->isEnabled());
        EXPECT_FALSE (b->getToggleState());
        EXPECT_EQ (colourOf (*b), juce::Colours::white);
    }

    binder.visible = false;
    binder.updateButtonStates();
    EXPECT_FALSE (sum.isVisible() || blend.isVisible());
}

TEST_F (EnumButtonsTest, ClickOnAnUnboundBinderWritesNothing)
{
    murl::RadioButtonsEnumHelperVT unbound;
    juce::TextButton other ("other");   // deleted before the binder, which then leaves it alone
    unbound.addButton (other, 4);
    other.triggerClick();
    // triggerClick() only posts a message. Without pumping, the check would run before the click
    // and prove nothing.
    pump();
    EXPECT_EQ (static_cast<int> (node[testProperty]), 1);
}
} // namespace
