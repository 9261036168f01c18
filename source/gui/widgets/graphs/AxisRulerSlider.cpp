/*
 * Turns the value range of an axis into ticks and labels in ruler pixels. forEachTick walks the
 * values, visibleMarks collects the ticks and drops what would collide, and paint draws the rest.
 * The axis and the reference component are read afresh on each pass and nothing is cached, so a
 * repaint is enough to show a changed axis.
 */
#include "AxisRulerSlider.h"

#include "GraphGrid.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"

#include <algorithm>
#include <cmath>

namespace murl
{
namespace
{
    /** More ticks than this have no room on any screen: such a range draws none
        rather than stall painting. */
    constexpr double maximumTickCount = 10000.0;
} // namespace

AxisRulerSlider::AxisRulerSlider()
{
    setSize (200, 20);
    addChildComponent (label);
    label.setVisible (false);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (lunokaFont13());
    label.setBorderSize ({ 0, 0, 0, 0 });
    label.setInterceptsMouseClicks (false, false);
}

AxisRulerSlider::~AxisRulerSlider() = default;

void AxisRulerSlider::resized()
{
    const auto captionHeight = juce::jmin (getHeight(), 16);
    label.setBounds (0, getHeight() - captionHeight, getWidth(), captionHeight);

    // Also laid out here, not only at paint: a mouse event can come first.
    layOutZones();
}

void AxisRulerSlider::layOutZones()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // A ruler 200 px high gets zones from 0 to 20, 20 to 180 and 180 to 200.
    bottomZone = { 0.0f, h - 20.0f, w, 20.0f };
    middleZone = { 0.0f, 20.0f, w, h - 40.0f };
    topZone = { 0.0f, 0.0f, w, 20.0f };
}

juce::Rectangle<float> AxisRulerSlider::tickLabelArea (float tickY) const
{
    constexpr float labelHeight = 12.0f;
    const auto end = (float) (label.isVisible() ? label.getY() : getHeight());
    // With the caption hidden and a height of 200, a tick at 195 would need room down to 207, so
    // its label goes above it, from 183 to 195.
    const auto top = tickY + labelHeight > end ? tickY - labelHeight : tickY;
    return { 0.5f, top, (float) getWidth() - 1.0f, labelHeight };
}

void AxisRulerSlider::forEachTick (const std::function<void (float, float, const juce::String&)>& tick) const
{
    if (axis == nullptr)
        return;

    const auto minimum = axis->minimum, maximum = axis->maximum;
    // Passes the value span of 22 px: a range of 80 over 400 px gives 4.4. The pixel length is
    // taken as positive because a vertical axis can run upwards, with its end above its start.
    const auto steps = rulerSteps (22.0 * (maximum - minimum) / std::abs ((double) (axis->pixelEnd - axis->pixelStart)));
    // The loop below would never end with an infinite maximum, so this test has to come before it.
    if (! (std::isfinite (minimum) && std::isfinite (maximum)) || (maximum - minimum) / steps.minor > maximumTickCount)
        return;

    const auto minorStepsPerMajor = steps.minorStepsPerMajor();
    const auto halfStep = steps.halfStep();
    // Axis pixels count from the reference component's origin; this is where that origin lies in
    // the ruler.
    const auto offset = referenceComponent != nullptr ? getLocalPoint (referenceComponent, juce::Point<float>()).y : 0.0f;

    int c = 0;
    // Starts on a major value below the range, so that c = 0 falls on majors from the first step.
    // With minor 1, major 5 and minimum 3 the walk starts at -5, meets c = 0 again at 0, and draws
    // from 3 on, with the next label at 5. The 0.0001 at both ends keeps a tick that summing
    // errors have pushed just outside.
    for (auto o = (std::floor (minimum / steps.major) - 1.0) * steps.major; o <= maximum + 0.0001; o += steps.minor, --c)
    {
        if (o <= minimum - 0.0001)
        {
            // Below the visible range: only keep the counter in phase.
            if (c == 0)
                c = minorStepsPerMajor;
            continue;
        }

        const auto y = axis->valueToPixel (o) + offset;

        if (c == 0)
        {
            // o is a running sum and can drift, so the label's value is set back on the minor
            // grid: 5.99999 with minor 1 becomes 6. The sign is taken off for this and restored
            // below.
            const auto rounded = (float) (std::round (std::abs (o) / steps.minor) * steps.minor);
            tick (y, 10.0f, tickLabel (std::copysign ((double) rounded, o), minimum < 0.0 && maximum > 0.0));
            c = minorStepsPerMajor;
        }
        else
        {
            tick (y, c == halfStep ? 6.0f : 3.0f, {});
        }
    }
}

