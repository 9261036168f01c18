/*
 * Builds and draws the small vector shapes of the graph views: handles, numbered circles, arrows,
 * rounded rings, vertical text and offset outlines. The functions keep no state between calls.
 * Those that build a path leave the painting to the caller, and the ring and bar functions paint
 * with the colour already set in the graphics context. The numbered circle is built on the ring,
 * the ring on the rounded rectangle path, and the offset outline on lineIntersection, whose signed
 * distance decides how a corner is joined.
 */
#include "DrawingHelpers.h"

#include "Fonts.h"

#include <cmath>
#include <vector>

namespace murl
{
namespace
{
    /** The unit vector at JUCE angle `a`: 0 up, clockwise on screen. */
    juce::Point<float> dir (float a) noexcept   { return { std::sin (a), -std::cos (a) }; }
} // namespace

//==============================================================================
void drawHandleDot (juce::Graphics& g, juce::Point<float> centre, bool large, bool outlined, juce::Colour colour)
{
    const auto side = large ? 7.0f : 6.0f;
    const juce::Rectangle<float> box (centre.x - side / 2, centre.y - side / 2, side, side);

    // The colour stays set in the context after the call.
    g.setColour (colour);

    // The outline is centred on the edge of the box, so an outlined dot reaches 0.375 pixels
    // further out than a filled one.
    if (outlined)
        g.drawEllipse (box, 0.75f);
    else
        g.fillEllipse (box);
}

void drawNumberedCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float lineThickness,
                         const juce::String& number, juce::Colour fill)
{
    const auto side = juce::jmax (2.0f * radius, 0.0f);
    const juce::Rectangle<float> box (centre.x - radius, centre.y - radius, side, side);

    if (fill.getAlpha() > 0)
    {
        // Restores the caller's colour at the end of the block; without it the ring and the number
        // would be painted in the fill colour and vanish into it.
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (fill);
        g.fillRoundedRectangle (box, radius);
    }

    drawSmoothRoundedRectangle (g, box, radius, lineThickness);

    // At this size a number has no room, so the ring stands alone.
    if (radius <= 2.0f)
        return;

    // Longer numbers get a smaller font: at radius 8 it is 12 high instead of 13.6. The 32 by 32
    // layout box is scratch space at the origin, as the outline is moved to the circle afterwards.
    const auto font = makeFont (number.length() > 1 ? 1.5f * radius : 1.7f * radius);
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, number, 0.0f, 0.0f, 32.0f, 32.0f, juce::Justification::left, 1);

    juce::Path outline;
    glyphs.createPath (outline);

    // Some digits look off-centre in their bounds; these nudges even them out.
    juce::Point<float> nudge;
    switch (number.getIntValue())
    {
        case 1: case 5: nudge = { -0.25f, 0.0f }; break;
        case 4:         nudge = { -0.5f, 0.0f }; break;
        case 7:         nudge = { 0.5f, 0.25f }; break;
        default:        break;
    }

    // The number stays inside the ring: a wider one (two digits in a small
    // circle) is made smaller until its bounds fit the ring's inner circle
    // with half a pixel to spare.
    const auto bounds = outline.getBounds();
    // Half the diagonal is the radius of the circle around the text bounds. Bounds of 6 by 8 give
    // 5; with radius 5 and thickness 1 the room is 4, so the number shrinks to 0.8. Without the
    // test for positive room, a very thick ring would produce a zero or mirrored scale.
    const auto halfDiagonal = 0.5f * std::hypot (bounds.getWidth(), bounds.getHeight());
    const auto room = radius - 0.5f * lineThickness - 0.5f;
    const auto shrink = halfDiagonal > room && room > 0.0f ? room / halfDiagonal : 1.0f;

    // The order matters: scaling works about the origin, so the outline is centred there first.
    // The nudge is added last and is therefore not shrunk.
    outline.applyTransform (juce::AffineTransform::translation (-bounds.getCentre())
                                .scaled (shrink)
                                .translated (centre + nudge));
    g.fillPath (outline);
}

