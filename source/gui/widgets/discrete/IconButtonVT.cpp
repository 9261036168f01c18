/*
 * Connects a drawable button with a property and lays out its image. The button listens to itself:
 * its own state changes go to the toggle binding, while margin and offset feed getImageBounds,
 * which the base class uses to place the drawable.
 */
#include "IconButtonVT.h"

namespace murl
{
IconButtonVT::IconButtonVT (const juce::String& name)
    : juce::DrawableButton (name, juce::DrawableButton::ImageOnButtonBackground)
{
    setEdgeIndent (3);
    addListener (this);
}

IconButtonVT::~IconButtonVT()
{
    removeListener (this);
}

void IconButtonVT::attachToProperty (juce::ValueTree tree, const juce::Identifier& propertyId, juce::UndoManager* undoManager)
{
    toggle.attach (*this, tree, propertyId, undoManager);
}

void IconButtonVT::setImageMargin (float margin)
{
    // The image is placed during resized(), so a new margin has no effect until that runs again.
    imageMargin = margin;
    resized();
    repaint();
}

void IconButtonVT::setImageOffset (float x, float y)
{
    imageOffset = { x, y };
    resized();
    repaint();
}

juce::Rectangle<float> IconButtonVT::getImageBounds() const
{
    auto width = (float) getWidth();
    auto height = (float) getHeight();

    if (getStyle() == juce::DrawableButton::ImageStretched)
        return { width, height };

    // Leaves room for the label: a height of 40 gives up 10 pixels, a height of 100 the maximum of
    // 16.
    if (getStyle() == juce::DrawableButton::ImageAboveTextLabel)
        height = std::max (0.0f, height - (float) std::min (juce::roundToInt (height * 0.25f), 16));

    // With margin 2 and width 40 the image starts at 5 and is 30 wide.
    const auto inset = imageMargin + 3.0f;
    return { inset + imageOffset.x, inset + imageOffset.y,
             std::max (0.0f, width - (2.0f * imageMargin + 6.0f)), std::max (0.0f, height - (2.0f * imageMargin + 6.0f)) };
}

void IconButtonVT::drawBackground (juce::Graphics& g, bool highlighted, bool down)
{
    const auto colourId = getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;
    getLookAndFeel().drawButtonBackground (g, *this, findColour (colourId), highlighted, down);
}

void IconButtonVT::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    drawBackground (g, highlighted, down);
}

void IconButtonVT::buttonStateChanged (juce::Button*)
{
    toggle.writeState (*this);
}
} // namespace murl
