/*
 * Tests the binding that keeps a flat envelope record, env, in step with an envelope node held in
 * a juce::ValueTree. The helpers build a node from a list of stages, a binding is made on it, and
 * each test then acts through the binding or straight on the tree. Results are read back from both
 * ends, the stage nodes and env, so an edit that reaches only one of them fails. A counter on
 * onChange shows how many changes the binding reported. Later tests cover splitting, removing and
 * resetting stages with their loop points, undo, summary values and comparison of envelopes.
 */
#include "state/Identifiers.h"
#include "state/MultiStageBezEnvVT.h"

#include <gtest/gtest.h>

#include <vector>

namespace ids = murl::ids;
using murl::MultiStageBezEnv;
using murl::MultiStageBezEnvVT;
using Point = juce::Point<double>;

namespace
{
// Control points on the diagonal at one and two thirds; a stage holding both flattens as linear.
// Tests compare them with == against what the binding writes, so they must stay the same doubles
// as the binding's own straight points.
const Point straight1 { 1.0 / 3.0, 1.0 / 3.0 }, straight2 { 2.0 / 3.0, 2.0 / 3.0 };

/** One stage as a test writes it: the level it reaches, its time and its
    curve's control points. */
struct StageLevelAndTime
{
    double target, durationMs;
    Point c1 = straight1, c2 = straight2;
};

// An envelope node of the given type with these stages and loop points
// (-2 leaves a loop property out).
juce::ValueTree makeEnvelopeTree (const juce::Identifier& type, std::vector<StageLevelAndTime> levelsAndTimes, int loopStart = -2, int loopEnd = -2)
{
    juce::ValueTree envelope (type);
    juce::ValueTree stages (ids::stages);
    for (const auto& s : levelsAndTimes)
        stages.appendChild (MultiStageBezEnvVT::createStageTree (s.target, s.durationMs, s.c1, s.c2), nullptr);
    // The stage list is attached even when no stages were given. An empty list and a node without
    // a list are two different inputs, and a test that needs the second builds the node by hand.
    envelope.appendChild (stages, nullptr);
    // The marker for "leave out" is -2 because -1 is a value the tests also want written into the
    // property.
    if (loopStart != -2)
        envelope.setProperty (ids::loopstart, loopStart, nullptr);
    if (loopEnd != -2)
        envelope.setProperty (ids::loopend, loopEnd, nullptr);
    return envelope;
}

// Stage ends lie at 0, 20 and 420 ms, and many expected values below follow from these times. Each
// call builds a new node, so edits in one test cannot reach another.
juce::ValueTree volumeShape() { return makeEnvelopeTree (ids::envvol, { { 0.0, 0.0 }, { 1.0, 20.0 }, { 0.0, 400.0 } }); }

struct TargetAndDuration
{
    double target, durationMs;
    // Exact comparison works here because the durations are whole numbers whose sums and
    // differences have no rounding, such as 400 - 100 = 300.
    bool operator== (const TargetAndDuration& o) const { return target == o.target && durationMs == o.durationMs; }
};

// GoogleTest finds this operator by argument lookup and prints the stage values when a comparison
// fails, instead of raw bytes.
std::ostream& operator<< (std::ostream& os, const TargetAndDuration& s) { return os << "(" << s.target << ", " << s.durationMs << " ms)"; }

// The stages as the tree holds them (the stored duration, also of stage 0).
std::vector<TargetAndDuration> storedStages (const MultiStageBezEnvVT& binding)
{
    std::vector<TargetAndDuration> result;
    // With no stage list, getChildWithName gives an invalid tree, the loop runs zero times and the
    // result is empty.
    for (const auto& stage : binding.getTree().getChildWithName (ids::stages))
        result.push_back ({ (double) stage[ids::target], (double) stage[ids::duration] });
    return result;
}

// The stages as the flat record holds them.
std::vector<TargetAndDuration> flatStages (const MultiStageBezEnv& env)
{
    // This equals storedStages only when stage 0 has a stored duration of 0 and the node has at
    // least one stage. Stage 0 always flattens with duration 0, and a node without stages still
    // gives one flat stage.
    std::vector<TargetAndDuration> result;
    for (const auto& s : env.stages)
        result.push_back ({ s.target, s.durationMs });
    return result;
}

struct ChangeCounter
{
    int count = 0;
    // The lambda keeps a pointer to this counter, so the counter must stay in place for as long as
    // changes can still be reported.
    std::function<void()> callback() { return [this] { ++count; }; }
};
} // namespace

//==============================================================================
TEST (MultiStageBezEnvVT, BindingFlattensTheNode)
{
    auto node = makeEnvelopeTree (ids::envmod,
                              { { 0.25, 50.0 },                              // stage 0: stored duration ignored
                                { 1.0, 10.0, { 0.3, 0.2 }, { 0.7, 0.9 } },   // Bezier
                                { 0.5, 5.0, { 0.0, 0.4 }, { 0.0, 0.9 } },    // hold
                                { 0.0, 40.0 } },                             // straight
                              1, 3);
    // A stage without control-point properties is a hold stage.
    juce::ValueTree bare (ids::stage);
    // Only target and duration are set. Missing control points must not be taken for straight
    // ones, which would make this stage linear.
    bare.setProperty (ids::target, 0.75, nullptr);
    bare.setProperty (ids::duration, 8.0, nullptr);
    node.getChildWithName (ids::stages).appendChild (bare, nullptr);

    MultiStageBezEnvVT binding (node);
    const auto& env = binding.env;

    EXPECT_EQ (flatStages (env), (std::vector<TargetAndDuration> { { 0.25, 0.0 }, { 1.0, 10.0 }, { 0.5, 5.0 }, { 0.0, 40.0 }, { 0.75, 8.0 } }));
    EXPECT_EQ (env.stages[1].kind, MultiStageBezEnv::bezier);
    EXPECT_EQ (env.stages[2].kind, MultiStageBezEnv::hold);
    EXPECT_EQ (env.stages[3].kind, MultiStageBezEnv::linear);
    EXPECT_EQ (env.stages[4].kind, MultiStageBezEnv::hold);
    // The tree holds doubles but the record holds these coordinates rounded to float, so the
    // expected value needs the f suffix; 0.3f and 0.3 are not equal.
    EXPECT_EQ (env.stages[1].x1, 0.3f);
    EXPECT_EQ (env.stages[1].y2, 0.9f);
    // The increment is the share of a stage covered by one sample. At 44100 Hz, 10 ms are 441
    // samples, so each sample adds 1/441. The test sets no rate, so this also fixes 44100 as the
    // record's starting value.
    EXPECT_DOUBLE_EQ (env.stages[1].increment, 1000.0 / (10.0 * 44100.0));
    EXPECT_EQ (env.loopStart, 1);
    EXPECT_EQ (env.loopEnd, 3);
}

