#pragma once

#include "state/MultiStageBezEnv.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h> // Point and Rectangle, as the envelope editor uses them

#include <functional>
#include <utility>

namespace murl
{
/** The binding of one envelope node of the state tree.

    An envelope node (a layer's "envvol", "envmod" or "envfilter") holds the
    loop points "loopstart" and "loopend" and a "stages" child with one "stage"
    node per point ("target", "duration" in ms, control points "c1x", "c1y",
    "c2x", "c2y", the editor's "selected"). The binding listens to the node,
    keeps its own flat copy `env` in step with it and calls `onChange` after
    every refresh caused by a tree change. It also flattens the node into other
    records (the sound engine's copies) and offers the editing operations of
    the envelope editor.

    Stage 0 is the start point: its duration reads and stores as 0. A node
    without stages flattens as the one-stage envelope of a new
    MultiStageBezEnv (constant level 1), so a flat record always has a stage.

    Operations that take an UndoManager make each tree change one action in the
    manager's current transaction (never starting one); null changes at once.
    A stage index outside the list reads 0 (or false) and writes nothing.

    Message thread only.
*/
class MultiStageBezEnvVT : private juce::ValueTree::Listener
{
public:
    using LoopPoints = std::pair<int, int>; /**< ("loopstart", "loopend"); -1 each when missing */

    //==============================================================================
    /** Binds the node (see setTree); an invalid node leaves the binding unbound
        with a new record's one-stage envelope. */
    explicit MultiStageBezEnvVT (const juce::ValueTree& envelopeNode);
    ~MultiStageBezEnvVT() override;

    /** Binds another envelope node: listens to it and flattens it into `env`
        (loop points, stage count, every stage) without calling `onChange`.
        Binding an invalid node keeps the stages and loop points of `env`.
        `env`'s sample rate, playback-time flag and run state are kept. */
    void setTree (const juce::ValueTree& envelopeNode);

    /** The bound envelope node (invalid when unbound). */
    juce::ValueTree getTree() const { return envTree; }

    //==============================================================================
    /** Flattens stage `index` of the node into `target`, after resizing
        `target` to the node's stage count. */
    void loadStage (int index, MultiStageBezEnv& target) const;

    /** Flattens the whole node into `target`: loop points, stage count and
        every stage. Leaves `target`'s sample rate, playback-time flag and run
        state as they were. */
    void loadInto (MultiStageBezEnv& target) const;

    //==============================================================================
    /** Number of "stage" nodes; 0 without a "stages" child. */
    int getNumStages() const;

    double getStageTarget (int index) const;
    void setStageTarget (int index, double target, juce::UndoManager* undoManager);

    /** Duration in ms; always 0 for stage 0. */
    double getStageDuration (int index) const;
    /** Stores the duration in ms; stage 0 always stores 0. */
    void setStageDuration (int index, double durationMs, juce::UndoManager* undoManager);

    /** Control points (x as fraction of the stage's duration, y as fraction of
        the rise from the previous target). */
    juce::Point<double> getControlPoint1 (int index) const;
    juce::Point<double> getControlPoint2 (int index) const;
    /** Writes x, then y (two actions). */
    void setControlPoint1 (int index, juce::Point<double> point, juce::UndoManager* undoManager);
    void setControlPoint2 (int index, juce::Point<double> point, juce::UndoManager* undoManager);

    bool isStageSelected (int index) const;
    void setStageSelected (int index, bool shouldBeSelected, juce::UndoManager* undoManager);

    LoopPoints getLoopPoints() const;
    /** Writes "loopstart" then "loopend" as ints, unchecked. */
    void setLoopPoints (LoopPoints loop, juce::UndoManager* undoManager);
    /** True when 0 <= "loopstart" < "loopend" (the stage count is not checked). */
    bool hasValidLoop() const;

    /** "pol": 0 positive, 1 negative, 2 bipolar; 0 when missing. */
    int getPolarity() const;
    /** "modfactn", the modulation amount; 1 when missing. */
    float getEnvelopeModFactor() const;

    //==============================================================================
    /** A new unattached "stage" node with "target", "duration", "c1x", "c1y",
        "c2x", "c2y" set in that order. */
    static juce::ValueTree createStageTree (double target, double durationMs,
                                            juce::Point<double> controlPoint1,
                                            juce::Point<double> controlPoint2);

    /** Appends a straight stage; nothing without a "stages" child. */
    void appendStage (double target, double durationMs, juce::UndoManager* undoManager);
    /** Appends a 125 ms stage with these control points; nothing without a "stages" child. */
    void appendStageWithCurve (double target, juce::Point<double> controlPoint1,
                               juce::Point<double> controlPoint2, juce::UndoManager* undoManager);

    /** Inserts a break point at (time in ms, level). A point inside a stage
        splits it: the first part ends at the point with a straight end, the
        second keeps the old target and curve end. A point at or after the end
        appends a straight stage. Loop points move along. */
    void splitStagesAt (juce::Point<double> timeAndLevel, juce::UndoManager* undoManager);

    /** Removes a stage; the following stage takes over its time and its first
        control point. Loop points move along. The only stage is never removed. */
    void removeStage (int index, juce::UndoManager* undoManager);

    /** Keeps only the start point (creating it, and a "stages" child, when
        missing) and sets its duration to 0. */
    void removeAllButFirstStage (juce::UndoManager* undoManager);

    /** Sends a "duration" change message for every stage node without changing
        anything, so that every listener reloads every stage. */
    void resendStageChanges();

    //==============================================================================
    /** Makes the bound node (a new unattached node of `type` when unbound; an
        existing node keeps its type) hold only a start point at level 0 and a
        "visrange" child, and binds it again. Loop points and other properties
        stay. No undo. */
    void resetTree (const juce::Identifier& type);
    /** Start at 0, 1.0 after 20 ms, 0.0 after 400 ms; straight. No undo. */
    void resetToVolumeEnvelope();
    /** Start at 0, 1.0 after 2 ms, held 200 ms, 0.0 after 50 ms; straight. No undo. */
    void resetToGateEnvelope();
    /** Only the start point, at `level`. No undo. */
    void resetToConstant (const juce::Identifier& type, double level);

    //==============================================================================
    /** Sum of the durations of stages 1 to n - 1, in ms. */
    double getTotalDuration() const;

    /** End time in ms of the first stage holding the highest target; 0 without stages. */
    double getPeak() const;

    /** Bounds of the points (end time, target) of the selected stages; empty
        when fewer than two are selected. */
    juce::Rectangle<double> getSelectedPointsBounds() const;

    /** True when both bind the same node, or both nodes are valid and equal
        once the editor's view ranges ("visrange", "envvisrange") and the
        "selected" and "pitchtrack" properties are ignored at every depth. */
    bool isSameEnvelope (const MultiStageBezEnvVT& other) const;

    //==============================================================================
    /** The flat copy of the bound node, refreshed on every change of it. */
    MultiStageBezEnv env;

    /** Called after every refresh of `env` caused by a tree change. */
    std::function<void()> onChange;

private:
    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;

    juce::ValueTree getStage (int index) const;
    void loadLoopPoints (MultiStageBezEnv& target) const;
    void stageListChanged (const juce::ValueTree& parent, const juce::ValueTree& child);
    void notifyChange();

    juce::ValueTree envTree, stagesTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiStageBezEnvVT)
};
} // namespace murl
