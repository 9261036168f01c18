/*
 * Binds an editable envelope, held as a juce::ValueTree node with a list of stage children, to its
 * flat run-time record `env`. The tree holds the master values: setters write to it, the listener
 * callbacks reload the affected part into `env`, and onChange runs last. Tree notifications are
 * synchronous, so an edit made of several property writes passes through intermediate states, each
 * loaded and reported in turn. `stagesTree` is a cached handle to the stage list and has to be
 * rebound whenever another list takes its place. The loaders also fill records other than `env`.
 */
#include "state/MultiStageBezEnvVT.h"

#include "state/Identifiers.h"
#include "state/TreeHelpers.h"

#include <limits>

namespace murl
{
namespace
{
// With inner points at one and two thirds of the diagonal the cubic reduces to X(u) = Y(u) = u, a
// straight line. New stages and the cut side of split stages use this pair.
const juce::Point<double> straightControlPoint1 { 1.0 / 3.0, 1.0 / 3.0 };
const juce::Point<double> straightControlPoint2 { 2.0 / 3.0, 2.0 / 3.0 };

// A missing property or an invalid node yields a void var, which converts to 0.0, so callers may
// read a stage that does not exist.
double readDouble (const juce::ValueTree& node, const juce::Identifier& property)
{
    return static_cast<double> (node.getProperty (property));
}
} // namespace

//==============================================================================
MultiStageBezEnvVT::MultiStageBezEnvVT (const juce::ValueTree& envelopeNode)
{
    setTree (envelopeNode);
}

MultiStageBezEnvVT::~MultiStageBezEnvVT()
{
    envTree.removeListener (this);
}

// Also serves as a full reload when passed the node already bound, as the resetTo... methods do.
// It does not call onChange itself.
void MultiStageBezEnvVT::setTree (const juce::ValueTree& envelopeNode)
{
    envTree = envelopeNode; // an existing listener registration moves with the handle

    if (! envTree.isValid())
    {
        // Drops the cached list too, or the accessors would go on reading and editing the former
        // envelope's stages. `env` keeps its last contents.
        stagesTree = {};
        return;
    }

    stagesTree = envTree.getChildWithName (ids::stages);
    // Repeated calls are harmless: the listener list ignores a listener it already holds.
    envTree.addListener (this);
    loadInto (env);
}

//==============================================================================
void MultiStageBezEnvVT::loadStage (int index, MultiStageBezEnv& target) const
{
    const auto numStages = getNumStages();

    // A runner needs at least one stage to read.
    if (numStages == 0)
    {
        target.setDefaultStages();
        return;
    }

    // The size is matched before the index is checked, so even an index out of range leaves
    // `target` with the right number of stages. Stages appended here hold constructor values until
    // they are loaded themselves.
    target.setNumStages (numStages);

    if (! juce::isPositiveAndBelow (index, numStages))
        return;

    const auto stage = getStage (index);
    // Stage 0 is the start point, so its length is passed as 0 whatever the tree stores. The
    // increment is computed for the sample rate `target` has at this moment; a later change of
    // rate goes through setSampleRate.
    target.setStage (index,
                     index == 0 ? 0.0 : readDouble (stage, ids::duration),
                     readDouble (stage, ids::target),
                     readDouble (stage, ids::c1x),
                     readDouble (stage, ids::c1y),
                     readDouble (stage, ids::c2x),
                     readDouble (stage, ids::c2y));
}

void MultiStageBezEnvVT::loadInto (MultiStageBezEnv& target) const
{
    // Loaded ahead of the early return below, so an envelope without stages still gets its loop
    // fields updated.
    loadLoopPoints (target);

    const auto numStages = getNumStages();

    if (numStages == 0)
    {
        target.setDefaultStages();
        return;
    }

    target.setNumStages (numStages);

    for (int i = 0; i < numStages; ++i)
        loadStage (i, target);
}

void MultiStageBezEnvVT::loadLoopPoints (MultiStageBezEnv& target) const
{
    const auto [start, end] = getLoopPoints();
    // An empty or reversed pair such as (2, 2) or (5, 2) becomes (-1, -1). A pair such as (-1, 3)
    // passes this test and is stored as it is, but MultiStageBezEnv::hasLoop rejects it because it
    // also demands a start of at least 0.
    const auto isLoop = start < end;
    target.loopStart = isLoop ? start : -1;
    target.loopEnd = isLoop ? end : -1;
}

//==============================================================================
juce::ValueTree MultiStageBezEnvVT::getStage (int index) const
{
    return stagesTree.getChild (index); // invalid when out of range or without stages
}

int MultiStageBezEnvVT::getNumStages() const
{
    return stagesTree.getNumChildren();
}

double MultiStageBezEnvVT::getStageTarget (int index) const
{
    return readDouble (getStage (index), ids::target);
}

void MultiStageBezEnvVT::setStageTarget (int index, double target, juce::UndoManager* undoManager)
{
    // An invalid handle has no node to write to, so an index out of range makes the call a no-op;
    // the other stage setters keep the same rule.
    if (auto stage = getStage (index); stage.isValid())
        stage.setProperty (ids::target, target, undoManager);
}

double MultiStageBezEnvVT::getStageDuration (int index) const
{
    return index == 0 ? 0.0 : readDouble (getStage (index), ids::duration);
}

void MultiStageBezEnvVT::setStageDuration (int index, double durationMs, juce::UndoManager* undoManager)
{
    // Writing 0 for stage 0 keeps the stored value in step with what getStageDuration reports for
    // it.
    if (auto stage = getStage (index); stage.isValid())
        stage.setProperty (ids::duration, index == 0 ? 0.0 : durationMs, undoManager);
}

juce::Point<double> MultiStageBezEnvVT::getControlPoint1 (int index) const
{
    const auto stage = getStage (index);
    return { readDouble (stage, ids::c1x), readDouble (stage, ids::c1y) };
}

juce::Point<double> MultiStageBezEnvVT::getControlPoint2 (int index) const
{
    const auto stage = getStage (index);
    return { readDouble (stage, ids::c2x), readDouble (stage, ids::c2y) };
}

void MultiStageBezEnvVT::setControlPoint1 (int index, juce::Point<double> point, juce::UndoManager* undoManager)
{
    if (auto stage = getStage (index); stage.isValid())
    {
        // Each changed coordinate notifies separately, so `env` briefly combines the new x with
        // the old y and onChange can run twice for one call.
        stage.setProperty (ids::c1x, point.x, undoManager);
        stage.setProperty (ids::c1y, point.y, undoManager);
    }
}

void MultiStageBezEnvVT::setControlPoint2 (int index, juce::Point<double> point, juce::UndoManager* undoManager)
{
    if (auto stage = getStage (index); stage.isValid())
    {
        stage.setProperty (ids::c2x, point.x, undoManager);
        stage.setProperty (ids::c2y, point.y, undoManager);
    }
}

bool MultiStageBezEnvVT::isStageSelected (int index) const
{
    return static_cast<bool> (getStage (index).getProperty (ids::selected));
}

void MultiStageBezEnvVT::setStageSelected (int index, bool shouldBeSelected, juce::UndoManager* undoManager)
{
    if (auto stage = getStage (index); stage.isValid())
        stage.setProperty (ids::selected, shouldBeSelected, undoManager);
}

MultiStageBezEnvVT::LoopPoints MultiStageBezEnvVT::getLoopPoints() const
{
    // Absent properties read as -1, the mark for no loop.
    return { static_cast<int> (envTree.getProperty (ids::loopstart, -1)),
             static_cast<int> (envTree.getProperty (ids::loopend, -1)) };
}

void MultiStageBezEnvVT::setLoopPoints (LoopPoints loop, juce::UndoManager* undoManager)
{
    if (! envTree.isValid())
        return;

    // Between the two writes the new start is paired with the old end. Moving (1, 2) to (5, 6)
    // passes through (5, 2), which loadLoopPoints turns into no loop until the second write
    // arrives.
    envTree.setProperty (ids::loopstart, loop.first, undoManager);
    envTree.setProperty (ids::loopend, loop.second, undoManager);
}

bool MultiStageBezEnvVT::hasValidLoop() const
{
    // Judges the pair stored in the tree, not the fields of `env`, and does not compare the end
    // with the number of stages.
    const auto [start, end] = getLoopPoints();
    return start >= 0 && start < end;
}

int MultiStageBezEnvVT::getPolarity() const
{
    return static_cast<int> (envTree.getProperty (ids::pol, 0));
}

float MultiStageBezEnvVT::getEnvelopeModFactor() const
{
    return static_cast<float> (envTree.getProperty (ids::modfactn, 1.0));
}

//==============================================================================
juce::ValueTree MultiStageBezEnvVT::createStageTree (double target, double durationMs,
                                                     juce::Point<double> controlPoint1,
                                                     juce::Point<double> controlPoint2)
{
    // The node has no parent yet, so its properties are set without undo; adding it to the list is
    // the step an undo manager records. No selection mark is set, so a new stage reads as
    // unselected.
    juce::ValueTree stage (ids::stage);
    stage.setProperty (ids::target, target, nullptr);
    stage.setProperty (ids::duration, durationMs, nullptr);
    stage.setProperty (ids::c1x, controlPoint1.x, nullptr);
    stage.setProperty (ids::c1y, controlPoint1.y, nullptr);
    stage.setProperty (ids::c2x, controlPoint2.x, nullptr);
    stage.setProperty (ids::c2y, controlPoint2.y, nullptr);
    return stage;
}

void MultiStageBezEnvVT::appendStage (double target, double durationMs, juce::UndoManager* undoManager)
{
    if (stagesTree.isValid())
        stagesTree.appendChild (createStageTree (target, durationMs, straightControlPoint1, straightControlPoint2),
                                undoManager);
}

void MultiStageBezEnvVT::appendStageWithCurve (double target, juce::Point<double> controlPoint1,
                                               juce::Point<double> controlPoint2, juce::UndoManager* undoManager)
{
    // The length is fixed at 125 ms; setStageDuration can change it afterwards.
    if (stagesTree.isValid())
        stagesTree.appendChild (createStageTree (target, 125.0, controlPoint1, controlPoint2), undoManager);
}

// Inserts a point without moving the ends of the later stages. With lengths 0, 100 and 200 ms, a
// point at 150 ms falls in stage 2, which spans 100 to 300: stage 2 is cut to 50 ms and ends at
// the new level, and a new stage 3 of 150 ms leads on to the old target. A point at 500 ms lies
// past the end and appends a stage of 200 ms instead.
void MultiStageBezEnvVT::splitStagesAt (juce::Point<double> timeAndLevel, juce::UndoManager* undoManager)
{
    const auto time = timeAndLevel.x;
    const auto level = timeAndLevel.y;
    const auto numStages = getNumStages();

    // The stage that ends after the point; a point exactly at a stage's end
    // belongs to the following stage.
    auto index = 0;
    auto start = 0.0, end = 0.0;

    for (; index < numStages; ++index)
    {
        start = end;
        end = start + getStageDuration (index);

        if (end > time)
            break;
    }

    if (index == numStages)
        start = end;

    auto [loopStart, loopEnd] = getLoopPoints();

    // Keeps the loop on the same points once the indices shift. For a split in stage 2, loop (1,
    // 3) becomes (1, 4) and loop (2, 3) becomes (3, 4), while (0, 1) and the no-loop pair (-1, -1)
    // stay.
    if (loopStart < index)
    {
        if (loopEnd >= index)
            ++loopEnd;
    }
    else
    {
        ++loopStart;
        ++loopEnd;
    }

    setLoopPoints ({ loopStart, loopEnd }, undoManager);

    if (index < numStages)
    {
        // Has to be built before the writes below, since it takes over the old target and second
        // control point that they replace in the existing stage.
        auto secondPart = createStageTree (getStageTarget (index), end - time,
                                           straightControlPoint1, getControlPoint2 (index));
        setStageTarget (index, level, undoManager);
        setStageDuration (index, time - start, undoManager);
        setControlPoint2 (index, straightControlPoint2, undoManager);
        stagesTree.addChild (secondPart, index + 1, undoManager);
    }
    else
    {
        appendStage (level, time - end, undoManager);
    }
}

void MultiStageBezEnvVT::removeStage (int index, juce::UndoManager* undoManager)
{
    const auto numStages = getNumStages();

    // The last remaining stage cannot be removed, which keeps the start point in place.
    if (numStages == 1 || ! juce::isPositiveAndBelow (index, numStages))
        return;

    auto [loopStart, loopEnd] = getLoopPoints();

    // Removing stage 0 turns loop (1, 3) into (0, 2), and removing stage 2 turns it into (1, 2).
    // If the loop shrinks to an equal pair, as (1, 2) does when stage 2 goes, loadLoopPoints reads
    // it as no loop.
    if (index < loopStart)
    {
        --loopStart;
        --loopEnd;
    }
    else if (loopEnd >= index)
    {
        --loopEnd;
    }

    setLoopPoints ({ loopStart, loopEnd }, undoManager);

    if (index < numStages - 1)
    {
        // The following stage absorbs the removed one's length and first control point, so later
        // points keep their times: removing a 100 ms stage ahead of a 200 ms one leaves 300 ms.
        // This must come before removeChild, which shifts the indices. A removed last stage has no
        // successor, and the envelope gets shorter.
        setStageDuration (index + 1, getStageDuration (index + 1) + getStageDuration (index), undoManager);
        setControlPoint1 (index + 1, getControlPoint1 (index), undoManager);
    }

    stagesTree.removeChild (index, undoManager);
}

void MultiStageBezEnvVT::removeAllButFirstStage (juce::UndoManager* undoManager)
{
    if (! stagesTree.isValid())
    {
        // The fresh list is filled without undo while still detached; attaching it to the node
        // below is the step that can be undone.
        stagesTree = juce::ValueTree (ids::stages);
        stagesTree.appendChild (createStageTree (0.0, 0.0, straightControlPoint1, straightControlPoint2), nullptr);
    }
    else
    {
        const auto wasEmpty = getNumStages() == 0;

        // Removing from the back leaves the indices of the remaining stages unchanged.
        while (getNumStages() >= 2)
            stagesTree.removeChild (getNumStages() - 1, undoManager);

        if (wasEmpty)
            appendStage (0.0, 0.0, undoManager);

        setStageDuration (0, 0.0, undoManager);
    }

    if (envTree.isValid() && stagesTree.getParent() != envTree)
    {
        auto stages = stagesTree; // the listener may rebind stagesTree while it moves

        // A ValueTree node can have only one parent, so the list must leave a former one before it
        // is added here.
        if (auto formerParent = stages.getParent(); formerParent.isValid())
            formerParent.removeChild (stages, undoManager);

        envTree.appendChild (stages, undoManager);
    }
}

void MultiStageBezEnvVT::resendStageChanges()
{
    // Sends a change message per stage although no value changes. Each one passes through
    // valueTreePropertyChanged, so a listening binding reloads that stage and calls onChange once
    // per stage.
    for (int i = 0; i < getNumStages(); ++i)
        getStage (i).sendPropertyChangeMessage (ids::duration);
}

//==============================================================================
void MultiStageBezEnvVT::resetTree (const juce::Identifier& type)
{
    // `type` matters only when no node is bound; a bound node is reused and keeps its own type.
    // Nothing in this method goes through an undo manager.
    auto node = envTree.isValid() ? envTree : juce::ValueTree (type);
    auto stages = node.getChildWithName (ids::stages);

    if (! stages.isValid())
        stages = juce::ValueTree (ids::stages);

    stages.removeAllChildren (nullptr);

    if (stages.getParent() != node)
        node.appendChild (stages, nullptr);

    stages.appendChild (createStageTree (0.0, 0.0, straightControlPoint1, straightControlPoint2), nullptr);

    // An existing visible range survives the reset; only a node without one gets 0 to 1000.
    if (! node.getChildWithName (ids::visrange).isValid())
    {
        juce::ValueTree visibleRange (ids::visrange);
        visibleRange.setProperty (ids::min, 0, nullptr);
        visibleRange.setProperty (ids::max, 1000.0, nullptr);
        node.appendChild (visibleRange, nullptr);
    }

    setTree (node);
}

void MultiStageBezEnvVT::resetToVolumeEnvelope()
{
    resetTree (ids::envvol);
    appendStage (1.0, 20.0, nullptr);
    appendStage (0.0, 400.0, nullptr);
    setTree (envTree);
}

void MultiStageBezEnvVT::resetToGateEnvelope()
{
    resetTree (ids::envvol);
    appendStage (1.0, 2.0, nullptr);
    appendStage (1.0, 200.0, nullptr);
    appendStage (0.0, 50.0, nullptr);
    setTree (envTree);
}

void MultiStageBezEnvVT::resetToConstant (const juce::Identifier& type, double level)
{
    resetTree (type);
    // With stage 0 as the only stage, its target is the level of the whole envelope.
    setStageTarget (0, level, nullptr);
    setTree (envTree);
}

//==============================================================================
double MultiStageBezEnvVT::getTotalDuration() const
{
    auto total = 0.0;

    for (int i = 1; i < getNumStages(); ++i)
        total += getStageDuration (i);

    return total;
}

// Returns the time of the highest point, not its level. The strict comparison keeps the earliest
// of equal peaks: the gate envelope reaches 1 at 2 ms and again at 202 ms, and the result is 2.
// Without stages it is 0.
double MultiStageBezEnvVT::getPeak() const
{
    auto time = 0.0, peakTime = 0.0, highest = -1.0e8;

    for (int i = 0; i < getNumStages(); ++i)
    {
        time += getStageDuration (i);

        if (const auto target = getStageTarget (i); target > highest)
        {
            highest = target;
            peakTime = time;
        }
    }

    return peakTime;
}

// Spans the end points of the selected stages, with time as x and level as y, where y is the
// lowest level. Selected points at 20 ms, level 1, and 420 ms, level 0, give x 20, y 0, width 400,
// height 1.
juce::Rectangle<double> MultiStageBezEnvVT::getSelectedPointsBounds() const
{
    auto time = 0.0;
    auto numSelected = 0;
    auto left = std::numeric_limits<double>::max(), right = std::numeric_limits<double>::lowest();
    auto bottom = std::numeric_limits<double>::max(), top = std::numeric_limits<double>::lowest();

    for (int i = 0; i < getNumStages(); ++i)
    {
        time += getStageDuration (i);

        if (! isStageSelected (i))
            continue;

        const auto target = getStageTarget (i);
        left = std::min (left, time);
        right = std::max (right, time);
        bottom = std::min (bottom, target);
        top = std::max (top, target);
        ++numSelected;
    }

    // A single point spans no area, so fewer than two selected points give an empty rectangle.
    if (numSelected < 2)
        return {};

    return { left, bottom, right - left, top - bottom };
}

bool MultiStageBezEnvVT::isSameEnvelope (const MultiStageBezEnvVT& other) const
{
    // Compares the node identity: two handles to one node match without a deep comparison, and so
    // do two invalid handles.
    if (envTree == other.envTree)
        return true;

    if (! envTree.isValid() || ! other.envTree.isValid())
        return false;

    // Strips a deep copy, so the compared trees stay untouched and no listener is notified. Two
    // envelopes that differ only in visible range, selection or the pitchtrack setting therefore
    // count as the same.
    const auto withoutViewState = [] (const juce::ValueTree& node)
    {
        auto copy = node.createCopy();
        removeChildrenOfTypeRecursively (copy, ids::visrange, nullptr);
        removeChildrenOfTypeRecursively (copy, ids::envvisrange, nullptr);
        removePropertyRecursively (copy, ids::pitchtrack, nullptr);
        removePropertyRecursively (copy, ids::selected, nullptr);
        return copy;
    };

    return withoutViewState (envTree).isEquivalentTo (withoutViewState (other.envTree));
}

//==============================================================================
void MultiStageBezEnvVT::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    // Of the node's own properties only the loop points are mirrored in `env`; a change to another
    // one, such as the polarity, neither reloads anything nor calls onChange.
    if (node == envTree)
    {
        if (property == ids::loopstart || property == ids::loopend)
        {
            loadLoopPoints (env);
            notifyChange();
        }

        return;
    }

