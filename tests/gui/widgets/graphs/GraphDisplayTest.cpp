/*
 * Checks how a graph display caches its background, queues and colours its grid, and hands wheel
 * movements to its range bars. Most tests need no editor: they paint into off-screen images and
 * then read the cached layer, the queued lines and labels or a rendering counter. drawGridLine and
 * drawLinearGrid add to the queues, and drawQueuedGridItems paints them, so a test that reuses a
 * display clears the queues between its cases. The screen scale comes from the transform of the
 * graphics context, which lets a test imitate any pixel density.
 */
#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/foundation/EditorTestFixture.h"
#include "gui/widgets/graphs/GraphDisplay.h"
#include "gui/widgets/graphs/GraphGrid.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using namespace drumvex3::test;
namespace ids = murl::ids;

/** A display whose background is one queued grid line at value 10 of a
    0..100 axis across its height, and which counts its background renderings. */
class ProbeDisplay : public murl::GraphDisplay
{
public:
    ProbeDisplay()
    {
        axis.setRange (0.0, 100.0);
        // Differs from the base's default size, so resized() runs and gives the axis its pixels.
        // At this width 100 units span 100 px, and a value equals its x position.
        setSize (100, 50);
        setColour (backgroundColourId, juce::Colours::white);   // outside an editor there is no scheme
        setColour (gridColourId, juce::Colours::black);
    }

    void resized() override          { axis.setPixelRange (0.0f, (float) getWidth()); }
    // Goes through the cache, which calls paintBackground() when it needs a new layer and
    // otherwise reuses the old one.
    void paint (juce::Graphics& g) override   { paintCachedBackground (g); }

    // Counting inside the hook tells a real rendering from a copy of the cached layer, which looks
    // the same on screen.
    void paintBackground (juce::Graphics& g) override
    {
        ++backgroundRenderings;
        drawGridLine (g, axis, 10.0f, "10", 0.0f, murl::GridLineStyle::lineFromTop, getGridColour());
    }

    murl::DisplayAxisLinear axis;
    int backgroundRenderings = 0;
};

/** Paints a component through an image-backed graphics context scaled by `scale`. */
juce::Image paintScaled (juce::Component& component, float scale)
{
    // Rounding up leaves room for a partly covered last row or column: 101 px at scale 1.5 need
    // 152 pixels, not 151.
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) component.getWidth() * scale),
                       (int) std::ceil ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // paint() is called directly, without a window, so the transform above is the display's source
    // for the scale.
    component.paint (g);
    return image;
}

