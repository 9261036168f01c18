/*
 * Drives the settings pane of a real editor through its widgets and checks what lands in the
 * processor's global parameter tree, which open editors share. Most tests type, click or set a
 * property, pump the message loop, then compare the tree with what the widgets show. Some open a
 * second editor on the same processor to prove that a change in one pane reaches the other. Number
 * parsing is tested on its own, without an editor. The remaining tests cover scheme files on disk,
 * the manual warning, closing the pane and the web links.
 */
#include "support/FakeDesktopOpener.h"
#include "support/ProductEditorFixture.h"
#include "support/TemporaryFolder.h"

#include "gui/foundation/frame/GUIBlocker.h"
#include "gui/pages/shell/GlobalSettingsPane.h"
#include "gui/pages/shell/WebAddresses.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/RadioButtonGroupVT.h"
#include "processor/DataFolder.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
const juce::String thinSpace = juce::String::charToString (0x2009);

class GlobalSettingsPaneTest : public ProductEditorTest
{
protected:
    GlobalSettingsPane& pane()          { return editor->getSettingsPane(); }
    juce::ValueTree globalParams()      { return processor->getGlobalParamsTree(); }

    /** Types into an editable box as a user does, then lets its asynchronous notifications run. */
    void type (juce::ComboBox& box, const juce::String& text)
    {
        // The notification is only queued here, so the tree still holds the old value until the
        // pump below has run the box's listeners.
        box.setText (text, juce::sendNotificationAsync);
        pump (50);
    }

    // Keeps the order of the box, so comparing the result also checks the sorting.
    juce::StringArray schemeItems()
    {
        juce::StringArray items;
        auto& box = pane().getSchemeBox();
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));
        return items;
    }
};
} // namespace

