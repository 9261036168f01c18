/*
 * Checks buttons that show a boolean property and write it on a click, and how the icon and gear
 * buttons lay out and paint their images. Two buttons, one with an icon and one with text, are
 * attached to the same kind of property and put through the same steps, since they have to behave
 * alike. Hovering and pressing only change a button's look, and the click alone writes. The
 * drawing tests compare pixels of snapshots, taken again after each change.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/discrete/GearButton.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/TextButtonVT.h"
#include "support/ComponentSnapshot.h"

namespace
{
using namespace drumvex3::test;

const juce::Identifier flag { "flag" };

class ToggleButtonsTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        startNodeWith (flag, false);
        // The casts give both pointers one type, without which the braced list would not compile.
        for (auto* b : { static_cast<juce::Button*> (&icon), static_cast<juce::Button*> (&text) })
        {
            editor->addAndMakeVisible (b);
            b->setBounds (10, 10, 24, 24);
        }
    }

    /** The states a button passes through when the mouse enters, presses and leaves. */
    static void hoverAndPress (juce::Button& button)
    {
        for (auto state : { juce::Button::buttonOver, juce::Button::buttonDown, juce::Button::buttonOver, juce::Button::buttonNormal })
            button.setState (state);
    }

    /** Hovering, a click and leaving, as one gesture. */
    void clickGesture (juce::Button& button)
    {
        gesture ([&]
        {
            hoverAndPress (button);
            button.triggerClick();
        });
    }

    murl::IconButtonVT icon { "icon" };
    murl::TextButtonVT text { "text" };
};

TEST_F (ToggleButtonsTest, ClickWritesOneUndoableBoolAndUndoSetsTheButtonBack)
{
    for (auto* button : { static_cast<juce::Button*> (&icon), static_cast<juce::Button*> (&text) })
    {
        SCOPED_TRACE (button->getName().toStdString());
        // Each button starts from false, so the second pass does not depend on what the first one
        // left behind.
        startNodeWith (flag, false);

        // Attaching goes through the concrete type, because juce::Button has no attachToProperty.
        if (button == &icon)
            icon.attachToProperty (node, flag, &undoManager());
        else
            text.attachToProperty (node, flag, &undoManager());

        EXPECT_FALSE (button->getToggleState());
        // The gesture also hovers and presses. Those state changes must not add undo steps, as the
        // canUndo() check after the single undo shows.
        clickGesture (*button);
        EXPECT_TRUE (node[flag].isBool());
        EXPECT_TRUE (static_cast<bool> (node[flag]));
        EXPECT_TRUE (button->getToggleState());

        ChangeCounter counter (node);
        ASSERT_TRUE (undoManager().undo());
        EXPECT_FALSE (button->getToggleState());
        EXPECT_EQ (counter.changes, 1) << "the undo itself, nothing written back";
        EXPECT_FALSE (undoManager().canUndo());
    }
}

TEST_F (ToggleButtonsTest, HoveringWritesNothingNotEvenAMissingProperty)
{
    for (const auto exists : { true, false })
    {
        juce::ValueTree tree ("t");
        if (exists)
            tree.setProperty (flag, true, nullptr);

        icon.attachToProperty (tree, flag, &undoManager());
        text.attachToProperty (tree, flag, &undoManager());
        // Cleared after the binding, so that anything left to undo could only come from the
        // hovering.
        undoManager().clearUndoHistory();

        for (auto* button : { static_cast<juce::Button*> (&icon), static_cast<juce::Button*> (&text) })
            hoverAndPress (*button);

        // Hovering must neither create a missing property nor remove an existing one.
        EXPECT_EQ (tree.hasProperty (flag), exists);
        EXPECT_FALSE (undoManager().canUndo()) << exists;
    }
}

TEST_F (ToggleButtonsTest, PropertyChangesSetTheButtonsAndNumbersReadAsBooleans)
{
    icon.attachToProperty (node, flag, &undoManager());
    // Bound without an undo manager, since following the property does not need one.
    text.attachToProperty (node, flag, nullptr);

    // Starting from false, each value flips the state: true is on, 0 is off, 3 is on. An update
    // that got lost would therefore show.
    for (const auto& [value, on] : { std::pair { juce::var (true), true }, { juce::var (0), false }, { juce::var (3), true } })
    {
        node.setProperty (flag, value, nullptr);
        EXPECT_EQ (icon.getToggleState(), on);
        EXPECT_EQ (text.getToggleState(), on);
    }
}

