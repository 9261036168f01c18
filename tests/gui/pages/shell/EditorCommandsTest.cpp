/*
 * Sends keys, clicks, clock steps and state changes to the product editor and checks what comes
 * out: recorded commands, layer nodes, undo steps, menu ticks and repaints. The tests share one
 * fixture class, whose helpers build a mouse press, list a menu's ticks, find an open message box
 * and supply a clock moved by hand. Much of the set-up writes to the value trees with a null undo
 * manager, so it adds no undo step. Menus, dialogs and editor rebuilds arrive through the message
 * loop, so a test pumps it before looking for them, while direct guiTick() calls place a tick at a
 * chosen moment.
 */
#include "support/ProductEditorFixture.h"

#include "gui/foundation/frame/GUIBlocker.h"
#include "gui/foundation/frame/ScalablePluginEditor.h"
#include "gui/pages/detector/DetectorPane.h"
#include "gui/pages/detector/EQDisplay.h"
#include "gui/pages/detector/EQPane.h"
#include "gui/pages/shell/GlobalSettingsPane.h"
#include "gui/pages/shell/PresetGUIManager.h"
#include "gui/widgets/discrete/GearButton.h"
#include "gui/widgets/graphs/GraphDragHandle.h"
#include "gui/widgets/discrete/IconButtonVT.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
class EditorCommandsTest : public ProductEditorTest
{
protected:
    // A single click at (5, 5) that has not moved: the press position and time equal the event's
    // own. The component is both receiver and originator, so no coordinates need converting. The
    // modifiers are empty, so the event reports no mouse button as held.
    juce::MouseEvent pressOn (juce::Component& component)
    {
        const juce::Point<float> at (5.0f, 5.0f);
        const auto pressTime = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, pressTime, at, pressTime, 1, false };
    }

    /** The ticked entries of a preset menu, submenus as "Folder/" before
        their entries ("Kicks/", "Kicks/Deep Kick"). */
    static juce::StringArray tickedEntries (const juce::PopupMenu& menu, const juce::String& path = {})
    {
        juce::StringArray names;
        // The iterator stays on one menu level by default, so the recursion below goes into the
        // submenus itself and can put the folder path before each name. A ticked "Kicks" with a
        // ticked "Deep Kick" in it gives "Kicks/" first, then "Kicks/Deep Kick".
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isTicked)
                names.add (path + item.text + (item.subMenu != nullptr ? "/" : ""));
            // Submenus are searched even when their own entry is not ticked, so a tick inside an
            // unticked folder still shows up in the result.
            if (item.subMenu != nullptr)
                names.addArray (tickedEntries (*item.subMenu, path + item.text + "/"));
        }
        return names;
    }

    /** The open message box, or null. */
    static juce::AlertWindow* openMessageBox()
    {
        // Index 0 is the frontmost modal component. If that is something other than an alert, such
        // as a menu, the cast gives null, the same answer as for no modal component.
        auto& modal = *juce::ModalComponentManager::getInstance();
        return modal.getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)) : nullptr;
    }

    /** Hands the editor a clock the test moves. It lives in the fixture
        because the editor can still tick while it is torn down. */
    void useTestClock()
    {
        editor->setClock ([this] { return now; });
    }

    // In seconds. The lambda given to the editor reads this member at each call, so adding to it
    // takes effect at the next tick.
    double now = 100.0;
};

/** A Ctrl combination as the window system reports it: the key's code and, for the typed character, the control character. */
juce::KeyPress ctrl (int modifiers, juce::juce_wchar key)
{
    // Upper and lower case give the same control character, as the letter is raised first: 'z'
    // becomes 'Z', 90 - 65 + 1 = 26. The key code keeps the case it was given, so the cases can
    // pass both 's' and 'S'.
    return juce::KeyPress (key, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | modifiers),
                           juce::CharacterFunctions::toUpperCase (key) - 'A' + 1);
}
} // namespace

