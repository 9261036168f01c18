/*
 * Checks the geometry and painting of buttons, toggles, scroll bars, tree marks, labels, text
 * editors and combo boxes under LookNFeel. The first tests call static layout functions or draw
 * straight into a blank image, so they need no editor. The later ones place components in an
 * editor through ComponentsInEditorTest, take a snapshot and read single pixels, since part of
 * their expected colours comes from the editor's scheme. Expected positions are absolute pixels
 * for the component sizes used here, so a size and its numbers have to change together.
 */
#include "gui/foundation/EditorTestFixture.h"
#include "gui/foundation/frame/LookNFeel.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
using drumvex3::test::coloursMatch;
using drumvex3::test::paintedArea;
using drumvex3::test::sameImage;
using drumvex3::test::strongestPixel;
using drumvex3::test::snapshot;
using murl::LookNFeel;
namespace ids = murl::ids;



// The inset follows the state: 1 px at rest, 0.5 px under the mouse and 1.5 px while pressed. A
// resting button of 100 by 20 therefore has a body of 98 by 18 at (1, 1). Pressed wins over
// highlighted, as the third case sets both.
TEST (LookNFeelControls, ButtonBodyInsetsAndCornersByState)
{
    using B = juce::Button;
    struct Case { const char* name; float w, h; int edges; bool down, highlighted; juce::Rectangle<float> area; bool tl, tr, bl, br; };
    // A connection on one side sets the inset to half a pixel at both ends of that axis, whatever
    // the state: connected left and pressed gives x = 0.5 and width 99, while the vertical inset
    // stays 1.5. Corners touching a connected edge lose their curve, so left and bottom together
    // leave just the top right one round. In the 2 by 2 case the insets add up to 3, and the size
    // stops at 0 instead of becoming -1.
    const Case cases[] = {
        { "normal", 100, 20, 0, false, false, { 1, 1, 98, 18 }, true, true, true, true },
        { "hovered", 100, 20, 0, false, true, { 0.5f, 0.5f, 99, 19 }, true, true, true, true },
        { "pressed", 100, 20, 0, true, true, { 1.5f, 1.5f, 97, 17 }, true, true, true, true },
        { "connected right", 100, 20, B::ConnectedOnRight, false, false, { 0.5f, 1, 99, 18 }, true, false, true, false },
        { "connected left, pressed", 100, 20, B::ConnectedOnLeft, true, false, { 0.5f, 1.5f, 99, 17 }, false, true, false, true },
        { "connected top, pressed", 100, 20, B::ConnectedOnTop, true, false, { 1.5f, 0.5f, 97, 19 }, false, false, true, true },
        { "connected bottom", 100, 20, B::ConnectedOnBottom, false, false, { 1, 0.5f, 98, 19 }, true, true, false, false },
        { "left and bottom", 100, 20, B::ConnectedOnLeft | B::ConnectedOnBottom, false, true, { 0.5f, 0.5f, 99, 19 }, false, true, false, false },
        { "too small", 2, 2, 0, true, false, { 1.5f, 1.5f, 0, 0 }, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        const auto body = LookNFeel::getButtonBody (c.w, c.h, c.edges, c.down, c.highlighted);
        // Exact comparison works here because whole and half pixels have exact float values.
        EXPECT_EQ (body.area, c.area) << c.name;
        EXPECT_EQ (body.curveTopLeft, c.tl) << c.name;
        EXPECT_EQ (body.curveTopRight, c.tr) << c.name;
        EXPECT_EQ (body.curveBottomLeft, c.bl) << c.name;
        EXPECT_EQ (body.curveBottomRight, c.br) << c.name;
    }
}

// The mark is a square of 1.1 times the font height, 4 px from the left and centred vertically: at
// 100 by 30 it is 16.5 wide with y = (30 - 16.5) / 2 = 6.75. The circle takes 0.85 of that,
// 14.025, and starts at 4 + (16.5 - 14.025) / 2 = 5.2375. The text area ends 2 px before the right
// edge.
TEST (LookNFeelControls, ToggleGeometry)
{
    struct Case { int w, h; float fs; juce::Rectangle<float> mark; float circleX, circleDiameter; juce::Rectangle<int> text; };
    // Heights 30 and 40 give the same font height of 15, so a taller row moves the mark down
    // without enlarging it. At height 10 the font drops to 8, and the mark and the start of the
    // text shrink with it.
    const Case cases[] = {
        { 100, 30, 15.0f, { 4, 6.75f, 16.5f, 16.5f }, 5.2375f, 14.025f, { 22, 0, 76, 30 } },
        { 100, 40, 15.0f, { 4, 11.75f, 16.5f, 16.5f }, 5.2375f, 14.025f, { 22, 0, 76, 40 } },
        { 80, 10, 8.0f, { 4, 0.6f, 8.8f, 8.8f }, 4.66f, 7.48f, { 14, 0, 64, 10 } },
    };

    for (const auto& c : cases)
    {
        const auto layout = LookNFeel::getToggleLayout (c.w, c.h);
        EXPECT_FLOAT_EQ (layout.fontHeight, c.fs) << c.h;
        EXPECT_NEAR (layout.mark.getX(), c.mark.getX(), 1e-4f);
        EXPECT_NEAR (layout.mark.getY(), c.mark.getY(), 1e-4f);
        EXPECT_NEAR (layout.mark.getWidth(), c.mark.getWidth(), 1e-4f);
        EXPECT_NEAR (layout.circle.getX(), c.circleX, 1e-4f);
        EXPECT_NEAR (layout.circle.getWidth(), c.circleDiameter, 1e-4f);
        EXPECT_NEAR (layout.circle.getCentreY(), (float) c.h / 2.0f, 1e-4f) << "circle centred in the mark";
        EXPECT_EQ (layout.text, c.text) << c.h;
    }
}

// A quarter of the 16 px thickness, 4 px, stays free on all sides of the thumb. With start 10 and
// length 40 it covers x from 4 to 12 and y from 14 to 46.
TEST (LookNFeelControls, ScrollbarThumbKeepsAQuarterFree)
{
    LookNFeel lnf;
    juce::ScrollBar bar (true);
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80000000));

    const auto drawBar = [&] (int thumbSize, bool over)
    {
        // The image starts fully transparent, so the painted area holds nothing but what
        // drawScrollbar adds.
        juce::Image image (juce::Image::ARGB, 16, 100, true);
        juce::Graphics g (image);
        lnf.drawScrollbar (g, bar, 0, 0, 16, 100, true, 10, thumbSize, over, false);
        return image;
    };

    // A thumb of size 0 paints nothing, even with the mouse over the bar.
    EXPECT_TRUE (paintedArea (drawBar (0, true)).isEmpty());
    EXPECT_EQ (paintedArea (drawBar (40, false)), juce::Rectangle<int> (4, 14, 8, 32));
    EXPECT_EQ (strongestPixel (drawBar (40, false)).getAlpha(), 0x80);
    EXPECT_EQ (strongestPixel (drawBar (40, true)).getAlpha(), 0xc0) << "1.5 times the alpha under the mouse";
}

