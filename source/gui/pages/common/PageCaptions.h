#pragma once

#include "gui/foundation/drawing/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A page's small caption beside or above a control: 13 px, not editable. */
inline void styleCaption (juce::Label& label, juce::Justification justification = juce::Justification::centred)
{
    label.setFont (murl::lunokaFont13());
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
}
