/*
 * Turns a folder tree of preset files into a popup menu and carries out what the user picks there.
 * addFolderToMenu gives each listed file an id and records its path in itemMap; presetMenuAction
 * turns the chosen id back into that path or into a fixed action. A save runs from the typed name
 * through readTypedName, an overwrite question where the target exists, and savePresetFile, which
 * hands it to the processor through post. showPresetMenu stores the editor and the suggested name
 * that the later, asynchronous steps use, so it comes before them.
 */
#include "PresetGUIManager.h"

#include "gui/foundation/frame/PluginEditor.h"
#include "gui/pages/common/ChooserFolders.h"
#include "gui/widgets/popups/DesktopOpenerAlert.h"
#include "gui/widgets/popups/SaveFailureAlert.h"
#include "gui/widgets/popups/TextEntryDialog.h"
#include "platform/DesktopOpener.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetFiles.h"
#include "state/Identifiers.h"
#include "gui/widgets/popups/ChooserPlacement.h"

namespace murl
{
namespace
{
    // Counted over the whole tree, not per folder, because itemMap is shared by the recursion.
    constexpr int maxMenuEntries = 65536;
    // The preset folder itself is depth 0, so files up to six subfolders down are listed. The
    // limit also ends the recursion when a folder link points back up the tree.
    constexpr int maxFolderDepth = 6;

    /** Folders and files in the order of the preset lists. */
    juce::Array<juce::File> sorted (juce::Array<juce::File> files)
    {
        std::sort (files.begin(), files.end(), comparePresetFiles);
        return files;
    }

