/*
 * Drives the whole product editor as a user or a host would and checks what follows in the
 * components, the property trees and the undo history. Clicks that should form one undoable step
 * run inside gesture(), while setup writes pass nullptr as the undo manager to stay out of the
 * history. Tree and components must agree in both directions, so several tests undo a click and
 * then read the state again. The other tests compare fixed bounds, built-in and overridden
 * colours, the blocker behind the settings pane, and single pixels of rendered pictures.
 */
#include "support/ProductEditorFixture.h"

#include "gui/foundation/frame/GUIBlocker.h"
#include "gui/foundation/frame/ScalablePluginEditor.h"
#include "gui/pages/detector/DetectorPane.h"
#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/shell/GlobalSettingsPane.h"
#include "gui/pages/shell/PresetSection.h"
#include "gui/widgets/discrete/GearButton.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/drumvexTabButton.h"
#include "support/ComponentSnapshot.h"

#include <map>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using Drumvex3GUITest = ProductEditorTest;

/** A press and release sent through the editor's window, as the system sends them. */
void clickThroughWindow (juce::Component& onDesktop, juce::Point<float> position)
{
    // There is a peer only once the component is on the desktop, so the caller must have added it.
    // The ASSERT leaves just this helper; the calling test runs on.
    auto* peer = onDesktop.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto send = [&] (juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };
    // JUCE derives press and release from changes in the button state: the first event only moves
    // the mouse to the position, the second presses there and the third releases.
    send ({});
    send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    send ({});
}

/** Which properties of a node change while it is watched. */
struct PropertyLog final : juce::ValueTree::Listener
{
    // A listener belongs to the ValueTree object it was added to, not to the shared node. The log
    // therefore keeps its own handle for as long as it listens and removes itself from that same
    // one.
    explicit PropertyLog (juce::ValueTree n) : node (n)   { node.addListener (this); }
    ~PropertyLog() override                               { node.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
    {
        // Changes in child nodes arrive here too and are left out. Entries keep their order and
        // repeats, so a property that changes twice is listed twice.
        if (changed == node)
            changed_.add (property.toString());
    }

    juce::ValueTree node;
    juce::StringArray changed_;
};
} // namespace

TEST_F (Drumvex3GUITest, TheProcessorsEditorIsTheProductEditorInTheScalableWrapper)
{
    // The fixture's editor goes first, so two editors never exist on one processor. The new one is
    // a local and is destroyed before the fixture's processor.
    editor.reset();
    std::unique_ptr<juce::AudioProcessorEditor> hostEditor (processor->createEditor());
    auto* wrapper = dynamic_cast<murl::ScalablePluginEditor*> (hostEditor.get());
    ASSERT_NE (wrapper, nullptr);
    EXPECT_NE (dynamic_cast<Drumvex3GUI*> (wrapper->getMainEditor()), nullptr);
    EXPECT_EQ (wrapper->getBaseWidth(), 640);
    EXPECT_EQ (wrapper->getBaseHeight(), 270);
}

TEST_F (Drumvex3GUITest, HeaderAndPagesSitAtTheirPlacesAtTheBaseSize)
{
    ASSERT_EQ (editor->getWidth(), 640);
    ASSERT_EQ (editor->getHeight(), 270);
    const auto h = editor->getHeight();

    // The pages take what the header and the tabs leave: 25 + 615 reaches the width of 640, and 28
    // + 242 the height of 270.
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> placed {
        { &editor->getSettingsButton(), { 0, 1, 140, 26 } },
        { &editor->getGearButton(), { 3, 3, 22, 22 } },
        { &editor->getProductName(), { 22, 0, 125, 26 } },
        { &editor->getPresetBar(), { 204, 5, 250, 18 } },
        { &editor->getUndoButton(), { 458, 4, 20, 20 } },
        { &editor->getRedoButton(), { 478, 4, 20, 20 } },
        { &editor->getPowerButton(), { 616, 4, 20, 20 } },
        { &editor->getDetectorTab(), { 0, 28, 24, 126 } },
        { &editor->getDetectionLockButton(), { 3, 31, 18, 18 } },
        { &editor->getDetectorPresetButton(), { 3, 133, 18, 18 } },
        { &editor->getGeneratorTab(), { 0, 155, 24, h - 155 } },
        { &editor->getDetectorPage(), { 25, 28, 615, 242 } },
        { &editor->getGeneratorPage(), { 25, 28, 615, 242 } },
    };

    for (const auto& [component, bounds] : placed)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getBounds().toString();

    // The preset bar's name field is centred in the editor.
    const auto& name = editor->getPresetBar().getNameLabel();
    // It is the label that is centred, not the bar: the bar runs from 204 to 454 with its middle
    // at 329, so the label's middle must lie at 116 within it.
    EXPECT_EQ (editor->getPresetBar().getX() + name.getX() + name.getWidth() / 2, 320);
}

