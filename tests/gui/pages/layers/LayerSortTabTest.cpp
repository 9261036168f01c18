/*
 * Drives the sortable layer table inside a real editor and checks three things against each other:
 * the text its cells show, the properties stored in the layer trees, and what one undo brings
 * back. A test first builds a layer list through showLayers or showMixedLayers, which leave the
 * undo history empty, then acts on cells, the column header, the actions menu or a dialog. Layers
 * sit in shared ValueTree nodes, so the handles returned by the helpers see the edits the tab
 * makes. Row numbers count selected layers only and therefore differ from indices into the layer
 * list. Most tests call component handlers directly; those that use WindowMouse must call
 * showWindow first.
 */
#include "support/ProductEditorFixture.h"

#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/layers/LayerSortTab.h"
#include "gui/pages/shell/SoundEditor.h"
#include "gui/widgets/bound/kvSlider2VT.h"
#include "state/SampleListOperations.h"
#include "state/TextAndNumberHelpers.h"
#include "support/AlertWindows.h"
#include "support/ComponentSnapshot.h"
#include "support/PopupMenuEntries.h"
#include "support/SyntheticMouse.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
/** "value dB" with the editor's thin space. */
juce::String decibels (const char* value)
{
    // Cell texts are compared as whole strings, so the separator has to be the same thin space the
    // editor uses; an ordinary space would fail every comparison.
    return juce::String (value) + murl::thinSpace() + "dB";
}

/** A key press as a window delivers it: to the focused text field first, then
    up its parents until one consumes it. */
void pressKeyIn (juce::Component& focused, const juce::KeyPress& key)
{
    // Returns as soon as a component consumes the key and does not touch c again. That matters
    // because Return and Escape close the editor that the focused field belongs to.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return;
}

class LayerSortTabTest : public ProductEditorTest
{
protected:
    // Looked up through the editor on each call, so it must not be used once a test has reset the
    // editor.
    LayerSortTab& tab()   { return editor->getGeneratorPage().getSoundEditor().getSortMixPage(); }

    /** The layers on the generator page's Sort/Mix tab. */
    std::vector<juce::ValueTree> showLayers (const std::vector<LayerSpec>& specs)
    {
        // These properties are written with a null undo manager, so the setup itself is not
        // recorded as an undoable action.
        eqParams().setProperty (ids::visible, false, nullptr);
        auto layers = setLayers (specs);
        params().setProperty (ids::soundedittab, (int) SoundEditor::sortMixTab, nullptr);
        pump();
        // Cleared last, after the setup has taken effect, so that the first undo() in a test takes
        // back that test's own edit.
        undoManager().clearUndoHistory();
        return layers;
    }

    /** Two selected samples (peak -6 dB, gain 2.5; peak -250 dB) and a selected synth between them. */
    std::vector<juce::ValueTree> showMixedLayers()
    {
        // The third layer is unselected and gets no row, so rows 0, 1 and 2 are layers[0],
        // layers[1] and layers[3]. Tests that mix row numbers with layer indices depend on this
        // shift.
        auto layers = showLayers ({ { ids::sample, true }, { ids::synth1, true }, { ids::sample, false }, { ids::sample, true } });
        layers[0].setProperty (ids::label, "Kick", nullptr).setProperty (ids::maxpeakgain, -6.0, nullptr).setProperty (ids::gain, 2.5, nullptr);
        layers[1].setProperty (ids::label, "Tone", nullptr).setProperty (ids::gain, -12.345, nullptr);
        layers[2].setProperty (ids::label, "Unselected", nullptr);
        layers[3].setProperty (ids::label, "Room", nullptr).setProperty (ids::maxpeakgain, -250.0, nullptr).setProperty (ids::gain, 0.0, nullptr);
        undoManager().clearUndoHistory();
        return layers;
    }

    // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns a reference. The message names the row and column, which the caller's
    // line alone would not show inside a loop.
    SGPCell& cell (int row, int columnId)
    {
        auto* c = tab().getCell (row, columnId);
        EXPECT_NE (c, nullptr) << "row " << row << ", column " << columnId;
        return *c;
    }

    juce::String cellText (int row, int columnId)   { return cell (row, columnId).getValueLabel().getText(); }

