/*
 * Draws the detector's recent input level, hits, beat-grid marks, thresholds and level zones, and
 * turns mouse and text input into state changes. Edits make a round trip: a drag or typed value
 * writes a threshold or layer weight to the tree, and the tree callback then re-lays the zones,
 * places the handles and repaints. Drawing and handles share the two axes, so an axis needs its
 * pixel and value range before anything is placed on it. Signal and event times are absolute and
 * are shifted by the timestamp read at paint time. Test hits bypass the tree and are posted to the
 * plugin editor.
 */
#include "TriggerDisplay.h"

#include "dsp/FastMath.h"
#include "gui/foundation/drawing/DrawingHelpers.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/graphs/GraphGrid.h"
#include "gui/widgets/popups/PopupValueEditor.h"
#include "platform/LocatedDataCollector.h"
#include "state/Identifiers.h"

#include <algorithm>
#include <cmath>

namespace ids = murl::ids;

namespace
{
/** A signal row limited to just outside the display; rows that are no usable
    number (silence far below the axis gives huge ones) are drawn at 0. */
float clampedSignalRow (float row, float height) noexcept
{
    // With a height of 100, row 250 becomes 101 and row -30 becomes -1, so the outline leaves the
    // display by one pixel at most. Infinity and NaN fail isnormal and give 0; an exact 0 fails it
    // too, with the same result.
    return std::isnormal (row) ? std::clamp (row, -1.0f, height + 1.0f) : 0.0f;
}

// The node types whose "triggerWeight" takes part in the zone layout; a weight change on another
// type leaves the zones alone.
bool isLevelZoneEntry (const juce::ValueTree& node)
{
    return node.hasType (ids::sample) || node.hasType (ids::synth1) || node.hasType (ids::input) || node.hasType (ids::sgroup);
}

constexpr juce::uint32 nowLineColour = 0xff808080;
} // namespace

// The component has no size yet, so the pixel ranges set here are provisional and resized() sets
// them again. `mode` still has its default as well, which is why zone handles are left to
// updateLevelZones().
TriggerDisplay::TriggerDisplay (murl::PluginEditor* editor) : murl::PluginComponent (editor)
{
    rootParams = getDataChild (ids::params);
    trig = getDataChild (ids::trig);
    trigParams = getDataGrandchild (ids::trig, ids::params);
    valueRange = getDataGrandchild (ids::trig, ids::dispvaluerange);
    timeRange = getDataGrandchild (ids::trig, ids::disptimerange);
    layerList = getDataGrandchild (ids::sampler, ids::slist);
    samplerParams = getDataGrandchild (ids::sampler, ids::params);

    // A ValueTree listener also hears changes below its node, so these three cover the ranges, the
    // trigger parameters, the published blobs and the layers inside groups. Listeners belong to
    // the particular ValueTree object, so these members must not be reassigned while registered.
    // The root parameters are not listened to: their timestamp is read when painting.
    for (auto* node : { &samplerParams, &layerList, &trig })
        node->addListener (this);

    xAxis = &timeAxis;
    yAxis = &levelAxis;
    timeAxis.setPixelRange (0.0f, (float) getWidth() - meterWidth);
    takeRange (timeAxis, timeRange);
    // Pixel rows grow downwards, so the range runs from the height to 0 and louder levels land
    // higher up.
    levelAxis.setPixelRange ((float) getHeight(), 0.0f);
    takeRange (levelAxis, valueRange);

    struct HandleSetup
    {
        int style;
        double resetLevel;
        const char* tooltip;
    };
    const char* const minimumTip = "The threshold level. Whenever the signal surpasses this line a trigger event is generated.";
    const char* const maximumTip = "Maximum trigger gain. Defines the maximum signal level to use for playback modulation.";
    // The rows must follow the order of the ThresholdHandle enum, flags before lines, because
    // thresholdHandles is indexed with it. A reset takes the minimum to -40 dB and the maximum to
    // 0 dB.
    const HandleSetup setups[numThresholdHandles] = { { 9, -40.0, minimumTip }, { 8, 0.0, maximumTip },
                                                    { 2, -40.0, minimumTip }, { 2, 0.0, maximumTip } };

    for (const auto& setup : setups)
    {
        auto handle = std::make_unique<murl::GraphDragHandle> (&timeAxis, &levelAxis, setup.style);
        // Thresholds are levels, so these handles move vertically and their x value stays at 0.
        handle->movableX = false;
        handle->listener = this;
        handle->resetEnabled = true;
        handle->defaultValues = { 0.0, setup.resetLevel };
        handle->setTooltip (setup.tooltip);
        addAndMakeVisible (*handle);
        thresholdHandles.push_back (std::move (handle));
    }

    for (auto which : { minimumLine, maximumLine })
        thresholdHandles[(size_t) which]->colour = getSchemeColour (ids::handle);
    murl::setControlParameterIndex (*thresholdHandles[minimumLine], 2);
    murl::setControlParameterIndex (*thresholdHandles[maximumLine], 3);

    placeThresholdHandles();
}

