/*
 * Gives a GUI component its link to the plugin editor above it, and through that editor to the
 * processor, the state trees, the undo manager and the scheme colours. The member getters all go
 * through getPluginEditor, which stores the pointer once the parent search succeeds. Until then
 * they return a null pointer, an invalid tree or transparent black, so a caller has to expect
 * those. The free function findSchemeColour serves components that are not PluginComponents by
 * walking up from them.
 */
#include "PluginComponent.h"

#include "PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "state/TreeHelpers.h"

namespace murl
{
// A failed search is not remembered, so calls made before the component has been added to an
// editor simply try again later. A found pointer is kept without another search.
PluginEditor* PluginComponent::getPluginEditor()
{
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

// Passes through two lookups, editor then processor, and gives null as soon as the first fails.
juce::UndoManager* PluginComponent::getUndoManager()
{
    auto* processor = getProcessor();
    return processor != nullptr ? &processor->getUndoManager() : nullptr;
}

// Handles direct children, not the parent itself or deeper levels. The colours are stored in the
// children, so a scheme change needs another call. Called before an editor is reachable, it would
// store transparent black everywhere.
void PluginComponent::applySchemeColours (juce::Component& parent)
{
    struct Assignment { int colourId; const juce::Identifier& schemeId; };

    const auto apply = [this] (juce::Component& child, std::initializer_list<Assignment> assignments)
    {
        for (const auto& a : assignments)
            child.setColour (a.colourId, getSchemeColour (a.schemeId));
    };

    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<juce::Label*> (child) != nullptr)
        {
            // The text editor and caret ids go on the label because JUCE hands a label's explicit
            // colours to the editor it opens for typing.
            apply (*child, { { juce::Label::textColourId, ids::textmain },
                             { juce::Label::textWhenEditingColourId, ids::textmain },
                             { juce::TextEditor::highlightColourId, ids::selectionmain },
                             { juce::TextEditor::highlightedTextColourId, ids::textmain },
                             { juce::TextEditor::focusedOutlineColourId, ids::selectionmain },
                             { juce::CaretComponent::caretColourId, ids::textmain } });
        }
        else if (dynamic_cast<juce::Button*> (child) != nullptr)
        {
            apply (*child, { { juce::TextButton::buttonColourId, ids::backgroundtopmost },
                             { juce::TextButton::buttonOnColourId, ids::selectionmain },
                             { juce::TextButton::textColourOffId, ids::buttoncontent },
                             { juce::TextButton::textColourOnId, ids::buttoncontent } });
        }
        else if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
        {
            apply (*child, { { juce::ComboBox::backgroundColourId, ids::backgroundtopmost },
                             { juce::ComboBox::textColourId, ids::buttoncontent },
                             { juce::PopupMenu::backgroundColourId, ids::popupbackground },
                             { juce::ComboBox::arrowColourId, ids::buttoncontent },
                             { juce::Label::textColourId, ids::buttoncontent },
                             { juce::Label::textWhenEditingColourId, ids::buttoncontent },
                             { juce::TextEditor::highlightedTextColourId, ids::buttoncontent },
                             { juce::CaretComponent::caretColourId, ids::buttoncontent } });
        }
    }
}

//==============================================================================
juce::Colour findSchemeColour (juce::Component* component, const juce::Identifier& id, const juce::Identifier& fallbackId)
{
    // The walk starts at the component itself and the nearest match decides. A null component
    // skips the loop.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        if (auto* pluginComponent = dynamic_cast<PluginComponent*> (c))
            return pluginComponent->getSchemeColour (id, fallbackId);

        if (auto* editor = dynamic_cast<PluginEditor*> (c))
            return editor->getSchemeColour (id, fallbackId);
    }

    return juce::Colour (0x00000000);
}
} // namespace murl
