/*
 * Lets the user edit one filter band by dragging handles or turning the wheel over them. Each
 * gesture is written to the band's properties, and updateHandles then reads these back and places
 * the handles, so the properties decide what is shown. The mask of the filter kind settles which
 * handles are created and which way the main one moves. The main handle is made in the
 * constructor, while the edge and poles handles come and go with setHandlesVisible.
 */
#include "FilterViewer.h"

#include "dsp/filters/FilterFactory.h"
#include "gui/foundation/drawing/ColourAlpha.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/graphs/GraphDisplay.h"
#include "processor/PluginProcessor.h"
#include "state/Identifiers.h"
#include "state/ranges/ParameterRangeCatalogue.h"

#include <algorithm>
#include <cmath>

namespace murl
{
namespace
{
using Channel = juce::uint8;

// `member` has to be the handle's own colour field, as the new colour is written through the
// reference. An equal colour asks for no repaint.
void setColourAndRepaint (juce::Component& handle, juce::Colour& member, juce::Colour newColour)
{
    if (member == newColour)
        return;
    member = newColour;
    handle.repaint();
}
} // namespace

FilterViewer::FilterViewer (FilterViewerHost& host)
    : display (&host)
{
    // The viewer lets the mouse through to what lies behind it; its child handles still receive
    // events.
    setInterceptsMouseClicks (false, true);

    mainHandle = std::make_unique<GraphDragHandle> (&host.getFrequencyAxis(), &host.getGainAxis(), 1);
    addAndMakeVisible (*mainHandle);
    mainHandle->toFront (false);
    mainHandle->listener = this;
    // Set even without a poles handle, because a wheel turn over the main handle can use the range
    // while the other handles are hidden.
    polesRange = &pr::poles;

    host.getDisplay().addAndMakeVisible (*this);
    toFront (false);
}

FilterViewer::~FilterViewer()
{
    // The handles hold this viewer as their listener, so they go first, while it is still whole.
    polesHandle.reset();
    bandwidthHighHandle.reset();
    bandwidthLowHandle.reset();
    mainHandle.reset();
}

unsigned FilterViewer::getKindMask()
{
    auto* factory = display->getFilterFactory();
    // A mask of 0 answers no to every feature test: no gain movement, no edges and no poles
    // handle.
    if (factory == nullptr || factory->getNumPrototypes() == 0)
        return 0;

    const auto position = factory->getPositionForType (readIntProperty (band[ids::type]));
    return factory->getPrototype (position).getTypeCode();
}

juce::Range<float> FilterViewer::getFrequencyLimits()
{
    // Inside an editor the processor decides the limits; elsewhere a standard range, built once on
    // first use, takes its place.
    if (auto* editor = display->getDisplay().findParentComponentOfClass<PluginEditor>())
    {
        const auto& range = editor->getPluginProcessor().getFrequencyRange();
        return { range.getMinimum(), range.getMaximum() };
    }

    static const ParameterRangeFrequency standardRange;
    return { standardRange.getMinimum(), standardRange.getMaximum() };
}

juce::Colour FilterViewer::schemeColour (const juce::Identifier& id)
{
    return findSchemeColour (&display->getDisplay(), id);
}

bool FilterViewer::isFilterEnabled()
{
    return static_cast<bool> (band[ids::enabled].getValue());
}

void FilterViewer::placePolesHandle()
{
    // Reads the main handle's position, so updatePosition must have run on that handle first, and
    // a poles handle must exist.
    const auto centre = mainHandle->rawPosition;
    polesHandle->centre = centre;
    // Whole pixels are needed here: a centre at (100, 50) gives a corner at (82, 32). The exact
    // centre is kept in `centre`, so the cut fraction is not lost for drawing.
    polesHandle->setBounds ((int) (centre.x - 17.5f), (int) (centre.y - 17.5f), 36, 36);
    polesHandle->repaint();
}

//==============================================================================
void FilterViewer::updateHandles()
{
    auto f = readFloatProperty (band[ids::freq]);
    const auto g = readFloatProperty (band[ids::gain]);
    const auto mask = getKindMask();
    const auto enabled = isFilterEnabled();

    const auto handleColour = schemeColour (ids::handle);
    // Light means that the strongest channel is 128 or more of 255. The flag is passed inverted
    // for the second scaling of a disabled band.
    const auto light = std::max ({ handleColour.getRed(), handleColour.getGreen(), handleColour.getBlue() }) / 255.0f > 0.5f;
    const auto emphasised = scaledChannels (handleColour, 5.0 / 7.0, light);
    const auto mainColour = enabled ? emphasised : scaledChannels (emphasised, 0.5, ! light);
    const auto edgeColour = emphasised.withAlpha ((Channel) (enabled ? 128 : 64));

    auto& frequencyAxis = display->getFrequencyAxis();
    // A kind without frequency has its handle 5 px before the end of the axis. Just the local copy
    // changes; the stored frequency survives a switch to such a kind and back.
    if ((mask & Filter::hasNoFrequency) != 0)
        f = (float) frequencyAxis.pixelToValue (frequencyAxis.pixelEnd - 5.0f);

    const auto hasGain = (mask & Filter::hasGain) != 0;
    mainHandle->movableX = true;
    mainHandle->movableY = hasGain;
    mainHandle->xValue = f;
    // Without gain the handle rests at 0 and cannot move vertically, whatever the gain property
    // holds.
    mainHandle->yValue = hasGain ? g : 0.0;
    mainHandle->updatePosition();
    setColourAndRepaint (*mainHandle, mainHandle->colour, mainColour);

    if (bandwidthLowHandle != nullptr && bandwidthHighHandle != nullptr)
    {
        // The bandwidth is in octaves and is split evenly around the frequency: 1000 Hz with 2
        // octaves puts the edges at 500 and 2000 Hz. Both sit at half the gain.
        const auto b = readFloatProperty (band[ids::bw]);
        bandwidthLowHandle->xValue = f * std::pow (2.0f, -b / 2.0f);
        bandwidthHighHandle->xValue = f * std::pow (2.0f, b / 2.0f);

        for (auto* edge : { bandwidthLowHandle.get(), bandwidthHighHandle.get() })
        {
            edge->yValue = g * 0.5f;
            edge->updatePosition();
            setColourAndRepaint (*edge, edge->colour, edgeColour);
        }
    }

    if (polesHandle != nullptr)
    {
        // Comes after the main handle's updatePosition, or the poles handle would trail one update
        // behind.
        placePolesHandle();
        polesHandle->value = polesRange->convertTo0to1 (readFloatProperty (band[ids::poles]));
        setColourAndRepaint (*polesHandle, polesHandle->colour, mainColour);
    }

    // paint fills the band between the edge handles, so moving them makes the viewer itself out of
    // date.
    repaint();
}

void FilterViewer::setHandlesVisible (bool visible)
{
    // The set of handles is chosen at the moment of showing. A call with the same state does
    // nothing, so handles for another filter kind appear after hiding and showing again.
    if (visible == handlesVisible)
        return;
    handlesVisible = visible;

    if (! visible)
    {
        bandwidthLowHandle.reset();
        bandwidthHighHandle.reset();
        polesHandle.reset();
        repaint();
        return;
    }

    const auto mask = getKindMask();
    auto& frequencyAxis = display->getFrequencyAxis();
    auto& gainAxis = display->getGainAxis();
    bool createdEdges = false;

    if ((mask & Filter::hasBandwidth) != 0)
    {
        for (auto* edge : { &bandwidthLowHandle, &bandwidthHighHandle })
        {
            *edge = std::make_unique<GraphDragHandle> (&frequencyAxis, &gainAxis, 3);
            auto& handle = **edge;
            addAndMakeVisible (handle);
            // With a wide band near the end of the axis an edge can lie outside the visible range;
            // clamping would show a false bandwidth.
            handle.clampToAxes = false;
            handle.updatePosition();
            handle.movableX = true;
            handle.movableY = false;
            handle.listener = this;
            // Keeps the x just found and makes the edge an 8 px strip over the full height, which
            // resized later keeps up.
            handle.setBounds (handle.getX(), 0, 8, getHeight());
            // In a narrow band the handles overlap, and the main one has to stay on top to be
            // reachable.
            handle.toBehind (mainHandle.get());
            handle.colour = juce::Colours::orange.withAlpha ((Channel) 128);
        }
        createdEdges = true;
    }

    if ((mask & Filter::hasPoles) != 0)
    {
        // Chosen before updateHandles below, which converts the poles value through it. The casts
        // give both branches one pointer type.
        polesRange = (mask & Filter::evenPolesOnly) != 0 ? static_cast<const ParameterRange*> (&pr::polesEven)
                                                        : static_cast<const ParameterRange*> (&pr::poles);
        polesHandle = std::make_unique<GraphRotaryHandle>();
        polesHandle->value = 0.5f;
        // The two angles span 216 degrees, 108 on either side of zero.
        polesHandle->startAngle = -0.6f * juce::MathConstants<float>::pi;
        polesHandle->endAngle = 0.6f * juce::MathConstants<float>::pi;
        polesHandle->setSize (36, 36);
        polesHandle->colour = juce::Colours::orange;
        addAndMakeVisible (*polesHandle);
        polesHandle->toBack();
        placePolesHandle();
        polesHandle->listener = this;
        polesHandle->toBehind (mainHandle.get());
        // Also places any edges made above and gives all handles the scheme's colours, so one call
        // at the end is enough.
        updateHandles();
    }
    else if (createdEdges)
    {
        updateHandles();
    }
}

void FilterViewer::resized()
{
    for (auto* edge : { bandwidthLowHandle.get(), bandwidthHighHandle.get() })
        if (edge != nullptr)
            edge->setBounds (edge->getX(), 0, edge->getWidth(), getHeight());

    // Handle positions are in pixels and have to be worked out again from the values for the new
    // size.
    updateHandles();
}

//==============================================================================
void FilterViewer::handleDragStarted (juce::Component*, const juce::MouseEvent&)
{
    // With Ctrl held, a press switches the band on or off and leaves the selection alone.
    if (juce::ModifierKeys::currentModifiers.isCtrlDown())
        band[ids::enabled] = ! isFilterEnabled();
    else
        band[ids::selected] = true;
}

void FilterViewer::handleMoved (juce::Component* handle, juce::Point<double> values)
{
    const auto& bandwidthRange = pr::bandwidthOct8;
    const auto limitBandwidth = [&] (float octaves)
    {
        return juce::jlimit (bandwidthRange.getMinimum(), bandwidthRange.getMaximum(), octaves);
    };

    if (handle == mainHandle.get())
    {
        if (juce::ModifierKeys::currentModifiers.isShiftDown())
        {
            // With Shift the drag changes the bandwidth: moving from 1000 to 2000 Hz adds 2
            // octaves. The vertical distance is turned from gain units into pixels and then into
            // octaves, so that a pixel counts equally in both directions.
            const auto octaves = (float) (2.0 * std::log2 (values.x / mainHandle->xValue));
            const auto vertical = (float) (values.y - mainHandle->yValue)
                                * (float) display->getGainAxis().pixelsPerUnit
                                / (float) display->getFrequencyAxis().pixelsPerOctave * -2.0f;
            band[ids::bw] = (double) limitBandwidth (readFloatProperty (band[ids::bw]) + octaves + vertical);
            // The main handle stays where it is during this gesture. Its drag position is set back
            // to it so that the next event brings a new step, not the whole distance again on top
            // of the bandwidth already written.
            mainHandle->dragPosition = mainHandle->rawPosition - mainHandle->offset;
        }
        else
        {
            const auto limits = getFrequencyLimits();
            band[ids::freq] = (double) limits.clipValue ((float) values.x);
            band[ids::gain] = (double) juce::jlimit (pr::gainDb40.getMinimum(), pr::gainDb40.getMaximum(), (float) values.y);
        }
    }
    else if (handle != nullptr && (handle == bandwidthLowHandle.get() || handle == bandwidthHighHandle.get()))
    {
        // How far the edge is from the centre, above 1 while it is on its own side.
        auto ratio = handle == bandwidthLowHandle.get() ? mainHandle->xValue / values.x
                                                        : values.x / mainHandle->xValue;
        if ((float) ratio < 1.0f)
        {
            ratio = 1.0 / ratio;
            // The edge was dragged across the centre, so the two trade roles and the one under the
            // mouse stays under it. With the centre at 1000 Hz, the low edge at 1250 Hz gives 0.8,
            // which becomes 1.25, or about 0.64 octaves.
            std::swap (bandwidthLowHandle, bandwidthHighHandle);
        }
        // The lower limit keeps the logarithm above zero. The upper one allows about 13.3 octaves,
        // which limitBandwidth then cuts to the parameter's range.
        ratio = juce::jlimit (1.0001, 100.0, ratio);
        band[ids::bw] = (double) limitBandwidth ((float) (2.0 * std::log2 (ratio)));
    }
    else if (handle != nullptr && handle == polesHandle.get())
    {
        // This handle reports its position as a fraction from 0 to 1 in x; the range turns it into
        // a number of poles.
        const auto v = juce::jlimit (0.0, 1.0, values.x);
        band[ids::poles] = (double) polesRange->convertFrom0to1 ((float) v);
    }
    else
    {
        return;
    }

    // Reads the limited values back, so a handle dragged too far stops at the limit and the others
    // follow.
    updateHandles();
}

void FilterViewer::handleMouseWheelMove (juce::Component* handle, const juce::MouseEvent& event,
                                         const juce::MouseWheelDetails& wheel)
{
    const auto isMain = handle == mainHandle.get();
    const auto isPoles = polesHandle != nullptr && handle == polesHandle.get();

    // Over an edge handle the wheel acts as it does on the display behind.
    if (! isMain && ! isPoles)
    {
        display->getDisplay().mouseWheelMove (event, wheel);
        return;
    }

    // Ctrl makes the step 20 times finer. A delta of 0.1 gives 0.015, which the factor 10 below
    // turns into 0.15 octaves.
    auto step = wheel.deltaY * (event.mods.isCtrlDown() ? 0.0075f : 0.15f);
    if (wheel.isReversed)
        step = -step;

    const auto mask = getKindMask();
    // Bandwidth comes first over the main handle, so in a kind that has both, the poles are
    // changed by turning the wheel over their own handle.
    if ((mask & Filter::hasBandwidth) != 0 && isMain)
    {
        const auto& range = pr::bandwidthOct8;
        band[ids::bw] = (double) juce::jlimit (range.getMinimum(), range.getMaximum(),
                                               readFloatProperty (band[ids::bw]) + 10.0f * step);
        updateHandles();
    }
    else if ((mask & Filter::hasPoles) != 0)
    {
        const auto poles = juce::jlimit (polesRange->getMinimum(), polesRange->getMaximum(),
                                         readFloatProperty (band[ids::poles]) + 10.0f * step);
        band[ids::poles] = (double) std::round (poles);
        updateHandles();
    }

    // A mainly vertical turn ends here. Any other, equal deltas included, also goes to the
    // display, so sideways scrolling still works over a handle.
    if (std::abs (wheel.deltaY) > std::abs (wheel.deltaX))
        return;

    display->getDisplay().mouseWheelMove (event, wheel);
}

//==============================================================================
void FilterViewer::paint (juce::Graphics& g)
{
    const auto f = readFloatProperty (band[ids::freq]);
    const auto gain = readFloatProperty (band[ids::gain]);
    auto& frequencyAxis = display->getFrequencyAxis();
    auto& gainAxis = display->getGainAxis();
    const auto px = frequencyAxis.valueToPixel (f);
    const auto py = gainAxis.valueToPixel (gain);

    if ((getKindMask() & Filter::isSpectralTilt) != 0)
    {
        // Marks the tilt with a line one decade long at the gain's height, and one from there to 0
        // dB at the frequency.
        g.drawLine (px, py, frequencyAxis.valueToPixel (10.0 * f), py, 0.5f);
        g.drawLine (px, py, px, gainAxis.valueToPixel (0.0), 0.5f);
    }

    if (bandwidthLowHandle != nullptr && bandwidthHighHandle != nullptr)
    {
        const auto x0 = bandwidthLowHandle->rawPosition.x, x1 = bandwidthHighHandle->rawPosition.x;
        g.setColour (schemeColour (isFilterEnabled() ? ids::bandwidthfill : ids::bandwithfilldisabled));
        // Ordering the two x values keeps the width from going negative, whichever edge lies
        // further left.
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (std::min (x0, x1), 0.0f, std::max (x0, x1), (float) getHeight()));
    }
}
} // namespace murl
