/*
 * Checks what LookNFeel offers without painting: its embedded typefaces, the choice between them,
 * default colours, and the sizes and fonts it hands to components. The fixture builds a new
 * LookNFeel for each test, so colours and typefaces held by one object don't carry over. The font
 * settings of juce::Font are the exception, as they belong to the whole process. Font heights
 * generally follow the component's height up to a cap, and the cases are chosen on both sides of
 * it.
 */
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/LookNFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using murl::LookNFeel;

class LookNFeelTest : public ::testing::Test
{
protected:
    LookNFeel lookAndFeel;
};

TEST_F (LookNFeelTest, MakesBothEmbeddedFacesWithTheLigatureGlyphs)
{
    // Both faces must have their own glyphs for U+FB01 and U+FB02. Glyph 0 is a font's sign for a
    // missing character, hence the check for greater than 0.
    for (auto* face : { lookAndFeel.getBookTypeface().get(), lookAndFeel.getBoldTypeface().get() })
    {
        ASSERT_NE (face, nullptr);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions (juce::String::charToString (0xfb01) + juce::String::charToString (0xfb02), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 2);
        EXPECT_GT (glyphs[0], 0) << "fi ligature";
        EXPECT_GT (glyphs[1], 0) << "fl ligature";
    }

    // The condensed members of the stand-in face, narrow enough for the product's texts.
    EXPECT_EQ (lookAndFeel.getBookTypeface()->getStyle(), "Condensed");
    EXPECT_EQ (lookAndFeel.getBoldTypeface()->getStyle(), "Condensed Bold");
}

// Comparing pointers shows that the same typeface object is handed out, not merely an equal one.
// Italic doesn't affect the choice; only Bold as a whole word in the style leads to the bold face,
// so Boldface gets the book face.
TEST_F (LookNFeelTest, ChoosesTheTypefaceByNameAndStyle)
{
    const auto& book = lookAndFeel.getBookTypeface();
    const auto& bold = lookAndFeel.getBoldTypeface();

    struct Case { juce::Font font; juce::Typeface* expected; };
    const Case cases[] = {
        { murl::makeFont (13.0f), book.get() },
        { murl::makeFont (13.0f, juce::Font::bold), bold.get() },
        { murl::makeFont (13.0f, juce::Font::bold | juce::Font::italic), bold.get() },
        { murl::makeFont (13.0f, juce::Font::italic), book.get() },
        { murl::makeFont (murl::lunokaTypefaceName, "Bold Italic", 13.0f), bold.get() },
        { murl::makeFont (murl::lunokaTypefaceName, "Italic", 13.0f), book.get() },
        { murl::makeFont (murl::lunokaTypefaceName, "Regular", 13.0f), book.get() },
        { murl::makeFont (murl::lunokaTypefaceName, "Boldface", 13.0f), book.get() }, // not the whole word
    };

    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (c.font).get(), c.expected)
            << c.font.getTypefaceName() << " / " << c.font.getTypefaceStyle();
}

TEST_F (LookNFeelTest, AnotherNamedFacePassesThrough)
{
    // DejaVu Serif has to be available where the test runs, or the name check below fails.
    const auto face = lookAndFeel.getTypefaceForFont (murl::makeFont ("DejaVu Serif", "Book", 13.0f));
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "DejaVu Serif");
    EXPECT_NE (face.get(), lookAndFeel.getBookTypeface().get());
}

TEST_F (LookNFeelTest, SetsItsDefaultsAndProcessWideFontSettings)
{
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId).getARGB(), 0xbfd3d3d3u);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff7fbf7fu);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::highlightColourId).getARGB(), 0xffffa500u);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::focusedOutlineColourId).getARGB(), 0xffffa500u);
    EXPECT_EQ (lookAndFeel.findColour (LookNFeel::callOutBackgroundColourId).getARGB(), 0xffe7e7e7u);
    EXPECT_EQ (lookAndFeel.findColour (LookNFeel::callOutOutlineColourId).getARGB(), 0x40000000u);
    // Unlike the call-out colours, the tooltip background has no default of its own here.
    EXPECT_FALSE (lookAndFeel.isColourSpecified (LookNFeel::tooltipBackgroundColourId));

    // A minimum scale of 1 means that text is cut rather than squeezed. The label drawing test
    // relies on this.
    EXPECT_EQ (juce::Font::getDefaultMinimumHorizontalScaleFactor(), 1.0f);
    EXPECT_EQ (lookAndFeel.guiScale, 1.0f);
}