    /** A press on a cell, as the table passes it on. */
    void pressCell (int row, int columnId)
    {
        // Calls the handler directly instead of sending input through a window, so this works on
        // an editor that is not on the desktop. It also bypasses modal blocking; tests about that
        // use WindowMouse.
        auto& c = cell (row, columnId);
        c.mouseDown (makeMouseEvent (c, c.getLocalBounds().getCentre().toFloat()));
    }

    /** Opens the cell's editor and types `text` into it. */
    juce::TextEditor& typeInto (int row, int columnId, const juce::String& text)
    {
        // Needs a cell that opens an editor when pressed. The text replaces what the field held
        // and is not yet applied: the caller still has to confirm or cancel.
        pressCell (row, columnId);
        auto* field = cell (row, columnId).getTextField();
        EXPECT_NE (field, nullptr);
        field->setText (text);
        return *field;
    }

    // Synthetic window input needs a native window to arrive at, which addToDesktop creates. Tests
    // that call component handlers directly do without it.
    void showWindow()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
};
} // namespace

//============================================================================== rows
TEST_F (LayerSortTabTest, RowsShowTheSelectedLayersWithUnitsAndADashForSynths)
{
    auto layers = showMixedLayers();
    ASSERT_EQ (tab().getNumRows(), 3);

    // Peak plus gain for Kick is -6 + 2.5 = -3.5. Tone's -12.345 is shown with one decimal as
    // -12.3, and Room's peak of -250 is shown as -inf. The synth has no peak, so both columns
    // derived from one show a dash without a unit.
    const std::vector<std::vector<juce::String>> expected {
        { "Kick", decibels ("-6"), decibels ("-3.5"), decibels ("2.5") },
        { "Tone", "-", "-", decibels ("-12.3") },
        { "Room", decibels ("-inf"), decibels ("-inf"), decibels ("0") },
    };
    const int columns[] = { LayerSortTab::labelColumn, LayerSortTab::peakColumn, LayerSortTab::peakPlusGainColumn,
                            LayerSortTab::gainColumn };

    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (cellText (row, columns[i]), expected[(size_t) row][(size_t) i]) << "row " << row << ", column " << columns[i];

    // A silent peak stays silent whatever the gain, one stored out of range too.
    layers[3].setProperty (ids::gain, 100.0, nullptr);
    // The sum here would be -250 + 100 = -150, yet the text stays -inf. The 100 gets in because
    // setProperty writes to the tree directly, past the limit of 36 that applies to typed values.
    EXPECT_EQ (cellText (2, LayerSortTab::peakPlusGainColumn), decibels ("-inf"));

    // The gain column holds a slider left of its 50 px text.
    auto& gain = cell (0, LayerSortTab::gainColumn);
    EXPECT_TRUE (gain.getSlider().isVisible());
    EXPECT_EQ (gain.getValueLabel().getBounds(), juce::Rectangle<int> (gain.getWidth() - 50, 0, 50, gain.getHeight()));
    EXPECT_FALSE (cell (0, LayerSortTab::labelColumn).getSlider().isVisible());

    // The rows follow the selection.
    layers[2].setProperty (ids::selected, true, nullptr);
    // Rows keep the order of the layer list, so the newly selected layer appears as row 2 and
    // pushes Room down to row 3.
    ASSERT_EQ (tab().getNumRows(), 4);
    EXPECT_EQ (cellText (2, LayerSortTab::labelColumn), "Unselected");
    setLayers ({});
    EXPECT_EQ (tab().getNumRows(), 0);
}

// Peak plus gain is editable only where a gain can reach the typed level: Kick qualifies, while
// the synth without a peak and the silent sample do not.
TEST_F (LayerSortTabTest, OnlyLabelsGainsAndSamplePeakPlusGainOpenAnEditor)
{
    showMixedLayers();

    struct Case
    {
        int row, columnId;
        bool opens;
    };
    const std::vector<Case> cases {
        { 0, LayerSortTab::labelColumn, true },          { 0, LayerSortTab::peakColumn, false },
        { 0, LayerSortTab::peakPlusGainColumn, true },   { 1, LayerSortTab::peakPlusGainColumn, false },
        { 1, LayerSortTab::gainColumn, true },           { 2, LayerSortTab::peakColumn, false },
        { 2, LayerSortTab::peakPlusGainColumn, false },  // silent: no gain reaches a level
    };

    for (const auto& c : cases)
    {
        pressCell (c.row, c.columnId);
        auto& pressed = cell (c.row, c.columnId);
        EXPECT_EQ (pressed.isEditorOpen(), c.opens) << "row " << c.row << ", column " << c.columnId;
        if (pressed.isEditorOpen())
        {
            // The popup has to be modal for a press elsewhere to be reported to it, which is how
            // such a press confirms the edit. The field starts with the displayed text, unit
            // included, so parsing has to accept "dB".
            EXPECT_TRUE (pressed.getPopup()->isCurrentlyModal());
            EXPECT_EQ (pressed.getTextField()->getText(), pressed.getValueLabel().getText());
            // Closed before the next case, so that each press starts with no modal popup open.
            pressed.closeEditor();
        }
    }
}

