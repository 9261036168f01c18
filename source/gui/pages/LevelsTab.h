#pragma once

#include "gui/foundation/PluginComponent.h"

namespace murl
{
class PluginEditor;
}

/** The sound editor's Levels & Output page (no layer selected: it fills the
    whole sound editor). Not built yet: an empty page. */
class LevelsTab : public juce::Component,
                  public murl::PluginComponent
{
public:
    explicit LevelsTab (murl::PluginEditor& editor) : murl::PluginComponent (&editor) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelsTab)
};

