/*
 * Paints a one-line label whose overlong text loses its start instead of its end. The paint method
 * asks elideFromLeft for a shortened text; when it gets none, the original text and justification
 * go to the fitted drawing unchanged. During editing only the background and outline are drawn
 * here.
 */
#include "LabelLeftEllipses.h"

#include "gui/foundation/drawing/ColourAlpha.h"

namespace murl
{
LabelLeftEllipses::LabelLeftEllipses (const juce::String& name, const juce::String& labelText)
    : juce::Label (name, labelText)
{
}

std::optional<juce::String> LabelLeftEllipses::elideFromLeft (const juce::String& text, const juce::Font& font, float availableWidth)
{
    if (font.getStringWidthFloat (text) <= availableWidth)
        return std::nullopt;

    const auto dotsWidth = font.getStringWidthFloat ("..");

    // Endings are tried from the longest down, so the first that fits is the longest. With
    // characters 10 wide, dots 10 wide and 45 available, "abcdef" fails at "cdef" (50.5) and
    // becomes "..def" (40.5).
    for (int i = 1; i < text.length(); ++i)
    {
        const auto ending = text.substring (i);
        if (font.getStringWidthFloat (ending) + dotsWidth + 0.5f <= availableWidth)
            return ".." + ending;
    }

    return std::nullopt;
}

void LabelLeftEllipses::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    if (isBeingEdited())
    {
        if (isEnabled())
            g.setColour (findColour (outlineColourId));
    }
    else
    {
        const auto alpha = isEnabled() ? 1.0f : 0.5f;
        const auto labelFont = getLookAndFeel().getLabelFont (*this);
        g.setColour (timesAlpha (findColour (textColourId), alpha));

        const auto area = getBorderSize().subtractedFrom (getLocalBounds()).toFloat();
        auto text = getText();
        auto textJustification = getJustificationType();

        if (const auto elided = elideFromLeft (text, labelFont, area.getWidth()))
        {
            text = *elided;
            textJustification = juce::Justification::right;
        }

        juce::GlyphArrangement glyphs;
        // Text that could not be elided may still be squeezed down to the minimum horizontal
        // scale.
        glyphs.addFittedText (labelFont, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                              textJustification, 1, getMinimumHorizontalScale());
        glyphs.draw (g);

        g.setColour (timesAlpha (findColour (outlineColourId), alpha));
    }

    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}
} // namespace murl
