/*
 * Exercises the preset manager without a plug-in or an editor: the fixture builds a small state
 * tree by hand, and the tests compare the menus, the alert boxes and the commands the manager
 * posts under "guievents" with what they expect. The files are real ones in a "Presets" folder
 * inside a temporary one, but no save command ever writes a file here. The fixture listens to the
 * same node and answers a save while it is being posted. Commands stay on the node afterwards, so
 * a test that counts them once per case clears it first. Dialogs open asynchronously, so the
 * message loop has to run before one can be found and answered.
 */
#include "gui/pages/shell/PresetGUIManager.h"

#include "platform/DesktopOpener.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "support/AlertWindows.h"
#include "support/JucePrinters.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace drumvex3::test;
namespace ids = murl::ids;
using murl::PresetGUIManager;
using murl::PresetMenuLevel;

namespace
{
/** A preset manager over a temporary folder and a bare state tree (no
    processor), whose "guievents" keeps the commands posted to it; each
    save command is answered with `saveAnswer`, as the processor leaves its
    result on the node. */
class PresetGUIManagerTest : public ::testing::Test,
                             private juce::ValueTree::Listener
{
protected:
    // No matching removeListener is needed: the listener list belongs to the member `events` and
    // goes away with it.
    void SetUp() override     { events.addListener (this); }

    // A ValueTree calls its listeners synchronously, so the answer is already on the command when
    // the call that adds it returns. The code that posted it can read the result at once, without
    // waiting for the message loop.
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& command) override
    {
        // Load commands are left unanswered; the tests only check that they were posted.
        if (command.hasType (ids::exportprogram) || command.hasType (ids::savedetectorpreset))
            murl::PluginProcessor::reportWrite (command, saveAnswer);
    }

    // Success without a message by default. A test that wants a failure has to set this before the
    // save, because the value is read at the moment the command arrives.
    murl::UserFileWrite saveAnswer { true, {} };

    void TearDown() override
    {
        // A test may end with a box still open, for instance after a failed assertion. It would be
        // modal in the next test too and could be found there in place of the expected one. The
        // loop then runs so that the dismissal can finish.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (30);
    }

    // The level chooses the extension, the title and the three ids as one set: full goes with
    // "wbx5preset" and the program commands, reduced with "xml" and the detector commands. Both
    // kinds share the tree and the folder, so a test can run them side by side and see that one
    // leaves the other's property alone.
    std::unique_ptr<PresetGUIManager> makeManager (PresetMenuLevel level = PresetMenuLevel::full)
    {
        if (level == PresetMenuLevel::full)
            return std::make_unique<PresetGUIManager> (tree, juce::String(), "wbx5preset", level, presets,
                                                       ids::loadprogram, ids::exportprogram, ids::progname);
        return std::make_unique<PresetGUIManager> (tree, "Detector Presets", "xml", level, presets,
                                                   ids::loaddetectorpreset, ids::savedetectorpreset, ids::detectorpreset);
    }

    // Creates missing parent folders first, so "Drums/Toms/Floor.wbx5preset" works in an empty
    // folder. The content is arbitrary, as the tests look only at names, paths and commands.
    juce::File file (const juce::String& relativePath) const
    {
        const auto f = presets.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("preset");
        return f;
    }

