/*
 * Draws the selected sample layers over each other and turns marker drags into edits of their
 * trees. A drag arrives in handleMoved, which writes properties; the listener callbacks then place
 * the markers, set the axes and repaint. attachToMVT calls the same callbacks by hand to show the
 * state it finds. Painting also stores the pixels of the active range, which mouseDown later uses
 * for its hit test, so clicks are judged by what was last drawn.
 */
#include "SampleWaveformDisplay.h"

#include "gui/pages/common/LayerPropertyAccessors.h"
#include "SampleRangeEdits.h"
#include "gui/foundation/drawing/ColourAlpha.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/views/LabelLeftEllipses.h"
#include "state/Identifiers.h"

#include <cmath>

namespace ids = murl::ids;

namespace
{
/** The transient may lie this late (ms) before the detector can no longer
    make up for it: latency modes 2 and 3; none in the other modes. */
double transientLimitMs (int latencyMode)
{
    // With a limit of 0 any position after the start marker counts as late; attachToMVT hides the
    // transient markers in those modes.
    return latencyMode == 2 ? 20.0 : latencyMode == 3 ? 490.0 : 0.0;
}

bool showsTransient (int latencyMode)
{
    return latencyMode == 2 || latencyMode == 3;
}
} // namespace

SampleWaveformDisplay::SampleWaveformDisplay (murl::PluginEditor* editor) : murl::PluginComponent (editor)
{
    xAxis = &timeAxis;
    yAxis = &valueAxis;

    // A ValueTree listener also hears property changes in child nodes, so this one registration
    // covers the zoom in "params" and the view range below it. The registration belongs to this
    // ValueTree object, which is why it is kept as a member.
    samplerNode = getDataChild (ids::sampler);
    samplerNode.addListener (this);

    timeAxis.setPixelRange (0.0f, 600.0f);
    timeAxis.setRange (0.0, 1000.0);
    setValueAxesForZoom ((double) samplerNode.getChildWithName (ids::params)[ids::wvzoom]);

    struct MarkerSetup
    {
        Marker marker;
        int style;
        const char* text;
        double time, level;
    };

    // Created in this order: the later ones lie on top.
    const MarkerSetup setups[] = {
        { startLine, 3, "", 0.0, 0.8 },        { endLine, 3, "", 1000.0, 0.8 },
        { startMarker, 4, "S", 0.0, 1.0 },     { endMarker, 4, "E", 1000.0, 1.0 },
        { transientLine, 3, "", 1000.0, 0.8 }, { transientMarker, 19, "T", 1000.0, 1.0 },
    };

    for (const auto& setup : setups)
    {
        auto marker = std::make_unique<murl::GraphDragHandle> (&timeAxis, &valueAxis, setup.style);
        marker->text = setup.text;
        marker->xValue = setup.time;
        marker->yValue = setup.level;
        marker->listener = this;
        marker->movableY = false;
        marker->clampToAxes = false;
        if (setup.style == 3)
            marker->colour = getSchemeColour (ids::dispruler);
        addAndMakeVisible (*marker);
        // Stored by enum value, not by position in the table, because the stacking order differs
        // from the order of the enum.
        markers[(size_t) setup.marker] = std::move (marker);
    }

    // The end marker's box lies right of its line, left of it near the right end.
    markers[endMarker]->flagPointsLeft = false;
    markers[endMarker]->flagAutoFlip = true;

    // Setting the size calls resized(), which uses all the markers, so this has to come after they
    // are created.
    setSize (600, 400);
}

SampleWaveformDisplay::~SampleWaveformDisplay()
{
    layers.removeListener (this);
    samplerNode.removeListener (this);
}

