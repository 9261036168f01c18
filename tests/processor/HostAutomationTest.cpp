/*
 * Drives host automation through a test processor and checks the path from slot to tree. A value
 * set with setValue waits in its slot until timerCallback writes it into the parameter tree, or
 * until getStateInformation picks it up for a saved state. The tests call timerCallback by hand,
 * record tree changes and host reports, and compare both sides. Host values leave no undo step and
 * are not echoed, while later edits of the tree do reach the host. The threaded tests at the end
 * let a second thread set values against the tick and check the order and the final values.
 */
#include "support/TestProduct.h"

#include "processor/StateStream.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using HostAutomationTest = FreshHomeTest;

TEST_F (HostAutomationTest, ManyHostSetsBetweenTicksMakeOneTreeWriteWithoutUndoOrEcho)
{
    TestProduct processor;
    processor.finishInitialState();
    // Both recorders are attached after the initial state is finished, so an empty list below
    // means that the sets and ticks of this test sent or wrote nothing.
    HostRecorder host (processor);
    PropertyRecorder tree (processor.getRootTree());
    auto* slot = processor.getHostParam (TestProduct::thresholdSlot);

    // The steps rise from 0.008 to 0.8 and each one replaces the pending value, so the tick has
    // only 0.8 left to write. On the -60..0 dB range that is -60 + 0.8 x 60 = -12 dB.
    for (int i = 1; i <= 100; ++i)
        slot->setValue ((float) i / 100.0f * 0.8f);

    EXPECT_TRUE (tree.changes.empty()) << "host values wait for the timer";

    processor.timerCallback();

    ASSERT_EQ (tree.changes.size(), 1u);
    EXPECT_EQ (tree.changes[0].node, processor.getTrigParams());
    EXPECT_EQ (tree.changes[0].property, ids::thresholdmin);
    EXPECT_FLOAT_EQ (static_cast<float> (tree.changes[0].value), processor.thresholdRange.convertFrom0to1 (0.8f));
    EXPECT_FLOAT_EQ (slot->getValue(), 0.8f);

    // Host values are written without an undo action; otherwise playing back automation would fill
    // the undo history with moves the user never made.
    EXPECT_FALSE (processor.getUndoManager().canUndo());
    EXPECT_EQ (processor.getUndoManager().getNumActionsInCurrentTransaction(), 0);
    EXPECT_TRUE (host.values.empty()) << "the host's own value is not sent back";
    EXPECT_TRUE (host.gestureBegins.empty());

    // The first tick took the pending value out of the slot's queue of one, so a second tick must
    // not write 0.8 again.
    processor.timerCallback();
    EXPECT_EQ (tree.changes.size(), 1u) << "nothing pending, nothing written";
}

TEST_F (HostAutomationTest, SeveralSlotsAreAppliedInTheSameTick)
{
    TestProduct processor;
    PropertyRecorder tree (processor.getRootTree());

    // The values go to two nodes: hold time and threshold to the trig params, bypass to the params
    // tree. Each differs from what is stored, so one tick must give exactly three changes. On the
    // hold time's 0..1000 ms, 0.25 is 250 ms.
    processor.getHostParam (TestProduct::holdSlot)->setValue (0.25f);
    processor.getHostParam (TestProduct::bypassSlot)->setValue (1.0f);
    // Zero is an ordinary host value, here the lower end of -60 dB, and must not be mistaken for
    // "nothing pending".
    processor.getHostParam (TestProduct::thresholdSlot)->setValue (0.0f);
    processor.timerCallback();

    EXPECT_EQ (tree.changes.size(), 3u);
    EXPECT_DOUBLE_EQ (static_cast<double> (processor.getTrigParams()[ids::holdtime]), 250.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (processor.getTrigParams()[ids::thresholdmin]), -60.0);
    EXPECT_TRUE (static_cast<bool> (processor.getParamsTree()[ids::bypass]));
}

TEST_F (HostAutomationTest, AHostValueEqualToTheTreeChangesNothing)
{
    TestProduct processor;
    PropertyRecorder tree (processor.getRootTree());

    // 0.5 has to map back to exactly -60 + 0.5 x 60 = -30; a rounding difference in the mapping
    // would show up as a recorded change.
    processor.getHostParam (TestProduct::thresholdSlot)->setValue (0.5f); // -30 dB, as stored
    processor.timerCallback();

    EXPECT_TRUE (tree.changes.empty());
}

