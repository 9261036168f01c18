#include "GrabRangeSliderVT.h"

#include "state/Identifiers.h"

#include <cmath>

namespace murl
{
GrabRangeSliderVT::GrabRangeSliderVT (const juce::String& name) : GrabRangeSlider (name) {}

GrabRangeSliderVT::~GrabRangeSliderVT()
{
    removeListener (this);
}

void GrabRangeSliderVT::attachToRangeNode (const juce::ValueTree& node, const ParameterRange* range, juce::UndoManager* undoManager)
{
    if (! node.isValid() || ! node.hasProperty (ids::min) || ! node.hasProperty (ids::max))
        return;

    // The minimum width comes from saved states: kept where the layout stays finite.
    minWidth = limitMinWidth (node.hasProperty (ids::minwidth) ? (float) node[ids::minwidth] : 0.1f);

    attached = false;
    const auto onChange = [this] (double) { if (attached) showNodeValues(); };
    minimumBinding.attach (node, ids::min, range, undoManager, onChange);
    maximumBinding.attach (node, ids::max, range, undoManager, onChange);
    attached = true;

    setMinAndMaxValues (minimumBinding.toNormalised (minimumBinding.readValue()),
                        maximumBinding.toNormalised (maximumBinding.readValue()), juce::dontSendNotification);
    addListener (this);
}

void GrabRangeSliderVT::sliderValueChanged (juce::Slider*)
{
    if (! minimumBinding.hasTree())
        return;

    // Both read first: writing "min" echoes back and resets the bar to the
    // node's values, "max" included.
    const auto minimum = minimumBinding.fromNormalised (getMinValue());
    const auto maximum = maximumBinding.fromNormalised (getMaxValue());
    minimumBinding.write (minimum);
    maximumBinding.write (maximum);
}

void GrabRangeSliderVT::showNodeValues()
{
    // The bar's own echo (within 0.0001) leaves its values alone.
    const auto keepOrReplace = [] (double current, double stored)
    {
        return std::abs (current - stored) >= 0.0001 ? stored : current;
    };

    const auto minimum = keepOrReplace (getMinValue(), minimumBinding.toNormalised (minimumBinding.readValue()));
    const auto maximum = keepOrReplace (getMaxValue(), maximumBinding.toNormalised (maximumBinding.readValue()));
    setMinAndMaxValues (minimum, maximum, juce::dontSendNotification);
}
} // namespace murl
