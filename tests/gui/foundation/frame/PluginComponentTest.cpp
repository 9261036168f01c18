/*
 * Checks how a component that mixes in PluginComponent reaches its editor and, through it, the
 * processor, undo manager, state tree and scheme colours. The fixture tests open an editor, put
 * panes into it and compare the answers with the fixture's own processor. One test runs without an
 * editor and expects null pointers, invalid trees and transparent colours. The later tests go
 * through findSchemeColour, which climbs from a plain component to a pane or editor, and
 * applySchemeColours, which walks down through a pane's children.
 */
#include "gui/foundation/EditorTestFixture.h"
#include "gui/foundation/frame/PluginComponent.h"

namespace
{
using namespace drumvex3::test;
using murl::PluginComponent;
namespace ids = murl::ids;

/** A pane as the editor's panes are made: a component with the mix-in. */
class Pane : public juce::Component, public PluginComponent
{
public:
    // Without an editor the pane has to search its parents; a given one makes the search
    // unnecessary.
    explicit Pane (murl::PluginEditor* editor = nullptr) : PluginComponent (editor) {}
};

TEST_F (EditorTest, PaneFindsItsEditorOnFirstUseAndKeepsIt)
{
    auto editor = openEditor();
    Pane outer, inner;
    outer.addChildComponent (inner);

    // This failed lookup must not be remembered as a final answer, because the same pane is asked
    // again once it sits inside an editor.
    EXPECT_EQ (inner.getPluginEditor(), nullptr) << "not in an editor yet: looked up again later";

    // Only outer is attached directly, so inner's search has to climb past the pane between it and
    // the editor.
    editor->addChildComponent (outer);
    EXPECT_EQ (inner.getPluginEditor(), editor.get());
    EXPECT_EQ (inner.getProcessor(), &processor);
    EXPECT_EQ (inner.getUndoManager(), &processor.getUndoManager());
    EXPECT_EQ (inner.getDataChild (ids::params), processor.getParamsTree());
    // The ids run from the outside in: this is the params node inside trig, not the top-level
    // params node of the line above.
    EXPECT_EQ (inner.getDataGrandchild (ids::trig, ids::params), processor.getTrigParams());
    EXPECT_EQ (inner.getSchemeColour (ids::textmain).getARGB(), 0xff141414u);
    // An unknown first id falls back to the second one, here an opaque red.
    EXPECT_EQ (inner.getSchemeColour ("nosuchcolour", ids::dispsignal).getARGB(), 0xffff0000u);

    editor->removeChildComponent (&outer);
    EXPECT_EQ (inner.getPluginEditor(), editor.get()) << "remembered";
}

TEST_F (EditorTest, GivenEditorIsUsedWithoutParents)
{
    auto editor = openEditor();
    // This pane never gets a parent, so the editor can only come from the constructor argument.
    Pane pane (editor.get());
    EXPECT_EQ (pane.getPluginEditor(), editor.get());
    EXPECT_EQ (murl::findSchemeColour (&pane, ids::textmain).getARGB(), 0xff141414u);
}

TEST (PluginComponentOutsideEditor, AnswersNothingAndNeverDereferences)
{
    Pane pane;
    // A component without the mix-in: a colour lookup from it climbs to the pane and finds no
    // editor there either.
    juce::Component plain;
    pane.addChildComponent (plain);

    EXPECT_EQ (pane.getPluginEditor(), nullptr);
    EXPECT_EQ (pane.getProcessor(), nullptr);
    EXPECT_EQ (pane.getUndoManager(), nullptr);
    EXPECT_FALSE (pane.getDataChild (ids::params).isValid());
    EXPECT_FALSE (pane.getDataGrandchild (ids::trig, ids::params).isValid());
    // Transparent black is the answer when no scheme can be reached, so callers get a colour to
    // use and no error.
    EXPECT_EQ (pane.getSchemeColour (ids::textmain).getARGB(), 0x00000000u);
    EXPECT_EQ (murl::findSchemeColour (&plain, ids::textmain).getARGB(), 0x00000000u);
    EXPECT_EQ (murl::findSchemeColour (nullptr, ids::textmain).getARGB(), 0x00000000u);

    juce::Label labelChild;
    pane.addChildComponent (labelChild);
    // The call still runs without an editor: the label receives the transparent colour that such a
    // lookup yields, in place of the look-and-feel's text colour.
    pane.applySchemeColours (pane);
    EXPECT_EQ (labelChild.findColour (juce::Label::textColourId).getARGB(), 0x00000000u);
}

TEST_F (EditorTest, FindSchemeColourAsksTheNearestPaneOrEditor)
{
    // File and setting are in place before the editor opens. The entry 1, 2, 3 with alpha 255
    // becomes 0xff010203, a value that differs from the default textmain 0xff141414.
    ASSERT_TRUE (schemes.writeScheme ("Dark.xml", { R"(id="textmain" r="1" g="2" b="3" a="255")" }));
    globalParams().setProperty (ids::guicolorscheme, "Dark", nullptr);
    auto editor = openEditor();

    Pane pane;
    juce::Component plainInPane, plainInEditor;
    editor->addChildComponent (pane);
    editor->addChildComponent (plainInEditor);
    pane.addChildComponent (plainInPane);

    EXPECT_EQ (murl::findSchemeColour (&plainInPane, ids::textmain).getARGB(), 0xff010203u);
    EXPECT_EQ (murl::findSchemeColour (&plainInEditor, ids::textmain).getARGB(), 0xff010203u);
    // The fallback id is not in the written entries either, yet it answers opaque black: ids a
    // scheme file leaves out keep a default colour.
    EXPECT_EQ (murl::findSchemeColour (editor.get(), "nosuchcolour", ids::handle).getARGB(), 0xff000000u);
}

TEST_F (EditorTest, ApplySchemeColoursColoursChildrenByKindAlsoInPlainContainers)
{
    auto editor = openEditor();
    Pane pane;
    editor->addChildComponent (pane);

    juce::Label label, nestedLabel;
    juce::TextButton buttonInLabel;
    juce::ToggleButton toggle;
    juce::ComboBox combo;
    juce::Slider slider;
    juce::TextEditor text;
    // Two plain containers with different roles: other stays empty to show that it gets no colours
    // itself, and subPane holds a label that must still be reached.
    juce::Component other, subPane;
    Pane nestedPane;
    juce::TextButton clearButton;
    for (auto* c : std::initializer_list<juce::Component*> { &label, &toggle, &combo, &slider, &text, &other, &subPane, &nestedPane })
        pane.addChildComponent (c);
    label.addChildComponent (buttonInLabel);
    subPane.addChildComponent (nestedLabel);
    nestedPane.addChildComponent (clearButton);
    // Set before the scheme is applied, so that a walk entering the nested pane would overwrite it
    // and be noticed.
    clearButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    const auto otherBefore = other.findColour (juce::Label::textColourId);
    pane.applySchemeColours (pane);

    // Holds references, so the components and ids must outlive the table.
    struct Expected { const char* name; juce::Component& child; int colourId; const juce::Identifier& schemeId; };
    // The TextEditor and caret colours are set on the label itself because a JUCE label copies its
    // explicit colours to the editor it creates for typing.
    const Expected cases[] = {
        { "label text", label, juce::Label::textColourId, ids::textmain },
        { "label text when editing", label, juce::Label::textWhenEditingColourId, ids::textmain },
        { "label highlight", label, juce::TextEditor::highlightColourId, ids::selectionmain },
        { "label highlighted text", label, juce::TextEditor::highlightedTextColourId, ids::textmain },
        { "label focused outline", label, juce::TextEditor::focusedOutlineColourId, ids::selectionmain },
        { "label caret", label, juce::CaretComponent::caretColourId, ids::textmain },
        { "toggle off", toggle, juce::TextButton::buttonColourId, ids::backgroundtopmost },
        { "toggle on", toggle, juce::TextButton::buttonOnColourId, ids::selectionmain },
        { "toggle text off", toggle, juce::TextButton::textColourOffId, ids::buttoncontent },
        { "toggle text on", toggle, juce::TextButton::textColourOnId, ids::buttoncontent },
        { "toggle text beside its mark", toggle, juce::ToggleButton::textColourId, ids::textmain },
        { "combo background", combo, juce::ComboBox::backgroundColourId, ids::backgroundtopmost },
        { "combo text", combo, juce::ComboBox::textColourId, ids::buttoncontent },
        { "combo popup background", combo, juce::PopupMenu::backgroundColourId, ids::popupbackground },
        { "combo arrow", combo, juce::ComboBox::arrowColourId, ids::buttoncontent },
        { "combo label text", combo, juce::Label::textColourId, ids::buttoncontent },
        { "combo caret", combo, juce::CaretComponent::caretColourId, ids::buttoncontent },
        { "slider track", slider, juce::Slider::trackColourId, ids::backgroundbottom },
        { "slider thumb", slider, juce::Slider::thumbColourId, ids::selectionmain },
        { "slider text box text", slider, juce::Slider::textBoxTextColourId, ids::textmain },
        { "text editor text", text, juce::TextEditor::textColourId, ids::textmain },
        { "text editor background", text, juce::TextEditor::backgroundColourId, ids::backgroundtopmost },
        { "label in a sub-pane", nestedLabel, juce::Label::textColourId, ids::textmain },
    };

    // Expected values are read from the editor at run time, so the table survives a change of
    // default colours. A row cannot tell two ids apart if they share a colour.
    for (const auto& c : cases)
        EXPECT_EQ (c.child.findColour (c.colourId).getARGB(), editor->getSchemeColour (c.schemeId).getARGB()) << c.name;

    // isColourSpecified looks only at colours set on the component itself, so a look-and-feel
    // colour cannot hide a wrong result. The walk stops at a control it knows, such as this label.
    EXPECT_FALSE (buttonInLabel.isColourSpecified (juce::TextButton::buttonColourId)) << "a control's insides are its own";
    EXPECT_EQ (clearButton.findColour (juce::TextButton::buttonColourId), juce::Colours::transparentBlack)
        << "a nested pane's controls keep the colours it gave them";

    EXPECT_FALSE (other.isColourSpecified (juce::Label::textColourId));
    EXPECT_EQ (other.findColour (juce::Label::textColourId), otherBefore);
}
} // namespace