TEST (MultiStageBezEnvVT, LoopPointsAreStoredOnlyWhenTheyFormALoop)
{
    struct Case
    {
        int treeStart, treeEnd; // -2: property missing
        int loopStart, loopEnd;
    };

    // Both values are stored when start is below end, otherwise both become -1. Start 3 with end 3
    // fails that comparison just as 4 with 2 does.
    const Case cases[] = {
        { 1, 3, 1, 3 },
        { 3, 3, -1, -1 },
        { 4, 2, -1, -1 },
        { -2, -2, -1, -1 },
        { -2, 2, -1, 2 },  // a missing start reads -1, which is below the end; the runner ignores it
        { 0, 7, 0, 7 },    // stored unchecked against the stage count
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.treeStart << ", " << c.treeEnd);
        MultiStageBezEnvVT binding (makeEnvelopeTree (ids::envvol, { { 0, 0 }, { 1, 10 } }, c.treeStart, c.treeEnd));
        EXPECT_EQ (binding.env.loopStart, c.loopStart);
        EXPECT_EQ (binding.env.loopEnd, c.loopEnd);

        // The target starts with a loop that no case expects. If loadInto skipped the loop fields
        // for a node without a loop, 5 and 9 would remain and the checks would fail.
        MultiStageBezEnv other;
        other.loopStart = 5;
        other.loopEnd = 9;
        binding.loadInto (other);
        EXPECT_EQ (other.loopStart, c.loopStart);
        EXPECT_EQ (other.loopEnd, c.loopEnd);
    }
}

TEST (MultiStageBezEnvVT, NodeWithoutStagesFlattensAsTheOneStageEnvelope)
{
    juce::ValueTree withoutStagesChild (ids::envfilter);
    auto withEmptyStages = makeEnvelopeTree (ids::envfilter, {});

    for (const auto& node : { withoutStagesChild, withEmptyStages })
    {
        MultiStageBezEnvVT binding (node);
        EXPECT_EQ (binding.getNumStages(), 0);
        ASSERT_EQ (binding.env.getNumStages(), 1);
        EXPECT_EQ (binding.env.stages[0].target, 1.0);

        // The same when loading into a record that held a longer envelope.
        MultiStageBezEnvVT longer (volumeShape());
        binding.loadInto (longer.env);
        EXPECT_EQ (flatStages (longer.env), (std::vector<TargetAndDuration> { { 1.0, 0.0 } }));
        // Lengthen the record again so that loading a single stage has to shrink it. A record left
        // at three stages would play two that the node does not have.
        longer.env.setNumStages (3);
        binding.loadStage (0, longer.env);
        EXPECT_EQ (longer.env.getNumStages(), 1);

        // A runner on it finishes at once, at level 1.
        binding.env.seek (0.0);
        // A current stage of -1 means that none is running, so the level that remains is read
        // through lastStage and value.
        EXPECT_EQ (binding.env.currentStage, -1);
        EXPECT_EQ (binding.env.getLevel (binding.env.lastStage, binding.env.value), 1.0f);
    }
}

TEST (MultiStageBezEnvVT, LoadIntoUsesTheTargetRecordsSampleRateAndKeepsItsRunState)
{
    MultiStageBezEnvVT binding (volumeShape());
    MultiStageBezEnv voiceEnvelope;
    // A rate other than the 44100 Hz of the binding's own record shows which one is used. At 96000
    // Hz, 400 ms are 38400 samples, giving an increment of 1/38400; copying the ready-made
    // increment would give 1/17640.
    voiceEnvelope.sampleRate = 96000.0;
    voiceEnvelope.followsPlaybackTime = true;
    voiceEnvelope.rate = 2.0;
    voiceEnvelope.currentStage = 0;

    binding.loadInto (voiceEnvelope);
    EXPECT_EQ (flatStages (voiceEnvelope), flatStages (binding.env));
    EXPECT_DOUBLE_EQ (voiceEnvelope.stages[2].increment, 1000.0 / (400.0 * 96000.0));
    EXPECT_TRUE (voiceEnvelope.followsPlaybackTime);
    EXPECT_EQ (voiceEnvelope.rate, 2.0);
    EXPECT_EQ (voiceEnvelope.currentStage, 0);

    // One stage into a record of another length: it takes the node's stage count.
    MultiStageBezEnv single;
    // Only index 2 is filled in, although the record grows to three stages. The node's stage 1
    // lasts 20 ms, so the 10 ms found there shows that it was not copied.
    binding.loadStage (2, single);
    ASSERT_EQ (single.getNumStages(), 3);
    EXPECT_EQ (single.stages[2].durationMs, 400.0);
    EXPECT_EQ (single.stages[1].durationMs, 10.0); // not loaded: a newly constructed stage
}

