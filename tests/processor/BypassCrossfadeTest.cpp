#include "processor/BypassCrossfade.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>

using murl::BypassCrossfade;

namespace
{
/** Feeds a constant 1 in and lets the wet pass write `wetValue`, counting its calls. */
struct Harness
{
    explicit Harness (double sampleRate, int samplesPerBlock, int latency, bool bypassed)
        : blockSize (samplesPerBlock)
    {
        fade.prepare (sampleRate, samplesPerBlock, 48000, bypassed);
        fade.setLatency (latency);
    }

    /** Runs `count` blocks and returns the output of the last one (channel 0). */
    std::vector<float> run (int count, bool bypassed)
    {
        std::vector<float> out;
        for (int b = 0; b < count; ++b)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, blockSize);
            fade.process (block, bypassed,
                          [&] { ++wetCalls; block.applyGain (wetValue); },
                          [&] { ++rampsFinished; });
            out.assign (block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            all.insert (all.end(), out.begin(), out.end());
        }
        return out;
    }

    BypassCrossfade<float> fade;
    int blockSize;
    float wetValue = 0.25f;
    int wetCalls = 0, rampsFinished = 0;
    std::vector<float> all;
};
} // namespace

TEST (BypassCrossfade, BypassFadesOutOverFiftyMillisecondsThenStopsProcessing)
{
    // Blocks of 10 ms, so five of them make one fade at every rate.
    struct Case { double sampleRate; int rampLength; };
    for (const auto c : { Case { 44100.0, 2205 }, Case { 48000.0, 2400 }, Case { 96000.0, 4800 } })
    {
        SCOPED_TRACE (c.sampleRate);
        Harness h (c.sampleRate, c.rampLength / 5, 0, false);
        h.run (2, false);
        EXPECT_EQ (h.fade.getRampLength(), (double) c.rampLength);
        h.all.clear();

        h.run (5, true);
        ASSERT_EQ (h.all.size(), (size_t) c.rampLength);
        for (size_t i = 0; i < h.all.size(); i += 97)
        {
            const auto g = 1.0 - (double) i / c.rampLength;
            EXPECT_NEAR (h.all[i], 0.25 * g + 1.0 * (1.0 - g), 1.0e-5) << "sample " << i;
        }
        EXPECT_EQ (h.rampsFinished, 1);

        const auto callsBefore = h.wetCalls;
        const auto out = h.run (3, true);
        EXPECT_EQ (h.wetCalls, callsBefore) << "no processing while fully bypassed";
        for (auto s : out)
            EXPECT_EQ (s, 1.0f);
    }
}

TEST (BypassCrossfade, UnbypassWaitsUntilTheWetSignalCoversTheLatency)
{
    Harness h (44100.0, 128, 300, true);
    h.run (4, true); // fully bypassed; the delayed input is heard

    for (int block = 0; block < 3; ++block)
    {
        const auto out = h.run (1, false);
        EXPECT_EQ (h.fade.getCurrentGain(), 0.0) << "block " << block << " still holds the fade";
        EXPECT_EQ (out.back(), 1.0f);
    }
    EXPECT_EQ (h.wetCalls, 3) << "the product runs while the fade waits";

    h.run (1, false);
    EXPECT_NEAR (h.fade.getCurrentGain(), 128.0 / 2205.0, 1.0e-12) << "the fade starts in the fourth block";
}

TEST (BypassCrossfade, ReversingMidFadeRestartsAtFullLengthFromTheCurrentGain)
{
    Harness h (44100.0, 441, 0, false);
    h.run (2, true); // 882 samples into the fade out
    const auto gainAtReversal = h.fade.getCurrentGain();
    EXPECT_NEAR (gainAtReversal, 1.0 - 882.0 / 2205.0, 1.0e-12);

    h.run (1, false);
    const auto step = (1.0 - gainAtReversal) / 2205.0;
    EXPECT_NEAR (h.fade.getCurrentGain(), gainAtReversal + 441.0 * step, 1.0e-12);
    h.run (4, false);
    EXPECT_NEAR (h.fade.getCurrentGain(), 1.0, 1.0e-12);
    EXPECT_EQ (h.rampsFinished, 1);
}

TEST (BypassCrossfade, DryCopyFollowsLatencyAndNeverAllocates)
{
    BypassCrossfade<float> fade;
    fade.prepare (48000.0, 512, 24000, true);
    juce::AudioBuffer<float> block (2, 512);
    std::vector<float> heard;
    heard.reserve (3 * 512);

    // An impulse at the start of every block, through a latency of 1000 samples.
    EXPECT_NO_ALLOCATION ({
        fade.setLatency (1000);
        for (int b = 0; b < 3; ++b)
        {
            block.clear();
            block.setSample (0, 0, 1.0f);
            fade.process (block, true, [] {}, [] {});
            heard.insert (heard.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
        }
        fade.setLatency (0);
        block.clear();
        block.setSample (0, 5, 0.5f);
        fade.process (block, true, [] {}, [] {});
    });

    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ (heard[i], i == 1000 || i == 1512 ? 1.0f : 0.0f) << "sample " << i;
    EXPECT_EQ (block.getSample (0, 5), 0.5f) << "latency 0 passes the input undelayed";
}

// The cases cycle through blocks of several lengths, so each one lands in
// every lane of the vector loop and in its scalar tail, in float and double.
TEST (SanitiseSignal, ReplacesNonFiniteAndSubnormalAndClamps)
{
    const auto check = [] <typename Sample> (Sample)
    {
        using limits = std::numeric_limits<Sample>;
        struct Case { Sample in, out; };
        const Case cases[] = { { limits::infinity(), 0 }, { -limits::infinity(), 0 }, { limits::quiet_NaN(), 0 },
                               { limits::denorm_min(), 0 }, { -limits::denorm_min(), 0 }, { (Sample) 5000, 1000 },
                               { (Sample) -5000, -1000 }, { (Sample) 0.5, (Sample) 0.5 }, { (Sample) -0.0, 0 },
                               { (Sample) 1000, 1000 }, { (Sample) -1000.5, -1000 }, { limits::min(), limits::min() },
                               { -limits::min(), -limits::min() }, { limits::max(), 1000 }, { -limits::max(), -1000 } };
        constexpr int numCases = (int) std::size (cases);

        for (const auto length : { 1, 7, 16, 37, 100 })
        {
            juce::AudioBuffer<Sample> buffer (2, length);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (ch, i, cases[(i + ch * 5) % numCases].in);

            murl::sanitiseSignal (buffer);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    const auto& c = cases[(i + ch * 5) % numCases];
                    const auto out = buffer.getSample (ch, i);
                    EXPECT_TRUE (out == c.out && std::signbit (out) == std::signbit (c.out))
                        << "input " << c.in << " gave " << out << " (length " << length << ", sample " << i << ")";
                }
        }
    };
    check (0.0f);
    check (0.0);
}
