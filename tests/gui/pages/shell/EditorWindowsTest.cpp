// The windows the product editor opens (dialogs, alerts, file choosers,
// call-outs, menus), with the editor in a window of its own inside the
// scalable frame the host receives, at GUI scales from 50 % to 200 %.
#include "support/AlertWindows.h"
#include "support/ComponentSnapshot.h"
#include "support/FakeDesktopOpener.h"
#include "support/MessageLoop.h"
#include "support/ProductEditorFixture.h"
#include "support/TemporaryFolder.h"

#include "gui/foundation/frame/ScalablePluginEditor.h"
#include "gui/pages/shell/GlobalSettingsPane.h"
#include "gui/pages/shell/WebAddresses.h"
#include "platform/UserFileWriter.h"
#include "processor/DataFolder.h"
#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/shell/PresetGUIManager.h"
#include "gui/pages/shell/PresetSection.h"
#include "gui/pages/shell/SoundEditor.h"
#include "gui/pages/sound/ModulationTab.h"
#include "gui/pages/sound/ModulationUserRule.h"

#include <cerrno>
#include <functional>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
const int editorScales[] = { 50, 100, 125, 200 };

// Each test calls openEditor() first and works on the frame it creates. Every further call
// replaces that frame, so a reference obtained through mainEditor() is good only until the next
// openEditor().
class EditorWindowsTest : public ProductEditorTest
{
protected:
    void TearDown() override
    {
        // The order matters: windows that may refer to the editor close first, then the frame
        // goes, and the base class comes last because a JUCE editor has to be deleted before its
        // processor.
        closeWindows();
        frame.reset();
        ProductEditorTest::TearDown();
    }

    /** The editor as a host shows it: the scalable frame at `percent`, in a
        window of its own at `position` on the screen, with the keyboard focus
        a user's click into it gives. (JUCE closes a menu at once while none of
        the process's windows has the focus: without it, a menu opened on a
        loaded machine before the window's focus arrived never showed.) */
    void openEditor (int percent, juce::Point<int> position = { 100, 100 })
    {
        closeWindows();
        frame.reset();
        // The scale is written before the editor is created, so the new frame starts at that scale
        // and need not be resized afterwards. The old frame is already gone by then, so two
        // editors do not exist side by side.
        processor->getGlobalParamsTree().setProperty (ids::guiscale, percent, nullptr);
        frame.reset (dynamic_cast<murl::ScalablePluginEditor*> (processor->createEditor()));
        ASSERT_NE (frame, nullptr);
        frame->setTopLeftPosition (position);
        frame->addToDesktop (0);
        frame->setVisible (true);
        pump (50);
        frame->toFront (true);
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); })) << "the editor's window never took the focus";
    }

    // Requires a successful openEditor(): neither the frame nor the result of the cast is checked
    // here.
    Drumvex3GUI& mainEditor()   { return *dynamic_cast<Drumvex3GUI*> (frame->getMainEditor()); }

    // Searches depth first, starting with the window itself, and returns the first browser found
    // or null. The browser sits somewhere inside a dialog, so looking at the direct children would
    // not be enough.
    static juce::FileBrowserComponent* findFileBrowser (juce::Component& window)
    {
        if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&window))
            return browser;
        for (auto* child : window.getChildren())
            if (auto* browser = findFileBrowser (*child))
                return browser;
        return nullptr;
    }

    /** The window a user now sees: the modal one. */
    static juce::Component* openWindow()   { return juce::Component::getCurrentlyModalComponent(); }

    static void closeWindows()
    {
        // Cancelling only asks the windows to close; they go when the message loop runs. Without
        // the pump the next openWindow() could still return the old one.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (30);
    }

    static juce::Rectangle<int> screenArea (juce::Rectangle<int> around)
    {
        // The user area leaves out task bars and the like, so "on the screen" means the part a
        // window can really use. The display is chosen by the rectangle passed in, here the
        // editor's.
        return juce::Desktop::getInstance().getDisplays().getDisplayForRect (around)->userArea;
    }

    /** Wholly on the screen, and centred on the editor unless that would put
        it off the screen (then moved in by no more than it must, and JUCE's
        margin of 12 px). */
    void expectCentredOnTheEditorAndOnTheScreen (const juce::Component& window)
    {
        const auto editorArea = frame->getScreenBounds();
        const auto area = screenArea (editorArea);
        const auto bounds = window.getScreenBounds();
        EXPECT_TRUE (area.contains (bounds)) << bounds.toString() << " on " << area.toString();

        // Keeps the window's size, centres it on the editor, then shifts it onto the screen. A 400
        // px wide window over a 200 px wide editor at x = 0 would start at 100 - 200 = -100;
        // shifted to 0, its centre is expected at 200 and not at 100. The tolerance of 13 below is
        // the 12 px margin and one for rounding.
        const auto expected = bounds.withCentre (editorArea.getCentre()).constrainedWithin (area);
        EXPECT_NEAR (bounds.getCentreX(), expected.getCentreX(), 13) << bounds.toString() << " over " << editorArea.toString();
        EXPECT_NEAR (bounds.getCentreY(), expected.getCentreY(), 13) << bounds.toString() << " over " << editorArea.toString();
    }

    // Owns the editor under test. It is null before the first openEditor() and after TearDown().
    std::unique_ptr<murl::ScalablePluginEditor> frame;
};
} // namespace