//============================================================================== edits
TEST_F (LayerSortTabTest, TypedValuesAreConvertedAndClampedAndEachIsOneUndoStep)
{
    auto layers = showMixedLayers();

    struct Case
    {
        int row, columnId;
        const char* text;
        juce::Identifier property;
        juce::var expected;
    };
    // A typed peak plus gain is stored as gain = typed value - peak, limited to -60..36. With a
    // peak of -6, "-20 dB" gives -14 and "-100" would need -94, so it ends at -60. Text without a
    // number reads as 0, and labels keep their surrounding spaces.
    const std::vector<Case> cases {
        { 0, LayerSortTab::peakPlusGainColumn, "50", ids::gain, 36.0 },    // 56 dB would be needed: the range ends at 36
        { 0, LayerSortTab::peakPlusGainColumn, "-100", ids::gain, -60.0 },
        { 2, LayerSortTab::peakPlusGainColumn, "-10", ids::gain, 0.0 },    // no gain lifts a silent peak: nothing
        { 0, LayerSortTab::peakPlusGainColumn, "-20 dB", ids::gain, -14.0 },
        { 0, LayerSortTab::gainColumn, "99", ids::gain, 36.0 },
        { 0, LayerSortTab::gainColumn, "-3.25 dB", ids::gain, -3.25 },
        { 0, LayerSortTab::gainColumn, "loud", ids::gain, 0.0 },
        { 1, LayerSortTab::labelColumn, " Tone 2 ", ids::label, " Tone 2 " },
        { 2, LayerSortTab::peakColumn, "-3", ids::gain, 0.0 },             // not editable: nothing
    };

    for (const auto& c : cases)
    {
        const auto layer = tab().getRows()[(size_t) c.row];
        // Read before the edit, since layer refers to the same node the tab writes to.
        const auto before = layer[c.property];
        gesture ([&] { tab().setCellValue (c.row, c.columnId, c.text, false); });
        EXPECT_EQ (layer[c.property], c.expected) << c.text;

        // Cases that expect no change have left nothing to undo, so undo() is only required after
        // a real change. Undoing also puts the layer back, which lets every case start from the
        // same values.
        if (before != c.expected)
        {
            EXPECT_TRUE (undoManager().undo()) << c.text;
            EXPECT_EQ (layer[c.property], before) << c.text << " (undone)";
        }
    }
}

