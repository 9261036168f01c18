#pragma once

#include "gui/widgets/popups/BorderlessPopup.h"
#include "ControlGestures.h"
#include "state/ranges/ParameterRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace murl
{
/**
    The editor's rotary knob: a 240 degree arc with a value arc from an origin,
    ticks of the range's grid, a handle dot, the unit inside the arc, a title
    above and the value text below. It draws and handles the mouse itself; its
    juce::Slider base (range 0..1) holds the normalised value and sends the
    change notifications.

    Dragging right or up increases: 250 px cover the whole range (2500 px with
    Ctrl); the accumulated drag is not limited, so after overshooting an end
    the movement back first uses up the excess. Shift snaps to ticks. The
    wheel steps 0.15 of the proportion per unit (x 0.05 with Ctrl) and is left
    to a surrounding ViewportWheelTimer while that is scrolling.
    Message thread only.
*/
class kvKnob : public juce::Slider,
               public juce::Label::Listener,
               public BorderlessPopupListener
{
public:
    explicit kvKnob (const juce::String& name);
    ~kvKnob() override;

    /** Moves the arc origin to `value` (range units) when it lies within the bound range. */
    void setArcOrigin (float value);

    /** Moves the arc origin to 0 when `other` spans 0 (ends more than 0.0001
        apart), else to other's minimum, when that lies within the bound range. */
    void setArcOriginFromRange (const ParameterRange& other);

    /** Shows "..." and hides value arc and handle while set. */
    void setShowMixedValues (bool mixed);

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    void labelTextChanged (juce::Label*) override {}
    void borderlessPopupClosed (BorderlessPopup*) override {}

    //==============================================================================
    /** The centre of the arcs: 29 px from the top with a title, 20 without. */
    juce::Point<float> getArcCentre() const;

    /** The angle (radians, clockwise from up) of a normalised position. */
    static float angleOf (double normalised) noexcept;

    float getArcOrigin() const noexcept                 { return arcOrigin; }
    const juce::String& getTitle() const noexcept       { return title; }
    const juce::String& getUnitText() const noexcept    { return unitText; }
    const juce::String& getValueText() const noexcept   { return valueText; }
    bool isShowingMixedValues() const noexcept          { return showMixedValues; }
    const juce::Label& getValueLabel() const noexcept   { return valueLabel; }

    static constexpr float arcRadius = 13.5f;

protected:
    /** The range the arc-origin operations use; null while unbound. */
    virtual const ParameterRange* getBoundRange() const   { return nullptr; }

    void setHovering (bool shouldHover);

    juce::Label valueLabel;
    juce::String title, unitText, valueText;
    bool showMixedValues = false;
    float arcOrigin = 0.0f;
    std::vector<GridValue> ticks;
    RelativeDrag drag;
    bool hovering = false;
    juce::Time lastWheelTime;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (kvKnob)
};
} // namespace murl
