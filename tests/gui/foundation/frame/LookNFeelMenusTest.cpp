/*
 * Checks how LookNFeel measures, places and paints tooltips, popup menus, tabs, table headers and
 * call-out boxes. Most of the tests call its methods directly, without a plugin editor, and
 * compare returned sizes or the pixels left in a transparent image. Expected widths are computed
 * from the same fonts the drawing uses, so they follow the font metrics instead of fixed numbers.
 * Where a component takes part in the lookup, as with tab bars and call-out boxes, the
 * look-and-feel is attached for the test and detached before it ends.
 */
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/LookNFeel.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using drumvex3::test::paintedArea;
using murl::LookNFeel;

/** The bold flags of the layout's runs, neighbours with the same flag merged. */
std::vector<bool> boldRuns (const juce::TextLayout& layout)
{
    // The flags carry over from one line to the next, so a bold stretch that wraps still counts as
    // one run. A layout without runs gives an empty list.
    std::vector<bool> flags;
    for (int i = 0; i < layout.getNumLines(); ++i)
        for (const auto* run : layout.getLine (i).runs)
            if (flags.empty() || flags.back() != run->font.isBold())
                flags.push_back (run->font.isBold());
    return flags;
}

// Each pair of asterisks switches bold on or off, which explains the odd cases: a marker without a
// partner keeps the rest bold, and two markers around a space make that space a bold run of its
// own. Empty text has no runs at all.
TEST (Tooltips, BoldMarkup)
{
    struct Case { const char* text; std::vector<bool> runs; };
    const Case cases[] = {
        { "press **Shift** to snap", { false, true, false } },
        { "odd **markers stay bold", { false, true } },
        { "**Bold** first", { true, false } },
        { "**all bold**", { true } },
        { "a ** ** b", { false, true, false } },
        { "plain", { false } },
        { "", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (boldRuns (murl::createTooltipText (c.text, juce::Colours::black)), c.runs) << c.text;

    // The markers are not shown.
    EXPECT_NEAR (murl::createTooltipText ("**x**", juce::Colours::black).getWidth(),
                 murl::makeFont (13.0f, juce::Font::bold).getStringWidthFloat ("x"), 0.5f);

    const auto colour = juce::Colour (0xff123456);
    const auto layout = murl::createTooltipText ("one\ntwo", colour);
    EXPECT_EQ (layout.getNumLines(), 2);
    EXPECT_EQ (layout.getLine (0).runs.getFirst()->colour, colour);
    EXPECT_EQ (layout.getLine (0).runs.getFirst()->font.getHeight(), 13.0f);

    // Sixty words are far wider than one line, so the text has to wrap, and no line may be wider
    // than 250 px.
    const auto wrapped = murl::createTooltipText (juce::String::repeatedString ("word ", 60), colour);
    EXPECT_GT (wrapped.getNumLines(), 3);
    EXPECT_LE (wrapped.getWidth(), 250.0f);
}

// The tip goes towards the parent's middle. In the left half it starts 24 px right of the mouse,
// in the right half it ends 12 px left of it; in the upper half it starts 6 px below, in the lower
// half it ends 6 px above. A mouse at (100, 100) thus puts it at (124, 106).
TEST (Tooltips, PlacedAwayFromTheParentsCentre)
{
    LookNFeel lnf;
    const juce::Rectangle<int> parent (0, 0, 1000, 800);

    // Empty text leaves just the padding: 6 px at each side, and 10 px in height.
    const auto empty = lnf.getTooltipBounds ({}, { 100, 100 }, parent);
    EXPECT_EQ (empty.getWidth(), 12);
    EXPECT_EQ (empty.getHeight(), 10);

    const auto layout = murl::createTooltipText ("Hello there", juce::Colours::black);
    // The casts cut off the fraction after the padding is added. Rounding here would make the
    // expected size differ by a pixel for some text widths.
    const auto w = (int) (layout.getWidth() + 12.0f), h = (int) (layout.getHeight() + 10.0f);

    struct Case { const char* name; juce::Point<int> mouse; juce::Point<int> topLeft; };
    // The parent's centre is (500, 400). A mouse exactly there still counts as left and upper, so
    // the switch happens only beyond the middle.
    const Case cases[] = {
        { "top left", { 100, 100 }, { 124, 106 } },
        { "top right", { 800, 100 }, { 800 - w - 12, 106 } },
        { "bottom left", { 100, 600 }, { 124, 600 - h - 6 } },
        { "bottom right", { 800, 600 }, { 800 - w - 12, 600 - h - 6 } },
        { "centre counts as top left", { 500, 400 }, { 524, 406 } },
        { "kept inside on the right", { 990, 5 }, { 990 - w - 12, 11 } },
        { "kept inside at the bottom", { 480, 799 }, { 504, 799 - h - 6 } },
        { "pushed back inside", { 495, 795 }, { 519, 795 - h - 6 } },
    };

    for (const auto& c : cases)
    {
        const auto bounds = lnf.getTooltipBounds ("Hello there", c.mouse, parent);
        EXPECT_EQ (bounds.getTopLeft(), c.topLeft) << c.name;
        EXPECT_EQ (bounds.getWidth(), w) << c.name;
        EXPECT_TRUE (parent.contains (bounds)) << c.name;
    }

    // A parent too small for the tip: the tip never leaves it.
    const juce::Rectangle<int> small (100, 100, 40, 30);
    // The usual offset would put the tip at least partly outside this 40 by 30 parent, so its
    // bounds have to be limited to the parent.
    EXPECT_TRUE (small.contains (lnf.getTooltipBounds ("Hello there", { 110, 110 }, small)));
}

// An item is as wide as its text plus twice its height: 40 more at height 20, 48 at 24, 26 at 13.
// The font stays at 15 px until the item is too low for it; 13 times 0.7692308 gives 10 px, which
// is what width10 measures.
TEST (PopupMenus, IdealItemSizes)
{
    LookNFeel lnf;
    const juce::String text ("Open file");
    const auto width15 = (int) std::ceil (lnf.getPopupMenuFont().getStringWidthFloat (text));
    const auto width10 = (int) std::ceil (lnf.getPopupMenuFont().withHeight (13.0f * 0.7692308f).getStringWidthFloat (text));
    const auto headerWidth = 17 + (int) std::ceil (murl::lunokaFont13().withExtraKerningFactor (0.03f).getStringWidthFloat (text)) + 8;

    struct Case { const char* name; bool separator; int standard; int w, h; };
    // A separator takes half the standard height, 8 of 16, or 10 if that height is 0 or negative.
    // Its width is 50 regardless of the text. For text, a standard height of -1 asks for a section
    // header, whose width is cut by a fifth in integer arithmetic: 100 would become 80.
    const Case cases[] = {
        { "separator, no standard height", true, 0, 50, 10 },
        { "separator in 16 px items", true, 16, 50, 8 },
        { "separator, header measure", true, -1, 50, 10 },
        { "standard height 0", false, 0, width15 + 40, 20 },
        { "standard height 24", false, 24, width15 + 48, 24 },
        { "standard height 13 shrinks the font", false, 13, width10 + 26, 13 },
        { "section header", false, -1, headerWidth - headerWidth / 5, 17 },
    };

    for (const auto& c : cases)
    {
        // Starting at -1 makes an output that was never written fail the comparison, as no case
        // expects that value.
        int w = -1, h = -1;
        lnf.getIdealPopupMenuItemSize (text, c.separator, c.standard, w, h);
        EXPECT_EQ (w, c.w) << c.name;
        EXPECT_EQ (h, c.h) << c.name;
    }
}

TEST (PopupMenus, ItemDrawing)
{
    LookNFeel lnf;
    lnf.setColour (juce::PopupMenu::textColourId, juce::Colours::black);
    lnf.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::red);

    // The two flags always passed as false are the tick and the submenu arrow, so neither can add
    // pixels to the areas measured below.
    const auto item = [&] (int height, bool separator, bool active, bool highlighted, const juce::String& text, const juce::Drawable* icon = nullptr)
    {
        juce::Image image (juce::Image::ARGB, 200, height, true);
        juce::Graphics g (image);
        lnf.drawPopupMenuItem (g, { 0, 0, 200, height }, separator, active, highlighted, false, false, text, {}, icon, nullptr);
        return image;
    };

    // A separator in a 16 px item: a thin line at y = 8, 10 px in from both ends, at 30 % alpha.
    const auto separator = item (16, true, true, false, "ignored");
    // A line one pixel thick centred on y = 8 covers half of row 7 and half of row 8, which makes
    // the painted area two rows high. The limit of 77 is 30 % of 255, rounded up.
    EXPECT_EQ (paintedArea (separator), juce::Rectangle<int> (10, 7, 180, 2));
    EXPECT_LE (juce::jmax (separator.getPixelAt (50, 7).getAlpha(), separator.getPixelAt (50, 8).getAlpha()), 77);

    // Highlighted and active: a rounded red body inside a one-pixel margin.
    const auto highlighted = item (20, false, true, true, "Item");
    EXPECT_EQ (highlighted.getPixelAt (100, 10), juce::Colours::red);
    EXPECT_EQ (highlighted.getPixelAt (100, 0).getAlpha(), 0);

    // Disabled: never highlighted, text at half alpha.
    const auto disabled = item (20, false, false, true, "Item");
    EXPECT_TRUE (paintedArea (disabled, juce::Colours::red).isEmpty());
    int strongest = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            strongest = juce::jmax (strongest, (int) disabled.getPixelAt (x, y).getAlpha());
    // Full black text has an alpha of 255, so half of it is about 128. The strongest pixel is used
    // because the edges of the letters are fainter through anti-aliasing.
    EXPECT_NEAR (strongest, 128, 2);

    // With an icon, the text follows directly after the icon strip (5/4 of the inner height).
    juce::DrawablePath icon;
    juce::Path square;
    square.addRectangle (0, 0, 10, 10);
    icon.setPath (square);
    icon.setFill (juce::Colours::blue);
    const auto withIcon = item (20, false, true, false, "Item", &icon);
    const auto iconArea = paintedArea (withIcon, juce::Colours::blue);
    EXPECT_GE (iconArea.getX(), 4);
    EXPECT_LE (iconArea.getRight(), 23);
    const auto textArea = paintedArea (withIcon, juce::Colours::black);
    // Inside the one-pixel margins the item is 18 px high. The strip is then 22.5 px wide and ends
    // near 23.5, so the icon has to stop by 23 and the text has to start from there.
    EXPECT_GE (textArea.getX(), 23);
    EXPECT_LE (textArea.getX(), 26);
}

// The parent component in the options decides the shape. Without one the fill is square and
// reaches the window's edges; with one the corners stay transparent and an outline is drawn.
TEST (PopupMenus, BackgroundRoundedOnlyInsideAParent)
{
    LookNFeel lnf;
    lnf.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::white);
    juce::Component parent;

    const auto background = [&] (const juce::PopupMenu::Options& options)
    {
        juce::Image image (juce::Image::ARGB, 50, 50, true);
        juce::Graphics g (image);
        lnf.drawPopupMenuBackgroundWithOptions (g, 50, 50, options);
        return image;
    };

    const auto window = background (juce::PopupMenu::Options());
    EXPECT_EQ (window.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (window.getPixelAt (25, 0), juce::Colours::white) << "no outline";

    const auto inside = background (juce::PopupMenu::Options().withParentComponent (&parent));
    EXPECT_EQ (inside.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    // The outline darkens the white at the top edge, so its brightness drops below 0.9 without the
    // test fixing an exact colour.
    EXPECT_LT (inside.getPixelAt (25, 0).getBrightness(), 0.9f) << "outlined";
    EXPECT_EQ (inside.getPixelAt (25, 25), juce::Colours::white);
}

// The front tab keeps its full width and ignores mouse and button, which is why its case sets
// both. The other tabs are inset by 1.5 px at rest, 1 px under the mouse and 2 px while pressed,
// with 1.5 px more above and below: at rest 100 by 20 becomes 97 by 14.
TEST (Tabs, FillAreaByState)
{
    const juce::Rectangle<float> active (0, 0, 100, 20);
    struct Case { const char* name; bool front, over, down; juce::Rectangle<float> area; };
    const Case cases[] = {
        { "front", true, true, true, { 0, 1.5f, 100, 17 } },
        { "other", false, false, false, { 1.5f, 3, 97, 14 } },
        { "hovered", false, true, false, { 1, 2.5f, 98, 15 } },
        { "pressed", false, true, true, { 2, 3.5f, 96, 13 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LookNFeel::getTabFillArea (active, c.front, c.over, c.down), c.area) << c.name;

    // Insets of 1.5 px on both sides would turn a width of 2 into -1, so the width stops at 0.
    EXPECT_EQ (LookNFeel::getTabFillArea ({ 0, 0, 2, 2 }, false, false, false).getWidth(), 0.0f);
}

TEST (Tabs, FontAndAreaBehindFrontTab)
{
    LookNFeel lnf;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("One", juce::Colours::grey, -1);
    auto* button = bar.getTabButton (0);

    const auto font = lnf.getTabButtonFont (*button, 40.0f);
    EXPECT_EQ (font.getHeight(), 15.0f);
    EXPECT_TRUE (font.isBold());
    EXPECT_EQ (font.getTypefaceName(), "Lunoka");

    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        lnf.drawTabAreaBehindFrontButton (bar, g, 40, 40);
    }
    // Nothing may be drawn behind the front tab, so the image has to stay blank.
    EXPECT_TRUE (paintedArea (image).isEmpty());

    // Best width: the text width + 12, within 2 to 8 times the depth.
    const auto textWidth = (int) std::ceil (murl::makeFont (0.55f * 20.0f).getStringWidthFloat ("One"));
    // At a depth of 20 the limits are 40 and 160 px. The text is measured in the plain font at
    // 0.55 times the depth, 11 px here.
    EXPECT_EQ (lnf.getTabButtonBestWidth (*button, 20), juce::jlimit (40, 160, textWidth + 12));
    bar.setTabName (0, juce::String::repeatedString ("very long tab name ", 10));
    // The long name would need far more than 160 px, so the upper limit decides.
    EXPECT_EQ (lnf.getTabButtonBestWidth (*bar.getTabButton (0), 20), 160);
}

TEST (TableHeaders, ColumnTitleKeepsItsMargins)
{
    LookNFeel lnf;
    juce::TableHeaderComponent header;
    juce::Image image (juce::Image::ARGB, 60, 20, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::black);
    lnf.drawTableHeaderColumn (g, header, "A rather long column title", 1, 60, 20, false, false, 0);

    const auto area = paintedArea (image);
    // With 4 px kept free at each side, a 60 px column has its text between 4 and 56. The width
    // check rules out a title that fits merely because it nearly vanished.
    EXPECT_GE (area.getX(), 4);
    EXPECT_LE (area.getRight(), 56);
    EXPECT_GT (area.getWidth(), 40) << "cut with an ellipsis, not squeezed away";
}
} // namespace

namespace
{
TEST (CallOutBoxes, FilledAndOutlinedInTheBoxColours)
{
    LookNFeel lnf;
    juce::Component parent, content;
    parent.setBounds (0, 0, 400, 400);
    content.setSize (120, 80);
    // Set before the box is made, so the box finds this look-and-feel through its parent.
    parent.setLookAndFeel (&lnf);

    {
        // The box refers to content and parent without owning them. Its own block ends its life
        // before the look-and-feel is detached from the parent below.
        juce::CallOutBox box (content, { 180, 20, 40, 10 }, &parent);
        // The middle of the content, in the box's coordinates. The content paints nothing itself,
        // so this pixel shows the box's background.
        const auto centre = box.getLocalArea (&content, content.getLocalBounds()).getCentre();

        EXPECT_EQ (drumvex3::test::snapshot (box).getPixelAt (centre.x, centre.y).getARGB(), 0xffe7e7e7u);

        box.setColour (LookNFeel::callOutBackgroundColourId, juce::Colours::red);
        box.setColour (LookNFeel::callOutOutlineColourId, juce::Colours::blue);
        const auto image = drumvex3::test::snapshot (box);
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colours::red);

        // The outline is blue at 60 % over the red fill: somewhere along the middle row.
        bool foundOutline = false;
        for (int x = 0; x < image.getWidth() && ! foundOutline; ++x)
        {
            const auto pixel = image.getPixelAt (x, centre.y);
            // Blue at 60 % gives a blue value of about 153. A threshold of 60 still finds the
            // outline where it only partly covers a pixel, while the pure red fill has no blue at
            // all.
            foundOutline = pixel.getBlue() > 60 && pixel.getAlpha() > 0;
        }
        EXPECT_TRUE (foundOutline);
    }

    parent.setLookAndFeel (nullptr);
}
} // namespace

namespace
{
TEST (Tooltips, DrawnAsARoundedBoxWithADarkerEdge)
{
    LookNFeel lnf;
    const juce::Colour background (0xffffe0a0);
    lnf.setColour (LookNFeel::tooltipBackgroundColourId, background);
    lnf.setColour (LookNFeel::tooltipTextColourId, juce::Colours::blue);

    const juce::String tip ("A **bold** tip");
    // Only the size of these bounds matters here. Drawing at the size measured for the same text
    // keeps it from being cut or wrapped differently.
    const auto bounds = lnf.getTooltipBounds (tip, {}, { 0, 0, 1000, 1000 });
    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g (image);
        lnf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
    }

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    // At x = 3 the pixel lies inside the 6 px margin and clear of the outline, so it shows the
    // pure background.
    EXPECT_EQ (image.getPixelAt (3, bounds.getHeight() / 2), background) << "margin before the text";

    const auto edge = image.getPixelAt (bounds.getWidth() / 2, 0);
    EXPECT_LT (edge.getBrightness(), background.getBrightness()) << "outline darker than the box";

    // The text starts 6 px in and is vertically centred.
    const auto text = drumvex3::test::paintedArea (image, juce::Colours::blue);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX(), 6);
    EXPECT_NEAR (text.getCentreY(), bounds.getHeight() / 2, 2);
}