    // A submenu counts as an entry. That is enough to detect empty branches, because
    // addFolderToMenu has already left out submenus without entries one level further down.
    bool hasEntries (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                return true;
        return false;
    }
} // namespace

// The tree is a shared reference to the editor's state, so commands appended through it are seen
// by whoever listens to that state.
PresetGUIManager::PresetGUIManager (const juce::ValueTree& treeToUse, const juce::String& menuTitle,
                                    const juce::String& extension, PresetMenuLevel menuLevel, juce::File presetFolder,
                                    juce::Identifier loadEventType, juce::Identifier saveEventType,
                                    juce::Identifier currentPresetProperty)
    : title (menuTitle), folder (std::move (presetFolder)), level (menuLevel),
      loadEvent (loadEventType), saveEvent (saveEventType), currentPreset (currentPresetProperty), tree (treeToUse)
{
    // The first extension is the one that listing, naming and saving use; any further ones would
    // widen just what an import accepts.
    extensions.add (extension);
}

PresetGUIManager::~PresetGUIManager() = default;

juce::String PresetGUIManager::getListingWildcard() const
{
    return extensions.isEmpty() ? juce::String ("*") : "*." + extensions[0];
}

juce::String PresetGUIManager::kindName() const
{
    return level == PresetMenuLevel::full ? "Preset" : "Detector preset";
}

// The last dot decides: "Kit.a.xyz" shows as "Kit.a". A dot at index 0 is no extension mark, so
// ".xyz" stays whole instead of becoming a blank entry.
juce::String PresetGUIManager::menuName (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

juce::ValueTree PresetGUIManager::post (const juce::Identifier& event, const juce::String& path)
{
    juce::ValueTree command (event);
    // Set before the node is appended, because listeners run inside appendChild and need the path
    // by then. Commands bypass the undo manager: a posted load or save is no undoable edit.
    command.setProperty (ids::filepath, path, nullptr);
    if (auto events = tree.getChildWithName (ids::guievents); events.isValid())
        events.appendChild (command, nullptr);
    // The caller's node and the appended one share their data, so properties set on it during
    // appendChild can be read from the return value.
    return command;
}

//============================================================================== menu
void PresetGUIManager::addFolderToMenu (juce::PopupMenu& menu, const juce::File& folderToList, int depth,
                                        const juce::File& current)
{
    // Only the outermost call clears the map; a recursive call must keep the entries its parents
    // and siblings have added.
    if (depth == 0)
        itemMap.clear();

    // Both limits are tested on entering a folder. Once the entry limit is reached further
    // subfolders come back empty, while folders already entered still list their own files.
    if ((int) itemMap.size() >= maxMenuEntries || depth > maxFolderDepth)
        return;

    // Subfolders come before files, so they stand at the top of each menu level and their files
    // get the lower ids.
    for (const auto& subfolder : sorted (folderToList.findChildFiles (juce::File::findDirectories, false, "*")))
    {
        juce::PopupMenu submenu;
        addFolderToMenu (submenu, subfolder, depth + 1, current);
        // A folder with no presets anywhere below it gets no submenu. The tick goes to every
        // folder on the path to the current preset, since isAChildOf accepts any depth.
        if (hasEntries (submenu))
            menu.addSubMenu (menuName (subfolder), submenu, true, nullptr, current.isAChildOf (subfolder));
    }

    for (const auto& file : sorted (folderToList.findChildFiles (juce::File::findFiles, false, getListingWildcard())))
    {
        // The map grows by one per file, so ids run without gaps: the first file gets 1024, the
        // next 1025. They stay clear of the fixed ids, which are all below firstPresetId.
        const auto id = firstPresetId + (int) itemMap.size();
        const auto path = file.getFullPathName();
        itemMap[id] = path;
        menu.addItem (id, menuName (file), true, file == current);
    }
}

juce::File PresetGUIManager::getCurrentPresetFile() const
{
    const auto stored = tree.getChildWithName (ids::params)[currentPreset].toString();
    if (stored.isEmpty() || folder == juce::File())
        return {};

    // With the extension "xyz", a stored "Rock/Kit" becomes "Rock/Kit.xyz", while "Rock/Kit.XYZ"
    // is kept as it is because the comparison ignores case.
    const auto dottedExtension = "." + extensions[0];
    const auto file = folder.getChildFile (stored.endsWithIgnoreCase (dottedExtension) ? stored : stored + dottedExtension);
    // getChildFile follows ".." parts and accepts absolute paths, so the result has to be tested
    // for lying inside the folder.
    return file.isAChildOf (folder) ? file : juce::File();
}

juce::PopupMenu PresetGUIManager::createMenu()
{
    juce::PopupMenu menu;
    if (title.isNotEmpty())
        menu.addSectionHeader (title);

    addFolderToMenu (menu, folder, 0, getCurrentPresetFile());

    // A section header counts as an item here, so a titled menu gets the separator even when the
    // folder holds no presets.
    if (menu.getNumItems() > 0)
        menu.addSeparator();

    const bool full = level == PresetMenuLevel::full;
    menu.addItem (saveId, "save current preset..");
    if (full)
    {
        menu.addItem (importId, "import preset..");
        menu.addItem (exportId, "export current preset..");
    }
    menu.addItem (manageId, "manage presets in " + getFileManagerName() + "..");
    if (full)
        menu.addItem (portableId, "make preset portable..");
    return menu;
}

void PresetGUIManager::showPresetMenu (juce::Component* target, const juce::String& suggested, juce::Component* area)
{
    if (target == nullptr)
        return;

    // Kept in members because the menu answers later, through presetMenuAction, which receives
    // nothing but the id.
    suggestedName = suggested;
    // Stays null when the target is in no editor; the save then goes without an undo manager, and
    // the manage and portable entries do nothing.
    editor = target->findParentComponentOfClass<PluginEditor>();

    if (area == nullptr)
        area = target;

    // The deletion check closes the menu if the target component goes away. The menu is at least
    // as wide as the area, and a long list stays in one column.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (area)
                             .withDeletionCheck (*target)
                             .withMinimumWidth (area->getWidth())
                             .withMaximumNumColumns (1);

    // The chosen id is looked up in itemMap, so the map must still be the one this call filled:
    // another createMenu before the answer would give the ids new paths.
    createMenu().showMenuAsync (options, [safe = juce::Component::SafePointer<PresetGUIManager> (this)] (int id)
                                            {
                                                if (safe != nullptr)
                                                    safe->presetMenuAction (id);
                                            });
}

void PresetGUIManager::presetMenuAction (const int& id)
{
    const bool full = level == PresetMenuLevel::full;

    // Preset ids are resolved through the map, and one without an entry is dropped. The branch
    // returns here, so the switch sees just the fixed ids.
    if (id >= firstPresetId)
    {
        if (const auto entry = itemMap.find (id); entry != itemMap.end())
            post (loadEvent, entry->second);
        return;
    }

    switch (id)
    {
        case saveId:
            saveCurrentProgramFlow (editor != nullptr ? &editor->getPluginProcessor().getUndoManager() : nullptr, suggestedName);
            break;
        // The reduced menu does not contain this entry or the other `full` ones; the test covers
        // direct calls with such an id.
        case importId:   if (full) launchImportChooser(); break;
        case exportId:   if (full) launchExportChooser(); break;
        case manageId:   if (editor != nullptr) openOrTellFailure (folder.getFullPathName(), "the preset folder", *editor); break;
        case portableId: if (full && editor != nullptr) editor->makePresetPortable(); break;
        default:         break;
    }
}

//============================================================================== saving
PresetGUIManager::TypedName PresetGUIManager::readTypedName (const juce::File& presetFolder, const juce::String& typedName,
                                                             const juce::String& extension)
{
    // A typed name is a path below the preset folder and nothing else: it may
    // neither climb out nor name another place, whatever the platform's separator.
    const auto refused = [] (const char* why) { return TypedName { {}, why }; };
    const auto isSeparator = [] (juce::juce_wchar c) { return c == '/' || c == '\\'; };
    // The trimmed copy serves the tests for a blank name and a trailing separator; the path itself
    // is built from the name as typed.
    const auto trimmed = typedName.trim();
    if (trimmed.isEmpty())
        return refused ("The name is empty.");
    if (presetFolder == juce::File())
        return refused ("There is no preset folder to save into.");
    const auto home = "A part starting with \"~\" may name a home folder, outside the preset folder.";
    if (typedName.startsWithChar ('~'))
        return refused (home);
    // isAbsolutePath follows the rules of the running platform, so a leading "/" or "\" is tested
    // separately to be refused everywhere. Index 0 exists, since a blank name has already been
    // refused.
    if (juce::File::isAbsolutePath (typedName) || isSeparator (typedName[0]))
        return refused ("A name that starts with a separator or a drive names a place outside the preset folder.");

    // Doubled separators and "." parts are dropped: "Rock//./Kit" yields "Rock" and "Kit".
    // Segments made of spaces are kept, so that a blank last one can be refused below.
    auto segments = juce::StringArray::fromTokens (typedName, "/\\", {});
    segments.removeEmptyStrings (false);
    segments.removeString (".");

    // The trailing separator has to be tested on the text: for "Rock/" the empty last segment is
    // already gone, and "Rock" would be taken for the preset's name. A lone "." leaves no segments
    // at all.
    if (isSeparator (trimmed.getLastCharacter()) || segments.isEmpty() || segments[segments.size() - 1].trim().isEmpty())
        return refused ("The name ends with a folder: the preset itself needs a name after the last separator.");

    auto file = presetFolder;
    // Each segment is tested before it is joined, because getChildFile would resolve ".." and let
    // an absolute part replace the path so far. On Windows "Rock/C:/Kit" has such a part in the
    // middle.
    for (const auto& segment : segments)
    {
        if (segment == "..")
            return refused ("\"..\" would climb out of the preset folder.");
        if (segment.startsWithChar ('~'))
            return refused (home);
        if (juce::File::isAbsolutePath (segment))
            return refused ("A name that starts with a separator or a drive names a place outside the preset folder.");
        file = file.getChildFile (segment);
    }

    file = file.withFileExtension (extension.isEmpty() ? juce::String ("*") : extension);
    // Tests the finished path as a whole, whatever the segment tests let through.
    if (! file.isAChildOf (presetFolder))
        return refused ("The name would save outside the preset folder.");
    return { file, {} };
}

void PresetGUIManager::saveCurrentProgramFlow (juce::UndoManager* undoManager, const juce::String& suggested)
{
    const juce::String prompt = "Edit the preset name here. Create preset subfolders by adding path separators "
                                "(\"Category\\Presetname\").";

    // The dialog may answer after the editor (and this manager) closed.
    showTextEntryDialog ("Add preset to menu.", prompt, suggested, editor,
                         [safe = juce::Component::SafePointer<PresetGUIManager> (this), undoManager] (int result, const juce::String& text)
                         {
                             // The text dialog reports acceptance as 0, unlike the OK/Cancel boxes
                             // below, which report 1.
                             if (safe != nullptr && result == 0)
                                 safe->nameEntered (text, undoManager);
                         });
}

void PresetGUIManager::nameEntered (const juce::String& typedName, juce::UndoManager* undoManager)
{
    const auto [target, refusal] = readTypedName (folder, typedName, extensions[0]);
    // An empty file marks a refusal, and then the reason is filled in. The flow ends with the
    // alert; a new attempt starts from the menu.
    if (target == juce::File())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset not saved.",
                                                "\"" + typedName + "\": " + refusal, " OK ", editor);
        return;
    }

