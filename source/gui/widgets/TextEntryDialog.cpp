/*
 * Asks for a line of text in a modal window without blocking the caller. The button result travels
 * from the window through the modal callback to the session, which turns it into a call of
 * onResult: 0 with the text for OK, 1 with an empty string otherwise. The session also watches the
 * parent, so that the dialog does not outlast it.
 */
#include "TextEntryDialog.h"

#include <memory>

namespace murl
{
#if ! JUCE_WINDOWS
namespace
{
/** Ties the dialog window to its parent: closing the parent dismisses the
    dialog as cancelled. Owned by the window's modal callback, which the
    modal component manager calls exactly once. */
class TextEntrySession : private juce::ComponentListener
{
public:
    TextEntrySession (juce::AlertWindow& dialog, juce::Component* parentToWatch, TextEntryCallback callback)
        : window (&dialog), parent (parentToWatch), onResult (std::move (callback))
    {
        if (parent != nullptr)
            parent->addComponentListener (this);
    }

    ~TextEntrySession() override
    {
        if (parent != nullptr)
            parent->removeComponentListener (this);
    }

    void finish (int buttonResult)
    {
        juce::String text;

        if (buttonResult == 1 && window != nullptr)
            if (auto* editor = window->getTextEditor ("text"))
                text = editor->getText().substring (0, textEntryMaxLength);

        if (onResult)
            onResult (buttonResult == 1 ? 0 : 1, buttonResult == 1 ? text : juce::String());
    }

private:
    void componentBeingDeleted (juce::Component& component) override
    {
        // Unregister and clear the pointer here, so the destructor does not touch the dying
        // parent. Leaving the modal state with 0 then reaches finish as a cancel.
        component.removeComponentListener (this);
        parent = nullptr;

        if (window != nullptr)
            window->exitModalState (0);
    }

    juce::Component::SafePointer<juce::AlertWindow> window;
    juce::Component::SafePointer<juce::Component> parent;
    TextEntryCallback onResult;
};
} // namespace

void showTextEntryDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                          juce::Component* parent, TextEntryCallback onResult)
{
    auto* window = new juce::AlertWindow (title, prompt, juce::MessageBoxIconType::NoIcon, parent);
    // The initial text is cut here because it is inserted before the input limit is set.
    window->addTextEditor ("text", initialText.substring (0, textEntryMaxLength));
    window->getTextEditor ("text")->setInputRestrictions (textEntryMaxLength);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    if (parent != nullptr && parent->isShowing())
        window->setCentrePosition (parent->getScreenBounds().getCentre());

    auto session = std::make_shared<TextEntrySession> (*window, parent, std::move (onResult));
    // The lambda's shared pointer keeps the session alive until the callback is released. The last
    // argument has the window deleted after dismissal, so nothing here deletes it.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([session] (int result) { session->finish (result); }), true);
}
#endif

void showTextEntryDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                          TextEntryCallback onResult, juce::Component* parent)
{
    // The parent in fourth place selects the other overload, so this does not call itself.
    showTextEntryDialog (title, prompt, initialText, parent, std::move (onResult));
}
} // namespace murl
