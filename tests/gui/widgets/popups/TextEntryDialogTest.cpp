/*
 * Opens the text entry dialog over a shown editor, answers it in the ways a user can, and checks
 * the result code and text handed to the callback. The dialog is asynchronous: open() starts it
 * and pumps messages, the test then looks up the alert window and presses a button or key, and the
 * callback writes into the fixture's outcome. OK gives code 0 with the field's text, while the
 * other ways out give 1 with an empty text.
 */
#include "gui/widgets/WidgetTestFixture.h"
#include "gui/widgets/popups/TextEntryDialog.h"
#include "support/AlertWindows.h"

namespace
{
using namespace drumvex3::test;

/** Opens the dialog over the shown editor and answers it as a user would. */
class TextEntryDialogTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        showEditorWindow();
    }

    struct Outcome
    {
        // A result of -1 matches neither answer code, so a callback that never ran can't pass for
        // OK or Cancel.
        int calls = 0, result = -1;
        juce::String text;
    };

    // The callback stores into a fixture member because it runs after this function has returned.
    void open (const juce::String& initialText, juce::Component* parent)
    {
        murl::showTextEntryDialog ("Add preset to menu.", "Name:", initialText, parent,
                                   [this] (int result, const juce::String& text)
                                   {
                                       ++outcome.calls;
                                       outcome.result = result;
                                       outcome.text = text;
                                   });
        pump();
    }

    static juce::AlertWindow* findDialog()   { return findOpenAlertWindow(); }
    static void press (juce::AlertWindow& dialog, const juce::String& buttonText)   { pressAlertButton (dialog, buttonText); }

    Outcome outcome;
};

TEST_F (TextEntryDialogTest, AnswersArriveOnceWithTheirCodesAndTexts)
{
    enum class Answer { ok, okEmptied, okTyped, cancel, escape, closeBox };
    // For the three dismissals the expected text is empty although the field still holds "Kick 1".
    struct Case { Answer answer; const char* initial; int result; const char* text; };
    const Case cases[] = {
        { Answer::ok, "Kick 1", 0, "Kick 1" },
        { Answer::okEmptied, "Kick 1", 0, "" },
        { Answer::okTyped, "", 0, "Bässe – Ü" },
        { Answer::ok, "Grüße ✓", 0, "Grüße ✓" },
        { Answer::cancel, "Kick 1", 1, "" },
        { Answer::escape, "Kick 1", 1, "" },
        { Answer::closeBox, "Kick 1", 1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.initial);
        // Cleared for each case, so that calls == 1 means once for this dialog and not once
        // overall.
        outcome = {};
        // The literals hold non-ASCII characters, which a juce::String built straight from a char
        // pointer would not decode as UTF-8.
        open (juce::String::fromUTF8 (c.initial), editor.get());
        auto* dialog = findDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getTextEditor ("text")->getText(), juce::String::fromUTF8 (c.initial));
        EXPECT_EQ (outcome.calls, 0) << "nothing before the answer";

        switch (c.answer)
        {
            case Answer::ok:        press (*dialog, "OK"); break;
            case Answer::okEmptied: dialog->getTextEditor ("text")->clear(); press (*dialog, "OK"); break;
            // The field starts empty in this case, so the inserted text is the whole expected
            // answer.
            case Answer::okTyped:   dialog->getTextEditor ("text")->insertTextAtCaret (juce::String::fromUTF8 (c.text)); press (*dialog, "OK"); break;
            case Answer::cancel:    press (*dialog, "Cancel"); break;
            // AlertWindow declares keyPressed and userTriedToCloseWindow protected; through the
            // Component base they are public and still reach the overrides.
            case Answer::escape:    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); pump (50); break;
            case Answer::closeBox:  static_cast<juce::Component*> (dialog)->userTriedToCloseWindow(); pump (50); break;
        }

        EXPECT_EQ (outcome.calls, 1);
        EXPECT_EQ (outcome.result, c.result);
        EXPECT_EQ (outcome.text, juce::String::fromUTF8 (c.text));
        // A dialog left open here could be found by the next case in place of its own.
        EXPECT_EQ (findDialog(), nullptr);
    }
}

TEST_F (TextEntryDialogTest, TextsAreCappedAt510Characters)
{
    // Each "ä" takes two bytes in UTF-8, so 600 of them show that the cap counts characters and
    // not bytes.
    const auto longText = juce::String::repeatedString (juce::String::fromUTF8 ("ä"), 600);

    open (longText, editor.get());
    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditor ("text")->getText().length(), murl::textEntryMaxLength);

    // The field holds the focus with its text selected, as a user finds it;
    // typing at its end must not grow it past the cap.
    dialog->getTextEditor ("text")->moveCaretToEnd();
    // The field already holds 510 characters, so none of "more" fits and the answer is still the
    // first 510.
    dialog->getTextEditor ("text")->insertTextAtCaret ("more");
    press (*dialog, "OK");
    EXPECT_EQ (outcome.result, 0);
    EXPECT_EQ (outcome.text, longText.substring (0, 510));
}

TEST_F (TextEntryDialogTest, ClosingTheParentDismissesTheDialogAsCancelled)
{
    // Held by a pointer so that the test can destroy the parent while the dialog is open.
    auto parent = std::make_unique<juce::Component>();
    editor->addAndMakeVisible (*parent);
    parent->setBounds (0, 0, 200, 100);

    open ("Kick 1", parent.get());
    ASSERT_NE (findDialog(), nullptr);

    // The dialog must notice that its parent is gone, close itself and still answer exactly once,
    // as for Cancel.
    parent.reset();
    pump (50);
    EXPECT_EQ (outcome.calls, 1);
    EXPECT_EQ (outcome.result, 1);
    EXPECT_EQ (outcome.text, "");
    EXPECT_EQ (findDialog(), nullptr);
}

TEST_F (TextEntryDialogTest, TheCallbackFirstFormIsTheSameDialog)
{
    auto calls = 0;
    // This overload takes the callback before the parent. The checks inside the callback prove
    // nothing unless it runs, hence the count.
    murl::showTextEntryDialog ("Group Builder", "Groups:", "4", [&calls] (int result, const juce::String& text)
    {
        ++calls;
        EXPECT_EQ (result, 0);
        EXPECT_EQ (text, "4");
    }, editor.get());
    pump();

    auto* dialog = findDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Group Builder");
    press (*dialog, "OK");
    EXPECT_EQ (calls, 1);
}
} // namespace
