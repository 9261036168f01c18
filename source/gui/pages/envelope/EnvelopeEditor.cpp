/*
 * Shows the envelopes of the selected layers over a time axis in milliseconds and a level axis
 * from 0 to 1, and turns mouse, key and menu input into edits of their trees. attachToMVT comes
 * first: it takes the first envelope as the one displayed, and if another differs, the editor
 * overlays the curves instead of offering handles. An edit runs through forEachEnvelope into the
 * bound trees; the tree callbacks then call updateHandles, which derives handle positions from the
 * tree, and paint draws from the handles' anchors. So handles are a view of the tree, and code
 * that changes an envelope writes the tree and leaves the handles to follow.
 */
#include "EnvelopeEditor.h"

#include "gui/pages/common/LayerPropertyAccessors.h"
#include "gui/pages/sample/SampleWaveformDisplay.h"
#include "gui/foundation/drawing/ColourAlpha.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/PluginEditor.h"
#include "gui/widgets/graphs/GraphGrid.h"
#include "gui/widgets/popups/PopupMenuCallback.h"
#include "state/Identifiers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ids = murl::ids;

namespace
{
// Pixels kept free at the left, right and lower ends of the axes, so that a point at time 0 or on
// the bottom level is not cut by the component's edge.
constexpr float axisInset = 4.0f;
/** The top edge meets the tab bar: a point at the top keeps its whole handle and selection frame inside. */
constexpr float levelTopInset = 8.0f;
// Control points are fractions of a segment's box: x of its duration, y of the way from the
// previous level to its own. Points at one third and two thirds of the diagonal make the cubic
// curve a straight line.
const juce::Point<double> straightStart { 1.0 / 3.0, 1.0 / 3.0 }, straightEnd { 2.0 / 3.0, 2.0 / 3.0 };

// Text handed out by getHintText; the line breaks in it become separate centred lines in
// drawCentredLines.
const char* const singleEnvelopeHint = "double-click to\nadd/remove breakpoints";
const char* const multipleEnvelopesHint = "multiple envelopes shown\nclick to select layer(s)\ndouble-click to apply one\nenvelope to selection";

/** Draws `text` line by line, each line centred, the block centred on `box`
    (it may stand out of a box lower than its lines), on a plate of `plate`
    just larger than the lines, so that curves behind the text leave it readable. */
void drawCentredLines (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                       juce::Colour plate, juce::Rectangle<float> box)
{
    // The text goes through a layout instead of a direct draw call because its size must be known
    // before anything is painted: the plate lies behind the text and so has to be drawn first.
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::horizontallyCentred);
    attributed.append (text, font, colour);

    juce::TextLayout layout;
    // The box width limits the lines and the height comes out of the layout. Keeping the centre
    // lets a text higher than its box stand out equally above and below.
    layout.createLayout (attributed, box.getWidth());
    const auto block = box.withSizeKeepingCentre (box.getWidth(), layout.getHeight());

    auto widest = 0.0f;
    for (int i = 0; i < layout.getNumLines(); ++i)
        widest = std::max (widest, layout.getLine (i).getLineBoundsX().getLength());
    g.setColour (plate);
    g.fillRoundedRectangle (block.withSizeKeepingCentre (widest + 8.0f, block.getHeight() + 4.0f), 3.0f);

    layout.draw (g, block);
}

/** The line from `from` towards `to`, stopping short of `to` by up to 2.5 px. */
juce::Line<float> lineTowards (juce::Point<float> from, juce::Point<float> to)
{
    // The shortening is capped at the line's own length: a line of 1 px shrinks to nothing instead
    // of turning round and pointing away from its target.
    const juce::Line<float> line (from, to);
    return line.withShortenedEnd (std::min (line.getLength(), 2.5f));
}
} // namespace

EnvelopeEditor::EnvelopeEditor (murl::PluginEditor* editor) : murl::PluginComponent (editor)
{
    xAxis = &timeAxis;
    yAxis = &levelAxis;
    clearBackgroundCache();
    setOpaque (true);
    setWantsKeyboardFocus (true);

    // Starting ranges, in force until a valid visible range is bound. Levels stay 0 to 1 for good
    // in this code; only the pixel range of the level axis changes, with size and polarity.
    timeAxis.setRange (0.0, 1000.0);
    levelAxis.setRange (0.0, 1.0);
    referenceAxis.setRange (0.0, 1.0);

    const auto handleColour = getSchemeColour (ids::handle);
    selectionFrameHandle.listener = this;
    selectionFrameHandle.clampToAxes = false;
    addChildComponent (selectionFrameHandle);

    // The anchors for scaling a selection are made once and kept for the editor's life, unlike the
    // point handles, whose number follows the stages. addChildComponent leaves them hidden until
    // placeSelectionFrame shows them.
    for (auto& anchor : frameHandles)
    {
        anchor = std::make_unique<murl::GraphDragHandle> (&timeAxis, &levelAxis, 16);
        anchor->listener = this;
        anchor->clampToAxes = false;
        anchor->colour = handleColour;
        addChildComponent (*anchor);
    }

    // The transient markers are placed and shown by the layer's transient
    // position once the editor follows it; until then they stay hidden.
    transientLineHandle.movableY = false;
    transientLineHandle.xValue = 1000.0;
    transientLineHandle.yValue = 0.8;
    transientLineHandle.colour = getSchemeColour (ids::dispruler);
    transientLineHandle.clampToAxes = false;
    transientLineHandle.listener = this;
    transientFlagHandle.text = "T";
    transientFlagHandle.movableY = false;
    transientFlagHandle.xValue = 1000.0;
    transientFlagHandle.yValue = 1.0;
    transientFlagHandle.clampToAxes = false;
    transientFlagHandle.listener = this;
    addChildComponent (transientLineHandle);
    addChildComponent (transientFlagHandle);
    // A JUCE listener belongs to the ValueTree object and is carried over when another tree is
    // assigned to it. attachToMVT can therefore put a different layer into this member without
    // registering again.
    transientLayer.tree.addListener (&transientLayer);
}

EnvelopeEditor::~EnvelopeEditor()
{
    // These are the two trees on which the editor itself is the listener; transientLayer is
    // registered on its own tree and is not touched here.
    listenedEnvelope.removeListener (this);
    visibleRange.removeListener (this);
}

//============================================================================== binding
void EnvelopeEditor::attachToMVT (const murl::MultiValueTree& newEnvelopes, const murl::MultiValueTree& newLayers,
                                  const murl::MultiValueTree& newReferenceVolumeEnvelopes,
                                  const juce::ValueTree& newVisibleRange)
{
    // All edits go to every tree in this selection, while what is shown, selected and measured
    // comes from its first envelope, bound below as `envelope`.
    envelopes = newEnvelopes;
    referenceVolumeEnvelopes = newReferenceVolumeEnvelopes;
    layers = newLayers;

    envelope.setTree (envelopes.size() > 0 ? envelopes.getTree (0) : juce::ValueTree());

    // With no envelope or a single one the loop does not run and the mode stays single. Otherwise
    // one envelope that differs from the first is enough to switch to the overlay, which has no
    // point handles, because an index would not mean the same point in each curve.
    singleEnvelopeMode = true;
    for (int i = 1; i < envelopes.size(); ++i)
    {
        const murl::MultiStageBezEnvVT other (envelopes.getTree (i));
        if (! other.isSameEnvelope (envelope))
        {
            singleEnvelopeMode = false;
            break;
        }
    }

    // The editor leaves the old trees before the members are reassigned and joins the new ones
    // afterwards, so the assignment itself does not call back into an editor that is half bound.
    listenedEnvelope.removeListener (this);
    visibleRange.removeListener (this);
    listenedEnvelope = envelope.getTree();
    visibleRange = newVisibleRange;
    listenedEnvelope.addListener (this);
    visibleRange.addListener (this);

    // Binding changes no property, so nothing would announce the new range and polarity. The two
    // calls below pretend that `min` and `modfactn` changed, which sets the time axis and the
    // level axis. For an invalid tree the handler does nothing and the axis keeps its former
    // range.
    clearBackgroundCache();
    valueTreePropertyChanged (visibleRange, ids::min);
    valueTreePropertyChanged (listenedEnvelope, ids::modfactn);

    // The flags are matched to the envelopes by index, so those of the former selection would mark
    // the wrong curves.
    hoveredEnvelopes.assign ((size_t) envelopes.size(), false);
    updateHandles();

    // The last layer of the selection supplies the position of the transient markers;
    // updateTransientMarkers hides them when the layers disagree about it.
    transientLayer.tree = layers.getTree (layers.size() - 1);
    transientLayer.addPropertyCallback (ids::transpos, [this] (juce::var& value) { updateTransientMarkers (value); });
}

// Places the transient line and its flag at one time. They keep fixed levels, since both handles
// move sideways only, and a drag on either of them writes `transpos` in handleMoved, from where
// the layer's callback leads back to this method.
void EnvelopeEditor::updateTransientMarkers (const juce::var& value)
{
    const auto position = (double) value;
    transientLineHandle.xValue = position;
    transientLineHandle.yValue = 0.8;
    transientLineHandle.updatePosition();
    transientFlagHandle.xValue = position;
    transientFlagHandle.yValue = 1.0;
    transientFlagHandle.updatePosition();

    // One pair of markers cannot stand for layers with different positions, so mixed values hide
    // it. Otherwise it needs the editor's own switch and latency mode 2 or 3; in mode 1, for
    // example, the markers stay hidden even with equal positions.
    const auto mixed = layers.computeIsMixed (ids::transpos);
    const auto latencyMode = (int) getDataGrandchild (ids::trig, ids::params)[ids::latencymode];
    const auto visible = ! mixed && showTransientMarkers && (latencyMode == 2 || latencyMode == 3);
    transientLineHandle.setVisible (visible);
    transientFlagHandle.setVisible (visible);

    // The line takes the colour for invalid data once the position exceeds the limit of the
    // current latency mode; a position exactly on the limit still has the normal colour.
    const auto colour = getSchemeColour (position > transientLimitForMode (latencyMode) ? ids::invaliddata : ids::dispruler);
    if (transientLineHandle.colour != colour)
    {
        transientLineHandle.colour = colour;
        transientLineHandle.repaint();
    }
}

