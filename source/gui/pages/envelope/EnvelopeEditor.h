#pragma once

#include "EnvelopeEditorRules.h"
#include "gui/foundation/drawing/DisplayAxisLinear.h"
#include "gui/foundation/frame/PluginComponent.h"
#include "gui/widgets/graphs/GraphDisplay.h"
#include "gui/widgets/graphs/GraphDragHandle.h"
#include "gui/widgets/graphs/GraphHandleListener.h"
#include "state/MultiStageBezEnvVT.h"
#include "state/MultiValueTree.h"
#include "state/ValueTreeLL.h"

#include <array>
#include <functional>
#include <utility>
#include <memory>
#include <vector>

namespace murl
{
class PluginEditor;
}

/**
    The graph view in which the multi-stage Bézier envelopes of one kind
    ("envvol", "envmod" or "envfilter") of the selected layers are drawn and
    edited.

    When every shown envelope equals the first (selection flags, view ranges
    and pitch tracking aside) the editor is in single-envelope mode: one curve
    with a handle per point and per control point, a selection frame with
    eight scaling anchors, loop marks and numbers; every edit is written into
    all shown envelopes alike. Otherwise it overlays the curves without
    handles. The mode is decided only when the editor is bound.

    Point i lies at the sum of the durations of stages 1..i and at stage i's
    "target"; the selection is "selected" of the first envelope's stages.
    Times run along `timeAxis` (the shared visible range "visrange"), levels
    along `levelAxis` (upside down for "pol" 1).

    Every tree change goes through the processor's undo manager and opens no
    transaction: the editor's timer closes one per gesture or menu action.
    Message thread only.
*/
class EnvelopeEditor : public murl::PluginComponent,
                       public murl::GraphDisplay,
                       public murl::GraphHandleListener
{
public:
    explicit EnvelopeEditor (murl::PluginEditor* editor);
    ~EnvelopeEditor() override;

    //============================================================================== binding
    /** Binds the editor to the envelope trees of the selected layers (at
        least one), the layers, their volume envelopes drawn for reference
        (may be empty) and the shared visible range; decides the mode. */
    void attachToMVT (const murl::MultiValueTree& envelopes, const murl::MultiValueTree& layers,
                      const murl::MultiValueTree& referenceVolumeEnvelopes, const juce::ValueTree& visibleRange);

    /** Brings the handles in step with the first envelope (one point and two
        control handles per stage, the selection frame), and the scrollable
        length `referenceLength`. Without a bound envelope or in multi-envelope
        mode it removes them. */
    void updateHandles();

    /** Places the transient line and flag at the transient layer's
        "transpos" `value` (ms); they show only with `showTransientMarkers`,
        equal positions in every selected layer and a latency mode that
        matches transients (2, 3). The line turns "invaliddata" when the
        position is later than that mode can compensate. */
    void updateTransientMarkers (const juce::var& value);

    /** The deferred single click of multi-envelope mode: when no later
        mouse-up came (`mouseUpTime` is still `lastMouseUpTime`) and it was one
        click, the layers whose curves are under the mouse become the selected
        layers; the other shown layers, and their groups, are deselected. A
        click on no curve changes nothing. */
    void selectLayersOfClickedEnvelopes (double mouseUpTime, int numberOfClicks);

    /** Shows the control handles of the segment under `mouse` (editor
        pixels) and those within 6 px of it or being dragged; the others hide. */
    void updateControlHandleVisibility (juce::Point<float> mouse);

    //============================================================================== edits of every shown envelope
    /** Runs `edit` on a binding of each shown envelope tree in turn, with the
        undo manager. */
    void forEachEnvelope (const std::function<void (murl::MultiStageBezEnvVT&, juce::UndoManager*)>& edit);

    /** Removes every selected point but the start point from every envelope,
        keeping the rules after each removal. */
    void deleteSelectedPoints();
    /** Adds a point halfway (on the chord) to the next point, or 16 px right
        of the last point at its level, in every envelope. */
    void insertPointAfter (int index);
    void deselectAllPoints();
    /** Keeps zero end levels (when asked) and equal loop levels after an edit. */
    void enforceEnvelopeRules();

    //============================================================================== menu actions
    void addPointLeft (int k);
    void addPointRight (int k);
    void straightenLeftHandle (int k);
    void straightenRightHandle (int k);
    void addPointsAtSelection();
    void selectAllPoints();
    void straightenSelectedSections();
    void makeTangentsHorizontal();
    void resetEnvelopes();
    void markLoopStart (int k);
    void markLoopEnd (int k);
    void setLoopToSelection();
    void clearLoop();
    /** Rebuilds every shown envelope as the named preset (see envelopePresets). */
    void applyEnvelopePreset (const juce::String& name);

    /** The context menu for the current selection (see envelopeMenuEntries). */
    juce::PopupMenu buildContextMenu();
    /** Shows the context menu asynchronously, at `target` when given, else at
        `area` (editor pixels). */
    void contextMenu (juce::Component* target, juce::Rectangle<int> area);

    //============================================================================== geometry
    /** The curve of any bound envelope in this editor's pixels, against
        `levelAxisToUse`. */
    void buildEnvelopePath (juce::Path& path, const murl::MultiStageBezEnvVT& envelopeToDraw, bool closed,
                            const murl::DisplayAxis& levelAxisToUse) const;
    juce::Point<double> pixelToValue (juce::Point<float> pixel) const;
    juce::Point<float> valueToPixel (juce::Point<double> value) const;

    /** The hint shown over a curve of at most one point (empty when none). */
    juce::String getHintText();

    //============================================================================== component
    void paint (juce::Graphics& g) override;
    void paintBackground (juce::Graphics& g) override;
    void resized() override;
    /** Delete/Backspace removes the selected points, Ctrl+A selects them
        all, R shows the whole envelope. In multi-envelope mode these keys do
        nothing but are still consumed. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Without Shift held, deselects every point (both modes); records the
        rubber band's first corner and the selection it starts from. */
    void mouseDown (const juce::MouseEvent& event) override;
    /** Single-envelope mode: after more than 2 px the rubber band selects
        the points inside it (by time only when the drag started in the
        bottom 16 px); scrolls at the edges. */
    void mouseDrag (const juce::MouseEvent& event) override;
    /** Single-envelope mode: a right button opens the menu; ends the band. */
    void mouseUp (const juce::MouseEvent& event) override;
    /** Single-envelope mode: the control handles near the mouse; multi mode:
        which curves pass within 4 px (`hoveredEnvelopes`). */
    void mouseMove (const juce::MouseEvent& event) override;
    /** Single-envelope mode: a point at the clicked time and level in every
        envelope; multi mode over a curve: every envelope becomes a copy of
        that one, and the editor binds again (normally single mode). */
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    /** Scrolls the visible range by 5 % of its span when `x` lies within
        `margin` px of the left (never before 0) or right edge. */
    bool autoScrollAtEdge (int x, int y, int margin, int maximumSpeed = 10) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;

    void handleDragStarted (juce::Component* handle, const juce::MouseEvent& event) override;
    void handleMoved (juce::Component* handle, juce::Point<double> newValues) override;
    void handleDragEnded (juce::Component* handle, const juce::MouseEvent& event) override;
    void handleDoubleClicked (juce::Component* handle, const juce::MouseEvent& event) override;
    void handleRightClicked (juce::Component* handle, const juce::MouseEvent& event) override;
    void handleMouseEnter (juce::Component* handle, const juce::MouseEvent& event) override   { handleHover (handle, event); }
    void handleMouseExit (juce::Component* handle, const juce::MouseEvent& event) override    { handleHover (handle, event); }
    void handleMouseMove (juce::Component* handle, const juce::MouseEvent& event) override    { handleHover (handle, event); }

    //============================================================================== state
    murl::DisplayAxisLinear timeAxis;
    bool singleEnvelopeMode = true;
    bool showNumbers = false;
    bool showReference = true;
    bool bipolarDisplay = false;
    bool zeroEndLevels = false;
    bool showTransientMarkers = false;    ///< set by the page that shows volume envelopes
    double lastMouseUpTime = 0.0;         ///< of the last mouse-up in multi-envelope mode (ms)
    /** The time source of the mouse-ups (ms). */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    /** Runs its action once, `clickDelayMs` after a multi-envelope mouse-up
        (a second mouse-up restarts it, and the action then sees two clicks). */
    struct DeferredClick : juce::Timer
    {
        std::function<void()> action;
        void timerCallback() override
        {
            stopTimer();
            if (auto run = std::exchange (action, nullptr))
                run();
        }
    };
    static constexpr int clickDelayMs = 300;
    DeferredClick deferredClick;
    double referenceLength = 1000.0;
    juce::Point<double> dragStartValue;
    std::array<double, 4> rubberBand {};      ///< two corners (ms, level, ms, level)
    int draggedPointIndex = -1;
    bool rubberBandActive = false;
    bool rubberBandTimeOnly = false;
    murl::DisplayAxisLinear levelAxis, referenceAxis;
    murl::MultiValueTree envelopes, referenceVolumeEnvelopes, layers;
    juce::ValueTree visibleRange;
    murl::MultiStageBezEnvVT envelope { juce::ValueTree() };
    juce::ValueTree dragStartCopy;
    std::vector<bool> hoveredEnvelopes;
    juce::Rectangle<float> dragStartFrame, selectionFrame;

    murl::GraphDragHandle selectionFrameHandle { &timeAxis, &levelAxis, 0 };
    std::array<std::unique_ptr<murl::GraphDragHandle>, 8> frameHandles;
    std::vector<std::unique_ptr<murl::GraphDragHandle>> pointHandles, control1Handles, control2Handles;
    murl::GraphDragHandle transientFlagHandle { &timeAxis, &levelAxis, 19 };
    murl::GraphDragHandle transientLineHandle { &timeAxis, &levelAxis, 3 };

private:
    void handleHover (juce::Component* handle, const juce::MouseEvent& event);
    juce::Point<double> dragOrigin (const murl::GraphDragHandle& handle) const;
    void setLevelAxisFromPolarity();
    void moveSelectedPoints (juce::Component* handle, int frameAnchor, juce::Point<double> newValue);
    void moveControlPoint (juce::Component* handle, juce::Point<double> newValue);
    void removePoint (int index);
    std::vector<int> getSelectedPoints() const;
    int indexOf (const std::vector<std::unique_ptr<murl::GraphDragHandle>>& handles, const juce::Component* handle) const;
    int frameAnchorOf (const juce::Component* handle) const;
    std::unique_ptr<murl::GraphDragHandle> createHandle (int style);
    void placeSelectionFrame();

    void paintReference (juce::Graphics& g);
    void paintSampleReference (juce::Graphics& g, const juce::ValueTree& layer);
    void paintOverlaidEnvelopes (juce::Graphics& g);
    void paintLoop (juce::Graphics& g);
    void paintCurveHandleLines (juce::Graphics& g);
    void paintNumbers (juce::Graphics& g);

    juce::ValueTree listenedEnvelope;
    murl::ValueTreeLL transientLayer;    ///< the last selected layer, whose "transpos" the markers show

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeEditor)
};