TriggerDisplay::~TriggerDisplay()
{
    for (auto* node : { &samplerParams, &layerList, &trig })
        node->removeListener (this);
}

//============================================================================== tree
void TriggerDisplay::takeRange (murl::DisplayAxis& axis, const juce::ValueTree& node)
{
    // A maximum below the minimum collapses the range to one value instead of reversing it: -60
    // and -80 give -60 .. -60.
    const auto low = (double) node[ids::min];
    axis.setRange (low, std::max (low, (double) node[ids::max]));
}

// Reads the tree on each call and keeps no copy, so callers see the current pair even in the
// middle of a series of writes.
triggerlevels::Thresholds TriggerDisplay::readThresholds() const
{
    return { (float) (double) trigParams[ids::thresholdmin], (float) (double) trigParams[ids::thresholdmax] };
}

bool TriggerDisplay::isShownInEditor() const
{
    // The top-level component is left out: an editor is shown by its host window.
    for (auto* c = static_cast<const juce::Component*> (this); c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    // Reached with a hidden display only when it has no parent, since the loop then tests nothing;
    // otherwise the loop has already checked its own flag.
    return isVisible();
}

// Sorts a change by node and does the least that it needs: copying a blob, placing handles, laying
// out zones or just repainting.
void TriggerDisplay::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    const auto underTrig = node.getParent() == trig;

    if (underTrig && (node.hasType (ids::events) || node.hasType (ids::pretrigsignal)))
    {
        // Three trigger panes exist, one is shown: the others skip the copy.
        if (! isShownInEditor())
            return;

        // The type of the target vector decides how the blob is read, so each node type must go
        // with its own vector. A display that was hidden keeps its former copy until the next blob
        // arrives.
        const auto& blob = node[ids::vd];
        if (node.hasType (ids::events))
            murl::copyFromDisplayBlob (blob, events);
        else
            murl::copyFromDisplayBlob (blob, points);
        repaint();
    }
    else if (node == trigParams)
    {
        if (property == ids::thresholdmin || property == ids::thresholdmax)
        {
            // The zones are laid out between the thresholds, so a new threshold moves the zone
            // handles as well as its own.
            placeThresholdHandles();
            updateLevelZones();
            repaint();
        }
        else if (property == ids::hysteresis || property == ids::triggeralgorithm)
        {
            // No handle or zone depends on these two; paint() reads the hysteresis afresh.
            repaint();
        }
    }
    else if ((node == samplerParams && property == ids::xfade) || (isLevelZoneEntry (node) && property == ids::triggerWeight))
    {
        updateLevelZones();
        repaint();
    }
    else if (node == valueRange)
    {
        // The axis comes first because handles and zones are mapped through it. The cached
        // background holds the level grid and would show the old scale if it were kept.
        takeRange (levelAxis, valueRange);
        placeThresholdHandles();
        clearBackgroundCache();
        updateLevelZones();
        repaint();
    }
    else if (node == timeRange)
    {
        // The cached grid shows levels alone and the handles do not move in time, so a new time
        // range needs no more than the axis and a repaint.
        takeRange (timeAxis, timeRange);
        repaint();
    }
}

void TriggerDisplay::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // Layers may sit directly in the list or inside a group, and either kind of change alters the
    // set of zones.
    if (parent == layerList || parent.hasType (ids::sgroup))
        updateLevelZones();
}

void TriggerDisplay::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    valueTreeChildAdded (parent, child);
}

