// The widget kit as a user sees it: inside the product editor, with the
// scheme's colours and the look-and-feel installed. Pictures for a person to
// look at (test-output/kit-in-editor-*.png), and the checks that catch what
// such a picture shows: stray marks, cut titles, colours that ignore the
// scheme, soft grid lines, labels pushed out of their display.

#include "gui/foundation/drawing/DrawingHelpers.h"
#include "gui/foundation/EditorTestFixture.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/widgets/bound/DragLabelVT.h"
#include "gui/widgets/graphs/FreqDisplay.h"
#include "gui/widgets/graphs/GraphGrid.h"
#include "gui/widgets/discrete/RadioButtonGroupVT.h"
#include "gui/widgets/bound/kvKnobVT.h"
#include "gui/widgets/bound/kvSlider2VT.h"
#include "state/ranges/ParameterRangeStrings.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"
#include "SchemeBackgroundEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace drumvex3::test;
namespace ids = murl::ids;

const juce::Identifier value { "value" };

/** Numbered circles of one and two digits at the sizes graph views use. */
class NumberedCircles : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.setColour (murl::findSchemeColour (this, ids::textmain));
        float x = 10.0f;
        for (const auto* number : { "1", "7", "12", "17" })
        {
            murl::drawNumberedCircle (g, { x, 10.0f }, 7.0f, 1.0f, number, murl::findSchemeColour (this, ids::backgroundtopmost));
            x += 20.0f;
        }
    }
};

/** The kit's controls in the states a page shows them, in a product editor. */
class KitInEditorTest : public EditorTest
{
protected:
    void build()
    {
        editor = std::make_unique<SchemeBackgroundEditor> (processor, 600, 312);   // whole pixels at every scale tried

        // Knobs with the product's own titles, a mixed and a disabled one.
        int x = 8;
        for (const auto* title : { "window", "retrig", "dry level", "dynamics", "postroll", "xfade", "tuning" })
        {
            auto& knob = add (std::make_unique<murl::kvKnobVT> (title), { x, 8, 50, 50 });
            knob.attachWithParamRange (node, value, x < 100 ? &gain : &percent, nullptr);
            knobs.push_back (&knob);
            x += 56;
        }
        knobs[5]->setShowMixedValues (true);
        knobs[6]->setEnabled (false);

        auto& slider = add (std::make_unique<murl::kvSlider2VT> ("sort"), { 8, 66, 108, 20 });
        slider.vertical = false;
        slider.attachWithParamRange (node, value, &percent, nullptr);

        hysteresis = &add (std::make_unique<murl::DragLabelVT> ("hyst"), { 130, 68, 54, 16 });
        hysteresis->attachWithParamRange (node, value, &gain, "hysteresis", nullptr, 0, {});
        retrigger = &add (std::make_unique<murl::DragLabelVT> ("retrig"), { 190, 68, 130, 16 });
        retrigger->attachWithParamRange (node, value, &gain, "retrigger", nullptr, 64, {});

        group = &add (std::make_unique<murl::RadioButtonGroupVT>(), { 330, 66, 220, 20 });
        group->setName ("mode");
        group->attachWithParamRange (50.0f, node, choice, &modes, nullptr);

        // Standard JUCE controls one pane deeper, coloured by the pane.
        auto& pane = add (std::make_unique<juce::Component>(), { 0, 92, 600, 30 });
        for (auto* c : std::initializer_list<juce::Component*> { &transient, &flam, &latency, &caption })
            pane.addAndMakeVisible (c);
        transient.setBounds (8, 4, 60, 18);
        flam.setBounds (76, 2, 80, 24);
        flam.setToggleState (true, juce::dontSendNotification);
        latency.setBounds (164, 4, 70, 18);
        latency.addItemList ({ "none", "live", "mix" }, 1);
        latency.setSelectedId (2, juce::dontSendNotification);
        caption.setBounds (240, 4, 80, 18);
        caption.setText ("latency", juce::dontSendNotification);
        murl::PluginComponent (editor.get()).applySchemeColours (*editor);

        add (std::make_unique<NumberedCircles>(), { 340, 96, 100, 22 });

        ticks = &add (std::make_unique<murl::FreqDisplay>(), { 7, 131, 301, 170 });
        lines = &add (std::make_unique<murl::FreqDisplay>(), { 317, 131, 275, 170 });
        lines->fullGrid = true;
    }

    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds)
    {
        auto& c = *component;
        editor->addAndMakeVisible (c);
        c.setBounds (bounds);
        owned.push_back (std::move (component));
        return c;
    }

    void TearDown() override
    {
        knobs.clear();
        owned.clear();
        editor.reset();
    }

    juce::Colour scheme (const juce::Identifier& id) const   { return editor->getSchemeColour (id); }

    /** Writes a dark scheme and makes it the one the next editor reads. */
    void chooseDarkScheme()
    {
        ASSERT_TRUE (schemes.writeScheme ("Dark.xml", {
            R"(id="backgroundbottom" r="70" g="72" b="76" a="255")",  R"(id="backgroundmiddle" r="44" g="46" b="50" a="255")",
            R"(id="backgroundtop" r="58" g="60" b="64" a="255")",     R"(id="backgroundtopmost" r="80" g="83" b="88" a="255")",
            R"(id="textmain" r="225" g="225" b="225" a="255")",       R"(id="texttitle" r="235" g="235" b="235" a="255")",
            R"(id="buttoncontent" r="230" g="230" b="230" a="255")",  R"(id="dispbackground" r="24" g="25" b="28" a="255")",
            R"(id="dispruler" r="200" g="200" b="200" a="200")",      R"(id="handle" r="240" g="240" b="240" a="255")",
            R"(id="popupbackground" r="40" g="42" b="46" a="255")",   R"(id="popuptext" r="230" g="230" b="230" a="255")" }));
        globalParams().setProperty (ids::guicolorscheme, "Dark", nullptr);
    }

    murl::ParameterRange gain { -24.0f, 24.0f, "dB" };
    murl::ParameterRange percent { 0.0f, 100.0f, "%" };
    murl::ParameterRangeStrings modes { { "sum", "blend", "off" } };
    const juce::Identifier choice { "choice" };
    juce::ValueTree node { "kit" };

    std::unique_ptr<SchemeBackgroundEditor> editor;
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<murl::kvKnobVT*> knobs;
    murl::DragLabelVT* hysteresis = nullptr;
    murl::DragLabelVT* retrigger = nullptr;
    murl::RadioButtonGroupVT* group = nullptr;
    murl::FreqDisplay* ticks = nullptr;
    murl::FreqDisplay* lines = nullptr;
    juce::TextButton transient { "transient" };
    juce::ToggleButton flam { "flam" };
    juce::ComboBox latency;
    juce::Label caption;
};

