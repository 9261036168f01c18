// Drawing of the ordinary controls: buttons, toggles, text editors, labels,
// combo boxes, slider text boxes, scrollbars, tree marks and the folder image.

#include "LookNFeel.h"

#include "gui/foundation/drawing/ColourAlpha.h"
#include "gui/foundation/drawing/Fonts.h"
#include "PluginComponent.h"
#include "state/Identifiers.h"

namespace murl
{
namespace
{
    /** The component's own colour for `id` when it sets one, else the scheme colour `schemeId`. */
    juce::Colour ownColourOrScheme (juce::Component& component, int id, const juce::Identifier& schemeId)
    {
        // isColourSpecified looks at the component alone, not at its parents or the look-and-feel.
        // A default set in the LookNFeel constructor therefore does not count as the component's
        // own, and the scheme colour wins over it.
        return component.isColourSpecified (id) ? component.findColour (id) : findSchemeColour (&component, schemeId);
    }
} // namespace

//==============================================================================
LookNFeel::ButtonBody LookNFeel::getButtonBody (float width, float height, int edges, bool isDown, bool isHighlighted)
{
    const auto d = isDown ? 1.5f : (isHighlighted ? 0.5f : 1.0f);
    const bool left = (edges & juce::Button::ConnectedOnLeft) != 0, right = (edges & juce::Button::ConnectedOnRight) != 0;
    const bool top = (edges & juce::Button::ConnectedOnTop) != 0, bottom = (edges & juce::Button::ConnectedOnBottom) != 0;

    auto insetX = d, insetY = d;
    // A side neighbour fixes the horizontal inset at 0.5, so abutting bodies keep a 1 px gap
    // whether or not one is hovered or pressed. It takes precedence over a neighbour above or
    // below. A pressed 60 x 20 button joined on its left gets x 0.5, y 1.5, width 59 and height
    // 17.
    if (left || right)
        insetX = 0.5f;
    else if (top || bottom)
        insetY = 0.5f;

    // A corner is rounded only if both edges that meet there are free, so a left neighbour squares
    // both left corners. Sizes stop at zero for buttons smaller than their insets.
    return { { insetX, insetY, juce::jmax (width - 2 * insetX, 0.0f), juce::jmax (height - 2 * insetY, 0.0f) },
             ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom) };
}

void LookNFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                      bool isHighlighted, bool isDown)
{
    const auto body = getButtonBody ((float) button.getWidth(), (float) button.getHeight(),
                                     button.getConnectedEdgeFlags(), isDown, isHighlighted);
    juce::Path shape;
    shape.addRoundedRectangle (body.area.getX(), body.area.getY(), body.area.getWidth(), body.area.getHeight(), 4.0f, 4.0f,
                               body.curveTopLeft, body.curveTopRight, body.curveBottomLeft, body.curveBottomRight);

    // The colour passed in counts only for a button that is neither down nor toggled on. Disabled
    // is tested before the button's own "on" colour, so a disabled button that is toggled on shows
    // the scheme's disabled selection even if it sets buttonOnColourId.
    if (! isDown && ! button.getToggleState())
        g.setColour (backgroundColour);
    else if (! button.isEnabled())
        g.setColour (findSchemeColour (&button, ids::selectiondisabled));
    else
        g.setColour (ownColourOrScheme (button, juce::TextButton::buttonOnColourId, ids::selectionmain));

    g.fillPath (shape);
}

void LookNFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isDown)
{
    const auto text = withLigatures (button.getButtonText());
    const auto w = button.getWidth(), h = button.getHeight();
    g.setFont (getTextButtonFontToFit (button));

    const auto colourId = isDown || button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (timesAlpha (button.findColour (colourId), button.isEnabled() ? 1.0f : 0.5f));

    // Text with line feeds may take up to 100 lines; a single line ends in an ellipsis when it is
    // too wide. getTextButtonFontToFit makes the same test and leaves multi-line text at full
    // size, so the two conditions belong together.
    if (text.containsChar ('\n'))
        g.drawFittedText (text, 0, 0, w, h, juce::Justification::centred, 100);
    else
        g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), juce::Justification::centred, true);
}

