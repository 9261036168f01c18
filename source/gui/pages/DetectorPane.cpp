/*
 * Creates an EQ pane and keeps it 220 pixels wide at full height.
 */
#include "DetectorPane.h"

DetectorPane::DetectorPane (murl::PluginEditor& editor) : murl::PluginComponent (&editor)
{
    eqPane = std::make_unique<EQPane> (&editor);
    addAndMakeVisible (*eqPane);
}

void DetectorPane::resized()
{
    eqPane->setBounds (0, 0, 220, getHeight());
}
