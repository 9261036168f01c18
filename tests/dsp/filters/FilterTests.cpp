/*
 * Checks the bookkeeping the filter base class does around a concrete kind: when it asks for new
 * coefficients, when it resets, how it walks through a block and which fields its setters touch. A
 * recording subclass takes the place of a real filter and counts the calls it receives, so the
 * tests read counters and public fields instead of measuring sound. Counters and the dirty flag
 * carry over from call to call, so expected counts depend on the order of calls within a test.
 */
#include "dsp/filters/Filter.h"

#include <gtest/gtest.h>

namespace
{
// A minimal kind that records what the base class asks of it.
class RecordingFilter : public murl::Filter
{
public:
    explicit RecordingFilter (unsigned code = 0) : typeCode (code) {}

    unsigned getTypeCode() const noexcept override { return typeCode; }
    void setNumChannels (int n) noexcept override { channels = n; }
    // Keeps the rate seen during the update, so a test can tell a design made before the new rate
    // was stored from one made after it.
    void updateCoefficients() noexcept override { ++updates; rateAtUpdate = sampleRate; }
    void advanceRamps() noexcept override { ++rampSteps; }

    void reset() noexcept override
    {
        // The base class still resets its own state; the count only comes on top.
        Filter::reset();
        ++resets;
    }

    void getMagnitudeResponse (std::span<float> frequencies) noexcept override
    {
        for (auto& f : frequencies)
            f = -f / 1000.0f;
    }

    // The output encodes input, channel and ramp steps: silence on channel 1 after two steps gives
    // 0 + 1 + 200 = 201.
    double processSample (double x, int channel) noexcept override { return x * 2.0 + channel + rampSteps * 100; }
    float processSample (float x, int channel) noexcept override { return (float) processSample ((double) x, channel); }

    unsigned typeCode;
    // No real channel count is -1, so a missing setNumChannels call shows.
    int updates = 0, rampSteps = 0, resets = 0, channels = -1;
    double rateAtUpdate = 0.0;
};
} // namespace

TEST (Filter, ProcessUpdatesOnceWhenDirtyAndClearsTheFlag)
{
    RecordingFilter filter;
    juce::AudioBuffer<float> buffer (1, 4);
    buffer.clear();

    filter.dirty = true;
    filter.process (buffer);
    EXPECT_EQ (filter.updates, 1);
    EXPECT_FALSE (filter.dirty);

    filter.process (buffer);
    EXPECT_EQ (filter.updates, 1);

    juce::AudioBuffer<double> empty (2, 0);
    filter.dirty = true;
    filter.process (empty);
    EXPECT_EQ (filter.updates, 2); // no samples, but the coefficients still follow
}

TEST (Filter, PerSampleBlockPathStepsRampsOncePerFrameThenEveryChannel)
{
    RecordingFilter filter;
    juce::AudioBuffer<double> buffer (2, 3);
    // Clearing sets JUCE's cleared flag. Processing has to drop it, since JUCE may skip work on a
    // buffer it takes for silent.
    buffer.clear();
    ASSERT_TRUE (buffer.hasBeenCleared());

    filter.process (buffer);

    EXPECT_EQ (filter.rampSteps, 3);
    EXPECT_FALSE (buffer.hasBeenCleared());

    // With silent input, frame 0 must read 100 and 101. Stepping the ramps once per channel would
    // already give 201 on the second channel.
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (buffer.getSample (c, i), c + (i + 1) * 100) << c << ":" << i;
}

