#pragma once

#include "state/DataTree.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace murl
{
class PluginEditor;
class PluginProcessor;

/** The editor the host receives: holds the main editor as its only child, at
    the main editor's base size times the "guiscale" setting (percent, shared by
    every instance through the settings file), and draws it scaled to fill the
    window.

    A "guiscale" change resizes the wrapper; a size the host imposes decides the
    scale instead (the larger of the two ratios to the base size). 100 ms after
    opening, the size of the setting is applied once more, after the host has
    attached the window. Message thread only.
*/
class ScalablePluginEditor : public juce::AudioProcessorEditor,
                             private juce::Timer,
                             private juce::FocusChangeListener
{
public:
    /** Takes ownership of the main editor, whose current size becomes the base
        size, and sizes itself from "guiscale". */
    ScalablePluginEditor (PluginProcessor& processor, std::unique_ptr<PluginEditor> mainEditor);
    ~ScalablePluginEditor() override;

    /** Puts another main editor in place of the current one (which is deleted
        first) and scales it to the current size; the base size stays. */
    void replaceEditor (std::unique_ptr<PluginEditor> newEditor);

    /** Applies a "guiscale" value (percent): 0 or not a number counts as 100,
        a scale outside 0.25 to 8 as 1; the wrapper takes the base size times the
        scale, unless that scale is already applied. */
    void onGuiScaleChanged (const juce::var& value);

    /** The main editor's answer. */
    int getControlParameterIndex (juce::Component& component) override;

    void resized() override;

    PluginEditor* getMainEditor() const noexcept    { return editor.get(); }
    int getBaseWidth() const noexcept               { return baseWidth; }
    int getBaseHeight() const noexcept              { return baseHeight; }
    /** The scale the last applied "guiscale" gave; 0 before the first. */
    float getSettingScale() const noexcept          { return settingScale; }

    /** The one-shot second sizing (public so a test can fire it without waiting). */
    void timerCallback() override;

private:
    /** A text field of the editor that takes the focus keeps it for a moment
        (keepKeyboardFocus): a host's window manager may move the focus away on
        the click that gave it. */
    void globalFocusChanged (juce::Component* focusedComponent) override;

    /** Sees every click inside the editor after the clicked component has
        answered it: a text field that click opened has it kept focused. A
        component of the editor holds the field it opens for typing modally
        (a label, an editable drop-down list's text, a table cell), and the
        field asks for the focus while the window manager is answering the
        same click, so the request may be dropped before any focus change is
        seen. */
    struct OpenedFieldWatcher final : juce::MouseListener
    {
        explicit OpenedFieldWatcher (juce::Component& editorToWatch) : watchedEditor (editorToWatch) {}
        void mouseUp (const juce::MouseEvent&) override           { keepOpenedField(); }
        void mouseDoubleClick (const juce::MouseEvent&) override  { keepOpenedField(); }
        void keepOpenedField();
        juce::Component& watchedEditor;
    };

    /** The size "guiscale" asks for, at the current position. */
    void applySettingSize();
    bool isResizableForHost() const;

    juce::PluginHostType::HostType hostType;
    bool isVST3;
    DataTree guiSettings;
    std::unique_ptr<PluginEditor> editor;
    int baseWidth = 1, baseHeight = 1;
    float settingScale = 0.0f;
    /** The base class's own constrainer, the only one whose limits are ours to set. */
    juce::ComponentBoundsConstrainer* limitsConstrainer = nullptr;
    OpenedFieldWatcher openedFieldWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalablePluginEditor)
};

//==============================================================================
/** Gives a component shown outside the editor (a preview panel in a native
    file chooser) the editor's scale: when the reference component's
    look-and-feel is the module's LookNFeel, the target's bounds and transform
    are scaled by the reference's display scale divided by the look-and-feel's
    guiScale (nothing when that ratio is 1). Message thread. */
void matchComponentScale (juce::Component& reference, juce::Component& target);
} // namespace murl
