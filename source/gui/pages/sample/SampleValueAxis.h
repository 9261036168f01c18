#pragma once

#include "gui/widgets/graphs/AxisRulerSlider.h"
#include "state/DataTree.h"

namespace murl
{
/** The peak ruler beside the Waveform page's display: the value ticks of one
    of its channel axes, the shared waveform zoom ("1x" .. "8x") as caption,
    and on any click a menu that sets the zoom. The zoom is written without
    undo, through the property the ruler is attached to; every ruler bound to
    it follows. Message thread only. */
class SampleValueAxis : public AxisRulerSlider,
                        private juce::Value::Listener
{
public:
    SampleValueAxis();
    ~SampleValueAxis() override;

    /** Follows `property` of the node `node` holds (without undo). */
    void attachToProperty (const DataTree& node, const juce::Identifier& property);

    /** Shows the zoom as caption text ("4x"), or no caption when
        `showZoomText` is off; repaints. */
    void valueChanged (juce::Value& value) override;
    void refreshCaption()   { valueChanged (zoom); }

    /** Opens the "Waveform Zoom" menu at the mouse. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Sets the zoom as a menu choice does: result 0 (dismissed) writes nothing. */
    void applyMenuResult (int result);

    bool showZoomText = true;

private:
    juce::Value zoom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleValueAxis)
};
} // namespace murl