// One display goes through all steps in order and its counter is not reset, so each expected count
// builds on the one before. Inserting a step shifts the numbers after it.
TEST (GraphDisplayTest, CacheIsReusedUntilTheSizeOrScaleChanges)
{
    ProbeDisplay display;

    paintScaled (display, 1.0f);
    EXPECT_EQ (display.backgroundRenderings, 1);
    ASSERT_TRUE (display.cachedBackground.isValid());
    EXPECT_EQ (display.cachedBackground.getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_EQ (display.cachedBackground.getFormat(), juce::Image::RGB) << "an opaque background needs no alpha";

    paintScaled (display, 1.0f);
    paintScaled (display, 1.0f);
    EXPECT_EQ (display.backgroundRenderings, 1) << "repaints without a size change blit the cached layer";

    display.setSize (101, 50);
    paintScaled (display, 1.0f);
    EXPECT_EQ (display.backgroundRenderings, 2) << "a 1 px resize renders again";
    EXPECT_EQ (display.cachedBackground.getWidth(), 101);

    paintScaled (display, 2.0f);
    EXPECT_EQ (display.backgroundRenderings, 3) << "a scale change renders again";
    // 101 x 50 logical pixels at scale 2: the layer is stored in physical pixels, so that copying
    // it to the screen needs no resampling.
    EXPECT_EQ (display.cachedBackground.getBounds(), juce::Rectangle<int> (0, 0, 202, 100));
    paintScaled (display, 2.0f);
    EXPECT_EQ (display.backgroundRenderings, 3);

    // Size and scale stay as they were, so the rendering that follows can come from nothing but
    // the dropped layer.
    display.clearBackgroundCache();
    EXPECT_FALSE (display.cachedBackground.isValid());
    paintScaled (display, 2.0f);
    EXPECT_EQ (display.backgroundRenderings, 4);

    display.cacheBackground = false;
    paintScaled (display, 2.0f);
    paintScaled (display, 2.0f);
    // The count stood at 4, and each of the two uncached paints adds one.
    EXPECT_EQ (display.backgroundRenderings, 6) << "without the cache every paint renders";
}

TEST (GraphDisplayTest, CachedAndDirectPaintingShowTheSameGrid)
{
    // At scale 2 the line at x = 10 starts at image column 20, so the sampled columns 19 to 22
    // take in its edges, while 10, 30 and 150 show bare background. A difference of 2 per channel
    // is allowed for rounding.
    ProbeDisplay display;
    const auto cached = paintScaled (display, 2.0f);
    display.cacheBackground = false;
    const auto direct = paintScaled (display, 2.0f);

    // The line at value 10 lies at x = 10 (0.75 px wide: 1.5 image pixels).
    for (int y : { 10, 50, 90 })
        for (int x : { 10, 19, 20, 21, 22, 30, 150 })
            EXPECT_TRUE (coloursMatch (cached.getPixelAt (x, y), direct.getPixelAt (x, y), 2)) << x << ", " << y;

    // Two images without a line would also match each other, so the line has to differ from the
    // background beside it.
    EXPECT_NE (direct.getPixelAt (20, 10), direct.getPixelAt (30, 10)) << "the line is drawn at all";
}

TEST (GraphDisplayTest, LayerAtAFractionalPhysicalOriginKeepsTheSubPixelOffset)
{
    // At scale 1.5 a display at x = 1 starts at physical pixel 1.5: the layer
    // image starts at pixel 1 and holds the display shifted by half a pixel.
    juce::Component parent;
    parent.setSize (200, 100);
    // The background is a 2 px wide opaque rectangle at the display's left edge.
    struct EdgeBar : ProbeDisplay
    {
        void paintBackground (juce::Graphics&) override
        {
            // Queued directly, because drawGridLine would snap the bar to whole physical pixels
            // and remove the half-pixel shift to be measured.
            gridLines.push_back ({ { 0.0f, 0.0f, 2.0f, (float) getHeight() }, juce::Colours::black });
        }
    } bar;
    parent.addAndMakeVisible (bar);
    bar.setBounds (1, 1, 100, 50);
    // A transparent background needs a layer with alpha, and the bar's coverage can then be read
    // straight from the alpha values.
    bar.setColour (murl::GraphDisplay::backgroundColourId, juce::Colours::transparentBlack);

    // The parent is painted rather than the bar, so that the bar's origin of 1 px takes part in
    // the transform. Painted alone, the bar would start at pixel 0 and have no fraction to keep.
    snapshot (parent, 1.5f);

    const auto& layer = bar.cachedBackground;
    ASSERT_TRUE (layer.isValid());
    EXPECT_EQ (layer.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (layer.getWidth(), 151);   // floor (1.5) = 1 to ceil (151.5) = 152
    // Vertically the display covers 1.5 to 76.5, widened to whole pixels 1 to 77, hence 76.
    EXPECT_EQ (layer.getHeight(), 76);

    // Logical 0..2 covers image pixels 0.5 .. 3.5: half of the first and the last.
    EXPECT_NEAR (layer.getPixelAt (0, 20).getAlpha(), 128, 2);
    EXPECT_EQ (layer.getPixelAt (1, 20).getAlpha(), 255);
    EXPECT_EQ (layer.getPixelAt (2, 20).getAlpha(), 255);
    EXPECT_NEAR (layer.getPixelAt (3, 20).getAlpha(), 128, 2);
    EXPECT_EQ (layer.getPixelAt (4, 20).getAlpha(), 0) << "a new layer over a transparent background starts cleared";
    // Far from the bar and its soft edges, to show that the rest of the layer is cleared too.
    EXPECT_EQ (layer.getPixelAt (100, 60).getARGB(), 0u);
}

TEST (GraphDisplayTest, DisplayWithoutAreaPaintsAndCachesNothing)
{
    // One side is zero at a time, so a check of the width alone or of the height alone would fail
    // one of the two cases.
    for (const auto& size : { juce::Point<int> (0, 50), juce::Point<int> (100, 0) })
    {
        ProbeDisplay display;
        display.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        display.paint (g);
        EXPECT_EQ (display.backgroundRenderings, 0);
        EXPECT_FALSE (display.cachedBackground.isValid());
    }
}

// Builds an axis with `minimum` at pixelStart and `maximum` at pixelEnd. Passing the larger pixel
// first, as for a vertical axis with the height and then 0, makes values grow upwards.
murl::DisplayAxisLinear linearAxis (double minimum, double maximum, float pixelStart, float pixelEnd)
{
    murl::DisplayAxisLinear axis;
    axis.setRange (minimum, maximum);
    axis.setPixelRange (pixelStart, pixelEnd);
    return axis;
}

/** A display `height` px high with the left-edge linear grid of a vertical
    axis over minimum .. maximum queued. */
std::unique_ptr<murl::GraphDisplay> queueLinearGrid (int height, double minimum, double maximum)
{
    auto display = std::make_unique<murl::GraphDisplay>();
    display->setSize (100, height);
    auto axis = linearAxis (minimum, maximum, (float) height, 0.0f);

    // A context is needed for the call, but nothing is read from this image. Its 10 x 10 size does
    // not limit the queue, which follows the display and the axis.
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    display->drawLinearGrid (g, axis, murl::GridLineStyle::leftTick, false);
    return display;
}

TEST (GraphDisplayTest, LinearGridOfAZeroHeightDisplayIsEmpty)
{
    // Both pixel ends are 0 here, so there is no length to derive a step from, and the grid has to
    // stay empty.
    EXPECT_TRUE (queueLinearGrid (0, -40.0, 40.0)->gridLines.empty());
}

// Near 1.0e9 neighbouring floats are 64 apart, so adding a step of 0.5 gives the same number back.
// A loop that waits for the value to pass the axis end would then never finish.
TEST (GraphDisplayTest, LinearGridEndsWhenTheStepIsBelowTheValuePrecision)
{
    // 10 units over 200 px far from zero: the half-unit step vanishes in a float.
    EXPECT_LE (queueLinearGrid (200, 1.0e9, 1.0e9 + 10.0)->gridLines.size(), 1u);
}

TEST (GraphDisplayTest, LinearGridLabelsDropTheSignAndSpareTheAxisEnd)
{
    // An axis on one side of zero: no sign is needed.
    // -83 .. 0 on 200 px: steps 10 / 5; the -80 line lies at 192.8, within
    // 8 px of the bottom end, so it keeps its line but loses its label.
    const auto grid = queueLinearGrid (200, -83.0, 0.0);
    const auto& display = *grid;

    // Joining the texts checks their order and number along with their content.
    juce::StringArray labels;
    for (const auto& label : display.gridLabels)
        labels.add (label.text);
    EXPECT_EQ (labels.joinIntoString (","), "70,60,50,40,30,20,10");

    ASSERT_FALSE (display.gridLines.empty());
    // The lines are queued from the bottom of the axis upwards, so the first is -80. It lies at 80
    // / 83 * 200 = 192.77, snapped down to 192 at scale 1.
    EXPECT_EQ (display.gridLines.front().area, (juce::Rectangle<float> (0.0f, 192.0f, 11.0f, 0.375f)));
}

TEST (GraphDisplayTest, LinearGridLabelsBelowZeroShowTheirSignWhereTheAxisReachesAboveZero)
{
    // Unsigned, -20 and 20 would read the same.
    struct Case { double minimum, maximum; const char* labels; };
    // A range of 80 units on 200 px gives 25 px per 10 units, and each multiple of 10 is labelled.
    // A range of 90 units gives 22.2 px per 10, and the labels move to every 20. Values on the
    // axis ends, such as -40 and 40 in the first case, get no label.
    const Case cases[] = {
        { -40.0, 40.0, "-30,-20,-10,0,10,20,30" },
        { -30.0, 60.0, "-20,0,20,40" },
        { 0.0, 80.0, "10,20,30,40,50,60,70" },
        { -80.0, 0.0, "70,60,50,40,30,20,10" },
    };

    for (const auto& c : cases)
    {
        const auto grid = queueLinearGrid (200, c.minimum, c.maximum);
        juce::StringArray labels;
        for (const auto& label : grid->gridLabels)
            labels.add (label.text);
        EXPECT_EQ (labels.joinIntoString (","), c.labels) << c.minimum << " .. " << c.maximum;
    }
}

TEST (GraphDisplayTest, GridLinesSnapToThePhysicalPixelGrid)
{
    murl::GraphDisplay display;
    display.setSize (100, 100);
    // One pixel per unit, so the value 37.8 passed below is also its logical position.
    auto axis = linearAxis (0.0, 1000.0, 0.0f, 1000.0f);

    // The largest position at or below 37.8 on a whole screen pixel.
    struct Case { float scale, expected; };
    // At scale 1.5 the position is 37.8 * 1.5 = 56.7 physical pixels, cut to 56 and divided back
    // to 37.33. At 1.25 it is 47.25, cut to 47, which gives 37.6.
    for (const auto& c : { Case { 1.0f, 37.0f }, Case { 2.0f, 37.5f }, Case { 1.5f, 56.0f / 1.5f }, Case { 1.25f, 37.6f } })
    {
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (c.scale));
        // Each scale has to find its own line at index 0.
        display.gridLines.clear();
        display.drawGridLine (g, axis, 37.8f, {}, 5.0f, murl::GridLineStyle::leftTick, juce::Colours::red);
        ASSERT_EQ (display.gridLines.size(), 1u);
        EXPECT_NEAR (display.gridLines[0].area.getY(), c.expected, 1.0e-4f) << c.scale;
    }
}

TEST (GraphDisplayTest, GridLineValueRangeIsInclusiveAndSkipsNaN)
{
    murl::GraphDisplay display;
    display.setSize (100, 100);
    // 5 px stay free at both ends, at 9 px per unit. The values just outside, -0.01 and 10.01,
    // would land at 4.91 and 95.09, well within the display, so what excludes them is the value
    // range and not the display's edge.
    auto axis = linearAxis (0.0, 10.0, 5.0f, 95.0f);

    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);

    struct Case { float value; bool drawn; };
    // NaN fails every ordered comparison, so a check of the form "below the minimum or above the
    // maximum" would let it through.
    for (const auto& c : { Case { 0.0f, true }, Case { 10.0f, true }, Case { -0.01f, false }, Case { 10.01f, false },
                           Case { std::nanf (""), false } })
    {
        display.gridLines.clear();
        display.drawGridLine (g, axis, c.value, "x", 3.0f, murl::GridLineStyle::leftTick, juce::Colours::red);
        EXPECT_EQ (display.gridLines.size(), c.drawn ? 1u : 0u) << c.value;
    }
}