TEST_F (EditorCommandsTest, ShortcutsUndoRedoOrAreTakenOrLeftAlone)
{
    // Each case starts with one layer, so layersAfter tells what the key did: 0 for an undo, 2 for
    // a redo, 1 for neither. Ctrl+S is the case that is taken and yet changes no layer.
    struct Case { const char* what; juce::KeyPress key; bool used; int layersAfter; };
    const Case cases[] = {
        { "Ctrl+S", ctrl (0, 's'), true, 1 },
        { "Ctrl+Shift+S", ctrl (juce::ModifierKeys::shiftModifier, 'S'), false, 1 },
        { "Ctrl+Z", ctrl (0, 'z'), true, 0 },
        { "Ctrl+Shift+Z", ctrl (juce::ModifierKeys::shiftModifier, 'Z'), true, 2 },
        { "Ctrl+Y", ctrl (0, 'y'), true, 2 },
        { "Ctrl+Alt+Z", ctrl (juce::ModifierKeys::altModifier, 'z'), false, 1 },
        { "Shift+A", juce::KeyPress ('a', juce::ModifierKeys::shiftModifier, 'A'), false, 1 },
        { "B", juce::KeyPress ('b', {}, 'b'), false, 1 },
    };
    for (const auto& c : cases)
    {
        // Two added layers, the second undone: both undo and redo are possible.
        setLayers ({});
        juce::AudioBuffer<float> audio (1, 64);
        audio.clear();
        // Each layer is added in a gesture of its own, which makes two undo steps. In a single
        // step the undo below would remove both layers and leave none.
        for (int i = 0; i < 2; ++i)
            gesture ([&] { layerList().appendChild (storedSampleLayer (audio, 48000.0), &undoManager()); });
        undoManager().undo();
        ASSERT_EQ (layerList().getNumChildren(), 1);
        // Drops whatever the set-up posted, so that the check for no commands speaks of the key
        // alone.
        recorder->clear();

        // The return value matters as much as the effect: with false, JUCE offers the key to
        // further components, and an unused shortcut can still reach the host.
        EXPECT_EQ (editor->keyPressed (c.key), c.used) << c.what;
        EXPECT_EQ (layerList().getNumChildren(), c.layersAfter) << c.what;
        EXPECT_TRUE (commands().empty()) << c.what;
        if (c.layersAfter == 2)
        {
            EXPECT_TRUE (layerList().getChild (1).hasProperty (ids::storage)) << c.what << ": the layer back gets its sound";
        }
    }
}

TEST_F (EditorCommandsTest, TheAKeyFiresOneTestHitAtTheUpperThresholdOnEitherPage)
{
    // The hit's gain is the threshold turned from decibels into a linear factor: 10^(-6 / 20) =
    // 0.501, the value expected below.
    processor->getRootGrandchild (ids::trig, ids::params).setProperty (ids::thresholdmax, -6.0, nullptr);
    for (const bool detectorPage : { true, false })
    {
        // This property chooses the page: true shows the detector page, false the generator page.
        eqParams().setProperty (ids::visible, detectorPage, nullptr);
        recorder->clear();
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('a', {}, 'a')));
        // One key press posts the whole hit, down and then up. The up command carries no
        // properties; the gain belongs to the down command.
        ASSERT_EQ (commands().size(), 2u);
        EXPECT_TRUE (commands()[0].hasType (ids::tdmousedown));
        EXPECT_NEAR ((double) commands()[0][ids::gain], 0.501, 0.001);
        EXPECT_TRUE (commands()[1].hasType (ids::tdmouseup));
        EXPECT_EQ (commands()[1].getNumProperties(), 0);
    }
    EXPECT_FALSE (undoManager().canUndo());
}

TEST_F (EditorCommandsTest, ABackgroundClickDeselectsEveryLayerAndGroupAsOneUndoStep)
{
    auto layers = setLayers ({ { ids::sample, true }, { ids::synth1, true } });
    juce::ValueTree group (ids::sgroup);
    group.setProperty (ids::selected, true, nullptr);
    layerList().appendChild (group, nullptr);
    // Forgets everything before the click, so the one undo below can reach nothing but the
    // deselection.
    undoManager().clearUndoHistory();

    gesture ([&] { editor->mouseDown (pressOn (*editor)); });
    // A ValueTree is a handle to shared data, so these copies, taken before the click, show the
    // change it made.
    for (const auto& node : { layers[0], layers[1], group })
        EXPECT_FALSE ((bool) node[ids::selected]) << node.getType().toString();

    undoManager().undo();
    for (const auto& node : { layers[0], layers[1], group })
        EXPECT_TRUE ((bool) node[ids::selected]) << node.getType().toString();
}