TEST_F (HostAutomationTest, OtherListenersSeeTheHostWriteButTheSlotStillReportsLaterEdits)
{
    TestProduct processor;
    processor.finishInitialState();
    HostRecorder host (processor);
    auto* slot = processor.getHostParam (TestProduct::holdSlot);

    // This writes 100 ms. The echo to the host is held back only for this write: if the
    // suppression outlasted the tick, the edit below would be swallowed too.
    slot->setValue (0.1f);
    processor.timerCallback();
    EXPECT_TRUE (host.values.empty());

    // An edit from the editor after the host write is reported as usual.
    processor.getTrigParams().setProperty (ids::holdtime, 500.0, &processor.getUndoManager());
    ASSERT_EQ (host.values.size(), 1u);
    // 500 of 1000 ms is 0.5. The slot follows the tree as well, so the host's earlier 0.1 no
    // longer shows in getValue.
    EXPECT_FLOAT_EQ (host.values[0].value, 0.5f);
    EXPECT_FLOAT_EQ (slot->getValue(), 0.5f);
}

TEST_F (HostAutomationTest, WhileAPresetLoadsHostValuesWait)
{
    TestProduct processor;
    PropertyRecorder tree (processor.getRootTree());

    processor.setPresetLoading (true);
    processor.getHostParam (TestProduct::holdSlot)->setValue (0.75f);
    processor.timerCallback();
    EXPECT_TRUE (tree.changes.empty());

    // The value must be postponed, not dropped: after the load the next tick writes 0.75 x 1000 =
    // 750 ms without the host setting it again.
    processor.setPresetLoading (false);
    processor.timerCallback();
    ASSERT_EQ (tree.changes.size(), 1u);
    EXPECT_DOUBLE_EQ (static_cast<double> (processor.getTrigParams()[ids::holdtime]), 750.0);
}

//==============================================================================
TEST_F (HostAutomationTest, OfflineRenderingLeavesHostValuesToTheTimer)
{
    // With and without an editor: the rendering thread neither writes the tree
    // nor posts a message (which takes the message queue's lock); the value
    // waits in its slot and the timer writes it on the message thread.
    for (const bool withEditor : { false, true })
    {
        SCOPED_TRACE (withEditor ? "editor open" : "no editor");
        TestProduct processor;
        // With the processor's own timer stopped, pumpMessages below cannot run a tick, so a write
        // seen there could only come from a posted message.
        processor.stopTimer();
        processor.setNonRealtime (true);
        processor.prepareToPlay (48000.0, 256);
        if (withEditor)
            processor.editorOpened();
        auto* slot = processor.getHostParam (TestProduct::holdSlot);

        // JUCE calls value tree listeners synchronously in the thread that sets the property, so
        // the recorded id tells which thread wrote.
        struct WriterThread final : juce::ValueTree::Listener
        {
            std::vector<std::thread::id> writers;
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { writers.push_back (std::this_thread::get_id()); }
        } listener;
        auto trigParams = processor.getTrigParams(); // listeners belong to this handle
        trigParams.addListener (&listener);

        std::thread renderThread ([&] {
            juce::AudioBuffer<float> block (2, 256);
            block.clear();
            juce::MidiBuffer midi;
            slot->setValue (0.2f);
            processor.processBlock (block, midi);
        });
        // The list and the tree are read only after the rendering thread has ended, so the checks
        // do not race with it.
        renderThread.join();
        EXPECT_TRUE (listener.writers.empty()) << "the rendering thread wrote into the tree";
        // The tree still holds the initial 50 ms although the slot already has 0.2.
        EXPECT_DOUBLE_EQ (static_cast<double> (trigParams[ids::holdtime]), 50.0);

        pumpMessages();
        EXPECT_TRUE (listener.writers.empty()) << "a write was posted";
        EXPECT_FLOAT_EQ (slot->getValue(), 0.2f);

        processor.timerCallback();
        // Removed before the ASSERT, because a failing ASSERT leaves the function at once and
        // would skip the removal.
        trigParams.removeListener (&listener);
        ASSERT_EQ (listener.writers.size(), 1u) << "the timer wrote once";
        EXPECT_EQ (listener.writers[0], std::this_thread::get_id()) << "on the message thread";
        EXPECT_DOUBLE_EQ (static_cast<double> (trigParams[ids::holdtime]), 200.0);
    }
}

