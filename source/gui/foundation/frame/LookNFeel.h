#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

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
    // Controls: flat rounded shapes in scheme colours (LookNFeelControls.cpp).
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** Pixels between a text button's text and each of its rounded ends. */
    static constexpr float textButtonSideRoom = 4.0f;
    /** The font drawButtonText sets the button's text in: the text-button
        font, set up to two points smaller where a one-line text would leave
        less than textButtonSideRoom from a rounded end (a connected end needs
        none). */
    juce::Font getTextButtonFontToFit (juce::TextButton&);
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** Also writes the scheme's "selectionmain" onto the editor's highlight and focused-outline colours. */
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    /** The folder of file lists, built on first use and kept; owned by this object. */
    const juce::Drawable* getDefaultFolderImage() override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    /** The base text box with a 13 px default-typeface font. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** Where a text button's body goes and which corners are rounded (radius 4):
        inset 1.5 when down, 0.5 when hovered, else 1; only 0.5 across the
        connected edges' axis; corners at connected edges stay square. */
    struct ButtonBody
    {
        juce::Rectangle<float> area;
        bool curveTopLeft, curveTopRight, curveBottomLeft, curveBottomRight;
    };
    static ButtonBody getButtonBody (float width, float height, int connectedEdgeFlags, bool isDown, bool isHighlighted);

    /** The parts of a toggle button `width` x `height`: text height, the mark's
        square and circle, and the text area. */
    struct ToggleLayout
    {
        float fontHeight;
        juce::Rectangle<float> mark, circle;
        juce::Rectangle<int> text;
    };
    static ToggleLayout getToggleLayout (int width, int height);

    //==============================================================================
    // Menus, tooltips, call-outs, tabs and tables (LookNFeelMenus.cpp).
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    /** Rounded and outlined when the menu is shown inside a parent component. */
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    /** Separators 50 wide and half the standard height (10 without one);
        section headers (standard height below 0) in the 13 px font; items
        the text width plus twice their height. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** Beside the mouse, away from the parent's centre, inside the parent area. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    juce::Rectangle<int> getTabButtonExtraComponentBounds (const juce::TabBarButton&, juce::Rectangle<int>& textArea, juce::Component& extraComp) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    /** The 15 px product font, bold; the height is not used. */
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
    /** Draws nothing. */
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int width, int height) override;

    /** The filled part of a tab whose active area is `activeArea`: the front tab
        all of it less 1.5 at top and bottom; the others inset by 1.5 (1
        hovered, 2 pressed) on every side and 1.5 more at top and bottom. */
    static juce::Rectangle<float> getTabFillArea (juce::Rectangle<float> activeArea, bool isFront, bool isMouseOver, bool isMouseDown);

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    //==============================================================================
    /** The editor's current scale, set by the scalable wrapper on every resize;
        1 until then. Read when a component shown outside the editor must match it. */
    float guiScale = 1.0f;

    /** The embedded faces (null when the data could not be read). */
    const juce::Typeface::Ptr& getBookTypeface() const noexcept  { return bookTypeface; }
    const juce::Typeface::Ptr& getBoldTypeface() const noexcept  { return boldTypeface; }

private:
    std::unique_ptr<juce::DrawablePath> folderImage;
    juce::Typeface::Ptr bookTypeface, boldTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookNFeel)
};

//==============================================================================
/** A tooltip text laid out for at most 250 px: 13 px default typeface in
    `colour`, text between "**" markers bold (an unmatched marker stays bold
    to the end), line feeds starting new lines, long lines wrapped at words. */
juce::TextLayout createTooltipText (const juce::String& text, juce::Colour colour);
} // namespace murl
