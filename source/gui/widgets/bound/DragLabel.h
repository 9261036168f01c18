#pragma once

#include "ControlGestures.h"
#include "state/ranges/ParameterRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace murl
{
/**
    The compact numeric control: a name on the left and a value text on the
    right, changed by dragging anywhere on it (right or up increases, 250 px
    for the whole range, 2500 px with Ctrl), by the wheel (left to a
    surrounding ViewportWheelTimer while that scrolls) or by typing. The
    juce::Slider base (range 0..1) holds the normalised value. The value text
    turns bold while the mouse is over it. Message thread only.
*/
class DragLabel : public juce::Slider,
                  public juce::Label::Listener
{
public:
    explicit DragLabel (const juce::String& name);
    ~DragLabel() override;

    /** Sets the value text; the label shows "..." instead while mixed values are shown. */
    void setValueText (const juce::String& text);

    /** Shows "..." instead of the value text while set (repaints on a change). */
    void setShowMixedValues (bool mixed);
    bool isShowingMixedValues() const noexcept   { return showMixedValues; }

    /** Where the value text sits in its part of the control (centred left by default). */
    void setValueJustification (juce::Justification justification)   { valueLabel.setJustificationType (justification); }

    /** The text colour of both labels, in place of the scheme's "textmain". */
    void setTextColour (juce::Colour colour);

    /** Draws nothing of its own (not the slider base's knob): the two labels
        are the whole control. Hands them the text colour first. */
    void paint (juce::Graphics&) override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void resized() override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    void labelTextChanged (juce::Label*) override {}

    const juce::Label& getNameLabel() const noexcept    { return nameLabel; }
    const juce::Label& getValueLabel() const noexcept   { return valueLabel; }
    const juce::String& getValueText() const noexcept   { return valueText; }
    const juce::String& getUnitText() const noexcept    { return unitText; }

    bool showMixedValues = false;

protected:
    /** The value text in a plain font (what leaving the control does). */
    void showPlainValueFont();

    juce::Label nameLabel, valueLabel;
    int nameWidth = 0;
    juce::String popupTitle, unitText, valueText;
    std::vector<GridValue> ticks;
    RelativeDrag drag;
    juce::Time lastWheelTime;

private:
    void setValueFontBold (bool bold);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragLabel)
};
} // namespace murl
