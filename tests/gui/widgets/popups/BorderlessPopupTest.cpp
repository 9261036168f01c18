/*
 * Covers the life of a borderless popup: where it is placed, what closes it, whom it tells, and
 * what happens when its opener or the whole editor goes first. The placement test needs no window,
 * while the fixture's tests open popups inside a shown editor. A launched popup owns its content
 * and removes itself, so the tests pump messages after a close and then look at counters, the
 * modal stack or a SafePointer. The later tests go through the value editor that a double click on
 * a control opens, and check whether its text reaches the stored value.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/popups/BorderlessPopup.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/popups/ForegroundProcess.h"
#include "gui/widgets/bound/kvKnobVT.h"

namespace
{
using namespace drumvex3::test;
using murl::BorderlessPopup;

TEST (BorderlessPopupPlacement, PicksTheBestSideOrCentresWithinTheArea)
{
    struct Case { const char* what; bool centred; int contentWidth; juce::Rectangle<int> target, expected; };
    // The popup keeps 4 px from its target: below, y is 120 + 4 = 124, and above, it is 280 - 4 -
    // 40 = 236. It is centred on the target and then pushed inside, so x = 380 - 60 = 320 becomes
    // 400 - 120 = 280. Centred popups cover the target, with y = 35 - 20 = 15.
    const Case cases[] = {
        { "below wins a tie with above", false, 120, { 180, 100, 40, 20 }, { 140, 124, 120, 40 } },
        { "bottom edge: above", false, 120, { 100, 280, 20, 20 }, { 50, 236, 120, 40 } },
        { "bottom right corner: above, pushed left", false, 120, { 370, 280, 20, 20 }, { 280, 236, 120, 40 } },
        { "top left corner: below", false, 120, { 0, 0, 20, 20 }, { 0, 24, 120, 40 } },
        { "centred, kept inside", true, 120, { 10, 10, 50, 50 }, { 0, 15, 120, 40 } },
        { "centred, wider than the area: cut", true, 500, { 10, 10, 50, 50 }, { 0, 15, 400, 40 } },
    };

    for (const auto& c : cases)
    {
        // This constructor takes the content by reference, so the content is declared before the
        // popup and outlives it.
        juce::Component content;
        content.setSize (c.contentWidth, 40);
        BorderlessPopup popup (content, c.centred);
        popup.placeRelativeTo (c.target, { 0, 0, 400, 300 });
        EXPECT_EQ (popup.getBounds(), c.expected) << c.what;
    }
}

//==============================================================================
struct ClosingListener : murl::BorderlessPopupListener
{
    int closed = 0;
    void borderlessPopupClosed (BorderlessPopup*) override { ++closed; }
};

/** Counts its own deletion. */
struct Content : juce::Component
{
    // The counter has to outlive the content, so it lives in the fixture. The size of 120 x 40 is
    // what the expected positions are worked out from.
    explicit Content (int& d) : deleted (d) { setSize (120, 40); }
    ~Content() override { ++deleted; }
    int& deleted;
};

class BorderlessPopupTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        showEditorWindow();
    }

    void TearDown() override
    {
        // The check is static and outlasts a test. Without this reset it would still refer to a
        // local variable of the test that set it.
        BorderlessPopup::setForegroundCheck ({});
        WidgetTest::TearDown();
    }

    BorderlessPopup& open (murl::BorderlessPopupListener* l)
    {
        // The reference returned is good only until the popup closes and deletes itself.
        return BorderlessPopup::launch (std::make_unique<Content> (deleted), { 180, 100, 40, 20 }, *editor, l, false);
    }

    bool isOpen (BorderlessPopup& popup) const
    {
        return juce::ModalComponentManager::getInstance()->isModal (&popup);
    }

    int deleted = 0;
};

