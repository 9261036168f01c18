/*
 * Shows the selected layers as table rows and turns typed cell texts into property writes on their
 * value trees. A press on an editable cell opens a text field inside a modal popup placed on the
 * tab; confirming it closes the field first and then hands the text to the tab, which writes label
 * or gain through the undo manager. Those writes come back through the tab's tree listener, which
 * collects the rows again and refreshes the cells, so no edit updates the display directly. The
 * column selected by its title is shared state on the tab: header and cells change it, and a cell
 * reads it to decide between one row and all.
 */
#include "LayerSortTab.h"

#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/popups/PopupMenuCallback.h"
#include "gui/widgets/popups/TextEntryDialog.h"
#include "gui/widgets/bound/kvSlider2VT.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "state/TextAndNumberHelpers.h"
#include "state/ranges/ProductParameterRanges.h"

#include <algorithm>
#include <cmath>

namespace ids = murl::ids;

namespace
{
/** The height of the table's title row; the actions button sits at its right end. */
constexpr int sortTableHeaderHeight = 20;
/** How far a gain slider's track stands out from the table's background. */
constexpr float gainTrackContrast = 0.38f;

/** The width of a gain cell's value text; the slider takes the rest. */
constexpr int gainTextWidth = 50;
/** The empty band above an open text field and beside it, which counts as outside. */
constexpr int editorBandAbove = 14;
constexpr int editorBandRight = 8;

/** A level property as the table reads it: missing counts 0. */
float levelOf (const juce::ValueTree& layer, const juce::Identifier& property)
{
    // The property is read as a double and narrowed, matching setCellValue, which stores gains as
    // doubles.
    return (float) (double) layer.getProperty (property, 0.0);
}

/** A silent sample stays silent whatever its gain: no gain reaches a level from it. */
bool hasSilentPeak (const juce::ValueTree& layer)
{
    // The threshold itself already counts as silent. Both the display and the editing of peak+gain
    // depend on this test, so they must keep using the same one.
    return levelOf (layer, ids::maxpeakgain) <= murl::silentLevelDb;
}

/** "value", or "value unit" with a thin space between. */
juce::String withUnit (const juce::String& valueText, const juce::String& unit)
{
    return unit.isEmpty() ? valueText : valueText + murl::thinSpace() + unit;
}
} // namespace

//============================================================================== SGPPopup
SGPPopup::SGPPopup()
{
    // The popup lets presses fall through its empty margins while its child, the text field, still
    // receives them.
    setInterceptsMouseClicks (false, true);
}

// The text field gets a key first, so only what it leaves unhandled arrives here. Returning true
// stops such a key from travelling on to the parents, where it could trigger something else during
// the edit.
bool SGPPopup::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey && key.getModifiers().isShiftDown() && listener != nullptr)
        listener->popupShiftReturnPressed (this);
    return true;
}

bool SGPPopup::canModalEventBeSentToComponent (const juce::Component* target)
{
    // The nearest enclosing popup decides, so a component inside another cell's popup is refused.
    // As the walk begins at the parent, the popup itself is refused too, as is a null target.
    for (auto* c = target != nullptr ? target->getParentComponent() : nullptr; c != nullptr; c = c->getParentComponent())
        if (auto* popup = dynamic_cast<const SGPPopup*> (c))
            return popup == this;
    return false;
}

// JUCE calls this when a press is blocked by the modal state, which is how a press outside the
// field becomes a confirmation.
void SGPPopup::inputAttemptWhenModal()
{
    if (listener != nullptr)
        listener->popupClickedOutside (this);
}

//============================================================================== SGPCell
SGPCell::SGPCell() : slider (std::make_unique<murl::kvSlider2VT> (juce::String()))
{
    valueLabel.setFont (murl::lunokaFont13());
    valueLabel.setBorderSize ({ 0, 3, 0, 0 });
    // The label covers the cell, or its right part beside a slider, so it must let presses through
    // for mouseDown of the cell to see them.
    valueLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (valueLabel);

    slider->vertical = false;
    // Added hidden: refreshComponentForCell shows the slider once the cell serves the gain column.
    addChildComponent (*slider);
}