TEST_F (EditorTest, GridLinesAndEdgeStripsTakeSchemeColours)
{
    auto editor = openEditor();
    // Declared after the editor, so it is destroyed first and leaves its parent while that still
    // exists.
    murl::GraphDisplay display;
    editor->addAndMakeVisible (display);
    display.setBounds (0, 0, 100, 50);

    const auto background = editor->getSchemeColour (ids::dispbackground);
    const auto ruler = editor->getSchemeColour (ids::dispruler);
    auto axis = linearAxis (0.0, 100.0, 0.0f, 100.0f);

    juce::Image image (juce::Image::ARGB, 100, 50, true);
    juce::Graphics g (image);
    display.drawGridLine (g, axis, 50.0f, "50", 0.0f, murl::GridLineStyle::lineFromTop, juce::Colours::red);
    ASSERT_EQ (display.gridLines.size(), 1u);
    // The line colour moves 60 % of the way to the background, which leaves lines fainter than
    // their labels.
    EXPECT_EQ (display.gridLines[0].colour, juce::Colours::red.interpolatedWith (background, 0.6f));
    ASSERT_EQ (display.gridLabels.size(), 1u);
    EXPECT_EQ (display.gridLabels[0].colour, juce::Colours::red) << "labels keep the given colour";

    display.gridLines.clear();
    display.gridLabels.clear();
    // Gives the strips a known colour to lie on. The explicit colour takes precedence over the
    // scheme's.
    display.setColour (murl::GraphDisplay::backgroundColourId, juce::Colours::white);

    // Captures the display by reference, so each call shows the edge flags as they are at that
    // moment. The image starts transparent, so a white pixel also proves that the background was
    // filled.
    const auto stripPixels = [&]
    {
        juce::Image strip (juce::Image::ARGB, 100, 50, true);
        juce::Graphics sg (strip);
        display.drawQueuedGridItems (sg);
        return strip;
    };

    const auto plain = stripPixels();
    // One point in the middle of each of the four edges.
    for (const auto& p : { juce::Point<int> (50, 0), juce::Point<int> (0, 25), juce::Point<int> (99, 25), juce::Point<int> (50, 49) })
        EXPECT_EQ (plain.getPixelAt (p.x, p.y), juce::Colours::white) << "no strip without edge flags";

    display.edgeTop = true;
    const auto top = stripPixels();
    const auto stripColour = ruler.withAlpha ((juce::uint8) 26);
    // The strip covers half of the first pixel row, so its alpha of 26 out of 255 takes effect at
    // half strength over the white.
    const auto halfCovered = juce::Colours::white.overlaidWith (stripColour.withMultipliedAlpha (0.5f));
    EXPECT_TRUE (coloursMatch (top.getPixelAt (50, 0), halfCovered, 2)) << top.getPixelAt (50, 0).toString();
    EXPECT_EQ (top.getPixelAt (50, 1), juce::Colours::white);
    // The other edges have no flag set and stay plain, as does the row below the strip.
    EXPECT_EQ (top.getPixelAt (0, 25), juce::Colours::white);
    EXPECT_EQ (top.getPixelAt (50, 49), juce::Colours::white);
}