TEST_F (EditorWindowsTest, DialogsAlertsAndFileChoosersOpenOverTheEditorAndOnTheScreen)
{
    // The openers look up mainEditor() when they run, not when the table is built, because the
    // frame is replaced for each scale and position.
    const std::pair<const char*, std::function<void()>> openers[] = {
        { "preset name dialog", [this]
          {
              // As "save current preset.." does: the menu first, which tells the manager its editor.
              auto& presets = *mainEditor().getPresetManager();
              presets.showPresetMenu (&mainEditor().getPresetBar(), "Kit");
              // The menu is modal too. Left open, it could be taken for the dialog that the test
              // waits for.
              closeWindows();
              presets.saveCurrentProgramFlow (nullptr, "Kit");
          } },
        { "alert", [this] { mainEditor().makePresetPortable(); } },
        { "sample file chooser", [this] { mainEditor().addSamples(); } },
    };

    // At the screen's top left corner too, where a centred window would reach off the screen.
    const juce::Point<int> positions[] = { { 100, 100 }, { 0, 0 } };

    for (const auto percent : editorScales)
    {
        for (const auto position : positions)
        {
            // One editor serves all three openers, so each has to close its window before the next
            // one opens.
            openEditor (percent, position);

            for (const auto& [name, open] : openers)
            {
                SCOPED_TRACE (juce::String (name) + " at " + juce::String (percent) + " % from " + position.toString());
                open();
                ASSERT_TRUE (pumpUntil ([] { return openWindow() != nullptr; }));
                const auto* window = openWindow();
                // The window must be a desktop window of its own. As a child of the editor it
                // could not extend beyond the editor's edges.
                ASSERT_TRUE (window->isOnDesktop());
                expectCentredOnTheEditorAndOnTheScreen (*window);
                closeWindows();
            }
        }
    }
}

