#pragma once

#include "ComboBoxLargeItems.h"
#include "gui/widgets/bound/PropertyBinding.h"
#include "gui/foundation/frame/PluginComponent.h"

#include <map>

namespace murl
{
/**
    A drop-down list bound to one integer property (PropertyBinding, without
    range conversion): the item with id value + `idOffset` stands for the
    value. Items come from a ParameterRangeStrings or ParameterRangeInt when
    attaching, or one by one from the pane. Choosing an item writes its value
    as an integer through the undo manager; a property change selects the
    matching item (a value without item shows no selection).

    While `showMixedValues` is set (a multi-selection whose nodes differ, see
    MultiValueTreeWidgetAdapter) the box shows "..." and property changes do
    not change it; a choice made then is announced even when it equals the
    bound node's value, so every selected node receives it.
    Message thread only.
*/
class ComboBoxVT : public ComboBoxLargeItems,
                   public PluginComponent,
                   public juce::ComboBox::Listener
{
public:
    explicit ComboBoxVT (const juce::String& name = {});
    ~ComboBoxVT() override;

    /** Binds the box and shows the current value. A strings range replaces
        the items by one per text (value = index), an integer range by one per
        integer with the range's texts; any other range (or null) leaves the
        items. The undo manager is borrowed and may be null. */
    void attachWithParamRange (juce::ValueTree tree, const juce::Identifier& propertyId,
                               const ParameterRange* range, juce::UndoManager* undoManager);

    /** Adds an item for `value` (id value + `idOffset`); an empty text or an
        id of 0 records the value without an item. `extraText`, when not
        empty, is what the box shows while that value is selected; the first
        extra text recorded for a value stays. */
    void addItemForValue (const juce::String& text, int value, const juce::String& extraText = {});

    /** Shows "..." (on) or the property's item again (off). */
    void setShowMixedValues (bool mixed);
    bool isShowingMixedValues() const noexcept   { return showMixedValues; }

    /** Selects the item of the bound property's value (nothing while mixed). */
    void refreshFromProperty();

    void comboBoxChanged (juce::ComboBox*) override;

    /** Item id = value + idOffset, so that value 0 has a valid id. */
    int idOffset = 1000;

private:
    void showExtraText (int value);

    PropertyBinding binding;
    bool showMixedValues = false;
    std::map<int, juce::String> extraTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxVT)
};
} // namespace murl