// Gives the three value axes the same symmetric range: zoom 1 shows -1.05..1.05, zoom 4 shows
// -0.2625..0.2625.
void SampleWaveformDisplay::setValueAxesForZoom (double zoom)
{
    // Zooms below 1 draw as 1 (as the outline does), so the rulers never
    // disagree with the drawing nor get an infinite range.
    const auto top = 1.05 / std::max (1.0, zoom);
    // Should top come out as 0, the range still gets a width of 0.01, so that no axis has an empty
    // range.
    for (auto* axis : { &valueAxis, &upperChannelAxis, &lowerChannelAxis })
        axis->setRange (-top, top > -top ? top : -top + 0.01);
}

int SampleWaveformDisplay::readLatencyMode()
{
    return (int) getDataGrandchild (ids::trig, ids::params)[ids::latencymode];
}

float SampleWaveformDisplay::shadingAlphaFactor (int numLayers)
{
    // Two layers give (8 * 2 - 3) / (5 * 4) = 0.65 and three give 24 / 54, about 0.44. This falls
    // more slowly than 1 / n, so the shading stays stronger than an even split would make it. A
    // count of 0 is treated as 1, which avoids the division by zero.
    const auto n = (float) std::max (numLayers, 1);
    return ((n + 6.0f) * n - 3.0f) / ((n + 3.0f) * n * n);
}

//============================================================================== binding
void SampleWaveformDisplay::attachToMVT (const murl::MultiValueTree& newLayers)
{
    layers = newLayers;
    layers.addListener (this);

    viewRange = samplerNode.getChildWithName (ids::params).getChildWithName (ids::visrange);

    // Nothing has changed yet at this point; the call makes the time axis take over the range
    // already stored in the node.
    if (viewRange.isValid())
        valueTreePropertyChanged (viewRange, ids::min);

    auto first = layers.getTree (0);
    if (auto range = first.getChildWithName (ids::actrange); range.isValid())
        multiValueTreePropertyChanged (layers, range, ids::min);
    multiValueTreePropertyChanged (layers, first, ids::transpos);

    // The visibility is decided after the range callback above, because updateRangeHandles looks
    // only at the lengths and would show the end markers even for a sample that was not found.
    bool notFoundMixed = false, transientMixed = false, lengthsDiffer = false;
    const auto notFound = (bool) layers.getProperty (ids::samplenotfound, notFoundMixed);
    // Only the mixed flag is wanted here: layers with different transient positions have no single
    // place for the marker.
    layers.getProperty (ids::transpos, transientMixed);
    getCommonActiveLength (lengthsDiffer);

    const auto startShown = ! notFound && ! notFoundMixed;
    markers[startLine]->setVisible (startShown);
    markers[startMarker]->setVisible (startShown);
    markers[endLine]->setVisible (startShown && ! lengthsDiffer);
    markers[endMarker]->setVisible (startShown && ! lengthsDiffer);

    const auto transientShown = ! transientMixed && showsTransient (readLatencyMode());
    markers[transientLine]->setVisible (transientShown);
    markers[transientMarker]->setVisible (transientShown);

    multiValueTreePropertyChanged (layers, first, ids::transpos);
    repaint();
}

double SampleWaveformDisplay::getCommonActiveLength (bool& differs)
{
    differs = false;
    if (layers.size() == 0)
        return -1.0;

    // Lengths are compared in ms and without tolerance. Equal frame counts at different rates
    // therefore differ: 4410 frames last 100 ms at 44100 Hz but 91.875 ms at 48000 Hz.
    const auto first = murl::SampleLayerRef (layers.getTree (0)).getActiveRangeMs().getLength();
    for (int i = 1; i < layers.size(); ++i)
    {
        if (murl::SampleLayerRef (layers.getTree (i)).getActiveRangeMs().getLength() != first)
        {
            differs = true;
            break;
        }
    }
    return first;
}

