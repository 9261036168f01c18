/*
 * Checks fonts, ligatures, painted marks and path geometry. Painted results are rendered into
 * transparent images and judged by their touched area, by single pixels or by comparison with a
 * second image; geometry is judged from path points, bounds and containment without drawing. Where
 * text has to be measured finely, the graphics context is enlarged eight times and the pixel
 * positions are divided back into drawing units. Coordinates have y growing downwards, which
 * decides what clockwise, above and right of travel mean in the expected values.
 */
#include "gui/foundation/drawing/DrawingHelpers.h"
#include "gui/foundation/drawing/Fonts.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using drumvex3::test::paintedArea;
using drumvex3::test::sameImage;

/** Draws into a transparent ARGB image in opaque black. */
juce::Image draw (int size, const std::function<void (juce::Graphics&)>& paint)
{
    // The last argument clears the image, so a pixel with alpha above zero can only come from the
    // callback.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::black);
    paint (g);
    return image;
}



// Collects the points of start and line elements in path order. Curve ends are passed over and
// closing a path adds no point, so a closed square gives 4 vertices and a rounded one gives only
// its straight parts.
std::vector<juce::Point<float>> vertices (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
    return points;
}

// Compares the four edges and not the size, so the tolerance applies to each side separately.
void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance = 0.01f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR (actual.getRight(), expected.getRight(), tolerance);
    EXPECT_NEAR (actual.getBottom(), expected.getBottom(), tolerance);
}

TEST (Fonts, StandardFontsAskForTheProductFaceAndAreIndependentValues)
{
    struct Case { juce::Font font; float height; };
    for (const auto& c : { Case { murl::lunokaFont10(), 10.0f }, Case { murl::lunokaFont13(), 13.0f }, Case { murl::lunokaFont15(), 15.0f } })
    {
        EXPECT_EQ (c.font.getTypefaceName(), "Lunoka");
        EXPECT_EQ (c.font.getTypefaceStyle(), "Regular");
        EXPECT_EQ (c.font.getHeight(), c.height);
    }

    auto changed = murl::lunokaFont13();
    // The kerning is changed on a copy. The next call must still hand out a font with a kerning of
    // 0, or one caller's change would spread to all the others.
    changed.setExtraKerningFactor (0.03f);
    EXPECT_EQ (murl::lunokaFont13().getExtraKerningFactor(), 0.0f);
}

TEST (Fonts, LigaturesReplaceOnlyLowerCasePairs)
{
    const auto fi = juce::String::charToString ((juce::juce_wchar) 0xfb01);
    const auto fl = juce::String::charToString ((juce::juce_wchar) 0xfb02);

    struct Case { const char* text; juce::String expected; };
    // Matching is case-sensitive and works on pairs only: "ffi" keeps its first f and joins the
    // other two letters, and in "fifl" both neighbouring pairs are replaced.
    const Case cases[] = { { "find the flow", fi + "nd the " + fl + "ow" },
                           { "FIND Flow fIx", "FIND Flow fIx" },
                           { "fifl", fi + fl },
                           { "ffi", "f" + fi },
                           { "", "" } };

    for (const auto& c : cases)
        EXPECT_EQ (murl::withLigatures (c.text), c.expected) << c.text;
}

TEST (DrawingHelpers, HandleDotCoversItsSquare)
{
    struct Case { bool large, outlined; juce::Rectangle<int> painted; bool centreFilled; };
    // The rectangles count every touched pixel, even partly covered ones. The small dot with a
    // ring reaches from 6.625 to 13.375 and so touches pixels 6 to 13, the same 8 as the large
    // dot; the large one with a ring ends at 13.875 and still touches no more.
    const Case cases[] = { { true, false, { 6, 6, 8, 8 }, true },    // (6.5, 6.5) to (13.5, 13.5)
                           { false, false, { 7, 7, 6, 6 }, true },   // (7, 7) to (13, 13)
                           { true, true, { 6, 6, 8, 8 }, false },
                           { false, true, { 6, 6, 8, 8 }, false } }; // a 0.75 ring reaches 0.375 beyond

    for (const auto& c : cases)
    {
        const auto image = draw (20, [&] (juce::Graphics& g) { murl::drawHandleDot (g, { 10.0f, 10.0f }, c.large, c.outlined, juce::Colours::red); });
        EXPECT_EQ (paintedArea (image), c.painted) << c.large << c.outlined;
        // Full alpha is the sign of a filled centre; an outlined dot only has to be less than
        // opaque here.
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha() == 255, c.centreFilled) << c.large << c.outlined;
        if (c.centreFilled)
        {
            EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::red);
        }
    }
}