TEST_F (LookNFeelTest, ConstantsAndFontSizes)
{
    juce::ScrollBar scrollBar (true);
    EXPECT_EQ (lookAndFeel.getDefaultScrollbarWidth(), 16);
    EXPECT_EQ (lookAndFeel.getScrollbarButtonSize (scrollBar), 10);
    EXPECT_EQ (lookAndFeel.getMinimumScrollbarThumbSize (scrollBar), 20);
    EXPECT_EQ (lookAndFeel.getPopupMenuBorderSize(), 0);
    EXPECT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 15.0f);

    juce::TextButton button ("Apply");
    struct ButtonCase { int height; float fontHeight; };
    // The heights fit 0.8 times the button height in whole points, up to 13: 12 gives 9.6 and so
    // 10, while 18 would give 14.4 and is capped.
    for (const auto& c : { ButtonCase { 10, 8.0f }, ButtonCase { 12, 10.0f }, ButtonCase { 15, 12.0f }, ButtonCase { 18, 13.0f }, ButtonCase { 40, 13.0f } })
        EXPECT_EQ (lookAndFeel.getTextButtonFont (button, c.height).getHeight(), c.fontHeight) << c.height;

    const auto textWidth = lookAndFeel.getTextButtonFont (button, 20).getStringWidthFloat ("Apply");
    EXPECT_EQ (lookAndFeel.getTextButtonWidthToFitText (button, 20), (int) (textWidth + 8.0f));

    // Text in a button too narrow for it and the side room of 4 px at each
    // rounded end is set smaller, by at most two points.
    struct FitCase
    {
        const char* text;
        int width, edges;
        float fontHeight;
    };
    const auto wordWidth = [&] (const char* text, float height)
    { return lookAndFeel.getTextButtonFont (button, 16).withHeight (height).getStringWidthFloat (text); };
    // The smallest whole width that holds the word at 13 px plus 4 px at both ends. One pixel less
    // is then just too narrow.
    const auto roomy = (int) std::ceil (wordWidth ("transient", 13.0f)) + 8;
    // With one connected edge only 4 px of side room are needed, so roomy - 1 is enough again for
    // 13 px. The fourth width is too small even for 11 px with its side room, yet the font stops
    // there. Text with a line break keeps its size, even in a button 4 px wide.
    const FitCase fits[] = {
        { "transient", roomy, 0, 13.0f },
        { "transient", roomy - 1, 0, 12.0f },
        { "transient", roomy - 1, juce::Button::ConnectedOnLeft, 13.0f },  // no room needed at a connected end
        { "transient", (int) wordWidth ("transient", 11.0f), 0, 11.0f },   // two points smaller at most
        { "two\nlines", 4, 0, 13.0f },
    };
    for (const auto& c : fits)
    {
        juce::TextButton fitted (c.text);
        fitted.setSize (c.width, 16);
        fitted.setConnectedEdges (c.edges);
        EXPECT_EQ (lookAndFeel.getTextButtonFontToFit (fitted).getHeight(), c.fontHeight) << c.text << " in " << c.width;
    }

    juce::ComboBox box;
    box.setSize (100, 10);
    // The expected heights fit 0.9 times the box's height, capped at 15: 10 gives 9, while 30
    // would give 27.
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 9.0f);
    box.setSize (100, 30);
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 15.0f);
}

// Bold text at 15 px gets a kerning of 0.03, while plain text and bold at 22 px get none. A font
// that brings its own kerning keeps it: 0.1 is neither replaced nor added to.
TEST_F (LookNFeelTest, SmallBoldLabelsGetExtraKerning)
{
    struct Case { juce::Font font; float expectedKerning; };
    const Case cases[] = { { murl::makeFont (15.0f, juce::Font::bold), 0.03f },
                           { murl::makeFont (15.0f), 0.0f },
                           { murl::makeFont (22.0f, juce::Font::bold), 0.0f },
                           { murl::makeFont (15.0f, juce::Font::bold).withExtraKerningFactor (0.1f), 0.1f } };

    juce::Label label;
    for (const auto& c : cases)
    {
        label.setFont (c.font);
        EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (label).getExtraKerningFactor(), c.expectedKerning)
            << c.font.getHeight() << " " << c.font.getTypefaceStyle();
    }
}
} // namespace