    if (! target.exists())
    {
        saveConfirmedPreset (target, undoManager);
        return;
    }

    // Chooses the wording alone; both questions lead to the same save. Case is ignored, so "INIT"
    // counts as well.
    const bool isInit = target.getFileNameWithoutExtension().equalsIgnoreCase ("init");
    const auto questionTitle = isInit ? juce::String ("Replace Init preset?") : juce::String ("Replace existing preset?");
    const auto message = isInit ? juce::String ("The Init preset gets automatically loaded when new instances of Drumvex3 are created. "
                                                "Do you want to overwrite the initial settings?")
                                : "\"" + typedName + "\" already exists in the presets folder. Do you want to overwrite the file?";

    // The lambda holds its own copy of the target, so the file written is the one the question was
    // about. Cancelling saves nothing.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, questionTitle, message, " OK ", "Cancel", editor,
                                        juce::ModalCallbackFunction::create (
                                            [safe = juce::Component::SafePointer<PresetGUIManager> (this), confirmed = target, undoManager] (int result)
                                            {
                                                if (safe != nullptr && result == 1)
                                                    safe->saveConfirmedPreset (confirmed, undoManager);
                                            }));
}

void PresetGUIManager::saveConfirmedPreset (const juce::File& target, juce::UndoManager* undoManager)
{
    if (! savePresetFile (target) || level != PresetMenuLevel::full)
        return;

    // The name a later load of this file shows: the path below the preset
    // folder with this platform's separator. Only a preset that was written
    // gets it, so the preset bar never names a save that failed.
    auto params = tree.getChildWithName (ids::params);
    // For "Rock/Kit.xyz" below the folder this stores "Rock/Kit", or "Rock\Kit" on Windows.
    params.setProperty (ids::progname, target.withFileExtension ({}).getRelativePathFrom (folder), undoManager);
    // Read after the name is set, so that a name change recorded by the undo manager belongs to
    // the transaction whose time is stored. With nothing to undo, or no undo manager, the stamp is
    // 0.
    const auto stamp = undoManager != nullptr && undoManager->canUndo()
                           ? undoManager->getTimeOfUndoTransaction().toMilliseconds() : (juce::int64) 0;
    params.setProperty (ids::presetundotimestamp, stamp, undoManager);
}

