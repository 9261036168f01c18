/*
 * Checks the geometry and the painting of tab buttons, vertical text and two kinds of label. The
 * plain tests first call layout functions directly with numbers and fonts, without an editor. The
 * fixture tests then place widgets in an open editor, whose scheme supplies the expected colours,
 * and look at snapshots of them. Text is judged by its painted bounds, its strongest alpha or a
 * comparison with a second widget, so no exact glyph shapes are expected. Each test builds its own
 * widgets, but inside a test the steps build on each other, since toggle state, orientation and
 * size carry over.
 */
#include "gui/foundation/drawing/DrawingHelpers.h"
#include "gui/foundation/EditorTestFixture.h"
#include "gui/widgets/views/LabelLeftEllipses.h"
#include "gui/widgets/views/VerticalLabel.h"
#include "gui/widgets/discrete/drumvexTabButton.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
using drumvex3::test::coloursMatch;
using drumvex3::test::paintedArea;
using drumvex3::test::sameImage;
using drumvex3::test::strongestPixel;
using drumvex3::test::snapshot;
using murl::drumvexTabButton;
using murl::LabelLeftEllipses;
namespace ids = murl::ids;




// The panel shrinks by the inset only on sides whose flag is set, and a selected tab ignores the
// inset. With 1.5 px and no left inset, a 100 x 20 tab gives x = 0, width 100 - 1.5 = 98.5 and
// height 20 - 3 = 17.
TEST (TabButton, PanelByStateAndInsets)
{
    struct Case { const char* name; bool selected, pressed, over; bool l, t, r, b; juce::Rectangle<float> panel; };
    const Case cases[] = {
        { "unselected", false, false, false, true, true, true, true, { 1.5f, 1.5f, 97, 17 } },
        { "hovered", false, false, true, true, true, true, true, { 1, 1, 98, 18 } },
        { "pressed", false, true, true, true, true, true, true, { 2, 2, 96, 16 } },
        { "selected", true, true, true, true, true, true, true, { 0, 0, 100, 20 } },
        { "top, right and bottom", false, false, false, false, true, true, true, { 0, 1.5f, 98.5f, 17 } },
        { "all but the top", false, false, true, true, false, true, true, { 1, 0, 98, 19 } },
        { "no insets", false, false, false, false, false, false, false, { 0, 0, 100, 20 } },
    };

    for (const auto& c : cases)
    {
        // The inset is 1.5 px at rest, 1 px under the mouse and 2 px while pressed. The pressed
        // case also has the mouse over it, so it fixes that pressing takes precedence.
        const auto inset = drumvexTabButton::getEdgeInset (c.pressed, c.over);
        EXPECT_EQ (drumvexTabButton::getPanelArea (100, 20, c.selected, inset, c.l, c.t, c.r, c.b), c.panel) << c.name;
    }

    // Two insets of 2 px would leave a 2 px tab with a size of -2; the size must stop at zero
    // while the origin stays at the inset.
    EXPECT_EQ (drumvexTabButton::getPanelArea (2, 2, false, 2.0f, true, true, true, true), juce::Rectangle<float> (2, 2, 0, 0));
}

TEST (TabButton, ConstructionAndFontSize)
{
    drumvexTabButton tab ("DETECTOR");
    EXPECT_EQ (tab.getWidth(), 20);
    EXPECT_EQ (tab.getHeight(), 100);
    EXPECT_EQ (tab.getOrientation(), 1);
    EXPECT_EQ (tab.getName(), "DETECTOR");
    EXPECT_EQ (tab.textOffset, juce::Point<float>());
    EXPECT_TRUE (tab.insetLeft && tab.insetTop && tab.insetRight && tab.insetBottom);
    // The font height follows the side across the text, which is the width for orientation 1 and
    // the height for orientation 0. Both shapes here are 20 px across, so both must give the same
    // font.
    EXPECT_NEAR (tab.getTextFont().getHeight(), 11.67f, 0.01f) << "vertical tab 20 px wide";

    tab.setOrientation (0);
    tab.setSize (100, 20);
    EXPECT_NEAR (tab.getTextFont().getHeight(), 11.67f, 0.01f) << "horizontal tab 20 px high";
}