//==============================================================================
juce::Path createHandlePath (juce::Point<float> c, float shape, float a, float e, juce::Point<float>& anchor)
{
    juce::Path path;
    anchor = c;
    // The shape value picks the form: from 3 a rounded square, from 2 a circle, and below 2 a
    // chevron whose proportions change with the value. The anchor stays at c for the first two and
    // is moved for the chevron.
    const auto s = juce::jlimit (0.0f, 3.0f, shape);

    if (s >= 3.0f)
    {
        // The square stays centred on c while e grows it: with e = 1 it starts 3.5 pixels before c
        // and is 7 wide, with corners of 1.5.
        const auto x0 = c.x - 3.5f - (e - 1.0f), y0 = c.y - 3.5f - (e - 1.0f);
        const auto side = juce::jmax (2.0f * e + 5.0f, 0.0f);
        const auto q = juce::jmin (side / 2.0f, e + 0.5f);
        // Distance of the curve's control points from the corner, which makes each corner close to
        // a quarter circle.
        const auto p = 0.45f * q;

        path.startNewSubPath (x0, y0 + q);
        path.cubicTo (x0, y0 + p, x0 + p, y0, x0 + q, y0);
        path.lineTo (x0 + side - q, y0);
        path.cubicTo (x0 + side - p, y0, x0 + side, y0 + p, x0 + side, y0 + q);
        path.lineTo (x0 + side, y0 + side - q);
        path.cubicTo (x0 + side, y0 + side - p, x0 + side - p, y0 + side, x0 + side - q, y0 + side);
        path.lineTo (x0 + q, y0 + side);
        path.cubicTo (x0 + p, y0 + side, x0, y0 + side - p, x0, y0 + side - q);
        path.closeSubPath();
    }
    else if (s >= 2.0f)
    {
        const auto r = e + 3.0f;
        path.addCentredArc (c.x, c.y, r, r, 0.0f, 0.0f, 2.0f * pi, true);
    }
    else
    {
        // t runs from 0 up to but not including 1. At shape 1 it is 0.5, so L is 7.25, g is 1.45
        // and R is 0.75 + e.
        const auto t = s / 2.0f;
        const auto L = juce::jmap (t, 8.5f, 6.0f);
        const auto g = 0.2f * L;
        const auto R = juce::jmap (t, 1.0f, 2.0f) / 2.0f + e;

        // The chevron is the outline of a thick line with half width R: two arms opening towards
        // angle a, joined by a bend of radius g around the anchor. The added 2 keeps the middle of
        // the bend 2 pixels from c whatever g is.
        anchor = c + dir (a) * (g + 2.0f);
        const auto P = anchor + dir (a + 0.75f * pi) * g;
        const auto Q = anchor + dir (a + 1.25f * pi) * g;

        if (e > 0.0f)
        {
            // A half circle closes the arm, running from its inner to its outer side. The path has
            // to start on the inner side because the outline comes back there at the end.
            const auto E1 = P + dir (a + 0.25f * pi) * (0.4f * L);
            path.addCentredArc (E1.x, E1.y, R, R, 0.0f, a - 0.25f * pi, a + 0.75f * pi, true);
        }
        else
        {
            // A flat end is pushed out by R, so the arm reaches as far as it would with a round
            // end.
            const auto F1 = P + dir (a + 0.25f * pi) * (0.4f * L + R);
            const juce::Point<float> w1 (std::cos (a + 0.25f * pi), std::sin (a + 0.25f * pi));
            path.startNewSubPath (F1 - w1 * R);
            path.lineTo (F1 + w1 * R);
        }

        // Outer edge of the bend. Continuing the subpath also draws the straight outer edge of the
        // first arm up to it.
        path.addCentredArc (anchor.x, anchor.y, R + g, R + g, 0.0f, a + 0.75f * pi, a + 1.25f * pi, false);

        if (e > 0.0f)
        {
            const auto E2 = Q + dir (a + 1.75f * pi) * (0.4f * L);
            path.addCentredArc (E2.x, E2.y, R, R, 0.0f, a + 1.25f * pi, a + 2.25f * pi, false);
        }
        else
        {
            const auto F2 = Q + dir (a + 1.75f * pi) * (0.4f * L + R);
            const juce::Point<float> w2 (std::cos (a + 1.75f * pi), std::sin (a + 1.75f * pi));
            // The second arm is walked from its outer to its inner side, the reverse of the first,
            // which keeps the outline in one direction.
            path.lineTo (F2 - w2 * R);
            path.lineTo (F2 + w2 * R);
        }

        // The inner edge of the bend would have radius g - R. When that is not positive a single
        // point replaces the arc: with g = 1.7 and R = 2.5 it lies 0.8 past the anchor.
        if (g <= R)
            path.lineTo (anchor + dir (a) * (R - g));
        else
            path.addCentredArc (anchor.x, anchor.y, g - R, g - R, 0.0f, a + 1.25f * pi, a + 0.75f * pi, false);

        path.closeSubPath();
    }

    path.setUsingNonZeroWinding (true);
    return path;
}

