#pragma once

#include "SampleListItems.h"
#include "engine/generator/SoundPlaybackEvent.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/views/CustomTreeView.h"
#include "gui/widgets/discrete/IconButtonVT.h"

#include <memory>
#include <vector>

namespace murl
{
class PluginEditor;

/**
    The layer list of the GENERATOR page: the sampler's "slist" as a tree of
    groups and layers (the rows are SampleListItems.h), the add menu in the
    bottom strip and on a right click, the keys (Delete, Ctrl+A, Ctrl+D, A),
    an entry number and frame at the right end of every entry that makes a
    sound group, a flash on the rows whose sounds play, and a hint while the
    list is empty. It is the drag-and-drop container of the rows' drags.

    Flashes come only from the "playbackevents" blob ("vd") and params
    "timestamp" that the processor's timer publishes; the list writes only
    the state tree (through the undo manager) and "slistpreview" commands.
    Message thread only.
*/
class SampleListDisplay : public juce::Component,
                          public PluginComponent,
                          public juce::DragAndDropContainer,
                          public juce::Button::Listener,
                          public CustomTreeViewListener
{
public:
    explicit SampleListDisplay (PluginEditor& editor);
    ~SampleListDisplay() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    /** Delete/Backspace (no Shift, Ctrl, Alt) removes, Ctrl+A selects all,
        Ctrl+D duplicates, A previews the selection (used only when something
        was sent); other keys go to the tree view. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** A press on the bottom strip deselects every layer and group. */
    void mouseDown (const juce::MouseEvent& event) override;
    void buttonClicked (juce::Button* button) override;
    void treeViewRightClicked (const juce::MouseEvent& event) override;
    /** With rows and no selected layer: the layer menu; with no rows: the sample chooser. */
    void treeViewBackgroundClicked (const juce::MouseEvent& event) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    //============================================================================== operations
    /** A "synth1" layer "Synth" after the last selected layer (or at the end). */
    void addSynthLayer();
    /** An "input" layer "Input" after the last selected layer (or at the end). */
    void addInputLayer();
    /** Deselects everything and shows the sound editor's recording tab. */
    void showRecordTab();
    /** Copies each selected row right after itself (a selected group whole);
        the copies take over the selection and get sounds of their own. */
    void duplicateSelection();
    /** Removes the selected rows, releases their sounds and dissolves groups left too small. */
    void removeSelection();
    /** Previews each selected group and each selected layer outside one;
        true when a preview was sent. */
    bool previewSelection();
    /** Posts a "slistpreview" command: a sound's "storage", or -n for sound group n. */
    void sendLayerPreview (int value);

    /** The layer menu as it would open now. */
    juce::PopupMenu createLayerMenu();

    CustomTreeView& getTreeView() noexcept        { return treeView; }
    IconButtonVT& getAddButton() noexcept          { return *addButton; }
    SampleListRoot& getRootItem() noexcept         { return *rootItem; }
    /** The events of the last playback-event blob. */
    const std::vector<SoundPlaybackEvent>& getPlaybackEvents() const noexcept   { return playbackEvents; }

    /** The hint shown over an empty list. */
    static const juce::String hintText;

private:
    void addLayer (const juce::Identifier& type, const juce::String& label);
    void rebuildSoundPool();
    void showLayerMenu (juce::PopupMenu::Options options);
    void showLayerMenuAt (const juce::MouseEvent& event);
    void updateFlash (double now);

    juce::ValueTree playedSounds;
    std::vector<SoundPlaybackEvent> playbackEvents;
    juce::ValueTree layerList;
    juce::ValueTree params;
    CustomTreeView treeView;
    std::unique_ptr<IconButtonVT> addButton;
    std::unique_ptr<SampleListRoot> rootItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleListDisplay)
};
} // namespace murl
