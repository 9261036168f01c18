#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace murl
{
class PluginEditor;

/** How much a preset menu offers: `full` adds import, export and the
    portable-preset entry, and a save also renames the current preset. */
enum class PresetMenuLevel
{
    full = 0,
    reduced = 1
};

/**
    The preset menu of one folder tree of preset files: lists the tree as a
    nested popup menu, posts the load of the chosen file, saves the current
    settings under a typed name (subfolders allowed), imports and exports
    single files through file choosers and opens the folder in the file
    manager.

    It never reads or writes preset files: loads and saves are command nodes
    under "guievents" that the processor runs at once. It is a component only
    so that its pending dialogs and choosers can hold a weak reference to it
    and do nothing once it is gone; it is never shown. Message thread only.
*/
class PresetGUIManager : public juce::Component
{
public:
    /** Menu entries besides the presets (whose ids start at firstPresetId). */
    enum MenuId
    {
        saveId = 1,
        importId = 2,
        exportId = 3,
        manageId = 9,
        portableId = 10,
        firstPresetId = 1024
    };

    /** `tree` is the editor's state root ("plugindata"); `extension` without
        the dot; the two events are the command types posted for a load and a
        save; the "params" property `currentPreset` names the current preset
        (see getCurrentPresetFile). */
    PresetGUIManager (const juce::ValueTree& tree, const juce::String& title, const juce::String& extension,
                      PresetMenuLevel level, juce::File folder, juce::Identifier loadEvent, juce::Identifier saveEvent,
                      juce::Identifier currentPreset);
    ~PresetGUIManager() override;

    /** Opens the menu for `target` at `area` (the whole preset bar when the
        target lies in one), at the target itself when `area` is null. The
        chosen entry goes to presetMenuAction. */
    void showPresetMenu (juce::Component* target, const juce::String& suggestedName, juce::Component* area = nullptr);

    /** Runs the action of a menu entry; 0 (dismissed) and unknown ids do nothing. */
    void presetMenuAction (const int& id);

    /** Asks for a name (the text dialog) and saves under it; a `full` menu
        also makes it the current preset's name, through `undoManager`. */
    void saveCurrentProgramFlow (juce::UndoManager* undoManager, const juce::String& suggestedName);

    /** Saves to `target` (savePresetFile); once written, a `full` menu makes
        it the current preset's name, through `undoManager`. */
    void saveConfirmedPreset (const juce::File& target, juce::UndoManager* undoManager);

    /** Creates the target's folder and posts the save; true once the file
        was written, else the user is told why in an alert. */
    bool savePresetFile (const juce::File& target);

    /** The export chooser's answer: the file with the preset extension added
        when it has another or none, asked about when it exists, then saved. */
    void exportChosen (const juce::File& chosen);

    /** The import chooser's answer: loads a preset file; any other name
        (a typed one may name nothing) is told in an alert. */
    void importChosen (const juce::File& chosen);

    /** `file` with the menu's extension, added when it has another or none. */
    juce::File withPresetExtension (const juce::File& file) const;

    /** Posts the load of an existing file with one of the manager's
        extensions; false (nothing posted) for any other file. */
    bool loadPresetFile (const juce::File& file);

    //============================================================================== the menu's content
    /** The menu as showPresetMenu opens it, with the current preset and the
        folders holding it ticked; fills the item map. */
    juce::PopupMenu createMenu();

    /** The file the current preset's stored name stands for: a path below the
        folder, with its extension or (as the main preset's name) without.
        juce::File() when no name is stored or the name leaves the folder
        (names come from state files users exchange). */
    juce::File getCurrentPresetFile() const;

    /** Menu id -> full path of the preset file behind it, for the menu made last. */
    const std::map<int, juce::String>& getItemMap() const noexcept   { return itemMap; }

    /** A typed preset name read: the file it saves to, or, when the name is
        refused, juce::File() and the reason as one sentence for the user. */
    struct TypedName
    {
        juce::File file;
        juce::String refusal;
    };

    /** The file a typed preset name saves to, inside `folder`: "/" and "\"
        both separate subfolders; the extension is set. Names are outside
        input and must not leave the folder: a blank name, a blank last
        segment, an absolute path, a ".." or "~" segment are refused. */
    static TypedName readTypedName (const juce::File& folder, const juce::String& typedName, const juce::String& extension);

    const juce::File& getFolder() const noexcept            { return folder; }
    PresetMenuLevel getLevel() const noexcept               { return level; }

    /** The name of a file or folder as the menu shows it: without extension,
        or the whole name when it is only a dot and an extension. */
    static juce::String menuName (const juce::File& file);

private:
    void addFolderToMenu (juce::PopupMenu& menu, const juce::File& folderToList, int depth, const juce::File& current);
    void nameEntered (const juce::String& typedName, juce::UndoManager* undoManager);
    void launchImportChooser();
    void launchExportChooser();
    /** Scales and centres the chooser just opened to and on the editor the menu was shown in. */
    void placeChooserOnEditor();
    juce::String getListingWildcard() const;
    /** "Preset" or "Detector preset", for the alerts. */
    juce::String kindName() const;
    /** Posts a command with "filepath"; the node carries the result the processor left on it. */
    juce::ValueTree post (const juce::Identifier& event, const juce::String& path);

    juce::String title, suggestedName;
    juce::File folder;
    PresetMenuLevel level;
    juce::Identifier loadEvent, saveEvent, currentPreset;
    PluginEditor* editor = nullptr;
    juce::ValueTree tree;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::map<int, juce::String> itemMap;
    juce::StringArray extensions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetGUIManager)
};
} // namespace murl