//==============================================================================
void addArrowTriangle (juce::Path& path, juce::Point<float> centre, float radius, float angle)
{
    // The tip and both base corners lie at the same distance from the centre, so the base runs
    // through the centre: radius 4 gives a triangle 4 high and 8 wide.
    path.startNewSubPath (centre + dir (angle) * radius);
    path.lineTo (centre + dir (angle + 0.5f * pi) * radius);
    path.lineTo (centre + dir (angle + 1.5f * pi) * radius);
    path.closeSubPath();
}

// The outline runs clockwise from the top left, so the bottom right corner comes before the bottom
// left although the flags are passed the other way round. The radii are used as given and must
// stay within half the width and height for the corners not to overlap.
void addSmoothRoundedRectangle (juce::Path& path, float x, float y, float width, float height,
                                float cw, float ch,
                                bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight)
{
    // 1 - 0.55191505: the cubic-Bezier circle constant measured from the corner.
    constexpr float k = 0.44808495f;
    const auto r = x + width, b = y + height;

    if (curveTopLeft)
    {
        path.startNewSubPath (x, y + ch);
        path.cubicTo (x, y + k * ch, x + k * cw, y, x + cw, y);
    }
    else
    {
        path.startNewSubPath (x, y);
    }

    if (curveTopRight)
    {
        path.lineTo (r - cw, y);
        path.cubicTo (r - k * cw, y, r, y + k * ch, r, y + ch);
    }
    else
    {
        path.lineTo (r, y);
    }

    if (curveBottomRight)
    {
        path.lineTo (r, b - ch);
        path.cubicTo (r, b - k * ch, r - k * cw, b, r - cw, b);
    }
    else
    {
        path.lineTo (r, b);
    }

    if (curveBottomLeft)
    {
        path.lineTo (x + cw, b);
        path.cubicTo (x + k * cw, b, x, b - k * ch, x, b - ch);
    }
    else
    {
        path.lineTo (x, b);
    }

    path.closeSubPath();
}

void drawSmoothRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float c, float t)
{
    const auto h2 = t / 2.0f;
    juce::Path ring;
    // The outer outline grows by half the thickness and the inner one shrinks by it, so the ring
    // is centred on the edge of the area: a 10 by 10 area with thickness 2 gives 12 and 8. The
    // radii change by the same amount, which keeps the ring evenly thick in the corners.
    addSmoothRoundedRectangle (ring, area.getX() - h2, area.getY() - h2,
                               juce::jmax (area.getWidth() + t, 0.0f), juce::jmax (area.getHeight() + t, 0.0f),
                               c + h2, c + h2, true, true, true, true);
    addSmoothRoundedRectangle (ring, area.getX() + h2, area.getY() + h2,
                               juce::jmax (area.getWidth() - t, 0.0f), juce::jmax (area.getHeight() - t, 0.0f),
                               c - h2, c - h2, true, true, true, true);
    // Both outlines run clockwise, so non-zero winding would fill the middle as well; the even-odd
    // rule leaves it open.
    ring.setUsingNonZeroWinding (false);
    g.fillPath (ring);
}