    /** One line per menu entry: submenus indented under their name in
        brackets, headers in angle brackets, separators as "-". */
    static juce::StringArray describe (const juce::PopupMenu& menu, const juce::String& indent = {})
    {
        juce::StringArray lines;
        // The iterator stays on one level by default; the submenus are walked by recursion so that
        // each level can add its own two spaces of indent.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            // The kind is tested before the id is printed, since only plain entries are shown with
            // one. A ticked entry 1025 named Tight becomes "1025 Tight *".
            const auto& item = it.getItem();
            if (item.isSeparator)
                lines.add (indent + "-");
            else if (item.isSectionHeader)
                lines.add (indent + "<" + item.text + ">");
            else if (item.subMenu != nullptr)
            {
                lines.add (indent + "[" + item.text + "]");
                lines.addArray (describe (*item.subMenu, indent + "  "));
            }
            else
                lines.add (indent + juce::String (item.itemID) + " " + item.text + (item.isTicked ? " *" : ""));
        }
        return lines;
    }

    juce::StringArray postedCommands() const
    {
        // One line for each command, type then path, oldest first; a test can therefore pick a
        // later command by its index.
        juce::StringArray lines;
        for (const auto& command : tree.getChildWithName (ids::guievents))
            lines.add (command.getType().toString() + " " + command[ids::filepath].toString());
        return lines;
    }

    // Runs the message loop for a stretch of real time, which lets pending asynchronous calls and
    // window changes happen.
    static void pump (int ms = 20)   { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Saves under `name` through the name dialog; returns the question box
        that follows when the file exists (else null). */
    juce::AlertWindow* saveAs (PresetGUIManager& manager, const juce::String& name)
    {
        // The flow only launches the dialog and returns, so the loop must run before the dialog
        // can be looked up.
        manager.saveCurrentProgramFlow (&undoManager, "suggested");
        pump();
        auto* dialog = findOpenAlertWindow();
        // Null is also returned when no dialog opened at all, so a test that expects null should
        // check the posted commands as well.
        if (dialog == nullptr)
            return nullptr;
        // The dialog has to start with the suggestion; the typed name then replaces it completely.
        EXPECT_EQ (dialog->getTextEditor ("text")->getText(), "suggested");
        dialog->getTextEditor ("text")->setText (name);
        pressAlertButton (*dialog, "OK");
        // Besides the question, this can be the box that reports a refused name or a failed save.
        // Callers tell them apart by the window's name.
        return findOpenAlertWindow();
    }

    // The order of these members matters, as they are initialised from top to bottom: `presets`
    // needs `root`, and `events` needs `tree`.
    TemporaryFolder root;
    const juce::File presets = [this] { auto f = root.folder.getChildFile ("Presets"); f.createDirectory(); return f; }();
    juce::UndoManager undoManager;
    juce::ValueTree tree = []
    {
        // Just the nodes the tests touch. "Old" is the name that must still be there after a
        // refused or failed save, and must come back after an undo.
        juce::ValueTree state (ids::plugindata);
        state.appendChild (juce::ValueTree (ids::guievents), nullptr);
        state.appendChild (juce::ValueTree (ids::params).setProperty (ids::progname, "Old", nullptr), nullptr);
        state.appendChild (juce::ValueTree (ids::globalparams), nullptr);
        return state;
    }();
    // Listeners belong to a tree object, not to the node it refers to.
    juce::ValueTree events = tree.getChildWithName (ids::guievents);
};
} // namespace