// One handler for three kinds of tree: a stage, the visible range and the envelope. It is also
// called directly, by attachToMVT and resized, to bring an axis up to date when no property has
// changed, so it must not rely on the value being new.
void EnvelopeEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    static const juce::Identifier stageProperties[] = { ids::duration, ids::target, ids::c1x, ids::c1y,
                                                        ids::c2x, ids::c2y, ids::selected };

    // ValueTree listeners also hear changes further down the tree, so the stages report here
    // although the editor listens on the envelope. Properties not in the list above have no effect
    // on the handles and cause no repaint.
    if (tree.hasType (ids::stage))
    {
        if (std::find (std::begin (stageProperties), std::end (stageProperties), property) != std::end (stageProperties))
        {
            updateHandles();
            repaint();
        }
    }
    else if (tree.isValid() && tree == visibleRange)
    {
        // The axis must not have zero or negative width, as pixels are derived from it. A range of
        // 200 to 100 first becomes 200 to 200 and then 200 to 200.01; missing properties count as
        // 0 and give 0 to 0.01.
        const auto low = (double) visibleRange.getProperty (ids::min, 0.0);
        const auto high = std::max (low, (double) visibleRange.getProperty (ids::max, 0.0));
        timeAxis.setRange (low, high > low ? high : low + 0.01);
        clearBackgroundCache();
        updateHandles();
        repaint();
    }
    else if (tree.isValid() && tree == envelope.getTree())
    {
        // Both properties enter the level ticks, which are part of the cached background, so the
        // cache has to go as well. Polarity also turns the level axis, and therefore the handles
        // are placed only after the axis is set.
        if (property == ids::modfactn || property == ids::pol)
        {
            setLevelAxisFromPolarity();
            updateHandles();
            clearBackgroundCache();
            repaint();
        }
        else if (property == ids::loopstart || property == ids::loopend)
        {
            // The loop is drawn in paint from the existing anchors, so neither handles nor
            // background need work.
            repaint();
        }
    }
}

void EnvelopeEditor::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    // A stage added under the envelope is reported here at once. The handle vectors must match the
    // stage count again before the next paint or edit, because both use stage numbers as indices
    // into them.
    updateHandles();
    repaint();
}

void EnvelopeEditor::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    // Removal leaves one handle set too many; updateHandles drops the surplus from the end and
    // places the remaining ones anew, so it does not matter which stage went.
    updateHandles();
    repaint();
}

void EnvelopeEditor::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    updateHandles();
    repaint();
}

// The first argument is the pixel of level 0, the second that of level 1. At a height of 200 level
// 0 lies at 196 and level 1 at 8; with polarity 1 they change places and the curve hangs from the
// top. Polarity 2 keeps the upright axis and adds the centre line drawn in paint.
void EnvelopeEditor::setLevelAxisFromPolarity()
{
    const auto h = (float) getHeight();
    if (envelope.getPolarity() == 1)
        levelAxis.setPixelRange (levelTopInset, h - axisInset);
    else
        levelAxis.setPixelRange (h - axisInset, levelTopInset);
    bipolarDisplay = envelope.getPolarity() == 2;
}

// The caller's vector owns the handle, and destroying it also takes it out of the editor's
// children. It is added hidden: updateHandles shows point handles itself, while control handles
// wait for updateControlHandleVisibility.
std::unique_ptr<murl::GraphDragHandle> EnvelopeEditor::createHandle (int style)
{
    auto handle = std::make_unique<murl::GraphDragHandle> (&timeAxis, &levelAxis, style);
    handle->listener = this;
    handle->clampToAxes = false;
    handle->colour = getSchemeColour (ids::handle);
    addChildComponent (*handle);
    return handle;
}

// Makes the handles agree with the bound envelope: their number, positions, selection marks and
// the frame around the selection. It may run several times within one edit, since each tree change
// calls it, so it must work on states in which only part of the stages has been written.
void EnvelopeEditor::updateHandles()
{
    // Without stages, or with differing envelopes, nothing can be grabbed. The vectors are emptied
    // rather than hidden, so that loops over them and index checks find no points.
    const auto tree = envelope.getTree();
    if (! tree.isValid() || ! tree.getChildWithName (ids::stages).isValid() || ! singleEnvelopeMode)
    {
        pointHandles.clear();
        control1Handles.clear();
        control2Handles.clear();
        selectionFrameHandle.setVisible (false);
        for (auto& anchor : frameHandles)
            anchor->setVisible (false);
        return;
    }

    // The length the visible-range bar spans: the envelope with room after it,
    // or a sample's whole active range.
    const auto room = std::max (1000.0, 1.5 * envelope.getTotalDuration());
    auto length = room;
    // A sample needs room for its active range: 88200 frames at 44100 Hz are 2000 ms. If its
    // envelope lasts 3000 ms, the 4500 ms allowed for the envelope win.
    if (const auto layer = tree.getParent(); layer.hasType (ids::sample))
    {
        // Written as a negation so that a rate that is not a number is caught together with zero
        // and negative ones; each would spoil the division below.
        auto rate = (double) layer.getProperty (ids::samplerate, 0.0);
        if (! (rate > 0.0))
            rate = 44100.0;
        const auto frames = getSampleActiveRange (layer).getLength();
        length = std::max (frames * 1000.0 / rate, room);
    }
    else
    {
        // The bar is shared by the whole selection, so the longest envelope decides, not just the
        // first one.
        for (int i = 0; i < envelopes.size(); ++i)
            length = std::max (length, 1.5 * murl::MultiStageBezEnvVT (envelopes.getTree (i)).getTotalDuration());
    }

    // The length also covers what is displayed now, so scrolling or zooming past the end of the
    // envelope makes the bar's span grow with it.
    length = std::max ((double) visibleRange.getProperty (ids::max, 0.0), length);
    // The length is stored before the message goes out. The message reaches this editor too and
    // calls updateHandles again; that inner call finds the length unchanged and stops there,
    // whereas the opposite order would send messages without end.
    if (length != referenceLength)
    {
        referenceLength = length;
        if (visibleRange.isValid())
            visibleRange.sendPropertyChangeMessage (ids::min);
    }

    // The three vectors have equal length, and index j means stage j in each. Stage 0 has no
    // segment before it, yet it gets control handles, kept hidden, so that no index has to be
    // shifted.
    const auto numStages = envelope.getNumStages();
    while ((int) pointHandles.size() < numStages)
    {
        control1Handles.push_back (createHandle (10));
        control2Handles.push_back (createHandle (10));
        pointHandles.push_back (createHandle (11));
        pointHandles.back()->setVisible (true);
    }
    while ((int) pointHandles.size() > numStages)
    {
        control1Handles.pop_back();
        control2Handles.pop_back();
        pointHandles.pop_back();
    }
    // Points are raised above the control handles, so where the two overlap the mouse takes hold
    // of the point.
    for (auto& point : pointHandles)
        point->toFront (false);

    // `start` and `previous` hold the time and level of the point before stage j. Durations add
    // up: stages of 0, 100 and 50 ms put their points at 0, 100 and 150.
    auto start = 0.0, previous = 0.0;
    for (int j = 0; j < numStages; ++j)
    {
        const auto level = std::clamp (envelope.getStageTarget (j), 0.0, 1.0);
        // The first point sits at time 0 whatever duration its stage holds. The clamps affect the
        // display alone and are not written back.
        const auto duration = j == 0 ? 0.0 : std::clamp (envelope.getStageDuration (j), 0.0, 100000.0);

        auto& point = *pointHandles[(size_t) j];
        point.xValue = start + duration;
        point.yValue = level;
        point.updatePosition();
        if (const auto selected = envelope.isStageSelected (j); point.selected != selected)
        {
            point.selected = selected;
            point.repaint();
        }

        if (j == 0)
        {
            control1Handles.front()->setVisible (false);
            control2Handles.front()->setVisible (false);
        }
        else
        {
            // Turns a fraction into a position: from time 100 with a duration of 200, x 0.25 gives
            // 150; from level 0.2 to 0.8, y 0.5 gives 0.5. The limits 0.04 and 0.96 keep the
            // handle off the times of both end points, and moveControlPoint applies the same ones
            // when it goes the other way.
            const auto place = [&] (murl::GraphDragHandle& handle, juce::Point<double> control)
            {
                handle.xValue = start + duration * std::clamp (control.x, 0.04, 0.96);
                handle.yValue = previous + (level - previous) * std::clamp (control.y, 0.0, 1.0);
                handle.updatePosition();
            };
            place (*control1Handles[(size_t) j], envelope.getControlPoint1 (j));
            place (*control2Handles[(size_t) j], envelope.getControlPoint2 (j));
        }

        start += duration;
        previous = level;
    }

    // Comes after the loop because the visibility test below measures distances to the anchors
    // that have just been moved.
    placeSelectionFrame();
    updateControlHandleVisibility (getMouseXYRelative().toFloat());
    transientFlagHandle.updatePosition();
    transientLineHandle.updatePosition();
}

