// Paints every standard control, menu item, tooltip, tab, label, icon and
// drawing helper of the kit into one picture (test-output/drawing-kit-gallery.png
// in the build folder) for a person to look at.

#include "gui/foundation/drawing/DrawingHelpers.h"
#include "gui/foundation/EditorTestFixture.h"
#include "gui/foundation/drawing/Icons.h"
#include "gui/foundation/frame/LookNFeel.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/views/LabelLeftEllipses.h"
#include "gui/widgets/views/VerticalLabel.h"
#include "gui/widgets/discrete/drumvexTabButton.h"
#include "support/ComponentSnapshot.h"
#include "SchemeBackgroundEditor.h"

#include <gtest/gtest.h>

namespace
{
namespace ids = murl::ids;

/** Draws what no component of its own shows: menu items, a tooltip, tree
    marks, the folder image, the icons and the drawing helpers. */
class KitCanvas : public juce::Component
{
public:
    // Gives each group a fixed rectangle in canvas coordinates. They reach 780 across and 280
    // down, so they fit the 790 by 300 bounds the test sets. A group that grows must be moved here
    // by hand, as nothing is clipped or laid out automatically.
    void paint (juce::Graphics& g) override
    {
        // The cast is to a reference, so it throws std::bad_cast under any other look-and-feel.
        // The canvas must therefore sit inside a component that has murl::LookNFeel installed by
        // the time it paints.
        auto& lnf = dynamic_cast<murl::LookNFeel&> (getLookAndFeel());
        paintMenu (g, lnf, { 0, 0, 220, 250 });
        paintTooltip (g, lnf, { 240, 0, 260, 70 });
        paintTreeMarks (g, lnf, { 240, 90, 260, 30 });
        paintIcons (g, { 240, 130, 540, 80 });
        paintHelpers (g, { 240, 220, 540, 60 });
    }

private:
    // Draws the background first, then stacks a section header and the items downwards by a
    // running y, each row as tall as the look-and-feel asks for.
    static void paintMenu (juce::Graphics& g, murl::LookNFeel& lnf, juce::Rectangle<int> area)
    {
        // The look-and-feel draws menus from 0, 0, so the origin is moved to the area. The saved
        // state puts it back on return; without it the later groups would be shifted too.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());
        lnf.drawPopupMenuBackground (g, area.getWidth(), area.getHeight());

        // Owns the drawable for the whole method. The items keep only a raw pointer to it, so it
        // has to outlive the loop that draws them.
        const auto speaker = murl::createSpeakerIcon (juce::Colours::black);
        struct Item { const char* text; bool separator, active, highlighted, ticked, submenu; const char* shortcut; const juce::Drawable* icon; };
        // The entries are positional: text, separator, active, highlighted, ticked, submenu,
        // shortcut, icon. The disabled entry is also highlighted, which shows how an inactive row
        // looks under the mouse.
        const Item items[] = {
            { "Open file...", false, true, false, false, false, "Ctrl+O", nullptr },
            { "Highlighted item", false, true, true, false, false, "", nullptr },
            { "Disabled item", false, false, true, false, false, "", nullptr },
            { "Ticked: filter flow", false, true, false, true, false, "", nullptr },
            { "", true, true, false, false, false, "", nullptr },
            { "Submenu", false, true, false, false, true, "", nullptr },
            { "With an icon", false, true, false, false, false, "", speaker.get() },
        };

        int y = 2;
        lnf.drawPopupMenuSectionHeader (g, { 0, y, area.getWidth(), 25 }, "SECTION HEADER");
        y += 25;
        for (const auto& item : items)
        {
            // Only the height is used from the ideal size. The width is ignored because every row
            // spans the full menu area.
            int w = 0, h = 0;
            lnf.getIdealPopupMenuItemSize (item.text, item.separator, 24, w, h);
            lnf.drawPopupMenuItem (g, { 0, y, area.getWidth(), h }, item.separator, item.active, item.highlighted, item.ticked,
                                   item.submenu, item.text, item.shortcut, item.icon, nullptr);
            y += h;
        }
    }