// The mark is black on a light row and white on a dark one, and stronger under the mouse. Black
// goes from 40 to 60 % (102 and 153 of 255), white from 60 to 80 % (153 and 204).
TEST (LookNFeelControls, TreeMarkContrastsWithTheRow)
{
    LookNFeel lnf;
    struct Case { juce::Colour background; bool over; juce::Colour mark; };
    const Case cases[] = { { juce::Colours::white, false, juce::Colours::black.withAlpha ((juce::uint8) 102) },
                           { juce::Colours::white, true, juce::Colours::black.withAlpha ((juce::uint8) 153) },
                           { juce::Colours::black, false, juce::Colours::white.withAlpha ((juce::uint8) 153) },
                           { juce::Colours::black, true, juce::Colours::white.withAlpha ((juce::uint8) 204) } };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        lnf.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 20.0f, 20.0f }, c.background, true, c.over);
        EXPECT_TRUE (coloursMatch (strongestPixel (image), c.mark, 2)) << strongestPixel (image).toDisplayString (true);
        // The limits keep the mark in the middle half of the 20 px box's height, from 5 to 15, and
        // at least 2 px from its left edge.
        const auto area = paintedArea (image);
        EXPECT_GE (area.getX(), 2);
        EXPECT_GE (area.getY(), 5);
        EXPECT_LE (area.getBottom(), 15);
    }
}