TEST (MultiStageBezEnvVT, TreeChangesRefreshTheFlatRecordAndCallOnChange)
{
    auto node = makeEnvelopeTree (ids::envvol, { { 0.0, 0.0 }, { 1.0, 20.0 }, { 0.5, 30.0 }, { 0.0, 400.0 } }, 1, 2);
    MultiStageBezEnvVT binding (node);
    ChangeCounter changes;
    binding.onChange = changes.callback();
    auto& env = binding.env;

    // Only the selection mark changes: the stage is flattened again anyway.
    env.stages[2].target = 99.0;
    // Spoil two fields of the flat stage by hand. Any property change on the stage node rewrites
    // the whole flat stage, so values put into env directly last only until the next edit.
    env.stages[2].x = 0.5;
    binding.setStageSelected (2, true, nullptr);
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (env.stages[2].target, 0.5);
    EXPECT_EQ (env.stages[2].x, 0.0);

    // Moving the second point alone is enough to turn the linear stage into a Bezier one; the
    // first still lies at one third.
    binding.setControlPoint2 (1, { 0.7, 0.9 }, nullptr);
    EXPECT_EQ (changes.count, 3); // x and y are two writes
    EXPECT_EQ (env.stages[1].kind, MultiStageBezEnv::bezier);

    // Start goes from 1 to 2 and end from 2 to 3, so both writes change a value and both are
    // reported. ValueTree sends nothing when a property is set to the value it already has.
    binding.setLoopPoints ({ 2, 3 }, nullptr);
    EXPECT_EQ (changes.count, 5);
    EXPECT_EQ (env.loopStart, 2);
    EXPECT_EQ (env.loopEnd, 3);

    // Other properties of the envelope node do not concern the flat record.
    node.setProperty (ids::pitchtrack, true, nullptr);
    node.setProperty (ids::modfactn, 2.0, nullptr);
    EXPECT_EQ (changes.count, 5);

    // A new stage counts as one change, however many properties it has, because it enters the tree
    // as a single added child.
    binding.appendStage (0.25, 15.0, nullptr);
    EXPECT_EQ (changes.count, 6);
    EXPECT_EQ (env.getNumStages(), 5);
    EXPECT_EQ (env.stages[4].target, 0.25);

    // Removing the child directly skips the hand-over of time that removeStage does: the following
    // stage keeps its 30 ms and does not grow to 50.
    node.getChildWithName (ids::stages).removeChild (1, nullptr);
    EXPECT_EQ (changes.count, 7);
    EXPECT_EQ (flatStages (env), (std::vector<TargetAndDuration> { { 0, 0 }, { 0.5, 30 }, { 0, 400 }, { 0.25, 15 } }));

    // Children of other types change nothing.
    node.appendChild (juce::ValueTree (ids::visrange), nullptr);
    EXPECT_EQ (changes.count, 7);
}

TEST (MultiStageBezEnvVT, BindingAnInvalidNodeKeepsTheOldStages)
{
    auto node = volumeShape();
    MultiStageBezEnvVT binding (node);
    ChangeCounter changes;
    binding.onChange = changes.callback();
    binding.env.sampleRate = 48000.0; // run fields and rate are the owner's
    const auto before = flatStages (binding.env);

    // Binding an invalid node detaches the binding but leaves the record alone. From here the
    // binding counts 0 stages while env still holds three.
    binding.setTree ({});
    EXPECT_FALSE (binding.getTree().isValid());
    EXPECT_EQ (flatStages (binding.env), before);
    EXPECT_EQ (binding.getNumStages(), 0);
    EXPECT_EQ (changes.count, 0);

    // No longer listening to the old node.
    node.getChildWithName (ids::stages).getChild (1).setProperty (ids::target, 0.3, nullptr);
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (binding.env.stages[1].target, 1.0);

    // Rebinding flattens without calling onChange and keeps the sample rate.
    binding.setTree (node);
    // An owner that needs to react to a new node must do so itself after setTree, since only later
    // edits are reported.
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (binding.env.stages[1].target, 0.3);
    // 20 ms at 48000 Hz are 960 samples, so the increment is 1/960. Had rebinding put the rate
    // back to 44100, it would be 1/882.
    EXPECT_DOUBLE_EQ (binding.env.stages[1].increment, 1000.0 / (20.0 * 48000.0));
    // The count of exactly 1 shows that the binding listens again, and that it registered once and
    // not twice.
    node.setProperty (ids::loopstart, 1, nullptr);
    EXPECT_EQ (changes.count, 1);
}

