/*
 * Draws a rotary knob and turns mouse and wheel input into changes of the slider's 0..1 value.
 * Mouse-down starts the relative drag, each move advances it and mouse-up ends it. Painting maps
 * normalised positions to angles through angleOf(), so ticks, value arc and handle line up. Range,
 * texts and ticks are protected state or a virtual call, which a derived class fills in; without a
 * bound range the arc origin stays put.
 */
#include "kvKnob.h"

#include "ControlGestures.h"
#include "PropertyBinding.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "state/Identifiers.h"

#include <cmath>

namespace murl
{
kvKnob::kvKnob (const juce::String& name) : juce::Slider (name), title (name)
{
    prepareNormalisedSlider (*this);
    prepareValueLabel (valueLabel);
    valueLabel.addListener (this);
    addAndMakeVisible (valueLabel);

    // This calls resized() at once, so the label has to be prepared and added before it.
    setSize (600, 400);
}

kvKnob::~kvKnob()
{
    valueLabel.removeListener (this);
}

void kvKnob::setArcOrigin (float value)
{
    auto* range = getBoundRange();

    if (range == nullptr)
        return;

    const auto bounds = range->getBounds();

    // The ends may come in either order, hence min and max. A value outside them leaves the
    // current origin in place.
    if (value < std::min (bounds.minimum, bounds.maximum) || value > std::max (bounds.minimum, bounds.maximum))
        return;

    arcOrigin = range->convertTo0to1 (value);
    repaint();
}

void kvKnob::setArcOriginFromRange (const ParameterRange& other)
{
    const auto bounds = other.getBounds();
    const auto spansZero = bounds.minimum < 0.0f && bounds.maximum > 0.0f
                        && std::abs (bounds.maximum - bounds.minimum) > 0.0001f;
    // The result is still checked against the bound range, not `other`: -24..24 asks for 0, while
    // 20..200 asks for 20, which is ignored if the bound range starts at 50.
    setArcOrigin (spansZero ? 0.0f : bounds.minimum);
}

void kvKnob::setShowMixedValues (bool mixed)
{
    if (mixed == showMixedValues)
        return;

    showMixedValues = mixed;
    // valueText keeps the real text while "..." is shown, so it can be put back. No notification
    // is sent, as the label's listener would take the change for typed input.
    valueLabel.setText (mixed ? juce::String ("...") : valueText, juce::dontSendNotification);
    repaint();
}

//==============================================================================
juce::Point<float> kvKnob::getArcCentre() const
{
    return { (float) getWidth() / 2.0f, title.isNotEmpty() ? 29.0f : 20.0f };
}

float kvKnob::angleOf (double normalised) noexcept
{
    constexpr auto halfTurn = juce::MathConstants<double>::pi;
    // The sweep is 4/3 pi, or 240 degrees, centred on straight up: 0 gives -120 degrees, 0.5 gives
    // 0 and 1 gives +120.
    return (float) (normalised * 4.0 * halfTurn / 3.0 - 2.0 * halfTurn / 3.0);
}

void kvKnob::setHovering (bool shouldHover)
{
    // Mouse moves arrive in quick succession, so a repaint is asked for only when the state flips.
    if (hovering != shouldHover)
    {
        hovering = shouldHover;
        repaint();
    }
}

void kvKnob::mouseMove (const juce::MouseEvent&)    { setHovering (true); }
void kvKnob::mouseEnter (const juce::MouseEvent&)   { setHovering (true); }
void kvKnob::mouseExit (const juce::MouseEvent&)    { setHovering (false); }

void kvKnob::mouseDown (const juce::MouseEvent& e)
{
    drag.begin (e, getValue());
}

void kvKnob::mouseDrag (const juce::MouseEvent& e)
{
    // A derived mouseDown() may consume the click without calling the one here, as kvKnobVT does
    // for return-to-default. No drag has begun then, and the moves that follow must not change the
    // value.
    if (! isEnabled() || ! drag.dragging)
        return;

    setHovering (true);
    drag.step (*this, e);
}

void kvKnob::mouseUp (const juce::MouseEvent&)
{
    drag.dragging = false;
}

void kvKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    applyWheelStep (*this, e, wheel, lastWheelTime, WheelAxis::vertical, true);
}

double kvKnob::snapValue (double attemptedValue, DragMode)
{
    // Ticks are kept as normalised positions, the same unit as the slider's value, so no
    // conversion is needed.
    return snapToTicks (ticks, attemptedValue);
}

//==============================================================================
void kvKnob::paint (juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto textColour = findSchemeColour (this, ids::textmain).withAlpha ((juce::uint8) (enabled ? 255 : 128));
    // Children are painted after their parent, so the label shows this colour in the same pass.
    valueLabel.setColour (juce::Label::textColourId, textColour);

    const auto centre = getArcCentre();
    const auto pointAt = [centre] (float angle, float radius)
    {
        // Angles run clockwise from up while y grows downwards, so x takes the sine and y the
        // negated cosine: 90 degrees lands to the right of the centre.
        return juce::Point<float> (centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle));
    };

    const auto background = findSchemeColour (this, ids::backgroundbottom);
    g.setColour (background);

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, angleOf (0.0), angleOf (1.0), true);
    g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    for (const auto& tick : ticks)
    {
        if (! isDrawnTick (tick))
            continue;

        const auto angle = angleOf (tick.value);
        // The background arc is 2 px wide around radius 13.5, covering 12.5 to 14.5. Ticks start
        // at its inner edge and stick out beyond the outer one, level 0 furthest.
        const auto outer = tick.level == 0 ? 17.1f : 16.5f;
        g.drawLine ({ pointAt (angle, 12.5f), pointAt (angle, outer) }, tick.level == 0 ? 1.25f : 0.75f);
    }

    const auto valueAngle = angleOf (getValue());

    if (! showMixedValues)
    {
        const auto originAngle = angleOf (arcOrigin);
        juce::Path valueArc;
        // Ordered angles let the value lie on either side of the origin: with the origin at 0.5
        // and the value at 0.25, the arc runs from -60 degrees to 0.
        valueArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f,
                                std::min (originAngle, valueAngle), std::max (originAngle, valueAngle), true);
        g.setColour (findSchemeColour (this, enabled ? ids::selectionmain : ids::selectiondisabled));
        g.strokePath (valueArc, juce::PathStrokeType (2.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    }

    g.setColour (textColour);
    g.setFont (lunokaFont13());
    // The unit's box is centred at y 28 with a title and 19 without, 1 px above the arc centre in
    // both cases.
    const auto hasTitle = title.isNotEmpty();
    // A text wider than the knob ends in an ellipsis rather than losing glyphs at its edges.
    g.drawText (unitText, 0, hasTitle ? 9 : 0, getWidth(), 38, juce::Justification::centred, true);

    // A long title is narrowed a little before it would end in an ellipsis,
    // and keeps a pixel from each edge so that no glyph is cut there.
    if (hasTitle)
        g.drawFittedText (title, 1, 0, getWidth() - 2, std::min (getHeight(), 12), juce::Justification::centred, 1, 0.6f);

    if (enabled && ! showMixedValues)
    {
        const auto size = hovering ? 7.0f : 6.0f;
        g.setColour (findSchemeColour (this, ids::handle));
        g.fillEllipse (juce::Rectangle<float> (size, size).withCentre (pointAt (valueAngle, arcRadius)));
    }
}

void kvKnob::resized()
{
    juce::Slider::resized();
    placeValueLabel (valueLabel, *this);
}
} // namespace murl