TEST_F (BorderlessPopupTest, EscapeClickOutsideAndCloseCommandCloseItAndTellTheListenerOnce)
{
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());

    struct Case { const char* what; std::function<void (BorderlessPopup&)> close; };
    const Case cases[] = {
        { "Escape", [] (BorderlessPopup& p) { EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
        { "click outside", [&] (BorderlessPopup&) { mouse.click ({ 10.0f, 10.0f }); } },
        { "close command", [] (BorderlessPopup& p) { BorderlessPopup::postCloseCommand (&p); } },
    };

    // Each way of closing gets a new popup and listener, so that a second notification would show
    // as a count of 2.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClosingListener listener;
        deleted = 0;
        auto& popup = open (&listener);
        EXPECT_TRUE (popup.isVisible());
        EXPECT_EQ (popup.getParentComponent(), editor.get());
        EXPECT_EQ (popup.getPosition(), juce::Point<int> (140, 124));
        // A key other than Escape is not consumed.
        EXPECT_FALSE (popup.keyPressed (juce::KeyPress ('a')));

        c.close (popup);
        pump (50);
        EXPECT_EQ (listener.closed, 1);
        EXPECT_EQ (deleted, 1) << "the content goes with the popup";
        // The popup is gone by now; its address is merely compared with the editor's children.
        EXPECT_EQ (editor->getIndexOfChildComponent (&popup), -1);
    }
}

TEST_F (BorderlessPopupTest, AListenerDeletedWhileOpenIsNotCalled)
{
    auto listener = std::make_unique<ClosingListener>();
    auto& popup = open (listener.get());
    listener.reset();
    // JUCE calls this when a click lands outside a modal component. The popup must notice by
    // itself that its listener has been deleted, as a call would reach freed memory.
    popup.inputAttemptWhenModal();
    pump (50);
    EXPECT_EQ (deleted, 1);
}

TEST_F (BorderlessPopupTest, ClosesWhenAnotherProcessTakesTheForeground)
{
    bool foreign = false;
    BorderlessPopup::setForegroundCheck ([&] { return foreign; });

    ClosingListener listener;
    auto& popup = open (&listener);
    // No input event prompts the popup here, so it gets longer than elsewhere to notice the
    // foreground by itself.
    pump (450);
    EXPECT_TRUE (isOpen (popup)) << "our own windows in front: stays open";
    EXPECT_EQ (listener.closed, 0);

    foreign = true;
    pump (450);
    EXPECT_EQ (listener.closed, 1);
    EXPECT_EQ (deleted, 1);
}

TEST (ForegroundProcess, OwnOrUnknownWindowsAreNotForeign)
{
    // Under a bare X server there is no window manager and so no active window:
    // unknown must not count as foreign, or every popup would close at once.
    EXPECT_FALSE (murl::isForeignProcessInForeground());
}

//==============================================================================
TEST_F (BorderlessPopupTest, ValueEditorIsCentredOnTheControlAndKeptInsideTheEditor)
{
    murl::ParameterRange range (0.0f, 10.0f, {});
    murl::kvKnobVT knob ("K");
    editor->addAndMakeVisible (knob);
    knob.setBounds (0, 0, 40, 50);
    knob.attachWithParamRange (node, testProperty, &range, &undoManager());

    knob.mouseDoubleClick (makeMouseEvent (knob, { 20, 30 }, {}, 2));
    auto* valueEditor = findOpenValueEditor();
    ASSERT_NE (valueEditor, nullptr);
    // The label's middle is at y = 43 and the popup is 40 high, so its top is at 43 - 20 = 23.
    EXPECT_EQ (valueEditor->getParentComponent()->getPosition(), juce::Point<int> (0, 23))
        << "centred on the value label (y 36..50), pushed to the left edge";
    EXPECT_GE (valueEditor->getWidth(), murl::PopupValueEditor::minimumWidth);
    EXPECT_EQ (valueEditor->getHeight(), 40);
    EXPECT_EQ (valueEditor->getNameLabel().findColour (juce::Label::textColourId),
               editor->getSchemeColour (murl::ids::popuptext));
}