void EnvelopeEditor::placeSelectionFrame()
{
    // Computes the frame from the selected points in values. Without extent in either direction,
    // as with one selected point, there is nothing to scale and the frame is hidden.
    const auto bounds = envelope.getSelectedPointsBounds();

    if (bounds.getWidth() > 0.0 || bounds.getHeight() != 0.0)
    {
        // Built from two opposite corners, which JUCE sorts, so the rectangle is right whether the
        // level axis runs upwards or downwards.
        selectionFrame = juce::Rectangle<float> (valueToPixel (bounds.getPosition()), valueToPixel (bounds.getBottomRight()));

        // Five pixels are added on each side, the same margin that paint uses for the dashed
        // frame. Component bounds are whole numbers, so the area is rounded outwards to contain
        // it.
        const auto grownWidth = std::max (selectionFrame.getWidth() + 10.0f, 0.0f);
        const auto grownHeight = std::max (selectionFrame.getHeight() + 10.0f, 0.0f);
        const auto area = juce::Rectangle<float> (selectionFrame.getX() - 5.0f, selectionFrame.getY() - 5.0f, grownWidth, grownHeight)
                              .getSmallestIntegerContainer();
        selectionFrameHandle.setBounds (area);
        // The handle also carries a position in values. It is taken from the rounded area, so that
        // updatePosition works from values which belong to the bounds just set.
        const auto centre = pixelToValue (area.toFloat().getCentre());
        selectionFrameHandle.xValue = centre.x;
        selectionFrameHandle.yValue = centre.y;
        selectionFrameHandle.updatePosition();

        // The anchors sit 2.75 px outside the points, between these and the dashed frame. For a
        // selection 100 px wide the frame is 110 px and the anchor rectangle 105.5 px wide.
        const auto w = std::max (grownWidth - 4.5f, 0.0f), h = std::max (grownHeight - 4.5f, 0.0f);
        const juce::Rectangle<float> anchors (selectionFrame.getX() - 2.75f, selectionFrame.getY() - 2.75f, w, h);
        for (int k = 0; k < 8; ++k)
        {
            auto& anchor = *frameHandles[(size_t) k];
            anchor.setPixelPosition (getFramePoint (anchors, k));
            // Points on one level leave no height to scale, so just the anchors 3 and 7 remain.
            // During a rubber band they are all hidden, as the selection is still changing under
            // the mouse.
            anchor.setVisible (! rubberBandActive && (k == 3 || k == 7 || bounds.getHeight() != 0.0));
        }
        selectionFrameHandle.setVisible (! rubberBandActive);
    }
    else
    {
        selectionFrameHandle.setVisible (false);
        for (auto& anchor : frameHandles)
            anchor->setVisible (false);
        // The zero size is what tells paint to draw no dashed frame; the old position left in the
        // rectangle has no effect then.
        selectionFrame.setSize (0.0f, 0.0f);
    }

    // Runs after updateHandles has raised the points, which puts the anchors above them where they
    // overlap.
    for (auto& anchor : frameHandles)
        anchor->toFront (false);
}

// Control handles are shown on demand, to keep the display readable. What should be visible is
// first collected from two tests and then applied, so a handle that one test rejects and the other
// accepts does not flicker.
void EnvelopeEditor::updateControlHandleVisibility (juce::Point<float> mouse)
{
    const auto n = (int) control1Handles.size();
    std::vector<bool> show1 ((size_t) n, false), show2 ((size_t) n, false);

    const auto nearOrHeld = [mouse] (const murl::GraphDragHandle& handle)
    {
        // The limit is 6 px, compared as a square. A held handle stays visible even when the mouse
        // outruns it, for instance where its position is clamped.
        return handle.anchor.getDistanceSquaredFrom (mouse) < 36.0f || handle.isMouseButtonDown();
    };

    for (int i = 1; i < n; ++i)
    {
        show1[(size_t) i] = nearOrHeld (*control1Handles[(size_t) i]);
        show2[(size_t) i] = nearOrHeld (*control2Handles[(size_t) i]);
    }

    // The segment under the mouse shows both its handles.
    for (int i = 1; i < n && i < (int) pointHandles.size(); ++i)
    {
        const auto a = pointHandles[(size_t) i - 1]->anchor.x, b = pointHandles[(size_t) i]->anchor.x;
        const auto low = std::min (a, b), high = std::max (a, b);
        // Points run from left to right in time, so once a segment begins beyond the right edge,
        // the later ones do too.
        if (low - 3.0f > (float) getWidth())
            break;
        // Three pixels of tolerance on either side also make steep or vertical segments reachable:
        // between anchors at 100 and 160 the mouse counts from 97 up to just below 163.
        if (low - 3.0f <= mouse.x && mouse.x < high + 3.0f && 0.0f <= mouse.y && mouse.y < (float) getHeight())
            show1[(size_t) i] = show2[(size_t) i] = true;
    }

    // The lines from the points to their control handles are painted by the editor itself, not by
    // the handles, so a change of visibility needs a repaint here.
    auto changed = false;
    for (int i = 1; i < n; ++i)
    {
        for (auto* handle : { control1Handles[(size_t) i].get(), control2Handles[(size_t) i].get() })
        {
            const auto show = handle == control1Handles[(size_t) i].get() ? show1[(size_t) i] : show2[(size_t) i];
            if (handle->isVisible() != show)
            {
                handle->setVisible (show);
                changed = true;
            }
        }
    }

    if (changed)
        repaint();
}

//============================================================================== edits of every shown envelope
void EnvelopeEditor::forEachEnvelope (const std::function<void (murl::MultiStageBezEnvVT&, juce::UndoManager*)>& edit)
{
    // The wrapper made for each tree is temporary, but a ValueTree refers to shared data, so the
    // edit lands in the layer. Listeners run during each write, which means that the handles may
    // already have been rebuilt when the next envelope gets the edit.
    auto* undoManager = getUndoManager();
    for (int i = 0; i < envelopes.size(); ++i)
    {
        murl::MultiStageBezEnvVT bound (envelopes.getTree (i));
        edit (bound, undoManager);
    }
}

void EnvelopeEditor::deleteSelectedPoints()
{
    // Goes downwards so that a removal does not shift the indices still to come, and stops at 1
    // because the first point has to stay. Which points go is read from the first envelope; the
    // same indices are then removed from all.
    for (auto j = envelope.getNumStages() - 1; j >= 1; --j)
    {
        if (! envelope.isStageSelected (j))
            continue;

        forEachEnvelope ([j] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.removeStage (j, um); });
        // Repeated after each removal, since a different stage may now be the last one or stand at
        // a loop end.
        enforceEnvelopeRules();
    }
}

void EnvelopeEditor::insertPointAfter (int index)
{
    // The position is found on screen: halfway between this anchor and the next, or 16 px to the
    // right of the last point at its level. Anchors at (100, 40) and (200, 80) give (150, 60). An
    // index of -1 or past the end inserts nothing.
    const auto n = (int) pointHandles.size();
    if (! juce::isPositiveAndBelow (index, n))
        return;

    const auto here = pointHandles[(size_t) index]->anchor;
    const auto pixel = index < n - 1 ? (here + pointHandles[(size_t) index + 1]->anchor) / 2.0f
                                     : here + juce::Point<float> (16.0f, 0.0f);
    const auto value = pixelToValue (pixel);

    forEachEnvelope ([value] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.splitStagesAt (value, um); });
    enforceEnvelopeRules();
}

void EnvelopeEditor::deselectAllPoints()
{
    // Selection marks are written to the displayed envelope alone. The other envelopes need none,
    // as edits reach them by the stage numbers found here.
    auto* undoManager = getUndoManager();
    for (int i = 0; i < envelope.getNumStages(); ++i)
        envelope.setStageSelected (i, false, undoManager);
}

// Restores the conditions between levels after an edit and is therefore called last by the methods
// that move, add or remove points. It reads the levels from the displayed envelope and writes them
// to all, which makes sense only while these are equal.
void EnvelopeEditor::enforceEnvelopeRules()
{
    if (! singleEnvelopeMode)
        return;

    // The ends are set before the loop levels are read below, so a loop that includes an end point
    // is levelled with the value it really has.
    if (zeroEndLevels)
    {
        forEachEnvelope ([] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um)
        {
            e.setStageTarget (0, 0.0, um);
            e.setStageTarget (e.getNumStages() - 1, 0.0, um);
        });
    }

    if (! envelope.hasValidLoop())
        return;

    // A loop repeats without a jump when both its points share one level. Which level that is
    // depends among other things on the point dragged last; no result means that nothing has to be
    // written.
    const auto [loopStart, loopEnd] = envelope.getLoopPoints();
    const auto level = levelledLoopLevel (envelope.getStageTarget (loopStart), envelope.getStageTarget (loopEnd), loopStart,
                                          loopEnd, draggedPointIndex, zeroEndLevels, envelope.getNumStages());
    if (! level)
        return;

    // The names from the structured binding are captured through initialisers because C++17 does
    // not let a lambda capture them directly.
    forEachEnvelope ([loopStart = loopStart, loopEnd = loopEnd, l = *level] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um)
    {
        e.setStageTarget (loopStart, l, um);
        e.setStageTarget (loopEnd, l, um);
    });
}

//============================================================================== menu actions
std::vector<int> EnvelopeEditor::getSelectedPoints() const
{
    // The indices come out in ascending order, and setLoopToSelection relies on that when it takes
    // the first and last as loop ends.
    std::vector<int> selected;
    for (int i = 0; i < envelope.getNumStages(); ++i)
        if (envelope.isStageSelected (i))
            selected.push_back (i);
    return selected;
}

// For the first point this asks for index -1, which insertPointAfter turns down, so nothing is
// added to the left of time 0.
void EnvelopeEditor::addPointLeft (int k)    { insertPointAfter (k - 1); }
void EnvelopeEditor::addPointRight (int k)   { insertPointAfter (k); }

// A curve belongs to the stage at its right end. The handle to the left of point k is therefore
// the second control point of stage k itself.
void EnvelopeEditor::straightenLeftHandle (int k)
{
    forEachEnvelope ([k] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.setControlPoint2 (k, straightEnd, um); });
}

// The handle to the right of point k belongs to the following segment, so it is the first control
// point of stage k + 1.
void EnvelopeEditor::straightenRightHandle (int k)
{
    forEachEnvelope ([k] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.setControlPoint1 (k + 1, straightStart, um); });
}

void EnvelopeEditor::addPointsAtSelection()
{
    // Three attempts in order: a point between each pair of selected neighbours, otherwise one
    // after each selected point, otherwise one after the last point of the envelope.
    auto* undoManager = getUndoManager();

    // Downwards, so that the indices still to visit stay where they were.
    auto foundPair = false;
    for (auto i = envelope.getNumStages() - 2; i >= 0; --i)
    {
        if (envelope.isStageSelected (i) && envelope.isStageSelected (i + 1))
        {
            // With points 1 and 2 selected, the new point becomes 2 and the former point 2 becomes
            // 3, which is why i + 2 is marked. insertPointAfter reads the handle anchors, and
            // these are current on the next round because the tree callbacks run during the
            // insertion.
            insertPointAfter (i);
            envelope.setStageSelected (i + 2, true, undoManager);   // the former point i + 1
            foundPair = true;
        }
    }
    if (foundPair)
        return;

    // Here the selection moves on to the new point: with point 2 selected, the point inserted as
    // number 3 carries the mark afterwards. Going downwards also ensures that a mark set at i + 1
    // is not visited again.
    auto foundPoint = false;
    for (auto i = envelope.getNumStages() - 1; i >= 0; --i)
    {
        if (envelope.isStageSelected (i))
        {
            envelope.setStageSelected (i, false, undoManager);
            insertPointAfter (i);
            envelope.setStageSelected (i + 1, true, undoManager);
            foundPoint = true;
        }
    }
    // Nothing was selected, so the envelope is extended at its end. With no stages the index is -1
    // and nothing happens.
    if (! foundPoint)
        insertPointAfter (envelope.getNumStages() - 1);
}

