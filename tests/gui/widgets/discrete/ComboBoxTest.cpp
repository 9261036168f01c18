/*
 * Checks a combo box bound to a tree property: how its items come from a range or are added by
 * hand, what a choice writes, and how the menu opens. An item's id is its value plus 1000, which
 * leaves room for negative values, since an id of 0 means no selection. A choice travels from the
 * box through an asynchronous message to the node, and changes of the node, undo included, travel
 * back to the shown text.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/discrete/ComboBoxVT.h"
#include "state/ranges/ParameterRangeStrings.h"

namespace
{
using namespace drumvex3::test;

// Starts with the integer 0 in the node and leaves the box unattached, because the tests differ in
// the range they bind and some add their items first or bind nothing.
class ComboBoxTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        startNodeWith (testProperty, 0);
        editor->addAndMakeVisible (box);
        box.setBounds (10, 10, 120, 24);
    }

    /** A choice from the menu: the box selects the id and announces it asynchronously. */
    void choose (int id)
    {
        // The selection change is announced by a message, so the checks after this call depend on
        // that message having been delivered by the time it returns.
        gesture ([&] { box.setSelectedId (id); });
    }

    std::vector<int> itemIds() const
    {
        std::vector<int> ids;
        for (int i = 0; i < box.getNumItems(); ++i)
            ids.push_back (box.getItemId (i));
        return ids;
    }

    murl::ParameterRangeStrings modes { { "Random", "RandNR", "Seq", "Stack" } };
    murl::ComboBoxVT box { "box" };
};

TEST_F (ComboBoxTest, StringsRangeGivesOneItemPerTextAndWritesIntegersWithUndo)
{
    node.setProperty (testProperty, 2, nullptr);
    box.attachWithParamRange (node, testProperty, &modes, &undoManager());

    // The four texts stand for the values 0 to 3, so the stored 2 selects id 1002 and shows "Seq".
    EXPECT_EQ (itemIds(), (std::vector<int> { 1000, 1001, 1002, 1003 }));
    EXPECT_EQ (box.getText(), "Seq");

    choose (1003);
    EXPECT_TRUE (node[testProperty].isInt());
    EXPECT_EQ (static_cast<int> (node[testProperty]), 3);
    ASSERT_TRUE (undoManager().undo());
    EXPECT_EQ (static_cast<int> (node[testProperty]), 2);
    EXPECT_EQ (box.getText(), "Seq") << "the undo is shown";
}

TEST_F (ComboBoxTest, IntegerRangeGivesOneItemPerIntegerWithTheRangesTexts)
{
    murl::ParameterRangeInt range (-2, 2, {});
    box.attachWithParamRange (node, testProperty, &range, &undoManager());

    EXPECT_EQ (itemIds(), (std::vector<int> { 998, 999, 1000, 1001, 1002 }));
    // The range starts at -2, so item i holds the value i - 2 and has the id 998 + i.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (box.getItemText (i), range.valueToText ((float) (i - 2)));
}

TEST_F (ComboBoxTest, OtherRangesLeaveTheItemsAndExtraTextsReplaceTheShownText)
{
    box.addItemForValue ("none", 0);
    box.addItemForValue ("live", 1, "LIVE!");
    box.addItemForValue ("", 5);          // shown, never chosen
    box.addItemForValue ("lost", -1000);  // its id would be 0: recorded, no item
    box.attachWithParamRange (node, testProperty, nullptr, &undoManager());

    EXPECT_EQ (itemIds(), (std::vector<int> { 1000, 1001 }));
    EXPECT_EQ (box.getText(), "none");

    node.setProperty (testProperty, 1, nullptr);
    EXPECT_EQ (box.getText(), "LIVE!");

    // 7 would need the id 1007, which no item has.
    node.setProperty (testProperty, 7, nullptr);
    EXPECT_EQ (box.getSelectedId(), 0) << "a value without item shows no selection";
}

TEST_F (ComboBoxTest, ChoosingTheSelectedItemAgainWritesNothing)
{
    box.attachWithParamRange (node, testProperty, &modes, &undoManager());
    ChangeCounter counter (node);

    // The node holds 0, so id 1000 is already selected and there is no change to announce.
    choose (1000);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_FALSE (undoManager().canUndo());
}