void SampleWaveformDisplay::updateRangeHandles()
{
    bool differs = false;
    const auto length = (double) (float) getCommonActiveLength (differs);

    // The start markers sit at 0 because the time axis counts from each layer's own start. Moving
    // a start therefore changes the view range and the length, not the place of these markers in
    // ms.
    for (auto [marker, time, level] : { std::tuple { startLine, 0.0, 0.8 }, std::tuple { startMarker, 0.0, 1.0 },
                                        std::tuple { endLine, length, 0.8 }, std::tuple { endMarker, length, 1.0 } })
    {
        markers[(size_t) marker]->xValue = time;
        markers[(size_t) marker]->yValue = level;
        markers[(size_t) marker]->updatePosition();
    }

    markers[endLine]->setVisible (! differs);
    markers[endMarker]->setVisible (! differs);
    repaint();
}

void SampleWaveformDisplay::showTransientPosition (const juce::ValueTree& changedLayer)
{
    // When the layers disagree, the markers keep their last place.
    bool mixed = false;
    const auto position = (double) layers.getProperty (ids::transpos, mixed);
    if (! mixed)
    {
        markers[transientLine]->xValue = position;
        markers[transientMarker]->xValue = position;
        markers[transientLine]->updatePosition();
        markers[transientMarker]->updatePosition();
        repaint();
    }

    // Lateness is judged by the layer that changed, even when the layers are mixed. A position of
    // 25 ms is late in mode 2, whose limit is 20, but not in mode 3.
    const auto late = (double) changedLayer[ids::transpos] > transientLimitMs (readLatencyMode());
    const auto colour = getSchemeColour (late ? ids::invaliddata : ids::dispruler);
    if (markers[transientLine]->colour != colour)
    {
        markers[transientLine]->colour = colour;
        markers[transientLine]->repaint();
    }
}

void SampleWaveformDisplay::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    // ValueTrees compare equal when they share the same node, and two invalid ones are equal too,
    // hence the check for validity.
    if (node == viewRange && viewRange.isValid())
    {
        const auto min = (double) viewRange[ids::min], max = (double) viewRange[ids::max];
        // moveView writes "min" before "max", so this runs once with only half of the move done.
        // Shifting 0..1000 to 1500..2500 first gives min 1500 with max 1000; the axis then spans
        // 1500..1500.01 until "max" arrives.
        timeAxis.setRange (min, max > min ? max : min + 0.01);
        // The markers hold times, so their pixels must be worked out again whenever the time axis
        // changes.
        for (auto& marker : markers)
            marker->updatePosition();
        repaint();
    }
    else if (property == ids::wvzoom)
    {
        setValueAxesForZoom ((double) node[ids::wvzoom]);
        clearBackgroundCache();
        repaint();
    }
}

void SampleWaveformDisplay::multiValueTreePropertyChanged (murl::MultiValueTree&, juce::ValueTree& node,
                                                           const juce::Identifier& property)
{
    // Only changes to the range, the length or the transient can move a marker. Gain, fades and
    // phase alter nothing but the drawing, so a repaint is enough for them.
    if (node.hasType (ids::actrange) || property == ids::len)
        updateRangeHandles();
    else if (property == ids::transpos)
        showTransientPosition (node);
    else if (property == ids::gain || property == ids::fadeintime || property == ids::fadeouttime || property == ids::phaseinv)
        repaint();
}

//============================================================================== layout and drawing
void SampleWaveformDisplay::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Whole pixels, so that the two channel bands meet on a pixel edge even at odd heights.
    const auto half = (float) (getHeight() / 2);
    timeAxis.setPixelRange (0.0f, w);
    // The value axes run from the larger y to the smaller, which puts high values at the top. At
    // height 400 the upper channel covers 199..0 and the lower 400..200, leaving one pixel row
    // between them for the dividing line.
    valueAxis.setPixelRange (h, 0.0f);
    upperChannelAxis.setPixelRange (half - 1.0f, 0.0f);
    lowerChannelAxis.setPixelRange (h, half);

    for (auto [marker, height] : { std::pair { startLine, getHeight() }, std::pair { endLine, getHeight() },
                                   std::pair { transientLine, getHeight() - 11 } })
    {
        auto& line = *markers[(size_t) marker];
        // The transient line's height goes negative when the display is lower than 11 pixels, so
        // it is held at 0.
        line.setSize (8, std::max (height, 0));
        line.pinFixedAxis = true;
        line.pinnedPosition.y = 0.2f * h;
        line.updatePosition();
    }

    for (auto marker : { startMarker, endMarker })
    {
        markers[(size_t) marker]->setBounds (markers[(size_t) marker]->getX(), 0, 13, 13);
        markers[(size_t) marker]->updatePosition();
    }
    // This box sits at the bottom edge while the start and end boxes sit at the top, so they do
    // not cover each other when their times coincide.
    markers[transientMarker]->setBounds (0, getHeight() - 13, 13, 13);
    markers[transientMarker]->updatePosition();
}

