/*
 * Works the preset bar inside a complete product editor: clicks, label edits and mouse presses go
 * in, and the results are read from the state tree, the recorded commands and the modal windows.
 * Previous and next depend on both the "progname" property and the files on disk, so the fixture
 * puts real, empty preset files into the product's preset folder and deletes them after each test.
 * Starting values are set without the undo manager, so an undo takes back only what the user's
 * action changed.
 */
#include "support/ProductEditorFixture.h"

#include "gui/pages/detector/DetectorPane.h"
#include "gui/pages/shell/PresetSection.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "processor/DataFolder.h"
#include "support/ComponentSnapshot.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
/** The product editor with preset files in the data folder's "Presets"
    (removed again afterwards, as other tests list that folder). */
class PresetSectionTest : public ProductEditorTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the preset folder is asked for, and torn down last,
        // after the files are gone.
        ProductEditorTest::SetUp();
        presets = murl::getPresetFolder();
        // The two "../Other" files lie beside the preset folder, not in it; they stand for a
        // preset loaded from elsewhere.
        for (auto name : { "Init", "Zap", "Drums/Kick A", "Drums/Kick B", "Drums/Kick C", "../Other/a", "../Other/b" })
            created.add (presets.getChildFile (juce::String (name) + ".wbx5preset"));
        // A file that can't be created ends SetUp with a fatal failure: the test body is skipped,
        // but TearDown still runs and removes what was made.
        for (auto& file : created)
            ASSERT_TRUE (file.create());
    }

    void TearDown() override
    {
        for (auto& file : created)
            file.deleteFile();
        // Deleting the files leaves their folders behind, so these two are removed as well.
        presets.getChildFile ("Drums").deleteRecursively();
        presets.getSiblingFile ("Other").deleteRecursively();
        ProductEditorTest::TearDown();
    }

    murl::PresetSection& bar()  { return editor->getPresetBar(); }

    /** The file paths of the "loadprogram" commands posted so far. */
    juce::StringArray loads() const
    {
        // Filters by type, so other commands the editor posts don't disturb the comparison.
        juce::StringArray paths;
        for (const auto& command : commands())
            if (command.hasType (ids::loadprogram))
                paths.add (command[ids::filepath].toString());
        return paths;
    }

    juce::File presets;
    juce::Array<juce::File> created;
};
} // namespace

TEST_F (PresetSectionTest, PreviousAndNextLoadTheNeighbourFileOrNothing)
{
    const auto sep = juce::File::getSeparatorString();
    const auto path = [&] (juce::String name) { return presets.getChildFile (name + ".wbx5preset").getFullPathName(); };
    struct Case { juce::String progname; bool cycleAll; bool next; juce::String expectedLoad; };   // "" : no command
    // Without cycleAll the search wraps inside the folder: after Kick C comes Kick A. With it,
    // Kick C leads on to Init, as subfolders come before the files beside them, and Zap, the last
    // one, wraps to Drums/Kick A. A name without a file, or one outside the preset folder, has no
    // neighbour, even though "b" lies right beside "a".
    const Case cases[] = {
        { "Drums" + sep + "Kick C", false, true, path ("Drums/Kick A") },
        { "Drums" + sep + "Kick A", false, false, path ("Drums/Kick C") },
        { "Drums" + sep + "Kick C", true, true, path ("Init") },
        { "Zap", true, true, path ("Drums/Kick A") },
        { "Drums" + sep + "Renamed", false, true, "" },
        { ".." + sep + "Other" + sep + "a", false, true, "" },
        { ".." + sep + "Other" + sep + "a", true, true, "" },
    };
    for (const auto& c : cases)
    {
        // Drops the commands of the previous case, so only this click is judged.
        recorder->clear();
        params().setProperty (ids::progname, c.progname, nullptr);
        processor->getGlobalParamsTree().setProperty (ids::cycleallpresets, c.cycleAll, nullptr);
        (c.next ? bar().getNextButton() : bar().getPreviousButton()).triggerClick();
        // triggerClick only posts a message; the click happens while the loop runs.
        pump();
        const auto expected = c.expectedLoad.isEmpty() ? juce::StringArray() : juce::StringArray (c.expectedLoad);
        EXPECT_EQ (loads(), expected) << c.progname << (c.cycleAll ? " (all folders)" : "") << (c.next ? " next" : " previous");
    }
}