TEST_F (EditorWindowsTest, FileChoosersTakeTheEditorsScaleAndStartInTheDataFolderWhenNothingElseIsKnown)
{
    // As the preset menu's import and export entries do: the menu first, which tells the manager its editor.
    const auto presetMenuAction = [this] (int id)
    {
        auto& presets = *mainEditor().getPresetManager();
        presets.showPresetMenu (&mainEditor().getPresetBar(), "Kit", {});
        closeWindows();
        // Runs the entry's action by its id, with no click on the menu that was just closed.
        presets.presetMenuAction (id);
    };
    const std::pair<const char*, std::function<void()>> openers[] = {
        { "load samples", [this] { mainEditor().addSamples(); } },
        { "import preset", [&] { presetMenuAction (murl::PresetGUIManager::importId); } },
        { "export preset", [&] { presetMenuAction (murl::PresetGUIManager::exportId); } },
    };

    for (const auto& [name, open] : openers)
    {
        // The chooser's own layout, the same at every scale: the whole of it is drawn larger.
        juce::Rectangle<int> layoutAt100;

        // 100 has to stay first: that round records the layout size which the other scales are
        // compared with.
        for (const auto percent : { 100, 125, 200 })
        {
            SCOPED_TRACE (juce::String (name) + " at " + juce::String (percent) + " %");
            openEditor (percent);
            open();
            ASSERT_TRUE (pumpUntil ([] { return openWindow() != nullptr; }));

            // The cast holds for JUCE's own chooser, which has components to look into. A native
            // system dialog would have none.
            auto* box = dynamic_cast<juce::FileChooserDialogBox*> (openWindow());
            ASSERT_NE (box, nullptr);
            auto* browser = findFileBrowser (*box);
            ASSERT_NE (browser, nullptr);
            auto* layout = browser->getParentComponent();   // the browser with its buttons

            // No folder used yet and no documents folder in the test's home: never the host's working folder.
            EXPECT_EQ (browser->getRoot(), juce::File (murl::getDataFolderPath()));

            // The combined scale of the layout and its parents must match the editor's: 1.25 at
            // 125 %.
            EXPECT_NEAR (juce::Component::getApproximateScaleFactorForComponent (layout), (float) percent / 100.0f, 0.01f);
            if (percent == 100)
                layoutAt100 = layout->getLocalBounds();
            // Width and height are in the component's own coordinates, before any scaling, so they
            // stay the same while the chooser grows on the screen.
            EXPECT_NEAR (layout->getWidth(), layoutAt100.getWidth(), 1);
            EXPECT_NEAR (layout->getHeight(), layoutAt100.getHeight(), 1);
            expectCentredOnTheEditorAndOnTheScreen (*box);

            if (juce::String (name) == "load samples" && percent != 100)
            {
                EXPECT_TRUE (writeSnapshotPng (snapshot (*box), "chooser-load-samples-" + juce::String (percent)).existsAsFile())
                    << "a desktop window at the desktop's scale: its pixels are the screen's";
            }
            closeWindows();
        }
    }
}