//==============================================================================
// A host may store or load a state right after setting a value, before the
// timer has run (a VST3 host then reads every slot back through its controller).
TEST_F (HostAutomationTest, AStoredStateHoldsTheHostValuesTheTimerHasNotWrittenYet)
{
    TestProduct processor;
    // No tick runs in this test, so the values found in the saved state can only have been taken
    // over while saving.
    processor.stopTimer();
    processor.initDefaultState();

    // Both values are set outside the message thread, and the join makes sure that they are
    // pending before the state is stored.
    std::thread hostThread ([&] {
        processor.getHostParam (TestProduct::bypassSlot)->setValue (1.0f);
        processor.getHostParam (TestProduct::holdSlot)->setValue (0.75f);
    });
    hostThread.join();

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto saved = murl::readStateTree (chunk.getData(), chunk.getSize());
    // Bypass lies in the root's params child, the hold time in the params child of trig; a saved
    // state has to pick up pending values for both nodes.
    EXPECT_TRUE (static_cast<bool> (saved.getChildWithName (ids::params)[ids::bypass]));
    EXPECT_DOUBLE_EQ (static_cast<double> (saved.getChildWithName (ids::trig).getChildWithName (ids::params)[ids::holdtime]), 750.0);
}

TEST_F (HostAutomationTest, ALoadedStateOverridesHostValuesSetBeforeIt)
{
    // storedBypass goes into the saved state, setBeforeLoading is left pending in the slot, and
    // expected is what has to remain after the load. The pending value is the opposite of the
    // expected one in each case, so a load that lets it through fails.
    struct Case
    {
        const char* name;
        bool storedBypass, bypassAbsent, setBeforeLoading, expected;
    };
    // A state without "bypass" (stored before the product had it) loads as off.
    const Case cases[] = { { "stored on, set off", true, false, false, true },
                           { "stored off, set on", false, false, true, false },
                           { "absent, set on", false, true, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestProduct processor;
        processor.stopTimer();
        processor.initDefaultState();
        processor.finishInitialState();
        auto* bypass = processor.getHostParam (TestProduct::bypassSlot);

        // The tick puts this value into the tree, so the chunk saved next holds it and nothing is
        // pending any more.
        bypass->setValue (c.storedBypass ? 1.0f : 0.0f);
        processor.timerCallback();
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        if (c.bypassAbsent)
        {
            auto state = murl::readStateTree (chunk.getData(), chunk.getSize());
            state.getChildWithName (ids::params).removeProperty (ids::bypass, nullptr);
            // The stream writes over the chunk from its start and trims it to the written size
            // when it is destroyed at the end of this block, so the size passed to the load below
            // is that of the shortened state.
            juce::MemoryOutputStream out (chunk, false);
            state.writeToStream (out);
        }

        // No tick follows, so this value is still pending when the load begins. The recorder is
        // attached afterwards and hears only what the load sends.
        bypass->setValue (c.setBeforeLoading ? 1.0f : 0.0f);
        HostRecorder host (processor);
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

        const auto expected = c.expected ? 1.0f : 0.0f;
        EXPECT_EQ (bypass->getValue(), expected);
        EXPECT_EQ (static_cast<bool> (processor.getParamsTree()[ids::bypass]), c.expected);
        std::vector<std::pair<int, float>> reports;
        for (const auto& report : host.values)
            reports.emplace_back (report.slot, report.value);
        // Comparing the whole list also shows that bypass reports just once and no other slot
        // does. The tree already held this value when the load began, yet the host has to hear it,
        // because the last value it set was the opposite.
        EXPECT_EQ (reports, (std::vector<std::pair<int, float>> { { TestProduct::bypassSlot, expected } }))
            << "the host hears the loaded value";

        // A pending value that survived the load would be written by this tick and undo it.
        processor.timerCallback();
        EXPECT_EQ (bypass->getValue(), expected) << "the earlier host value is not written later";
    }
}

//==============================================================================
// Run under ThreadSanitizer: the host's thread sets values while the message
// thread's timer writes them into the tree.
TEST_F (HostAutomationTest, HostThreadAndTimerRunConcurrently)
{
    TestProduct processor;
    processor.stopTimer();
    auto* hold = processor.getHostParam (TestProduct::holdSlot);
    auto* threshold = processor.getHostParam (TestProduct::thresholdSlot);

    // Written values must never go backwards.
    struct MonotonicCheck final : juce::ValueTree::Listener
    {
        // Starts below the lowest hold time, so the first write cannot count as going backwards.
        double lastHold = -1.0;
        int writes = 0, backwards = 0;

        void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override
        {
            // The threshold is in the same node and falls while the hold time rises, so without
            // this filter its writes would count as going backwards.
            if (property != ids::holdtime)
                return;

            const auto v = static_cast<double> (node[property]);
            backwards += v < lastHold ? 1 : 0;
            lastHold = v;
            ++writes;
        }
    } check;
    auto trigParams = processor.getTrigParams(); // listeners belong to this handle
    trigParams.addListener (&check);

    // Host values rise with every step (each an exact float), so a value
    // written out of order shows. Every 1000 steps the host thread waits for
    // a tick, so the two threads interleave many times.
    constexpr int maxSteps = 200000, stepsPerTick = 1000;
    const auto normalisedAt = [] (int step) { return (float) step / (float) maxSteps; };
    std::atomic<int> lastStep { 0 }, ticks { 0 };

    std::thread hostThread ([&] {
        for (int i = 1; i <= maxSteps; ++i)
        {
            // The two slots move in opposite directions and finish at opposite ends, hold time at
            // 1.0 and threshold at 0.0, so the final checks would reveal values written to the
            // wrong slot.
            hold->setValue (normalisedAt (i));
            threshold->setValue (1.0f - normalisedAt (i));
            (void) hold->getValue();
            lastStep = i;

            // Not after the last step: the message thread may have stopped ticking.
            if (i % stepsPerTick == 0 && i < maxSteps)
                for (const auto seen = ticks.load(); ticks.load() == seen;)
                    std::this_thread::yield();
        }
    });

    while (lastStep < maxSteps)
    {
        processor.timerCallback();
        // Counted after the callback returns, so a waiting host thread goes on only once a tick
        // has finished; without the increment it would wait forever.
        ++ticks;
    }

    hostThread.join();
    // The last values may have been set after the loop's final tick had looked at the slots, so
    // one more tick is needed to bring them into the tree.
    processor.timerCallback();
    trigParams.removeListener (&check);

    // The host thread pauses 199 times (after steps 1000, 2000, ... 199000), which forces at least
    // 199 ticks. 50 writes is a loose lower bound showing that ticks really fell between the sets.
    EXPECT_GE (check.writes, 50);
    EXPECT_EQ (check.backwards, 0);
    EXPECT_FLOAT_EQ (static_cast<float> (processor.getTrigParams()[ids::holdtime]),
                     processor.holdRange.convertFrom0to1 (1.0f));
    EXPECT_FLOAT_EQ (static_cast<float> (processor.getTrigParams()[ids::thresholdmin]),
                     processor.thresholdRange.convertFrom0to1 (0.0f));
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

TEST_F (HostAutomationTest, OfflineRenderingAndTheTimerShareTheHandOverSafely)
{
    TestProduct processor;
    processor.stopTimer();
    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 64);
    auto* hold = processor.getHostParam (TestProduct::holdSlot);

    constexpr int steps = 5000;
    std::atomic<bool> done { false };

    // The rendering thread sets host values and renders while the message
    // thread's timer writes them into the tree.
    std::thread renderThread ([&] {
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;
        for (int i = 1; i <= steps; ++i)
        {
            hold->setValue ((float) i / steps);
            // processBlock works in place, so the buffer is silenced again before each block.
            block.clear();
            processor.processBlock (block, midi);
        }

        done = true;
    });

    while (! done)
    {
        // Both threads set the same slot here, this one 0.5 and the other a rising i / 5000. Which
        // value a tick finds is not predictable, so nothing is checked inside the loop.
        hold->setValue (0.5f);
        processor.timerCallback();
        // Runs the message loop for a millisecond, so that messages are handled while the other
        // thread is still rendering.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    renderThread.join();
    pumpMessages();

    // With one thread left the outcome is fixed again: 0.25 x 1000 = 250 ms. A slot left stuck by
    // the contention would keep an older value.
    hold->setValue (0.25f);
    processor.timerCallback();
    EXPECT_DOUBLE_EQ (static_cast<double> (processor.getTrigParams()[ids::holdtime]), 250.0);
}
} // namespace