//==============================================================================
void drawArrow (juce::Graphics& g, juce::Line<float> line)
{
    const auto s = line.getStart(), e = line.getEnd();
    const auto d = e - s;
    const auto lengthSquared = d.x * d.x + d.y * d.y;

    // Lines shorter than 0.1 draw nothing, which also keeps the division below away from zero.
    if (lengthSquared < 0.01f)
        return;

    const auto u = d / std::sqrt (lengthSquared);
    const juce::Point<float> n (-u.y, u.x);

    juce::Path bar;
    // Outlines a bar 1 pixel wide with bevelled ends and no arrow head. From (0, 0) to (10, 0) it
    // has its full width from -1/6 to 10 1/6 and narrows to a third of a pixel at -0.5 and 10.5.
    bar.startNewSubPath (s + n / 2 - u / 6);
    bar.lineTo (s - u / 2 + n / 6);
    bar.lineTo (s - u / 2 - n / 6);
    bar.lineTo (s - n / 2 - u / 6);
    bar.lineTo (e - n / 2 + u / 6);
    bar.lineTo (e + u / 2 - n / 6);
    bar.lineTo (e + u / 2 + n / 6);
    bar.lineTo (e + n / 2 + u / 6);
    bar.closeSubPath();
    g.fillPath (bar);
}

void drawLineSegment (juce::Graphics& g, float x0, float y0, float x1, float y1)
{
    drawArrow (g, { x0, y0, x1, y1 });
}

juce::Path createVerticalTextPath (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    juce::Path path;
    glyphs.createPath (path);
    // Maps (x, y) to (-y, x), a clockwise quarter turn, so the text reads downwards.
    path.applyTransform (juce::AffineTransform (0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f));
    // Centring uses the bounds of the turned outline, so it has to follow the turn. Nothing is
    // scaled to fit the area.
    path.applyTransform (juce::AffineTransform::translation (area.getCentre() - path.getBounds().getCentre()));
    return path;
}

//==============================================================================
bool lineIntersection (juce::Line<float> first, juce::Line<float> second,
                       juce::Point<float>& intersection, float& distanceBeyondEndSquared)
{
    const auto x1 = first.getStartX(), y1 = first.getStartY(), x2 = first.getEndX(), y2 = first.getEndY();
    const auto x3 = second.getStartX(), y3 = second.getStartY(), x4 = second.getEndX(), y4 = second.getEndY();

    // Lines that already share this point are settled exactly, before rounding or a zero divisor
    // can interfere.
    if (first.getEnd() == second.getStart())
    {
        intersection = first.getEnd();
        distanceBeyondEndSquared = 0.0f;
        return true;
    }

    const auto dx1 = x2 - x1, dy1 = y2 - y1, dx2 = x4 - x3, dy2 = y4 - y3;
    const auto divisor = dx1 * dy2 - dx2 * dy1;

    // Zero for parallel lines and for a line without length. The midpoint of the gap stands in for
    // the crossing, and the zero distance lets createOffsetPath use it as a corner.
    if (divisor == 0.0f)
    {
        intersection = { (x2 + x3) / 2.0f, (y2 + y3) / 2.0f };
        distanceBeyondEndSquared = 0.0f;
        return false;
    }

    // along1 and along2 are the crossing's positions as fractions of each line. For (0, 0)-(10, 0)
    // and (5, -5)-(5, 5) the divisor is 100 and both are 0.5, giving (5, 0).
    const auto along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;
    intersection = { x1 + along1 * dx1, y1 + along1 * dy1 };
    const auto along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;

    if (along1 >= 0.0f && along1 <= 1.0f && along2 >= 0.0f && along2 <= 1.0f)
    {
        distanceBeyondEndSquared = 0.0f;
        return true;
    }

    // Measured from the end of the first line, with a negative sign when the crossing lies before
    // that end. With length 10, a fraction of 1.2 gives 4 and 0.8 gives -4.
    distanceBeyondEndSquared = (along1 - 1.0f) * (along1 - 1.0f) * (dx1 * dx1 + dy1 * dy1);
    if (along1 < 1.0f)
        distanceBeyondEndSquared = -distanceBeyondEndSquared;

    return false;
}