TEST_F (EditorCommandsTest, TheDetectorPresetMenuTicksTheStoredPresetAndPostsItsCommands)
{
    const auto folder = Drumvex3AudioProcessor::getDetectorPresetFolder();
    // The files need only exist for the menu to list them; their content is a bare placeholder
    // element.
    for (auto name : { "Loose.xml", "Tight.xml" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("<x/>"));

    // The manager does not exist until the button is first clicked, so its pointer has to be
    // fetched after the click.
    EXPECT_EQ (editor->getDetectorPresetManager(), nullptr);
    editor->getDetectorPresetButton().triggerClick();
    pump (50);
    auto* manager = editor->getDetectorPresetManager();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager->getFolder(), folder);
    EXPECT_EQ (manager->getLevel(), murl::PresetMenuLevel::reduced);
    // The click left a modal menu open. Cancelling it takes effect through the message loop, hence
    // the pump before the test goes on.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump();

    params().setProperty (ids::detectorpreset, "", nullptr);
    EXPECT_TRUE (tickedEntries (manager->createMenu()).isEmpty());
    params().setProperty (ids::detectorpreset, "Tight.xml", nullptr);
    // The stored value has the extension and the menu text does not: "Tight.xml" ticks "Tight".
    EXPECT_EQ (tickedEntries (manager->createMenu()), juce::StringArray ("Tight"));

    recorder->clear();
    // Loading and saving each post one command, and the order of the calls is the order checked
    // below.
    ASSERT_TRUE (manager->loadPresetFile (folder.getChildFile ("Loose.xml")));
    manager->saveConfirmedPreset (folder.getChildFile ("Mine.xml"), nullptr);
    ASSERT_EQ (commands().size(), 2u);
    EXPECT_TRUE (commands()[0].hasType (ids::loaddetectorpreset));
    EXPECT_TRUE (commands()[1].hasType (ids::savedetectorpreset));

    for (auto name : { "Loose.xml", "Tight.xml", "Mine.xml" })
        folder.getChildFile (name).deleteFile();
}

TEST_F (EditorCommandsTest, BothPresetMenusTickTheCurrentPresetAndTheFoldersHoldingIt)
{
    editor->getDetectorPresetButton().triggerClick();
    pump (50);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump();
    ASSERT_NE (editor->getDetectorPresetManager(), nullptr);

    struct Case
    {
        const char* menu;
        murl::PresetGUIManager* manager;
        juce::Identifier property;
        juce::String extension;
    };
    // The manager pointers are copied here, so the click that creates the detector's manager has
    // to come before this table.
    const Case cases[] = { { "main", editor->getPresetManager(), ids::progname, ".wbx5preset" },
                           { "detector", editor->getDetectorPresetManager(), ids::detectorpreset, ".xml" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.menu);
        ASSERT_NE (c.manager, nullptr);
        const auto folder = c.manager->getFolder();
        // "Deep Kick" exists both in the folder and beside it. A match on the file name alone
        // would tick both entries, and a tick on the folder's whole content would include "Tight
        // Kick".
        for (auto name : { "Kicks/Deep Kick", "Kicks/Tight Kick", "Deep Kick" })
        {
            const auto file = folder.getChildFile (name + c.extension);
            ASSERT_TRUE (file.getParentDirectory().createDirectory() && file.replaceWithText ("<x/>"));
        }

        // The main preset's name is stored without its extension, the detector
        // preset's with it: either names the same file.
        const auto stored = juce::String ("Kicks/Deep Kick") + (c.property == ids::detectorpreset ? c.extension : juce::String());
        params().setProperty (c.property, stored, nullptr);
        EXPECT_EQ (c.manager->getCurrentPresetFile(), folder.getChildFile ("Kicks/Deep Kick" + c.extension));
        EXPECT_EQ (tickedEntries (c.manager->createMenu()), juce::StringArray ({ "Kicks/", "Kicks/Deep Kick" }));

        // A stored name that leaves the folder ticks nothing.
        params().setProperty (c.property, "../Kicks/Deep Kick" + c.extension, nullptr);
        // The name still ends in the path of an existing preset, so this fails if the leading ".."
        // is dropped or only the tail is compared.
        EXPECT_TRUE (tickedEntries (c.manager->createMenu()).isEmpty());
        params().setProperty (c.property, "", nullptr);
        EXPECT_TRUE (tickedEntries (c.manager->createMenu()).isEmpty());

        folder.getChildFile ("Kicks").deleteRecursively();
        folder.getChildFile ("Deep Kick" + c.extension).deleteFile();
    }
}