//============================================================================== zones and handles
void TriggerDisplay::updateLevelZones()
{
    // The order matters: the zones are first collected from the layers, then given their positions
    // and total weight, and only then do the handles take the boundaries. The vector is replaced,
    // so references into `zones` do not survive this call.
    zones = triggerlevels::zonesOfLayerList (layerList);
    totalWeight = triggerlevels::layOutLevelZones (zones, readThresholds(), (float) (double) samplerParams[ids::xfade]);
    placeZoneHandles();
}

// placeZoneHandles() reuses the handles it finds and chooses a style only when it makes one, so
// handles of the former mode have to be removed before it runs.
void TriggerDisplay::deleteZoneHandles()
{
    for (auto& handle : zoneHandles)
        removeChildComponent (handle.get());
    zoneHandles.clear();
}

void TriggerDisplay::placeZoneHandles()
{
    // A handle stands between two neighbouring zones, so four zones need three. The test for fewer
    // than two also keeps the unsigned subtraction from wrapping round on an empty list.
    const auto needed = mode == 2 || zones.size() < 2 ? size_t (0) : zones.size() - 1;

    // Surplus handles leave from the end, so handle k goes on standing for boundary k. Reuse
    // matters during a drag: each weight write comes back here while the dragged handle is still
    // in its callback, and rebuilding the list would destroy it.
    while (zoneHandles.size() > needed)
    {
        removeChildComponent (zoneHandles.back().get());
        zoneHandles.pop_back();
    }

    while (zoneHandles.size() < needed)
    {
        auto handle = std::make_unique<murl::GraphDragHandle> (&timeAxis, &levelAxis, mode == 0 ? 7 : 2);
        handle->movableX = false;
        handle->listener = this;
        addAndMakeVisible (*handle);
        zoneHandles.push_back (std::move (handle));
    }

    // Outside mode 0 the handle stops 12 px short of the right edge; paintLevelZones() draws the
    // boundary through that remainder.
    const auto width = mode == 0 ? getWidth() : getWidth() - 12;
    const auto colour = getSchemeColour (ids::dynamiclevellines);

    for (size_t k = 0; k < zoneHandles.size(); ++k)
    {
        auto& handle = *zoneHandles[k];
        handle.setBounds (0, 0, width, 6);
        handle.xValue = 0.0;
        handle.yValue = zones[k].boundary;
        handle.updatePosition();
        if (handle.colour != colour)
        {
            handle.colour = colour;
            handle.repaint();
        }
    }

    // New zone handles are added on top, so the threshold handles are raised again. Each call goes
    // above the one before, which leaves the maximum flag frontmost. The false argument keeps the
    // keyboard focus where it is.
    for (auto which : { maximumLine, minimumLine, minimumFlag, maximumFlag })
        thresholdHandles[(size_t) which]->toFront (false);

    for (auto which : { maximumLine, maximumFlag })
        thresholdHandles[(size_t) which]->setVisible (mode != 2);
}

void TriggerDisplay::placeThresholdHandles()
{
    const auto thresholds = readThresholds();

    // The flag and the line of one threshold receive the same value, so they stay level whichever
    // of them was dragged.
    for (size_t k = 0; k < thresholdHandles.size(); ++k)
    {
        auto& handle = *thresholdHandles[k];
        handle.yValue = isMinimumHandle (&handle) ? thresholds.lo : thresholds.hi;
        handle.updatePosition();
    }
}

bool TriggerDisplay::isMinimumHandle (const juce::Component* handle) const
{
    return handle == thresholdHandles[minimumLine].get() || handle == thresholdHandles[minimumFlag].get();
}

bool TriggerDisplay::isMaximumHandle (const juce::Component* handle) const
{
    return handle == thresholdHandles[maximumLine].get() || handle == thresholdHandles[maximumFlag].get();
}

// An empty value leaves the tree untouched. Otherwise the two writes notify separately, and a
// listener called by the first can see the new minimum beside the old maximum. ValueTree reports
// no change for a value equal to the stored one.
void TriggerDisplay::applyThresholds (std::optional<triggerlevels::Thresholds> thresholds)
{
    if (! thresholds)
        return;

    auto* undoManager = getUndoManager();
    trigParams.setProperty (ids::thresholdmin, (double) thresholds->lo, undoManager);
    trigParams.setProperty (ids::thresholdmax, (double) thresholds->hi, undoManager);
}

