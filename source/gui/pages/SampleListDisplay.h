#pragma once

#include "gui/foundation/PluginComponent.h"

namespace murl
{
class PluginEditor;

/** The layer list of the GENERATOR page (layers and groups, selection, drag and
    drop). Not built yet: an empty component. */
class SampleListDisplay : public juce::Component,
                          public murl::PluginComponent
{
public:
    explicit SampleListDisplay (murl::PluginEditor& editor) : murl::PluginComponent (&editor) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleListDisplay)
};
} // namespace murl