TEST (GlobalSettingsPaneParsing, BoxTextsBecomeClampedNumbers)
{
    // Text without a leading number counts as 0 and is raised to the lowest value, so "x60" in 1
    // to 250 gives 1. "nan" needs care because it compares false with both limits and could slip
    // through a plain clamp.
    struct Case { const char* text; double lowest, highest, expected; };
    const Case cases[] = {
        { "30", 25, 500, 30 },  { "20", 25, 500, 25 },   { "600", 25, 500, 500 }, { "abc", 25, 500, 25 },
        { "", 25, 500, 25 },    { "112.7", 25, 500, 112.7 }, { "125\u2009%", 25, 500, 125 },
        { "60", 1, 250, 60 },   { "0", 1, 250, 1 },      { "1000", 1, 250, 250 }, { "x60", 1, 250, 1 },
        { "nan", 25, 500, 25 }, { "inf", 25, 500, 500 }, { "-inf", 1, 250, 1 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (GlobalSettingsPane::parseSettingNumber (juce::CharPointer_UTF8 (c.text), c.lowest, c.highest), c.expected)
            << c.text;

    // The fraction is cut off, not rounded: 112.7 shows as 112, not 113.
    EXPECT_EQ (GlobalSettingsPane::scaleText (112.7), "112" + thinSpace + "%");
}

TEST_F (GlobalSettingsPaneTest, TypedScalesAreClampedWrittenAndShownWithAThinSpace)
{
    auto& box = pane().getScaleBox();
    EXPECT_EQ (box.getItemText (3), "125" + thinSpace + "%");

    struct Case { const char* typed; double stored; };
    // The cases share one box and their order matters: "abc" follows "600", so the stored value
    // has to move from 500 down to 25.
    for (const auto& c : { Case { "30", 30 }, Case { "20", 25 }, Case { "600", 500 }, Case { "abc", 25 } })
    {
        type (box, c.typed);
        EXPECT_DOUBLE_EQ ((double) globalParams()[ids::guiscale], c.stored) << c.typed;
        EXPECT_EQ (box.getText(), juce::String ((int) c.stored) + thinSpace + "%") << c.typed;
    }

    // A stored fraction shows truncated and is written back as shown.
    globalParams().setProperty (ids::guiscale, 112.7, nullptr);
    pump (50);
    EXPECT_EQ (box.getText(), "112" + thinSpace + "%");
    EXPECT_DOUBLE_EQ ((double) globalParams()[ids::guiscale], 112.0);

    // Choosing an item selects it.
    globalParams().setProperty (ids::guiscale, 150, nullptr);
    pump (50);
    // JUCE returns 0 here when the text matches no item, so a real id proves that 150 was
    // recognised as a list entry.
    EXPECT_EQ (box.getSelectedId(), 5);
}

TEST_F (GlobalSettingsPaneTest, ATypedRateRetimesTheTimerOfEveryEditor)
{
    // Shares the processor with the fixture's editor. Being a local, it is destroyed before the
    // fixture releases that processor.
    Drumvex3GUI second (*processor);
    type (pane().getRateBox(), "60");
    EXPECT_DOUBLE_EQ ((double) globalParams()[ids::guirate], 60.0);
    // Integer division gives whole milliseconds: 1000 / 60 is 16.
    EXPECT_EQ (editor->getTimerInterval(), 1000 / 60);
    EXPECT_EQ (second.getTimerInterval(), 1000 / 60);
    EXPECT_EQ (second.getSettingsPane().getRateBox().getSelectedId(), 3);
}

TEST_F (GlobalSettingsPaneTest, TypedRatesOutsideTheRangeAreClampedToIt)
{
    auto& box = pane().getRateBox();

    // The interval follows from the clamped rate, not the typed one: "251" stores 250 and gives
    // 1000 / 250 = 4 ms. "1e9" checks that the exponent is read, since stopping at the 1 would
    // store 1.
    struct Case { const char* typed; double stored; int intervalMs; };
    const Case cases[] = { { "0", 1, 1000 },  { "-20", 1, 1000 },  { "0.4", 1, 1000 },  { "1", 1, 1000 },
                           { "250", 250, 4 }, { "251", 250, 4 }, { "1000", 250, 4 }, { "1e9", 250, 4 } };
    for (const auto& c : cases)
    {
        type (box, "60");   // from a value inside the range each time, so every case writes
        type (box, c.typed);
        EXPECT_DOUBLE_EQ ((double) globalParams()[ids::guirate], c.stored) << c.typed;
        EXPECT_EQ (box.getText(), juce::String ((int) c.stored)) << c.typed;
        EXPECT_EQ (editor->getTimerInterval(), c.intervalMs) << c.typed;
    }
}

TEST_F (GlobalSettingsPaneTest, TheSchemeBoxOffersExactlyTheSchemeFiles)
{
    // Expected names have no extension, skip files that are not .xml, ignore case when sorting and
    // order numbers by value, so "Ocean 9" comes before "Ocean 10".
    struct Case { std::vector<const char*> files; juce::StringArray expected; };
    const Case cases[] = {
        { { "Dark.xml", "Bright.xml" }, { "Bright", "Dark" } },
        { { "dark.xml", "Bright.xml", "Ocean 10.xml", "Ocean 9.xml", "notes.txt" }, { "Bright", "dark", "Ocean 9", "Ocean 10" } },
        { { "Dark.xml" }, { "Dark" } },
        { {}, {} },
    };
    for (const auto& c : cases)
    {
        // Empties the folder first, so that no file from the previous case shows up in this one.
        for (const auto& file : schemes.getFolder().findChildFiles (juce::File::findFiles, false))
            file.deleteFile();
        for (auto* file : c.files)
            ASSERT_TRUE (schemes.writeScheme (file, {}));
        // Showing a component that is already visible changes nothing, so it is hidden first to
        // make the pane see a real change and list the folder again.
        pane().setVisible (false);
        pane().setVisible (true);
        EXPECT_EQ (schemeItems(), c.expected) << c.files.size() << " files";
    }

    // No folder at all: nothing to choose.
    schemes.getFolder().deleteRecursively();
    pane().setVisible (false);
    pane().setVisible (true);
    EXPECT_EQ (pane().getSchemeBox().getNumItems(), 0);
    EXPECT_EQ (pane().getSchemeBox().getTextWhenNoChoicesAvailable(), "(no choices)");
    schemes.getFolder().createDirectory();
}

TEST_F (GlobalSettingsPaneTest, TogglesAndStorageWriteTheSharedSettingsWithUndo)
{
    Drumvex3GUI second (*processor);
    ASSERT_NE (second.getTooltipWindow(), nullptr);

    // Set without an undo manager, so this preparation stays out of the history and the undo below
    // reverts the click alone.
    globalParams().setProperty (ids::tooltips, true, nullptr);
    undoManager().beginNewTransaction();
    pane().getTooltipsToggle().triggerClick();
    // triggerClick only posts the click, so nothing is written before the message loop runs.
    pump();
    EXPECT_FALSE ((bool) globalParams()[ids::tooltips]);
    EXPECT_EQ (second.getTooltipWindow(), nullptr);
    EXPECT_FALSE (second.getSettingsPane().getTooltipsToggle().getToggleState());

    undoManager().undo();
    EXPECT_TRUE ((bool) globalParams()[ids::tooltips]);
    EXPECT_NE (second.getTooltipWindow(), nullptr);
    EXPECT_TRUE (pane().getTooltipsToggle().getToggleState());

    for (const int storage : { 0, 1 })
    {
        // Starts from the opposite value, so the click must really change the property: for
        // storage 0 the tree first holds 1.
        globalParams().setProperty (ids::defaultstorage, 1 - storage, nullptr);
        undoManager().beginNewTransaction();
        pane().getStorageButtons().getButton (storage)->triggerClick();
        pump();
        EXPECT_EQ ((int) globalParams()[ids::defaultstorage], storage);
        undoManager().undo();
        EXPECT_EQ ((int) globalParams()[ids::defaultstorage], 1 - storage);
    }
}

TEST_F (GlobalSettingsPaneTest, AMissingManualShowsTheWarningBox)
{
    juce::File (murl::getDataFolderPath()).getChildFile ("Drumvex3 Manual.pdf").deleteFile();
    editor->showGlobalSettings();
    pane().getManualButton().triggerClick();
    pump (100);

    // The manager is shared by the whole process, so a count of one also means that no earlier
    // dialog is still open.
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal.getNumModalComponents(), 1);
    auto* box = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Manual pdf file not found.");
    EXPECT_EQ (box->getNumButtons(), 1);
}

TEST_F (GlobalSettingsPaneTest, TheCloseButtonRemovesPaneAndBlocker)
{
    editor->showGlobalSettings();
    ASSERT_NE (editor->getBlocker(), nullptr);
    pane().getCloseButton().triggerClick();
    pump();
    EXPECT_EQ (editor->getBlocker(), nullptr);
    // Closing detaches the pane but does not destroy it, which is why it can still be queried here
    // and shown again below.
    EXPECT_EQ (pane().getParentComponent(), nullptr);

    editor->showGlobalSettings();
    EXPECT_EQ (pane().getParentComponent(), editor.get());
    EXPECT_NE (editor->getBlocker(), nullptr);
}

TEST_F (GlobalSettingsPaneTest, TheWebLinksOpenTheBrowserAndLeaveNoProcessBehind)
{
    // Declared before the opener that uses its path, so it is destroyed after it.
    const TemporaryFolder folder;
    const FakeOpenerOnPath opener (folder.folder);
    editor->showGlobalSettings();

    const std::pair<juce::Button*, juce::String> links[] = {
        { &pane().getUpdateCheckButton(), murl::updateCheckPage() },
        { &pane().getWebsiteButton(), murl::makerHomePage() },
    };

    for (const auto& [button, page] : links)
    {
        SCOPED_TRACE (page);
        // Removes the previous link's record, which could otherwise be taken for the result of
        // this click.
        opener.record.deleteFile();
        button->triggerClick();
        pump();

        // The address reaches the browser as the one argument of the opener.
        const auto record = opener.waitForRecord();
        ASSERT_EQ (record.size(), 2);
        EXPECT_TRUE (record[1].startsWith (page)) << record[1];

        // A child process may end a little later than its record appears, so the count is polled
        // instead of read once.
        EXPECT_TRUE (pumpUntil ([] { return countUnreapedChildren() == 0; })) << countUnreapedChildren() << " unreaped";
    }
}
