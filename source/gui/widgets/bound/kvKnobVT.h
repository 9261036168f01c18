#pragma once

#include "PropertyBinding.h"
#include "kvKnob.h"
#include "gui/foundation/frame/PluginComponent.h"

namespace murl
{
/**
    A knob bound to one property of a state-tree node through a
    ParameterRange and the undo manager (PropertyBinding). Alt-click or
    Ctrl-right-click returns to the range's default; a double-click opens the
    popup value editor on the editor the knob lives in. Message thread only.
*/
class kvKnobVT : public kvKnob,
                 public juce::Slider::Listener,
                 public PluginComponent
{
public:
    explicit kvKnobVT (const juce::String& name);
    ~kvKnobVT() override;

    /** Binds the knob (range and undo manager borrowed; `undoManager` may be
        null) and shows the current value. */
    void attachWithParamRange (juce::ValueTree tree, juce::Identifier propertyId,
                               const ParameterRange* range, juce::UndoManager* undoManager);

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

    /** A text shown in place of the value (for a setting that does not apply,
        such as "-"), kept through value changes until an empty text brings
        the value back. "..." for differing values still wins. */
    void setFixedValueText (const juce::String& text);

protected:
    const ParameterRange* getBoundRange() const override  { return binding.getRange(); }

private:
    void showPropertyValue (double value);

    PropertyBinding binding;
    juce::String fixedValueText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (kvKnobVT)
};
} // namespace murl