void SampleWaveformDisplay::paint (juce::Graphics& g)
{
    g.fillAll (getSchemeColour (ids::dispbackground));

    const auto n = layers.size();
    for (int i = 0; i < n; ++i)
        paintLayer (g, layers.getTree (i), n);
}

void SampleWaveformDisplay::paintLayer (juce::Graphics& g, const juce::ValueTree& layer, int n)
{
    if (! layer.hasProperty (ids::storage))
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();

    if ((bool) layer[ids::samplenotfound])
    {
        // With several layers the sign would be drawn across the other waveforms, so a missing one
        // is just left out. mouseDown uses the same condition for its click.
        if (n == 1)
            paintMissingFileSign (g, getSampleFilePath (layer));
        return;
    }

    const murl::SampleLayerRef ref (layer);
    if (ref.getLength() == 0)
        return;

    const auto k = shadingAlphaFactor (n);
    const auto active = ref.getActiveRangeMs();
    const auto length = active.getLength();
    // Time 0 is the active start, so the active end lies at the active length. In a range of 100
    // ms, a fade-out of 3 ms starts at 97. The values are members because the start and end are
    // needed after painting; with several layers the last one drawn sets them.
    activeStartX = timeAxis.valueToPixel (0.0);
    activeEndX = timeAxis.valueToPixel (length);
    fadeInEndX = timeAxis.valueToPixel (getSampleFadeInTime (layer));
    fadeOutStartX = timeAxis.valueToPixel (length - getSampleFadeOutTime (layer));
    const auto x0 = activeStartX, x1 = activeEndX;

    // Shades what lies before the active start and after its end; the rectangles reach one pixel
    // beyond the display's sides.
    g.setColour (murl::timesAlpha (getSchemeColour (ids::waveformbackgroundinactive), k));
    if (x0 > 0.0f)
        g.fillRect (juce::Rectangle<float> (-1.0f, 0.0f, x0 + 1.0f, h));
    if (x1 < w)
        g.fillRect (juce::Rectangle<float> (x1, 0.0f, w - x1 + 1.0f, h));

    // Mono layers use the whole height, stereo layers one band per channel.
    const auto numChannels = std::clamp (getSampleNumChannels (layer), 1, 2);
    // The channel count is held within 1..2, so 0 is drawn as mono and more than two channels as
    // the first two.
    const auto axisOf = [&] (int channel) -> murl::DisplayAxisLinear&
    {
        return numChannels == 1 ? valueAxis : channel == 0 ? upperChannelAxis : lowerChannelAxis;
    };

    const auto rate = ref.getSamplerate();
    // Turns a pixel into a frame of the whole sample: the axis gives ms from the active start, to
    // which the start's own ms are added. At 44100 Hz, with the active start at 100 ms, a pixel at
    // 50 ms is frame 44.1 * 150 = 6615.
    const auto frameAt = [&] (float pixel) { return juce::roundToInt (rate * 0.001 * (active.getStart() + timeAxis.pixelToValue (pixel))); };
    const auto layerAlpha = 1.0f / (float) n;
    // The cast picks the withAlpha overload that takes 0..255 rather than 0..1. Three layers get
    // 85 each.
    const auto lineAlpha = (juce::uint8) (255 / n);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& axis = axisOf (c);
        const auto bandTop = axis.valueToPixel (axis.maximum);
        // Pixel y grows downwards while values grow upwards, so the band's top belongs to the axis
        // maximum.
        const auto bandHeight = std::abs (axis.valueToPixel (axis.minimum) - bandTop);
        const auto zeroY = axis.valueToPixel (0.0);

        g.setColour (juce::Colours::grey.withAlpha (lineAlpha));
        g.drawLine (0.0f, zeroY, w, zeroY, 0.75f);

        struct Segment
        {
            float from, to;
            bool isActive;
        };
        // The parts before, after and inside the active range, each cut to the display. With width
        // 600, x0 = -50 and x1 = 400 they are 0..-50, 400..600 and 0..400.
        const Segment segments[] = { { 0.0f, std::min (w, x0), false }, { std::max (x1, 0.0f), w, false },
                                     { std::max (x0, 0.0f), std::min (x1, w), true } };

        for (const auto& segment : segments)
        {
            // A part that lies wholly out of view comes out with zero or negative width and is
            // skipped here.
            if (segment.to - segment.from <= 0.0f)
                continue;

            const auto first = frameAt (segment.from);
            // Keeps the frame range from running backwards. The fades are applied to the active
            // part only.
            const auto last = std::max (first, frameAt (segment.to));
            const auto path = createWaveformPath (ref, getPluginEditor(), { first, last },
                                                  { segment.from, bandTop, segment.to - segment.from, bandHeight }, c, false,
                                                  segment.isActive);
            const auto colour = getSchemeColour (segment.isActive ? ids::waveformfill : ids::waveformfillinactive);
            g.setColour (murl::timesAlpha (colour, layerAlpha));
            g.fillPath (path);
        }

        if (c >= 1)
        {
            // Centres the line on a pixel row so that it stays sharp: a band top of 200 gives y =
            // 199.5, which fills exactly row 199.
            const auto y = std::floor (bandTop + 0.5f) - 0.5f;
            g.setColour (juce::Colours::darkgrey.withAlpha (lineAlpha));
            g.drawLine (0.0f, y, w, y, 1.0f);
        }
    }

    // The fades as triangles from the marker's line to the fade's end, top and bottom of each band.
    const auto fadeTriangles = [&] (float edge, float fadeEnd)
    {
        // Each slanted side runs from the zero line at the marker to the band's edge where the
        // fade ends, so the open space between the triangles widens as the level rises. For a
        // fade-out `fadeEnd` lies left of `edge`, and the same points give the mirrored shape.
        juce::Path triangles;
        for (int c = 0; c < numChannels; ++c)
        {
            auto& axis = axisOf (c);
            const auto top = axis.valueToPixel (axis.maximum), bottom = axis.valueToPixel (axis.minimum);
            const auto zero = axis.valueToPixel (0.0);
            triangles.addTriangle (edge, zero, edge, bottom, fadeEnd, bottom);
            triangles.addTriangle (edge, zero, edge, top, fadeEnd, top);
        }
        return triangles;
    };

    g.setColour (murl::timesAlpha (getSchemeColour (ids::waveformfadefill), k));
    // A fade narrower than one pixel is not drawn, and its end is set to the marker's pixel. With
    // x0 = 100, a fade ending at 100.4 is dropped. The fade-out below follows the same rule from
    // the other side.
    if (x0 + 1.0f > fadeInEndX)
        fadeInEndX = x0;
    else
        g.fillPath (fadeTriangles (x0, fadeInEndX));

    if (fadeOutStartX > x1 - 1.0f)
        fadeOutStartX = x1;
    else
        g.fillPath (fadeTriangles (x1, fadeOutStartX));
}

