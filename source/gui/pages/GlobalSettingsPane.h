#pragma once

#include "gui/foundation/PluginComponent.h"

namespace murl
{
class PluginEditor;
}

/** The settings and information pane that the main editor shows over its
    dimming overlay. Not built yet: its panel, drawn at its final size
    (430 x 230, not opaque), without controls. */
class GlobalSettingsPane : public juce::Component,
                           public murl::PluginComponent
{
public:
    explicit GlobalSettingsPane (murl::PluginEditor& editor);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSettingsPane)
};
