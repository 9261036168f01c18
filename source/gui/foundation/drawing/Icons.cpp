/*
 * Builds vector icons by laying out centre lines and solid shapes in local coordinates, turning
 * the lines into filled outlines and wrapping the finished path in a drawable. The drawable has no
 * stroke, so a line has to become an outline before that last step, either through a pen stroke or
 * as a thin rectangle. Corners are rounded before pieces with other corner radii are merged in.
 * The sound-group mode icons pass through one extra step that evens out their bounds. No state is
 * kept between calls.
 */
#include "Icons.h"

#include "DrawingHelpers.h"

namespace murl
{
namespace
{
    // The fill alone makes the icon visible, so an open centre line passed here would be filled as
    // an area instead of being drawn as a line.
    std::unique_ptr<juce::DrawablePath> makeIcon (const juce::Path& path, const juce::Colour& colour)
    {
        auto icon = std::make_unique<juce::DrawablePath>();
        icon->setPath (path);
        icon->setFill (colour);
        icon->setStrokeThickness (0.0f);
        return icon;
    }

    /** The stroke outline of `source`, with arrowheads of `arrowWidth` x
        `arrowLength` at the end of every sub-path when they are not 0. */
    juce::Path stroked (const juce::Path& source, float thickness, juce::PathStrokeType::JointStyle joint,
                        juce::PathStrokeType::EndCapStyle cap, float accuracy = 1.0f,
                        float arrowWidth = 0.0f, float arrowLength = 0.0f)
    {
        const juce::PathStrokeType stroke (thickness, joint, cap);
        juce::Path result;

        // The arrow width alone decides between the two calls, so a length without a width gives a
        // plain stroke. The two zeros belong to the head at the start, which makes the drawing
        // direction of a sub-path decide where its arrow appears.
        if (arrowWidth > 0.0f)
            stroke.createStrokeWithArrowheads (result, source, 0.0f, 0.0f, arrowWidth, arrowLength, {}, accuracy);
        else
            stroke.createStrokedPath (result, source, {}, accuracy);

        return result;
    }

    juce::Path rounded (const juce::Path& path, float radius)   { return path.createPathWithRoundedCorners (radius); }

    // Each segment becomes a separate closed rectangle with square ends, so a later rounding pass
    // shapes the ends of each bar.
    juce::Path lines (std::initializer_list<juce::Line<float>> segments, float thickness)
    {
        juce::Path path;
        for (const auto& line : segments)
            path.addLineSegment (line, thickness);
        return path;
    }

    // The result stays open; callers that need a solid shape close it themselves. No points give
    // an empty path.
    juce::Path polyline (std::initializer_list<juce::Point<float>> points)
    {
        juce::Path path;
        for (auto it = points.begin(); it != points.end(); ++it)
            it == points.begin() ? path.startNewSubPath (*it) : path.lineTo (*it);
        return path;
    }

    // Works on its own copy, so the caller's path keeps its fill rule. Areas covered twice turn
    // into holes.
    juce::Path evenOdd (juce::Path path)
    {
        path.setUsingNonZeroWinding (false);
        return path;
    }

    /** The sound-group mode icons end with four dots at the shared corners so
        that they all have the same bounds. */
    std::unique_ptr<juce::DrawablePath> makeModeIcon (juce::Path path, const juce::Colour& colour)
    {
        // The dots are too small to see but count towards the bounds. The corners are an 18 x 12
        // box grown by half the 1.5 stroke, so 0 - 0.75 and 18 + 0.75. Artwork must stay inside
        // them, since dots can widen the bounds but not shrink them.
        for (const auto corner : { juce::Point<float> (-0.75f, -0.75f), { 18.75f, -0.75f }, { -0.75f, 12.75f }, { 18.75f, 12.75f } })
            path.addRectangle (corner.x, corner.y, 0.001f, 0.001f);

        return makeIcon (path, colour);
    }

