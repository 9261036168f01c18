/*
 * Makes the button its own listener, so each change of button state reaches the toggle binding,
 * which writes the property when the two differ.
 */
#include "TextButtonVT.h"

namespace murl
{
TextButtonVT::TextButtonVT (const juce::String& name) : juce::TextButton (name)
{
    addListener (this);
}

TextButtonVT::~TextButtonVT()
{
    removeListener (this);
}

void TextButtonVT::attachToProperty (juce::ValueTree tree, const juce::Identifier& propertyId, juce::UndoManager* undoManager)
{
    toggle.attach (*this, tree, propertyId, undoManager);
}

void TextButtonVT::buttonStateChanged (juce::Button*)
{
    toggle.writeState (*this);
}
} // namespace murl
