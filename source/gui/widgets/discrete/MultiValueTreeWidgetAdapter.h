#pragma once

#include "ComboBoxVT.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "RadioButtonsEnumHelperVT.h"
#include "gui/widgets/bound/kvKnobVT.h"
#include "state/DataTree.h"
#include "state/MultiValueTree.h"
#include "state/ranges/ParameterRangeCatalogue.h"

#include <functional>
#include <type_traits>

namespace murl
{
/**
    One bound widget (kvKnobVT, DragLabelVT, ComboBoxVT or
    RadioButtonsEnumHelperVT) editing one property over every node of a
    MultiValueTree (the selected layers) without knowing about selections.

    The widget is bound, without undo manager, to a private one-node tree of
    type "proxy". The adapter copies the selection's value into the proxy and
    shows "..." while the nodes differ; every edit the widget makes to the
    proxy is written into every selected node through the undo manager (one
    action per node that changes) and then `onSelectionEdited` is called, also
    when no node changed (an empty selection). The proxy is never part of the
    state tree. Message thread only.
*/
template <typename Widget>
class MultiValueTreeWidgetAdapter : public Widget,
                                    public MultiValueTree::Listener
{
public:
    /** Knob and drag label take a range when attaching; combo box and enum buttons do not. */
    static constexpr bool takesRange = std::is_base_of_v<kvKnobVT, Widget> || std::is_base_of_v<DragLabelVT, Widget>;

    /** The arguments go to the widget's constructor (a component name, or
        none for the enum buttons). */
    template <typename... Args>
    explicit MultiValueTreeWidgetAdapter (Args&&... args) : Widget (std::forward<Args> (args)...)
    {
        proxy.onPropertyChanged = [this] (juce::ValueTree& node, const juce::Identifier& property)
        {
            if (! updatingProxy && node == proxy.tree && property == propertyId)
                proxyChanged();
        };
    }

    ~MultiValueTreeWidgetAdapter() override
    {
        mvt.removeListener (this);
    }

    /** Binds the knob or drag label to `property` of `selection` (copied);
        `range` may be null for the plain 0..1 range; the undo manager (may be
        null) is borrowed. May be called again at any time. */
    void attachToMVT (const MultiValueTree& selection, const juce::Identifier& property,
                      const ParameterRange* range, juce::UndoManager* undoManagerToUse)
        requires takesRange
    {
        attach (selection, property, range != nullptr ? range : &pr::zeroToOne, undoManagerToUse);
    }

    /** Binds the combo box (whose items the pane adds) or the enum buttons. */
    void attachToMVT (const MultiValueTree& selection, const juce::Identifier& property, juce::UndoManager* undoManagerToUse)
        requires (! takesRange)
    {
        attach (selection, property, &pr::zeroToOne, undoManagerToUse);
    }

    void multiValueTreePropertyChanged (MultiValueTree& list, juce::ValueTree&, const juce::Identifier& property) override
    {
        if (property != propertyId)
            return;

        auto mixed = false;
        const auto value = list.getProperty (property, mixed);
        writeProxy (value);
        Widget::refreshFromProperty();
        setMixedDisplay (mixed);
    }

    /** The node the widget is bound to. */
    const juce::ValueTree& getProxyTree() const noexcept   { return proxy.tree; }

    /** Called after an edit of the widget was written into the selection. */
    std::function<void()> onSelectionEdited;

private:
    void attach (const MultiValueTree& selection, const juce::Identifier& property, const ParameterRange* range,
                 juce::UndoManager* undoManagerToUse)
    {
        attaching = true;
        undoManager = undoManagerToUse;
        propertyId = property;

        mvt.removeListener (this);
        mvt = selection;

        auto mixed = false;
        const auto value = mvt.getProperty (propertyId, mixed);
        writeProxy (value);
        setMixedDisplay (mixed);
        bindWidget (range);

        mvt.addListener (this);
        attaching = false;
    }

    void bindWidget (const ParameterRange* range)
    {
        if constexpr (std::is_base_of_v<kvKnobVT, Widget> || std::is_base_of_v<ComboBoxVT, Widget>)
            Widget::attachWithParamRange (proxy.tree, propertyId, range, nullptr);
        else if constexpr (std::is_base_of_v<DragLabelVT, Widget>)
            Widget::attachWithParamRangeUnlabelled (proxy.tree, propertyId, range, nullptr);
        else
            Widget::attachToProperty (proxy.tree, propertyId, nullptr);
    }

    /** Writes the proxy without undo; a change is announced to the widget, not to this adapter. */
    void writeProxy (const juce::var& value)
    {
        const juce::ScopedValueSetter<bool> writing (updatingProxy, true);
        proxy.tree.setProperty (propertyId, value, nullptr);
    }

    /** Switches the widget's "..." display, only when the state changes. */
    void setMixedDisplay (bool mixed)
    {
        if (Widget::isShowingMixedValues() != mixed)
            Widget::setShowMixedValues (mixed);
    }

    /** The widget edited the proxy: pass the value on to every selected node. */
    void proxyChanged()
    {
        Widget::refreshFromProperty();

        if (attaching)
            return;

        // A changed node makes the selection announce the property as no
        // longer mixed, which switches the display off through
        // multiValueTreePropertyChanged.
        mvt.setProperty (propertyId, proxy.tree.getProperty (propertyId), undoManager);
        setMixedDisplay (false);

        if (onSelectionEdited)
            onSelectionEdited();
    }

    bool attaching = false;
    bool updatingProxy = false;
    juce::Identifier propertyId;
    juce::UndoManager* undoManager = nullptr;
    MultiValueTree mvt;
    DataTree proxy { "proxy" };

    JUCE_DECLARE_NON_COPYABLE (MultiValueTreeWidgetAdapter)
};
} // namespace murl