TEST_F (EditorWindowsTest, WhatNoProgramCanOpenIsToldInAnAlertAtTheEditorsScale)
{
    struct Action
    {
        const char* name;
        std::function<void()> start;
        // `what` completes the alert's title and `target` has to appear in its text, so a user can
        // still open the address or folder by hand.
        juce::String what, target;
    };
    const Action actions[] = {
        { "update check", [this] { mainEditor().showGlobalSettings(); mainEditor().getSettingsPane().getUpdateCheckButton().triggerClick(); },
          "the update check page", murl::updateCheckPage() },
        { "website", [this] { mainEditor().showGlobalSettings(); mainEditor().getSettingsPane().getWebsiteButton().triggerClick(); },
          "the Brumvale website", murl::makerHomePage() },
        { "manage presets", [this]
          {
              auto& presets = *mainEditor().getPresetManager();
              presets.showPresetMenu (&mainEditor().getPresetBar(), "Kit", {});
              closeWindows();
              presets.presetMenuAction (murl::PresetGUIManager::manageId);
          },
          "the preset folder", murl::getPresetFolder().getFullPathName() },
    };

    // No xdg-open on PATH, or one that finds no program for the target (its status 3).
    const drumvex3::test::TemporaryFolder emptyFolder, failingFolder;
    // The two openers are of different types, so they are returned as shared_ptr<void>, which
    // still runs the right destructor. Each changes PATH for as long as its object lives.
    const std::pair<const char*, std::function<std::shared_ptr<void>()>> openers[] = {
        { "no xdg-open", [&] { return std::make_shared<drumvex3::test::ScopedPath> (emptyFolder.folder.getFullPathName()); } },
        { "xdg-open fails", [&] { return std::make_shared<drumvex3::test::FakeOpenerOnPath> (failingFolder.folder, 3); } },
    };

    for (const auto percent : { 125, 200 })
    {
        openEditor (percent);

        for (const auto& [openerName, placeOpener] : openers)
        {
            // Has no further use by name, but must live until all actions have run: its
            // destruction ends the changed PATH.
            const auto opener = placeOpener();

            for (const auto& action : actions)
            {
                SCOPED_TRACE (juce::String (action.name) + ", " + openerName + ", at " + juce::String (percent) + " %");
                action.start();

                // The alert may come some time after the action, so the loop is pumped until one
                // shows. An attempt that failed silently would run into the time limit here.
                ASSERT_TRUE (pumpUntil ([] { return findOpenAlertWindow() != nullptr; })) << "no sign that nothing was opened";
                auto* alert = findOpenAlertWindow();
                // For the preset folder this reads "Could not open the preset folder."
                EXPECT_EQ (alert->getName(), "Could not open " + action.what + ".");

                EXPECT_TRUE (alertText (*alert).contains (action.target)) << action.target;

                EXPECT_NEAR (juce::Component::getApproximateScaleFactorForComponent (alert), (float) percent / 100.0f, 0.01f);
                // A long folder path may make it almost as wide as the screen, where JUCE's margin moves it in.
                const auto screen = screenArea (frame->getScreenBounds());
                // An alert within 100 px of the screen's width has hardly any room to be centred,
                // so for such a one the check falls back to being on the screen.
                if (alert->getScreenBounds().getWidth() < screen.getWidth() - 100)
                    expectCentredOnTheEditorAndOnTheScreen (*alert);
                else
                    EXPECT_TRUE (screen.contains (alert->getScreenBounds())) << alert->getScreenBounds().toString();

                // The picture's name holds the percentage and nothing else, so a single action and
                // opener are picked; further ones would write to the same name.
                if (juce::String (action.name) == "website" && juce::String (openerName) == "no xdg-open")
                {
                    EXPECT_TRUE (writeSnapshotPng (snapshot (*alert, (float) percent / 100.0f), "alert-could-not-open-" + juce::String (percent))
                                     .existsAsFile());
                }
                pressAlertButton (*alert, " OK ");
                closeWindows();
            }
        }
    }
}

TEST_F (EditorWindowsTest, TheDescriptionCallOutOpensInsideTheEditor)
{
    for (const auto percent : editorScales)
    {
        SCOPED_TRACE (percent);
        openEditor (percent);
        mainEditor().getPresetBar().showDescriptionEditor();
        ASSERT_TRUE (pumpUntil ([] { return openWindow() != nullptr; }));

        // Unlike the dialogs, the call-out has to lie within the frame's own area, at the smallest
        // scale as well.
        const auto* callOut = dynamic_cast<juce::CallOutBox*> (openWindow());
        ASSERT_NE (callOut, nullptr);
        EXPECT_TRUE (frame->getScreenBounds().contains (callOut->getScreenBounds()))
            << callOut->getScreenBounds().toString() << " in " << frame->getScreenBounds().toString();
        closeWindows();
    }
}

TEST_F (EditorWindowsTest, TheAddModulationTargetMenuFollowsTheGuiScale)
{
    // Layer and tab are set once, before the loop. They are part of the state trees and not of the
    // editor, so each newly opened editor starts on the modulation tab.
    setLayers ({ { ids::sample } });
    params().setProperty (ids::soundedittab, (int) SoundEditor::modTab, nullptr);

    for (const auto percent : editorScales)
    {
        SCOPED_TRACE (percent);
        openEditor (percent);
        // Fetched anew in each round, since the button belongs to the editor just opened.
        auto& addButton = mainEditor().getGeneratorPage().getSoundEditor().getModulationPage().getRuleStrip().getAddButton();
        addButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([] { return openWindow() != nullptr; }));

        const auto* menu = openWindow();
        EXPECT_NEAR (juce::Component::getApproximateScaleFactorForComponent (menu), (float) percent / 100.0f, 0.01f);

        // It opens at the button, wherever the scale puts the button.
        const auto button = addButton.getScreenBounds();
        // The allowed distance is the button's width on the screen plus 2 px, so it grows with the
        // scale. At 200 % a menu placed by unscaled coordinates would soon lie outside it.
        EXPECT_LE (std::abs (menu->getScreenBounds().getX() - button.getX()), 2 + button.getWidth()) << menu->getScreenBounds().toString();
        closeWindows();
    }
}