// Threshold handles are tried first, then the zone handles; a component that is neither is
// ignored. The new position is not stored here but comes back through the tree callback.
void TriggerDisplay::handleMoved (juce::Component* handle, juce::Point<double> newValues)
{
    if (isMinimumHandle (handle))
    {
        applyThresholds (triggerlevels::withNewMinimum (readThresholds(), newValues.y));
        return;
    }

    if (isMaximumHandle (handle))
    {
        applyThresholds (triggerlevels::withNewMaximum (readThresholds(), newValues.y));
        return;
    }

    const auto found = std::find_if (zoneHandles.begin(), zoneHandles.end(), [handle] (const auto& h) { return h.get() == handle; });
    if (found == zoneHandles.end())
        return;

    // Handle i is the boundary between zones i and i + 1. The drag is passed on as a level
    // difference: a boundary at -20 dB pulled to -17 dB gives +3.
    const auto i = (size_t) std::distance (zoneHandles.begin(), found);
    std::vector<float> weights;
    for (const auto& zone : zones)
        weights.push_back (zone.weight);

    const auto newWeights = triggerlevels::transferWeight (weights, (int) i, newValues.y - zones[i].boundary, totalWeight,
                                                           readThresholds(), juce::ModifierKeys::currentModifiers.isShiftDown());

    // The nodes are held apart from the zones: every write recomputes them.
    std::vector<juce::ValueTree> nodes;
    for (const auto& zone : zones)
        nodes.push_back (zone.node);

    // `weights` holds the values from before the drag step, so comparing with it limits the
    // writes, and the zone layout that each one sets off, to the layers that changed.
    for (size_t k = 0; k < newWeights.size(); ++k)
        if (newWeights[k] != weights[k])
            nodes[k].setProperty (ids::triggerWeight, (double) newWeights[k], getUndoManager());
}

// Opens a text editor for a threshold; zone boundaries have no typed value and are passed over.
void TriggerDisplay::handleDoubleClicked (juce::Component* handle, const juce::MouseEvent& event)
{
    const auto minimum = isMinimumHandle (handle);
    if (! minimum && ! isMaximumHandle (handle))
        return;

    const auto property = minimum ? ids::thresholdmin : ids::thresholdmax;
    // Narrowed to float like readThresholds(), so the text shows the value the display works with;
    // -37.126 appears as "-37.13".
    const auto valueText = juce::String::formatted ("%.2f", (double) (float) (double) trigParams[property]);

    auto place = handle->getBounds();
    // A line handle spans the whole display, so its popup is anchored to a zero-width area at the
    // clicked x. A flag is small enough to use its own bounds.
    if (handle == thresholdHandles[minimumLine].get() || handle == thresholdHandles[maximumLine].get())
        place = { handle->getX() + juce::roundToInt (event.position.x), handle->getY(), 0, handle->getHeight() };

    auto* editorComponent = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editorComponent == nullptr)
        return;

    // Remembered because labelTextChanged() receives just the label and must know which threshold
    // was edited. The pointer stays valid as threshold handles live as long as the display.
    editedHandle = static_cast<murl::GraphDragHandle*> (handle);
    // The area is converted from this display's coordinates to those of the plugin editor, which
    // is the popup's parent.
    murl::PopupValueEditor::show (minimum ? "threshold level" : "maximum trigger gain", valueText,
                                  editorComponent->getLocalArea (this, place), editorComponent, this, nullptr);
}

void TriggerDisplay::labelTextChanged (juce::Label* label)
{
    if (editedHandle == nullptr || label == nullptr)
        return;

    // Typed values pass through the same minimum and maximum rules as a drag, and a refused one
    // arrives at applyThresholds() as an empty value.
    const auto typed = triggerlevels::readTypedThreshold (label->getText());

    if (isMinimumHandle (editedHandle))
        applyThresholds (triggerlevels::withNewMinimum (readThresholds(), typed));
    else if (isMaximumHandle (editedHandle))
        applyThresholds (triggerlevels::withNewMaximum (readThresholds(), typed));
}

//============================================================================== test hits
void TriggerDisplay::postTestHit (const juce::Identifier& command, const juce::MouseEvent& event)
{
    auto* editor = getPluginEditor();
    if (editor == nullptr)
        return;

    juce::ValueTree node (command);
    // The press carries the level under the mouse as a linear gain: a click at -20 dB sends about
    // 0.1. A release has no gain. The node is a message outside the state tree, so it takes no
    // undo manager.
    if (command == ids::tdmousedown)
        node.setProperty (ids::gain, (double) murl::fastDbToGain ((float) levelAxis.pixelToValue (event.position.y)), nullptr);
    editor->postGuiEvent (node);
}