TEST (LookNFeelControls, TextBoxesOfComboBoxesAndSliders)
{
    LookNFeel lnf;
    juce::ComboBox box;
    box.setSize (120, 24);
    box.setColour (juce::Label::textColourId, juce::Colours::red);

    // The create functions hand over a new label, so the test holds it in a unique_ptr.
    const std::unique_ptr<juce::Label> label (lnf.createComboBoxTextBox (box));
    EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (2, 2, 2, 0));
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::red) << "the box's own colours are copied";

    // The text starts 1 px in and ends at 100 of 120, which leaves the last 20 px for the arrow.
    lnf.positionComboBoxText (box, *label);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 0, 99, 24));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 15.0f);

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    const std::unique_ptr<juce::Label> sliderBox (lnf.createSliderTextBox (slider));
    EXPECT_FLOAT_EQ (sliderBox->getFont().getHeight(), 13.0f);
    // This compares JUCE's placeholder name for the default sans serif font, not the name of the
    // face it resolves to.
    EXPECT_EQ (sliderBox->getFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

// Asking twice must give the same pointer. The look-and-feel keeps ownership of the drawable, so
// the test doesn't delete it.
TEST (LookNFeelControls, FolderImageIsBuiltOnce)
{
    LookNFeel lnf;
    const auto* first = lnf.getDefaultFolderImage();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (lnf.getDefaultFolderImage(), first);
    EXPECT_EQ (first->getDrawableBounds(), juce::Rectangle<float> (0, 0, 20, 16));
}

//==============================================================================
class LookNFeelInEditor : public drumvex3::test::ComponentsInEditorTest<>
{
protected:
    // Set by a member initialiser, which runs after the base fixture has been constructed.
    LookNFeel* lnf = murl::PluginEditor::getSharedLookAndFeel();
};

// The button has no text, so its centre pixel shows the plain fill. A toggled button takes its own
// on colour if one is set and the scheme's selection colour otherwise. Disabling overrides both:
// the fourth case sets an own colour and still expects the scheme's disabled selection.
TEST_F (LookNFeelInEditor, TextButtonFillByState)
{
    struct Case { const char* name; bool toggled, enabled, ownOnColour; juce::Colour expected; };
    const juce::Colour own (0xff2040c0);
    const Case cases[] = {
        { "normal", false, true, false, juce::Colour (0xbfd3d3d3) },
        { "toggled", true, true, false, scheme (ids::selectionmain) },
        { "toggled, own on colour", true, true, true, own },
        { "disabled toggled", true, false, true, scheme (ids::selectiondisabled) },
        { "disabled", false, false, false, juce::Colour (0xbfd3d3d3) },
    };

    for (const auto& c : cases)
    {
        auto& button = add (std::make_unique<juce::TextButton>(), { 0, 0, 100, 20 });
        button.setClickingTogglesState (true);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        if (c.ownOnColour)
            button.setColour (juce::TextButton::buttonOnColourId, own);

        const auto image = snapshot (button);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (50, 10), c.expected, 2)) << c.name << " " << image.getPixelAt (50, 10).toDisplayString (true);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << c.name << ": inset and rounded";
        EXPECT_EQ (image.getPixelAt (50, 0).getAlpha(), 0) << c.name << ": inset by 1";
    }

    // Connected on the right: square right corners, only half a pixel free at the sides.
    auto& connected = add (std::make_unique<juce::TextButton>(), { 0, 0, 100, 20 });
    connected.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    connected.setConnectedEdges (juce::Button::ConnectedOnRight);
    const auto image = snapshot (connected);
    // The body ends at x = 99.5, so it covers half of the last pixel column. Black at half
    // coverage has an alpha of about 127, hence a limit of 100 and not 255.
    EXPECT_GT (image.getPixelAt (99, 1).getAlpha(), 100) << "square corner";
    EXPECT_EQ (image.getPixelAt (0, 1).getAlpha(), 0) << "round corner";
}

TEST_F (LookNFeelInEditor, ToggleShowsTheCrossOnlyWhenOn)
{
    // At 100 by 30 the mark spans x from 4 to 20.5 with its centre at (12.25, 15), which is why
    // the tests below read pixel (12, 15) for the centre and (3, 15) for the free margin.
    auto& toggle = add (std::make_unique<juce::ToggleButton>(), { 0, 0, 100, 30 });
    toggle.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff00ff00));

    const auto off = snapshot (toggle);
    EXPECT_TRUE (coloursMatch (off.getPixelAt (12, 15), juce::Colour (0xff00ff00))) << "centre of the circle";
    EXPECT_EQ (off.getPixelAt (3, 15).getAlpha(), 0);

    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = snapshot (toggle);
    EXPECT_TRUE (coloursMatch (on.getPixelAt (12, 15), scheme (ids::buttoncontent), 8)) << "the cross meets in the centre";
    // The circle reaches about 7 px up from its centre, so a point 6 px above it is still inside
    // the circle but clear of the diagonal arms. It also shows that the fill changes from the
    // button's own colour to the scheme's selection when on.
    EXPECT_TRUE (coloursMatch (on.getPixelAt (12, 9), scheme (ids::selectionmain), 2)) << "circle between the arms";
}

TEST_F (LookNFeelInEditor, LabelsShowLigaturesForLowerCasePairsOnly)
{
    const auto drawLabel = [this] (const juce::String& text)
    {
        auto& label = add (std::make_unique<juce::Label> ("", text), { 0, 0, 120, 20 });
        label.setColour (juce::Label::textColourId, juce::Colours::black);
        return snapshot (label);
    };

    const auto fi = juce::String::charToString ((juce::juce_wchar) 0xfb01);
    EXPECT_TRUE (sameImage (drawLabel ("find"), drawLabel (fi + "nd")));
    EXPECT_FALSE (sameImage (drawLabel ("fInd"), drawLabel (fi + "nd")));
}