SGPCell::~SGPCell()
{
    // The popup is a child of the tab and both popup and field point back to this cell as their
    // listener, so they have to be detached before the cell goes.
    closeEditor();
}

void SGPCell::paint (juce::Graphics& g)
{
    // Colours are looked up at each paint, so a changed colour scheme shows at the next repaint
    // without recreating the cells.
    valueLabel.setColour (juce::Label::textColourId, murl::findSchemeColour (this, ids::textmain));
    // The gain slider lies on the table's display background, which a dark
    // scheme makes darker than the panels' groove colour: its track is that
    // background moved towards the opposite brightness (the bright scheme's
    // grey on white).
    slider->setColour (juce::Slider::trackColourId, murl::findSchemeColour (this, ids::dispbackground).contrasting (gainTrackContrast));

    // An alpha of 128 of 255 tints the selected column at about half strength, so the row stripes
    // stay visible beneath it.
    if (owner != nullptr && owner->selectedColumnId == columnId)
        g.fillAll (murl::findSchemeColour (this, ids::selectionmain).withAlpha ((juce::uint8) 128));
}

void SGPCell::resized()
{
    if (hasSlider)
    {
        // A gain cell 110 px wide gives the slider 60 px and the text 50. A cell narrower than 50
        // px gives all its width to the text, and the slider gets a width of 0 rather than a
        // negative one.
        const auto textWidth = std::min (getWidth(), gainTextWidth);
        valueLabel.setBounds (getWidth() - textWidth, 0, textWidth, getHeight());
        slider->setBounds (0, 0, getWidth() - textWidth, getHeight());
    }
    else
    {
        valueLabel.setBounds (getLocalBounds());
    }
}

// Opens the editor of an editable cell. The column selection is settled before the editable test,
// so pressing a read-only cell of another column still clears it.
void SGPCell::mouseDown (const juce::MouseEvent&)
{
    if (owner == nullptr)
        return;

    // A press inside the selected column keeps the selection, and applyEditor then writes to all
    // rows. A press in another column drops it, so that edit concerns one row.
    if (owner->selectedColumnId != columnId)
    {
        owner->selectedColumnId = -1;
        owner->repaint();
    }

    if (! editable || popup != nullptr)
        return;

    // The popup belongs to the tab rather than to the cell, which would clip its margins, so the
    // cell's area is converted to the tab's coordinates.
    auto area = owner->getLocalArea (this, getLocalBounds());
    if (hasSlider)
    {
        const auto textWidth = std::min (area.getWidth(), gainTextWidth);
        // The field covers only the value text: a gain cell 110 px wide loses 60 px on the left,
        // which leaves the slider uncovered.
        area = area.withTrimmedLeft (area.getWidth() - textWidth);
    }

    popup = std::make_unique<SGPPopup>();
    popup->listener = this;
    owner->addAndMakeVisible (*popup);
    // The popup grows by 14 px above and 8 px to the right, and the field inside starts 14 px
    // down, so the two offsets cancel and the field lies exactly over the text. An area of 50 x 18
    // gives a popup of 58 x 32.
    popup->setBounds (area.getX(), area.getY() - editorBandAbove, area.getWidth() + editorBandRight, area.getHeight() + editorBandAbove);

    textField = std::make_unique<juce::TextEditor> (juce::String());
    popup->addAndMakeVisible (*textField);
    textField->setBounds (0, editorBandAbove, area.getWidth(), area.getHeight());
    textField->setFont (getLookAndFeel().getLabelFont (valueLabel));
    textField->setSelectAllWhenFocused (true);
    // The field starts with the label's text, unit included, so a confirmed but unchanged text
    // carries the unit to setCellValue as well. Passing false keeps this first text from being
    // reported as a change.
    textField->setText (valueLabel.getText(), false);
    textField->setPopupMenuEnabled (false);

    const auto textColour = owner->getSchemeColour (ids::textmain);
    auto background = owner->getSchemeColour (ids::dispbackground);
    // Odd rows are striped by paintRowBackground; the opaque field repeats that blend so that it
    // matches its row.
    if ((row & 1) != 0)
        background = background.overlaidWith (owner->getSchemeColour (ids::dispzebrastripe));
    textField->setColour (juce::TextEditor::textColourId, textColour);
    textField->setColour (juce::TextEditor::highlightedTextColourId, textColour);
    textField->setColour (juce::TextEditor::backgroundColourId, background);
    textField->addListener (this);

    // The popup neither takes the focus itself nor is deleted when its modal state ends, because
    // the cell's unique_ptr owns it. The focus goes to the field in the next step, once the popup
    // is on screen.
    popup->enterModalState (false, nullptr, false);
    textField->grabKeyboardFocus();
}

