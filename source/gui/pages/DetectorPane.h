#pragma once

#include "gui/foundation/PluginComponent.h"

namespace murl
{
class PluginEditor;
}

/** The DETECTOR page of the main editor: detector settings, trigger view and
    side-chain EQ. Not built yet: an empty page. */
class DetectorPane : public juce::Component,
                     public murl::PluginComponent
{
public:
    explicit DetectorPane (murl::PluginEditor& editor) : murl::PluginComponent (&editor) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetectorPane)
};

