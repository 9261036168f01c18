/*
 * Ties a zoom value to a tree property, shows it as the ruler's caption and changes it from a
 * pop-up menu. A menu choice only writes the value; the caption is updated by valueChanged, which
 * also serves changes made elsewhere.
 */
#include "SampleValueAxis.h"

namespace murl
{
SampleValueAxis::SampleValueAxis()
{
    zoom.addListener (this);
}

SampleValueAxis::~SampleValueAxis()
{
    zoom.removeListener (this);
}

void SampleValueAxis::attachToProperty (const DataTree& node, const juce::Identifier& property)
{
    zoom.referTo (node.getTree().getPropertyAsValue (property, nullptr));
    refreshCaption();
}

void SampleValueAxis::valueChanged (juce::Value&)
{
    // The zoom is cut to a whole number, so 4.0 reads "4x"; an empty text also hides the label.
    const auto text = showZoomText ? juce::String ((int) zoom.getValue()) + "x" : juce::String();
    label.setText (text, juce::dontSendNotification);
    label.setVisible (text.isNotEmpty());
    repaint();
}

void SampleValueAxis::mouseDown (const juce::MouseEvent&)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Waveform Zoom");
    // The item ids are the zoom factors themselves, so the result needs no lookup. No factor may
    // be 0, the result of a dismissed menu.
    for (const auto factor : { 1, 2, 4, 8 })
        menu.addItem (factor, juce::String (factor) + "x");

    // The ruler may be gone (the page rebuilt) before the menu closes.
    const juce::Component::SafePointer<SampleValueAxis> ruler (this);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetScreenArea (juce::Rectangle<int>().withPosition (juce::Desktop::getMousePosition()))
                            .withParentComponent (getParentComponent()),
                        juce::ModalCallbackFunction::create ([ruler] (int result)
                        {
                            if (ruler != nullptr)
                                ruler->applyMenuResult (result);
                        }));
}

void SampleValueAxis::applyMenuResult (int result)
{
    if (result != 0)
        zoom.setValue ((double) result);
}
} // namespace murl
