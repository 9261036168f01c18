// Drawing and sizing of popup menus, tooltips, call-out boxes, tab bars and
// table headers, and the tooltip text layout with its bold markup.

#include "LookNFeel.h"

#include "gui/foundation/drawing/ColourAlpha.h"
#include "gui/foundation/drawing/Fonts.h"
#include "PluginComponent.h"
#include "state/Identifiers.h"

#include <cmath>

namespace murl
{
namespace
{
    /** The section-header font: 13 px product face, slightly spaced. */
    juce::Font sectionHeaderFont()
    {
        return lunokaFont13().withExtraKerningFactor (0.03f);
    }

    int ceilWidth (const juce::Font& font, const juce::String& text)
    {
        // Rounded up, since a slot even a fraction too narrow would cut the text: 41.2 becomes 42.
        return (int) std::ceil (font.getStringWidthFloat (text));
    }
} // namespace

//==============================================================================
juce::TextLayout createTooltipText (const juce::String& text, juce::Colour colour)
{
    // getTooltipBounds measures with this layout and drawTooltip draws with it, so a change of
    // font or width here reaches both and the text keeps fitting its box.
    juce::AttributedString string;
    string.setJustification (juce::Justification::centredLeft);
    string.setWordWrap (juce::AttributedString::byWord);
    string.setLineSpacing (0.0f);

    const auto length = text.length();
    auto bold = false;

    // Each pass adds the run up to the next marker and then switches weight. "a **b** c" gives "a
    // " plain, "b" bold and " c" plain.
    for (int index = 0; index < length;)
    {
        const auto marker = text.indexOf (index, "**");
        const auto end = marker < 0 ? length : marker;

        // A marker at the very start, or two in a row, leaves an empty run; nothing is added but
        // the weight still switches.
        if (end > index)
            string.append (text.substring (index, end), makeFont (13.0f, bold ? juce::Font::bold : juce::Font::plain), colour);

        if (marker < 0)
            break;

        // Stepping over both asterisks keeps the search from finding the same marker again. After
        // a marker at the end of the text, index equals length and the loop stops.
        index = marker + 2;
        bold = ! bold;
    }

    juce::TextLayout layout;
    layout.createLayout (string, 250.0f);
    return layout;
}

juce::Rectangle<int> LookNFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the size; black is merely a value to pass.
    const auto layout = createTooltipText (tipText, juce::Colours::black);
    // The text gets 12 px of extra width and 10 px of extra height: a layout of 100.4 x 16 makes a
    // tip of 112 x 26.
    const auto w = (int) (layout.getWidth() + 12.0f), h = (int) (layout.getHeight() + 10.0f);

    // In a parent 600 px wide starting at 0, a mouse at x 500 puts the tip's right edge at 488,
    // while a mouse at 100 puts its left edge at 124. The vertical rule works the same way with 6
    // px on either side.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;

    // A tip that would still stick out is moved back inside, and one larger than the parent area
    // is reduced to it.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void LookNFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The constructor gives the two tooltip ids no default, so both must have been set on this
    // look-and-feel before a tooltip is drawn.
    const auto background = findColour (tooltipBackgroundColourId);
    const juce::Rectangle<float> box (0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f), juce::jmax ((float) height - 1.0f, 0.0f));

    g.setColour (background);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (background.darker (0.4f));
    g.drawRoundedRectangle (box, 4.0f, 0.5f);

    const auto layout = createTooltipText (text, findColour (tooltipTextColourId));
    // The layout's own justification (centred left) places it in the area.
    layout.draw (g, box.withTrimmedLeft (juce::jmin (6.0f, box.getWidth())));
}

void LookNFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    // Asking the box rather than this object lets a single call-out override the defaults from the
    // constructor. The image JUCE offers for caching is not used, so the shape is filled afresh at
    // each paint.
    g.setColour (box.findColour (callOutBackgroundColourId));
    g.fillPath (path);

    g.setColour (withAlphaFraction (box.findColour (callOutOutlineColourId), 0.6f));
    g.strokePath (path, juce::PathStrokeType (0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
void LookNFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void LookNFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options& options)
{
    // Without a parent component the menu has a desktop window of its own and is filled to its
    // square corners. Inside a parent, the area outside the rounded corners is left unpainted.
    if (options.getParentComponent() == nullptr)
    {
        drawPopupMenuBackground (g, width, height);
        return;
    }

    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);

    g.setColour (withAlphaFraction (juce::Colours::black, 0.6f));
    // The inset of 0.21 is half the line's thickness, so the outline's outer edge lies exactly on
    // the menu's bounds.
    g.drawRoundedRectangle (0.21f, 0.21f, juce::jmax ((float) width - 0.42f, 0.0f), juce::jmax ((float) height - 0.42f, 0.0f), 4.0f, 0.42f);
}

void LookNFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                   bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                   const juce::String& text, const juce::String& shortcutKeyText,
                                   const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        const auto y = (float) (area.getY() + area.getHeight() / 2);
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.drawLine (10.0f, y, (float) area.getWidth() - 10.0f, y, 0.57f);
        return;
    }

    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    // An inactive item is never shown highlighted. On a highlighted one the highlight text colour
    // replaces even a colour passed for the item. The colour chosen here stays set for the tick,
    // the arrow, the text and the shortcut below.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), 3.0f);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (timesAlpha (textColour, isActive ? 1.0f : 0.5f));
    }

    auto font = getPopupMenuFont();
    // The same ratio as in getIdealPopupMenuItemSize (1 / 1.3 is about 0.769), so the text is
    // drawn in the size it was measured in. An item 16 px high limits the font to about 12.3; one
    // 22 px high leaves it at 15.
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // The strip is taken off even without an icon or tick, so the texts of all items start at the
    // same x. An item 22 px high gives a strip 25 px wide and, after the margin, an icon area of
    // 19 x 14.
    const auto iconArea = r.removeFromLeft (juce::jmin ((5 * r.getHeight()) / 4, r.getWidth())).reduced (3).toFloat();

    // An icon takes the place of the tick: a ticked item with an icon shows only the icon.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        const auto ascent = getPopupMenuFont().getAscent();
        // Taking the arrow's strip off r before the text is drawn keeps a long text from running
        // beneath the arrow.
        const auto x = (float) r.removeFromRight (juce::jmin ((int) (0.6f * ascent), r.getWidth())).getX();
        const auto cy = (float) r.getCentreY();

        juce::Path arrow;
        arrow.addTriangle (x, cy - 0.3f * ascent, x, cy + 0.3f * ascent, x + 0.36f * ascent, cy);
        g.fillPath (arrow);
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // Sized from the font after its height limit, so the shortcut shrinks along with the text
        // in low items: 15 gives 11.25.
        auto shortcutFont = font.withHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void LookNFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (sectionHeaderFont());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text sits at the bottom of the upper four fifths: in a header 24 px high it is aligned
    // to the bottom of the top 19 px. It keeps 12 px free on the left and 4 on the right.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

void LookNFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardHeight > 0 ? standardHeight / 2 : 10;
        return;
    }

    if (standardHeight < 0)
    {
        // Section headers; JUCE enlarges this by half its height and a quarter of its width.
        const auto font = sectionHeaderFont();
        // With the 13 px font h is 17, so a text 60 px wide needs w = 17 + 60 + 8 = 85. Returning
        // 85 - 17 = 68 makes up for the quarter JUCE adds, which brings the width back to 85.
        const auto h = juce::roundToInt (1.3f * font.getHeight());
        const auto w = h + ceilWidth (font, text) + h / 2;
        idealWidth = w - w / 5;
        idealHeight = h;
        return;
    }

    auto font = getPopupMenuFont();

    // With no standard height the font decides the row's height; otherwise the row is fixed and
    // the font is reduced to fit it.
    if (standardHeight == 0)
    {
        idealHeight = juce::roundToInt (1.3f * font.getHeight());
    }
    else
    {
        const auto maxFontHeight = (float) standardHeight * 0.7692308f;
        if (font.getHeight() > maxFontHeight)
            font.setHeight (maxFontHeight);
        idealHeight = standardHeight;
    }

    // Two heights leave room for the icon strip, the submenu arrow and the margins. A text of 81
    // px in a row of 22 gives 125; drawPopupMenuItem takes 2 px for its border, 25 for the icon
    // strip and 3 at the right, which leaves 95.
    idealWidth = ceilWidth (font, text) + 2 * idealHeight;
}

//==============================================================================
juce::Rectangle<float> LookNFeel::getTabFillArea (juce::Rectangle<float> active, bool isFront, bool isMouseOver, bool isMouseDown)
{
    if (isFront)
        return { active.getX(), active.getY() + 1.5f, active.getWidth(), juce::jmax (active.getHeight() - 3.0f, 0.0f) };

    // Hovering enlarges a back tab and pressing shrinks it. For an active area of 100 x 30 the
    // fill is 97 x 24 at rest, 98 x 25 hovered and 96 x 23 pressed, while the front tab fills 100
    // x 27.
    const auto i = isMouseDown ? 2.0f : (isMouseOver ? 1.0f : 1.5f);
    return { active.getX() + i, active.getY() + i + 1.5f,
             juce::jmax (active.getWidth() - 2 * i, 0.0f), juce::jmax (active.getHeight() - 2 * i - 3.0f, 0.0f) };
}

int LookNFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // The text is trimmed and the font is 0.55 of the depth, as in drawTabButton; changing one
    // without the other would make tabs too narrow or too wide for their text.
    auto width = ceilWidth (makeFont (0.55f * (float) tabDepth), button.getButtonText().trim())
               + 2 * getTabButtonOverlap (tabDepth) + 14;

    // Width here means length along the bar, so in a vertical bar the extra component counts with
    // its height.
    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();

    // A tab 30 px deep is between 60 and 240 long, however short or long its text.
    return juce::jlimit (2 * tabDepth, 8 * tabDepth, width);
}

juce::Rectangle<int> LookNFeel::getTabButtonExtraComponentBounds (const juce::TabBarButton& button, juce::Rectangle<int>& textArea, juce::Component& extra)
{
    // textArea goes to the base by reference, so that it can take the component's room out of it.
    // Only the component is then trimmed, by 4 px at top and bottom: a height of 20 becomes 12.
    const auto r = LookAndFeel_V2::getTabButtonExtraComponentBounds (button, textArea, extra);
    return r.translated (0, 4).withHeight (juce::jmax (r.getHeight() - 8, 0));
}

void LookNFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto front = button.getToggleState();

    g.setColour (findSchemeColour (&button, front ? ids::backgroundtop : ids::backgroundmiddle));
    g.fillRect (getTabFillArea (button.getActiveArea().toFloat(), front, isMouseOver, isMouseDown));

    auto textColour = timesAlpha (button.getTabBackgroundColour().contrasting (1.0f),
                                  ! button.isEnabled() ? 0.3f : (isMouseOver || isMouseDown ? 1.0f : 0.8f));

    if (auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>())
    {
        // A colour set on the bar wins over one set on this look-and-feel, and both win over the
        // contrast colour above. A set colour is used as it is, without the fading for disabled or
        // resting tabs.
        const auto id = front ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;

        if (bar->isColourSpecified (id))
            textColour = bar->findColour (id);
        else if (isColourSpecified (id))
            textColour = findColour (id);
    }

    const auto area = button.getTextArea().toFloat();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const auto vertical = orientation == juce::TabbedButtonBar::TabsAtLeft || orientation == juce::TabbedButtonBar::TabsAtRight;
    // Length runs along the line of text and depth across it, so for tabs at the sides the two
    // swap width and height.
    const auto length = vertical ? area.getHeight() : area.getWidth();
    const auto depth = vertical ? area.getWidth() : area.getHeight();

    auto font = makeFont (0.55f * depth);
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (button.getButtonText().trim(), font, textColour);

    juce::TextLayout layout;
    layout.createLayout (string, length);

    juce::AffineTransform transform;
    // Text on left tabs reads upwards from the area's bottom left corner, on right tabs downwards
    // from its top right. For a left area of 24 x 100 at (10, 20) the origin moves to (10, 120),
    // and the end of the line, 100 further on, lands at (10, 20).
    if (orientation == juce::TabbedButtonBar::TabsAtLeft)
        transform = juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (area.getX(), area.getBottom());
    else if (orientation == juce::TabbedButtonBar::TabsAtRight)
        transform = juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi).translated (area.getRight(), area.getY());
    else
        transform = juce::AffineTransform::translation (area.getX(), area.getY());

    // Restores the transform on return, so that whatever is painted next with this context is not
    // rotated.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (transform);
    layout.draw (g, { 0.0f, 0.0f, length, depth });
}

juce::Font LookNFeel::getTabButtonFont (juce::TabBarButton&, float)
{
    auto font = lunokaFont15();
    font.setBold (true);
    return font;
}

void LookNFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int)
{
}

//==============================================================================
void LookNFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll (findSchemeColour (&header, ids::backgroundtop));
    // This colour is left set on purpose for the columns: JUCE paints the background first with
    // the same context, and drawTableHeaderColumn draws its text without choosing a colour.
    g.setColour (findSchemeColour (&header, ids::textmain));
}

void LookNFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                       int, int width, int height, bool, bool, int)
{
    g.setFont (makeFont (13.0f, juce::Font::bold));
    // Names keep 4 px free on each side of the column and end in an ellipsis when they are too
    // long.
    g.drawText (withLigatures (columnName), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}
} // namespace murl