void SampleWaveformDisplay::paintMissingFileSign (juce::Graphics& g, const juce::String& path)
{
    const auto font = murl::lunokaFont15();
    // The height of 6 lines is the sum of the paragraphs' line counts below (2 + 1 + 1 + 2); the
    // two must change together, or the last paragraph is cut short.
    const auto lineHeight = (int) std::ceil (font.getHeight()) + 3;
    auto area = getLocalBounds().reduced (10, 0).withSizeKeepingCentre (getWidth() - 20, 6 * lineHeight);

    // The end of a long path (its folder and the file's name) tells most.
    const auto shownPath = path.isEmpty() ? juce::String ("(no path stored)")
                                          : murl::LabelLeftEllipses::elideFromLeft (path, font, (float) area.getWidth()).value_or (path);

    g.setColour (getSchemeColour (ids::invaliddata));
    g.setFont (font);
    struct Paragraph { juce::String text; int lines; };
    for (const auto& [text, lines] : { Paragraph { "The sample file is missing or cannot be read. It was looked for at:", 2 },
                                       Paragraph { shownPath, 1 },
                                       Paragraph { "", 1 },
                                       Paragraph { "Click here to load it again, or to find it if it was moved.", 2 } })
        g.drawFittedText (text, area.removeFromTop (lines * lineHeight), juce::Justification::centred, lines, 1.0f);
}