TEST_F (LayerSortTabTest, ConfirmingAppliesTheTextAndEscapeOrAnEmptyTextDoNot)
{
    auto layers = showMixedLayers();

    struct Case
    {
        const char* what;
        const char* text;
        std::function<void (SGPCell&)> finish;
        bool applied;
    };
    // Each entry ends the edit by another route. The press outside is simulated through
    // inputAttemptWhenModal, which JUCE calls on a modal component when input is aimed at
    // something it blocks.
    const std::vector<Case> cases {
        { "Return", "-7", [] (SGPCell& c) { pressKeyIn (*c.getTextField(), juce::KeyPress (juce::KeyPress::returnKey)); }, true },
        { "Shift+Return", "-8", [] (SGPCell& c)
          { pressKeyIn (*c.getTextField(), juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)); }, true },
        { "a press outside", "-9", [] (SGPCell& c) { c.getPopup()->inputAttemptWhenModal(); }, true },
        { "focus loss", "-10", [] (SGPCell& c) { c.getTextField()->focusLost (juce::Component::focusChangedByMouseClick); }, true },
        { "Escape", "-11", [] (SGPCell& c) { pressKeyIn (*c.getTextField(), juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
        { "Return on an empty text", "", [] (SGPCell& c) { pressKeyIn (*c.getTextField(), juce::KeyPress (juce::KeyPress::returnKey)); }, false },
    };

    for (const auto& c : cases)
    {
        // The start value of 1 differs from every typed number and also from 0. An empty text that
        // was wrongly applied would read as 0 and so be told apart from one that was ignored.
        layers[0].setProperty (ids::gain, 1.0, nullptr);
        typeInto (0, LayerSortTab::gainColumn, c.text);
        gesture ([&] { c.finish (cell (0, LayerSortTab::gainColumn)); });

        EXPECT_FALSE (cell (0, LayerSortTab::gainColumn).isEditorOpen()) << c.what;
        // A modal popup left behind would go on blocking input to the rest of the editor, even if
        // the cell reported its editor as closed.
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << c.what;
        EXPECT_DOUBLE_EQ ((double) layers[0][ids::gain], c.applied ? juce::String (c.text).getDoubleValue() : 1.0) << c.what;
    }
}

TEST_F (LayerSortTabTest, ASelectedColumnTakesTheEditIntoEveryRowInOneUndoStep)
{
    auto layers = showMixedLayers();
    auto& header = tab().getTable().getHeader();

    // Selecting the column first is what widens the following edit from the pressed row to all
    // rows.
    header.columnClicked (LayerSortTab::peakPlusGainColumn, {});
    EXPECT_EQ (tab().selectedColumnId, LayerSortTab::peakPlusGainColumn);

    const auto unselectedGain = layers[2][ids::gain];
    auto& field = typeInto (0, LayerSortTab::peakPlusGainColumn, "-10");
    gesture ([&] { pressKeyIn (field, juce::KeyPress (juce::KeyPress::returnKey)); });

    // Each row converts the typed level with its own peak instead of copying one gain: -10 - (-6)
    // = -4 for Kick, and -10 - 0 = -10 for the synth.
    EXPECT_DOUBLE_EQ ((double) layers[0][ids::gain], -4.0);
    EXPECT_DOUBLE_EQ ((double) layers[1][ids::gain], -10.0) << "a synth's missing peak counts as 0";
    EXPECT_DOUBLE_EQ ((double) layers[3][ids::gain], 0.0) << "no gain lifts a silent sample";
    EXPECT_EQ (layers[2][ids::gain], unselectedGain) << "unselected layers are not rows";
    EXPECT_EQ (cellText (0, LayerSortTab::peakPlusGainColumn), decibels ("-10"));

    // A single undo has to restore all the rows, which shows that the edits were recorded as one
    // transaction.
    EXPECT_TRUE (undoManager().undo());
    EXPECT_DOUBLE_EQ ((double) layers[0][ids::gain], 2.5);
    EXPECT_DOUBLE_EQ ((double) layers[1][ids::gain], -12.345);
    EXPECT_DOUBLE_EQ ((double) layers[3][ids::gain], 0.0);

    // A second click on the title clears the selection; so does a press in
    // another column (whose edit then applies to its own row only) or on the
    // table outside the rows.
    header.columnClicked (LayerSortTab::peakPlusGainColumn, {});
    EXPECT_EQ (tab().selectedColumnId, -1);

    // The label column is selected, but the press lands in the gain column and clears that
    // selection before the text is applied. So the 5 reaches only row 1, and row 0 keeps its 2.5.
    header.columnClicked (LayerSortTab::labelColumn, {});
    auto& gainField = typeInto (1, LayerSortTab::gainColumn, "5");
    EXPECT_EQ (tab().selectedColumnId, -1);
    gesture ([&] { pressKeyIn (gainField, juce::KeyPress (juce::KeyPress::returnKey)); });
    EXPECT_DOUBLE_EQ ((double) layers[1][ids::gain], 5.0);
    EXPECT_DOUBLE_EQ ((double) layers[0][ids::gain], 2.5);

    header.columnClicked (LayerSortTab::labelColumn, {});
    auto& table = tab().getTable();
    // Two pixels above the bottom edge, which lies below the three rows, so the press hits the
    // table itself and not a cell.
    table.mouseDown (makeMouseEvent (table, { 10.0f, (float) table.getHeight() - 2.0f }));
    EXPECT_EQ (tab().selectedColumnId, -1);
}

TEST_F (LayerSortTabTest, RealPressesOutsideTheEditorConfirmItAndReachNothingElse)
{
    auto layers = showMixedLayers();
    showWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());

    // This reference is used across two confirmed edits, so the test relies on the table
    // refreshing the same cell component when its rows are rebuilt.
    auto& label = cell (0, LayerSortTab::labelColumn);
    gesture ([&] { mouse.click (mouse.centreOf (label)); });
    ASSERT_TRUE (label.isEditorOpen());
    label.getTextField()->setText ("Snare");

    // The band the popup keeps free above the field counts as outside.
    gesture ([&] { mouse.click (mouse.at (*label.getPopup(), { 5.0f, 5.0f })); });
    EXPECT_FALSE (label.isEditorOpen());
    EXPECT_EQ (layers[0][ids::label].toString(), "Snare");

    gesture ([&] { mouse.click (mouse.centreOf (label)); });
    ASSERT_TRUE (label.isEditorOpen());
    label.getTextField()->setText ("Clap");
    // This cell would open an editor if the press reached it, so its staying closed shows that the
    // press was used up by the confirmation.
    auto& other = cell (1, LayerSortTab::labelColumn);
    gesture ([&] { mouse.click (mouse.centreOf (other)); });
    EXPECT_EQ (layers[0][ids::label].toString(), "Clap");
    EXPECT_FALSE (cell (1, LayerSortTab::labelColumn).isEditorOpen()) << "the press only confirmed the open editor";
}

TEST_F (LayerSortTabTest, TheGainSliderWritesThroughTheUndoManagerAndTheTextsFollow)
{
    auto layers = showMixedLayers();
    showWindow();
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());
    auto& slider = cell (0, LayerSortTab::gainColumn).getSlider();

    // Every step of the drag rebuilds the table's cells, the slider's binding too.
    const auto thumb = mouse.at (slider, { slider.pixelOf (slider.getValue()), slider.getHeight() / 2.0f });
    gesture ([&] { mouse.drag (thumb, thumb + juce::Point<float> (12.0f, 0.0f), {}, 6); });
    const auto gain = (double) layers[0][ids::gain];
    // The range of 96 dB (-60 to 36) is spread over the slider's width less 8 px. On a slider 104
    // px wide, 12 px would be 12 * 96 / 96 = 12 dB, taking 2.5 to 14.5. The tolerance allows for
    // rounding to pixels.
    EXPECT_NEAR (gain, 2.5 + 12.0 * 96.0 / (double) (slider.getWidth() - 8), 0.5);
    // The expected text is made from the stored gain, not the calculated one, so it is exact
    // despite the tolerance above. The temporary string behind toRawUTF8 lives until the end of
    // the statement, long enough for decibels to copy it.
    EXPECT_EQ (cellText (0, LayerSortTab::gainColumn), decibels (murl::levelText ((float) gain).toRawUTF8()));
    EXPECT_EQ (cellText (0, LayerSortTab::peakPlusGainColumn), decibels (murl::levelText ((float) gain - 6.0f).toRawUTF8()));

    // The drag wrote several intermediate values, but one undo must return to the value before the
    // press.
    EXPECT_TRUE (undoManager().undo());
    EXPECT_DOUBLE_EQ ((double) layers[0][ids::gain], 2.5);
}