std::vector<AxisRulerSlider::Mark> AxisRulerSlider::visibleMarks (const std::function<float (const juce::String&)>& textWidth) const
{
    std::vector<Mark> marks;
    forEachTick ([&] (float y, float length, const juce::String& text)
    {
        Mark mark { y, length, text, {} };
        if (text.isNotEmpty())
        {
            const auto area = tickLabelArea (y);
            // The text is drawn from the left of its area and cut at the area's width, so this box
            // covers the part in use, not the whole row.
            mark.textBox = area.withWidth (juce::jmin (textWidth (text), area.getWidth()));
            const auto meets = [&mark] (const juce::Rectangle<float>& free) { return free.intersects (mark.textBox); };
            // The tick now counts as one without a label: it no longer pushes other ticks away,
            // and it can itself be dropped below if it comes too near another label.
            if (std::any_of (labelFreeAreas.begin(), labelFreeAreas.end(), meets))
                mark = { y, length, {}, {} };
        }
        marks.push_back (mark);
    });

    // Ticks run in from the right edge: a short one beside a long label's text goes.
    const auto w = (float) getWidth();
    const auto nearText = [&marks, w] (const Mark& tick)
    {
        if (tick.label.isNotEmpty())
            return false;
        // A line has no height and would intersect nothing, so it is widened first. At w = 200, a
        // 3 px tick at y = 50 becomes the box from (196, 49) to (201, 51).
        const auto line = juce::Rectangle<float> (w - tick.length, tick.y, tick.length, 0.0f).expanded (labelClearance);
        return std::any_of (marks.begin(), marks.end(), [&line] (const Mark& labelled)
                            { return ! labelled.textBox.isEmpty() && labelled.textBox.intersects (line); });
    };
    marks.erase (std::remove_if (marks.begin(), marks.end(), nearText), marks.end());
    return marks;
}

void AxisRulerSlider::setLabelFreeAreas (std::vector<juce::Rectangle<float>> areas)
{
    if (areas == labelFreeAreas)
        return;

    labelFreeAreas = std::move (areas);
    repaint();
}

void AxisRulerSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto background = findSchemeColour (this, ids::dispbackground);

    if (label.isVisible())
    {
        label.setColour (juce::Label::textColourId, findSchemeColour (this, ids::textmain));
        const auto labelY = (float) label.getY();
        g.setColour (background);
        // Stops at the caption's top; the caption strip gets its own colour after the ticks.
        g.fillRect (juce::Rectangle<float> (0.0f, juce::jmin (labelY, 0.0f), w, juce::jmax (labelY, 0.0f)));
    }
    else
    {
        g.setColour (background);
        g.fillRect (0.0f, 0.0f, w, h);
    }

    if (axis == nullptr)
        return;

    const auto ruler = findSchemeColour (this, ids::dispruler);
    g.setColour (ruler);
    const auto font = lunokaFont10();
    g.setFont (font);

    // Labels are measured with the font that draws them, so the collision boxes match the text on
    // screen.
    for (const auto& mark : visibleMarks ([&font] (const juce::String& text) { return font.getStringWidthFloat (text); }))
    {
        g.drawLine (w - mark.length, mark.y, w, mark.y);
        if (mark.label.isNotEmpty())
            g.drawText (mark.label, tickLabelArea (mark.y), juce::Justification::left, true);
    }

    layOutZones();

    if (label.isVisible())
    {
        g.setColour (findSchemeColour (this, ids::backgroundtop));
        // Covers any tick that runs into the caption. The label is a child component, so its text
        // is painted after this and stays visible.
        g.fillRect (label.getBounds());
    }

    g.setColour (ruler);
    // Comes last so that it lies over the tick ends and the caption strip.
    g.drawLine (w, 0.0f, w, h);
}
} // namespace murl