TEST_F (EditorCommandsTest, TheTickShowsTheGuidesPendingMoves)
{
    eqParams().setProperty (ids::visible, true, nullptr);
    auto& guide = editor->getDetectorPage().getEQPane().getDisplay().getLevelGuide();
    // Puts the guide into the state of a mouse move not yet shown: a level of -20 is waiting and
    // the handle is still hidden. The tick has to clear the flag, show the handle and move it.
    guide.mouseInside = true;
    guide.yValue = -20.0;
    guide.updatePending = true;
    ASSERT_FALSE (guide.handle->isVisible());

    editor->guiTick();
    EXPECT_FALSE (guide.updatePending);
    EXPECT_TRUE (guide.handle->isVisible());
    EXPECT_DOUBLE_EQ (guide.handle->yValue, -20.0);

    // On the generator page the guides wait.
    guide.mouseInside = false;
    guide.updatePending = true;
    eqParams().setProperty (ids::visible, false, nullptr);
    editor->guiTick();
    // The flag stays set, so the move is postponed and not lost.
    EXPECT_TRUE (guide.updatePending);
}

TEST_F (EditorCommandsTest, TheGearTurnsOnceASecondAtAnyRateAndFinishesItsTurnAfterTheMouseLeft)
{
    useTestClock();
    auto& gear = editor->getGearButton();

    // Inactive at rest: nothing moves.
    now += 0.3;
    // This tick comes before any hover, so the 0.3 s it covers must not be added to the first
    // turn.
    editor->guiTick();
    EXPECT_EQ (gear.phase, 0.0f);

    gear.setState (juce::Button::buttonOver);
    struct Step { double seconds; int ticks; };
    // Both steps last 0.25 s, once as a single tick and once as ten ticks of 0.025 s. Together
    // they must give half a turn; a fixed advance per tick would make the second step ten times as
    // long as the first.
    for (const auto& step : { Step { 0.25, 1 }, Step { 0.25, 10 } })   // 4 and 40 ticks a second
        for (int i = 0; i < step.ticks; ++i)
        {
            now += step.seconds / step.ticks;
            editor->guiTick();
        }
    EXPECT_NEAR (gear.phase, 0.5f, 1.0e-4f);

    // 0.5 + 0.7 = 1.2 turns, which wraps to 0.2.
    now += 0.7;
    editor->guiTick();
    EXPECT_NEAR (gear.phase, 0.2f, 1.0e-4f) << "a hovered gear goes on turning";

    gear.setState (juce::Button::buttonNormal);
    now += 0.6;
    editor->guiTick();
    EXPECT_NEAR (gear.phase, 0.8f, 1.0e-4f) << "the turn goes on after the mouse left";
    // 0.8 + 0.3 = 1.1 passes the end of the turn. Without the hover the rest is dropped and the
    // phase is exactly 0, where a hovered gear would stand at 0.1.
    now += 0.3;
    editor->guiTick();
    EXPECT_EQ (gear.phase, 0.0f) << "and rests at the end of it";
    now += 0.5;
    editor->guiTick();
    EXPECT_EQ (gear.phase, 0.0f);

    gear.setState (juce::Button::buttonOver);
    gear.setEnabled (false);
    now += 0.5;
    editor->guiTick();
    EXPECT_EQ (gear.phase, 0.0f) << "a disabled gear stays at rest";
}