void EnvelopeEditor::selectAllPoints()
{
    auto* undoManager = getUndoManager();
    for (int i = 0; i < envelope.getNumStages(); ++i)
        envelope.setStageSelected (i, true, undoManager);
}

void EnvelopeEditor::straightenSelectedSections()
{
    // A section counts when both its ends are selected. Its curve is stored in the stage at its
    // right end, hence i + 1 in the edits.
    for (int i = 0; i + 1 < envelope.getNumStages(); ++i)
    {
        if (envelope.isStageSelected (i) && envelope.isStageSelected (i + 1))
        {
            forEachEnvelope ([i] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um)
            {
                e.setControlPoint1 (i + 1, straightStart, um);
                e.setControlPoint2 (i + 1, straightEnd, um);
            });
        }
    }
}

void EnvelopeEditor::makeTangentsHorizontal()
{
    // In a segment's own scale y 0 is the level of the point before it and y 1 the level of its
    // own point. Between 0.2 and 0.8, a first control point with y 0 lies at 0.2, level with the
    // point it starts from.
    for (int i = 0; i < envelope.getNumStages(); ++i)
    {
        if (! envelope.isStageSelected (i))
            continue;

        // Both handles level with the point, at the first envelope's x positions.
        const auto x1 = envelope.getControlPoint1 (i + 1).x, x2 = envelope.getControlPoint2 (i).x;
        // The last point has no segment to its right and the first none to its left, so each of
        // these gets one handle set.
        if (i < envelope.getNumStages() - 1)
            forEachEnvelope ([i, x1] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.setControlPoint1 (i + 1, { x1, 0.0 }, um); });
        if (i > 0)
            forEachEnvelope ([i, x2] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.setControlPoint2 (i, { x2, 1.0 }, um); });
    }
}

void EnvelopeEditor::resetEnvelopes()
{
    // Leaves one stage, no loop and polarity 0. The remaining level is 1 for the volume envelope
    // of a sample, so that it passes at full level, and 0 for other envelopes.
    forEachEnvelope ([] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um)
    {
        auto tree = e.getTree();
        const auto sampleVolume = tree.hasType (ids::envvol) && tree.getParent().hasType (ids::sample);
        e.removeAllButFirstStage (um);
        e.setLoopPoints ({ -1, -1 }, um);
        e.setStageTarget (0, sampleVolume ? 1.0 : 0.0, um);
        tree.setProperty (ids::pol, 0, um);
    });
}

void EnvelopeEditor::markLoopStart (int k)
{
    // The other loop end is taken from the displayed envelope and written to all, so their loops
    // agree afterwards. While that end is still unset the pair may form no valid loop, and
    // enforceEnvelopeRules then leaves the levels alone.
    const auto loopEnd = envelope.getLoopPoints().second;
    forEachEnvelope ([k, loopEnd] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.setLoopPoints ({ k, loopEnd }, um); });
    enforceEnvelopeRules();
}

void EnvelopeEditor::markLoopEnd (int k)
{
    // Counterpart of markLoopStart: the start is kept and the end replaced. Levelling follows
    // because the newly marked point may stand at another level than the start.
    const auto loopStart = envelope.getLoopPoints().first;
    forEachEnvelope ([k, loopStart] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.setLoopPoints ({ loopStart, k }, um); });
    enforceEnvelopeRules();
}

void EnvelopeEditor::setLoopToSelection()
{
    // Points selected in between do not matter: a selection of 1, 3 and 4 gives a loop from 1 to
    // 4. One point alone makes no loop and leaves the existing one as it is.
    const auto selected = getSelectedPoints();
    if (selected.size() < 2)
        return;

    const auto loop = std::make_pair (selected.front(), selected.back());
    forEachEnvelope ([loop] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.setLoopPoints (loop, um); });
    enforceEnvelopeRules();
}

void EnvelopeEditor::clearLoop()
{
    // The pair of -1 stands for no loop throughout this class. Levels stay as they are, since
    // without a loop nothing ties them together.
    forEachEnvelope ([] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.setLoopPoints ({ -1, -1 }, um); });
}

void EnvelopeEditor::applyEnvelopePreset (const juce::String& name)
{
    // An unknown name changes nothing. The lookup comes before the first write, so the envelopes
    // are not emptied for a preset that does not exist.
    const auto* preset = findEnvelopePreset (name);
    if (preset == nullptr)
        return;

    // The order matters: the old stages go first, the first one takes the start level, then the
    // new ones are appended. The loop is set after that because its indices refer to stages that
    // did not exist before.
    forEachEnvelope ([preset] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um)
    {
        e.removeAllButFirstStage (um);
        // A preset that neither clears the loop nor brings its own leaves the loop indices as
        // removing the stages left them.
        if (preset->clearsLoop)
            e.setLoopPoints ({ -1, -1 }, um);
        e.setStageTarget (0, preset->startLevel, um);

        for (const auto& stage : preset->stages)
        {
            // A stage with a curve is appended by its target and two control points, without a
            // duration; a plain stage passes its duration in milliseconds.
            if (stage.curve)
                e.appendStageWithCurve (stage.target, stage.curve->first, stage.curve->second, um);
            else
                e.appendStage (stage.target, stage.durationMs, um);
        }

        if (preset->loop)
            e.setLoopPoints (*preset->loop, um);
        e.getTree().setProperty (ids::pol, preset->polarity, um);
    });

    // The envelopes are equal now: bound again, they show one editable curve.
    if (! singleEnvelopeMode)
    {
        const auto shown = envelopes, shownLayers = layers, references = referenceVolumeEnvelopes;
        attachToMVT (shown, shownLayers, references, visibleRange);
    }
}

juce::PopupMenu EnvelopeEditor::buildContextMenu()
{
    // The menu is shown asynchronously and the editor can be deleted while it is open. Each action
    // therefore holds this guarded pointer and does nothing once the editor is gone.
    const juce::Component::SafePointer<EnvelopeEditor> self (this);
    const auto action = [self] (auto&& run)
    {
        return [self, run]
        {
            if (self != nullptr)
                run (*self);
        };
    };

    juce::PopupMenu presets;
    const auto addPresets = [&] (bool periodic)
    {
        presets.addSectionHeader (periodic ? "lfo" : "classic");
        for (const auto& preset : envelopePresets())
            if (preset.periodic == periodic)
                murl::PopupMenuCallback::addItem (presets, preset.name,
                                                  action ([name = preset.name] (EnvelopeEditor& e) { e.applyEnvelopePreset (name); }));
    };
    // The periodic shapes are left out for volume envelopes, which get the classic ones alone.
    addPresets (false);
    if (! envelope.getTree().hasType (ids::envvol))
        addPresets (true);

    // With differing envelopes the selection counts as empty, so no point action is offered for an
    // index that means different points. `k` is the single selected point, or -1, and is copied
    // into the actions as it stands when the menu is built.
    const auto selected = singleEnvelopeMode ? getSelectedPoints() : std::vector<int>();
    const auto k = selected.size() == 1 ? selected.front() : -1;

    juce::PopupMenu menu;
    for (const auto& entry : envelopeMenuEntries (singleEnvelopeMode, selected, envelope.getNumStages(), envelopes.size(),
                                                  envelope.hasValidLoop()))
    {
        using A = EnvelopeMenuAction;
        // The entries decide on order, text and whether an item is enabled; this loop only ties
        // each of them to a method. Separators and the preset menu have no action and use
        // `continue` to skip the addItem call after the switch.
        std::function<void()> run;
        switch (entry.action)
        {
            case A::separator:              menu.addSeparator(); continue;
            case A::presets:                menu.addSubMenu (entry.text, presets); continue;
            case A::addPointLeft:           run = action ([k] (EnvelopeEditor& e) { e.addPointLeft (k); }); break;
            case A::addPointRight:          run = action ([k] (EnvelopeEditor& e) { e.addPointRight (k); }); break;
            case A::deletePoints:           run = action ([] (EnvelopeEditor& e) { e.deleteSelectedPoints(); }); break;
            case A::straightenLeftHandle:   run = action ([k] (EnvelopeEditor& e) { e.straightenLeftHandle (k); }); break;
            case A::straightenRightHandle:  run = action ([k] (EnvelopeEditor& e) { e.straightenRightHandle (k); }); break;
            case A::addPoints:              run = action ([] (EnvelopeEditor& e) { e.addPointsAtSelection(); }); break;
            case A::selectAll:              run = action ([] (EnvelopeEditor& e) { e.selectAllPoints(); }); break;
            case A::deselect:               run = action ([] (EnvelopeEditor& e) { e.deselectAllPoints(); }); break;
            case A::straightenSections:     run = action ([] (EnvelopeEditor& e) { e.straightenSelectedSections(); }); break;
            case A::makeTangentsHorizontal: run = action ([] (EnvelopeEditor& e) { e.makeTangentsHorizontal(); }); break;
            case A::reset:                  run = action ([] (EnvelopeEditor& e) { e.resetEnvelopes(); }); break;
            case A::markLoopStart:          run = action ([k] (EnvelopeEditor& e) { e.markLoopStart (k); }); break;
            case A::markLoopEnd:            run = action ([k] (EnvelopeEditor& e) { e.markLoopEnd (k); }); break;
            case A::setLoopToSelection:     run = action ([] (EnvelopeEditor& e) { e.setLoopToSelection(); }); break;
            case A::clearLoop:              run = action ([] (EnvelopeEditor& e) { e.clearLoop(); }); break;
        }
        murl::PopupMenuCallback::addItem (menu, entry.text, std::move (run), entry.enabled);
    }
    return menu;
}