bool PresetGUIManager::savePresetFile (const juce::File& target)
{
    UserFileWrite written;
    // The folder must exist before the save is posted. createDirectory also makes missing parents
    // and succeeds on an existing folder; if it fails, nothing is posted and its message becomes
    // the reason in the alert.
    if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
        written.reason = "its folder could not be made (" + made.getErrorMessage().toLowerCase() + ")";
    else
        written = PluginProcessor::reportedWrite (post (saveEvent, target.getFullPathName()));

    if (! written)
        tellFailedSave (kindName() + " not saved.", "The " + kindName().toLowerCase(), target, written, editor);
    return written.written;
}

//============================================================================== files
bool PresetGUIManager::loadPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    // getFileExtension includes the dot, but the extensions are stored without it. "Kit.XYZ" gives
    // "XYZ", which matches "xyz" because the lookup ignores case.
    const auto extension = file.getFileExtension().fromFirstOccurrenceOf (".", false, false);
    if (! extensions.contains (extension, true))
        return false;

    post (loadEvent, file.getFullPathName());
    // Means that the load was posted, not that the processor could read the file.
    return true;
}

void PresetGUIManager::importChosen (const juce::File& chosen)
{
    if (loadPresetFile (chosen))
        return;

    // A typed name reaches here unchecked by the chooser.
    const auto why = ! chosen.existsAsFile() ? "There is no file of that name."
                                             : "Only " + getListingWildcard() + " files hold presets.";
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, kindName() + " not imported.",
                                            "\"" + chosen.getFullPathName() + "\" is no preset file. " + why, " OK ", editor);
}

