#pragma once

#include "GrabRangeSlider.h"
#include "PropertyBinding.h"

namespace murl
{
/** A range bar bound to the properties "min" and "max" of one state-tree node
    (the visible range of a display), converted through a ParameterRange and
    written through the undo manager; the node's "minwidth" gives the
    smallest window when attaching. Message thread only. */
class GrabRangeSliderVT : public GrabRangeSlider, private juce::Slider::Listener
{
public:
    explicit GrabRangeSliderVT (const juce::String& name);
    ~GrabRangeSliderVT() override;

    /** Binds to `node` when it is valid and has both "min" and "max" (otherwise
        nothing changes) and shows its values. `range` (null: values are
        already 0..1) and `undoManager` are borrowed. */
    void attachToRangeNode (const juce::ValueTree& node, const ParameterRange* range, juce::UndoManager* undoManager);

private:
    void sliderValueChanged (juce::Slider*) override;
    void showNodeValues();

    PropertyBinding minimumBinding, maximumBinding;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrabRangeSliderVT)
};
} // namespace murl
