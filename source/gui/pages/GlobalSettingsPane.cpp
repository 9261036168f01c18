#include "GlobalSettingsPane.h"

#include "state/Identifiers.h"

namespace ids = murl::ids;

GlobalSettingsPane::GlobalSettingsPane (murl::PluginEditor& editor) : murl::PluginComponent (&editor)
{
    setOpaque (false);
    setSize (430, 230);
}

void GlobalSettingsPane::paint (juce::Graphics& g)
{
    // Two columns (about texts on the left, settings on the right) inside one
    // thin outline; the half-pixel insets keep the hairline on whole pixels.
    constexpr float line = 0.87f, half = line / 2.0f, leftColumnEnd = 252.0f, rightColumnStart = 250.0f, corner = 6.0f;
    const auto w = (float) getWidth();
    const auto c = std::max ((float) getHeight() - line, 0.0f);
    const auto r = std::min (c / 2.0f, corner);

    juce::Path left;
    left.addRoundedRectangle (half, half, leftColumnEnd - half, c, r, r, true, false, true, false);
    g.setColour (getSchemeColour (ids::backgroundtopmost));
    g.fillPath (left);

    juce::Path right;
    right.addRoundedRectangle (rightColumnStart, half, std::max (w - half - rightColumnStart, 0.0f), c, corner, corner,
                               false, true, false, true);
    g.setColour (getSchemeColour (ids::backgroundtop));
    g.fillPath (right);

    g.setColour (getSchemeColour (ids::backgroundbottommost));
    g.drawRoundedRectangle (half, half, w - line, c, corner, line);
}