void EnvelopeEditor::contextMenu (juce::Component* target, juce::Rectangle<int> area)
{
    // With the plugin editor as parent the menu is a component inside its window and not a window
    // of its own on the desktop.
    auto options = juce::PopupMenu::Options().withParentComponent (getPluginEditor());
    // A handle serves as the target itself. Otherwise the area is given in the editor's
    // coordinates and has to be converted, since the menu expects screen coordinates.
    if (target != nullptr)
        options = options.withTargetComponent (target);
    else
        options = options.withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (area));

    buildContextMenu().showMenuAsync (options);
}

//============================================================================== handles
int EnvelopeEditor::indexOf (const std::vector<std::unique_ptr<murl::GraphDragHandle>>& handles,
                             const juce::Component* handle) const
{
    // The handle callbacks pass a plain component. Searching each vector for its address tells
    // which kind of handle it is and which stage it belongs to; -1 means that it is not in this
    // vector.
    for (size_t i = 0; i < handles.size(); ++i)
        if (handles[i].get() == handle)
            return (int) i;
    return -1;
}

int EnvelopeEditor::frameAnchorOf (const juce::Component* handle) const
{
    for (size_t i = 0; i < frameHandles.size(); ++i)
        if (frameHandles[i].get() == handle)
            return (int) i;
    return -1;
}

juce::Point<double> EnvelopeEditor::dragOrigin (const murl::GraphDragHandle& handle) const
{
    // A handle reports its drags as values of its pixel position, which
    // passes through single precision: taking the start the same way makes a
    // direction the mouse did not move a change of exactly 0, so a vertical
    // drag leaves every time as it was.
    return { timeAxis.pixelToValue (handle.rawPosition.x - handle.offset.x),
             levelAxis.pixelToValue (handle.rawPosition.y - handle.offset.y) };
}

// Prepares a drag according to what was grabbed. Points and frame parts keep a copy of the
// envelope and the starting position for moveSelectedPoints; control and transient handles work
// from the live values, so they just clear the selection.
void EnvelopeEditor::handleDragStarted (juce::Component* handle, const juce::MouseEvent& event)
{
    const auto* h = dynamic_cast<murl::GraphDragHandle*> (handle);
    if (h == nullptr)
        return;

    const auto point = indexOf (pointHandles, handle);
    // Is -1 for everything but a point handle. enforceEnvelopeRules passes it on when it picks the
    // common level of the loop points.
    draggedPointIndex = point;

    if (point < 0)
    {
        if (handle != &selectionFrameHandle && frameAnchorOf (handle) < 0)
        {
            deselectAllPoints();
            return;
        }

        // A deep copy, because the live tree is rewritten with each mouse movement while the
        // calculation has to start from the state before the drag.
        dragStartCopy = envelope.getTree().createCopy();
        dragStartValue = dragOrigin (*h);
        const auto bounds = envelope.getSelectedPointsBounds();
        // The frame is kept without its 5 px margin, so that scaling refers to the points
        // themselves and not to the line drawn around them.
        dragStartFrame = juce::Rectangle<float> (valueToPixel (bounds.getPosition()), valueToPixel (bounds.getBottomRight()));
        return;
    }

    // The copy is taken before the selection changes. handleDragEnded looks in it to see whether
    // the point was already selected before this press.
    dragStartCopy = envelope.getTree().createCopy();
    dragStartValue = dragOrigin (*h);
    // Pressing a point that is already selected leaves the others selected too, so that the group
    // can be dragged. A plain click drops them later, in handleDragEnded.
    if (envelope.isStageSelected (point))
        return;

    auto* undoManager = getUndoManager();
    // A newly pressed point joins the selection with Shift and replaces it without, already at the
    // press, so that the drag which may follow moves the right points.
    envelope.setStageSelected (point, true, undoManager);
    if (! event.mods.isShiftDown())
        for (int i = 0; i < envelope.getNumStages(); ++i)
            if (i != point)
                envelope.setStageSelected (i, false, undoManager);
}

void EnvelopeEditor::handleMoved (juce::Component* handle, juce::Point<double> newValues)
{
    // Points, frame anchors and the frame itself share one method, as they all act on the whole
    // selection; either transient marker writes the position of all layers, held at -100 or above.
    // Whatever is left is a control handle.
    const auto frameAnchor = frameAnchorOf (handle);
    if (indexOf (pointHandles, handle) >= 0 || frameAnchor >= 0 || handle == &selectionFrameHandle)
        moveSelectedPoints (handle, frameAnchor, newValues);
    else if (handle == &transientLineHandle || handle == &transientFlagHandle)
        layers.setProperty (ids::transpos, std::max (newValues.x, -100.0), getUndoManager());
    else
        moveControlPoint (handle, newValues);
}

void EnvelopeEditor::moveControlPoint (juce::Component* handle, juce::Point<double> newValues)
{
    // Does the reverse of the placing in updateHandles. It adds up durations until it reaches the
    // stage that owns the handle, because the fraction to be stored counts from the start of that
    // segment.
    auto start = 0.0;
    for (int i = 0; i < envelope.getNumStages(); ++i)
    {
        const auto previous = envelope.getStageTarget (std::max (i - 1, 0));
        const auto isFirst = indexOf (control1Handles, handle) == i;
        if (isFirst || indexOf (control2Handles, handle) == i)
        {
            // The lower limit of 0.1 ms keeps the division below from failing on a segment of no
            // length.
            const auto duration = std::clamp (envelope.getStageDuration (i), 0.1, 100000.0);
            const auto target = std::clamp (envelope.getStageTarget (i), 0.0, 1.0);
            auto control = isFirst ? envelope.getControlPoint1 (i) : envelope.getControlPoint2 (i);
            // With the segment starting at 100 and lasting 200 ms, a mouse time of 150 gives 0.25.
            // A level of 0.5 between 0.2 and 0.8 gives a y of 0.5.
            control.x = std::clamp ((newValues.x - start) / duration, 0.04, 0.96);
            // A flat segment has no height to divide by, and its handle would look the same with
            // any y, so the stored one is kept.
            if (target != previous)
                control.y = std::clamp ((newValues.y - previous) / (target - previous), 0.0, 1.0);

            forEachEnvelope ([i, isFirst, control] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um)
            {
                if (isFirst) e.setControlPoint1 (i, control, um);
                else         e.setControlPoint2 (i, control, um);
            });

            // The cast holds because the component was found in one of the vectors of control
            // handles.
            const auto pixel = static_cast<murl::GraphDragHandle*> (handle)->anchor;
            autoScrollAtEdge ((int) pixel.x, (int) pixel.y, 16, 10);
            return;
        }
        start += envelope.getStageDuration (i);
    }
}

void EnvelopeEditor::moveSelectedPoints (juce::Component* handle, int frameAnchor, juce::Point<double> newValue)
{
    // The whole distance since the press, not the step since the last call. Together with the copy
    // taken at the press this lets a point pushed against a limit come back exactly when the mouse
    // returns.
    const auto delta = newValue - dragStartValue;
    const auto numStages = envelope.getNumStages();

    // Every step starts again from the envelope as the drag found it.
    const murl::MultiStageBezEnvVT before (dragStartCopy);
    // Durations are turned into absolute times, since a drag moves points and not lengths. Stages
    // of 0, 100 and 50 ms give 0, 100 and 150; after the changes they are converted back.
    std::vector<juce::Point<double>> points;
    auto time = 0.0;
    for (int i = 0; i < numStages; ++i)
    {
        time += before.getStageDuration (i);
        points.push_back ({ time, before.getStageTarget (i) });
    }

    // The grabbed anchor is moved by the mouse distance in values and then taken back to pixels,
    // which gives frameScaling the anchor's new place. For a plain move the transform stays an
    // identity and is not used.
    const auto scaling = frameAnchor >= 0
                             ? frameScaling (dragStartFrame, frameAnchor,
                                             valueToPixel (pixelToValue (getFramePoint (dragStartFrame, frameAnchor)) + delta))
                             : juce::AffineTransform();

    for (int i = 0; i < numStages; ++i)
    {
        if (! envelope.isStageSelected (i))
            continue;

        auto& p = points[(size_t) i];
        if (frameAnchor >= 0)
        {
            // The frame is a pixel rectangle, so the point is scaled in pixels and converted back.
            // The limits follow afterwards, because scaling can carry a point before time 0 or
            // beyond the level range.
            const auto moved = pixelToValue (valueToPixel (p).transformedBy (scaling));
            p = { std::max (moved.x, 0.0), std::clamp (moved.y, 0.0, 1.0) };
        }
        else
        {
            p = { std::max (0.0, p.x + delta.x), std::clamp (p.y + delta.y, 0.0, 1.0) };
        }
    }

    // Applied before the write, so the end points do not leave 0 for a moment on every step of the
    // drag, only to be put back by enforceEnvelopeRules.
    if (zeroEndLevels && numStages > 0)
        points.front().y = points.back().y = 0.0;

    // A vertical drag has a distance of exactly 0 in time and counts as forward. The direction
    // decides how moved points and their neighbours are turned into durations, and the stages are
    // written in that same direction.
    const auto forward = delta.x >= 0.0;
    const auto durations = stageDurationsAfterDrag (points, forward);
    for (int step = 0; step < numStages; ++step)
    {
        const auto i = forward ? step : numStages - 1 - step;
        // Each write tells the listeners at once, so the handles pass through states in which only
        // some stages are new. Durations and levels were therefore completed before the first
        // write.
        const auto duration = durations[(size_t) i], level = points[(size_t) i].y;
        forEachEnvelope ([i, duration, level] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um)
        {
            e.setStageDuration (i, duration, um);
            e.setStageTarget (i, level, um);
        });
    }

    enforceEnvelopeRules();

    // Follows the handle's anchor and not the mouse. Drags are measured in values, so scrolling
    // the display underneath does not upset the distance.
    const auto pixel = static_cast<murl::GraphDragHandle*> (handle)->anchor;
    autoScrollAtEdge ((int) pixel.x, (int) pixel.y, 16, 10);
}

