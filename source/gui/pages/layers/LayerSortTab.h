#pragma once

#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/views/CustomTableListBox.h"
#include "state/LayerSorting.h"

#include <memory>
#include <vector>

namespace murl
{
class IconButtonVT;
class PluginEditor;
class kvSlider2VT;
} // namespace murl

class LayerSortTab;

//==============================================================================
/** The transparent holder of a table cell's text field while it is edited:
    modal, so a press outside it confirms the edit and reaches nothing else.
    It takes no clicks itself, so its empty margins count as outside. */
class SGPPopup : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void popupClickedOutside (SGPPopup*) {}
        virtual void popupShiftReturnPressed (SGPPopup*) {}
    };

    SGPPopup();

    /** Shift+Return (which the text field passes on) is reported; every key is consumed. */
    bool keyPressed (const juce::KeyPress&) override;
    /** True for components inside this popup (found from the target's parent up). */
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void inputAttemptWhenModal() override;

    Listener* listener = nullptr;   ///< not owned
};

//==============================================================================
/** One cell of the Sort/Mix table: its value text with unit, the gain slider
    in the gain column, and the text field a press opens on an editable cell.
    A confirmed non-empty text goes to LayerSortTab::setCellValue. */
class SGPCell : public juce::Component,
                public juce::TextEditor::Listener,
                public SGPPopup::Listener
{
public:
    SGPCell();
    ~SGPCell() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void popupClickedOutside (SGPPopup*) override;
    void popupShiftReturnPressed (SGPPopup*) override;

    /** Removes and destroys an open editor without applying its text. */
    void closeEditor();

    bool isEditorOpen() const noexcept          { return popup != nullptr; }
    juce::TextEditor* getTextField() noexcept   { return textField.get(); }
    SGPPopup* getPopup() noexcept               { return popup.get(); }
    juce::Label& getValueLabel() noexcept       { return valueLabel; }
    murl::kvSlider2VT& getSlider() noexcept     { return *slider; }

private:
    friend class LayerSortTab;

    /** Closes the editor, then applies its text when it is not empty. */
    void applyEditor();

    int row = 0;
    int columnId = 0;
    juce::Label valueLabel;
    std::unique_ptr<SGPPopup> popup;
    std::unique_ptr<juce::TextEditor> textField;
    std::unique_ptr<murl::kvSlider2VT> slider;
    juce::String valueText, unitText;
    bool editable = false;
    bool hasSlider = false;
    juce::Identifier boundProperty;
    LayerSortTab* owner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SGPCell)
};

//==============================================================================
/** The Sort/Mix table's header: a click on a column title selects that
    column for edits of all rows, a second click clears it. No sorting. */
class LayerSortTabHeader : public juce::TableHeaderComponent,
                           public juce::SettableTooltipClient
{
public:
    explicit LayerSortTabHeader (LayerSortTab& owner) : tab (owner) {}

    void columnClicked (int columnId, const juce::ModifierKeys&) override;

private:
    LayerSortTab& tab;
};

//==============================================================================
/**
    The sound editor's Sort/Mix page: a table of the selected layers (label,
    waveform peak, peak plus gain, gain) in which labels, gains and target
    levels are typed, one cell or, with its column title selected, a whole
    column at once; and a menu that sorts the selected layers in their slots,
    reverses them or spreads them over new groups. It follows the layer list
    ("slist") through its own tree listener; every edit goes through the
    processor's undo manager. Message thread only.
*/
class LayerSortTab : public juce::Component,
                     public murl::PluginComponent,
                     public juce::TableListBoxModel,
                     public CustomTableListBoxListener
{
public:
    using SortMode = murl::LayerSortMode;

    enum ColumnId
    {
        labelColumn = 1,
        peakColumn = 2,
        peakPlusGainColumn = 3,
        gainColumn = 10
    };

    explicit LayerSortTab (murl::PluginEditor& editor);
    ~LayerSortTab() override;

    /** Collects the selected layers again and refreshes the table. */
    void refreshLayers();

    /** Writes a typed text into the cell's layer (every row's with `applyToAll`):
        the label as typed; a gain or a target peak+gain through the layer gain
        range, clamped; the gain then written for peak+gain is not clamped again. */
    void setCellValue (int row, int columnId, const juce::String& text, bool applyToAll);

    /** The actions menu (sorting, reverse, group builder) and its display at the actions button. */
    juce::PopupMenu createActionsMenu();
    void actionsMenu();

    /** Reorders the selected layers in their slots; one undoable run. */
    void sortLayers (SortMode mode);

    /** Asks for a number of groups, then spreads the selected layers, counted
        when the answer comes, over that many new groups. */
    void groupBuilder();

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;

    void tableBackgroundClicked (const juce::MouseEvent&) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override          { refreshIfItHoldsRows (child); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int) override   { refreshIfItHoldsRows (child); }

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The column whose title was clicked, or -1. */
    int selectedColumnId = -1;

    const std::vector<juce::ValueTree>& getRows() const noexcept   { return rows; }

    CustomTableListBox& getTable() noexcept                        { return *table; }
    murl::IconButtonVT& getActionsButton() noexcept                { return *actionsButton; }
    /** The cell component of a row and column, or null while the row is not shown. */
    SGPCell* getCell (int row, int columnId);

private:
    /** Refreshes the rows when `subtree` (added or removed) is or holds a
        selected layer: any other subtree of the list changes no row, and a
        load adds and removes thousands of them. */
    void refreshIfItHoldsRows (const juce::ValueTree& subtree);

    juce::ValueTree slist;
    std::vector<juce::ValueTree> rows;
    std::unique_ptr<CustomTableListBox> table;
    std::unique_ptr<murl::IconButtonVT> actionsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerSortTab)
};
