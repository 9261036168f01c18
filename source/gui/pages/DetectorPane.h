#pragma once

#include "gui/foundation/PluginComponent.h"
#include "gui/pages/EQPane.h"

#include <memory>

namespace murl
{
class PluginEditor;
}

/** The DETECTOR page of the main editor: detector settings, trigger view and
    side-chain EQ. Not built yet apart from the EQ pane at its left. */
class DetectorPane : public juce::Component,
                     public murl::PluginComponent
{
public:
    explicit DetectorPane (murl::PluginEditor& editor);

    void resized() override;

    EQPane& getEQPane() noexcept   { return *eqPane; }

private:
    std::unique_ptr<EQPane> eqPane;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetectorPane)
};