void EnvelopeEditor::handleDragEnded (juce::Component* handle, const juce::MouseEvent& event)
{
    // Acts on a press without movement alone. After a real drag the selection stays as
    // handleDragStarted left it.
    const auto point = indexOf (pointHandles, handle);
    if (point < 0 || event.getDistanceFromDragStart() != 0)
        return;

    // A click: a plain one keeps only this point, Shift takes away a point
    // that was selected before it.
    auto* undoManager = getUndoManager();
    if (! event.mods.isShiftDown())
    {
        for (int i = 0; i < envelope.getNumStages(); ++i)
            if (i != point)
                envelope.setStageSelected (i, false, undoManager);
    }
    else if (murl::MultiStageBezEnvVT (dragStartCopy).isStageSelected (point))
    {
        // The copy has to be asked, since the press itself selected the point and the live state
        // would say so in either case. A Shift click on an unselected point thus adds it, and on a
        // selected one removes it.
        envelope.setStageSelected (point, false, undoManager);
    }
}

void EnvelopeEditor::handleDoubleClicked (juce::Component* handle, const juce::MouseEvent& event)
{
    // The first point cannot be removed, so a double click on it does nothing. The selection frame
    // covers the background, so a double click there is passed on as if it had hit the editor and
    // adds a point.
    if (const auto point = indexOf (pointHandles, handle); point >= 1)
        removePoint (point);
    else if (handle == &selectionFrameHandle)
        mouseDoubleClick (event.getEventRelativeTo (this));
}

void EnvelopeEditor::removePoint (int index)
{
    // Every envelope with more than one stage; its loop marks follow.
    forEachEnvelope ([index] (murl::MultiStageBezEnvVT& e, juce::UndoManager* um) { e.removeStage (index, um); });
    enforceEnvelopeRules();
}

void EnvelopeEditor::handleRightClicked (juce::Component* handle, const juce::MouseEvent& event)
{
    if (handle == &selectionFrameHandle)
    {
        // The event arrives in the frame's coordinates and is converted to the editor's. The frame
        // can be large, so the menu opens at a 2 by 2 px area under the mouse and not at the edge
        // of the frame.
        const auto position = event.getEventRelativeTo (this).getPosition();
        contextMenu (nullptr, { position.x - 1, position.y - 1, 2, 2 });
    }
    else
    {
        contextMenu (handle, {});
    }
}

void EnvelopeEditor::handleHover (juce::Component*, const juce::MouseEvent& event)
{
    // While the mouse is over a handle, this child receives the movements and not the editor.
    // Passing them on keeps the visibility of the control handles up to date.
    mouseMove (event.getEventRelativeTo (this));
}

bool EnvelopeEditor::autoScrollAtEdge (int x, int, int margin, int)
{
    // Takes effect once x is less than `margin` from the left or right edge. At a width of 500 and
    // a margin of 16, x 484 does not scroll and 485 does.
    if ((margin <= x && x <= getWidth() - margin) || ! visibleRange.isValid())
        return false;

    const auto low = (float) (double) visibleRange.getProperty (ids::min, 0.0);
    const auto high = (float) (double) visibleRange.getProperty (ids::max, 0.0);
    // Each call moves the display by 5 % of its span: 0 to 1000 becomes 50 to 1050. The speed
    // therefore follows the zoom, and how often it moves depends on how often the mouse reports.
    const auto span = high - low, step = 0.05f * span;

    float newLow, newHigh;
    if (x < margin)
    {
        // The display stops at time 0 with its span kept: from 20 to 1020 it goes to 0 to 1000.
        // Limiting both ends separately would zoom instead.
        newLow = std::max (low - step, 0.0f);
        newHigh = newLow + span;
    }
    else
    {
        newLow = low + step;
        newHigh = high + step;
    }

    auto* undoManager = getUndoManager();
    // Both writes arrive in valueTreePropertyChanged, so the time axis and the handles have
    // already moved when this method returns.
    visibleRange.setProperty (ids::min, (double) newLow, undoManager);
    visibleRange.setProperty (ids::max, (double) newHigh, undoManager);
    return true;
}

//============================================================================== geometry
void EnvelopeEditor::buildEnvelopePath (juce::Path& path, const murl::MultiStageBezEnvVT& envelopeToDraw, bool closed,
                                        const murl::DisplayAxis& levelAxisToUse) const
{
    ::buildEnvelopePath (path, envelopeToDraw, closed,
                         { timeAxis, levelAxisToUse, (float) getWidth(), (float) getHeight(), zeroEndLevels });
}

juce::Point<double> EnvelopeEditor::pixelToValue (juce::Point<float> pixel) const
{
    // Depends on the current range, size and polarity of the axes. A position that has to outlast
    // scrolling, like the rubber band's corners, is therefore stored as a value and converted for
    // drawing.
    return { timeAxis.pixelToValue (pixel.x), levelAxis.pixelToValue (pixel.y) };
}

juce::Point<float> EnvelopeEditor::valueToPixel (juce::Point<double> value) const
{
    return { timeAxis.valueToPixel (value.x), levelAxis.valueToPixel (value.y) };
}

juce::String EnvelopeEditor::getHintText()
{
    // The order decides: no envelope, no hint; differing envelopes have theirs in every case; the
    // one for a single envelope needs an envelope with no segment yet and the user's setting for
    // display hints.
    if (! envelope.getTree().isValid())
        return {};
    if (! singleEnvelopeMode)
        return multipleEnvelopesHint;
    if (envelope.getNumStages() <= 1 && (bool) getDataChild (ids::globalparams).getProperty (ids::showdisplayhints))
        return singleEnvelopeHint;
    return {};
}

//============================================================================== component
bool EnvelopeEditor::keyPressed (const juce::KeyPress& key)
{
    // Keys that belong to the editor return true even if they do nothing in the overlay of several
    // envelopes, so that they are not passed on to the parent as unused.
    const auto modifiers = key.getModifiers();
    const auto shiftCtrlAlt = modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown();
    // With Ctrl held the text character may be a control code instead of the letter, so the key
    // code is compared as well.
    const auto letter = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    const auto plainKeyCode = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if ((key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey)) && ! shiftCtrlAlt)
    {
        if (singleEnvelopeMode)
            deleteSelectedPoints();
        return true;
    }

    // Mouse buttons are ignored here, but Ctrl has to be the only key modifier: with Shift or Alt
    // added the press goes on to the parent.
    if ((letter == 'a' || plainKeyCode == 'a') && modifiers.withoutMouseButtons() == juce::ModifierKeys::ctrlModifier)
    {
        if (singleEnvelopeMode)
            selectAllPoints();
        return true;
    }

    if ((letter == 'r' || plainKeyCode == 'r') && modifiers == juce::ModifierKeys())
    {
        if (singleEnvelopeMode && visibleRange.isValid())
        {
            // Fits the display to the envelope with a tenth of room after it, yet not below 50 ms:
            // an envelope of 400 ms shows 0 to 440, one of 20 ms shows 0 to 50.
            visibleRange.setProperty (ids::min, 0, getUndoManager());
            visibleRange.setProperty (ids::max, std::max (1.1 * envelope.getTotalDuration(), 50.0), getUndoManager());
        }
        return true;
    }

    return false;
}

//============================================================================== mouse on the background
void EnvelopeEditor::mouseDown (const juce::MouseEvent& event)
{
    // The global state, not the event's: the keys held when the press began.
    if (! juce::ModifierKeys::currentModifiers.isShiftDown())
    {
        // A press on the background without Shift starts a new selection; with Shift the present
        // one is kept and extended.
        deselectAllPoints();
        updateHandles();
    }

    // Taken after the deselection, so the copy holds the marks to which the rubber band adds: none
    // without Shift, the former selection with it.
    dragStartCopy = envelope.getTree().createCopy();
    dragStartFrame = selectionFrame;
    // The corner is kept as time and level, so it stays with the curve when the display scrolls
    // during the drag.
    const auto corner = pixelToValue (event.position);
    rubberBand[0] = corner.x;
    rubberBand[1] = corner.y;
}

void EnvelopeEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (! singleEnvelopeMode)
        return;

    // Up to 2 px count as an unsteady click and start no rubber band.
    if (juce::roundToInt (event.getDistanceFromDragStart()) > 2)
    {
        // A drag that begins in the bottom 16 px, at the time scale, selects by time alone,
        // whatever the level of the points. The place of the press decides, so the kind does not
        // change on the way.
        rubberBandTimeOnly = juce::roundToInt (event.mouseDownPosition.y) > getHeight() - 16;
        rubberBandActive = true;
        repaint();

        const auto corner = pixelToValue (event.position);
        rubberBand[2] = corner.x;
        rubberBand[3] = corner.y;

        const murl::MultiStageBezEnvVT startSelection (dragStartCopy);
        auto* undoManager = getUndoManager();
        // Each step starts from the marks held at the press, so a point that the band leaves again
        // loses its mark, while those selected before keep theirs.
        for (int i = 0; i < (int) pointHandles.size(); ++i)
        {
            const auto& handle = *pointHandles[(size_t) i];
            const auto inside = rubberBandContains (rubberBand, rubberBandTimeOnly,
                                                    { handle.xValue, juce::jlimit (0.0, 1.0, handle.yValue) });
            envelope.setStageSelected (i, startSelection.isStageSelected (i) || inside, undoManager);
        }
    }

    autoScrollAtEdge (event.x, event.y, 16, 10);
}

void EnvelopeEditor::mouseUp (const juce::MouseEvent& event)
{
    if (! singleEnvelopeMode)
    {
        // A double click in the overlay copies an envelope, so a single one has to wait until it
        // is clear that no second follows. The time of release identifies the click that is
        // waiting.
        lastMouseUpTime = clock();
        // The editor may be gone when the delay ends.
        deferredClick.action = [editor = juce::Component::SafePointer<EnvelopeEditor> (this), stamp = lastMouseUpTime,
                                clicks = event.getNumberOfClicks()]
        {
            if (editor != nullptr)
                editor->selectLayersOfClickedEnvelopes (stamp, clicks);
        };
        deferredClick.startTimer (clickDelayMs);
        return;
    }

    if (event.mods.isRightButtonDown())
        contextMenu (nullptr, { event.x - 1, event.y - 1, 2, 2 });

    if (rubberBandActive)
    {
        // Cleared before updateHandles, because placeSelectionFrame keeps the frame and its
        // anchors hidden as long as a rubber band is active.
        rubberBandActive = false;
        updateHandles();
        repaint();
    }
}