void SGPCell::closeEditor()
{
    // Makes repeated calls harmless, such as the destructor's after an edit that has already been
    // closed.
    if (popup == nullptr)
        return;

    // Destroying a focused text field reports a focus loss, which must not apply again.
    textField->removeListener (this);
    popup->exitModalState (0);
    if (auto* parent = popup->getParentComponent())
        parent->removeChildComponent (popup.get());
    // The cell owns field and popup separately, so the field is taken out of the popup before
    // either is destroyed.
    popup->removeAllChildren();
    popup.reset();
    textField.reset();
}

void SGPCell::applyEditor()
{
    // Several events can confirm the same edit, for instance Return followed by a delayed outside
    // press. The first one destroys the field and the later ones end here.
    if (textField == nullptr)
        return;

    // The text is copied first because closeEditor destroys the field that holds it.
    const auto text = textField->getText();
    closeEditor();

    // An empty text is dropped, so a label cannot be cleared by typing. The write makes the tab
    // refresh its table, possibly reusing or deleting this cell, so it has to stay the last step,
    // after the editor is closed.
    if (text.isNotEmpty() && owner != nullptr)
        owner->setCellValue (row, columnId, text, owner->selectedColumnId == columnId);
}

void SGPCell::textEditorReturnKeyPressed (juce::TextEditor&)   { applyEditor(); }
void SGPCell::textEditorFocusLost (juce::TextEditor&)          { applyEditor(); }
// Escape is the one key that discards the text; Return, Shift+Return and a loss of focus apply it.
void SGPCell::textEditorEscapeKeyPressed (juce::TextEditor&)   { closeEditor(); }
void SGPCell::popupClickedOutside (SGPPopup*)
{
    // Applied once the press has passed: closed at once, the popup would no
    // longer block it and JUCE would deliver it to the component pressed.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SGPCell> (this)]
    {
        // The cell may have been deleted before the message runs, for instance by a refresh of the
        // table; then the text is dropped.
        if (auto* cell = safe.getComponent())
            cell->applyEditor();
    });
}
void SGPCell::popupShiftReturnPressed (SGPPopup*)              { applyEditor(); }

//============================================================================== LayerSortTabHeader
void LayerSortTabHeader::columnClicked (int columnId, const juce::ModifierKeys&)
{
    // A click on the selected title sets -1, which matches no column id, and a click on another
    // title moves the selection there in one step.
    tab.selectedColumnId = tab.selectedColumnId == columnId ? -1 : columnId;
    tab.repaint();
}

