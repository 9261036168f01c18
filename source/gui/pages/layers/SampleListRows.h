#pragma once

#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/views/MouseListenerDetour.h"
#include "gui/widgets/views/SelectableTreeItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace murl
{
/** Appends a "slistpreview" command with "storage" = `value` to `guiEvents`,
    without undo; nothing when the node is invalid. */
void sendPreviewCommand (juce::ValueTree guiEvents, int value);

/** The "guievents" node of the state that holds `node`; invalid outside one. */
juce::ValueTree guiEventsOf (const juce::ValueTree& node);

/** The icon of a group mode: 0 random, 1 without repetition, 2 sequence, else stack. */
std::unique_ptr<juce::Drawable> createGroupModeIcon (int mode, juce::Colour colour);

/** The row of a layer: its name (double click edits the "label") and its
    listen button, which plays the layer's sound through the output. The
    name of a sample whose file cannot be read ("samplenotfound") is drawn
    in the scheme's invalid-data colour, its tooltip naming the path. */
class SampleListSampleContent : public juce::Component,
                                public juce::Button::Listener,
                                private juce::Value::Listener
{
public:
    explicit SampleListSampleContent (SelectableTreeItem& item);
    ~SampleListSampleContent() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::Label& getNameLabel() noexcept              { return nameLabel; }
    juce::DrawableButton& getListenButton() noexcept  { return listenButton; }

private:
    void valueChanged (juce::Value& value) override;
    void showWhetherFileIsReadable();

    std::unique_ptr<MouseListenerDetour> detour;
    juce::ValueTree layer;
    SelectableTreeItem& item;
    juce::Value fileUnreadable; // "samplenotfound"
    juce::Label nameLabel;
    juce::DrawableButton listenButton { "Listen Button", juce::DrawableButton::ImageOnButtonBackground };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleListSampleContent)
};
} // namespace murl

/** The row of a group: its name (a rename applies to every selected group),
    the playback-mode button with the mode menu, and the listen button. */
class SampleListGroupContent : public juce::Component,
                               public juce::Button::Listener,
                               public juce::Value::Listener,
                               public juce::Label::Listener
{
public:
    explicit SampleListGroupContent (murl::SelectableTreeItem& item);
    ~SampleListGroupContent() override;

    void resized() override;
    void valueChanged (juce::Value& value) override;
    void labelTextChanged (juce::Label* label) override;
    void buttonClicked (juce::Button* button) override;

    /** What the mode menu's item `id` does (10 ungroup, 1000..1004 a mode);
        0 (dismissed) does nothing. */
    static void applyModeMenuChoice (const juce::ValueTree& group, int id, juce::UndoManager* undoManager);

    juce::Label& getNameLabel() noexcept              { return nameLabel; }
    murl::IconButtonVT& getModeButton() noexcept      { return modeButton; }
    juce::DrawableButton& getListenButton() noexcept  { return listenButton; }

private:
    void showModeMenu();
    juce::Colour iconColour();

    std::unique_ptr<murl::MouseListenerDetour> detour;
    juce::Value mode;
    juce::ValueTree group;
    murl::SelectableTreeItem& item;
    juce::Label nameLabel;
    murl::IconButtonVT modeButton { {} };
    juce::DrawableButton listenButton { "Listen Button", juce::DrawableButton::ImageOnButtonBackground };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleListGroupContent)
};
