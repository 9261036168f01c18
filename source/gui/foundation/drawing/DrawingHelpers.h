#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murl
{
/** Pi as the drawing code's angles use it (radians, float). */
inline constexpr float pi = juce::MathConstants<float>::pi;

/** Small drawing helpers shared by the look-and-feel, the widgets and the
    graph displays. None keeps state; they draw in the graphics' current colour
    unless a colour is passed. Angles follow JUCE: 0 points up, clockwise on
    screen. Message thread (paint code). */

/** A circle of 7 px (large) or 6 px centred on `centre` in `colour` (which
    becomes the current colour): a 0.75 px ring when `outlined`, else filled. */
void drawHandleDot (juce::Graphics& g, juce::Point<float> centre, bool large, bool outlined, juce::Colour colour);

/** A disc of `radius` in `fill` (skipped when fully transparent), a ring of
    `lineThickness` in the current colour and, for radii above 2, `number`
    centred in it as glyph outlines in the current colour, made smaller where
    needed to stay inside the ring. */
void drawNumberedCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float lineThickness,
                         const juce::String& number, juce::Colour fill);

/** The outline of a graph handle around `centre`. `shape` (limited to 0..3):
    3 a rounded square of side 2 x expansion + 5, 2 up to 3 a circle of radius
    expansion + 3, below 2 a chevron opening towards `angle` (radians), thinner
    and longer towards 0. `anchor` receives the centre, or the chevron's vertex. */
juce::Path createHandlePath (juce::Point<float> centre, float shape, float angle, float expansion, juce::Point<float>& anchor);

/** Appends a closed triangle around `centre`: its apex `radius` away in the
    direction `angle` (radians), its other two corners `radius` away at right
    angles to it on either side. Graph handles draw their arrows with it. */
void addArrowTriangle (juce::Path& path, juce::Point<float> centre, float radius, float angle);

/** Appends a closed rectangle whose chosen corners are cubic curves of
    `cornerWidth` x `cornerHeight` (used unchanged, not limited to half the sides). */
void addSmoothRoundedRectangle (juce::Path& path, float x, float y, float width, float height,
                                float cornerWidth, float cornerHeight,
                                bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight);

/** Fills a ring `lineThickness` wide centred on the smooth rounded outline of
    `area` with corner `cornerSize`, in the current colour. */
void drawSmoothRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float lineThickness);

/** Fills a bar one pixel wide along `line`, half a pixel beyond both ends with
    the outer corners cut by 1/6 px, in the current colour; lines shorter than
    0.1 px draw nothing. */
void drawArrow (juce::Graphics& g, juce::Line<float> line);

/** drawArrow for the segment (x0, y0) to (x1, y1). */
void drawLineSegment (juce::Graphics& g, float x0, float y0, float x1, float y1);

/** The outline of `source` (flattened with tolerance 0.36 and taken as one
    closed loop of its segments' start points) moved 0.375 px to the right of
    the direction of travel (an outline drawn clockwise on screen moves in).
    Empty when the source has fewer than two non-empty segments. */
juce::Path createOffsetPath (const juce::Path& source);

/** createOffsetPath writing into `output`. */
void createOffsetPath (juce::Path& output, const juce::Path& source);

/** `text` in `font` on one line (never cut) as an outline turned a quarter
    clockwise, so that it reads from top to bottom with the tops of the letters
    facing right, centred on the centre of `area`. */
juce::Path createVerticalTextPath (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area);

/** Where the lines through `first` and `second` meet. True when they cross
    within both segments (or `first` ends where `second` starts). Parallel
    lines give the midpoint of first's end and second's start and false.
    `distanceBeyondEndSquared` is the squared distance of the crossing beyond
    first's end, negative when it lies before the end, 0 when true. */
bool lineIntersection (juce::Line<float> first, juce::Line<float> second,
                       juce::Point<float>& intersection, float& distanceBeyondEndSquared);
} // namespace murl