TEST_F (KitInEditorTest, PicturesAtTheEditorScalesAndUnderADarkScheme)
{
    node.setProperty (value, 6.0, nullptr);
    node.setProperty (choice, 1, nullptr);

    struct Case { const char* name; float scale; bool dark; };
    for (const auto& c : { Case { "kit-in-editor-100", 1.0f, false }, Case { "kit-in-editor-125", 1.25f, false },
                           Case { "kit-in-editor-200", 2.0f, false }, Case { "kit-in-editor-dark-125", 1.25f, true } })
    {
        SCOPED_TRACE (c.name);
        TearDown();
        if (c.dark)
            chooseDarkScheme();
        build();

        const auto image = snapshot (*editor, c.scale);
        ASSERT_TRUE (writeSnapshotPng (image, c.name).existsAsFile());

        // The panel shows the scheme it was built with, at the picture's corner.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (image.getWidth() - 2, 1), scheme (ids::backgroundmiddle)));
    }
}

TEST_F (KitInEditorTest, KitWidgetsTakeTheSchemeWithoutAPaneSettingColours)
{
    chooseDarkScheme();
    build();
    snapshot (*editor);   // widgets read the scheme as they paint

    struct Case { const char* what; juce::Colour actual; juce::Identifier expected; };
    const Case cases[] = {
        { "drag label name", retrigger->getNameLabel().findColour (juce::Label::textColourId), ids::textmain },
        { "drag label value", retrigger->getValueLabel().findColour (juce::Label::textColourId), ids::textmain },
        { "radio button body", group->getButton (0)->findColour (juce::TextButton::buttonColourId), ids::backgroundtopmost },
        { "radio button text", group->getButton (2)->findColour (juce::TextButton::textColourOffId), ids::buttoncontent },
        { "display background", ticks->getBackgroundColour(), ids::dispbackground },
        { "display grid", ticks->getGridColour(), ids::dispruler },
        { "nested text button", transient.findColour (juce::TextButton::buttonColourId), ids::backgroundtopmost },
        { "nested label", caption.findColour (juce::Label::textColourId), ids::textmain },
        { "nested combo box", latency.findColour (juce::ComboBox::textColourId), ids::buttoncontent },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, scheme (c.expected)) << c.what;

    // A colour a pane sets itself still wins.
    retrigger->setTextColour (juce::Colours::red);
    ticks->setColour (murl::GraphDisplay::backgroundColourId, juce::Colours::blue);
    snapshot (*editor);
    EXPECT_EQ (retrigger->getValueLabel().findColour (juce::Label::textColourId), juce::Colours::red);
    EXPECT_EQ (ticks->getBackgroundColour(), juce::Colours::blue);
}

/** The smallest rectangle of `component` holding the glyphs of a label's text. */
juce::Rectangle<int> textArea (const juce::Label& label, juce::Component& within)
{
    juce::GlyphArrangement glyphs;
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    glyphs.addFittedText (label.getFont(), label.getText(), (float) area.getX(), (float) area.getY(),
                          (float) area.getWidth(), (float) area.getHeight(), label.getJustificationType(), 1);
    return within.getLocalArea (&label, glyphs.getBoundingBox (0, -1, true)).getSmallestIntegerContainer().expanded (1);
}

