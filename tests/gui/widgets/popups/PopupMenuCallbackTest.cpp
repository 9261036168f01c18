#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/popups/PopupMenuCallback.h"

namespace
{
using namespace drumvex3::test;

/** Opens a menu in the shown editor and picks items with the keyboard, as a user would. */
class PopupMenuCallbackTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        showEditorWindow();
    }

    /** Shows `menu`, highlights the item `downPresses` steps down, then
        presses Return (or Escape when `choose` is false). The completion's
        result, or -99 when it never came. */
    int showAndPick (juce::PopupMenu& menu, int downPresses, bool choose = true)
    {
        auto result = -99;
        // The menu window exists as soon as the call returns; it is answered
        // before any timer runs, since an open menu closes itself once no
        // window of the process has the keyboard focus (other test processes
        // on the same display may take it).
        menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (editor.get()),
                            [&result] (int r) { result = r; });

        auto* window = findMenuWindow();
        EXPECT_NE (window, nullptr);

        if (window == nullptr)
            return result;

        for (int i = 0; i < downPresses; ++i)
            window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        window->keyPressed (juce::KeyPress (choose ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        pump (50);
        return result;
    }

    juce::Component* findMenuWindow() const
    {
        for (auto* child : editor->getChildren())
            if (child->isVisible() && dynamic_cast<juce::TopLevelWindow*> (child) == nullptr
                && child->getComponentID().isEmpty() && child->getNumChildComponents() > 0
                && juce::String (typeid (*child).name()).contains ("MenuWindow"))
                return child;

        return nullptr;
    }
};

TEST_F (PopupMenuCallbackTest, ChosenItemRunsItsOwnActionOnceAndTheMenuReportsNoChoice)
{
    struct Case { int downPresses; int expectedA, expectedB; };

    for (const auto& c : { Case { 1, 1, 0 }, Case { 2, 0, 1 } })
    {
        int a = 0, b = 0;
        juce::PopupMenu menu;
        murl::PopupMenuCallback::addItem (menu, "first", [&a] { ++a; }, true, "Ctrl+F");
        murl::PopupMenuCallback::addItem (menu, "second", [&b] { ++b; });

        EXPECT_EQ (showAndPick (menu, c.downPresses), 0) << c.downPresses;
        EXPECT_EQ (a, c.expectedA) << c.downPresses;
        EXPECT_EQ (b, c.expectedB) << c.downPresses;
    }
}

TEST_F (PopupMenuCallbackTest, ItemsAreAddedWithIdMinusOneNotTickedWithTheirShortcutText)
{
    juce::PopupMenu menu;
    murl::PopupMenuCallback::addItem (menu, "enabled", [] {}, true, "Del");
    murl::PopupMenuCallback::addItem (menu, "disabled", [] {}, false);

    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, -1);
    EXPECT_TRUE (it.getItem().isEnabled);
    EXPECT_FALSE (it.getItem().isTicked);
    EXPECT_EQ (it.getItem().shortcutKeyDescription, "Del");
    EXPECT_NE (dynamic_cast<murl::PopupMenuCallback*> (it.getItem().customCallback.get()), nullptr);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, -1);
    EXPECT_FALSE (it.getItem().isEnabled);
}

TEST_F (PopupMenuCallbackTest, OrdinaryItemsStillReportTheirIdsAndDismissingRunsNoAction)
{
    int runs = 0;
    juce::PopupMenu menu;
    murl::PopupMenuCallback::addItem (menu, "action", [&runs] { ++runs; });
    menu.addItem (7, "ordinary");

    EXPECT_EQ (showAndPick (menu, 2), 7);
    EXPECT_EQ (showAndPick (menu, 1, false), 0);
    EXPECT_EQ (runs, 0);
}

TEST_F (PopupMenuCallbackTest, AnEmptyActionDoesNothingWhenChosen)
{
    juce::PopupMenu menu;
    murl::PopupMenuCallback::addItem (menu, "nothing", {});
    EXPECT_EQ (showAndPick (menu, 1), 0);
}
} // namespace