TEST (Filter, EvenPoleKindsRoundOddCountsUpAndOnlyRealChangesReset)
{
    struct Case
    {
        unsigned typeCode;
        double requested, stored;
        bool changes;
    };

    const Case cases[] = {
        { murl::Filter::evenPolesOnly, 3.0, 4.0, true },
        { murl::Filter::evenPolesOnly, 4.0, 4.0, true },
        { murl::Filter::evenPolesOnly, 2.0, 2.0, false }, // the default
        { murl::Filter::evenPolesOnly, 1.5, 2.5, true },  // integer part 1 is odd
        { murl::Filter::evenPolesOnly, 2.5, 2.5, true },
        { 0u, 3.0, 3.0, true },
        { 0u, 2.0, 2.0, false },
    };

    for (const auto& c : cases)
    {
        RecordingFilter filter (c.typeCode);
        filter.setPoles (c.requested);
        EXPECT_EQ (filter.poles, c.stored) << c.requested;
        EXPECT_EQ (filter.dirty, c.changes) << c.requested;
        EXPECT_EQ (filter.resets, c.changes ? 1 : 0) << c.requested;
    }

    // The comparison uses the rounded count: 3 was stored as 4, so asking for 4 is no change and
    // causes no second reset.
    RecordingFilter filter (murl::Filter::evenPolesOnly);
    filter.setPoles (3.0);
    filter.dirty = false;
    filter.setPoles (4.0);
    EXPECT_FALSE (filter.dirty);
    EXPECT_EQ (filter.resets, 1);

    // A NaN request leaves the stored count alone.
    filter.setPoles (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (filter.poles, 4.0);
}

TEST (Filter, ResetToDefaultsMarksDirtyOnlyForChangedValuesButAlwaysUpdates)
{
    RecordingFilter fresh;
    fresh.resetToDefaults();
    EXPECT_TRUE (fresh.dirty); // the constructor's q differs from the default 0.71
    EXPECT_EQ (fresh.q, 0.71);
    EXPECT_EQ (fresh.updates, 1);

    RecordingFilter settled;
    settled.q = 0.71;
    settled.resetToDefaults();
    EXPECT_FALSE (settled.dirty);
    EXPECT_EQ (settled.updates, 1);

    // Changes one field at a time, so a field left out of the comparison would fail on its own.
    // 123 differs from all three defaults.
    for (auto field : { &murl::Filter::frequency, &murl::Filter::gain, &murl::Filter::bandwidth })
    {
        RecordingFilter changed;
        changed.q = 0.71;
        changed.*field = 123.0;
        changed.setDefaultParameters();
        EXPECT_TRUE (changed.dirty);
        EXPECT_EQ (changed.frequency, 1000.0);
        EXPECT_EQ (changed.gain, 6.0205999132796);
        EXPECT_EQ (changed.bandwidth, 1.0);
    }
}

TEST (Filter, StereoMagnitudeResponseWritesTheSameValueForBothChannels)
{
    RecordingFilter filter;
    std::vector<float> frequencies { 100.0f, 1000.0f, 5000.0f };
    std::vector<murl::Filter::MagnitudePair> pairs (3, { 1.0f, 1.0f });

    filter.getStereoMagnitudeResponse (frequencies, pairs);

    const float expected[] = { -0.1f, -1.0f, -5.0f };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (pairs[i][0], expected[i]);
        EXPECT_EQ (pairs[i][1], expected[i]);
    }
}

TEST (Filter, PrepareTakesRateAndChannelsThenDesignsAndResets)
{
    RecordingFilter filter;
    filter.prepare (88200.0, 2);
    EXPECT_EQ (filter.sampleRate, 88200.0);
    EXPECT_EQ (filter.sampleInterval, 1.0 / 88200.0);
    EXPECT_EQ (filter.channels, 2);
    EXPECT_EQ (filter.updates, 1);
    EXPECT_EQ (filter.rateAtUpdate, 88200.0) << "designed for the new rate";
    EXPECT_GE (filter.resets, 1);

    // The old design stays in place after this call, so a caller that changes only the rate must
    // see to the update itself.
    filter.setSampleRate (22050.0);
    EXPECT_EQ (filter.sampleInterval, 1.0 / 22050.0);
    EXPECT_EQ (filter.updates, 1) << "a rate alone does not redesign";
}

TEST (Filter, OtherNamesReachTheSameFields)
{
    RecordingFilter filter;
    filter.gainDb = -3.5;
    filter.parametersChanged = true;
    filter.setSampleRate (96000.0);

    EXPECT_EQ (filter.gain, -3.5);
    EXPECT_TRUE (filter.dirty);
    EXPECT_EQ (filter.sampleRate, 96000.0);
    EXPECT_EQ (filter.inverseSampleRate, 1.0 / 96000.0);
}
