/*
 * Gives panes and widgets their editor's services and colours. Accessors go through one lazily
 * found editor pointer: the processor comes from the editor and the undo manager from the
 * processor, so a missing editor turns into null, an invalid tree or transparent black along the
 * chain. Colours reach widgets in two ways: applySchemeColours stores them in child controls ahead
 * of time, while the free functions at the end look them up on request by walking up the parents.
 */
#include "PluginComponent.h"

#include "PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "state/TreeHelpers.h"

namespace murl
{
PluginEditor* PluginComponent::getPluginEditor()
{
    // Only a successful search is remembered. A component not yet added to an editor gets null and
    // searches again at the next call; once found, the editor is never looked up again, even if
    // the component moves to another parent.
    if (pluginEditor == nullptr)
        if (auto* self = dynamic_cast<juce::Component*> (this))
            pluginEditor = self->findParentComponentOfClass<PluginEditor>();

    return pluginEditor;
}

PluginProcessor* PluginComponent::getProcessor()
{
    auto* editor = getPluginEditor();
    return editor != nullptr ? &editor->getPluginProcessor() : nullptr;
}

juce::ValueTree PluginComponent::getDataChild (const juce::Identifier& type)
{
    auto* editor = getPluginEditor();
    return editor != nullptr ? editor->getDataChild (type) : juce::ValueTree();
}

juce::ValueTree PluginComponent::getDataGrandchild (const juce::Identifier& typeA, const juce::Identifier& typeB)
{
    auto* editor = getPluginEditor();
    return editor != nullptr ? editor->getDataGrandchild (typeA, typeB) : juce::ValueTree();
}

juce::Colour PluginComponent::getSchemeColour (const juce::Identifier& id, const juce::Identifier& fallbackId)
{
    auto* editor = getPluginEditor();
    return editor != nullptr ? editor->getSchemeColour (id, fallbackId) : juce::Colour (0x00000000);
}

juce::UndoManager* PluginComponent::getUndoManager()
{
    auto* processor = getProcessor();
    return processor != nullptr ? &processor->getUndoManager() : nullptr;
}

// The colours are copies made at the time of the call, so a later scheme change shows in these
// controls only after another call.
void PluginComponent::applySchemeColours (juce::Component& parent)
{
    // Holds the identifier by reference; the lists below live just for one call of `apply`, so an
    // identifier put in them must outlast that call.
    struct Assignment { int colourId; const juce::Identifier& schemeId; };

    const auto apply = [this] (juce::Component& child, std::initializer_list<Assignment> assignments)
    {
        for (const auto& a : assignments)
            child.setColour (a.colourId, getSchemeColour (a.schemeId));
    };

    for (auto* child : parent.getChildren())
    {
        // The first matching type wins and ends the descent. The pane test comes last, so a
        // control that is also a PluginComponent is still coloured here.
        if (dynamic_cast<juce::Slider*> (child) != nullptr)
        {
            // JUCE's own slider in the product's colours (the kit's controls,
            // which derive from it, draw themselves and ignore these).
            apply (*child, { { juce::Slider::backgroundColourId, ids::backgroundmiddle },
                             { juce::Slider::trackColourId, ids::backgroundbottom },
                             { juce::Slider::thumbColourId, ids::selectionmain },
                             { juce::Slider::rotarySliderFillColourId, ids::selectionmain },
                             { juce::Slider::rotarySliderOutlineColourId, ids::backgroundbottom },
                             { juce::Slider::textBoxTextColourId, ids::textmain },
                             { juce::Slider::textBoxBackgroundColourId, ids::backgroundtopmost },
                             { juce::Slider::textBoxHighlightColourId, ids::selectionmain },
                             { juce::Slider::textBoxOutlineColourId, ids::backgroundbottom } });
        }
        else if (dynamic_cast<juce::TextEditor*> (child) != nullptr)
        {
            apply (*child, { { juce::TextEditor::textColourId, ids::textmain },
                             { juce::TextEditor::backgroundColourId, ids::backgroundtopmost },
                             { juce::TextEditor::highlightColourId, ids::selectionmain },
                             { juce::TextEditor::highlightedTextColourId, ids::textmain },
                             { juce::TextEditor::outlineColourId, ids::backgroundbottom },
                             { juce::TextEditor::focusedOutlineColourId, ids::selectionmain },
                             { juce::CaretComponent::caretColourId, ids::textmain } });
        }
        else if (dynamic_cast<juce::Label*> (child) != nullptr)
        {
            // A label creates its text editor only when editing starts and hands its own explicit
            // colours to it, so the editor and caret colours are set on the label.
            apply (*child, { { juce::Label::textColourId, ids::textmain },
                             { juce::Label::textWhenEditingColourId, ids::textmain },
                             { juce::TextEditor::highlightColourId, ids::selectionmain },
                             { juce::TextEditor::highlightedTextColourId, ids::textmain },
                             { juce::TextEditor::focusedOutlineColourId, ids::selectionmain },
                             { juce::CaretComponent::caretColourId, ids::textmain } });
        }
        else if (dynamic_cast<juce::Button*> (child) != nullptr)
        {
            // Text buttons and toggles share this branch. A colour id that a button doesn't use is
            // merely stored.
            apply (*child, { { juce::TextButton::buttonColourId, ids::backgroundtopmost },
                             { juce::TextButton::buttonOnColourId, ids::selectionmain },
                             { juce::TextButton::textColourOffId, ids::buttoncontent },
                             { juce::TextButton::textColourOnId, ids::buttoncontent },
                             // A toggle's text stands on the panel, not on a button body.
                             { juce::ToggleButton::textColourId, ids::textmain } });
        }
        else if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
        {
            // The box shows its text in an inner label, hence the ids of other classes. That text
            // follows `buttoncontent`, whereas a free-standing label follows `textmain`.
            apply (*child, { { juce::ComboBox::backgroundColourId, ids::backgroundtopmost },
                             { juce::ComboBox::textColourId, ids::buttoncontent },
                             { juce::PopupMenu::backgroundColourId, ids::popupbackground },
                             { juce::ComboBox::arrowColourId, ids::buttoncontent },
                             { juce::Label::textColourId, ids::buttoncontent },
                             { juce::Label::textWhenEditingColourId, ids::buttoncontent },
                             { juce::TextEditor::highlightedTextColourId, ids::buttoncontent },
                             { juce::CaretComponent::caretColourId, ids::buttoncontent } });
        }
        else if (dynamic_cast<PluginComponent*> (child) == nullptr)
        {
            // Plain containers are coloured through; a nested pane colours
            // its own children, some of which it gives colours of its own.
            applySchemeColours (*child);
        }
    }
}

//==============================================================================
juce::Colour findSchemeColour (juce::Component* component, const juce::Identifier& id, const juce::Identifier& fallbackId)
{
    // Starts at the component itself. The nearest pane or editor settles the answer, even if that
    // is transparent black; a null component skips the loop.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        if (auto* pluginComponent = dynamic_cast<PluginComponent*> (c))
            return pluginComponent->getSchemeColour (id, fallbackId);

        if (auto* editor = dynamic_cast<PluginEditor*> (c))
            return editor->getSchemeColour (id, fallbackId);
    }

    return juce::Colour (0x00000000);
}

juce::Colour findWidgetColour (juce::Component& widget, int colourId, const juce::Identifier& schemeId)
{
    // Only a colour set on the widget itself counts, not one of a parent or look-and-feel. Without
    // one, each call asks the scheme afresh, so a changed scheme shows at the next repaint.
    return widget.isColourSpecified (colourId) ? widget.findColour (colourId) : findSchemeColour (&widget, schemeId);
}
} // namespace murl
