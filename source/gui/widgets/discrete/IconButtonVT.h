#pragma once

#include "ToggleBinding.h"
#include "gui/foundation/frame/PluginComponent.h"

namespace murl
{
/**
    An icon (a drawable) on the standard button background, optionally
    bound to one boolean property (ToggleBinding): a click toggles it and
    writes the property through the undo manager, a property change sets it.
    The background is drawn in the button colour, or the button-on colour
    while on, whatever the style. The image area is the button inset by the
    image margin + 3 pixels on each side and moved by the image offset.
    Unbound it is a plain button whose owner listens to its clicks.
    Message thread only.
*/
class IconButtonVT : public juce::DrawableButton,
                     public PluginComponent,
                     public juce::Button::Listener
{
public:
    explicit IconButtonVT (const juce::String& name);
    ~IconButtonVT() override;

    /** Binds the button's toggle state to `propertyId` of `tree`. */
    void attachToProperty (juce::ValueTree tree, const juce::Identifier& propertyId, juce::UndoManager* undoManager);

    /** Extra space (pixels) between the button's edge and the image. */
    void setImageMargin (float margin);
    /** Shift (pixels) of the image area. */
    void setImageOffset (float x, float y);

    juce::Rectangle<float> getImageBounds() const override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    using juce::DrawableButton::buttonStateChanged;
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override;

protected:
    /** The standard background in the colour of the toggle state. */
    void drawBackground (juce::Graphics&, bool highlighted, bool down);

private:
    float imageMargin = 0.0f;
    juce::Point<float> imageOffset;
    ToggleBinding toggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButtonVT)
};
} // namespace murl