void TriggerDisplay::mouseDown (const juce::MouseEvent& event)
{
    if (mode != 2)
        postTestHit (ids::tdmousedown, event);
}

void TriggerDisplay::mouseUp (const juce::MouseEvent& event)
{
    postTestHit (ids::tdmouseup, event);
}

//============================================================================== layout and drawing
void TriggerDisplay::resized()
{
    // The axes are updated before the handles, which are placed through them. updateLevelZones()
    // comes last and also gives the zone handles their new width.
    const auto w = getWidth();
    levelAxis.setPixelRange ((float) getHeight(), 0.0f);
    timeAxis.setPixelRange (0.0f, (float) w - meterWidth);

    for (auto which : { minimumLine, maximumLine })
        thresholdHandles[(size_t) which]->setBounds (0, 0, w, 6);
    // The flags end just left of the line at the plot's right edge: at a width of 400, 376.25 is
    // cut to 376 and the flag covers 342 .. 376.
    for (auto which : { minimumFlag, maximumFlag })
        thresholdHandles[(size_t) which]->setBounds ((int) ((float) w - 23.75f) - 34, 0, 34, 12);

    placeThresholdHandles();
    updateLevelZones();
}

void TriggerDisplay::paintBackground (juce::Graphics& g)
{
    drawLinearGrid (g, levelAxis, murl::GridLineStyle::leftTick, false);
}

// For the signal and the events, whose levels are linear. Thresholds and zone boundaries are
// already in dB and go straight to the axis.
float TriggerDisplay::levelRow (float linearLevel) const
{
    return levelAxis.valueToPixel (murl::fastGainToDb (linearLevel));
}