TEST_F (LookNFeelInEditor, TextEditorsFollowTheSchemeSelection)
{
    auto& inside = add (std::make_unique<juce::TextEditor>(), { 0, 0, 100, 20 });
    // The snapshot has to come first: the selection colours are set on the text editor while it is
    // painted, and findColour would not show them before that.
    snapshot (inside);
    EXPECT_EQ (inside.findColour (juce::TextEditor::highlightColourId), scheme (ids::selectionmain));
    EXPECT_EQ (inside.findColour (juce::TextEditor::focusedOutlineColourId), scheme (ids::selectionmain));

    // This text editor has no plugin editor above it, so there is no scheme to follow. Painting
    // its background leaves the highlight at the default-constructed colour, transparent black.
    juce::TextEditor outside;
    outside.setSize (100, 20);
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    lnf->fillTextEditorBackground (g, 100, 20, outside);
    EXPECT_EQ (outside.findColour (juce::TextEditor::highlightColourId), juce::Colour());
}

TEST_F (LookNFeelInEditor, DisabledComboBoxArrowIsFaint)
{
    auto& box = add (std::make_unique<juce::ComboBox>(), { 0, 0, 100, 24 });
    // Background and text are made transparent so that neither can be the strongest pixel in place
    // of the arrow.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::black);
    box.setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);

    EXPECT_EQ (strongestPixel (snapshot (box)).getAlpha(), 255);
    box.setEnabled (false);
    // 30 % of 255 is 76.5, and the tolerance of 1 allows either rounding.
    EXPECT_NEAR (strongestPixel (snapshot (box)).getAlpha(), 76, 1);

    // The text label sits beside the arrow.
    ASSERT_GT (box.getNumChildComponents(), 0);
    EXPECT_EQ (box.getChildComponent (0)->getBounds(), juce::Rectangle<int> (1, 0, 79, 24));
}
} // namespace

namespace
{
// Adds nothing to the editor fixture but gives the label tests a suite name of their own.
class LabelDrawing : public drumvex3::test::ComponentsInEditorTest<>
{
};

TEST_F (LabelDrawing, TooLongTextIsCutNotSqueezed)
{
    const juce::String text ("A label text far too long for its narrow box");
    const auto makeLabel = [&] (int width)
    {
        auto& label = add (std::make_unique<juce::Label> ("", text), { 0, 0, width, 20 });
        label.setFont (murl::makeFont (15.0f));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setColour (juce::Label::textColourId, juce::Colours::black);
        // Zero makes JUCE fall back to the default minimum scale of juce::Font. LookNFeelTest
        // expects that default to be 1.0, which means no squeezing.
        label.setMinimumHorizontalScale (0.0f);
        return snapshot (label);
    };

    const auto narrow = makeLabel (120), wide = makeLabel (600);

    // The first letters are drawn at their full width, exactly as in a wide label.
    for (int y = 0; y < 20; ++y)
        for (int x = 1; x < 40; ++x)
            ASSERT_EQ (narrow.getPixelAt (x, y), wide.getPixelAt (x, y)) << x << ", " << y;

    // ... and the narrow one ends differently (the ellipsis).
    bool differs = false;
    // Only the last 30 px of the narrow label are searched, since the cut falls there.
    for (int y = 0; y < 20 && ! differs; ++y)
        for (int x = 90; x < 119 && ! differs; ++x)
            differs = narrow.getPixelAt (x, y) != wide.getPixelAt (x, y);
    EXPECT_TRUE (differs);
}

TEST_F (LabelDrawing, LabelBeingEditedShowsOnlyBackgroundAndOutline)
{
    auto& label = add (std::make_unique<juce::Label> ("", "Some text"), { 0, 0, 100, 20 });
    label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);

    // The text editor takes the keyboard focus, which needs a window on screen.
    drumvex3::test::AssertionLog log;
    editor->addToDesktop (0);
    editor->setVisible (true);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    juce::Image image (juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g (image);
        // Calling drawLabel directly leaves out the child text editor, which a snapshot of the
        // whole label could paint over the result.
        label.getLookAndFeel().drawLabel (g, label);
    }

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
        {
            // The outline is exactly one pixel wide, so the outermost rows and columns are red and
            // the rest is white. Text drawn under the text editor would show up as another colour.
            const auto edge = x == 0 || y == 0 || x == 99 || y == 19;
            ASSERT_EQ (image.getPixelAt (x, y), edge ? juce::Colours::red : juce::Colours::white) << x << ", " << y;
        }

    // Passing true discards the edited text. The text editor is closed before the window goes
    // away.
    label.hideEditor (true);
    editor->removeFromDesktop();
    EXPECT_TRUE (log.getAssertions().isEmpty()) << log.getAssertions().joinIntoString ("\n");
}
} // namespace