//============================================================================== actions
TEST_F (LayerSortTabTest, MenuSortsTheSelectedLayersInOneUndoStep)
{
    auto layers = showMixedLayers();
    // A deep copy is needed here: a plain ValueTree copy would share the nodes and follow every
    // sort, making the final comparison meaningless.
    const auto original = layerList().createCopy();

    const auto entries = menuEntries (tab().createActionsMenu());
    std::vector<juce::String> texts;
    for (const auto& entry : entries)
        texts.push_back (entry.text);
    EXPECT_EQ (texts, (std::vector<juce::String> { "sort selection by label", "sort selection by waveform peak",
                                                   "sort selection by peak+gain", "reverse selection order", "group builder.." }));

    // Reads the rows anew at each call, so the same lambda shows the order after each sort and
    // undo.
    const auto labels = [this]
    {
        std::vector<juce::String> result;
        for (const auto& row : tab().getRows())
            result.push_back (row[ids::label].toString());
        return result;
    };

    gesture ([&] { chooseEntry (tab().createActionsMenu(), "sort selection by label"); });
    EXPECT_EQ (labels(), (std::vector<juce::String> { "Kick", "Room", "Tone" }));
    // The unselected layer keeps its index. The sorted layers are distributed over the places the
    // selected ones held before: 0, 1 and 3.
    EXPECT_EQ (layerList().getChild (2)[ids::label].toString(), "Unselected");

    gesture ([&] { chooseEntry (tab().createActionsMenu(), "sort selection by waveform peak"); });
    // Loudest first: with the synth's missing peak taken as 0, the order is 0, -6, -250.
    EXPECT_EQ (labels(), (std::vector<juce::String> { "Tone", "Kick", "Room" }));

    EXPECT_TRUE (undoManager().undo());
    EXPECT_EQ (labels(), (std::vector<juce::String> { "Kick", "Room", "Tone" }));
    // The two sorts are separate steps: the first undo returns to the label order, the second to
    // the list as it was built.
    EXPECT_TRUE (undoManager().undo());
    EXPECT_TRUE (layerList().isEquivalentTo (original));
}