void PresetGUIManager::launchImportChooser()
{
    auto pattern = getListingWildcard();
    for (int i = 1; i < extensions.size(); ++i)
        pattern << ";*." << extensions[i];

    const auto startFolder = chooserStartFolder (ChooserKind::importPreset,
                                                 ChooserFolderSources::fromSettings (tree.getChildWithName (ids::globalparams)));
    // Kept in a member because the chooser must live until its callback has run; opening another
    // one destroys the one before.
    fileChooser = std::make_unique<juce::FileChooser> ("Import a preset file (" + pattern + ")", startFolder, pattern);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<PresetGUIManager> (this)] (const juce::FileChooser& chooser)
                              {
                                  // A cancelled chooser returns no results, so the size test
                                  // filters it out.
                                  if (safe != nullptr && chooser.getResults().size() == 1)
                                      safe->importChosen (chooser.getResult());
                              });
    placeChooserOnEditor();
}

void PresetGUIManager::launchExportChooser()
{
    const auto startFolder = chooserStartFolder (ChooserKind::exportPreset,
                                                 ChooserFolderSources::fromSettings (tree.getChildWithName (ids::globalparams)));
    // Cuts the subfolders off the suggested name: "Rock/Kit" becomes "Kit". Both separators are
    // handled because a stored name may use either, and text without a separator passes unchanged.
    const auto presetName = tree.getChildWithName (ids::params)[ids::progname].toString()
                                .fromLastOccurrenceOf ("/", false, false)
                                .fromLastOccurrenceOf ("\\", false, false);

    // The chooser is not asked to warn about overwriting: it would ask about
    // the name as typed, before the extension is added.
    fileChooser = std::make_unique<juce::FileChooser> ("Export current preset to disk.", startFolder.getChildFile (presetName),
                                                       getListingWildcard());
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<PresetGUIManager> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (safe != nullptr && chooser.getResults().size() == 1)
                                      safe->exportChosen (chooser.getResult());
                              });
    placeChooserOnEditor();
}

juce::File PresetGUIManager::withPresetExtension (const juce::File& file) const
{
    // "My.Kit" keeps its dot: the extension is added, not swapped.
    return file.hasFileExtension (extensions[0]) ? file : file.getSiblingFile (file.getFileName() + "." + extensions[0]);
}

void PresetGUIManager::exportChosen (const juce::File& chosen)
{
    // The extension is completed first, so that the existence test and the question concern the
    // file that will be written.
    const auto target = withPresetExtension (chosen);
    // Remembered before the overwrite question, so the folder is kept even when the user then
    // cancels.
    tree.getChildWithName (ids::globalparams).setProperty (ids::lastexportfolder, target.getParentDirectory().getFullPathName(), nullptr);

    if (! target.exists())
    {
        // Goes straight to savePresetFile and not through saveConfirmedPreset: an export leaves
        // the current preset's name as it is.
        savePresetFile (target);
        return;
    }

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace existing file?",
                                        "\"" + target.getFullPathName() + "\" already exists. Do you want to overwrite the file?",
                                        " OK ", "Cancel", editor,
                                        juce::ModalCallbackFunction::create (
                                            [safe = juce::Component::SafePointer<PresetGUIManager> (this), target] (int result)
                                            {
                                                if (safe != nullptr && result == 1)
                                                    safe->savePresetFile (target);
                                            }));
}

void PresetGUIManager::placeChooserOnEditor()
{
    // Runs after launchAsync, since it works on the chooser that is already open. Without an
    // editor the chooser stays where it opened.
    if (editor != nullptr)
        placeOpenFileChooserOn (*editor);
}
} // namespace murl
