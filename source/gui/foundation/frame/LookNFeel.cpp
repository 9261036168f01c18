/*
 * Supplies the embedded typefaces, default colours and fonts behind the standard controls. The
 * constructor builds two faces from memory, and getTypefaceForFont hands them out when JUCE
 * resolves a font, so the font getters need to settle little more than height. Button and
 * combo-box heights follow the control up to a cap. Button width is measured with the font getter
 * that also starts the drawing code's fitting, so the two must stay in step.
 */
#include "LookNFeel.h"

#include "EmbeddedFonts.h"
#include "gui/foundation/drawing/Fonts.h"

#include <cmath>

namespace murl
{
LookNFeel::LookNFeel()
{
    bookTypeface = juce::Typeface::createSystemTypefaceFor (EmbeddedFonts::DejaVuSansCondensed_ttf, (size_t) EmbeddedFonts::DejaVuSansCondensed_ttfSize);
    boldTypeface = juce::Typeface::createSystemTypefaceFor (EmbeddedFonts::DejaVuSansCondensedBold_ttf, (size_t) EmbeddedFonts::DejaVuSansCondensedBold_ttfSize);

    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd3d3d3).withAlpha (0.75f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff008000).interpolatedWith (juce::Colours::white, 0.5f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::highlightColourId, juce::Colours::orange);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::orange);
    setColour (callOutBackgroundColourId, juce::Colour (0xffe7e7e7));
    setColour (callOutOutlineColourId, juce::Colour (0x40000000));

    setUsingNativeAlertWindows (true);

    // Fitted text is wrapped or cut with an ellipsis, never compressed.
    juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);
}

LookNFeel::~LookNFeel() = default;

//==============================================================================
juce::Typeface::Ptr LookNFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    if (name == juce::Font::getDefaultSansSerifFontName() || name == lunokaTypefaceName)
    {
        const auto& face = font.getTypefaceStyle().containsWholeWord ("Bold") ? boldTypeface : bookTypeface;

        // A face that could not be built is null; the request then drops through to the base class
        // and the text appears in a substitute font.
        if (face != nullptr)
            return face;
    }

    return juce::LookAndFeel::getTypefaceForFont (font);
}

juce::Font LookNFeel::getPopupMenuFont()
{
    return makeFont (15.0f);
}

juce::Font LookNFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 12 px high gives 9.6, rounded to 10; from 16 px up the result is 13.
    return makeFont (std::round (juce::jmin (0.8f * (float) buttonHeight, 13.0f)));
}

int LookNFeel::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    // A text 30.6 px wide gives 38.6, cut to 38.
    return (int) (getTextButtonFont (button, buttonHeight).getStringWidthFloat (button.getButtonText()) + 2.0f * textButtonSideRoom);
}

juce::Font LookNFeel::getComboBoxFont (juce::ComboBox& box)
{
    return makeFont (juce::jmin (0.9f * (float) box.getHeight(), 15.0f));
}

juce::Font LookNFeel::getLabelFont (juce::Label& label)
{
    auto font = label.getFont();

    if (font.getTypefaceStyle().containsWholeWord ("Bold") && font.getHeight() < 22.0f && font.getExtraKerningFactor() == 0.0f)
        return font.withExtraKerningFactor (0.03f);

    return font;
}
} // namespace murl