void EnvelopeEditor::selectLayersOfClickedEnvelopes (double mouseUpTime, int numberOfClicks)
{
    // A later release has changed the stored time, which makes this click out of date; the second
    // release of a double click is turned away by its count.
    if (mouseUpTime != lastMouseUpTime || numberOfClicks != 1)
        return;

    // The selection may have changed during the delay, so the flags are fitted to the present
    // number of envelopes before they are used as indices.
    hoveredEnvelopes.resize ((size_t) envelopes.size(), false);
    // A click that hit no curve leaves the layer selection as it is.
    if (std::find (hoveredEnvelopes.begin(), hoveredEnvelopes.end(), true) == hoveredEnvelopes.end())
        return;

    // Recorded first: a selection change binds this editor again.
    std::vector<std::pair<juce::ValueTree, bool>> hits;
    for (int i = 0; i < envelopes.size(); ++i)
        hits.emplace_back (envelopes.getTree (i).getParent(), hoveredEnvelopes[(size_t) i]);

    auto* undoManager = getUndoManager();
    for (auto& [layer, hit] : hits)
    {
        if (! layer.isValid())
            continue;

        // Layers whose curve was hit are selected and the others deselected. With B hit among A, B
        // and C, only B remains, and a group around A or C loses its mark too, since it is no
        // longer selected as a whole.
        layer.setProperty (ids::selected, hit, undoManager);
        if (auto group = layer.getParent(); ! hit && group.hasType (ids::sgroup))
            group.setProperty (ids::selected, false, undoManager);
    }
}

void EnvelopeEditor::mouseMove (const juce::MouseEvent& event)
{
    if (singleEnvelopeMode)
    {
        // In this mode there are no curves to tell apart; the mouse position only decides which
        // control handles appear.
        updateControlHandleVisibility (event.position);
        return;
    }

    hoveredEnvelopes.resize ((size_t) envelopes.size(), false);
    auto changed = false;
    for (int i = 0; i < envelopes.size(); ++i)
    {
        juce::Path curve;
        buildEnvelopePath (curve, murl::MultiStageBezEnvVT (envelopes.getTree (i)), false, levelAxis);
        // A curve counts as hovered within 4 px. Several can be so at once, and a click then
        // selects all their layers.
        const bool near = pathPassesNear (curve, event.getPosition().toFloat(), 4.0f);
        // Compared with the old flag before that is overwritten, so that a movement which changes
        // nothing causes no repaint.
        changed = changed || hoveredEnvelopes[(size_t) i] != near;
        hoveredEnvelopes[(size_t) i] = near;
    }

    if (changed)
        repaint();
}

void EnvelopeEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    auto* undoManager = getUndoManager();
    if (singleEnvelopeMode)
    {
        // The same time and level go to all envelopes, which keeps them equal and the editor in
        // this mode.
        const auto point = pixelToValue (event.getPosition().toFloat());
        forEachEnvelope ([&] (murl::MultiStageBezEnvVT& each, juce::UndoManager* undo) { each.splitStagesAt (point, undo); });
        enforceEnvelopeRules();
        return;
    }

    // Where several curves lie under the mouse, the first of them in the selection is the source.
    const auto hovered = std::find (hoveredEnvelopes.begin(), hoveredEnvelopes.end(), true);
    if (hovered == hoveredEnvelopes.end())
        return;

    // A whole copy (properties and children, the surplus removed) of the
    // hovered envelope into every other, so that all of them are equal.
    const auto source = envelopes.getTree ((int) std::distance (hoveredEnvelopes.begin(), hovered));
    for (int j = 0; j < envelopes.size(); ++j)
        if (auto target = envelopes.getTree (j); target.isValid() && target != source)
            target.copyPropertiesAndChildrenFrom (source, undoManager);

    // Copies: binding assigns the members it is given.
    const auto shown = envelopes, shownLayers = layers, references = referenceVolumeEnvelopes;
    // The comparison in attachToMVT runs again and finds equal envelopes, so the overlay turns
    // into one editable curve.
    attachToMVT (shown, shownLayers, references, juce::ValueTree (visibleRange));
}

void EnvelopeEditor::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    timeAxis.setPixelRange (axisInset, w - axisInset);

    // Goes through the handler for `modfactn` so that the axis direction, the handles and the
    // cached background are renewed together. Without stages the axis is simply set upright.
    if (auto tree = envelope.getTree(); tree.getChildWithName (ids::stages).isValid())
        valueTreePropertyChanged (tree, ids::modfactn);
    else
        levelAxis.setPixelRange (h - axisInset, levelTopInset);

    // The reference has an axis of its own that does not turn with polarity, so a volume curve or
    // level stays upright behind an inverted envelope.
    referenceAxis.setPixelRange (h - axisInset, levelTopInset);

    // The transient line runs from the top down to its flag at the bottom.
    constexpr int flagSize = 13;
    // At a height of 200 the line covers 0 to 187 and the flag 187 to 200. Below 13 px the line's
    // height is held at 0.
    transientLineHandle.setBounds (transientLineHandle.getX(), 0, 8, std::max (getHeight() - flagSize, 0));
    transientFlagHandle.setBounds (0, getHeight() - flagSize, flagSize, flagSize);

    // Anchors are pixel positions, so they are renewed once both axes know the new size.
    updateHandles();
}

void EnvelopeEditor::paintBackground (juce::Graphics& g)
{
    if (! envelope.getTree().isValid())
        return;

    // The level labels depend on the envelope's kind, factor and polarity. They are the reason why
    // changes of these properties clear the background cache.
    const auto grid = getGridColour();
    for (const auto& tick : envelopeLevelTicks (envelope.getTree().hasType (ids::envvol), envelope.getEnvelopeModFactor(),
                                                envelope.getPolarity()))
        drawGridLine (g, levelAxis, (float) tick.position, tick.label, tick.length, murl::GridLineStyle::rightTick, grid);

    // The axis counts in milliseconds, so 0.5 px per unit are 500 px per second. The time ticks
    // are chosen by this density.
    const auto pixelsPerSecond = std::abs (timeAxis.pixelsPerUnit) * 1000.0;
    for (const auto& tick : envelopeTimeTicks (timeAxis.minimum, timeAxis.maximum, pixelsPerSecond))
        drawGridLine (g, timeAxis, (float) tick.position, tick.label, tick.length, murl::GridLineStyle::bottomTick, grid);
}

void EnvelopeEditor::paint (juce::Graphics& g)
{
    // The time and level labels under a point's number or the transient flag
    // give way to it. Those that come back or go may lie outside this paint's clip.
    std::vector<juce::Rectangle<float>> labelFree;
    if (showNumbers)
        for (const auto& point : pointHandles)
            labelFree.push_back (envelopePointNumberArea (point->anchor));
    if (transientFlagHandle.isVisible())
        labelFree.push_back (transientFlagHandle.getBounds().toFloat());
    // The new areas have to be stored in any case, so that call stands first in the condition. If
    // they changed while just a part is being painted, a full repaint follows, because labels
    // outside that part would keep their old state.
    if (setLabelFreeAreas (std::move (labelFree)) && ! g.getClipBounds().contains (getLocalBounds()))
        repaint();

    paintCachedBackground (g);

    if (! envelope.getTree().isValid())
        return;

    // Drawn straight after the background, so that the curves, numbers and handle lines stay in
    // front of it.
    if (showReference)
        paintReference (g);

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto hint = getHintText();

    const auto hintPlate = getBackgroundColour().withMultipliedAlpha (0.85f);
    if (! singleEnvelopeMode)
    {
        // The overlay ends the painting here: loop, numbers, handle lines and selection all refer
        // to points of one envelope. The hint comes after the curves and its plate dims them
        // behind the text.
        paintOverlaidEnvelopes (g);
        drawCentredLines (g, hint, murl::lunokaFont13(), getSchemeColour (ids::disphinttext), hintPlate,
                          { w / 2.0f - 140.0f, (float) (int) (0.382f * h) - 8.0f, 280.0f, 16.0f });
        return;
    }

    if (bipolarDisplay)
    {
        // Snapping to physical pixels needs the line's place in the whole plugin editor and not
        // just in this component, hence the offset of its top edge.
        const auto origin = getPluginEditor() != nullptr ? getPluginEditor()->getLocalPoint (this, juce::Point<float>()).y : 0.0f;
        const auto y = murl::snapToPhysicalPixel (g, levelAxis.valueToPixel (0.5), origin) + 0.25f;
        g.setColour (getSchemeColour (ids::dispruler));
        g.drawLine (0.0f, y, w - 16.0f, y, 0.375f);
    }

    if (hint.isNotEmpty())
    {
        drawCentredLines (g, hint, murl::lunokaFont13(), getSchemeColour (ids::disphinttext), hintPlate,
                          { w / 2.0f - 80.0f, (float) (int) (0.382f * h) - 16.0f, 160.0f, 32.0f });
    }

    if (showNumbers)
        paintNumbers (g);

    // Loop area and handle lines come before the curve, which therefore runs over them
    // uninterrupted.
    paintLoop (g);
    paintCurveHandleLines (g);

    juce::Path curve;
    buildEnvelopePath (curve, envelope, false, levelAxis);
    g.setColour (getSchemeColour (ids::dispsignal));
    g.strokePath (curve, juce::PathStrokeType (1.5f));

    if (! rubberBandActive && (selectionFrame.getWidth() > 0.0f || selectionFrame.getHeight() > 0.0f))
    {
        juce::Path frame;
        frame.addRectangle (selectionFrame.getX() - 5.0f, selectionFrame.getY() - 5.0f,
                            std::max (selectionFrame.getWidth() + 10.0f, 0.0f), std::max (selectionFrame.getHeight() + 10.0f, 0.0f));
        const float dashes[] = { 5.0f, 3.0f };
        juce::Path dashed;
        // The dashed stroke comes back as an outline of the dashes, 5 px long with gaps of 3, and
        // so it is filled and not stroked again.
        juce::PathStrokeType (0.5f).createDashedStroke (dashed, frame, dashes, 2);
        g.setColour (getSchemeColour (ids::handle));
        g.fillPath (dashed);
    }

    if (rubberBandActive)
    {
        auto band = juce::Rectangle<float> (valueToPixel ({ rubberBand[0], rubberBand[1] }), valueToPixel ({ rubberBand[2], rubberBand[3] }));
        // A selection by time reaches 5 px beyond the top and bottom, so that only its left and
        // right borders are visible.
        if (rubberBandTimeOnly)
            band = band.withY (-5.0f).withHeight (h + 10.0f);
        g.setColour (getSchemeColour (ids::displaydragrect));
        g.fillRect (band);
        g.setColour (getSchemeColour (ids::displaydragrectframe));
        g.drawRect (band, 0.75f);
    }
}