TEST_F (PresetGUIManagerTest, MenusListTheFolderTreeInPresetOrder)
{
    // The file manager's name comes from the product code, so the expected text of entry 9 is
    // built from it and not written out.
    const auto fm = murl::getFileManagerName();
    const juce::String manage = "9 manage presets in " + fm + "..";
    // The fixed entries have small ids, while the presets are numbered from 1024, so the two
    // ranges don't meet in these menus.
    const juce::StringArray fullTail { "1 save current preset..", "2 import preset..", "3 export current preset..", manage,
                                       "10 make preset portable.." };

    {
        SCOPED_TRACE ("empty folder: entry 1 first");
        auto manager = makeManager();
        EXPECT_EQ (describe (manager->createMenu()), fullTail);
    }

    {
        SCOPED_TRACE ("detector level: header, presets, 1 and 9");
        file ("Tight.xml");
        file ("Loose.xml");
        // Has another extension and must not show up in the list.
        file ("notes.txt");
        auto manager = makeManager (PresetMenuLevel::reduced);
        const juce::StringArray expected { "<Detector Presets>", "1024 Loose", "1025 Tight *", "-", "1 save current preset..", manage };
        // Set after the manager is made, so the tick can't come from a value read at construction.
        // The property holds the file name with its extension, the entry shows it without.
        tree.getChildWithName (ids::params).setProperty (ids::detectorpreset, "Tight.xml", nullptr);
        EXPECT_EQ (describe (manager->createMenu()), expected);
        // The folder is shared by the blocks of this test, so it is emptied for the next one.
        presets.deleteRecursively();
        presets.createDirectory();
    }

    {
        SCOPED_TRACE ("tree: subfolders first, natural order, hidden empty and too-deep folders");
        // Created out of order on purpose. Natural order ignores case and compares numbers by
        // value, giving Kick 1, kick 2, Kick 10, where plain text order would put 10 before 2.
        file ("Kick 10.wbx5preset");
        file ("kick 2.wbx5preset");
        file ("Kick 1.wbx5preset");
        // Nothing would be left of this name without the extension, so the menu shows it whole.
        file (".wbx5preset");
        // The menu shows this folder as "Drums", without the part after the dot, while the path in
        // the item map keeps the full folder name.
        file ("Drums.old/Snare.wbx5preset");
        file ("Drums.old/Toms/Floor.wbx5preset");
        // Neither folder holds a preset, so both must be missing from the menu.
        presets.getChildFile ("Empty/Inner").createDirectory();
        // Six folders deep is still listed. The file in "g", one level further down, is left out
        // and gets no id.
        file ("a/b/c/d/e/f/Six.wbx5preset");
        file ("a/b/c/d/e/f/g/Seven.wbx5preset");

        auto manager = makeManager();
        // Ids are given out in the order of display, subfolders before the files beside them: Six
        // is 1024, Floor 1025, Snare 1026, and the four files at the top run from 1027 to 1030.
        juce::StringArray expected { "[a]", "  [b]", "    [c]", "      [d]", "        [e]", "          [f]", "            1024 Six",
                                     "[Drums]", "  [Toms]", "    1025 Floor", "  1026 Snare",
                                     "1027 .wbx5preset", "1028 Kick 1", "1029 kick 2", "1030 Kick 10", "-" };
        expected.addArray (fullTail);
        EXPECT_EQ (describe (manager->createMenu()), expected);
        EXPECT_EQ (manager->getItemMap().at (1025), presets.getChildFile ("Drums.old/Toms/Floor.wbx5preset").getFullPathName());
        // Seven ids, 1024 to 1030; the preset that lies too deep is not in the map either.
        EXPECT_EQ (manager->getItemMap().size(), 7u);

        manager->presetMenuAction (1029);
        EXPECT_EQ (postedCommands(), juce::StringArray ({ "loadprogram " + presets.getChildFile ("kick 2.wbx5preset").getFullPathName() }));
    }
}

TEST_F (PresetGUIManagerTest, TheFirstAndTheLastPresetEntriesLoadTheirOwnFiles)
{
    // The first entry lies in the deepest submenu, the last one at the top level.
    const auto first = file ("Drums/Toms/Floor.wbx5preset");
    file ("Drums/Snare.wbx5preset");
    file ("Kick 1.wbx5preset");
    const auto last = file ("Kick 10.wbx5preset");

    auto manager = makeManager();
    const auto menu = manager->createMenu();

    // The preset entries in the order a user sees them, submenus walked in place.
    std::vector<juce::PopupMenu::Item> entries;
    // Held in a std::function because the lambda calls itself by name, which one declared with
    // auto could not do.
    const std::function<void (const juce::PopupMenu&)> collect = [&] (const juce::PopupMenu& m)
    {
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& item = it.getItem();
            if (item.subMenu != nullptr)
                collect (*item.subMenu);
            else if (item.itemID >= PresetGUIManager::firstPresetId)
                entries.push_back (item);
        }
    };
    collect (menu);
    // Fatal on purpose: front() and back() below are undefined on an empty vector.
    ASSERT_EQ (entries.size(), 4u);

    // `entry` refers into `entries`, so that vector must not change while the cases are in use.
    struct Case { const juce::PopupMenu::Item& entry; juce::String text; juce::File loaded; };
    for (const auto& c : { Case { entries.front(), "Floor", first }, Case { entries.back(), "Kick 10", last } })
    {
        SCOPED_TRACE (c.text);
        tree.getChildWithName (ids::guievents).removeAllChildren (nullptr);
        EXPECT_EQ (c.entry.text, c.text);
        manager->presetMenuAction (c.entry.itemID);
        EXPECT_EQ (postedCommands(), juce::StringArray ({ "loadprogram " + c.loaded.getFullPathName() }));
    }
}