//============================================================================== LayerSortTab
LayerSortTab::LayerSortTab (murl::PluginEditor& editor) : murl::PluginComponent (&editor)
{
    // Table and button are created before setSize, which calls resized at once, and resized uses
    // both of them without a null check.
    table = std::make_unique<CustomTableListBox> ("new component");
    addAndMakeVisible (*table);
    table->listener = this;

    actionsButton = std::make_unique<murl::IconButtonVT> ("new button");
    addAndMakeVisible (*actionsButton);
    actionsButton->setTooltip (juce::translate ("Display a menu to sort the selected layers by various parameters or reverse the layer order.\n\n"
                                                "Group builder distributes layers evenly into groups."));
    actionsButton->setButtonText (juce::translate ("="));

    setOpaque (true);
    slist = getDataGrandchild (ids::sampler, ids::slist);
    setSize (444, 220);

    table->setModel (this);
    table->setHeaderHeight (sortTableHeaderHeight);
    table->setOutlineThickness (0);
    table->setRowHeight (18);
    table->setWantsKeyboardFocus (false);
    table->setColour (juce::ListBox::backgroundColourId, getSchemeColour (ids::dispbackground));

    auto header = std::make_unique<LayerSortTabHeader> (*this);
    header->setTooltip ("Click any column title to select a full column to edit all values at once.");
    // The sortable flag is left out because a title click selects a column here. Columns can be
    // dragged to a new order, so cells are told apart by column id, never by position.
    constexpr auto columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::draggable
                               | juce::TableHeaderComponent::appearsOnColumnMenu;
    header->addColumn ("label", labelColumn, 90, -1, -1, columnFlags);
    header->addColumn ("peak", peakColumn, 40, -1, -1, columnFlags);
    header->addColumn ("peak+gain", peakPlusGainColumn, 40, -1, -1, columnFlags);
    header->addColumn ("gain", gainColumn, 110, -1, -1, columnFlags);
    // The preferred widths add up to 280 px; stretching fits the columns to the header's actual
    // width.
    header->setStretchToFitActive (true);
    header->setColour (juce::ListBox::textColourId, getSchemeColour (ids::textmain));
    table->setHeader (std::move (header));

    // JUCE ties a listener to this ValueTree object and not to the data behind it, so the member
    // must stay alive and is the one the destructor unregisters from.
    slist.addListener (this);

    actionsButton->setImages (murl::createMenuIcon (getSchemeColour (ids::buttoncontent)).get());
    actionsButton->setTriggeredOnMouseDown (true);
    actionsButton->onClick = [this] { actionsMenu(); };
    actionsButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    actionsButton->setColour (juce::TextButton::textColourOnId, getSchemeColour (ids::buttoncontent));
    actionsButton->setColour (juce::TextButton::textColourOffId, getSchemeColour (ids::buttoncontent));

    // Comes last because it needs the layer list, the model and the columns in place.
    refreshLayers();
}

LayerSortTab::~LayerSortTab()
{
    slist.removeListener (this);
    table.reset();   // its cells close their editors, which live on this tab
}

void LayerSortTab::refreshLayers()
{
    // The rows have to be replaced before updateContent, since the table then asks getNumRows and
    // refreshComponentForCell, which both read them.
    murl::collectLayers (slist, rows, true);
    table->updateContent();
    table->resized();
    table->repaint();
}

SGPCell* LayerSortTab::getCell (int row, int columnId)
{
    // The cast also turns a missing component into null, so callers have to check the result.
    return dynamic_cast<SGPCell*> (table->getCellComponent (columnId, row));
}

//============================================================================== table model
int LayerSortTab::getNumRows()
{
    return (int) rows.size();
}

void LayerSortTab::paintRowBackground (juce::Graphics& g, int row, int, int, bool)
{
    if ((row & 1) != 0)
        g.fillAll (getSchemeColour (ids::dispzebrastripe));
}