TEST_F (ComboBoxTest, RebuildingTheItemsDoesNotCreateAMissingProperty)
{
    juce::ValueTree bare ("bare");
    box.attachWithParamRange (bare, testProperty, &modes, &undoManager());
    EXPECT_EQ (box.getText(), "Random") << "a missing property reads as 0";

    // The second attach rebuilds the items and selects one again. Pending messages are run before
    // the checks, because a choice announced by mistake would reach the tree only then.
    box.attachWithParamRange (bare, testProperty, &modes, &undoManager());
    pump();
    EXPECT_FALSE (bare.hasProperty (testProperty));
    EXPECT_FALSE (undoManager().canUndo());
}

TEST_F (ComboBoxTest, UnboundBoxOnlyShowsTheChoice)
{
    box.addItemForValue ("a", 0);
    box.addItemForValue ("b", 1);
    choose (1001);
    EXPECT_EQ (box.getText(), "b");
    EXPECT_FALSE (undoManager().canUndo());
}

TEST_F (ComboBoxTest, MixedBoxKeepsItsDotsOnTreeChangesAndAnnouncesAChoiceOfTheHeldValue)
{
    box.attachWithParamRange (node, testProperty, &modes, &undoManager());
    box.setShowMixedValues (true);
    EXPECT_EQ (box.getText(), "...");

    node.setProperty (testProperty, 2, nullptr);
    EXPECT_EQ (box.getText(), "...");

    // The node holds 2 already: the write changes nothing, so the box
    // announces the choice itself (the multi-selection passes it on).
    ChangeCounter counter (node);
    choose (1002);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (box.getText(), "Seq");

    box.setShowMixedValues (false);
    // With the mixed display off, a change of the tree must replace the shown text again, unlike
    // the change to 2 above.
    node.setProperty (testProperty, 1, nullptr);
    EXPECT_EQ (box.getText(), "RandNR");
}

TEST_F (ComboBoxTest, MenuOptionsFollowTheBoxSize)
{
    box.attachWithParamRange (node, testProperty, &modes, &undoManager());
    node.setProperty (testProperty, 1, nullptr);

    auto options = box.getPopupOptions();
    EXPECT_EQ (options.getStandardItemHeight(), 26);
    EXPECT_EQ (options.getMinimumWidth(), 120);
    // The node holds 1, so the menu has to open with the item of id 1001 in view.
    EXPECT_EQ (options.getItemThatMustBeVisible(), 1001);
    EXPECT_EQ (options.getParentComponent(), editor.get());
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::downwards);

    box.popupUpwards = true;
    EXPECT_EQ (box.getPopupOptions().getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::upwards);
}

TEST_F (ComboBoxTest, MenuOpensInTheEditorBelowOrAboveTheBoxAndPicksAnItem)
{
    showEditorWindow();
    box.attachWithParamRange (node, testProperty, &modes, &undoManager());
    // Moved down from y = 10, so that the menu has room above the box as well as below it.
    box.setBounds (10, 300, 120, 24);

    // The menu window exists when showPopup returns and is answered before
    // any timer runs: an open menu closes itself once the process has no
    // keyboard focus, which other test processes on the display may take.
    const auto openMenu = [this]() -> juce::Component*
    {
        box.showPopup();
        // The menu window's class is private to JUCE, so it is recognised by its type name among
        // the editor's visible children. A null result means that no menu opened.
        for (auto* child : editor->getChildren())
            if (child != &box && child->isVisible() && juce::String (typeid (*child).name()).contains ("MenuWindow"))
                return child;
        return nullptr;
    };

    for (const auto upwards : { false, true })
    {
        box.popupUpwards = upwards;
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr) << upwards;
        EXPECT_GE (menu->getWidth(), 120);

        if (upwards)
            EXPECT_LE (menu->getBottom(), box.getY() + 1);
        else
            EXPECT_GE (menu->getY(), box.getBottom() - 1);

        menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        // Closing is completed by messages, so they must run before the box is asked whether its
        // popup is still active.
        pump (50);
        EXPECT_FALSE (box.isPopupActive());
    }

    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    environment.mouseButtonDown = true;
    // The two steps down end on the second item, so the return key stores 1 in place of the 0 that
    // the node has held so far.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump (50);
    environment.mouseButtonDown = false;
    EXPECT_EQ (static_cast<int> (node[testProperty]), 1);
    EXPECT_FALSE (box.isPopupActive());
}

TEST_F (ComboBoxTest, EmptyBoxOpensNoMenuAndIsNotLeftMarkedOpen)
{
    showEditorWindow();
    // This box was neither attached nor given items. An opened menu would show up as a modal
    // component, and a box still marked as open would report an active popup.
    click (box, { 20.0f, 12.0f });
    pump (50);
    EXPECT_FALSE (box.isPopupActive());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
} // namespace