TEST_F (PresetGUIManagerTest, TypedNamesSaveInsideThePresetFolder)
{
    auto manager = makeManager();
    // Opens a transaction for the save, so that the undo further down takes back the rename and
    // nothing else.
    undoManager.beginNewTransaction();
    // A typed backslash counts as a separator: the preset goes into the folder Drums, and its name
    // is kept with a forward slash.
    EXPECT_EQ (saveAs (*manager, "Drums\\Kick A"), nullptr) << "no question for a new file";

    const auto target = presets.getChildFile ("Drums").getChildFile ("Kick A.wbx5preset");
    // The fixture writes no file, so the folder must have been made by the manager itself before a
    // write could need it.
    EXPECT_TRUE (target.getParentDirectory().isDirectory());
    EXPECT_EQ (postedCommands(), juce::StringArray ({ "exportprogram " + target.getFullPathName() }));

    auto params = tree.getChildWithName (ids::params);
    EXPECT_EQ (params[ids::progname].toString(), "Drums/Kick A");
    EXPECT_GT ((juce::int64) params[ids::presetundotimestamp], 0);
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (params[ids::progname].toString(), "Old");

    // A detector manager neither renames the preset nor posts a program save.
    auto detector = makeManager (PresetMenuLevel::reduced);
    saveAs (*detector, "Room/Tight");
    // Index 1, because the program save from above is still at index 0.
    EXPECT_EQ (postedCommands()[1], "savedetectorpreset " + presets.getChildFile ("Room/Tight.xml").getFullPathName());
    EXPECT_EQ (params[ids::progname].toString(), "Old");
}

TEST_F (PresetGUIManagerTest, NamesThatWouldLeaveThePresetFolderAreRefused)
{
    const juce::String empty ("The name is empty."), outside ("A name that starts with a separator or a drive names a place outside the preset folder."),
        climbs ("\"..\" would climb out of the preset folder."), home ("A part starting with \"~\" may name a home folder, outside the preset folder."),
        noName ("The name ends with a folder: the preset itself needs a name after the last separator.");
    struct Case { const char* name; juce::String refusal; };
    // One ".." part is enough for a refusal, even in "Drums/../../x", whose first step stays
    // inside. A leading "~" is refused in a later part too, as in "a/~b/c", and a name of blanks
    // counts as empty.
    const Case refused[] = { { "", empty }, { "   ", empty }, { "..\\x", climbs }, { "../x", climbs }, { "Drums/../../x", climbs },
                             { "/x", outside }, { "\\x", outside }, { "~/x", home }, { "Drums/", noName }, { "a/~b/c", home } };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        tree.getChildWithName (ids::guievents).removeAllChildren (nullptr);
        auto manager = makeManager();

        // The refusal is told, not swallowed.
        auto* told = saveAs (*manager, c.name);
        ASSERT_NE (told, nullptr);
        EXPECT_EQ (told->getName(), "Preset not saved.");
        // The message boxes label their button " OK " with spaces, the name dialog has "OK"
        // without.
        pressAlertButton (*told, " OK ");
        EXPECT_EQ (findOpenAlertWindow(), nullptr);

        EXPECT_TRUE (postedCommands().isEmpty());
        EXPECT_EQ (tree.getChildWithName (ids::params)[ids::progname].toString(), "Old");
        // Asks the same rule directly, without a dialog: a refused name gives an invalid file
        // together with the reason.
        const auto read = PresetGUIManager::readTypedName (presets, c.name, "wbx5preset");
        EXPECT_EQ (read.file, juce::File());
        EXPECT_EQ (read.refusal, c.refusal);
    }
    EXPECT_EQ (PresetGUIManager::readTypedName ({}, "Kick", "wbx5preset").refusal, "There is no preset folder to save into.");
    // An accepted name has an empty refusal. Reading it creates no folder, as the count of zero
    // below confirms.
    EXPECT_EQ (PresetGUIManager::readTypedName (presets, "Drums/Kick", "wbx5preset").refusal, "");

    EXPECT_EQ (presets.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (root.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing beside the preset folder";

    // Dots inside names are no climbing.
    EXPECT_EQ (PresetGUIManager::readTypedName (presets, "./Kits..2/Kick", "wbx5preset").file,
               presets.getChildFile ("Kits..2/Kick.wbx5preset"));
}

TEST_F (PresetGUIManagerTest, AnExistingFileIsReplacedOnlyAfterTheQuestion)
{
    file ("Init.wbx5preset");
    file ("Kick.wbx5preset");

    struct Case
    {
        const char* name;
        const char* title;
        const char* answer;
        bool saved;
    };

    // No save here writes or removes a file, so Kick still exists for its second case. A file
    // called Init gets a question with its own title.
    const Case cases[] = {
        { "Init", "Replace Init preset?", " OK ", true },
        { "Kick", "Replace existing preset?", "Cancel", false },
        { "Kick", "Replace existing preset?", " OK ", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.answer);
        tree.getChildWithName (ids::guievents).removeAllChildren (nullptr);
        auto manager = makeManager();
        auto* question = saveAs (*manager, c.name);
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getName(), c.title);
        pressAlertButton (*question, c.answer);
        // With OK the command is posted only after the answer; with Cancel it is never posted.
        EXPECT_EQ (postedCommands().size(), c.saved ? 1 : 0);
    }

    // Init saves without asking while there is no Init file.
    presets.getChildFile ("Init.wbx5preset").deleteFile();
    tree.getChildWithName (ids::guievents).removeAllChildren (nullptr);
    auto manager = makeManager();
    EXPECT_EQ (saveAs (*manager, "Init"), nullptr);
    EXPECT_EQ (postedCommands().size(), 1);
}