// Builds or reuses the component of one cell. JUCE hands over ownership of the existing component:
// it is either returned or deleted here, and the table owns what is returned.
juce::Component* LayerSortTab::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    // The table can still hold components of rows that have since gone after the selection shrank.
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
    {
        delete existing;
        return nullptr;
    }

    const auto& layer = rows[(size_t) row];
    const auto isSample = layer.hasType (ids::sample);
    const auto peak = levelOf (layer, ids::maxpeakgain);
    const auto gain = levelOf (layer, ids::gain);

    juce::String valueText, unit;
    switch (columnId)
    {
        case labelColumn:
            valueText = layer.getProperty (ids::label).toString();
            break;
        case peakColumn:
        case peakPlusGainColumn:
            if (isSample)
            {
                // A peak of -6 with a gain of 4 shows -2 in the peak+gain column. A silent sample
                // shows its bare peak there, and a layer that is not a sample shows a dash in both
                // peak columns.
                valueText = murl::levelText (columnId == peakColumn || hasSilentPeak (layer) ? peak : peak + gain);
                unit = "dB";
            }
            else
            {
                valueText = "-";
            }
            break;
        case gainColumn:
            valueText = murl::levelText (gain);
            unit = "dB";
            break;
        default:
            break;
    }

    // The table recycles cells across rows, so every field below is set anew on each call and
    // nothing of the previous row may linger.
    auto* cell = dynamic_cast<SGPCell*> (existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new SGPCell();
    }

    cell->boundProperty = columnId == gainColumn ? ids::gain : juce::Identifier();
    // The peak is measured and cannot be typed. Peak+gain can be typed only where a change of gain
    // moves the level, which rules out silent samples and layers that are not samples.
    cell->editable = columnId != peakColumn && (columnId != peakPlusGainColumn || (isSample && ! hasSilentPeak (layer)));
    cell->owner = this;
    cell->valueText = valueText;
    cell->unitText = unit;
    cell->columnId = columnId;
    cell->row = row;
    cell->valueLabel.setText (withUnit (valueText, unit), juce::dontSendNotification);

    cell->hasSlider = columnId == gainColumn;
    cell->slider->setVisible (cell->hasSlider);
    // The slider works on the gain of this row's layer, so it has to be attached again whenever
    // the cell is given another row.
    if (cell->hasSlider)
        cell->slider->attachWithParamRange (layer, ids::gain, &layerGainRange, getUndoManager());
    // Called by hand because JUCE calls resized only when the size changes, while a reused cell
    // may have gained or lost its slider at the same size.
    cell->resized();
    return cell;
}

void LayerSortTab::tableBackgroundClicked (const juce::MouseEvent&)
{
    selectedColumnId = -1;
    repaint();
}

//============================================================================== edits
void LayerSortTab::setCellValue (int row, int columnId, const juce::String& text, bool applyToAll)
{
    // Each row goes through the single-row path below, so a typed peak+gain gives every row its
    // own gain: -6 over peaks of -12 and -3 writes gains of 6 and -3, as far as the range allows.
    if (applyToAll)
    {
        // Rows are collected again after each write, so the count is read each time.
        for (int i = 0; i < (int) rows.size(); ++i)
            setCellValue (i, columnId, text, false);
        return;
    }

    // The layer list may have changed while the editor was open, so the row number can lie past
    // the end.
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;

    // The tree handle is copied, not referenced: the write below triggers refreshLayers, which
    // refills the vector while setProperty is still running.
    auto layer = rows[(size_t) row];
    const auto& range = layerGainRange;
    const auto setGain = [&] (float gain)
    {
        // Both gain columns write through this clamp, so a peak+gain target out of reach ends at
        // the range's limit: with a peak of -10, a typed -6 asks for a gain of 4.
        layer.setProperty (ids::gain, (double) juce::jlimit (range.getMinimum(), range.getMaximum(), gain), getUndoManager());
    };

    switch (columnId)
    {
        case labelColumn:
            layer.setProperty (ids::label, text, getUndoManager());
            break;
        case peakPlusGainColumn:
            // The gain that reaches the typed level, as near as the gain's range allows.
            if (! hasSilentPeak (layer))
                setGain (range.textToValue (text) - levelOf (layer, ids::maxpeakgain));
            break;
        case gainColumn:
            setGain (range.textToValue (text));
            break;
        // The peak column ends here, so a text aimed at it writes nothing.
        default:
            break;
    }
}

//============================================================================== tree
void LayerSortTab::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The rows are the selected layers: a change of another layer shows in
    // none of them (a load changes dozens of properties of each of thousands).
    const auto layer = tree.hasType (ids::actrange) ? tree.getParent() : tree;
    // A change of the selected property counts whatever its new value, because a layer just
    // deselected already reads false and its row still has to go. The group mode refreshes the
    // table whichever node it changes on.
    if (property == ids::sgroupmode
        || (murl::isLayer (layer) && (property == ids::selected || (bool) layer.getProperty (ids::selected, false))))
        refreshLayers();
}