juce::Path createOffsetPath (const juce::Path& source)
{
    constexpr float offset = 0.375f;
    std::vector<juce::Point<float>> points, offsets;

    // Curves become short straight segments. Those of all subpaths go into one list, so the source
    // is treated as a single closed outline.
    for (juce::PathFlatteningIterator it (source, {}, 0.36f); it.next();)
    {
        const juce::Point<float> start (it.x1, it.y1), end (it.x2, it.y2);

        // A segment without length has no direction and would divide by zero below.
        if (start == end)
            continue;

        const auto d = end - start;
        points.push_back (start);
        // The shift goes to the right of the direction of travel, so an outline that runs
        // clockwise on screen shrinks by 0.375 and an anticlockwise one grows.
        offsets.push_back (juce::Point<float> (-d.y, d.x) * (offset / start.getDistanceFrom (end)));
    }

    juce::Path result;
    const auto n = points.size();

    if (n < 2)
        return result;

    // Corner i needs the points before and after it, so two points and one offset are repeated to
    // let the loop reach the closing corner without index wrapping.
    points.push_back (points[0]);
    points.push_back (points[1]);
    offsets.push_back (offsets[0]);

    const auto add = [&result] (juce::Point<float> p, bool first)
    {
        if (first)
            result.startNewSubPath (p);
        else
            result.lineTo (p);
    };

    for (size_t i = 1; i <= n; ++i)
    {
        // Segments i - 1 and i, each moved sideways by its own offset; how they meet decides the
        // new corner at points[i].
        const juce::Line<float> a (points[i - 1] + offsets[i - 1], points[i] + offsets[i - 1]);
        const juce::Line<float> b (points[i] + offsets[i], points[i + 1] + offsets[i]);
        juce::Point<float> crossing;
        float beyond = 0.0f;
        const auto firstCorner = i == 1;

        if (lineIntersection (a, b, crossing, beyond))
        {
            // The shifted segments cross, as on the inside of a bend, and both are trimmed to the
            // crossing.
            add (crossing, firstCorner);
        }
        else if (beyond > offset * offset)
        {
            // A sharp outer corner: cut it instead of letting the mitre run away.
            add (a.getEnd() + (a.getEnd() - a.getStart()) * (offset / a.getLength()), firstCorner);
            // Together with the point before it this makes a bevel: each segment is lengthened by
            // the offset and the two ends are joined. It applies to turns of more than 90 degrees,
            // where the mitre would reach further than the offset.
            add (b.getStart() - (b.getEnd() - b.getStart()) * (offset / b.getLength()), false);
        }
        else if (beyond >= 0.0f)
        {
            // A gentler outer corner keeps its full mitre. Parallel neighbours come here as well,
            // with a distance of 0.
            add (crossing, firstCorner);
        }
        else
        {
            // The crossing lies before the end of the first segment but outside the second, which
            // happens when a segment is very short. Both ends are kept and joined directly.
            add (a.getEnd(), firstCorner);
            add (b.getStart(), false);
        }
    }

    result.closeSubPath();
    result.setUsingNonZeroWinding (true);
    return result;
}

void createOffsetPath (juce::Path& output, const juce::Path& source)
{
    // The result is complete before it is assigned, so output and source may be the same path.
    output = createOffsetPath (source);
}
} // namespace murl