TEST (DrawingHelpers, NumberedCircleFillRingAndNumber)
{
    // The centre (20, 20) and the ring thickness 2 are fixed. The ring and the number take the
    // black set by draw(), and only the fill has a colour of its own.
    const auto circle = [] (float radius, const juce::String& number, juce::Colour fill)
    {
        return draw (40, [&] (juce::Graphics& g) { murl::drawNumberedCircle (g, { 20.0f, 20.0f }, radius, 2.0f, number, fill); });
    };

    // Transparent fill: only the ring (and the number) are drawn.
    const auto ringOnly = circle (10.0f, "", juce::Colours::transparentBlack);
    EXPECT_EQ (ringOnly.getPixelAt (20, 20).getAlpha(), 0);
    // With radius 10 and thickness 2 the ring spans y 9 to 11 at the top, so this pixel is covered
    // completely and not just blended.
    EXPECT_EQ (ringOnly.getPixelAt (20, 10).getAlpha(), 255) << "ring at the top";
    // The outer edge has radius 11, which gives 20 - 11 = 9 and a size of 22. The tolerance of one
    // pixel leaves room for soft edges.
    expectRect (paintedArea (ringOnly).toFloat(), { 9.0f, 9.0f, 22.0f, 22.0f }, 1.0f);

    const auto filled = circle (10.0f, "", juce::Colours::red);
    EXPECT_EQ (filled.getPixelAt (20, 20), juce::Colours::red);

    // The number is drawn in the current colour over the centre, not on small circles.
    EXPECT_FALSE (sameImage (circle (10.0f, "8", juce::Colours::transparentBlack), ringOnly));
    // Radius 2 gives the same image with and without a number, and radius 2.5 does not, so the
    // smallest radius that shows a number lies above 2 and is at most 2.5.
    EXPECT_TRUE (sameImage (circle (2.0f, "8", juce::Colours::transparentBlack), circle (2.0f, "", juce::Colours::transparentBlack)));
    EXPECT_FALSE (sameImage (circle (2.5f, "8", juce::Colours::transparentBlack), circle (2.5f, "", juce::Colours::transparentBlack)));
}

TEST (DrawingHelpers, NumbersStayInsideTheRingAtSmallSizes)
{
    // Drawn eight times larger; the number's pixels are those that differ from
    // the same circle without a number, and none may reach the ring.
    constexpr float scale = 8.0f, thickness = 1.0f;
    // Hides the function of the same name above. Scaling the context and not the arguments keeps
    // radius and thickness at their real values, so any size-dependent choice in the helper is the
    // one made at normal size.
    const auto draw = [] (float radius, const juce::String& number)
    {
        juce::Image image (juce::Image::ARGB, 320, 320, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::black);
        murl::drawNumberedCircle (g, { 20.0f, 20.0f }, radius, thickness, number, juce::Colours::transparentBlack);
        return image;
    };

    for (const auto radius : { 3.0f, 4.0f, 5.0f, 7.0f, 9.0f, 12.0f })
    {
        const auto ring = draw (radius, {});
        for (const auto* number : { "8", "12", "17" })
        {
            const auto image = draw (radius, number);
            float farthest = 0.0f;
            int numberPixels = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y) != ring.getPixelAt (x, y))
                    {
                        ++numberPixels;
                        // Distances run from the middle of the pixel, hence the 0.5, to the
                        // circle's centre at 20 * 8 = 160 pixels. Dividing by the scale makes them
                        // comparable with the radius.
                        farthest = std::max (farthest, juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom ({ 160.0f, 160.0f }) / scale);
                    }

            // Without this check a missing number would pass unnoticed, because farthest would
            // stay at 0 and satisfy the next line.
            EXPECT_GT (numberPixels, 0) << number << " in " << radius;
            // The ring is centred on the radius, so its inner edge is half a thickness further in:
            // for radius 3 the number has to end before 2.5.
            EXPECT_LT (farthest, radius - thickness / 2.0f) << number << " in " << radius;
        }
    }
}