void LayerSortTab::refreshIfItHoldsRows (const juce::ValueTree& subtree)
{
    // Looks at the subtree's root and its direct children only, which covers a single layer and a
    // group added or removed with its layers. A removed subtree keeps its properties, so the same
    // test works for both events.
    const auto isRow = [] (const juce::ValueTree& node) { return murl::isLayer (node) && (bool) node.getProperty (ids::selected, false); };
    if (isRow (subtree) || std::any_of (subtree.begin(), subtree.end(), isRow))
        refreshLayers();
}

//============================================================================== layout
void LayerSortTab::paint (juce::Graphics& g)
{
    g.fillAll (getSchemeColour (ids::backgroundtop));
}

void LayerSortTab::resized()
{
    table->setBounds (0, 2, getWidth(), std::max (0, getHeight() - 2));
    // The button overlaps the right end of the table's header and stays visible because it was
    // added after the table, which puts it in front.
    actionsButton->setBounds (getWidth() - 20, 2, 18, 18);
}

//============================================================================== actions
juce::PopupMenu LayerSortTab::createActionsMenu()
{
    // Wraps an action into a callback without arguments for a menu item. The menu answers
    // asynchronously, so the callback holds a SafePointer and does nothing once the tab is gone.
    const auto act = [safe = juce::Component::SafePointer<LayerSortTab> (this)] (auto action)
    {
        return [safe, action]
        {
            if (auto* tab = safe.getComponent())
                action (*tab);
        };
    };

    juce::PopupMenu menu;
    murl::PopupMenuCallback::addItem (menu, "sort selection by label", act ([] (LayerSortTab& t) { t.sortLayers (SortMode::byLabel); }));
    murl::PopupMenuCallback::addItem (menu, "sort selection by waveform peak", act ([] (LayerSortTab& t) { t.sortLayers (SortMode::byPeak); }));
    murl::PopupMenuCallback::addItem (menu, "sort selection by peak+gain", act ([] (LayerSortTab& t) { t.sortLayers (SortMode::byPeakPlusGain); }));
    murl::PopupMenuCallback::addItem (menu, "reverse selection order", act ([] (LayerSortTab& t) { t.sortLayers (SortMode::reverse); }));
    menu.addSeparator();
    murl::PopupMenuCallback::addItem (menu, "group builder..", act ([] (LayerSortTab& t) { t.groupBuilder(); }));
    return menu;
}

void LayerSortTab::actionsMenu()
{
    // Returns at once, before a choice is made; the chosen action runs later through the item's
    // callback.
    createActionsMenu().showMenuAsync (juce::PopupMenu::Options()
                                           .withTargetComponent (actionsButton.get())
                                           .withParentComponent (getPluginEditor()));
}

void LayerSortTab::sortLayers (SortMode mode)
{
    murl::sortSelectedLayers (slist, mode, getUndoManager());
}

void LayerSortTab::groupBuilder()
{
    const auto prompt = "This function distributes the selected layers evenly over a definable number of newly created groups.\n"
                        "Enter the number of groups to create.";

    // The dialog may answer later (asynchronously): the tab is held through a
    // SafePointer and the layers are counted only when the answer comes.
    murl::showTextEntryDialog ("Group Builder", prompt, "4", getPluginEditor(),
                               [safe = juce::Component::SafePointer<LayerSortTab> (this)] (int result, const juce::String& text)
                               {
                                   // Groups are built only for a result of 0; with another result
                                   // the layers stay as they are. The typed text is turned into a
                                   // number by groupCountFromText, so it is passed on unchecked
                                   // here.
                                   if (auto* tab = safe.getComponent(); tab != nullptr && result == 0)
                                       murl::buildGroupsOfSelectedLayers (tab->slist, murl::groupCountFromText (text),
                                                                          tab->getUndoManager());
                               });
}