    // Any property counts, the selection mark included: the editor redraws on onChange.
    if (node.hasType (ids::stage))
    {
        // Messages arrive from the whole subtree, so a stage node outside the bound list gets
        // index -1 and is ignored. For a listed one, reloading that single stage is enough because
        // the other indices have not moved.
        if (const auto index = stagesTree.indexOf (node); index >= 0)
        {
            loadStage (index, env);
            notifyChange();
        }
    }
}

void MultiStageBezEnvVT::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    stageListChanged (parent, child);
}

// The child has already left the tree when this is called, so the reload sees the shortened list
// and the former index is not needed.
void MultiStageBezEnvVT::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    stageListChanged (parent, child);
}

void MultiStageBezEnvVT::stageListChanged (const juce::ValueTree& parent, const juce::ValueTree& child)
{
    // A "stages" list that arrives or leaves (an undo of removeAllButFirstStage,
    // say) changes which stages the binding reads and writes.
    if (child.hasType (ids::stages) && parent == envTree)
        stagesTree = envTree.getChildWithName (ids::stages);
    else if (! child.hasType (ids::stage))
        return;

    // An added or removed stage shifts the indices behind it, so the record is reloaded in full
    // rather than stage by stage.
    loadInto (env);
    notifyChange();
}

// Called after `env` has been updated, so a handler that reads it finds the new state.
void MultiStageBezEnvVT::notifyChange()
{
    if (onChange)
        onChange();
}
} // namespace murl
