#pragma once

#include "gui/widgets/popups/BorderlessPopup.h"
#include "state/ranges/ParameterRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace murl
{
/**
    A thin straight slider: track, ticks, a value line from an origin to a
    round thumb. A click jumps to the clicked position, dragging moves the
    thumb with the mouse from there (1/20 of the speed with Ctrl), Shift
    snaps to ticks, the wheel steps along the slider's own axis. The
    juce::Slider base (range 0..1) holds the normalised value.

    Vertical at construction (value grows upwards); the track starts 4 px
    from the start edge and is 8 px shorter than the slider. The track and
    ticks are drawn in the scheme's "backgroundbottom", a groove on the
    editor's panels; an owner that puts the slider on another surface sets
    juce::Slider::trackColourId to a colour that stands out there. Message
    thread.
*/
class kvSlider2 : public juce::Slider,
                  public BorderlessPopupListener
{
public:
    explicit kvSlider2 (const juce::String& name);

    /** The pixel coordinate (y when vertical, else x) of a normalised position. */
    float pixelOf (double normalised) const noexcept;
    /** The normalised position at a pixel coordinate, limited to 0..1. */
    double normalisedAt (float pixel) const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    void borderlessPopupClosed (BorderlessPopup*) override {}

    bool vertical = true;

    float getOrigin() const noexcept                    { return origin; }
    const juce::String& getValueText() const noexcept   { return valueText; }
    juce::Label& getValueLabel() noexcept               { return valueLabel; }

protected:
    float trackLength = 100.0f, trackOffset = 0.0f;
    juce::Point<float> lastMousePosition, dragPosition;
    bool dragging = false;
    juce::Time lastWheelTime;
    float origin = 0.0f;
    juce::String unitText, valueText;
    juce::Label valueLabel;
    std::vector<GridValue> ticks;

private:
    float along (juce::Point<float> p) const noexcept   { return vertical ? p.y : p.x; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (kvSlider2)
};
} // namespace murl