TEST_F (ToggleButtonsTest, ImageAreaFollowsMarginOffsetAndStyle)
{
    icon.setImageMargin (1.5f);
    icon.setImageOffset (0.0f, 0.25f);
    // The button is 24 px wide. An inset of 4.5 on each side, 1.5 of it margin, leaves 15. The
    // offset moves y from 4.5 to 4.75 and leaves the size alone.
    EXPECT_EQ (icon.getImageBounds(), juce::Rectangle<float> (4.5f, 4.75f, 15.0f, 15.0f));

    murl::IconButtonVT labelled ("labelled");
    labelled.setButtonStyle (juce::DrawableButton::ImageAboveTextLabel);
    labelled.setSize (30, 20);
    EXPECT_FLOAT_EQ (labelled.getImageBounds().getHeight(), 9.0f);

    labelled.setButtonStyle (juce::DrawableButton::ImageStretched);
    // The stretched style fills the whole 30 by 20 px with no inset.
    EXPECT_EQ (labelled.getImageBounds(), juce::Rectangle<float> (30.0f, 20.0f));

    labelled.setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);
    // 20 px on both sides are more than the width of 30, so the width stops at 0.
    labelled.setImageMargin (20.0f);
    EXPECT_EQ (labelled.getImageBounds().getWidth(), 0.0f) << "never negative";
}

TEST_F (ToggleButtonsTest, IconButtonDrawsTheOnColourWhileOn)
{
    icon.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    icon.setColour (juce::TextButton::buttonOnColourId, juce::Colours::blue);
    icon.attachToProperty (node, flag, &undoManager());

    // Takes a new snapshot on each call, so the second reading shows the state after the property
    // change. The pixel is the middle of the 24 px button.
    const auto centre = [this] { return snapshot (icon).getPixelAt (12, 12); };
    EXPECT_TRUE (coloursMatch (centre().withAlpha (1.0f), juce::Colours::red, 40));
    node.setProperty (flag, true, nullptr);
    EXPECT_TRUE (coloursMatch (centre().withAlpha (1.0f), juce::Colours::blue, 40));
}

TEST_F (ToggleButtonsTest, GearTurnsByPhaseAndFadesWhenDisabled)
{
    EXPECT_NEAR (murl::GearButton::angleForPhase (0.0f), 0.0f, 1.0e-6f);
    // The angle is not proportional to the phase: half the phase gives 0.165, less than a fifth of
    // the 0.876 reached at 0.99.
    EXPECT_NEAR (murl::GearButton::angleForPhase (0.5f), 0.165f, 0.001f);
    EXPECT_NEAR (murl::GearButton::angleForPhase (0.99f), 0.876f, 0.001f);

    murl::GearButton gear ("gear");
    // With a transparent button colour, the strongest pixel comes from the gear and not from a
    // background.
    gear.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    editor->addAndMakeVisible (gear);
    gear.setBounds (100, 100, 40, 40);
    const auto content = editor->getSchemeColour (murl::ids::buttoncontent);

    const auto enabledPixel = strongestPixel (snapshot (gear));
    gear.setEnabled (false);
    const auto disabledPixel = strongestPixel (snapshot (gear));

    // The colour is compared with its alpha set to full, and the fading is measured apart from it:
    // disabled, the gear has 0.4 of its enabled alpha.
    EXPECT_TRUE (coloursMatch (enabledPixel.withAlpha (1.0f), content.withAlpha (1.0f), 8));
    EXPECT_NEAR (disabledPixel.getFloatAlpha(), enabledPixel.getFloatAlpha() * 0.4f, 0.03f);

    // Enabled again before the two pictures are taken, so that only the phase differs between
    // them.
    gear.setEnabled (true);
    const auto still = snapshot (gear);
    gear.phase = 0.5f;
    EXPECT_FALSE (sameImage (still, snapshot (gear))) << "a turned gear";
}
} // namespace