// Later layers cover earlier ones: background, signal and meter, zones, the line at the plot's
// edge, the areas outside the thresholds, the hysteresis band and finally the event markers.
void TriggerDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    paintCachedBackground (g);
    now = (double) rootParams[ids::timestamp];

    if (const auto n = points.size(); n >= 1)
    {
        // The three row buffers are members so that their memory is reused from one paint to the
        // next.
        signalX.resize (n);
        signalLower.resize (n);
        signalUpper.resize (n);

        for (size_t i = 0; i < n; ++i)
        {
            signalX[i] = timeAxis.valueToPixel (points[i].time - now);
            signalLower[i] = clampedSignalRow (levelRow (points[i].minimum), h);
            signalUpper[i] = clampedSignalRow (levelRow (points[i].maximum), h);
        }
        // The newest point always sits on the plot's right edge.
        signalX[n - 1] = w - meterWidth;

        // The outline runs left to right along the minima and back along the maxima. Starting at x
        // = -1 extends the first point's levels to the left edge, so even a single point gives a
        // visible band.
        juce::Path band;
        band.startNewSubPath (-1.0f, signalLower[0]);
        for (size_t i = 0; i < n; ++i)
            band.lineTo (signalX[i], signalLower[i]);
        // Testing before decrementing lets the unsigned index run from n - 1 down to 0 without
        // wrapping.
        for (size_t i = n; i-- > 0;)
            band.lineTo (signalX[i], signalUpper[i]);
        band.lineTo (-1.0f, signalUpper[0]);
        band.closeSubPath();

        g.setColour (getSchemeColour (ids::triggersignal));
        g.fillPath (murl::createOffsetPath (band));

        // The meter shows the maximum of the newest point; when that lies at or below the bottom
        // edge there is nothing to fill.
        const auto meterTop = signalUpper[n - 1];
        if (h - meterTop > 0.0f)
        {
            g.setColour (getSchemeColour (ids::triggerfill));
            g.fillRect (juce::Rectangle<float> (w - meterWidth, meterTop, meterWidth, h - meterTop));
        }
        g.setColour (getSchemeColour (ids::triggersignal));
        g.drawLine (w - meterWidth, meterTop, w, meterTop, 1.0f);
    }

    if (totalWeight > 0.0f)
        paintLevelZones (g);

    g.setColour (juce::Colour (nowLineColour));
    // Half a pixel thick and centred at w - 23.75, the line covers w - 24 to w - 23.5 and so
    // begins exactly where the plot ends.
    g.drawLine (w - 23.75f, 0.0f, w - 23.75f, h, 0.5f);

    const auto thresholds = readThresholds();
    const auto hysteresis = (float) (double) trigParams[ids::hysteresis];
    // Both rows come from the handles, so the shaded areas meet the lines the user drags. This
    // relies on placeThresholdHandles() having run for the current axis.
    const auto maximumRow = thresholdHandles[maximumLine]->anchor.y;
    const auto minimumRow = thresholdHandles[minimumLine]->anchor.y;
    // The band hangs below the minimum: a threshold of -40 dB with a hysteresis of 6 dB ends at
    // -46 dB.
    const auto hysteresisRow = levelAxis.valueToPixel (thresholds.lo - hysteresis);

    g.setColour (getSchemeColour (ids::outsidethresholdarea));
    if (maximumRow > 0.0f && mode != 2)
        g.fillRect (juce::Rectangle<float> (-1.0f, -1.0f, w + 2.0f, maximumRow + 1.0f));
    // The shading starts at the lower end of the hysteresis band, not at the minimum, so the band
    // keeps its own colour.
    if (h - hysteresisRow > 0.0f)
        g.fillRect (juce::Rectangle<float> (-1.0f, hysteresisRow, w + 2.0f, h - hysteresisRow + 1.0f));

    if (hysteresis > 0.0f)
    {
        if (hysteresisRow > minimumRow)
        {
            g.setColour (getSchemeColour (ids::hysteresisarea));
            g.fillRect (juce::Rectangle<float> (0.0f, minimumRow, w, hysteresisRow - minimumRow));
        }
        g.setColour (getSchemeColour (ids::handle));
        g.drawLine (0.0f, hysteresisRow, w, hysteresisRow, 0.1f);

        // The text takes 90 % of the band's height, up to 12 px, and is left out at 4 px or less:
        // a band of 10 px gives 9, one of 4 px would give 3.6 and stays without a caption.
        if (const auto fontHeight = std::min (0.9f * (hysteresisRow - minimumRow), 12.0f); fontHeight > 4.0f)
        {
            // The caption sits on a patch of the band's own colour, so that the
            // trace passing behind it leaves it readable.
            const auto font = murl::makeFont (fontHeight);
            const juce::Rectangle<float> caption (18.0f, minimumRow, std::ceil (font.getStringWidthFloat ("hyst")) + 1.0f,
                                                  hysteresisRow - minimumRow);
            g.setColour (getBackgroundColour().overlaidWith (getSchemeColour (ids::hysteresisarea)));
            g.fillRect (caption.withSizeKeepingCentre (caption.getWidth() + 3.0f, fontHeight));
            g.setColour (getSchemeColour (ids::hysteresistext));
            g.setFont (font);
            g.drawText ("hyst", caption, juce::Justification::centredLeft, false);
        }
    }

    paintEventMarkers (g);
}