TEST_F (EditorWindowsTest, AFailedPresetSaveIsToldAtTheEditorsScaleAndKeepsTheName)
{
    const auto target = murl::getPresetFolder().getChildFile ("Kick.wbx5preset");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    // Gives the failing save something to lose: this text has to be unchanged after each round.
    ASSERT_TRUE (target.replaceWithText ("an older save"));

    for (const auto percent : { 125, 200 })
    {
        SCOPED_TRACE (percent);
        openEditor (percent);
        // Set again in each round, as the name must still be "Old" after the failed save.
        processor->getParamsTree().setProperty (ids::progname, "Old", nullptr);

        auto& presets = *mainEditor().getPresetManager();
        presets.showPresetMenu (&mainEditor().getPresetBar(), "Kit");
        closeWindows();
        {
            // The extra block limits the failure to this one save; it ends before the test waits
            // for the alert and writes its picture. ENOSPC is the system's code for a full disk,
            // which the message has to put into words.
            const murl::ScopedUserFileWriteFailure full (1000, ENOSPC);
            presets.saveConfirmedPreset (target, &processor->getUndoManager());
        }

        ASSERT_TRUE (pumpUntil ([] { return findOpenAlertWindow() != nullptr; })) << "the failure is told";
        auto* alert = findOpenAlertWindow();
        EXPECT_EQ (alert->getName(), "Preset not saved.");
        const auto message = alertText (*alert);
        EXPECT_TRUE (message.contains (target.getFullPathName())) << message;
        EXPECT_TRUE (message.contains ("The disk is full. The file that was there is kept as it was.")) << message;
        EXPECT_NEAR (juce::Component::getApproximateScaleFactorForComponent (alert), (float) percent / 100.0f, 0.01f);
        // The file's path may make it almost as wide as the screen, where JUCE's margin moves it in.
        if (alert->getScreenBounds().getWidth() < screenArea (frame->getScreenBounds()).getWidth() - 100)
            expectCentredOnTheEditorAndOnTheScreen (*alert);
        else
            EXPECT_TRUE (screenArea (frame->getScreenBounds()).contains (alert->getScreenBounds()));
        EXPECT_TRUE (writeSnapshotPng (snapshot (*alert, (float) percent / 100.0f), "alert-save-failed-" + juce::String (percent))
                         .existsAsFile());

        // The file must hold the older text in full. A save that first emptied or overwrote its
        // target would fail here.
        EXPECT_EQ (target.loadFileAsString(), "an older save");
        EXPECT_EQ (processor->getParamsTree()[ids::progname].toString(), "Old") << "the preset bar names no preset that was not saved";
        pressAlertButton (*alert, " OK ");
        closeWindows();
    }
}