    static void paintTooltip (juce::Graphics& g, murl::LookNFeel& lnf, juce::Rectangle<int> area)
    {
        const juce::String tip ("Drag to move the band, **Shift** snaps to the grid.\n**Alt+click** resets the filter.");
        // The text is laid out against a 1000 by 1000 parent area, and only the resulting size is
        // kept. The tooltip is drawn at its own measured size, so the height and width of the area
        // passed in do not limit it.
        const auto bounds = lnf.getTooltipBounds (tip, {}, { 0, 0, 1000, 1000 });
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());
        lnf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
    }

    static void paintTreeMarks (juce::Graphics& g, murl::LookNFeel& lnf, juce::Rectangle<int> area)
    {
        int x = area.getX();
        // Each pass fills a 120 px strip and moves on by 130, so the white strip covers x 240 to
        // 360 and the black one 370 to 490.
        for (const auto background : { juce::Colours::white, juce::Colours::black })
        {
            g.setColour (background);
            g.fillRect (x, area.getY(), 120, area.getHeight());
            // The two flags are open and mouse-over: this box is open and not hovered, the next
            // one is closed and hovered. The background is passed along so the mark can be drawn
            // to suit it.
            lnf.drawTreeviewPlusMinusBox (g, juce::Rectangle<float> ((float) x + 4, (float) area.getY() + 4, 20, 20), background, true, false);
            lnf.drawTreeviewPlusMinusBox (g, juce::Rectangle<float> ((float) x + 34, (float) area.getY() + 4, 20, 20), background, false, true);
            if (background == juce::Colours::white)
                lnf.getDefaultFolderImage()->drawWithin (g, juce::Rectangle<float> ((float) x + 70, (float) area.getY() + 4, 25, 20),
                                                         juce::RectanglePlacement::centred, 1.0f);
            x += 130;
        }
    }

    static void paintIcons (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const juce::Colour colour (0xff202020);
        std::vector<std::unique_ptr<juce::DrawablePath>> icons;
        // The list holds plain function pointers, so every entry must have the same signature.
        // createUndoIcon takes an extra bool and is therefore called separately below, once for
        // each value.
        for (auto* make : { murl::createMenuIcon, murl::createLockIcon, murl::createCloseIcon, murl::createMinusIcon,
                            murl::createPlusMinusIcon, murl::createAddToListIcon, murl::createTriangleUpIcon,
                            murl::createTriangleDownIcon, murl::createPowerIcon, murl::createSpeakerIcon,
                            murl::createSequenceIcon, murl::createRandomNoRepeatIcon, murl::createStackIcon, murl::createRandomIcon })
            icons.push_back (make (colour));
        icons.push_back (murl::createUndoIcon (false, colour));
        icons.push_back (murl::createUndoIcon (true, colour));

        // Cells are 32 px square and 34 px apart. The first starts at x 240, and the fifteenth at
        // 716 ends at 748.
        auto cell = area.withWidth (32).withHeight (32);
        for (const auto& icon : icons)
        {
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.fillRect (cell);
            icon->drawWithin (g, cell.reduced (4).toFloat(), juce::RectanglePlacement::centred, 1.0f);
            cell = cell.translated (34, 0);
            // Wraps as soon as the next cell would pass the right edge. After fifteen icons the
            // cell would end at 782, beyond 780, so the sixteenth goes back to x 240, 36 px lower.
            if (cell.getRight() > area.getRight())
                cell = cell.withX (area.getX()).translated (0, 36);
        }

        // The gear is a bare path rather than a drawable, so it is scaled by a transform that
        // keeps its proportions. It takes the cell the loop left free after the last icon, at 274,
        // 166, without the pale tile the others have.
        const auto gear = murl::createGearPath();
        g.setColour (colour);
        g.fillPath (gear, gear.getTransformToScaleToFit (cell.reduced (4).toFloat(), true));
    }