TEST (DrawingHelpers, ArrowTrianglePointsItsApexAlongTheAngle)
{
    const juce::Point<float> c (10.0f, 10.0f);
    const auto pi = juce::MathConstants<float>::pi;

    // Apex `radius` along the angle (0 up, clockwise), the base corners across it.
    struct Case { float angle; juce::Point<float> apex; juce::Rectangle<float> bounds; };
    // With radius 7 and angle 0 the apex is at (10, 10 - 7) and the base runs through the centre
    // from (3, 10) to (17, 10), which makes the bounds 14 by 7. A quarter turn swaps width and
    // height.
    const Case cases[] = {
        { 0.0f, { 10, 3 }, { 3, 3, 14, 7 } },
        { 0.5f * pi, { 17, 10 }, { 10, 3, 7, 14 } },
        { pi, { 10, 17 }, { 3, 10, 14, 7 } },
    };

    for (const auto& c2 : cases)
    {
        juce::Path path;
        murl::addArrowTriangle (path, c, 7.0f, c2.angle);
        juce::Path::Iterator it (path);
        // The apex has to be the first point of the path. Without a first element the coordinates
        // read below would mean nothing, so the test stops here.
        ASSERT_TRUE (it.next());
        EXPECT_NEAR (it.x1, c2.apex.x, 1.0e-4f) << c2.angle;
        EXPECT_NEAR (it.y1, c2.apex.y, 1.0e-4f) << c2.angle;
        expectRect (path.getBounds(), c2.bounds, 1.0e-4f);
    }
}