juce::Font LookNFeel::getTextButtonFontToFit (juce::TextButton& button)
{
    // Smaller rather than touching the rounded ends, but never much smaller
    // than the buttons beside it.
    const auto text = withLigatures (button.getButtonText());
    // The text is measured after withLigatures, in the form drawButtonText draws it; measuring the
    // raw text could give another width.
    auto font = getTextButtonFont (button, button.getHeight());
    const auto edges = button.getConnectedEdgeFlags();
    // A free button 60 px wide has 52 px for its text; joined on its left it has 56.
    const auto room = (float) button.getWidth() - ((edges & juce::Button::ConnectedOnLeft) != 0 ? 0.0f : textButtonSideRoom)
                    - ((edges & juce::Button::ConnectedOnRight) != 0 ? 0.0f : textButtonSideRoom);
    // Two steps at most, for example 13 to 12 to 11. Text that is still too wide keeps the last
    // size and is cut by drawButtonText.
    for (int smaller = 0; smaller < 2 && ! text.containsChar ('\n') && font.getStringWidthFloat (text) > room; ++smaller)
        font = font.withHeight (font.getHeight() - 1.0f);
    return font;
}

LookNFeel::ToggleLayout LookNFeel::getToggleLayout (int width, int height)
{
    // At height 20 the text height is 15 (0.8 x 20 is capped), the mark is 16.5 square at y 1.75,
    // and the circle is 14.025 across, inset 1.2375 so that both share a centre. The text starts
    // at x 22 and ends 2 px before the right edge.
    const auto h = (float) height;
    const auto fs = juce::jmin (15.0f, 0.8f * h);
    const auto tw = 1.1f * fs;
    const auto y0 = (h - tw) / 2.0f;

    return { fs,
             { 4.0f, y0, tw, tw },
             { 4.0f + 0.0825f * fs, y0 + 0.0825f * fs, 0.935f * fs, 0.935f * fs },
             { (int) tw + 6, 0, width - (int) tw - 8, height } };
}

void LookNFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto layout = getToggleLayout (button.getWidth(), button.getHeight());
    const auto fs = layout.fontHeight;
    const auto on = button.getToggleState();

    // The "off" circle takes its colour from the TextButton id, not from a ToggleButton one, so
    // toggles at rest match plain buttons that use the same default.
    g.setColour (on ? findSchemeColour (&button, ids::selectionmain) : button.findColour (juce::TextButton::buttonColourId));
    g.fillEllipse (layout.circle);

    if (on)
    {
        const auto x0 = layout.mark.getX(), y0 = layout.mark.getY();
        // The arms run between points equally far from the mark's centre: with a text height of
        // 15, from 4.5375 to 11.9625 around 8.25.
        const auto near = 0.3025f * fs, far = 0.7975f * fs;
        juce::Path cross;
        cross.addLineSegment ({ x0 + near, y0 + near, x0 + far, y0 + far }, 0.0825f * fs);
        cross.addLineSegment ({ x0 + near, y0 + far, x0 + far, y0 + near }, 0.0825f * fs);

        g.setColour (ownColourOrScheme (button, juce::ToggleButton::tickColourId, ids::buttoncontent));
        // The corner radius is half the line thickness, which rounds off the ends of the arms.
        g.fillPath (cross.createPathWithRoundedCorners (0.04125f * fs));
    }

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fs);

    // setOpacity changes the colour set just before, so it has to follow setColour. Circle and
    // cross are already drawn and keep their full strength; only the text fades.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.drawFittedText (withLigatures (button.getButtonText()), layout.text, juce::Justification::centredLeft, 10);
}

//==============================================================================
void LookNFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    // The scheme colour is written onto the editor at each paint, so a changed scheme shows up
    // with the next one, and values set on the editor for these two ids are overwritten. Setting
    // an unchanged colour does not notify the editor, so this does not cause endless repaints.
    const auto selection = findSchemeColour (&editor, ids::selectionmain);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, selection);
    editor.setColour (juce::TextEditor::highlightColourId, selection);

    g.fillAll (editor.findColour (juce::TextEditor::backgroundColourId));
}

void LookNFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited its text is left out, because the editor component on top
    // shows it; only background and outline are drawn.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        // The font comes from getLabelFont, not straight from the label, so the extra kerning of
        // small bold text is included.
        const auto font = getLabelFont (label);

        g.setColour (timesAlpha (label.findColour (juce::Label::textColourId), alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The line limit is the number of whole lines that fit: an area 40 px high with a 15 px
        // font allows 2. An area lower than the font still gets one line.
        g.drawFittedText (withLigatures (label.getText()), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (timesAlpha (label.findColour (juce::Label::outlineColourId), alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

void LookNFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                              int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);

    // The upper triangle points up and the lower one down, mirrored about y = 12. Only their
    // proportions matter, as drawWithin scales the pair to its target.
    juce::Path arrows;
    arrows.addTriangle (8.0f, 4.8f, 12.0f, 10.8f, 4.0f, 10.8f);
    arrows.addTriangle (8.0f, 19.2f, 12.0f, 13.2f, 4.0f, 13.2f);

    juce::DrawablePath drawable;
    drawable.setPath (arrows.createPathWithRoundedCorners (1.0f));
    drawable.setFill (timesAlpha (box.findColour (juce::ComboBox::arrowColourId), box.isEnabled() ? 1.0f : 0.3f));
    // The pair fills the middle half of the button's width and three fifths of its height, without
    // keeping its proportions: a 20 x 20 button at (80, 0) gets arrows in a 10 x 12 area at (85,
    // 4).
    drawable.drawWithin (g, { (float) buttonX + 0.25f * (float) buttonW, (float) buttonY + 0.2f * (float) buttonH,
                              0.5f * (float) buttonW, 0.6f * (float) buttonH },
                         juce::RectanglePlacement::stretchToFit, 1.0f);
}

juce::Label* LookNFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The combo box takes ownership of the returned label.
    auto* label = new juce::Label();
    label->setBorderSize ({ 2, 2, 2, 0 });
    // Small boxes beside a display hold short words: narrowing them reads
    // better than cutting them to an ellipsis.
    label->setMinimumHorizontalScale (0.6f);
    // Only colours set on the box itself are copied; the others still resolve through the
    // look-and-feel.
    box.copyAllExplicitColoursTo (*label);
    return label;
}

void LookNFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // In a 100 x 20 box the label spans x 1 to 84. JUCE gives drawComboBox the strip to the right
    // of the label as its button area, so changing this width also moves and resizes the arrows.
    label.setBounds (1, 0, box.getWidth() - box.getHeight() + 3, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

juce::Label* LookNFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V2::createSliderTextBox (slider);
    label->setFont (makeFont (13.0f));
    return label;
}

void LookNFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                               bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    if (thumbSize <= 0)
        return;

    // t is the bar's thickness. The thumb is half as thick, centred, and a quarter of t shorter at
    // each end: in a bar 16 px wide, a thumb at 30 of size 40 is drawn 8 wide from 34 to 66. The
    // corner radius of t / 4 makes its ends round.
    const auto t = (float) (isVertical ? width : height);
    const auto thumb = isVertical
        ? juce::Rectangle<float> ((float) x + t / 4, (float) thumbStart + t / 4, t / 2, (float) thumbSize - t / 2)
        : juce::Rectangle<float> ((float) thumbStart + t / 4, (float) y + t / 4, (float) thumbSize - t / 2, t / 2);

    const auto colour = ownColourOrScheme (scrollbar, juce::ScrollBar::thumbColourId, ids::scrollbarinternal);
    g.setColour (isMouseOver || isMouseDown ? timesAlpha (colour, 1.5f) : colour);
    g.fillRoundedRectangle (thumb, t / 4);
}

void LookNFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                          juce::Colour backgroundColour, bool isOpen, bool isMouseOver)
{
    // Drawn in a unit square and scaled below: pointing down when open, right when closed.
    juce::Path mark;
    if (isOpen)
        mark.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        mark.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    if (backgroundColour.getPerceivedBrightness() >= 0.5f)
        g.setColour (juce::Colours::black.withAlpha (isMouseOver ? 0.6f : 0.4f));
    else
        g.setColour (juce::Colours::white.withAlpha (isMouseOver ? 0.8f : 0.6f));

    // The mark keeps its proportions and is centred in this area. A 20 x 20 box gives a target 18
    // x 10 at (2, 5), so the triangle becomes 10 x 10.
    const juce::Rectangle<float> target (area.getX() + 2.0f, area.getY() + area.getHeight() / 4,
                                         juce::jmax (area.getWidth() - 2.0f, 0.0f), area.getHeight() / 2);
    g.fillPath (mark, mark.getTransformToScaleToFit (target, true));
}

const juce::Drawable* LookNFeel::getDefaultFolderImage()
{
    if (folderImage == nullptr)
    {
        // A 20 x 16 body whose top edge steps down by 2 after the first 6 units, which forms the
        // folder's tab.
        juce::Path folder;
        folder.startNewSubPath (0.0f, 0.0f);
        for (const auto p : { juce::Point<float> (6, 0), { 8, 2 }, { 20, 2 }, { 20, 16 }, { 0, 16 } })
            folder.lineTo (p);
        folder.closeSubPath();

        folderImage = std::make_unique<juce::DrawablePath>();
        folderImage->setPath (folder.createPathWithRoundedCorners (1.0f));
        folderImage->setFill (juce::Colours::black);
    }

    // Callers get a pointer they must not delete; it stays valid as long as this look-and-feel
    // lives.
    return folderImage.get();
}
} // namespace murl