/** Records the wheel movements that reach it. */
struct WheelTarget : juce::Component
{
    // Overridden without calling the base, which would pass the movement on to the parent
    // component.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
    {
        ++movements;
        lastDeltaX = wheel.deltaX;
    }

    int movements = 0;
    float lastDeltaX = 0.0f;
};

TEST (GraphDisplayTest, WheelGoesToTheRangeBarOfItsMainDirection)
{
    // The parent is a target too, so a movement that the display lets through to it would be
    // counted.
    WheelTarget parent, horizontal, vertical;
    murl::GraphDisplay display;
    parent.addAndMakeVisible (display);
    display.setRangeSliders (&horizontal, &vertical);

    struct Case { float deltaX, deltaY; bool toHorizontal; };
    // The horizontal bar gets the movement when the horizontal part is larger in size, whatever
    // the signs: -0.6 beats 0.5. Equal parts, as in the last two cases, go to the vertical bar.
    const Case cases[] = { { 0.3f, -0.5f, false }, { -0.6f, 0.5f, true }, { 0.5f, 0.5f, false }, { 0.5f, -0.5f, false } };

    for (const auto& c : cases)
    {
        // The targets keep counting over all cases, so each case compares with the counts before
        // it.
        const int beforeH = horizontal.movements, beforeV = vertical.movements;
        auto details = wheelDetails (c.deltaY);
        details.deltaX = c.deltaX;
        display.mouseWheelMove (makeMouseEvent (display, { 10.0f, 10.0f }), details);
        EXPECT_EQ (horizontal.movements - beforeH, c.toHorizontal ? 1 : 0) << c.deltaX << ", " << c.deltaY;
        EXPECT_EQ (vertical.movements - beforeV, c.toHorizontal ? 0 : 1) << c.deltaX << ", " << c.deltaY;
    }

    {
        // A deleted bar is noticed; the movement is dropped, not passed up.
        auto gone = std::make_unique<WheelTarget>();
        // The missing vertical bar covers a second situation: the first movement below is aimed at
        // the deleted bar, the other at a direction that has none.
        display.setRangeSliders (gone.get(), nullptr);
        gone.reset();
        auto details = wheelDetails (0.0f);
        details.deltaX = 1.0f;
        display.mouseWheelMove (makeMouseEvent (display, { 10.0f, 10.0f }), details);
        display.mouseWheelMove (makeMouseEvent (display, { 10.0f, 10.0f }), wheelDetails (1.0f));
        EXPECT_EQ (parent.movements, 0);
    }
}
} // namespace