void EnvelopeEditor::paintReference (juce::Graphics& g)
{
    // The number of references drawn is limited, while their opacity follows the full number of
    // envelopes.
    const auto n = std::min (envelopes.size(), maxReferenceLayers);
    g.setColour (murl::withAlphaFraction (getSchemeColour (ids::dispruler), envelopeReferenceAlpha (envelopes.size())));

    for (int i = 0; i < n; ++i)
    {
        const auto layer = envelopes.getTree (i).getParent();
        if (layer.hasType (ids::sample))
            paintSampleReference (g, layer);
        else if (i < referenceVolumeEnvelopes.size())
        {
            // Layers other than samples have no waveform; their volume envelope stands in as a
            // filled area. It is matched by index, so both selections must list the layers in the
            // same order.
            const murl::MultiStageBezEnvVT volume (referenceVolumeEnvelopes.getTree (i));
            juce::Path area;
            buildEnvelopePath (area, volume, true, referenceAxis);
            g.fillPath (area);
        }
    }
}

void EnvelopeEditor::paintSampleReference (juce::Graphics& g, const juce::ValueTree& layer)
{
    const murl::SampleLayerRef sample (layer);
    const auto rate = sample.getSamplerate();
    const auto active = getSampleActiveRange (layer);
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Time 0 of the envelope is the start of the active range. With 44100 active frames at 44100
    // Hz the sample ends at 1000 ms.
    const auto startX = timeAxis.valueToPixel (0.0);
    const auto endX = timeAxis.valueToPixel (active.getLength() * 1000.0 / rate);

    // The frames under the display, counted from the layer's start marker.
    const auto left = std::max (startX, 0.0f);
    // Turns a pixel into frames since the start of the active range: 500 ms at 44100 Hz are frame
    // 22050.
    const auto frameAt = [&] (float pixel) { return (int) (timeAxis.pixelToValue (pixel) * rate / 1000.0); };
    const auto firstFrame = frameAt (left);
    // The upper end is held at or above the lower one, so a sample that begins to the right of the
    // display gives an empty range and not a reversed one.
    const juce::Range<int> frames (active.getStart() + firstFrame, active.getStart() + std::max (firstFrame, frameAt (w)));

    const auto channels = std::max (getSampleNumChannels (layer), 1);
    // The channels share the height: at 200 px two of them get strips from 2 to 98 and from 102 to
    // 198.
    const auto stripHeight = h / (float) channels;
    for (int k = 0; k < channels; ++k)
    {
        const juce::Rectangle<float> strip (left, (float) k * stripHeight + 2.0f, w - left, stripHeight - 4.0f);
        g.fillPath (SampleWaveformDisplay::createWaveformPath (sample, getPluginEditor(), frames, strip, k, true, true));
        // The centre line is limited to the part of the sample in view, with 1 px beyond the edges
        // so that its ends do not show.
        g.drawLine (std::max (startX, -1.0f), strip.getCentreY(), std::min (w + 1.0f, endX), strip.getCentreY(), 1.0f);
    }

    // The vertical lines mark where the sample begins and ends, each drawn only if that place is
    // within the display.
    if (startX <= w && endX >= 0.0f)
    {
        if (startX >= 0.0f)
            g.drawLine (startX, -1.0f, startX, h + 2.0f, 1.0f);
        if (endX <= w)
            g.drawLine (endX, -1.0f, endX, h + 2.0f, 1.0f);
    }
}

void EnvelopeEditor::paintOverlaidEnvelopes (juce::Graphics& g)
{
    // Copies, because each curve is drawn by its own polarity while levelAxis is set for the first
    // envelope alone. The range of levels is carried over and just the pixels are replaced.
    auto upright = levelAxis, upsideDown = levelAxis;
    const auto h = (float) getHeight();
    upright.setPixelRange (h - axisInset, levelTopInset);
    upsideDown.setPixelRange (levelTopInset, h - axisInset);

    // The opacity depends on how many curves lie over one another; a hovered one stands out by its
    // thicker line.
    g.setColour (murl::withAlphaFraction (getSchemeColour (ids::dispsignal), envelopeOverlayAlpha (envelopes.size())));
    for (int i = 0; i < envelopes.size(); ++i)
    {
        const murl::MultiStageBezEnvVT shown (envelopes.getTree (i));
        juce::Path curve;
        buildEnvelopePath (curve, shown, false, shown.getPolarity() == 1 ? upsideDown : upright);
        const auto hovered = i < (int) hoveredEnvelopes.size() && hoveredEnvelopes[(size_t) i];
        g.strokePath (curve, juce::PathStrokeType (hovered ? 2.0f : 0.9f));
    }
}

void EnvelopeEditor::paintLoop (juce::Graphics& g)
{
    const auto n = (int) pointHandles.size();
    // Besides a valid loop this needs two handles, since the area runs from one anchor to another.
    if (! envelope.hasValidLoop() || n <= 1)
        return;

    const auto [start, end] = envelope.getLoopPoints();
    // The indices are held within the handles, which can differ in number from the stages while an
    // edit is under way.
    const auto from = pointHandles[(size_t) std::clamp (start, 0, n - 1)]->anchor;
    const auto to = pointHandles[(size_t) std::clamp (end, 0, n - 1)]->anchor;

    g.setColour (murl::withAlphaFraction (getSchemeColour (ids::dispruler), 0.1f));
    g.fillRect (juce::Rectangle<float> (from.x, 0.0f, to.x - from.x, (float) getHeight()));
    g.setColour (getSchemeColour (ids::handle));
    // One horizontal line at the start point's height is enough where enforceEnvelopeRules has
    // brought both loop points to the same level.
    g.drawLine (from.x, from.y, to.x, from.y, 0.5f);
}

void EnvelopeEditor::paintCurveHandleLines (juce::Graphics& g)
{
    g.setColour (getSchemeColour (ids::handle));
    for (size_t i = 1; i < pointHandles.size(); ++i)
    {
        // The first control handle hangs on the point before the segment and the second on the
        // point at its end, which matches how a cubic curve leaves and reaches its ends.
        if (control1Handles[i]->isVisible())
            g.drawLine (lineTowards (pointHandles[i - 1]->anchor, control1Handles[i]->anchor), 0.5f);
        if (control2Handles[i]->isVisible())
            g.drawLine (lineTowards (pointHandles[i]->anchor, control2Handles[i]->anchor), 0.5f);
    }
}

void EnvelopeEditor::paintNumbers (juce::Graphics& g)
{
    g.setColour (getSchemeColour (ids::handle));
    for (size_t i = 0; i < pointHandles.size(); ++i)
    {
        const auto text = juce::String ((int) i);
        // Numbers with two digits get a smaller font, as the area for them has a fixed size.
        g.setFont (murl::makeFont (text.length() == 1 ? 10.2f : 9.0f));
        g.drawText (text, envelopePointNumberArea (pointHandles[i]->anchor), juce::Justification::centred, true);
    }

    // Segment numbers sit beside the middle of each segment, on the side
    // nearer the upper part of the display.
    g.setColour (getSchemeColour (ids::dispsignal));
    const auto h = (float) getHeight();
    for (int i = 1; i < (int) pointHandles.size(); ++i)
    {
        const auto from = pointHandles[(size_t) i - 1]->anchor, to = pointHandles[(size_t) i]->anchor;
        const auto c1 = envelope.getControlPoint1 (i), c2 = envelope.getControlPoint2 (i);
        // Scales a control point's fractions into the pixel box between the two anchors. The
        // middle of the segment can then be found on the curve as it appears on screen.
        const auto inBox = [from, to] (juce::Point<double> c)
        {
            return juce::Point<float> (from.x + (float) c.x * (to.x - from.x), from.y + (float) c.y * (to.y - from.y));
        };

        juce::Path segment;
        segment.startNewSubPath (from);
        segment.cubicTo (inBox (c1), inBox (c2), to);
        const auto length = segment.getLength();

        // Shorter segments have no room for a number and are passed over.
        if (length > 4.0f)
        {
            const auto a = segment.getPointAlongPath (length / 2.0f);
            const auto b = segment.getPointAlongPath (length / 2.0f + 0.6f);
            // Two places 0.6 px apart give the direction of the curve. The smallest positive float
            // as a lower limit prevents a division by zero should they coincide.
            const auto direction = (b - a) / std::max (a.getDistanceFrom (b), std::numeric_limits<float>::min());
            // The size follows the segment: 10 px of length give 3, and from 20 px on it stays at
            // 6. The same size sets the distance from the curve, so small numbers also stand
            // closer.
            const auto size = std::min (0.3f * length, 6.0f);
            const auto normal = juce::Point<float> (direction.y, -direction.x) * (size + 0.5f);
            const juce::Point<float> reference ((from.x + to.x) / 2.0f, 0.25f * h);
            const auto p1 = a + normal, p2 = a - normal;
            // Of the two sides of the curve, the one nearer the reference point is taken. The
            // first must be closer by more than half a pixel, so for a nearly equal distance the
            // choice does not jump back and forth.
            const auto centre = p1.getDistanceFrom (reference) + 0.5f < p2.getDistanceFrom (reference) ? p1 : p2;

            const auto text = juce::String (i);
            g.setFont (murl::makeFont (size * (text.length() == 1 ? 1.7f : 1.5f)));
            g.drawText (text, juce::Rectangle<float> (2.0f * size, 2.0f * size).withCentre (centre), juce::Justification::centred, true);
        }

        // Comes after the drawing, so that the segment crossing the right edge still gets its
        // number; those after it lie outside.
        if (to.x > (float) getWidth())
            break;
    }
}