    constexpr auto mitered = juce::PathStrokeType::mitered, curved = juce::PathStrokeType::curved,
                   beveled = juce::PathStrokeType::beveled;
    constexpr auto butt = juce::PathStrokeType::butt, roundedCap = juce::PathStrokeType::rounded;
} // namespace

//==============================================================================
std::unique_ptr<juce::DrawablePath> createMenuIcon (const juce::Colour& colour)
{
    juce::Path path;
    for (const auto y : { 3.0f, 8.5f, 14.0f })
        path.addRoundedRectangle (3.0f, y, 14.0f, 3.0f, 1.5f);

    return makeIcon (evenOdd (path), colour);
}

std::unique_ptr<juce::DrawablePath> createLockIcon (const juce::Colour& colour)
{
    juce::Path shackle;
    // Only the top corners are curved. The lower edge at y = 30 lies within the body, which spans
    // y = 20 to 50.
    shackle.addRoundedRectangle (10.0f, 5.0f, 20.0f, 25.0f, 10.0f, 10.0f, true, true, false, false);

    auto path = stroked (shackle, 6.0f, mitered, butt);
    path.addRoundedRectangle (0.0f, 20.0f, 40.0f, 30.0f, 3.0f);
    return makeIcon (path, colour);
}

std::unique_ptr<juce::DrawablePath> createCloseIcon (const juce::Colour& colour)
{
    return makeIcon (rounded (lines ({ { 0, 0, 20, 20 }, { 0, 20, 20, 0 } }, 4.0f), 1.5f), colour);
}

std::unique_ptr<juce::DrawablePath> createMinusIcon (const juce::Colour& colour)
{
    return makeIcon (rounded (lines ({ { 0, 10, 20, 10 } }, 4.0f), 1.5f), colour);
}

std::unique_ptr<juce::DrawablePath> createPlusMinusIcon (const juce::Colour& colour)
{
    return makeIcon (rounded (lines ({ { 0, 10, 20, 10 }, { 10, 20, 10, 0 }, { 0, 25, 20, 25 } }, 4.0f), 1.5f), colour);
}

std::unique_ptr<juce::DrawablePath> createAddToListIcon (const juce::Colour& colour)
{
    auto path = rounded (lines ({ { 0, 6, 12, 6 }, { 6, 12, 6, 0 } }, 2.5f), 1.0f);

    // The middle bar covers 4.5 to 7.5, so its centre lines up with the plus at y = 6. JUCE limits
    // the corner height to half the bar, 1.5.
    for (const auto y : { -1.0f, 4.5f, 10.0f })
        path.addRoundedRectangle (15.0f, y, 14.0f, 3.0f, 2.0f);

    return makeIcon (path, colour);
}

std::unique_ptr<juce::DrawablePath> createPlusIcon (const juce::Colour& colour)
{
    juce::Path path;
    path.addRoundedRectangle (0.0f, 5.0f, 13.0f, 3.0f, 1.0f);
    path.addRoundedRectangle (5.0f, 0.0f, 3.0f, 13.0f, 1.0f);
    return makeIcon (path, colour);
}

std::unique_ptr<juce::DrawablePath> createTriangleUpIcon (const juce::Colour& colour)
{
    // 4.330127 is half the height of the triangle (10 x 0.8660254 / 2), so the origin is the
    // middle of its height, not its centroid.
    auto path = polyline ({ { -5.0f, 4.330127f }, { 5.0f, 4.330127f }, { 0.0f, -4.330127f } });
    path.closeSubPath();
    return makeIcon (rounded (path, 1.0f), colour);
}

std::unique_ptr<juce::DrawablePath> createTriangleDownIcon (const juce::Colour& colour)
{
    auto path = polyline ({ { -5.0f, -4.330127f }, { 5.0f, -4.330127f }, { 0.0f, 4.330127f } });
    path.closeSubPath();
    return makeIcon (rounded (path, 1.0f), colour);
}

std::unique_ptr<juce::DrawablePath> createPowerIcon (const juce::Colour& colour)
{
    juce::Path arc;
    // Running clockwise from 45 to 315 degrees leaves a quarter open at the top, where the upright
    // bar stands.
    arc.addCentredArc (10.0f, 10.0f, 6.0f, 6.0f, 0.0f, pi / 4, 7 * pi / 4, true);

    auto path = stroked (arc, 2.0f, beveled, roundedCap);
    path.addPath (stroked (polyline ({ { 10, 3 }, { 10, 10 } }), 2.0f, beveled, roundedCap));
    return makeIcon (evenOdd (path), colour);
}

std::unique_ptr<juce::DrawablePath> createSpeakerIcon (const juce::Colour& colour)
{
    const auto wave = [] (float radius)
    {
        juce::Path arc;
        arc.addCentredArc (8.0f, 10.0f, radius, radius, 0.0f, pi / 4, 3 * pi / 4, true);
        return stroked (arc, 1.2f, beveled, roundedCap);
    };

    auto path = wave (7.2f);
    path.addPath (wave (4.8f));

    auto cone = polyline ({ { 10, 4.4f }, { 10, 15.6f }, { 6.8f, 12.4f }, { 3.6f, 12.4f }, { 3.6f, 7.6f }, { 6.8f, 7.6f } });
    cone.closeSubPath();
    // The cone is rounded before it joins the waves, whose rounded caps begin just right of its
    // edge at x = 10.
    path.addPath (rounded (cone, 0.4f));
    return makeIcon (evenOdd (path), colour);
}

std::unique_ptr<juce::DrawablePath> createUndoIcon (bool mirrored, const juce::Colour& colour)
{
    juce::Path arrow;
    arrow.startNewSubPath (15.0f, 28.0f);
    arrow.lineTo (20.0f, 28.0f);
    // Passing false joins the arc to the line already begun. It runs from the bottom (23, 28)
    // round the right side to the top (23, 12), so the path ends heading left.
    arrow.addCentredArc (23.0f, 20.0f, 8.0f, 8.0f, 0.0f, pi, 0.0f, false);
    arrow.lineTo (5.0f, 12.0f);

    arrow.applyTransform (juce::AffineTransform::rotation (-pi / 4, 20.0f, 20.0f));
    // Reflecting after the rotation, x to 40 - x, also reverses the tilt; in the other order the
    // two arrows would not be mirror images.
    if (mirrored)
        arrow.applyTransform (juce::AffineTransform (-1.0f, 0.0f, 40.0f, 0.0f, 1.0f, 0.0f));

    // The head length is 14 x 0.8660254, which makes the arrowhead equilateral.
    return makeIcon (stroked (arrow, 3.0f, mitered, roundedCap, 1.0f, 14.0f, 12.124355f), colour);
}

//==============================================================================
std::unique_ptr<juce::DrawablePath> createSequenceIcon (const juce::Colour& colour)
{
    juce::Path loop;
    loop.startNewSubPath (6.0f, 10.0f);
    loop.lineTo (4.0f, 10.0f);
    // The control points lie 2.20766 from the ends, about 0.552 of the radius 4, the usual cubic
    // approximation of a quarter circle.
    loop.cubicTo (1.7923398f, 10.0f, 0.0f, 8.20766f, 0.0f, 6.0f);
    loop.cubicTo (0.0f, 3.7923398f, 1.7923398f, 2.0f, 4.0f, 2.0f);
    loop.lineTo (10.0f, 2.0f);

    loop.startNewSubPath (12.0f, 2.0f);
    loop.lineTo (14.0f, 2.0f);
    loop.cubicTo (16.20766f, 2.0f, 18.0f, 3.7923398f, 18.0f, 6.0f);
    loop.cubicTo (18.0f, 8.20766f, 16.20766f, 10.0f, 14.0f, 10.0f);
    loop.lineTo (8.0f, 10.0f);

    return makeModeIcon (stroked (loop, 1.5f, curved, roundedCap, 2.0f, 5.0f, 5.0f), colour);
}

std::unique_ptr<juce::DrawablePath> createRandomNoRepeatIcon (const juce::Colour& colour)
{
    // This piece is stroked by itself because it must not get an arrowhead. It stops at (6, 4) and
    // its continuation starts at (10, 8), leaving a gap around (8, 6) where the rising line
    // crosses.
    auto path = stroked (polyline ({ { 0, 2 }, { 4, 2 }, { 6, 4 } }), 1.5f, curved, roundedCap, 2.0f);

    auto arrows = polyline ({ { 10, 8 }, { 12, 10 }, { 18, 10 } });
    arrows.addPath (polyline ({ { 0, 10 }, { 4, 10 }, { 12, 2 }, { 18, 2 } }));
    path.addPath (stroked (arrows, 1.5f, curved, roundedCap, 2.0f, 5.0f, 5.0f));
    return makeModeIcon (path, colour);
}

std::unique_ptr<juce::DrawablePath> createStackIcon (const juce::Colour& colour)
{
    auto arrows = polyline ({ { 0, 2.5f }, { 18, 2.5f } });
    arrows.addPath (polyline ({ { 0, 9.5f }, { 18, 9.5f } }));
    return makeModeIcon (stroked (arrows, 1.5f, curved, roundedCap, 2.0f, 5.0f, 5.0f), colour);
}

std::unique_ptr<juce::DrawablePath> createRandomIcon (const juce::Colour& colour)
{
    juce::Path die;
    die.addRoundedRectangle (3.0f, 0.0f, 12.0f, 12.0f, 2.0f);

    auto path = stroked (die, 1.5f, curved, roundedCap, 4.0f);
    // These are top-left corners: (7.5, 4.5) with size 3 puts the middle pip at (9, 6), the centre
    // of the die.
    for (const auto pip : { juce::Point<float> (7.5f, 4.5f), { 4.5f, 1.5f }, { 10.5f, 1.5f }, { 4.5f, 7.5f }, { 10.5f, 7.5f } })
        path.addEllipse (pip.x, pip.y, 3.0f, 3.0f);

    return makeModeIcon (path, colour);
}

//==============================================================================
juce::Path createGearPath()
{
    juce::Path teeth;
    const auto point = [] (float radius, float angle) { return juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle)); };

    for (int i = 0; i < 7; ++i)
    {
        // One tooth takes a seventh of a turn. Its four points go root, tip, tip, root, and the
        // line to the next tooth forms the valley, which spans the same angle as a tip, about
        // 0.327.
        const auto t = (float) i * 0.8975979f;
        i == 0 ? teeth.startNewSubPath (point (7.0f, t - 0.285486f)) : teeth.lineTo (point (7.0f, t - 0.285486f));
        teeth.lineTo (point (10.0f, t - 0.16331296f));
        teeth.lineTo (point (10.0f, t + 0.16331296f));
        teeth.lineTo (point (7.0f, t + 0.285486f));
    }
    teeth.closeSubPath();

    auto gear = rounded (teeth, 0.4f);
    // Added after the rounding; the even-odd rule makes it a hole whichever way it winds.
    gear.addEllipse (-4.0f, -4.0f, 8.0f, 8.0f);
    return evenOdd (gear);
}
} // namespace murl