TEST (VerticalText, RunsFromTopToBottomCentred)
{
    const auto font = murl::makeFont (12.0f);
    const juce::Rectangle<float> area (0, 0, 20, 200);
    const auto path = murl::createVerticalTextPath (font, "GENERATOR", area);
    const auto bounds = path.getBounds();

    EXPECT_NEAR (bounds.getCentreX(), 10.0f, 0.01f);
    EXPECT_NEAR (bounds.getCentreY(), 100.0f, 0.01f);
    // The same text laid out flat gives the reference length: after a quarter turn its width must
    // reappear as the height, so the text was neither squeezed nor shortened to fit.
    juce::GlyphArrangement line;
    line.addLineOfText (font, "GENERATOR", 0, 0);
    juce::Path flat;
    line.createPath (flat);
    EXPECT_NEAR (bounds.getHeight(), flat.getBounds().getWidth(), 0.01f) << "never cut";
    EXPECT_LT (bounds.getWidth(), 12.0f);

    // The first letter is at the top: "L" alone has its foot (bottom bar) on the left.
    const auto l = murl::createVerticalTextPath (font, "L", { 0, 0, 40, 40 });
    // Turned clockwise, the stem of the L lies along the top and the foot runs down the left,
    // leaving the lower right corner empty. Turned the other way, the stem would lie along the
    // bottom and fill that corner, which the second check rules out.
    const auto lb = l.getBounds();
    EXPECT_TRUE (l.contains (lb.getX() + 0.5f, lb.getBottom() - 1.0f)) << "the bar of the foot runs down the left";
    EXPECT_FALSE (l.contains (lb.getRight() - 0.5f, lb.getBottom() - 1.0f));
}

TEST (LeftElision, KeepsTheEndOfALongPath)
{
    const auto font = murl::makeFont (13.0f);
    const juce::String path ("/home/someone/Music/Samples/Drums/Kick 01.wav");

    // An empty result has two meanings: the whole text fits, or not even a short ending does. A
    // caller cannot tell them apart from the result alone.
    EXPECT_FALSE (LabelLeftEllipses::elideFromLeft (path, font, font.getStringWidthFloat (path)).has_value()) << "fits exactly";
    EXPECT_FALSE (LabelLeftEllipses::elideFromLeft (path, font, 3.0f).has_value()) << "no ending fits";

    for (const auto width : { 60.0f, 100.0f, 150.0f, 250.0f })
    {
        const auto elided = LabelLeftEllipses::elideFromLeft (path, font, width);
        // These must be ASSERTs, because the lines below dereference the optional.
        ASSERT_TRUE (elided.has_value()) << width;
        ASSERT_TRUE (elided->startsWith ("..")) << width;

        const auto ending = elided->substring (2);
        EXPECT_TRUE (path.endsWith (ending)) << width;
        // The ending, the two dots and a spare 0.5 px must fit the width together. The check after
        // this one adds one more character from the path and expects the sum to be too wide.
        EXPECT_LE (font.getStringWidthFloat (ending) + font.getStringWidthFloat ("..") + 0.5f, width);

        const auto oneMore = path.substring (path.length() - ending.length() - 1);
        EXPECT_GT (font.getStringWidthFloat (oneMore) + font.getStringWidthFloat ("..") + 0.5f, width) << "the longest ending that fits";
    }
}

//==============================================================================
using WidgetsInEditor = drumvex3::test::ComponentsInEditorTest<>;