TEST_F (EditorWindowsTest, AnExportTypedWithoutTheExtensionShowsInThePresetMenu)
{
    const auto presetFolder = murl::getPresetFolder();
    const auto expected = presetFolder.getChildFile ("My Kit.wbx5preset");
    const auto exportAs = [this, &presetFolder] (const juce::String& typed)
    {
        auto& presets = *mainEditor().getPresetManager();
        presets.showPresetMenu (&mainEditor().getPresetBar(), "Kit", {});
        closeWindows();
        presets.presetMenuAction (murl::PresetGUIManager::exportId);
        ASSERT_TRUE (pumpUntil ([] { return dynamic_cast<juce::FileChooserDialogBox*> (openWindow()) != nullptr; }));

        // As a user types the name into the chooser and presses its button.
        auto* box = dynamic_cast<juce::FileChooserDialogBox*> (openWindow());
        auto* browser = findFileBrowser (*box);
        ASSERT_NE (browser, nullptr);
        // The chooser may start in another folder. A typed name without a path counts from the
        // browser's root, so the root is set before the name.
        browser->setRoot (presetFolder);
        browser->setFileName (typed);
        juce::TextButton* save = nullptr;
        // A std::function, because the search calls itself for every child and a plain lambda has
        // no name to call itself by.
        std::function<void (juce::Component&)> findSave = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Save")
                    save = button;
                findSave (*child);
            }
        };
        findSave (*box);
        ASSERT_NE (save, nullptr);
        save->triggerClick();
        // The wait ends when the frontmost modal window is no longer a chooser: either nothing is
        // open, or the question about replacing a file has taken its place. The second export
        // below depends on the latter.
        ASSERT_TRUE (pumpUntil ([] { return dynamic_cast<juce::FileChooserDialogBox*> (openWindow()) == nullptr; }));
    };

    for (const auto percent : { 125, 200 })
    {
        SCOPED_TRACE (percent);
        // Removes the file left by the round before, so that the first export of this round writes
        // at once and asks nothing.
        expected.deleteFile();
        openEditor (percent);
        exportAs ("My Kit");

        ASSERT_TRUE (expected.existsAsFile()) << "the extension is added to the typed name";
        EXPECT_FALSE (presetFolder.getChildFile ("My Kit").exists());
        juce::StringArray entries;
        // The menu is kept in a variable because the iterator reads from it throughout the loop.
        // Only the top level is listed, which is where a file directly in the preset folder
        // appears.
        const auto menu = mainEditor().getPresetManager()->createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            entries.add (it.getItem().text);
        EXPECT_TRUE (entries.contains ("My Kit")) << entries.joinIntoString (", ");

        // A second export of the name asks about the file it would replace.
        exportAs ("My Kit");
        // The typed name has no extension, yet the question must name the file with it: the check
        // for an existing file has to come after the extension is added.
        ASSERT_TRUE (pumpUntil ([] { return findOpenAlertWindow() != nullptr; }));
        auto* question = findOpenAlertWindow();
        EXPECT_EQ (question->getName(), "Replace existing file?");
        EXPECT_TRUE (alertText (*question).contains ("My Kit.wbx5preset")) << alertText (*question);
        // Declines the replacement, which closes the question without a second write.
        pressAlertButton (*question, "Cancel");
        closeWindows();
    }
}

TEST_F (EditorWindowsTest, AnImportedNameThatIsNoPresetFileIsTold)
{
    openEditor (125);
    auto& presets = *mainEditor().getPresetManager();
    presets.showPresetMenu (&mainEditor().getPresetBar(), "Kit", {});
    closeWindows();

    const auto textFile = murl::getPresetFolder().getChildFile ("notes.txt");
    ASSERT_TRUE (textFile.getParentDirectory().createDirectory() && textFile.replaceWithText ("no preset"));
    struct Case { const char* what; juce::File chosen; const char* why; };
    // The first path names no file at all, the second an existing file with another extension.
    // Each needs its own reason, so a single general message would fail one of the cases.
    const Case cases[] { { "a name that names nothing", murl::getPresetFolder().getChildFile ("Typo"), "There is no file of that name." },
                         { "a file of another kind", textFile, "Only *.wbx5preset files hold presets." } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Hands over the file as if the chooser had returned it, so no chooser has to be opened
        // and operated.
        presets.importChosen (c.chosen);
        ASSERT_TRUE (pumpUntil ([] { return findOpenAlertWindow() != nullptr; }));
        auto* alert = findOpenAlertWindow();
        EXPECT_EQ (alert->getName(), "Preset not imported.");
        const auto message = alertText (*alert);
        EXPECT_TRUE (message.contains (c.chosen.getFullPathName()) && message.contains (c.why)) << message;
        // The alert is dismissed in each round, as the next case would otherwise find this one and
        // check the wrong text.
        pressAlertButton (*alert, " OK ");
    }
}