//============================================================================== mouse
void SampleWaveformDisplay::mouseDown (const juce::MouseEvent& event)
{
    auto* editor = getPluginEditor();

    // The stored pixels are the same for every pass, so a click between them sends one preview
    // event per layer, each naming that layer's storage index.
    for (int i = 0; i < layers.size(); ++i)
    {
        const auto layer = layers.getTree (i);

        if (layers.size() == 1 && (bool) layer[ids::samplenotfound])
        {
            if (onMissingSampleClicked != nullptr)
                onMissingSampleClicked (layer);
            return;
        }

        if (editor != nullptr && event.position.x >= activeStartX && event.position.x <= activeEndX)
            editor->postGuiEvent (juce::ValueTree (ids::slistpreview).setProperty (ids::storage, getSampleStorageIndex (layer), nullptr));
    }
}

void SampleWaveformDisplay::handleMoved (juce::Component* handle, juce::Point<double> newValues)
{
    const auto x = newValues.x;
    auto* undo = getUndoManager();

    // A marker's line and its box count as the same handle, so dragging either one makes the same
    // edit.
    if (handle == markers[startLine].get() || handle == markers[startMarker].get())
    {
        SampleRangeEdits::moveStarts (layers, viewRange, undo, [x] (const juce::ValueTree& layer)
        {
            const auto rate = murl::SampleLayerRef (layer).getSamplerate();
            // x is counted in ms from the layer's old start: start 1000 at 44100 Hz dragged to 10
            // ms becomes 1441. The lower limit of 0 is applied here because withStart does not
            // check for it; a start past the sample's end is pulled back there.
            return std::max (0, getSampleActiveRange (layer).getStart() + juce::roundToInt (rate * 0.001 * x));
        });
    }
    else if (handle == markers[endLine].get() || handle == markers[endMarker].get())
    {
        SampleRangeEdits::moveEnds (layers, viewRange, undo, [x] (const juce::ValueTree& layer)
        {
            const murl::SampleLayerRef ref (layer);
            // The end also counts from the active start: start 1000 and x = 100 ms at 44100 Hz
            // give frame 5410. A drag to before the sample's first frame gives a negative end,
            // which withEnd turns into the range 0..1.
            return std::min (ref.getLength(), getSampleActiveRange (layer).getStart() + (int) (ref.getSamplerate() * 0.001 * x));
        });
    }
    else if (handle == markers[transientLine].get() || handle == markers[transientMarker].get())
    {
        // Gives all layers the same position, even if theirs differed before. It may lie before
        // the start marker, but by no more than 100 ms.
        layers.setProperty (ids::transpos, std::max (x, -100.0), undo);
    }
}
