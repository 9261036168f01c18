#pragma once

#include "gui/foundation/PluginComponent.h"

namespace murl
{
class PluginEditor;
}

/** The sound editor's Record Samples page. Not built yet: an empty page; it
    takes no selection from the sound editor. */
class RecordingTab : public juce::Component,
                     public murl::PluginComponent
{
public:
    explicit RecordingTab (murl::PluginEditor& editor) : murl::PluginComponent (&editor) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingTab)
};

