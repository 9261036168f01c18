#pragma once

#include "PropertyBinding.h"
#include "kvSlider2.h"

namespace murl
{
/**
    A linear slider bound to one property of a state-tree node through a
    ParameterRange and the undo manager (PropertyBinding); Alt-click or
    Ctrl-right-click returns to the range's default. Message thread only.
*/
class kvSlider2VT : public kvSlider2
{
public:
    explicit kvSlider2VT (const juce::String& name) : kvSlider2 (name) {}

    /** Binds the slider (range and undo manager borrowed; `undoManager` may be
        null) and shows the current value. */
    void attachWithParamRange (juce::ValueTree tree, juce::Identifier propertyId,
                               const ParameterRange* range, juce::UndoManager* undoManager);

    void mouseDown (const juce::MouseEvent&) override;

private:
    PropertyBinding binding;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (kvSlider2VT)
};
} // namespace murl