TEST (DrawingHelpers, SomeNumbersAreNudgedToLookCentred)
{
    // Drawn eight times larger, the bounds of the painted number tell its centre to 1/8 px.
    constexpr float scale = 8.0f;
    // Returns the middle of the painted number in unscaled units, taken from its ink and not from
    // the font's own metrics.
    const auto numberCentre = [] (const juce::String& number)
    {
        juce::Image image (juce::Image::ARGB, 320, 320, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::black);
        murl::drawNumberedCircle (g, { 20.0f, 20.0f }, 12.0f, 0.5f, number, juce::Colours::transparentBlack);

        // Only the number: the ring is left out by looking inside it.
        juce::Rectangle<int> area;
        // The window covers 12.5 to 27.5 units. Its corners are 7.5 * sqrt (2) = 10.6 units from
        // the centre, and the ring begins at 12 - 0.25 = 11.75, so no ring pixel can get into the
        // area.
        for (int y = 100; y < 220; ++y)
            for (int x = 100; x < 220; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        return area.toFloat().getCentre() / scale;
    };

    struct Case { const char* number; juce::Point<float> nudge; };
    // Each nudge is the expected offset of the ink from the circle's centre: "7" should be centred
    // on (20.5, 20.25) and "4" on (19.5, 20), while "8" and "17" stay in the middle.
    const Case cases[] = { { "8", { 0, 0 } }, { "17", { 0, 0 } }, { "1", { -0.25f, 0 } }, { "5", { -0.25f, 0 } },
                           { "4", { -0.5f, 0 } }, { "7", { 0.5f, 0.25f } } };

    for (const auto& c : cases)
    {
        const auto centre = numberCentre (c.number);
        // The tolerance is smaller than the smallest nudge of 0.25, so leaving a nudge out shows
        // up as a failure.
        EXPECT_NEAR (centre.x, 20.0f + c.nudge.x, 0.15f) << c.number;
        EXPECT_NEAR (centre.y, 20.0f + c.nudge.y, 0.15f) << c.number;
    }
}

TEST (DrawingHelpers, HandlePathShapes)
{
    const juce::Point<float> c (50.0f, 50.0f);

    struct Case { float shape, angle, expansion; juce::Rectangle<float> bounds; juce::Point<float> anchor; };
    // The expansion moves every edge outwards by its full amount: the square grows from 5 to 5 + 2
    // * 1 = 7 and the circle's radius from 3 to 4. Shapes 2 and 2.5 both give the circle. For
    // these closed shapes the anchor is simply the centre that was passed in.
    const Case cases[] = {
        { 3.0f, 0.0f, 0.0f, { 47.5f, 47.5f, 5.0f, 5.0f }, c },      // square of side 5
        { 7.0f, 0.0f, 1.0f, { 46.5f, 46.5f, 7.0f, 7.0f }, c },      // shape limited to 3
        { 2.5f, 0.0f, 1.0f, { 46.0f, 46.0f, 8.0f, 8.0f }, c },      // circle of radius 4
        { 2.0f, 0.0f, 0.0f, { 47.0f, 47.0f, 6.0f, 6.0f }, c },
    };

    for (const auto& k : cases)
    {
        juce::Point<float> anchor;
        const auto path = murl::createHandlePath (c, k.shape, k.angle, k.expansion, anchor);
        expectRect (path.getBounds(), k.bounds);
        EXPECT_EQ (anchor, k.anchor) << k.shape;
        EXPECT_TRUE (path.isUsingNonZeroWinding());
    }

    // Shape 0, angle 0, no expansion: a chevron above the centre with its vertex 3.7 px up.
    juce::Point<float> anchor;
    const auto chevron = murl::createHandlePath (c, 0.0f, 0.0f, 0.0f, anchor);
    EXPECT_NEAR (anchor.x, 50.0f, 1e-4f);
    EXPECT_NEAR (anchor.y, 46.3f, 1e-4f);
    // The lowest point is 46.3 + 2.2 = 48.5, so the whole chevron stays above the centre at 50.
    EXPECT_NEAR (chevron.getBounds().getBottom(), 46.3f + 2.2f, 0.01f) << "outer corner: radius R + g below the vertex";
    EXPECT_LT (chevron.getBounds().getBottom(), 50.0f);
    EXPECT_NEAR (chevron.getBounds().getCentreX(), 50.0f, 0.01f) << "symmetric";
    // The probes are placed relative to the anchor. The bend is tested 1.7 below it, within the
    // 2.2 to the outer corner, and the arms 2.6 to each side and slightly higher up, since a
    // smaller y is higher.
    EXPECT_FALSE (chevron.contains (anchor)) << "the vertex is the inside corner";
    EXPECT_TRUE (chevron.contains (anchor + juce::Point<float> (0.0f, 1.7f))) << "the bend below it";
    EXPECT_TRUE (chevron.contains (anchor + juce::Point<float> (2.6f, -0.2f))) << "right arm";
    EXPECT_TRUE (chevron.contains (anchor + juce::Point<float> (-2.6f, -0.2f))) << "left arm";

    // The arm ends are flat without expansion and round with it.
    const auto elements = [] (const juce::Path& path)
    {
        int count = 0;
        for (juce::Path::Iterator it (path); it.next();)
            ++count;
        return count;
    };
    juce::Point<float> unused;
    // Round ends need curve elements where flat ends get by with straight lines, so counting
    // elements tells them apart without relying on exact coordinates.
    const auto roundEnds = murl::createHandlePath (c, 0.0f, 0.0f, 0.5f, unused);
    EXPECT_GT (elements (roundEnds), elements (chevron) + 4);

    // Turned by pi, the chevron lies below the centre.
    const auto down = murl::createHandlePath (c, 0.0f, juce::MathConstants<float>::pi, 0.0f, anchor);
    // The call above reuses anchor, so the checks on the first chevron have to come before it.
    // Half a turn takes the vertex to 50 + 3.7.
    EXPECT_NEAR (anchor.y, 53.7f, 1e-4f);
    EXPECT_GT (down.getBounds().getY(), 50.0f);
}

TEST (DrawingHelpers, SmoothRoundedRectangleCorners)
{
    juce::Path allCurved, noneCurved;
    murl::addSmoothRoundedRectangle (allCurved, 0, 0, 20, 10, 4, 4, true, true, true, true);
    murl::addSmoothRoundedRectangle (noneCurved, 0, 0, 20, 10, 4, 4, false, false, false, false);
    expectRect (allCurved.getBounds(), { 0, 0, 20, 10 });
    // Rounding leaves the bounds at the full 20 by 10, so it has to be detected by a point close
    // to the corner: 0.3 in from both sides is cut off by a curve and kept by a square corner.
    EXPECT_FALSE (allCurved.contains (0.3f, 0.3f));
    EXPECT_TRUE (noneCurved.contains (0.3f, 0.3f));
    // Four vertices mean that each square corner is a single point, with no leftover points from a
    // curve of zero size.
    EXPECT_EQ (vertices (noneCurved).size(), 4u);

    juce::Path topRightOnly;
    // The second flag belongs to the top right corner. The probes at the top left and bottom right
    // show that its neighbours stay square.
    murl::addSmoothRoundedRectangle (topRightOnly, 0, 0, 20, 10, 4, 4, false, true, false, false);
    EXPECT_TRUE (topRightOnly.contains (0.3f, 0.3f));
    EXPECT_FALSE (topRightOnly.contains (19.7f, 0.3f));
    EXPECT_TRUE (topRightOnly.contains (19.7f, 9.7f));

    // The ring is centred on the outline and leaves the inside empty.
    const auto ring = draw (40, [] (juce::Graphics& g) { murl::drawSmoothRoundedRectangle (g, { 10.0f, 10.0f, 20.0f, 20.0f }, 3.0f, 2.0f); });
    // Half the thickness of 2 lies outside the outline, so the area starts at 10 - 1 = 9 and
    // measures 20 + 2 = 22.
    EXPECT_EQ (paintedArea (ring), juce::Rectangle<int> (9, 9, 22, 22));
    EXPECT_EQ (ring.getPixelAt (20, 20).getAlpha(), 0);
    EXPECT_EQ (ring.getPixelAt (20, 10).getAlpha(), 255);
}

TEST (DrawingHelpers, ArrowIsAOnePixelBarBeyondBothEnds)
{
    // At y = 10.5 the line runs through the middle of pixel row 10, so a bar one pixel thick fills
    // that row and spills into no other. The line itself covers columns 5 to 14, and the painted
    // area also takes in columns 4 and 15.
    const auto bar = draw (20, [] (juce::Graphics& g) { murl::drawArrow (g, { 5.0f, 10.5f, 15.0f, 10.5f }); });
    EXPECT_EQ (paintedArea (bar), juce::Rectangle<int> (4, 10, 12, 1));
    EXPECT_EQ (bar.getPixelAt (10, 10).getAlpha(), 255);

    const auto sameBar = draw (20, [] (juce::Graphics& g) { murl::drawLineSegment (g, 5.0f, 10.5f, 15.0f, 10.5f); });
    EXPECT_TRUE (sameImage (bar, sameBar));

    struct Case { juce::Line<float> line; bool drawsSomething; };
    // The shortest line that is drawn lies above 0.05 and is at most 0.11 long. A line without
    // length has no direction along which a bar could be laid, so it must paint nothing.
    for (const auto& c : { Case { { 5, 5, 5.05f, 5 }, false }, Case { { 5, 5, 5, 5 }, false }, Case { { 5, 5, 5.11f, 5 }, true } })
        EXPECT_EQ (paintedArea (draw (20, [&] (juce::Graphics& g) { murl::drawArrow (g, c.line); })).isEmpty(), ! c.drawsSomething)
            << c.line.getLength();
}

TEST (DrawingHelpers, LineIntersectionCases)
{
    // The last value is the signed square of the distance from the end of the first line to the
    // intersection: 2 past the end gives 4, and 5 before it gives -25. Parallel lines have no
    // single intersection, so the point is half way between the end of the first and the start of
    // the second, such as (10, 0) and (0, 1) giving (5, 0.5). The result is true only if the point
    // lies on both lines.
    struct Case { const char* name; juce::Line<float> first, second; bool result; juce::Point<float> point; float beyond; };
    const Case cases[] = {
        { "crossing", { 0, 0, 10, 0 }, { 5, -5, 5, 5 }, true, { 5, 0 }, 0.0f },
        { "end meets start", { 0, 0, 1, 0 }, { 1, 0, 1, 1 }, true, { 1, 0 }, 0.0f },
        { "parallel", { 0, 0, 10, 0 }, { 0, 1, 10, 1 }, false, { 5, 0.5f }, 0.0f },
        { "collinear apart", { 0, 0, 1, 0 }, { 3, 0, 4, 0 }, false, { 2, 0 }, 0.0f },
        { "beyond the end", { 0, 0, 10, 0 }, { 12, -1, 12, 1 }, false, { 12, 0 }, 4.0f },
        { "before the end", { 0, 0, 10, 0 }, { 5, 1, 5, 2 }, false, { 5, 0 }, -25.0f },
    };

    for (const auto& c : cases)
    {
        juce::Point<float> point;
        // 99 is not expected in any case, so a path through the function that fails to set the
        // value is noticed.
        float beyond = 99.0f;
        EXPECT_EQ (murl::lineIntersection (c.first, c.second, point, beyond), c.result) << c.name;
        EXPECT_NEAR (point.x, c.point.x, 1e-4f) << c.name;
        EXPECT_NEAR (point.y, c.point.y, 1e-4f) << c.name;
        EXPECT_NEAR (beyond, c.beyond, 1e-4f) << c.name;
    }
}

TEST (DrawingHelpers, OffsetPathMovesRightOfTravel)
{
    const auto square = [] (std::initializer_list<juce::Point<float>> corners)
    {
        juce::Path path;
        // Iterators are used so that the first corner can be recognised, since it starts the
        // sub-path and the others extend it.
        for (auto it = corners.begin(); it != corners.end(); ++it)
            it == corners.begin() ? path.startNewSubPath (*it) : path.lineTo (*it);
        path.closeSubPath();
        return path;
    };
    const auto clockwise = square ({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });

    const auto inner = murl::createOffsetPath (clockwise);
    const auto points = vertices (inner);
    ASSERT_EQ (points.size(), 4u);
    // With y downwards, right of travel on a clockwise outline is inwards, by 0.375 by default.
    // The result begins at the corner between the first and second edges, (10 - 0.375, 0.375), and
    // not at the corner where the source began.
    EXPECT_NEAR (points[0].x, 9.625f, 1e-4f);
    EXPECT_NEAR (points[0].y, 0.375f, 1e-4f);
    expectRect (inner.getBounds(), { 0.375f, 0.375f, 9.25f, 9.25f }, 1e-4f);

    // Traced the other way round, the outline grows.
    const auto anticlockwise = square ({ { 0, 0 }, { 0, 10 }, { 10, 10 }, { 10, 0 } });
    // Here right of travel is outwards, so the size becomes 10 + 2 * 0.375 = 10.75.
    expectRect (murl::createOffsetPath (anticlockwise).getBounds(), { -0.375f, -0.375f, 10.75f, 10.75f }, 1e-4f);

    // The other call form gives the same outline.
    juce::Path output;
    murl::createOffsetPath (output, clockwise);
    EXPECT_EQ (vertices (output), points);

    juce::Path oneSegment, zeroLength;
    oneSegment.startNewSubPath (0, 0);
    oneSegment.lineTo (5, 5);
    zeroLength.startNewSubPath (3, 3);
    zeroLength.lineTo (3, 3);
    zeroLength.lineTo (3, 3);
    // One segment has no neighbour to form a corner with, and coinciding points give no direction
    // to offset from. Both must end in an empty path and not in points that are NaN.
    for (const auto* source : { &oneSegment, &zeroLength })
        EXPECT_TRUE (murl::createOffsetPath (*source).isEmpty());
    EXPECT_TRUE (murl::createOffsetPath (juce::Path()).isEmpty());
}
} // namespace
