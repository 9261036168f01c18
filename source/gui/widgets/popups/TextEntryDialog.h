#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace murl
{
/** Receives the outcome of a text-entry dialog: 0 and the entered text (UTF-8,
    possibly empty) when confirmed; 1 and an empty text when cancelled, closed,
    or when the dialog could not be shown. */
using TextEntryCallback = std::function<void (int result, const juce::String& text)>;

/** The longest text (characters) the dialog hands back. */
constexpr int textEntryMaxLength = 510;

/**
    Asks the user for one line of text: a dialog titled `title` with
    `prompt`, an edit field holding `initialText`, and OK and Cancel buttons,
    centred on `parent` (the editor; may be null).

    On Windows it is the native modal dialog and `onResult` runs before the
    call returns. Elsewhere it is a juce::AlertWindow shown asynchronously:
    the call returns at once and `onResult` runs later on the message thread.
    Either way `onResult` runs exactly once. Closing `parent` while the
    dialog is open dismisses it as cancelled, so callers that capture
    components hold them through SafePointers. At most
    `textEntryMaxLength` characters come back. Message thread only.
*/
void showTextEntryDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                          juce::Component* parent, TextEntryCallback onResult);

/** The same with the callback before the parent. */
void showTextEntryDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                          TextEntryCallback onResult, juce::Component* parent);
} // namespace murl