TEST (MultiStageBezEnvVT, StageAccessorsIgnoreStageZeroDurationAndIndicesOutsideTheList)
{
    auto node = makeEnvelopeTree (ids::envvol, { { 0.2, 0.0 }, { 1.0, 20.0, { 0.3, 0.2 }, { 0.7, 0.9 } } });
    node.getChildWithName (ids::stages).getChild (0).setProperty (ids::duration, 50.0, nullptr);
    MultiStageBezEnvVT binding (node);

    EXPECT_EQ (binding.getStageDuration (0), 0.0);
    // The write is not skipped. Stage 0 ignores the 30 that was passed and stores 0, which also
    // clears the 50 put there above.
    binding.setStageDuration (0, 30.0, nullptr);
    EXPECT_EQ ((double) node.getChildWithName (ids::stages).getChild (0)[ids::duration], 0.0);

    EXPECT_EQ (binding.getControlPoint1 (1), Point (0.3, 0.2));
    EXPECT_EQ (binding.getControlPoint2 (1), Point (0.7, 0.9));
    EXPECT_EQ (binding.getStageTarget (1), 1.0);
    EXPECT_FALSE (binding.isStageSelected (1));

    // Outside the list: reads give 0 or false, writes change nothing.
    const auto before = node.createCopy();
    // The list has two stages, so 2 is the first index past its end; -1 and 100 lie clearly
    // outside on either side.
    for (int bad : { -1, 2, 100 })
    {
        EXPECT_EQ (binding.getStageTarget (bad), 0.0);
        EXPECT_EQ (binding.getStageDuration (bad), 0.0);
        EXPECT_EQ (binding.getControlPoint1 (bad), Point());
        EXPECT_FALSE (binding.isStageSelected (bad));
        binding.setStageTarget (bad, 0.5, nullptr);
        binding.setStageDuration (bad, 5.0, nullptr);
        binding.setControlPoint1 (bad, { 0.5, 0.5 }, nullptr);
        binding.setStageSelected (bad, true, nullptr);
    }
    EXPECT_TRUE (node.isEquivalentTo (before));

    EXPECT_EQ (binding.getLoopPoints(), MultiStageBezEnvVT::LoopPoints (-1, -1));
}

TEST (MultiStageBezEnvVT, ControlPointWritesAreTwoUndoableActions)
{
    juce::UndoManager undo;
    auto node = volumeShape();
    MultiStageBezEnvVT binding (node);

    undo.beginNewTransaction();
    binding.setControlPoint1 (1, { 0.1, 0.8 }, &undo);
    // The coordinates are separate properties, so a caller that wants one undo step must open a
    // transaction around the call, as done here.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 2);
    EXPECT_EQ (binding.env.stages[1].x1, 0.1f);

    // Undo changes the tree, and the binding hears of it like any other edit. Both coordinates
    // return to exactly one third, so the stage is linear again.
    undo.undo();
    EXPECT_EQ (binding.getControlPoint1 (1), straight1);
    EXPECT_EQ (binding.env.stages[1].kind, MultiStageBezEnv::linear);
}

