#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
class PluginEditor;
class PluginProcessor;

/** The mix-in through which every pane and bound widget reaches its editor,
    the processor, state-tree nodes, the undo manager and scheme colours.

    A pane derives from juce::Component (or a JUCE widget) and from this. The
    editor is given at construction or found by walking up the component's
    parents on first use, and then remembered. Outside any editor the accessors
    answer null, invalid trees and transparent black. Message thread only.
*/
class PluginComponent : public juce::ValueTree::Listener
{
public:
    /** `editor` may be null: it is then found among the parents on first use. */
    explicit PluginComponent (PluginEditor* editor = nullptr) noexcept : pluginEditor (editor) {}

    /** The editor this component lives in; null while it is in none. */
    PluginEditor* getPluginEditor();

    /** The editor's processor; null outside an editor. */
    PluginProcessor* getProcessor();

    /** The state root's child of that type; invalid outside an editor or when missing. */
    juce::ValueTree getDataChild (const juce::Identifier& type);

    /** The child of type B of the root's child of type A; invalid when either is missing. */
    juce::ValueTree getDataGrandchild (const juce::Identifier& typeA, const juce::Identifier& typeB);

    /** The editor's scheme colour of `id` (else of `fallbackId`); transparent
        black outside an editor. */
    juce::Colour getSchemeColour (const juce::Identifier& id, const juce::Identifier& fallbackId = {});

    /** The processor's undo manager, through which every edit of the state tree
        goes; null outside an editor. */
    juce::UndoManager* getUndoManager();

    /** Colours the labels, buttons, combo boxes, text editors and JUCE sliders
        among the children of `parent` from the scheme, also those inside plain
        containers; the insides of those controls (a slider's text box, a drag
        label's labels) are left to them, and so are the children of a nested
        pane (another PluginComponent), which colours its own. */
    void applySchemeColours (juce::Component& parent);

private:
    PluginEditor* pluginEditor;

    JUCE_DECLARE_NON_COPYABLE (PluginComponent)
};

//==============================================================================
/** The scheme colour of `id` (else `fallbackId`) for any component: the first
    PluginComponent or PluginEditor at or above it answers; transparent black
    when there is none or it is in no editor. Message thread. */
juce::Colour findSchemeColour (juce::Component* component, const juce::Identifier& id, const juce::Identifier& fallbackId = {});

/** The one way a kit widget takes a colour: its own colour of `colourId` when
    a pane set one on it, else the scheme colour `schemeId` of the editor it is
    in. Widgets ask when they paint, so a pane never sets scheme colours by
    hand. Message thread. */
juce::Colour findWidgetColour (juce::Component& widget, int colourId, const juce::Identifier& schemeId);
} // namespace murl