TEST_F (LayerSortTabTest, GroupBuilderAsksForTheNumberOfGroups)
{
    showLayers ({ { ids::sample, true }, { ids::sample, true }, { ids::synth1, true }, { ids::sample, true }, { ids::sample, true } });

    struct Case
    {
        const char* text;
        const char* button;
        int groups;
    };
    // Only a positive number confirmed with OK builds groups. Cancel, zero, a negative number and
    // text without a number must leave the list as it was.
    const std::vector<Case> cases { { "2", "OK", 2 }, { "2", "Cancel", 0 }, { "0", "OK", 0 }, { "-1", "OK", 0 }, { "x", "OK", 0 } };

    for (const auto& c : cases)
    {
        const auto before = layerList().createCopy();
        // Returns before the question is answered, so the test has to find the open dialog and
        // press its button, and the grouping happens in the callback.
        tab().groupBuilder();
        pump();
        auto* dialog = findOpenAlertWindow();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Group Builder");
        EXPECT_EQ (dialog->getTextEditorContents ("text"), "4");
        dialog->getTextEditor ("text")->setText (c.text);
        gesture ([&] { pressAlertButton (*dialog, c.button); });

        auto groups = 0;
        for (const auto& child : layerList())
            groups += child.hasType (ids::sgroup) ? 1 : 0;
        EXPECT_EQ (groups, c.groups) << c.text << " " << c.button;

        if (c.groups > 0)
        {
            // Five layers in two groups are split 3 and 2, with the larger group first. Layers
            // inside a group still count as rows, so the table keeps all five.
            EXPECT_EQ (layerList().getChild (0).getNumChildren(), 3);
            EXPECT_EQ (tab().getNumRows(), 5);
            EXPECT_TRUE (undoManager().undo());
        }
        // Compared after the undo for the case that built groups and directly for the others, so
        // both a complete undo and an untouched list are checked.
        EXPECT_TRUE (layerList().isEquivalentTo (before)) << c.text << " " << c.button;
    }
}

TEST_F (LayerSortTabTest, GroupBuilderCountsTheLayersWhenTheAnswerComes)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true }, { ids::sample, true }, { ids::sample, true },
                                { ids::sample, true }, { ids::sample, true } });

    // The dialog opens with six selected layers; two remain when it is answered.
    tab().groupBuilder();
    pump();
    auto* dialog = findOpenAlertWindow();
    ASSERT_NE (dialog, nullptr);
    // Removes the last four layers behind the dialog's back and without an undo entry. The vector
    // keeps its own references to the nodes, so its handles stay valid.
    for (size_t i = 2; i < layers.size(); ++i)
        layerList().removeChild (layers[i], nullptr);
    dialog->getTextEditor ("text")->setText ("3");
    gesture ([&] { pressAlertButton (*dialog, "OK"); });

    // Three groups were asked for, but only two layers are left, and the result is one group
    // holding both. A count taken when the dialog opened would still have been six.
    ASSERT_EQ (layerList().getNumChildren(), 1);
    EXPECT_EQ (layerList().getChild (0).getNumChildren(), 2);

    // Closing the editor while the dialog is open cancels it; the callback finds no tab.
    setLayers ({ { ids::sample, true }, { ids::sample, true } });
    tab().groupBuilder();
    pump();
    ASSERT_NE (findOpenAlertWindow(), nullptr);
    // From here on tab() must not be called. The layer list is still readable because it does not
    // belong to the editor.
    editor.reset();
    pump (50);
    EXPECT_EQ (findOpenAlertWindow(), nullptr);
    // Two direct children mean that nothing was grouped, as a group around both layers would leave
    // one.
    EXPECT_EQ (layerList().getNumChildren(), 2);
}