    static void paintHelpers (juce::Graphics& g, juce::Rectangle<int> area)
    {
        const auto x = (float) area.getX(), y = (float) area.getY();
        const juce::Colour ink (0xff202020);

        murl::drawHandleDot (g, { x + 10, y + 10 }, true, false, ink);
        murl::drawHandleDot (g, { x + 25, y + 10 }, false, true, ink);

        g.setColour (ink);
        // Even indices get white as the last colour and odd ones full transparency, so both are
        // shown. The two-digit 17 is at index 4 and gets white.
        for (int i = 0; i < 5; ++i)
            murl::drawNumberedCircle (g, { x + 50 + 24.0f * (float) i, y + 12 }, 9.0f, 1.0f,
                                      juce::StringArray { "1", "4", "5", "7", "17" }[i],
                                      i % 2 == 0 ? juce::Colours::white : juce::Colours::transparentBlack);

        for (int i = 0; i < 4; ++i)
        {
            juce::Point<float> anchor;
            // The index itself is the second argument, running from 0 to 3, and only index 1 gets
            // 0.5 instead of 0. The anchor is read back after the call and marked with a 2 px red
            // dot centred on it.
            const auto shape = murl::createHandlePath ({ x + 190 + 24.0f * (float) i, y + 14 }, (float) i, 0.0f, i == 1 ? 0.5f : 0.0f, anchor);
            g.setColour (ink);
            g.fillPath (shape);
            g.setColour (juce::Colours::red);
            g.fillEllipse (anchor.x - 1, anchor.y - 1, 2, 2);
        }

        g.setColour (ink);
        murl::drawArrow (g, { x + 300, y + 5, x + 340, y + 25 });
        murl::drawLineSegment (g, x + 300, y + 30, x + 340, y + 30);
        murl::drawSmoothRoundedRectangle (g, { x + 360, y + 4, 50, 26 }, 8.0f, 1.5f);

        juce::Path wave;
        wave.startNewSubPath (x + 430, y + 30);
        // The control point lies 5 px above the area, but a quadratic curve only bends towards it:
        // the highest point here is a little over 9 px below the top.
        wave.quadraticTo (x + 450, y - 5, x + 470, y + 20);
        wave.lineTo (x + 500, y + 30);
        wave.closeSubPath();
        g.setColour (juce::Colours::red.withAlpha (0.4f));
        g.fillPath (wave);
        g.setColour (ink);
        // Drawn in ink over the translucent red source shape, so the offset path can be compared
        // with the path it came from.
        g.fillPath (murl::createOffsetPath (wave));
    }
};

class GalleryEditor : public drumvex3::test::SchemeBackgroundEditor
{
public:
    // All positions in the test are set by hand for this size. The canvas reaches farthest, to
    // 1150 across and 585 down, so anything placed beyond that needs a larger editor.
    explicit GalleryEditor (murl::PluginProcessor& p) : SchemeBackgroundEditor (p, 1160, 600) {}
};

using DrawingKitGallery = drumvex3::test::ComponentsInEditorTest<GalleryEditor>;