TEST (Tabs, TextColourFromTheBarOrContrasting)
{
    LookNFeel lnf;
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    // Attached so that the bar's colour lookups end at this look-and-feel, whose tab text colour
    // is set further down.
    bar.setLookAndFeel (&lnf);
    bar.setBounds (0, 0, 300, 30);
    bar.addTab ("Front", juce::Colours::white, -1);
    bar.addTab ("Back", juce::Colours::white, -1);
    bar.setCurrentTabIndex (0);

    const auto textColours = [&] (int index)
    {
        auto* tab = bar.getTabButton (index);
        juce::Image image (juce::Image::ARGB, tab->getWidth(), tab->getHeight(), true);
        juce::Graphics g (image);
        lnf.drawTabButton (*tab, g, false, false);
        return image;
    };

    // Neither the bar nor the look-and-feel names a text colour: black, the contrast of white, at 80 %.
    EXPECT_NEAR (drumvex3::test::strongestPixel (textColours (1)).getAlpha(), 204, 2);
    // Raising the alpha to 255 leaves the colour itself to compare, whatever the opacity checked
    // above.
    EXPECT_EQ (drumvex3::test::strongestPixel (textColours (1)).withAlpha ((juce::uint8) 255), juce::Colours::black);

    // The two colours are set in different places on purpose: red on the bar for the front tab,
    // blue on the look-and-feel for the others. Each tab must find its own.
    bar.setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colours::red);
    lnf.setColour (juce::TabbedButtonBar::tabTextColourId, juce::Colours::blue);
    EXPECT_FALSE (drumvex3::test::paintedArea (textColours (0), juce::Colours::red).isEmpty()) << "the bar's own front colour";
    EXPECT_FALSE (drumvex3::test::paintedArea (textColours (1), juce::Colours::blue).isEmpty()) << "the look-and-feel's tab colour";

    bar.setLookAndFeel (nullptr);
}
} // namespace
