#include "TextEntryDialog.h"

#include "gui/foundation/frame/KeyboardFocusKeeper.h"

#include <memory>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace murl
{
#if JUCE_WINDOWS
namespace
{
constexpr int textBufferUnits = 512;   // 511 UTF-16 units and the terminator
constexpr int templateStringUnits = 256;
constexpr int editFieldId = 1003;

/** What goes into the dialog and comes back out; one per open dialog. */
struct TextEntryState
{
    wchar_t text[textBufferUnits] {};
};

WORD* alignToFourBytes (WORD* p)
{
    return reinterpret_cast<WORD*> ((reinterpret_cast<ULONG_PTR> (p) + 3) & ~static_cast<ULONG_PTR> (3));
}

/** Writes `text` as zero-terminated UTF-16; a text longer than `limit` units
    (terminator included) does not fit its place and is written empty. */
WORD* writeTemplateString (WORD* p, const juce::String& text, int limit)
{
    const auto units = MultiByteToWideChar (CP_UTF8, 0, text.toRawUTF8(), -1, reinterpret_cast<LPWSTR> (p), limit);

    if (units <= 0)
    {
        *p = 0;
        return p + 1;
    }

    return p + units;
}

WORD* writeTemplateItem (WORD* p, short x, short y, short width, short height, WORD id, DWORD style,
                         WORD classAtom, const juce::String& text, int limit)
{
    auto* item = reinterpret_cast<DLGITEMTEMPLATE*> (alignToFourBytes (p));
    item->style = style;
    item->dwExtendedStyle = 0;
    item->x = x;
    item->y = y;
    item->cx = width;
    item->cy = height;
    item->id = id;

    p = reinterpret_cast<WORD*> (item + 1);
    *p++ = 0xFFFF;
    *p++ = classAtom;
    p = writeTemplateString (p, text, limit);
    *p++ = 0; // no creation data
    return p;
}

INT_PTR CALLBACK textEntryDialogProc (HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
        case WM_INITDIALOG:
        {
            auto* state = reinterpret_cast<TextEntryState*> (lParam);
            SetWindowLongPtrW (dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (state));
            SetDlgItemTextW (dialog, editFieldId, state->text);

            if (auto parent = GetParent (dialog))
            {
                RECT parentRect, dialogRect;
                GetWindowRect (parent, &parentRect);
                GetWindowRect (dialog, &dialogRect);
                const auto width = dialogRect.right - dialogRect.left;
                const auto height = dialogRect.bottom - dialogRect.top;
                SetWindowPos (dialog, nullptr,
                              parentRect.left + ((parentRect.right - parentRect.left) - width) / 2,
                              parentRect.top + ((parentRect.bottom - parentRect.top) - height) / 2,
                              0, 0, SWP_NOSIZE | SWP_NOZORDER);
            }

            return 0;
        }

        case WM_COMMAND:
            if (LOWORD (wParam) == IDOK)
            {
                auto* state = reinterpret_cast<TextEntryState*> (GetWindowLongPtrW (dialog, GWLP_USERDATA));

                // 511 units with the terminator: at most 510 characters come back.
                if (GetDlgItemTextW (dialog, editFieldId, state->text, textBufferUnits - 1) == 0)
                    state->text[0] = 0;

                EndDialog (dialog, LOWORD (wParam));
                return TRUE;
            }

            if (LOWORD (wParam) == IDCANCEL)
            {
                EndDialog (dialog, LOWORD (wParam));
                return TRUE;
            }

            return 0;

        case WM_CLOSE:
            EndDialog (dialog, IDCANCEL);
            return TRUE;

        default:
            return 0;
    }
}

/** Copies `text` into the buffer; a text longer than 511 units is cut there
    (never inside a surrogate pair) so the fixed buffer cannot overrun. */
void copyInitialText (TextEntryState& state, const juce::String& text)
{
    const auto utf16 = text.toUTF16();
    const auto* units = reinterpret_cast<const juce::uint16*> (utf16.getAddress());
    auto length = 0;

    while (units[length] != 0 && length < textBufferUnits - 1)
        ++length;

    if (length == textBufferUnits - 1 && units[length] != 0 && (units[length - 1] & 0xFC00) == 0xD800)
        --length;

    for (int i = 0; i < length; ++i)
        state.text[i] = static_cast<wchar_t> (units[i]);

    state.text[length] = 0;
}
} // namespace

void showTextEntryDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                          juce::Component* parent, TextEntryCallback onResult)
{
    const auto reply = [&onResult] (int result, const juce::String& text)
    {
        if (onResult)
            onResult (result, text);
    };

    constexpr SIZE_T templateBytes = 2048;
    auto memory = GlobalAlloc (GMEM_ZEROINIT, templateBytes);

    if (memory == nullptr)
        return reply (1, {});

    auto* header = static_cast<DLGTEMPLATE*> (GlobalLock (memory));

    if (header == nullptr)
    {
        GlobalFree (memory);
        return reply (1, {});
    }

    header->style = 0x90C800C8; // WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS
    header->dwExtendedStyle = 0;
    header->cdit = 4;
    header->x = 0;
    header->y = 0;
    header->cx = 226;
    header->cy = 78;

    auto* p = reinterpret_cast<WORD*> (header + 1);
    *p++ = 0; // no menu
    *p++ = 0; // the standard dialog class
    p = writeTemplateString (p, title, templateStringUnits);
    *p++ = 9; // font point size
    p = writeTemplateString (p, "Segoe UI", templateStringUnits);

    p = writeTemplateItem (p, 7, 34, 212, 14, editFieldId, 0x50810080, 0x0081, {}, templateStringUnits);
    p = writeTemplateItem (p, 96, 57, 50, 14, IDOK, 0x50010001, 0x0080, "OK", templateStringUnits);
    p = writeTemplateItem (p, 156, 57, 50, 14, IDCANCEL, 0x50010000, 0x0080, "Cancel", templateStringUnits);
    writeTemplateItem (p, 7, 7, 212, 24, 1002, 0x50000000, 0x0082, prompt, templateStringUnits);
    GlobalUnlock (memory);

    TextEntryState state;
    copyInitialText (state, initialText);

    auto* owner = parent != nullptr ? static_cast<HWND> (parent->getWindowHandle()) : nullptr;
    const auto result = DialogBoxIndirectParamA (GetModuleHandleA (nullptr), static_cast<LPCDLGTEMPLATEA> (GlobalLock (memory)),
                                                 owner, textEntryDialogProc, reinterpret_cast<LPARAM> (&state));
    GlobalUnlock (memory);
    GlobalFree (memory);

    if (result == IDOK)
        reply (0, juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (state.text))));
    else
        reply (1, {});
}
#else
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
    window->addTextEditor ("text", initialText.substring (0, textEntryMaxLength));
    window->getTextEditor ("text")->setInputRestrictions (textEntryMaxLength);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window placed itself on its parent when its text field was added
    // (centred, kept on the monitor, in its own desktop scale, which is the
    // parent's): a position in screen pixels would be taken as scaled ones.

    auto session = std::make_shared<TextEntrySession> (*window, parent, std::move (onResult));
    window->enterModalState (true, juce::ModalCallbackFunction::create ([session] (int result) { session->finish (result); }), true);
    // The window is not mapped yet, so JUCE drops the field's request for the focus.
    keepKeyboardFocus (*window->getTextEditor ("text"));
}
#endif

void showTextEntryDialog (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                          TextEntryCallback onResult, juce::Component* parent)
{
    showTextEntryDialog (title, prompt, initialText, parent, std::move (onResult));
}
} // namespace murl
