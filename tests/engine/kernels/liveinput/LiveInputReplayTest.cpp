#include "engine/kernels/liveinput/LiveInputReplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace murl
{
namespace
{
    constexpr double replayRate = 1000.0, replayPeriod = 1.0 / replayRate;

    TEST (LiveInputReadTime, FollowsTheTargetBetweenTheOldestAndTheNewestReadableInput)
    {
        const double now = 10.0;
        struct Case
        {
            double target;
            bool latency;
            double expected;
        };
        const Case cases[] = {
            { 9.5, true, 9.5 },                     // inside the window: the target itself
            { 9.5, false, 9.5 },
            { 10.5, true, now },                    // ahead: the newest input
            { 10.5, false, now - 2.0 * replayPeriod },    // without latency two samples earlier
            { now - replayPeriod, false, now - 2.0 * replayPeriod },
            { 7.0, true, now - 2.0 },               // more than 2 s behind: 2 s behind
            { std::nan (""), true, now - 2.0 },
        };
        for (const auto& c : cases)
            EXPECT_EQ (liveInputReadTime (now, c.target, replayPeriod, c.latency), c.expected) << c.target;
    }

    TEST (LiveInputReadPoint, SplitsTheTimeFromTheWriteHeadIntoOffsetAndFraction)
    {
        // A replayRate of 1024 Hz keeps every time here exact in binary.
        const double end = 5.0, binaryRate = 1024.0, tick = 1.0 / binaryRate;
        struct Case
        {
            double readTime;
            int startDelay, latency;
            int offset;
            float fraction;
        };
        const Case cases[] = {
            { end - 10 * tick, 0, 0, -10, 0.0f },      // exactly on a sample: fraction 0
            { end - 10.5 * tick, 0, 0, -11, 0.5f },
            { end - 10.5 * tick, 3, 0, -8, 0.5f },     // the start delay moves forward
            { end - 10.5 * tick, 3, 5, -13, 0.5f },    // the latency back
            { end + 2.25 * tick, 0, 0, 2, 0.25f },     // past the head
            { end - 1.0e-12, 0, 0, 0, 0.0f },          // a fraction that rounds to 1: the next sample
        };
        for (const auto& c : cases)
        {
            const auto point = liveInputReadPoint (c.readTime, end, binaryRate, c.startDelay, c.latency);
            EXPECT_EQ (point.offset, c.offset) << c.readTime;
            EXPECT_EQ (point.fraction, c.fraction) << c.readTime;
            EXPECT_EQ (point.available, -c.offset - 1) << c.readTime;
        }

        const auto far = liveInputReadPoint (1.0e12, 0.0, 48000.0, 0, 0);
        EXPECT_EQ (far.offset, 0);
        EXPECT_EQ (far.available, -1);
        EXPECT_EQ (liveInputReadPoint (std::nan (""), 0.0, 48000.0, 0, 0).offset, 0);
    }

    struct LiveInputRingTest : ::testing::Test
    {
        LiveInputRingTest()
        {
            ring.growTo (64);
            for (int k = 0; k < 64; ++k)
                ring.data[(size_t) k] = 1000.0f + (float) k * (k % 3 == 0 ? 1.0f : -0.5f);
        }

        /** The window that the read at `offset` must see: nodes before the head
            from the ring (0 when not written), the rest 0. */
        void expectWindowRead (int offset, float fraction)
        {
            float window[12] = {};
            for (int j = 0; j < 12; ++j)
            {
                const auto relative = offset - 5 + j;
                if (relative >= 0)
                    continue;
                const auto index = (ring.writePosition + relative) & ring.mask;
                window[j] = index < ring.filled ? ring.data[(size_t) index] : 0.0f;
            }
            const LiveInputReadPoint point { offset, fraction, -offset - 1 };
            EXPECT_EQ (readLiveInput (ring, point), interpolateBarycentricLimited (window + 5, fraction, -offset - 1))
                << offset << " " << fraction;
        }

        VoiceRenderContext::LiveInputRing ring;
    };

    TEST_F (LiveInputRingTest, AFractionOfZeroReadsTheRingSampleItself)
    {
        ring.writePosition = 40;
        ring.filled = 64;
        for (const auto offset : { -1, -2, -10, -60 })
            EXPECT_EQ (readLiveInput (ring, { offset, 0.0f, -offset - 1 }),
                       ring.data[(size_t) ((40 + offset) & 63)]);
    }

    TEST_F (LiveInputRingTest, NarrowsTheInterpolationNextToTheWriteHead)
    {
        ring.writePosition = 40;
        ring.filled = 64;
        for (int offset = -12; offset <= 2; ++offset)
            for (const auto fraction : { 0.0f, 0.25f, 0.75f })
                expectWindowRead (offset, fraction);

        // At or past the head nothing is real: silence.
        for (const auto offset : { 0, 1, 5, 100 })
            EXPECT_EQ (readLiveInput (ring, { offset, 0.5f, -offset - 1 }), 0.0f);

        // With one real sample after p[0], a straight line between the two.
        const auto p0 = ring.data[38], p1 = ring.data[39];
        EXPECT_NEAR (readLiveInput (ring, { -2, 0.25f, 1 }), p0 + 0.25f * (p1 - p0), 1.0e-3f);

        // The newest sample alone when nothing follows it.
        EXPECT_EQ (readLiveInput (ring, { -1, 0.5f, 0 }), ring.data[39]);
    }

    TEST_F (LiveInputRingTest, WrapsAroundTheRingEndAndReadsUnwrittenEntriesAsZero)
    {
        // Just after a reset only entries 0..5 were written; older nodes wrap to
        // the ring's end, which holds stale data that must read as 0.
        ring.writePosition = 6;
        ring.filled = 6;
        for (int offset = -8; offset <= 0; ++offset)
            for (const auto fraction : { 0.0f, 0.5f })
                expectWindowRead (offset, fraction);
        EXPECT_EQ (readLiveInput (ring, { -9, 0.0f, 8 }), 0.0f);

        // A full ring wraps onto real samples.
        ring.writePosition = 2;
        ring.filled = 64;
        for (int offset = -9; offset <= -1; ++offset)
            expectWindowRead (offset, 0.5f);

        // A ring that never grew reads silence without touching its storage.
        VoiceRenderContext::LiveInputRing empty;
        EXPECT_EQ (readLiveInput (empty, { -3, 0.5f, 2 }), 0.0f);
    }

    TEST (LiveInputReplay, ALinearRampReplaysAtTheLagThroughTheWholeChain)
    {
        // Input x(t) = t in seconds written into a ring at 1000 Hz; the head is at
        // 2.0 s. A voice at pitch 1 that started at 1.9 s reads 1.9 + position
        // replayPeriod - 2 ms; interpolating a straight line gives it back.
        VoiceRenderContext::LiveInputRing ring;
        ring.growTo (4096);
        for (int k = 0; k < 2000; ++k)
            ring.data[(size_t) k] = (float) k * (float) replayPeriod;
        ring.writePosition = 2000;
        ring.filled = 2000;

        const double head = 2.0, eventTime = 1.9, inputTime = 1.9;
        for (int i = 0; i < 90; ++i)
        {
            const auto position = i * 1.0;
            const auto now = inputTime + i * replayPeriod;
            const auto readTime = liveInputReadTime (now, position * replayPeriod + eventTime - liveInputLag, replayPeriod, true);
            const auto point = liveInputReadPoint (readTime, head, replayRate, 0, 0);
            EXPECT_NEAR (readLiveInput (ring, point), readTime, 2.0e-6) << i;
        }

        // Half a sample between the input samples, at pitch 0.5.
        const auto readTime = liveInputReadTime (1.95, 0.5 * 101.0 * replayPeriod + eventTime - liveInputLag, replayPeriod, true);
        const auto point = liveInputReadPoint (readTime, head, replayRate, 0, 0);
        EXPECT_NEAR (point.fraction, 0.5f, 1.0e-6f);
        EXPECT_NEAR (readLiveInput (ring, point), 1.9485f, 2.0e-6);
    }

    TEST (LiveInputCutGain, FadesToMinusSixtyDecibelsOverTheLastTwoMilliseconds)
    {
        const double cut = 3.0;
        EXPECT_EQ (liveInputCutGain (10.0, 0.0), 1.0f);                   // not cut
        EXPECT_EQ (liveInputCutGain (cut - 0.0021, cut), 1.0f);
        EXPECT_EQ (liveInputCutGain (cut - liveInputLag, cut), 1.0f);    // the fade starts after this
        EXPECT_NEAR (liveInputCutGain (cut - 0.001, cut), std::pow (1000.0, -0.5), 1.0e-6);
        EXPECT_NEAR (liveInputCutGain (cut - 0.0005, cut), std::pow (1000.0, -0.75), 1.0e-6);
        EXPECT_EQ (liveInputCutGain (cut, cut), (float) std::pow (1000.0, -(double) (float) (0.002f * 499.99997f)));
        EXPECT_EQ (liveInputCutGain (cut + 0.5, cut), 0.001f);
        EXPECT_EQ (liveInputCutGain (cut + 1.0e6, cut), 0.001f);

        // Monotonic over the fade.
        float previous = 1.0f;
        for (int k = 0; k <= 100; ++k)
        {
            const auto gain = liveInputCutGain (cut - liveInputLag + k * 0.00002, cut);
            EXPECT_LE (gain, previous);
            previous = gain;
        }
    }
} // namespace
} // namespace murl