// Zones run from the loudest down: zone 0 begins at the maximum threshold and each next one at the
// boundary of the zone before it.
void TriggerDisplay::paintLevelZones (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto m = zones.size();
    const auto hi = readThresholds().hi;
    const auto row = [this] (float level) { return levelAxis.valueToPixel (level); };

    if (mode == 0)
    {
        // Stripes from the quietest zone up: it stays clear, the next is filled, and so on.
        g.setColour (getSchemeColour (ids::dispzebrastripe));
        auto p = row (hi);
        for (size_t k = 0; k < m; ++k)
        {
            const auto q = row (zones[k].boundary);
            // Counting from the last zone keeps the quietest one clear however many there are.
            // With three zones, k = 2 gives 0, k = 1 gives 1 and is filled, and k = 0 gives 2.
            if ((m - 1 - k) % 2 == 1)
                g.fillRect (juce::Rectangle<float> (0.0f, p, w, q - p));
            p = q;
        }
    }
    else if (mode == 1)
    {
        const auto xfade = (double) samplerParams[ids::xfade];

        // The last zone's boundary has no zone below it, so it gets neither crossfade nor line.
        for (size_t k = 0; k + 1 < m; ++k)
        {
            const auto boundaryRow = row (zones[k].boundary);

            if (xfade > 0.0)
            {
                // The crossfade lies between the bottom of zone k and the top of zone k + 1. Its
                // right side slants across the meter strip and passes through the boundary in the
                // strip's middle; the edge drawn below traces that slant.
                const auto t = row (zones[k].bottom), u = row (zones[k + 1].top);
                juce::Path area;
                area.startNewSubPath (0.0f, t + 0.5f);
                area.lineTo (w - meterWidth, t + 0.5f);
                area.lineTo (w - 12.0f, boundaryRow);
                area.lineTo (w, u - 0.5f);
                area.lineTo (0.0f, u - 0.5f);
                area.closeSubPath();
                g.setColour (getSchemeColour (ids::xfadearea));
                g.fillPath (area);

                juce::Path edge;
                edge.startNewSubPath (w - 23.5f, t);
                edge.lineTo (w - 12.0f, boundaryRow);
                edge.lineTo (w, u);
                g.setColour (getSchemeColour (ids::dynamiclevellines));
                g.strokePath (edge, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
            }
            else
            {
                g.setColour (getSchemeColour (ids::dynamiclevellines));
                // Continues the boundary over the last 12 px, which the zone handle leaves free in
                // this mode.
                g.drawLine (w - 12.0f, boundaryRow, w, boundaryRow, 0.75f);
            }
        }

        g.setColour (getSchemeColour (ids::dispruler));
        auto previous = hi;
        for (size_t k = 0; k < m; ++k)
        {
            const auto centre = row (zones[k].centre);
            // The circle takes 30 % of its zone's height, up to 6 px, so it shrinks with narrow
            // zones: 10 px gives a radius of 3, 40 px gives 6.
            const auto radius = std::min (std::abs (row (zones[k].boundary) - row (previous)) * 0.3f, 6.0f);
            const auto number = juce::String ((int) k + 1);
            // Each number appears twice, in the middle of the meter strip and near the left edge.
            for (const auto x : { w - 12.0f, 30.0f })
                murl::drawNumberedCircle (g, { x, centre }, radius, radius * 0.125f, number, juce::Colours::transparentBlack);
            previous = zones[k].boundary;
        }
    }
}

void TriggerDisplay::paintEventMarkers (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    now = (double) rootParams[ids::timestamp];
    const auto ruler = getSchemeColour (ids::dispruler);

    // Grid marks have a pass of their own before the hits, so that they lie beneath the markers
    // whatever the order of the events.
    for (const auto& event : events)
    {
        if (event.kind != murl::DetectorDisplayEvent::gridMark)
            continue;

        const auto x = timeAxis.valueToPixel (event.time - now);
        // A mark with level exactly 1 gets about half opacity, others a quarter. The cast selects
        // the overload that counts alpha from 0 to 255 rather than the float one from 0 to 1.
        g.setColour (ruler.withAlpha ((juce::uint8) (event.level == 1.0f ? 128 : 64)));
        g.drawLine (x, 0.0f, x, h, 0.5f);
    }

    for (const auto& event : events)
    {
        juce::Identifier marker;
        switch (event.kind)
        {
            case murl::DetectorDisplayEvent::detectedHit: marker = ids::triggermarker; break;
            case murl::DetectorDisplayEvent::retrigger:   marker = ids::triggermarkerretrigger; break;
            case murl::DetectorDisplayEvent::midiHit:     marker = ids::triggermarkermidi; break;
            // Continues the loop over the events, not the switch, so grid marks and other kinds
            // draw nothing in this pass.
            default: continue;
        }

        const auto x0 = timeAxis.valueToPixel (event.time - now);
        // At least half a pixel wide, so that a hit of no length can still be seen.
        const auto width = std::max (timeAxis.valueToPixel (event.time + (double) event.length - now) - x0, 0.5f);
        const auto y = levelRow (event.level);

        g.setColour (getSchemeColour (ids::triggerfill));
        // The row is not clamped here; a hit below the visible range would give a negative height,
        // which is raised to 0.
        g.fillRect (juce::Rectangle<float> (x0, y, width, std::max (h - y, 0.0f)));
        g.setColour (getSchemeColour (marker));
        // The marker is an 8 px upright centred on the hit's level, with a 5 px stub pointing
        // right from its start time.
        g.drawLine (x0, y - 4.0f, x0, y + 4.0f, 0.75f);
        g.drawLine (x0, y, x0 + 5.0f, y, 0.75f);
    }
}
