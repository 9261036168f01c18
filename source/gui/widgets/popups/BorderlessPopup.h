#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace murl
{
class BorderlessPopup;

/** Told when a borderless popup has closed. A popup that outlives its
    listener does not call it (weak reference). */
class BorderlessPopupListener
{
public:
    virtual ~BorderlessPopupListener() { masterReference.clear(); }

    /** After the popup left its modal state, before it and its content are deleted. Message thread. */
    virtual void borderlessPopupClosed (BorderlessPopup* popup) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (BorderlessPopupListener)
};

//==============================================================================
/**
    The editor's small modal popup: no frame, no title, one content component,
    shown as a child of a component of the editor (never as a window of its
    own), beside a target rectangle on the side that fits best or centred on it.

    While open, clicks elsewhere close it without reaching their target; so do
    Escape, the close command and another process taking the foreground
    (checked every 200 ms). The content is owned by the popup's modal callback
    and deleted after the popup when it has closed. Message thread only.
*/
class BorderlessPopup : public juce::Component
{
public:
    static constexpr int closeCommandId = 0x4f83ef4b;

    BorderlessPopup (juce::Component& content, bool centred);

    /** Opens a popup holding `content` inside `parent`, next to or centred on
        `targetArea` (parent coordinates), and returns it. The reference stays
        valid until the popup has closed (the listener is told then). */
    static BorderlessPopup& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> targetArea,
                                    juce::Component& parent, BorderlessPopupListener* listener, bool centred);

    /** Places the popup (both rectangles in the parent's coordinates) and remembers them. */
    void placeRelativeTo (juce::Rectangle<int> targetArea, juce::Rectangle<int> availableArea);

    /** Closes `popup` asynchronously; nothing happens when it is gone by then. */
    static void postCloseCommand (juce::Component* popup);

    /** Answers whether another process is in front; replaceable by tests. The
        default asks the window system (isForeignProcessInForeground). */
    using ForegroundCheck = std::function<bool()>;
    static void setForegroundCheck (ForegroundCheck check);
    static bool foreignProcessInForeground();

    bool hitTest (int x, int y) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void moved() override;
    void childBoundsChanged (juce::Component* child) override;
    void handleCommandMessage (int commandId) override;
    void inputAttemptWhenModal() override;

private:
    bool centred;
    juce::Component& content;
    juce::Rectangle<int> targetArea, availableArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BorderlessPopup)
};
} // namespace murl
