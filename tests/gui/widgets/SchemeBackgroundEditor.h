#pragma once

#include "gui/foundation/frame/PluginEditor.h"
#include "state/Identifiers.h"

namespace drumvex3::test
{
/** A product editor that paints nothing but its scheme's "backgroundmiddle",
    the panel colour the kit's controls sit on: pictures of controls in it
    show what a user sees, with no test markers. */
class SchemeBackgroundEditor : public murl::PluginEditor
{
public:
    SchemeBackgroundEditor (murl::PluginProcessor& p, int width, int height) : PluginEditor (p)   { setSize (width, height); }

    void paint (juce::Graphics& g) override   { g.fillAll (getSchemeColour (murl::ids::backgroundmiddle)); }
};
} // namespace drumvex3::test
