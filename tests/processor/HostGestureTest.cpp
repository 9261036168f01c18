/*
 * Checks how edits of the parameter tree become gestures for the host. The first change of a bound
 * property begins a gesture for its slot, and further changes only add value reports.
 * timerCallback moves the tick time on and ends all open gestures together, once 0.1 s has passed
 * since the latest change and no mouse button is down. Gestures begin only after the initial state
 * and outside preset loading, while values are reported regardless.
 */
#include "support/TestProduct.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
// Ticks are driven by hand; each one advances the tick time by the 33 ms
// period of the default "guirate" 30.
class HostGestureTest : public FreshHomeTest
{
protected:
    // Declared before the override that refers to it: members are destroyed in reverse order, so
    // the override ends while the environment still exists.
    FakeHostEnvironment environment;
    murl::HostEnvironment::ScopedOverride useEnvironment { environment };

    void setThreshold (TestProduct& p, double dB)
    {
        p.getTrigParams().setProperty (ids::thresholdmin, dB, &p.getUndoManager());
    }

    void setHoldTime (TestProduct& p, double ms)
    {
        p.getTrigParams().setProperty (ids::holdtime, ms, &p.getUndoManager());
    }

    static void tick (TestProduct& p, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            p.timerCallback();
    }
};

TEST_F (HostGestureTest, AKnobDragIsOneGestureThatEndsAtTheFirstTickAfterATenthOfASecond)
{
    TestProduct processor;
    ASSERT_EQ (processor.getTimerInterval(), 33);
    processor.finishInitialState();
    HostRecorder host (processor);

    // This change comes at tick time 0, the next two at 0.033 s. That is inside the 0.1 s wait, so
    // they join the open gesture.
    setThreshold (processor, -20.0);
    tick (processor);
    setThreshold (processor, -10.0);
    setThreshold (processor, -5.0);

    EXPECT_EQ (host.gestureBegins, std::vector<int> { TestProduct::thresholdSlot });
    ASSERT_EQ (host.values.size(), 3u) << "one value report per change";
    EXPECT_FLOAT_EQ (host.values[2].value, processor.thresholdRange.convertTo0to1 (-5.0f));

    // The last change came at tick time 0.033 s; the check that sees 0.1 s
    // pass runs in the fifth tick after it (0.033 + 4 x 0.033 >= 0.1 + 0.033).
    tick (processor, 4);
    EXPECT_TRUE (host.gestureEnds.empty());

    tick (processor);
    EXPECT_EQ (host.gestureEnds, std::vector<int> { TestProduct::thresholdSlot });

    // The next change opens a new gesture.
    setThreshold (processor, -7.0);
    EXPECT_EQ (host.gestureBegins.size(), 2u);
}

TEST_F (HostGestureTest, TwoKnobsCloseTogetherAfterTheLaterChange)
{
    TestProduct processor;
    processor.finishInitialState();
    HostRecorder host (processor);

    setThreshold (processor, -20.0);
    // Three ticks place the hold time's change at 0.099 s, so nothing may end before 0.199 s. A
    // tick checks before it moves the time on: the next four check at 0.099, 0.132, 0.165 and
    // 0.198 s, the fifth at 0.231 s.
    tick (processor, 3);
    setHoldTime (processor, 120.0);

    EXPECT_EQ (host.gestureBegins, (std::vector<int> { TestProduct::thresholdSlot, TestProduct::holdSlot }));

    // The threshold's own 0.1 s have passed, but the gestures wait for the hold time's.
    tick (processor, 4);
    EXPECT_TRUE (host.gestureEnds.empty());

    tick (processor);
    ASSERT_EQ (host.gestureEnds.size(), 2u);
    EXPECT_EQ (host.gestureEnds, (std::vector<int> { TestProduct::thresholdSlot, TestProduct::holdSlot }));
}

TEST_F (HostGestureTest, AHeldMouseButtonKeepsTheGestureOpen)
{
    TestProduct processor;
    processor.finishInitialState();
    HostRecorder host (processor);

    environment.mouseButtonDown = true;
    setThreshold (processor, -20.0);
    tick (processor, 20);
    EXPECT_TRUE (host.gestureEnds.empty());

    // The wait ran out long ago (20 x 33 ms = 0.66 s), and releasing the button does not start it
    // again, so the very next tick ends the gesture.
    environment.mouseButtonDown = false;
    tick (processor);
    EXPECT_EQ (host.gestureEnds, std::vector<int> { TestProduct::thresholdSlot });
}

TEST_F (HostGestureTest, NoGestureBeforeTheInitialStateButValuesStillReachTheHost)
{
    TestProduct processor;
    // finishInitialState is left out on purpose; its absence is what keeps the gestures from
    // beginning.
    HostRecorder host (processor);

    setThreshold (processor, -20.0);
    setHoldTime (processor, 80.0);
    tick (processor, 10);

    EXPECT_EQ (host.values.size(), 2u);
    EXPECT_TRUE (host.gestureBegins.empty());
    EXPECT_TRUE (host.gestureEnds.empty());
}

TEST_F (HostGestureTest, NoGestureWhileAPresetLoads)
{
    TestProduct processor;
    processor.finishInitialState();
    HostRecorder host (processor);

    processor.setPresetLoading (true);
    setThreshold (processor, -20.0);
    setHoldTime (processor, 80.0);
    processor.setPresetLoading (false);

    EXPECT_EQ (host.values.size(), 2u);
    EXPECT_TRUE (host.gestureBegins.empty());
}

TEST_F (HostGestureTest, WhileAPresetLoadsTheTickEndsNoGesture)
{
    TestProduct processor;
    processor.finishInitialState();
    HostRecorder host (processor);

    // The gesture is already open when the load starts. The load must hold back its end, not lose
    // it, or the host would be left with a begin that has no matching end.
    setThreshold (processor, -20.0);
    processor.setPresetLoading (true);
    tick (processor, 10);
    EXPECT_TRUE (host.gestureEnds.empty());

    // The tick time did advance meanwhile, so the first tick after the load ends it.
    processor.setPresetLoading (false);
    tick (processor);
    EXPECT_EQ (host.gestureEnds, std::vector<int> { TestProduct::thresholdSlot });
}

TEST_F (HostGestureTest, DestructionEndsOpenGestures)
{
    auto processor = std::make_unique<TestProduct>();
    processor->finishInitialState();

    struct GestureCount final : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0;
        void parameterValueChanged (int, float) override {}
        // The conditional picks one of the two counters by reference, so the addition goes to
        // begins or ends.
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }
    } count;

    processor->getHostParam (TestProduct::thresholdSlot)->addListener (&count);
    processor->getHostParam (TestProduct::holdSlot)->addListener (&count);

    setThreshold (*processor, -20.0);
    setHoldTime (*processor, 80.0);
    EXPECT_EQ (count.begins, 2);

    // Deletes the processor while the listener still exists, so the ends sent during destruction
    // can be counted. The slots are destroyed with it, so the listener needs no removal.
    processor.reset();
    EXPECT_EQ (count.ends, 2);
}
} // namespace