//==============================================================================
TEST (MultiStageBezEnvVT, SplittingInsertsABreakPoint)
{
    struct Case
    {
        const char* name;
        Point point;
        std::vector<TargetAndDuration> expected;
    };

    // A split cuts the stage that contains the time into two parts with the same total. For 120
    // ms, stage 2 starts at 20, so the new point comes after 100 ms and 300 of the 400 remain. A
    // time on a boundary belongs to the following stage, which leaves a first part of 0 ms. After
    // the end the gap becomes the new duration: 500 - 420 = 80.
    const Case cases[] = {
        { "inside the first segment", { 10.0, 0.5 }, { { 0, 0 }, { 0.5, 10 }, { 1.0, 10 }, { 0.0, 400 } } },
        { "at a stage's end: into the following stage", { 20.0, 0.7 }, { { 0, 0 }, { 1.0, 20 }, { 0.7, 0 }, { 0.0, 400 } } },
        { "inside the last segment", { 120.0, 0.25 }, { { 0, 0 }, { 1.0, 20 }, { 0.25, 100 }, { 0.0, 300 } } },
        { "at the total duration: appended, zero length", { 420.0, 0.3 }, { { 0, 0 }, { 1.0, 20 }, { 0.0, 400 }, { 0.3, 0 } } },
        { "after the end", { 500.0, 0.3 }, { { 0, 0 }, { 1.0, 20 }, { 0.0, 400 }, { 0.3, 80 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MultiStageBezEnvVT binding (volumeShape());
        binding.splitStagesAt (c.point, nullptr);
        EXPECT_EQ (storedStages (binding), c.expected);
        EXPECT_EQ (flatStages (binding.env), c.expected);
        EXPECT_EQ (binding.getLoopPoints(), MultiStageBezEnvVT::LoopPoints (-1, -1)); // a missing loop stays missing
    }
}

TEST (MultiStageBezEnvVT, SplittingKeepsTheCurveEndingAndMovesTheLoop)
{
    // The second segment is curved: its end shape moves to the new second part.
    auto node = makeEnvelopeTree (ids::envvol, { { 0, 0 }, { 1.0, 20 }, { 0.0, 400, { 0.1, 0.6 }, { 0.8, 0.95 } }, { 0.5, 10 } }, 1, 2);
    MultiStageBezEnvVT binding (node);

    // The first part keeps the old first control point and the second part the old second one. The
    // two ends that meet at the new point get the straight defaults.
    binding.splitStagesAt ({ 120.0, 0.4 }, nullptr);
    EXPECT_EQ (binding.getControlPoint1 (2), Point (0.1, 0.6));
    EXPECT_EQ (binding.getControlPoint2 (2), straight2);
    EXPECT_EQ (binding.getControlPoint1 (3), straight1);
    EXPECT_EQ (binding.getControlPoint2 (3), Point (0.8, 0.95));
    EXPECT_EQ (binding.getLoopPoints(), MultiStageBezEnvVT::LoopPoints (1, 3)); // split at index 2: only the end moves

    struct Case
    {
        double time;
        MultiStageBezEnvVT::LoopPoints before, after;
    };

    // Stages end at 0, 20, 420 and 430 ms. The split inserts a stage at the index of the one it
    // cuts, and a loop point at or above that index moves up by one. At 425 ms index 3 is cut, so
    // an end of 3 becomes 4 while an end of 2 stays. An appended stage gets index 4, above every
    // loop point used here.
    const Case cases[] = {
        { 10.0, { 1, 2 }, { 2, 3 } },   // split at the loop start's index: both move
        { 10.0, { 2, 3 }, { 3, 4 } },   // before the loop: both move
        { 30.0, { 1, 2 }, { 1, 3 } },   // at the loop end's index: the end moves
        { 425.0, { 1, 3 }, { 1, 4 } },  // inside the loop end stage: the end moves
        { 425.0, { 1, 2 }, { 1, 2 } },  // after the loop
        { 430.0, { 1, 3 }, { 1, 3 } },  // at the total duration: appended
        { 900.0, { 1, 3 }, { 1, 3 } },
        { 10.0, { 0, 1 }, { 0, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "time " << c.time << " loop " << c.before.first << ", " << c.before.second);
        MultiStageBezEnvVT other (makeEnvelopeTree (ids::envvol, { { 0, 0 }, { 1.0, 20 }, { 0.0, 400 }, { 0.5, 10 } },
                                                c.before.first, c.before.second));
        other.splitStagesAt ({ c.time, 0.5 }, nullptr);
        EXPECT_EQ (other.getLoopPoints(), c.after);
    }
}

TEST (MultiStageBezEnvVT, SplitIsUndoneInOneStep)
{
    juce::UndoManager undo;
    auto node = makeEnvelopeTree (ids::envvol, { { 0, 0 }, { 1.0, 20, { 0.3, 0.2 }, { 0.7, 0.9 } }, { 0.0, 400 } }, 1, 2);
    // A ValueTree is a handle to shared data, so a plain assignment would follow the edits;
    // createCopy gives an independent state to compare with.
    const auto original = node.createCopy();
    MultiStageBezEnvVT binding (node);
    const auto flatBefore = flatStages (binding.env);

    undo.beginNewTransaction();
    binding.splitStagesAt ({ 10.0, 0.5 }, &undo);
    EXPECT_EQ (binding.getNumStages(), 4);

    // One call must take back the inserted stage, the changed duration, the control points and
    // both loop points. The split at 10 ms cuts index 1, so the loop had moved from 1, 2 to 2, 3.
    undo.undo();
    EXPECT_TRUE (node.isEquivalentTo (original));
    EXPECT_EQ (flatStages (binding.env), flatBefore);
    EXPECT_EQ (binding.env.stages[1].kind, MultiStageBezEnv::bezier);
}

TEST (MultiStageBezEnvVT, RemovingAStageHandsItsTimeToTheNext)
{
    auto node = makeEnvelopeTree (ids::envvol, { { 0, 0 }, { 1.0, 20, { 0.2, 0.7 }, { 0.9, 0.9 } }, { 0.0, 400 } });
    MultiStageBezEnvVT binding (node);

    // The next stage grows from 400 to 420 ms, so the end of the envelope stays where it was. It
    // takes the removed stage's first control point and keeps its own second one, the reverse of a
    // split.
    binding.removeStage (1, nullptr);
    EXPECT_EQ (storedStages (binding), (std::vector<TargetAndDuration> { { 0, 0 }, { 0.0, 420 } }));
    EXPECT_EQ (binding.getControlPoint1 (1), Point (0.2, 0.7));
    EXPECT_EQ (binding.getControlPoint2 (1), straight2);
    EXPECT_EQ (flatStages (binding.env), storedStages (binding));

    // The last stage goes without handing anything on.
    binding.removeStage (1, nullptr);
    EXPECT_EQ (storedStages (binding), (std::vector<TargetAndDuration> { { 0, 0 } }));

    // The only stage stays; so does everything at a bad index.
    const auto before = node.createCopy();
    // With one stage left, index 1 is just past the end and index 0 is the stage that must stay.
    for (int index : { 0, -1, 1, 7 })
        binding.removeStage (index, nullptr);
    EXPECT_TRUE (node.isEquivalentTo (before));
}

TEST (MultiStageBezEnvVT, RemovingAStageMovesTheLoop)
{
    struct Case
    {
        int index;
        MultiStageBezEnvVT::LoopPoints before, after;
    };

    // The start moves down when the removed index is below it, the end when the index is below or
    // equal to it. Removing stage 2 from loop 2, 3 therefore gives 2, 2, which no longer counts as
    // a loop when flattened. An unset pair stays at -1 and is not counted down.
    const Case cases[] = {
        { 1, { 2, 3 }, { 1, 2 } },    // below the loop start: both move down
        { 2, { 2, 3 }, { 2, 2 } },    // at the loop start: only the end moves
        { 3, { 1, 3 }, { 1, 2 } },    // at the loop end
        { 4, { 1, 3 }, { 1, 3 } },    // after the loop
        { 1, { -1, -1 }, { -1, -1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.index << " loop " << c.before.first << ", " << c.before.second);
        MultiStageBezEnvVT binding (makeEnvelopeTree (ids::envvol, { { 0, 0 }, { 1, 10 }, { 0.5, 10 }, { 0.8, 10 }, { 0, 10 } },
                                                  c.before.first, c.before.second));
        binding.removeStage (c.index, nullptr);
        EXPECT_EQ (binding.getLoopPoints(), c.after);
        EXPECT_EQ (binding.getNumStages(), 4);
    }
}

TEST (MultiStageBezEnvVT, RemoveAllButFirstStage)
{
    {
        SCOPED_TRACE ("several stages");
        auto node = volumeShape();
        node.getChildWithName (ids::stages).getChild (0).setProperty (ids::duration, 5.0, nullptr);
        MultiStageBezEnvVT binding (node);
        // The stage that stays has its stored duration of 5 cleared to 0, so the stored and the
        // flat lists agree afterwards.
        binding.removeAllButFirstStage (nullptr);
        EXPECT_EQ (storedStages (binding), (std::vector<TargetAndDuration> { { 0, 0 } }));
        EXPECT_EQ (flatStages (binding.env), storedStages (binding));
    }

    {
        SCOPED_TRACE ("empty stage list");
        MultiStageBezEnvVT binding (makeEnvelopeTree (ids::envmod, {}));
        binding.removeAllButFirstStage (nullptr);
        EXPECT_EQ (storedStages (binding), (std::vector<TargetAndDuration> { { 0, 0 } }));
        EXPECT_EQ (flatStages (binding.env), storedStages (binding));
    }

    {
        SCOPED_TRACE ("no stage list, undone");
        juce::UndoManager undo;
        juce::ValueTree node (ids::envmod);
        MultiStageBezEnvVT binding (node);
        ChangeCounter changes;
        binding.onChange = changes.callback();

        undo.beginNewTransaction();
        // The stage list itself is missing here, so the call must create it as well as its one
        // stage, all through the undo manager so that undo can remove both.
        binding.removeAllButFirstStage (&undo);
        EXPECT_TRUE (node.getChildWithName (ids::stages).isValid());
        EXPECT_EQ (storedStages (binding), (std::vector<TargetAndDuration> { { 0, 0 } }));
        // The flat record follows the new list: level 0, not the empty node's level 1.
        EXPECT_EQ (flatStages (binding.env), (std::vector<TargetAndDuration> { { 0, 0 } }));
        EXPECT_EQ (changes.count, 1);

        undo.undo();
        EXPECT_EQ (node.getNumChildren(), 0);
        // The list created above has left the node, and the binding must let go of it too; a
        // reference kept here would still count one stage.
        EXPECT_EQ (binding.getNumStages(), 0);
        EXPECT_EQ (flatStages (binding.env), (std::vector<TargetAndDuration> { { 1.0, 0 } }));

        // Writes after the undo do not go to the detached list.
        binding.appendStage (0.5, 10.0, nullptr);
        EXPECT_EQ (node.getNumChildren(), 0);
    }
}

TEST (MultiStageBezEnvVT, AppendingStages)
{
    auto node = makeEnvelopeTree (ids::envvol, { { 0, 0 } });
    MultiStageBezEnvVT binding (node);

    binding.appendStage (0.8, 12.0, nullptr);
    // This call takes no duration; the new stage gets 125 ms, as the list below expects.
    binding.appendStageWithCurve (0.1, { 0.2, 0.1 }, { 0.6, 0.3 }, nullptr);
    EXPECT_EQ (storedStages (binding), (std::vector<TargetAndDuration> { { 0, 0 }, { 0.8, 12 }, { 0.1, 125 } }));
    EXPECT_EQ (binding.getControlPoint1 (1), straight1);
    EXPECT_EQ (binding.getControlPoint2 (2), Point (0.6, 0.3));
    EXPECT_EQ (binding.env.getNumStages(), 3);

    // The property order of a new stage node.
    const auto stage = MultiStageBezEnvVT::createStageTree (1, 2, { 3, 4 }, { 5, 6 });
    // The arguments 1 to 6 match the positions in this list, so two swapped properties would show
    // up as a wrong value as well as a wrong order.
    const juce::Identifier order[] = { ids::target, ids::duration, ids::c1x, ids::c1y, ids::c2x, ids::c2y };
    ASSERT_EQ (stage.getNumProperties(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (stage.getPropertyName (i), order[i]);
        EXPECT_EQ ((double) stage[order[i]], i + 1.0);
    }

    // Without a stage list nothing is appended.
    juce::ValueTree bare (ids::envvol);
    MultiStageBezEnvVT unlisted (bare);
    unlisted.appendStage (1.0, 10.0, nullptr);
    EXPECT_EQ (bare.getNumChildren(), 0);
}

TEST (MultiStageBezEnvVT, ResendStageChangesReloadsEveryStage)
{
    auto node = volumeShape();
    MultiStageBezEnvVT binding (node);
    ChangeCounter changes;
    binding.onChange = changes.callback();

    struct Spy : juce::ValueTree::Listener
    {
        // Listeners on a node also hear changes of its descendants, so this records the property
        // name of each message sent for a stage.
        std::vector<juce::Identifier> properties;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override { properties.push_back (p); }
    } spy;
    node.addListener (&spy);

    for (auto& s : binding.env.stages)
        s.target = 7.0;
    const auto before = node.createCopy();
    // The stored values are already right, and setting them again would send nothing. The call
    // instead announces each stage's duration as changed, which makes the binding reload all of
    // the stage and overwrite the 7.0 set above.
    binding.resendStageChanges();

    EXPECT_EQ (spy.properties, (std::vector<juce::Identifier> { ids::duration, ids::duration, ids::duration }));
    EXPECT_EQ (changes.count, 3);
    EXPECT_EQ (flatStages (binding.env), storedStages (binding));
    EXPECT_TRUE (node.isEquivalentTo (before));
    // The node keeps a plain pointer to spy, which is destroyed before the node, so it has to be
    // removed here.
    node.removeListener (&spy);
}

//==============================================================================
TEST (MultiStageBezEnvVT, DefaultEnvelopesOnAnUnboundBinding)
{
    struct Case
    {
        const char* name;
        std::function<void (MultiStageBezEnvVT&)> reset;
        juce::Identifier type;
        std::vector<TargetAndDuration> stages;
    };

    const Case cases[] = {
        { "volume", [] (auto& b) { b.resetToVolumeEnvelope(); }, ids::envvol, { { 0, 0 }, { 1.0, 20 }, { 0.0, 400 } } },
        { "gate", [] (auto& b) { b.resetToGateEnvelope(); }, ids::envvol, { { 0, 0 }, { 1.0, 2 }, { 1.0, 200 }, { 0.0, 50 } } },
        { "constant", [] (auto& b) { b.resetToConstant (ids::envfilter, 0.35); }, ids::envfilter, { { 0.35, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // With no node to refill, each reset must create one and bind to it. Volume and gate
        // choose the type themselves, while resetToConstant is told which type to use.
        MultiStageBezEnvVT binding (juce::ValueTree {});
        c.reset (binding);

        const auto node = binding.getTree();
        ASSERT_TRUE (node.isValid());
        EXPECT_TRUE (node.hasType (c.type));
        // The new node belongs to no parent yet; the caller has to add it to a tree if it is to be
        // kept there.
        EXPECT_FALSE (node.getParent().isValid());
        EXPECT_EQ (storedStages (binding), c.stages);
        EXPECT_EQ (flatStages (binding.env), c.stages);
        for (int i = 0; i < binding.getNumStages(); ++i)
        {
            EXPECT_EQ (binding.getControlPoint1 (i), straight1);
            EXPECT_EQ (binding.getControlPoint2 (i), straight2);
        }

        const auto visibleRange = node.getChildWithName (ids::visrange);
        ASSERT_TRUE (visibleRange.isValid());
        // Reading a var with a cast converts between int and double, so the stored type is checked
        // separately from the value.
        EXPECT_TRUE (visibleRange[ids::min].isInt());
        EXPECT_EQ ((int) visibleRange[ids::min], 0);
        EXPECT_TRUE (visibleRange[ids::max].isDouble());
        EXPECT_EQ ((double) visibleRange[ids::max], 1000.0);

        // The binding follows its new node.
        binding.setStageTarget (0, 0.125, nullptr);
        EXPECT_EQ (binding.env.stages[0].target, 0.125);
    }
}

TEST (MultiStageBezEnvVT, ResettingAnExistingNodeKeepsItsTypeLoopAndOtherSettings)
{
    auto node = makeEnvelopeTree (ids::envmod, { { 0.3, 0 }, { 1.0, 10 }, { 0.2, 10 }, { 0.6, 10 } }, 1, 3);
    node.setProperty (ids::modfactn, 12.0, nullptr);
    juce::ValueTree visibleRange (ids::visrange);
    visibleRange.setProperty (ids::max, 250.0, nullptr);
    node.appendChild (visibleRange, nullptr);
    // The parent is there to catch a reset that swaps the node for a new one instead of refilling
    // it; the layer would then lose its envelope.
    juce::ValueTree layer (ids::sample);
    layer.appendChild (node, nullptr);

    MultiStageBezEnvVT binding (node);
    binding.resetToVolumeEnvelope();

    // Equality of ValueTree handles means the same underlying node, not merely equal content.
    EXPECT_EQ (binding.getTree(), node);
    EXPECT_TRUE (node.hasType (ids::envmod));
    EXPECT_EQ (node.getParent(), layer);
    // The loop is kept as stored and not fitted to the new list: the end stays 3 although the last
    // index is now 2.
    EXPECT_EQ (binding.getLoopPoints(), MultiStageBezEnvVT::LoopPoints (1, 3));
    EXPECT_EQ ((double) node[ids::modfactn], 12.0);
    EXPECT_EQ (storedStages (binding), (std::vector<TargetAndDuration> { { 0, 0 }, { 1.0, 20 }, { 0.0, 400 } }));
    EXPECT_EQ (flatStages (binding.env), storedStages (binding));
    // The existing view range stays, and no second one is added.
    EXPECT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ ((double) node.getChildWithName (ids::visrange)[ids::max], 250.0);
}

//==============================================================================
TEST (MultiStageBezEnvVT, SummaryValues)
{
    struct Case
    {
        const char* name;
        std::vector<StageLevelAndTime> stages;
        double total, peak;
    };

    // The peak is a time, not a level: the moment at which the highest target is first reached.
    // With 0.8 reached at 10 and again at 15 ms the answer is 10. In the negative case the highest
    // level is -2, so a search that started from level 0 would miss it.
    const Case cases[] = {
        { "volume shape", { { 0, 0 }, { 1.0, 20 }, { 0.0, 400 } }, 420, 20 },
        { "equal highest targets: the earliest", { { 0, 0 }, { 0.8, 10 }, { 0.8, 5 }, { 0.2, 5 } }, 20, 10 },
        { "start highest", { { 1.0, 0 }, { 0.5, 10 } }, 10, 0 },
        { "negative levels", { { -5.0, 0 }, { -2.0, 10 }, { -3.0, 10 } }, 20, 10 },
        { "no stages", {}, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto node = makeEnvelopeTree (ids::envvol, c.stages);
        if (! c.stages.empty()) // stage 0's stored duration never counts
            node.getChildWithName (ids::stages).getChild (0).setProperty (ids::duration, 99.0, nullptr);
        MultiStageBezEnvVT binding (node);
        EXPECT_EQ (binding.getTotalDuration(), c.total);
        EXPECT_EQ (binding.getPeak(), c.peak);
    }
}

TEST (MultiStageBezEnvVT, LoopPolarityAndModulationAmountReads)
{
    struct Case
    {
        const char* name;
        int loopStart, loopEnd;   // -2: property left out
        // A void var means that the property is left out, which differs from setting it to 0.
        juce::var polarity, modFactor;
        bool validLoop;
        int expectedPolarity;
        float expectedModFactor;
    };

    // A valid loop needs a start of at least 0 and an end above it, so -1 with 2 is refused
    // although the flat record stores that pair. Missing properties read as polarity 0 and amount
    // 1, while an amount of 0 that was set stays 0.
    const Case cases[] = {
        { "nothing set", -2, -2, {}, {}, false, 0, 1.0f },
        { "loop 1..3, bipolar, amount 12", 1, 3, 2, 12.0, true, 2, 12.0f },
        { "loop from the start point", 0, 1, 1, 0.0, true, 1, 0.0f },
        { "start equals end", 2, 2, 0, 0.5, false, 0, 0.5f },
        { "start after end", 3, 1, {}, {}, false, 0, 1.0f },
        { "start unset", -1, 2, {}, {}, false, 0, 1.0f },
        { "only the end", -2, 2, {}, {}, false, 0, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto node = makeEnvelopeTree (ids::envmod, { { 0, 0 }, { 1, 10 } }, c.loopStart, c.loopEnd);
        if (! c.polarity.isVoid()) node.setProperty (ids::pol, c.polarity, nullptr);
        if (! c.modFactor.isVoid()) node.setProperty (ids::modfactn, c.modFactor, nullptr);

        const MultiStageBezEnvVT binding (node);
        EXPECT_EQ (binding.hasValidLoop(), c.validLoop);
        EXPECT_EQ (binding.getPolarity(), c.expectedPolarity);
        EXPECT_EQ (binding.getEnvelopeModFactor(), c.expectedModFactor);
    }
}

TEST (MultiStageBezEnvVT, SelectedPointsBounds)
{
    MultiStageBezEnvVT binding (makeEnvelopeTree (ids::envvol, { { 0.1, 0 }, { 1.0, 20 }, { 0.4, 30 }, { 0.0, 400 } }));
    EXPECT_TRUE (binding.getSelectedPointsBounds().isEmpty());

    binding.setStageSelected (2, true, nullptr);
    // A single selected point has no extent and gives the same empty rectangle as no selection, so
    // callers cannot tell the two apart from the bounds.
    EXPECT_EQ (binding.getSelectedPointsBounds(), juce::Rectangle<double>());

    // Stages 0 and 2 end at 0 and 20 + 30 = 50 ms with levels 0.1 and 0.4. Stage 1 lies between
    // them at level 1.0 but is not selected, so it does not raise the height. The height is a
    // rounded difference, hence the tolerant comparison below.
    binding.setStageSelected (0, true, nullptr);
    const auto bounds = binding.getSelectedPointsBounds();
    EXPECT_EQ (bounds.getX(), 0.0);
    EXPECT_EQ (bounds.getY(), 0.1);
    EXPECT_EQ (bounds.getWidth(), 50.0);
    EXPECT_DOUBLE_EQ (bounds.getHeight(), 0.3);

    binding.setStageSelected (1, true, nullptr);
    binding.setStageSelected (3, true, nullptr);
    EXPECT_EQ (binding.getSelectedPointsBounds(), juce::Rectangle<double> (0.0, 0.0, 450.0, 1.0));
}

TEST (MultiStageBezEnvVT, EnvelopesCompareWithoutViewAndSelectionState)
{
    const auto reference = makeEnvelopeTree (ids::envvol, { { 0, 0 }, { 1.0, 20 }, { 0.0, 400 } }, 1, 2);

    struct Case
    {
        const char* name;
        // The node is passed by reference because the last case replaces the handle itself; a
        // node's type cannot be changed in place.
        std::function<void (juce::ValueTree&)> change;
        bool same;
    };

    // Stage values, loop points, modulation amount and node type decide the result. Selection
    // marks, view ranges and pitch tracking are left out, including a view range nested in the
    // stage list, which must not be taken for a further stage.
    const Case cases[] = {
        { "unchanged copy", [] (auto&) {}, true },
        { "a stage selected", [] (auto& n) { n.getChildWithName (ids::stages).getChild (1).setProperty (ids::selected, true, nullptr); }, true },
        { "the envelope selected", [] (auto& n) { n.setProperty (ids::selected, true, nullptr); }, true },
        { "pitch tracking", [] (auto& n) { n.setProperty (ids::pitchtrack, true, nullptr); }, true },
        { "view range", [] (auto& n) { n.appendChild (juce::ValueTree (ids::visrange), nullptr); }, true },
        { "nested editor view range", [] (auto& n) { n.getChildWithName (ids::stages).appendChild (juce::ValueTree (ids::envvisrange), nullptr); }, true },
        { "a target", [] (auto& n) { n.getChildWithName (ids::stages).getChild (1).setProperty (ids::target, 0.9, nullptr); }, false },
        { "a loop point", [] (auto& n) { n.setProperty (ids::loopend, 3, nullptr); }, false },
        { "the modulation amount", [] (auto& n) { n.setProperty (ids::modfactn, 2.0, nullptr); }, false },
        { "the node type", [] (auto& n) { juce::ValueTree retyped (ids::envmod); retyped.copyPropertiesAndChildrenFrom (n, nullptr); n = retyped; }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto other = reference.createCopy();
        c.change (other);
        // Taken after the change and before comparing, so that a comparison which strips the
        // ignored properties from the real node is noticed.
        const auto otherBefore = other.createCopy();

        MultiStageBezEnvVT a (reference), b (other);
        EXPECT_EQ (a.isSameEnvelope (b), c.same);
        EXPECT_EQ (b.isSameEnvelope (a), c.same);
        EXPECT_TRUE (other.isEquivalentTo (otherBefore)); // compared on copies
    }

    // Two bindings on one node are equal, and so are two without a node; a bound and an unbound
    // one differ whichever side asks.
    MultiStageBezEnvVT a (reference), sameNode (reference), unbound (juce::ValueTree {}), alsoUnbound (juce::ValueTree {});
    EXPECT_TRUE (a.isSameEnvelope (sameNode));
    EXPECT_TRUE (unbound.isSameEnvelope (alsoUnbound));
    EXPECT_FALSE (a.isSameEnvelope (unbound));
    EXPECT_FALSE (unbound.isSameEnvelope (a));
}
