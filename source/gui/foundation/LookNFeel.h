#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** The one look-and-feel of the module: draws the standard JUCE controls flat,
    in scheme colours, with all text in the embedded product typeface (Book and
    Bold).

    The first open editor creates it and makes it the desktop default; the last
    one to close deletes it (see PluginEditor). It is never set on single
    components. Everything it does not override keeps LookAndFeel_V3's
    behaviour. Message thread only.
*/
class LookNFeel : public juce::LookAndFeel_V3
{
public:
    /** Colour ids of this look-and-feel; other components and the editor set
        them, so the values are fixed. */
    enum ColourIds
    {
        callOutBackgroundColourId = 0x70000000,
        callOutOutlineColourId    = 0x70000001,
        tooltipBackgroundColourId = 0x70000002,
        tooltipTextColourId       = 0x70000003
    };

    /** Makes the two typefaces from the embedded data, sets the default
        colours, switches to native alert windows and stops JUCE from squeezing
        fitted text sideways (a module-wide font setting). */
    LookNFeel();
    ~LookNFeel() override;

    //==============================================================================
    /** Fonts in JUCE's default sans-serif face or named "Lunoka" get the
        embedded Bold face when their style holds the whole word "Bold", else
        the Book face; every other font resolves as JUCE would. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    int getDefaultScrollbarWidth() override                     { return 16; }
    int getScrollbarButtonSize (juce::ScrollBar&) override      { return 10; }
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override { return 20; }
    int getPopupMenuBorderSize() override                       { return 0; }

    /** Default typeface, 15 px. */
    juce::Font getPopupMenuFont() override;
    /** Default typeface, round(min(0.8 x button height, 13)) px. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    /** The text's width in the text-button font plus 8, truncated. */
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;
    /** Default typeface, min(0.9 x box height, 15) px. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    /** The label's own font; a bold one under 22 px without extra kerning gets
        an extra kerning factor of 0.03. */
    juce::Font getLabelFont (juce::Label&) override;

    //==============================================================================
    /** The editor's current scale, set by the scalable wrapper on every resize;
        1 until then. Read when a component shown outside the editor must match it. */
    float guiScale = 1.0f;

    /** The embedded faces (null when the data could not be read). */
    const juce::Typeface::Ptr& getBookTypeface() const noexcept  { return bookTypeface; }
    const juce::Typeface::Ptr& getBoldTypeface() const noexcept  { return boldTypeface; }

private:
    juce::Typeface::Ptr bookTypeface, boldTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookNFeel)
};
} // namespace murl
