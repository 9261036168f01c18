#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace drumvex3::test
{
/** A top-level window of two text fields at `topLeft`, as a host shows an
    editor's: `upper` comes first in the order of focus, where a window's
    focus goes when it has no other. Needs an X server. */
struct TwoFieldWindow : juce::Component
{
    explicit TwoFieldWindow (juce::Point<int> topLeft)
    {
        for (auto* field : { &upper, &lower })
            addAndMakeVisible (field);
        upper.setBounds (10, 10, 180, 24);
        lower.setBounds (10, 50, 180, 24);
        setBounds (topLeft.x, topLeft.y, 200, 90);
        addToDesktop (0);
        setVisible (true);
    }

    juce::TextEditor upper, lower;
};
} // namespace drumvex3::test