TEST_F (Drumvex3GUITest, TabClicksSwitchPagesAndResetListeningAsOneUndoableStep)
{
    struct Case
    {
        const char* name;
        bool startOnDetector;
        bool clickGenerator;
        bool endOnDetector;
        bool deselectsAll;
        // Each row starts at tab 1, so 1 means untouched and 5 means that the click wrote it.
        int soundEditTab;
        // Properties in the order in which they changed. JUCE does not report a write of an equal
        // value, so "visible" is absent where the clicked page was already shown.
        juce::StringArray eqWrites;
    };

    const Case cases[] = {
        { "GENERATOR from the detector page only switches", true, true, false, false, 1, { "visible", "listen" } },
        { "GENERATOR again: deselect all, tab 5", false, true, false, true, 5, { "listen" } },
        { "DETECTOR from the generator page", false, false, true, false, 1, { "listen", "visible" } },
        { "DETECTOR when shown writes only listen", true, false, true, false, 1, { "listen" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every row starts with both layers selected and listen on, so a deselection and the reset
        // of listening show up whatever the row before left behind.
        const auto layers = setLayers ({ { ids::sample, true }, { ids::synth1, true } });
        eqParams().setProperty (ids::visible, c.startOnDetector, nullptr);
        eqParams().setProperty (ids::listen, true, nullptr);
        params().setProperty (ids::soundedittab, 1, nullptr);
        // Cleared after the setup so that the history holds the click alone; the canUndo() check
        // at the end of the row relies on it.
        undoManager().clearUndoHistory();
        // createCopy() copies the whole tree. A plain ValueTree would share the node and change
        // with the click, and the comparison after the undo could not fail.
        const auto before = processor->getRootTree().createCopy();

        PropertyLog eqLog (eqParams());
        auto& tab = c.clickGenerator ? editor->getGeneratorTab() : editor->getDetectorTab();
        gesture ([&] { tab.triggerClick(); });

        // Checked before the undo, which would add its own changes to the log.
        EXPECT_EQ (eqLog.changed_, c.eqWrites);
        EXPECT_EQ ((bool) eqParams()[ids::visible], c.endOnDetector);
        EXPECT_FALSE ((bool) eqParams()[ids::listen]);
        EXPECT_EQ (editor->getDetectorPage().isVisible(), c.endOnDetector);
        EXPECT_EQ (editor->getGeneratorPage().isVisible(), ! c.endOnDetector);
        EXPECT_EQ (editor->getDetectorTab().getToggleState(), c.endOnDetector);
        EXPECT_EQ (editor->getGeneratorTab().getToggleState(), ! c.endOnDetector);
        for (const auto& layer : layers)
            EXPECT_EQ ((bool) layer[ids::selected], ! c.deselectsAll);
        EXPECT_EQ ((int) params()[ids::soundedittab], c.soundEditTab);

        ASSERT_TRUE (undoManager().undo());
        EXPECT_TRUE (processor->getRootTree().isEquivalentTo (before)) << "one undo returns";
        EXPECT_EQ (editor->getDetectorPage().isVisible(), c.startOnDetector);
        // Nothing is left after a single undo, so the page, listening, selection and tab changes
        // all went into one transaction.
        EXPECT_FALSE (undoManager().canUndo());
    }
}

TEST_F (Drumvex3GUITest, UndoAndRedoButtonsFollowTheHistoryAndRebuildTheSounds)
{
    pump();
    EXPECT_FALSE (editor->getUndoButton().isEnabled());
    EXPECT_FALSE (editor->getRedoButton().isEnabled());

    setLayers ({});
    juce::AudioBuffer<float> audio (1, 64);
    audio.clear();
    const auto layer = storedSampleLayer (audio, 48000.0);
    // The append can be undone but does not rebuild the pool, so the storage found after the redo
    // must come from the button's click.
    gesture ([&] { layerList().appendChild (layer, &undoManager()); });
    ASSERT_FALSE (layer.hasProperty (ids::storage)) << "no sound yet";
    pump();
    EXPECT_TRUE (editor->getUndoButton().isEnabled());
    EXPECT_FALSE (editor->getRedoButton().isEnabled());

    // triggerClick() only posts the click as a message, so the tree has not changed until pump()
    // has run.
    editor->getUndoButton().triggerClick();
    pump();
    EXPECT_EQ (layerList().getNumChildren(), 0);
    EXPECT_FALSE (editor->getUndoButton().isEnabled());
    EXPECT_TRUE (editor->getRedoButton().isEnabled());

    // The layer that came back gets its sound (and "storage") at once.
    editor->getRedoButton().triggerClick();
    pump();
    ASSERT_EQ (layerList().getNumChildren(), 1);
    EXPECT_TRUE (layerList().getChild (0).hasProperty (ids::storage));
    EXPECT_TRUE (editor->getUndoButton().isEnabled());
    EXPECT_FALSE (editor->getRedoButton().isEnabled());
}

TEST_F (Drumvex3GUITest, PowerIsLitWhileNotBypassedAndAHostChangeWritesNothing)
{
    auto& power = editor->getPowerButton();
    EXPECT_EQ ((int) power.getProperties()[ids::parameterid], 6);
    ASSERT_FALSE ((bool) params()[ids::bypass]);
    EXPECT_TRUE (power.getToggleState());

    gesture ([&] { power.triggerClick(); });
    EXPECT_TRUE ((bool) params()[ids::bypass]);
    EXPECT_FALSE (power.getToggleState());
    // The undo touches only the tree, so the button has to light up again by following the
    // property.
    ASSERT_TRUE (undoManager().undo());
    EXPECT_FALSE ((bool) params()[ids::bypass]);
    EXPECT_TRUE (power.getToggleState());

    // The host's bypass reaches the tree without undo; the button follows
    // without running its click action, which would write it back.
    undoManager().clearUndoHistory();
    // Created after the click and its undo, so it records just the host's write. A second entry or
    // an undo step would betray a write by the button.
    PropertyLog log (params());
    params().setProperty (ids::bypass, true, nullptr);
    EXPECT_FALSE (power.getToggleState());
    EXPECT_EQ (log.changed_, juce::StringArray ({ "bypass" }));
    EXPECT_FALSE (undoManager().canUndo());
}

TEST_F (Drumvex3GUITest, DetectionLockWritesItsPropertyWithUndo)
{
    // gesture() makes the click one step, so a single undo takes the lock off again.
    gesture ([&] { editor->getDetectionLockButton().triggerClick(); });
    EXPECT_TRUE ((bool) params()[ids::detectionlock]);
    ASSERT_TRUE (undoManager().undo());
    EXPECT_FALSE ((bool) params()[ids::detectionlock]);
}

TEST_F (Drumvex3GUITest, ProductColoursAreAddedAndASchemeFileOverridesThem)
{
    // The values are alpha, red, green, blue. The last two share their colour with
    // triggermarkermidi and differ in alpha: 0x80 is about half opaque, 0x20 about an eighth.
    const std::map<juce::String, juce::uint32> builtIn {
        { "triggermarker", 0xff000000 }, { "triggermarkerretrigger", 0xff008000 }, { "triggermarkermidi", 0xffb86b1c },
        { "triggerlisthighlight", 0xffffa500 }, { "midinoteonfreq", 0x80b86b1c }, { "midirangefreq", 0x20b86b1c },
    };
    for (const auto& [id, argb] : builtIn)
        EXPECT_EQ (editor->getSchemeColour (juce::Identifier (id)).getARGB(), argb) << id;

    // The file is written before the new editor is built, because that editor is the one expected
    // to pick it up.
    ASSERT_TRUE (schemes.writeScheme ("Bright.xml", { R"(id="triggermarker" r="10" g="20" b="30" a="255")" }));
    // Without the reset, make_unique would build the new editor while the old one still exists.
    editor.reset();
    editor = std::make_unique<Drumvex3GUI> (*processor);
    // 10, 20, 30 and 255 are 0x0a, 0x14, 0x1e and 0xff. The file names only this id, so the next
    // colour keeps its built-in value.
    EXPECT_EQ (editor->getSchemeColour (ids::triggermarker).getARGB(), 0xff0a141eu);
    EXPECT_EQ (editor->getSchemeColour (ids::triggermarkerretrigger).getARGB(), 0xff008000u);
}

TEST_F (Drumvex3GUITest, ABlockerClickClosesTheSettingsPaneAndAnotherShowMakesANewBlocker)
{
    // Gives the editor a window of its own and with it the peer that clickThroughWindow needs.
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The second round proves that closing leaves nothing behind that would keep the pane from
    // being shown again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        clickThroughWindow (*editor, { 60.0f, 14.0f });   // the settings area, under the product name
        // The peer handles the events within the call, so the blocker is read without a pump() in
        // between.
        auto* blocker = editor->getBlocker();
        ASSERT_NE (blocker, nullptr);
        auto& pane = editor->getSettingsPane();
        EXPECT_EQ (blocker->getBounds(), editor->getLocalBounds());
        EXPECT_EQ (pane.getParentComponent(), editor.get());
        EXPECT_TRUE (pane.isVisible());
        EXPECT_EQ (pane.getBounds().getCentre(), editor->getLocalBounds().getCentre());
        // A child with a higher index is painted later and gets the mouse first; in the other
        // order the blocker would cover the pane and take its clicks.
        EXPECT_GT (editor->getIndexOfChildComponent (&pane), editor->getIndexOfChildComponent (blocker)) << "the pane is in front";

        clickThroughWindow (*editor, { 20.0f, 250.0f });   // beside the pane, on the blocker
        // From here the old blocker pointer must not be used. The pane has only left its parent
        // and still exists, so its reference can be read in the next check.
        EXPECT_EQ (editor->getBlocker(), nullptr);
        EXPECT_EQ (pane.getParentComponent(), nullptr);
    }
}

TEST_F (Drumvex3GUITest, ScreenshotsOfBothPagesAndTheSettingsPane)
{
    const auto write = [&] (const juce::String& name)
    {
        const auto image = writePictures (*editor, name);
        EXPECT_TRUE (image.isValid()) << name;
        // The pictures are 1.25 times the base size, 640 * 1.25 = 800, and the pixel positions
        // below use the same factor.
        EXPECT_EQ (image.getWidth(), 800);
        return image;
    };

    eqParams().setProperty (ids::visible, true, nullptr);
    write ("editor-detector-page");
    eqParams().setProperty (ids::visible, false, nullptr);
    write ("editor-generator-page");
    setLayers ({ { ids::sample, true }, { ids::sample, true, 2 } });
    params().setProperty (ids::soundedittab, 2, nullptr);
    write ("editor-generator-tabs");
    setLayers ({});
    editor->showGlobalSettings();
    const auto image = write ("editor-settings-pane");

    // The pane's right column, undimmed, in front of the dimmed header.
    const auto pane = editor->getSettingsPane().getBounds();
    // The point 300, 100 inside the pane is first moved into the editor's coordinates and then
    // scaled to image pixels.
    EXPECT_TRUE (coloursMatch (image.getPixelAt ((int) ((pane.getX() + 300) * 1.25f), (int) ((pane.getY() + 100) * 1.25f)),
                               editor->getSchemeColour (ids::backgroundtop), 2));
    const auto header = editor->getSchemeColour (ids::backgroundmiddle);
    // Pixel 700, 2 is x = 560 in the editor, in the gap between the redo button, which ends at
    // 498, and the power button, which starts at 616. The expected colour is the header's mixed
    // with 63 / 255, about a quarter, of black.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (700, 2), header.interpolatedWith (juce::Colours::black, 0x3f / 255.0f), 2));
}