TEST_F (BorderlessPopupTest, TypedTextIsDroppedWhenTheOpenerIsGone)
{
    murl::ParameterRange range (0.0f, 10.0f, {});
    auto pane = std::make_unique<juce::Component>();
    editor->addAndMakeVisible (*pane);
    pane->setBounds (0, 0, 200, 100);
    auto label = std::make_unique<murl::DragLabelVT> ("Len");
    pane->addAndMakeVisible (*label);
    label->setBounds (50, 40, 100, 16);
    label->attachWithParamRange (node, testProperty, &range, "Len", &undoManager(), 40, {});

    label->mouseDoubleClick (makeMouseEvent (*label, { 60, 8 }, {}, 2));
    auto* valueEditor = findOpenValueEditor();
    ASSERT_NE (valueEditor, nullptr);
    auto* textEditor = valueEditor->getValueLabel().getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);
    textEditor->setText ("7", false);

    // The host closes the editor's main component while the popup is open.
    label.reset();
    // The popup's parent is the editor and not this pane, so the text editor survives and can
    // still take the return key.
    pane.reset();
    textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump (50);

    EXPECT_EQ (stored(), 0.0);
    EXPECT_EQ (findOpenValueEditor(), nullptr);
}

TEST_F (BorderlessPopupTest, ClickOutsideConfirmsTheTypedText)
{
    murl::ParameterRange range (0.0f, 10.0f, {});
    murl::DragLabelVT label ("Len");
    editor->addAndMakeVisible (label);
    label.setBounds (50, 40, 100, 16);
    label.attachWithParamRange (node, testProperty, &range, "Len", &undoManager(), 40, {});

    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    // The click goes through the window, so JUCE's own handling of modal components takes part,
    // unlike in a direct call to mouseDoubleClick.
    mouse.doubleClick (mouse.at (label, { 60, 8 }));
    auto* valueEditor = findOpenValueEditor();
    ASSERT_NE (valueEditor, nullptr);
    // A decimal comma is accepted: "6,5" is stored as 6.5.
    valueEditor->getValueLabel().getCurrentTextEditor()->setText ("6,5", false);

    // A click elsewhere: the label (modal while editing) and the popup both hear of it.
    mouse.click ({ 300.0f, 250.0f });
    pump (50);

    EXPECT_EQ (stored(), 6.5);
    EXPECT_EQ (findOpenValueEditor(), nullptr);
}
} // namespace

namespace
{
TEST_F (BorderlessPopupTest, AValueEditorOpenWhenTheHostClosesOrReplacesTheEditorLeavesNothingBehind)
{
    murl::ParameterRange range (0.0f, 10.0f, {});

    for (const auto replaced : { false, true })
    {
        SCOPED_TRACE (replaced ? "replaced by a new editor" : "closed");
        // The first pass ends with no editor, because its successor is null, so the second pass
        // has to open one.
        if (editor == nullptr)
        {
            editor = openEditor();
            showEditorWindow();
        }

        auto knob = std::make_unique<murl::kvKnobVT> ("Gain");
        editor->addAndMakeVisible (*knob);
        knob->setBounds (10, 10, 50, 50);
        knob->attachWithParamRange (node, testProperty, &range, &undoManager());

        {
            // The mouse refers to the editor, so its scope ends before the editor is deleted.
            WindowMouse mouse (*editor);
            ASSERT_TRUE (mouse.isReady());
            mouse.doubleClick (mouse.centreOf (*knob));
        }

        // A SafePointer turns null when its component is deleted, which lets the end of the popup
        // be checked without touching freed memory.
        juce::Component::SafePointer<murl::PopupValueEditor> valueEditor (findOpenValueEditor());
        ASSERT_NE (valueEditor.getComponent(), nullptr);
        valueEditor->getValueLabel().getCurrentTextEditor()->setText ("7", false);

        // The host opens the next editor first when it replaces one, then
        // deletes the old one: its controls, then the frame.
        std::unique_ptr<PaintingEditor> successor;
        if (replaced)
            successor = openEditor();

        knob.reset();
        editor.reset();
        pump (50);

        EXPECT_EQ (valueEditor.getComponent(), nullptr) << "the popup and its content are gone";
        // A modal component left behind would keep input from the new editor.
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_EQ (stored(), 0.0) << "the text typed for a closed editor is dropped";

        editor = std::move (successor);
    }
}
} // namespace
