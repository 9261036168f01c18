#pragma once

#include "DragLabel.h"
#include "PropertyBinding.h"
#include "gui/foundation/frame/PluginComponent.h"

namespace murl
{
/**
    A drag label bound to one property of a state-tree node through a
    ParameterRange and the undo manager (PropertyBinding). A display factor
    with its own unit shows a stored value in other units (samples as
    milliseconds: factor 1000 / sample rate, unit "ms"); typed text is read in
    display units, limited to the range and stored in stored units. Alt-click
    or Ctrl-right-click returns to the default without starting a drag.
    Message thread only.
*/
class DragLabelVT : public DragLabel,
                    public juce::Slider::Listener,
                    public PluginComponent
{
public:
    explicit DragLabelVT (const juce::String& name);
    ~DragLabelVT() override;

    /** Binds the label; `popupName` (else `name`) titles the popup value editor. */
    void attachWithParamRange (juce::ValueTree tree, juce::Identifier propertyId, const ParameterRange* range,
                               const juce::String& name, juce::UndoManager* undoManager, int nameWidth,
                               const juce::String& popupName);

    /** Binds the label without a name. */
    void attachWithParamRangeUnlabelled (juce::ValueTree tree, juce::Identifier propertyId,
                                         const ParameterRange* range, juce::UndoManager* undoManager);

    /** Shows value x `factor` with `unit`. */
    void setDisplayFactorAndUnit (float factor, const juce::String& unit);

    /** Cuts value texts at the first ".". */
    void setHideDecimals (bool hide);

    /** The value at the slider's position, in stored units. */
    double getParameterValue() const;

    /** The range's text of `value` (display units), cut at "." when decimals
        are hidden, followed by a thin space and the unit unless the text is
        "off" or there is no unit. */
    juce::String formatValueText (float value) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void labelTextChanged (juce::Label*) override;
    void sliderValueChanged (juce::Slider*) override;

    /** Shows the bound property's value again (nothing while unbound). */
    void refreshFromProperty();

    /** The value the return-to-default gesture writes in place of the range's
        default (set after binding: binding takes the range's). */
    void setResetValue (double value) noexcept   { binding.defaultValue = value; binding.hasDefault = true; }

    const PropertyBinding& getBinding() const noexcept   { return binding; }

private:
    void showPropertyValue (double value);
    /** Shows the label's own value while no property is bound: its position
        passed through the range and back, and its text. */
    void showOwnValue();
    void refresh();

    PropertyBinding binding;
    float displayFactor = 1.0f;
    bool hideDecimals = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragLabelVT)
};
} // namespace murl