//============================================================================== picture
TEST_F (LayerSortTabTest, PictureOfTheSortMixPage)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true }, { ids::synth1, true }, { ids::sample, true },
                                { ids::sample, false } });
    // The three arrays run parallel to the layers. The synth's entry in peaks only fills its
    // place, since the loop below stores a peak for samples alone.
    const char* labels[] = { "Kick In", "Kick Out", "Sub Tone", "Snare Top", "Room" };
    const double peaks[] = { -1.25, -7.5, 0.0, -250.0, -3.0 };
    const double gains[] = { 0.0, 6.0, -12.345, 12.0, 0.0 };
    for (size_t i = 0; i < layers.size(); ++i)
    {
        layers[i].setProperty (ids::label, labels[i], nullptr).setProperty (ids::gain, gains[i], nullptr);
        if (layers[i].hasType (ids::sample))
            layers[i].setProperty (ids::maxpeakgain, peaks[i], nullptr);
    }
    // The first two in a group.
    auto group = murl::createSampleGroup (1);
    layerList().addChild (group, 0, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        // A ValueTree node has one parent at a time, so it is taken out of the list before it is
        // added to the group.
        layerList().removeChild (layers[(size_t) i], nullptr);
        group.appendChild (layers[(size_t) i], nullptr);
    }
    pump();

    ASSERT_EQ (editor->getGeneratorPage().getSoundEditor().getCurrentTab(), (int) SoundEditor::sortMixTab);
    ASSERT_TRUE (tab().isVisible());
    // The two grouped layers count along with Sub Tone and Snare Top; Room is unselected and has
    // no row.
    ASSERT_EQ (tab().getNumRows(), 4);
    tab().getTable().getHeader().columnClicked (LayerSortTab::gainColumn, {});
    // A press in the selected column keeps the selection, so the picture shows the highlighted
    // column and an open editor together.
    pressCell (1, LayerSortTab::gainColumn);
    ASSERT_TRUE (cell (1, LayerSortTab::gainColumn).isEditorOpen());

    const auto image = writePictures (*editor, "editor-sort-mix-tab");
    ASSERT_TRUE (image.isValid());
    cell (1, LayerSortTab::gainColumn).closeEditor();
}

// The rows are the selected layers: a change of another layer, or another
// layer added or removed, rebuilds no cell (a load changes dozens of
// properties of each of thousands of layers, and rebuilt the whole table
// for each); a change of a selected layer does.
TEST_F (LayerSortTabTest, OnlyChangesOfSelectedLayersRebuildTheRows)
{
    auto layers = showMixedLayers();
    auto& label = cell (0, LayerSortTab::labelColumn).getValueLabel();
    // Written straight into the label as a marker that no layer contains. Any rebuild replaces it
    // with the stored label, so its survival proves that the cell was left alone.
    label.setText ("not rebuilt", juce::dontSendNotification);

    layers[2].setProperty (ids::gain, -3.0, nullptr).setProperty (ids::maxpeakgain, -9.0, nullptr);
    auto list = layers[2].getParent();
    // The added layer has no selected property and therefore must not count as a row.
    list.appendChild (juce::ValueTree (ids::sample).setProperty (ids::label, "added", nullptr), nullptr);
    list.removeChild (list.getNumChildren() - 1, nullptr);
    EXPECT_EQ (label.getText(), "not rebuilt");
    EXPECT_EQ (tab().getNumRows(), 3);

    // Which layer changed decides, not which property: gain and peak of the unselected layer had
    // no effect, while the pan of a selected one brings "Kick" back.
    layers[1].setProperty (ids::pan, 10.0, nullptr);
    EXPECT_EQ (label.getText(), "Kick") << "a selected layer's change rebuilds the rows";
}
