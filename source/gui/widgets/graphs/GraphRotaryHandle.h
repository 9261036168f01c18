#pragma once

#include "gui/widgets/graphs/GraphHandleListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A small rotary control drawn as an arc around a graph handle, showing a
    value from 0 to 1 as a dot on the arc. Drags right or up raise the value
    (150 px for 1, Ctrl for fine steps) and are reported to the listener as
    (v, v); the handle keeps the dragged value unclamped but never stores it
    anywhere: the listener converts it and sets `value` back.

    The owner sets the bounds (a square around `centre` holding the arc of
    radius 11.5 and the dot), `centre`, `colour`, `value` and `listener`.
    Message thread only. */
class GraphRotaryHandle : public juce::Component
{
public:
    GraphRotaryHandle() = default;

    /** Radius of the arc, px. */
    static constexpr float arcRadius = 11.5f;

    /** Where the dot is drawn, in the handle's own coordinates. */
    juce::Point<float> getDotPosition() const;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Time lastWheelTime;              ///< time of the last wheel event passed on
    juce::Colour colour { juce::Colours::black };
    juce::Point<int> lastMousePosition;    ///< parent coordinates
    juce::Point<float> accumulatedDrag;    ///< drag distance since mouse-down, px
    double dragStartValue = 0.0;
    bool dragging = false;
    bool mouseOver = false;
    float startAngle = -1.8849556f;        ///< radians, angle of value 0 (0 = up, clockwise)
    float endAngle = 1.8849556f;           ///< radians, angle of value 1
    murl::GraphHandleListener* listener = nullptr;  ///< not owned
    float value = 0.5f;                    ///< position on the arc, drawn clamped to 0..1
    juce::Point<float> centre;             ///< arc centre, parent coordinates

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphRotaryHandle)
};