TEST_F (KitInEditorTest, DragLabelsDrawNothingBesideTheirTexts)
{
    build();
    editor->addToDesktop (0);
    editor->setVisible (true);
    WindowMouse mouse (*editor);
    ASSERT_TRUE (mouse.isReady());

    for (const auto hovered : { false, true })
    {
        if (hovered)
            mouse.move (mouse.centreOf (*retrigger));   // the value turns bold; the old stray mark grew stronger
        ASSERT_EQ (retrigger->getValueLabel().getFont().isBold(), hovered);

        const auto picture = snapshot (*editor);
        for (auto* label : { hysteresis, retrigger })
        {
            const auto image = picture.getClippedImage (label->getBounds());
            const auto background = scheme (ids::backgroundmiddle);
            const auto name = textArea (label->getNameLabel(), *label), shown = textArea (label->getValueLabel(), *label);

            int stray = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (! name.contains (x, y) && ! shown.contains (x, y) && ! coloursMatch (image.getPixelAt (x, y), background, 2))
                        ++stray;

            EXPECT_EQ (stray, 0) << label->getName() << (hovered ? ", hovered" : "");
        }
    }
}

TEST_F (KitInEditorTest, TheProductsKnobTitlesFitTheirKnobs)
{
    build();   // the look-and-feel is installed: fonts resolve to the embedded face

    // Each knob's title (its name and a colon) and the width its page gives it.
    // One title is 1.6 px too wide even in the condensed stand-in face; the
    // knob shortens it with an ellipsis (the next test).
    struct Case { const char* title; float width; bool fits = true; };
    const Case cases[] = {
        { "window:", 50 }, { "retrig:", 50 }, { "sens:", 50 },                                        // detector column
        { "preroll:", 50 }, { "postroll:", 50 }, { "max\xe2\x80\x89num:", 50 },                        // recording tab
        { "volume:", 50 }, { "dry level:", 50 }, { "out mix:", 50 }, { "xfade:", 50 },
        { "tuning:", 50 }, { "dynamics:", 50, false },                                                  // levels tab
        { "freq:", 50 }, { "gain:", 50 }, { "poles:", 50 }, { "width:", 50 },                           // filter tab
        { "pitch:", 50 }, { "fine:", 50 }, { "pan:", 50 },                                              // oscillator tab
        { "gain:", 40 }, { "pitch:", 40 }, { "pan:", 40 },                                              // waveform tab
        { "min:", 42 }, { "max:", 42 }, { "offset:", 42 }, { "random:", 50 },                           // modulation tab
    };

    for (const auto& c : cases)
        EXPECT_EQ (murl::lunokaFont13().getStringWidthFloat (juce::String::fromUTF8 (c.title)) <= c.width, c.fits) << c.title;
}

TEST_F (KitInEditorTest, ATitleWiderThanItsKnobIsNarrowedInsteadOfLosingGlyphs)
{
    build();
    auto& narrow = *knobs[3];   // "dynamics:" in its 50 px knob
    ASSERT_GT (murl::lunokaFont13().getStringWidthFloat (narrow.getTitle()), (float) narrow.getWidth());

    // The title row's outer columns stay free: nothing is cut at the knob's edges.
    const auto image = snapshot (*editor).getClippedImage (narrow.getBounds().withHeight (12));
    const auto background = scheme (ids::backgroundmiddle);
    for (int y = 0; y < image.getHeight(); ++y)
        for (const auto x : { 0, image.getWidth() - 1 })
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, y), background, 2)) << x << ", " << y;

    EXPECT_GT (paintedArea (image.getClippedImage ({ 1, 0, image.getWidth() - 2, image.getHeight() })).getWidth(), 0)
        << "the title is there";
}

TEST_F (KitInEditorTest, GridLinesLandOnWholeScreenPixelsAtEveryScale)
{
    build();   // the displays sit at odd positions in the editor

    for (const auto scale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = snapshot (*editor, scale);

        for (auto* display : { ticks, lines })
        {
            ASSERT_FALSE (display->gridLines.empty());
            for (const auto& line : display->gridLines)
            {
                const auto upright = line.area.getWidth() < line.area.getHeight();
                const auto start = upright ? (float) display->getX() + line.area.getX() : (float) display->getY() + line.area.getY();
                EXPECT_NEAR (start * scale, std::round (start * scale), 2.0e-3f) << line.area.toString();
            }
        }

        // Crisp: the screen column beside a frequency tick keeps the display's background.
        const auto tick = ticks->gridLines.back().area;
        const auto column = (int) std::round (((float) ticks->getX() + tick.getX()) * scale);
        const auto row = (int) (((float) ticks->getY() + tick.getBottom()) * scale) - 2;
        const auto background = ticks->getBackgroundColour();
        EXPECT_FALSE (coloursMatch (image.getPixelAt (column, row), background, 2));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (column - 1, row), background, 2));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (column + 1, row), background, 2));
    }
}
} // namespace