TEST_F (EditorCommandsTest, ASchemeChangeRebuildsTheEditorWithTheSettingsPaneOpenAgain)
{
    ASSERT_TRUE (schemes.writeScheme ("Dark.xml", { R"(id="backgroundbottom" r="17" g="18" b="19" a="255")" }));
    // The test makes its own host-side wrapper, because the rebuild swaps the main editor inside
    // it while the host keeps the same wrapper.
    std::unique_ptr<juce::AudioProcessorEditor> hostEditor (processor->createEditor());
    auto* wrapper = dynamic_cast<murl::ScalablePluginEditor*> (hostEditor.get());
    ASSERT_NE (wrapper, nullptr);
    auto* oldEditor = dynamic_cast<Drumvex3GUI*> (wrapper->getMainEditor());
    ASSERT_NE (oldEditor, nullptr);
    oldEditor->showGlobalSettings();
    // A SafePointer turns null when its component is deleted, so the deletion can be checked
    // without touching the freed editor.
    juce::Component::SafePointer<juce::Component> oldOne (oldEditor);
    juce::Component::SafePointer<juce::Component> oldBlocker (oldEditor->getBlocker());

    processor->getGlobalParamsTree().setProperty (ids::guicolorscheme, "Dark", nullptr);
    // The swap waits for the message loop. Deleting the editor inside the property change could
    // destroy listeners that are still being notified.
    EXPECT_EQ (wrapper->getMainEditor(), oldEditor) << "not while the change is being told";
    EXPECT_EQ (wrapper->getNumChildComponents(), 1);
    pump (50);

    auto* newEditor = dynamic_cast<Drumvex3GUI*> (wrapper->getMainEditor());
    ASSERT_NE (newEditor, nullptr);
    EXPECT_EQ (oldOne.getComponent(), nullptr) << "the old editor is deleted";
    juce::Component::SafePointer<juce::Component> secondOne (newEditor);
    EXPECT_EQ (wrapper->getNumChildComponents(), 1);
    EXPECT_EQ (newEditor->getSettingsPane().getParentComponent(), newEditor);
    ASSERT_NE (newEditor->getBlocker(), nullptr);
    EXPECT_EQ (oldBlocker.getComponent(), nullptr);
    EXPECT_EQ (newEditor->getSchemeColour (ids::backgroundbottom), juce::Colour (17, 18, 19));

    // Without the pane open the new editor shows none; a wrapper gone before the call leaves nothing to do.
    newEditor->removeBlocker();
    // Blocker and pane are both taken away by hand, so the next rebuild finds nothing to reopen.
    newEditor->removeChildComponent (&newEditor->getSettingsPane());
    processor->getGlobalParamsTree().setProperty (ids::guicolorscheme, "Bright", nullptr);
    pump (50);
    auto* plainEditor = dynamic_cast<Drumvex3GUI*> (wrapper->getMainEditor());
    ASSERT_NE (plainEditor, nullptr);
    EXPECT_EQ (secondOne.getComponent(), nullptr);
    EXPECT_EQ (plainEditor->getBlocker(), nullptr);

    processor->getGlobalParamsTree().setProperty (ids::guicolorscheme, "Dark", nullptr);
    // The wrapper goes while a rebuild is still due. The pump then runs what is queued, which must
    // not reach for the deleted wrapper; getting through it is the whole check.
    hostEditor.reset();
    pump (50);
}

TEST_F (EditorCommandsTest, ThePortableQuestionPostsOnlyForOK)
{
    // The button texts are compared exactly, so the spaces in " OK " count.
    for (const auto* answer : { "Cancel", " OK " })
    {
        recorder->clear();
        editor->makePresetPortable();
        pump (50);
        auto* box = openMessageBox();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Make Preset Portable");
        ASSERT_EQ (box->getNumButtons(), 2);
        juce::Button* button = nullptr;
        for (auto* child : box->getChildren())
            if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == answer)
                button = b;
        ASSERT_NE (button, nullptr) << answer;
        button->triggerClick();
        pump (50);
        EXPECT_EQ (openMessageBox(), nullptr);

        // The answer is a plain char pointer. Wrapping it in a String compares the text; comparing
        // it with a literal directly would compare addresses.
        const bool ok = juce::String (answer) == " OK ";
        ASSERT_EQ (commands().size(), ok ? 1u : 0u) << answer;
        if (ok)
        {
            EXPECT_TRUE (commands()[0].hasType (ids::makepresetportable));
        }
    }
}

