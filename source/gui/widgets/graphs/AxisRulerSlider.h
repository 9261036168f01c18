#pragma once

#include "gui/foundation/drawing/DisplayAxis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace murl
{
/** A narrow vertical ruler beside a graph display: ticks and value labels of
    one vertical axis of that display along its right edge, an optional
    caption at its bottom, and three mouse zones (top, middle, bottom) for
    subclasses that pan or zoom the axis by dragging.

    The ruler reacts to no mouse event itself. Owners set `axis` and
    `referenceComponent` (the component whose coordinates the axis pixels are
    in, normally the display; null for the ruler's own) and repaint when the
    axis changes. Message thread only.
*/
class AxisRulerSlider : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** 200 x 20 px with a hidden, centred caption that ignores the mouse. */
    AxisRulerSlider();
    ~AxisRulerSlider() override;

    /** Places the caption along the bottom (at most 16 px high) and lays out the zones. */
    void resized() override;

    /** Background, ticks with labels (signs dropped), caption background and the right edge line. */
    void paint (juce::Graphics& g) override;

    /** Calls `tick` for every tick the ruler draws, top to bottom of the value
        range: its y in ruler pixels, its length (10 major, 6 half step, 3
        minor) and its label (majors only; empty otherwise). Nothing while no
        axis is set or the axis has no finite range. */
    void forEachTick (const std::function<void (float y, float length, const juce::String& label)>& tick) const;

    /** Where the label of a tick at `tickY` goes: the 12 px below the tick,
        or above it where those would pass the end of the ticks' room (the
        caption's top while it shows, else the bottom edge), so that the
        label of the lowest value is not cut off. */
    juce::Rectangle<float> tickLabelArea (float tickY) const;

    /** A tick as the ruler draws it, with its label and the box the label's
        text takes (empty for a tick without label). */
    struct Mark
    {
        float y, length;
        juce::String label;
        juce::Rectangle<float> textBox;
    };

    /** How near (px) a tick without label may come to a label's text. */
    static constexpr float labelClearance = 1.0f;

    /** The ticks `forEachTick` gives, as the ruler draws them: a tick without
        label that would come within `labelClearance` of a label's text is
        left out, and so is a label (not its tick) that would meet one of
        `labelFreeAreas`. `textWidth` measures a label's text. */
    std::vector<Mark> visibleMarks (const std::function<float (const juce::String&)>& textWidth) const;

    /** Sets the areas (ruler coordinates) that labels keep clear of, such as
        a marker drawn over the ruler; repaints when they change. */
    void setLabelFreeAreas (std::vector<juce::Rectangle<float>> areas);

    DisplayAxis* axis = nullptr;                    ///< not owned; no ticks while null
    juce::Component* referenceComponent = nullptr;  ///< not owned; null means the ruler's own space
    juce::Label label;                              ///< the caption; hidden unless the owner shows it
    juce::Rectangle<float> topZone, middleZone, bottomZone;
    std::vector<juce::Rectangle<float>> labelFreeAreas;   ///< set through setLabelFreeAreas

private:
    void layOutZones();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AxisRulerSlider)
};
} // namespace murl