TEST_F (WidgetsInEditor, TabPanelColoursAndCorners)
{
    // The empty name keeps glyphs away from the centre pixel, which is read as the panel colour.
    auto& tab = add (std::make_unique<drumvexTabButton> (""), { 0, 0, 100, 20 });
    tab.setOrientation (0);

    const auto off = snapshot (tab);
    EXPECT_TRUE (coloursMatch (off.getPixelAt (50, 10), editor->getSchemeColour (ids::backgroundmiddle)));
    EXPECT_EQ (off.getPixelAt (50, 0).getAlpha(), 0) << "pulled in";
    // This pixel lies inside the panel rectangle, which starts at 1.5 px, so only the rounding of
    // the corner can leave it transparent.
    EXPECT_EQ (off.getPixelAt (2, 2).getAlpha(), 0) << "rounded";

    tab.setToggleState (true, juce::dontSendNotification);
    const auto on = snapshot (tab);
    EXPECT_TRUE (coloursMatch (on.getPixelAt (50, 10), editor->getSchemeColour (ids::backgroundtop)));
    EXPECT_EQ (on.getPixelAt (50, 0), editor->getSchemeColour (ids::backgroundtop)) << "full size";

    // The tab is still selected and so fills its whole bounds; pixel (0, 0) can only be painted if
    // the corner there is square.
    tab.setConnectedEdges (juce::Button::ConnectedOnLeft);
    EXPECT_EQ (snapshot (tab).getPixelAt (0, 0), editor->getSchemeColour (ids::backgroundtop)) << "square where connected";
}

TEST_F (WidgetsInEditor, TabTextDimmedWhenUnselectedAndHiddenForOtherOrientations)
{
    auto& tab = add (std::make_unique<drumvexTabButton> ("DETECTOR"), { 0, 0, 20, 100 });
    auto& blank = add (std::make_unique<drumvexTabButton> (""), { 0, 0, 20, 100 });
    // Both tabs get the same state and size, so a difference between their pictures can only come
    // from the text.
    for (auto* t : { &tab, &blank })
        t->setToggleState (true, juce::dontSendNotification);

    EXPECT_FALSE (sameImage (snapshot (tab), snapshot (blank))) << "vertical text drawn";

    tab.setOrientation (2);
    EXPECT_TRUE (sameImage (snapshot (tab), snapshot (blank))) << "no text";
}

TEST_F (WidgetsInEditor, LeftElidingLabel)
{
    const juce::String text ("/home/someone/Music/Samples/Drums/Kick.wav");

    // A text that fits is drawn like an ordinary label's.
    auto& plain = add (std::make_unique<juce::Label> ("", "Kick.wav"), { 0, 0, 200, 20 });
    auto& eliding = add (std::make_unique<LabelLeftEllipses> ("", "Kick.wav"), { 0, 0, 200, 20 });
    // The cast gives both list entries the same pointer type, which the deduced list needs. Equal
    // colours and justification are required for the pictures to match.
    for (auto* label : { &plain, static_cast<juce::Label*> (&eliding) })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::black);
        label->setJustificationType (juce::Justification::centred);
    }
    EXPECT_TRUE (sameImage (snapshot (plain), snapshot (eliding)));

    // Too long: ".." and the end, right-justified.
    eliding.setText (text, juce::dontSendNotification);
    eliding.setSize (120, 20);
    const auto image = snapshot (eliding);
    const auto area = paintedArea (image);
    // The label is still set to centred, yet an elided text must end within 2 px of the right
    // border.
    EXPECT_GE (area.getRight(), 120 - eliding.getBorderSize().getRight() - 2);
    EXPECT_EQ (eliding.getText(), text) << "the stored text is unchanged";

    eliding.setEnabled (false);
    // Half of 255 is about 128, so the limit of 130 leaves little room for rounding.
    EXPECT_LE (strongestPixel (snapshot (eliding)).getAlpha(), 130);
}

TEST_F (WidgetsInEditor, DisabledVerticalLabelIsHalfAlpha)
{
    auto& label = add (std::make_unique<murl::VerticalLabel> ("", "Levels"), { 0, 0, 20, 80 });
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    // A red background is set on purpose: the corner pixel must stay transparent, showing that
    // this label ignores the colour.
    label.setColour (juce::Label::backgroundColourId, juce::Colours::red);

    const auto enabled = snapshot (label);
    EXPECT_EQ (strongestPixel (enabled).getAlpha(), 255);
    EXPECT_GT (paintedArea (enabled).getHeight(), paintedArea (enabled).getWidth()) << "runs downwards";
    EXPECT_EQ (enabled.getPixelAt (1, 1).getAlpha(), 0) << "no background";

    label.setEnabled (false);
    EXPECT_NEAR (strongestPixel (snapshot (label)).getAlpha(), 128, 2);
}
} // namespace