TEST_F (EditorCommandsTest, ARunningInputRecordingHoldsUndoGroupingBack)
{
    // Idle ticks between two edits normally close the undo step, so one undo goes from "c" to "b".
    // While recording, both edits stay in one step and the same undo goes back to "a".
    for (const bool recording : { false, true })
    {
        params().setProperty (ids::recinput, recording, nullptr);
        params().setProperty (ids::presetdesc, "a", nullptr);
        undoManager().clearUndoHistory();

        params().setProperty (ids::presetdesc, "b", &undoManager());
        idleTicks (*editor);
        params().setProperty (ids::presetdesc, "c", &undoManager());
        idleTicks (*editor);
        undoManager().undo();
        EXPECT_EQ (params()[ids::presetdesc].toString(), recording ? "a" : "b") << (recording ? "recording" : "idle");
    }
}

namespace
{
/** Counts how often it is painted: laid over a component, it shows whether
    that component's area was repainted. */
struct PaintProbe final : juce::Component
{
    // Clicks pass through to the component below, and being non-opaque keeps JUCE painting what
    // lies under the probe.
    PaintProbe()                            { setInterceptsMouseClicks (false, false); setOpaque (false); }
    void paint (juce::Graphics&) override   { ++paints; }
    int paints = 0;
};
} // namespace

TEST_F (EditorCommandsTest, TheTickRepaintsWhileMarkersFallAndNotForAGearAtRest)
{
    eqParams().setProperty (ids::visible, true, nullptr);
    // Only the tick may repaint: no published display data, no editor timer.
    processor->stopTimer();
    editor->stopTimer();
    // Without a window of its own the editor would have nothing to paint into, and both probes
    // would stay at zero.
    editor->addToDesktop (0);
    editor->setVisible (true);
    useTestClock();

    auto& display = editor->getDetectorPage().getEQPane().getDisplay();
    PaintProbe overDisplay, overGear;
    display.addAndMakeVisible (overDisplay);
    overDisplay.setBounds (display.getLocalBounds());
    editor->getGearButton().addAndMakeVisible (overGear);
    overGear.setBounds (editor->getGearButton().getLocalBounds());

    // A loaded window system can deliver the new window's exposures late:
    // count only once two quiet spells in a row show they are over.
    for (int quietSpells = 0, tries = 0; quietSpells < 2; ++tries)
    {
        // With 50 ms a try, this gives up after about five seconds.
        ASSERT_LT (tries, 100) << "the window never stopped repainting";
        overDisplay.paints = overGear.paints = 0;
        pump (50);
        // Any paint sets the count back to zero, so the two quiet spells have to follow each other
        // directly.
        quietSpells = overDisplay.paints + overGear.paints == 0 ? quietSpells + 1 : 0;
    }

    // The end time itself still counts as falling: 5 and 6 against an end of 6 repaint, 7 does
    // not.
    struct Case { double timestamp, markerEnd; bool repainted; };
    for (const auto& c : { Case { 5.0, 6.0, true }, Case { 6.0, 6.0, true }, Case { 7.0, 6.0, false } })
    {
        params().setProperty (ids::timestamp, c.timestamp, nullptr);
        display.midiMarkerEndTime = c.markerEnd;
        // Lets repaints caused by the two settings above happen before the counters are cleared.
        // Painting is asynchronous, so the tick below needs a pump of its own before the counts
        // are read.
        pump (100);
        overDisplay.paints = overGear.paints = 0;
        now += 0.1;
        editor->guiTick();
        pump (100);
        EXPECT_EQ (overDisplay.paints > 0, c.repainted) << c.timestamp << " against " << c.markerEnd;
        EXPECT_EQ (overGear.paints, 0);
    }
    // The probes are locals and the editor belongs to the fixture, so they are taken out before
    // they go out of scope.
    display.removeChildComponent (&overDisplay);
    editor->getGearButton().removeChildComponent (&overGear);
}