TEST_F (PresetGUIManagerTest, AnAnswerAfterTheManagerIsGoneSavesNothing)
{
    file ("Kick.wbx5preset");
    auto manager = makeManager();
    auto* question = saveAs (*manager, "Kick");
    ASSERT_NE (question, nullptr);

    // The box is not owned by the manager and stays open, so its answer arrives when there is no
    // manager left to act on it.
    manager.reset();
    pressAlertButton (*question, " OK ");
    EXPECT_TRUE (postedCommands().isEmpty());

    // The same for the name dialog itself.
    manager = makeManager();
    // Called directly and not through saveAs, which would answer the dialog while the manager
    // still exists.
    manager->saveCurrentProgramFlow (&undoManager, "New");
    pump();
    auto* dialog = findOpenAlertWindow();
    ASSERT_NE (dialog, nullptr);
    manager.reset();
    pressAlertButton (*dialog, "OK");
    EXPECT_TRUE (postedCommands().isEmpty());
}

TEST_F (PresetGUIManagerTest, OnlyExistingFilesOfItsExtensionAreLoaded)
{
    const auto preset = file ("Kick.wbx5preset");
    // The extension is compared without regard to case. The different base name keeps the two
    // files apart on file systems that ignore case.
    const auto upper = file ("Snare.WBX5PRESET");
    const auto other = file ("Kick.xml");
    auto manager = makeManager();

    EXPECT_TRUE (manager->loadPresetFile (preset));
    EXPECT_TRUE (manager->loadPresetFile (upper));
    EXPECT_FALSE (manager->loadPresetFile (other));
    EXPECT_FALSE (manager->loadPresetFile (presets.getChildFile ("Gone.wbx5preset")));
    // A default-constructed File names no file at all and must be turned down like a missing one.
    EXPECT_FALSE (manager->loadPresetFile (juce::File()));
    const juce::StringArray expected { "loadprogram " + preset.getFullPathName(), "loadprogram " + upper.getFullPathName() };
    EXPECT_EQ (postedCommands(), expected);
}

TEST_F (PresetGUIManagerTest, ASaveThatFailsIsToldAndRenamesNothing)
{
    // The reason is given in lower case without a full stop; the box has to show it as a sentence,
    // "The disk is full."
    saveAnswer = { false, "the disk is full" };
    struct Case { PresetMenuLevel level; const char* title; const char* file; };
    const Case cases[] { { PresetMenuLevel::full, "Preset not saved.", "Kick.wbx5preset" },
                         { PresetMenuLevel::reduced, "Detector preset not saved.", "Kick.xml" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto manager = makeManager (c.level);
        // Opening a transaction records nothing by itself, so canUndo() below stays false unless
        // the failed save has changed something through the undo manager.
        undoManager.beginNewTransaction();
        auto* told = saveAs (*manager, "Kick");
        ASSERT_NE (told, nullptr) << "the failure is told";
        EXPECT_EQ (told->getName(), c.title);
        const auto message = alertText (*told);
        EXPECT_TRUE (message.contains (presets.getChildFile (c.file).getFullPathName())) << message;
        EXPECT_TRUE (message.contains ("The disk is full.")) << message;
        pressAlertButton (*told, " OK ");

        EXPECT_EQ (tree.getChildWithName (ids::params)[ids::progname].toString(), "Old");
        EXPECT_FALSE (undoManager.canUndo()) << "nothing to undo: nothing changed";
    }
}