TEST_F (PresetSectionTest, TheNameShowsAndWritesProgname)
{
    params().setProperty (ids::progname, "Drums/Kick A", nullptr);
    EXPECT_EQ (bar().getNameLabel().getText(), "Drums/Kick A");

    // The name set above is not in the undo history, so this transaction holds just the edit of
    // the label.
    undoManager().beginNewTransaction();
    // Synchronous, because the property is checked on the very next line.
    bar().getNameLabel().setText ("My Kick", juce::sendNotificationSync);
    EXPECT_EQ (params()[ids::progname].toString(), "My Kick");
    undoManager().undo();
    EXPECT_EQ (bar().getNameLabel().getText(), "Drums/Kick A");
}

TEST_F (PresetSectionTest, APressOnTheNameOpensTheMenuAtLeastAsWideAsTheBar)
{
    // Gives the editor a window of its own, so that the bar has a place on the screen for the menu
    // to open at.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& name = bar().getNameLabel();
    const auto centre = name.getLocalBounds().getCentre().toFloat();
    // Handed straight to the bar with the label as the event's component, which is what a mouse
    // listener receives.
    bar().mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &name, &name, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false));

    // The bar hears the label's presses as its mouse listener; the menu opens asynchronously.
    auto& modal = *juce::ModalComponentManager::getInstance();
    // Waits for at most 50 rounds of 20 ms, about a second, and stops as soon as the menu is
    // there.
    for (int i = 0; i < 50 && modal.getNumModalComponents() == 0; ++i)
        pump (20);
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    EXPECT_GE (modal.getModalComponent (0)->getWidth(), bar().getWidth());
}

TEST_F (PresetSectionTest, DescriptionEditsWriteWithUndoAndUndoUpdatesTheTooltipOnly)
{
    params().setProperty (ids::presetdesc, "Punchy kit", nullptr);
    EXPECT_EQ (bar().getDescriptionButton().getTooltip(), "Punchy kit");

    // Pressed and released as a mouse does (a triggered click would leave the button drawn down).
    auto& button = bar().getDescriptionButton();
    const auto at = button.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, now, at, now, 1, false);
    // The cast reaches the handlers through Component, where they are public; Button declares them
    // protected.
    static_cast<juce::Component&> (button).mouseDown (press);
    static_cast<juce::Component&> (button).mouseUp (press.withNewPosition (at));
    pump (50);
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    auto* callOut = dynamic_cast<juce::CallOutBox*> (modal.getModalComponent (0));
    ASSERT_NE (callOut, nullptr);
    // The call-out is a child of the editor and no desktop window, so it also appears in the
    // picture taken below.
    EXPECT_EQ (callOut->getParentComponent(), editor.get());
    auto* infoEditor = dynamic_cast<murl::PresetInfoEditor*> (callOut->getChildComponent (0));
    ASSERT_NE (infoEditor, nullptr);
    auto& text = infoEditor->getTextEditor();
    EXPECT_EQ (text.getText(), "Punchy kit");

    const auto image = writePictures (*editor, "preset-description-callout");
    ASSERT_TRUE (image.isValid());

    undoManager().beginNewTransaction();
    // With the caret at the end the "!" is appended, giving "Punchy kit!".
    text.moveCaretToEnd();
    text.insertTextAtCaret ("!");
    pump();   // the text editor tells its listeners asynchronously
    EXPECT_EQ (params()[ids::presetdesc].toString(), "Punchy kit!");
    EXPECT_EQ (bar().getDescriptionButton().getTooltip(), "Punchy kit!");

    undoManager().undo();
    EXPECT_EQ (params()[ids::presetdesc].toString(), "Punchy kit");
    EXPECT_EQ (bar().getDescriptionButton().getTooltip(), "Punchy kit");
    // The open text editor keeps what was typed: an undo reaches the property and the tooltip but
    // is not written back into the text.
    EXPECT_EQ (text.getText(), "Punchy kit!");
}

TEST_F (PresetSectionTest, ScreenshotOfTheHeaderWithThePresetBar)
{
    params().setProperty (ids::progname, "Drums/Kick A", nullptr);
    // Down to where the pages begin.
    const juce::Rectangle<int> header (0, 0, editor->getWidth(), editor->getDetectorPage().getY());
    EXPECT_TRUE (writePictures (*editor, "editor-header-preset-bar", header).isValid());
}