// Places the controls, colours them, takes one snapshot and writes it out. How things look is left
// to the person viewing it; the checks only notice a missing or nearly empty file, or a control
// that hardly paints.
TEST_F (DrawingKitGallery, PaintsTheWholeKitIntoOnePicture)
{
    const auto textColour = editor->getSchemeColour (ids::textmain);

    // Text buttons: normal, toggled, disabled, a connected row and two lines.
    int x = 10;
    // Only the first entry names std::tuple, which fixes the element type as const char*, bool,
    // bool. The braced entries after it are converted to that type, so the first one must keep its
    // explicit form.
    for (const auto& [text, toggled, enabled] : { std::tuple { "Normal", false, true }, { "Toggled", true, true },
                                                  { "Disabled", true, false }, { "Find a file", false, true } })
    {
        auto& b = add (std::make_unique<juce::TextButton> (text), { x, 10, 90, 24 });
        b.setToggleState (toggled, juce::dontSendNotification);
        b.setEnabled (enabled);
        x += 96;
    }
    x = 10;
    for (int i = 0; i < 3; ++i)
    {
        auto& b = add (std::make_unique<juce::TextButton> (juce::StringArray { "Left", "Middle", "Right" }[i]), { x, 40, 70, 24 });
        // The step between buttons equals their width, 70 px, so the edges meet at x 80 and 150.
        // The middle button is connected on both sides, the outer two only on the side facing it.
        b.setConnectedEdges (i == 0 ? juce::Button::ConnectedOnRight
                                    : i == 1 ? juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight : juce::Button::ConnectedOnLeft);
        b.setToggleState (i == 1, juce::dontSendNotification);
        x += 70;
    }
    add (std::make_unique<juce::TextButton> ("Two lines\nof button text"), { 230, 40, 150, 34 });

    // Toggle buttons.
    x = 10;
    for (const auto& [text, on, enabled] : { std::tuple { "Soft fill", false, true }, { "Flam", true, true }, { "Disabled", true, false } })
    {
        auto& t = add (std::make_unique<juce::ToggleButton> (text), { x, 80, 120, 30 });
        t.setToggleState (on, juce::dontSendNotification);
        t.setEnabled (enabled);
        x += 125;
    }

    // Labels, a text editor, combo boxes, a slider with its text box, scrollbars.
    add (std::make_unique<juce::Label> ("", "Label: find the flow"), { 10, 120, 180, 22 });
    auto& boldLabel = add (std::make_unique<juce::Label> ("", "Bold label that is far too long for its box"), { 200, 120, 180, 22 });
    boldLabel.setFont (murl::makeFont (15.0f, juce::Font::bold));
    boldLabel.setColour (juce::Label::outlineColourId, textColour);
    auto& disabledLabel = add (std::make_unique<juce::Label> ("", "Disabled label"), { 390, 120, 130, 22 });
    disabledLabel.setEnabled (false);

    auto& text = add (std::make_unique<juce::TextEditor>(), { 10, 150, 180, 24 });
    text.setText ("Text editor, selected");
    text.selectAll();

    for (int i = 0; i < 2; ++i)
    {
        auto& box = add (std::make_unique<juce::ComboBox>(), { 200 + 150 * i, 150, 140, 24 });
        // Ids start at 1 because JUCE reserves 0 for no selection. The first box thus selects
        // Sequence and the second, disabled one selects Random.
        box.addItemList ({ "Sequence", "Random", "Stack" }, 1);
        box.setSelectedId (1 + i, juce::dontSendNotification);
        box.setEnabled (i == 0);
    }

    auto& slider = add (std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight), { 10, 180, 300, 24 });
    // The range has to come before the value: a new JUCE slider runs from 0 to 10 and would clamp
    // 42 to 10.
    slider.setRange (0.0, 100.0, 1.0);
    slider.setValue (42.0);

    auto& vertical = add (std::make_unique<juce::ScrollBar> (true), { 500, 10, 16, 100 });
    auto& horizontal = add (std::make_unique<juce::ScrollBar> (false), { 320, 180, 200, 16 });
    for (auto* bar : { &vertical, &horizontal })
    {
        // With auto-hide on, JUCE hides a bar whose thumb covers the whole range. The limits are
        // set before the current range, which is constrained to them; the thumb then covers 20 to
        // 50 of 100, as the second argument is a size.
        bar->setAutoHide (false);
        bar->setRangeLimits (0.0, 100.0);
        bar->setCurrentRange (20.0, 30.0);
    }

    // Tab bars and the table header.
    auto& tabs = add (std::make_unique<juce::TabbedButtonBar> (juce::TabbedButtonBar::TabsAtTop), { 10, 215, 380, 28 });
    auto& sideTabs = add (std::make_unique<juce::TabbedButtonBar> (juce::TabbedButtonBar::TabsAtLeft), { 530, 10, 28, 200 });
    for (auto* bar : { &tabs, &sideTabs })
    {
        for (const auto* name : { "Sort/Mix", "Record", "Modulation" })
            bar->addTab (name, editor->getSchemeColour (ids::backgroundmiddle), -1);
        // Selects Record, the second tab. The tabs must have been added first, since an index
        // without a tab selects nothing.
        bar->setCurrentTabIndex (1);
    }

    auto& header = add (std::make_unique<juce::TableHeaderComponent>(), { 10, 250, 380, 22 });
    header.addColumn ("File name (filtered)", 1, 180);
    header.addColumn ("Size", 2, 60);
    header.addColumn ("A column title far too long", 3, 120);

    // The product's own tabs and labels.
    auto& generator = add (std::make_unique<murl::drumvexTabButton> ("GENERATOR"), { 10, 285, 24, 110 });
    auto& detector = add (std::make_unique<murl::drumvexTabButton> ("DETECTOR"), { 10, 395, 24, 110 });
    generator.setToggleState (true, juce::dontSendNotification);
    // The detector tab starts at y 395, exactly where the generator tab ends, so this is the edge
    // the two share. The row of horizontal tabs below likewise turns off insetLeft.
    detector.insetTop = false;
    for (int i = 0; i < 3; ++i)
    {
        auto& tab = add (std::make_unique<murl::drumvexTabButton> (juce::StringArray { "Layers", "Waveform", "Envelope" }[i]),
                         { 50 + 100 * i, 285, 100, 22 });
        tab.setOrientation (0);
        tab.insetLeft = false;
        tab.setToggleState (i == 0, juce::dontSendNotification);
    }
    add (std::make_unique<murl::LabelLeftEllipses> ("", "/home/someone/Music/Samples/Drums/Kick 01.wav"), { 50, 320, 200, 22 });
    add (std::make_unique<murl::VerticalLabel> ("", "Levels"), { 260, 315, 22, 90 });

    // Menu, tooltip, tree marks, folder, icons and helpers.
    add (std::make_unique<KitCanvas>(), { 360, 285, 790, 300 });

    // Scheme colours for every plain JUCE control, as a pane gives them (JUCE's
    // own slider and text box included).
    murl::PluginComponent (editor.get()).applySchemeColours (*editor);

    // The scale of 2 makes each editor pixel two image pixels wide and high. The bounds and
    // sampling steps in the closing loop depend on this number and must change with it.
    const auto image = drumvex3::test::snapshot (*editor, 2.0f);
    const auto file = drumvex3::test::writeSnapshotPng (image, "drawing-kit-gallery");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_GT (file.getSize(), 20000);

    // Every control drew something different from the background behind it.
    const auto background = editor->getSchemeColour (ids::backgroundmiddle);
    for (const auto& component : owned)
    {
        // The bounds are relative to the parent, so they match the picture only for direct
        // children of the editor. The first button at 10, 10, sized 90 by 24, becomes 20, 20,
        // sized 180 by 48.
        const auto bounds = component->getBounds() * 2;
        int differing = 0;
        // Steps of 2 take one sample per editor pixel, so that button gives 90 times 24, or 2160,
        // samples.
        for (int y = bounds.getY(); y < bounds.getBottom(); y += 2)
            for (int x2 = bounds.getX(); x2 < bounds.getRight(); x2 += 2)
                differing += drumvex3::test::coloursMatch (image.getPixelAt (x2, y), background, 3) ? 0 : 1;
        // More than ten samples must differ, so a few stray pixels are not enough to pass. An
        // expectation rather than an assertion lets the loop go on and report each failing control
        // by name and position.
        EXPECT_GT (differing, 10) << component->getName() << " at " << component->getBounds().toString();
    }
}
} // namespace
