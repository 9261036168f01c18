/*
 * Checks a feedback and feed-forward comb filter against closed-form answers: impulse responses,
 * sine levels, response curves and exact sample equality. Tests mostly get a settled comb from
 * makeComb, feed it an impulse, noise or a sine, and compare the output with values that the
 * helpers derive from the gain, the delay and the interpolation kernel. New settings are written
 * straight to the comb's fields and take hold through the dirty flag at the next process call, or
 * through updateCoefficients. Other tests cover ring size, channel capacity, ramps, copying and
 * allocation-free processing.
 */
#include "dsp/filters/FilterTestHelpers.h"

#include "dsp/filters/CombFilter.h"
#include "dsp/filters/VariFilter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace drumvex3::test;

namespace
{
constexpr double rate = 48000.0;

// A comb as an owner prepares it, with its coefficient ramp (which a reset
// leaves running) finished on silence.
std::unique_ptr<murl::Comb1Filter> makeComb (double hz, double db, double sampleRate = rate, int numChannels = 1)
{
    // The settings are written before prepare, so its sizing and coefficients already see them.
    auto comb = std::make_unique<murl::Comb1Filter>();
    comb->frequency = hz;
    comb->gain = db;
    comb->prepare (sampleRate, numChannels);

    // The coefficient ramp lasts 100 samples, so one block of 100 zeros runs it out and writes
    // only silence into the delay line. A shorter block would leave the coefficient still moving
    // when a test takes its first measurement.
    juce::AudioBuffer<double> silence (numChannels, 100);
    silence.clear();
    comb->process (silence);
    return comb;
}

// Returns channel 0 only and does not reset the filter first, so the caller must pass one whose
// delay line is silent and whose ramps are finished; otherwise old echoes mix into the response.
std::vector<double> impulseResponse (murl::Filter& filter, int length)
{
    juce::AudioBuffer<double> buffer (1, length);
    buffer.clear();
    buffer.setSample (0, 0, 1.0);
    filter.process (buffer);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + length };
}

// Inverts g = (1 - a) / (1 + a), the comb's gain at its extremes. A cut gives a positive a and a
// boost a negative one: -6 dB has g = 0.501 and a = 0.332, +6 dB has g = 1.995 and a = -0.332.
double coefficientFor (double db)
{
    const auto g = std::pow (10.0, db / 20.0);
    return (1.0 - g) / (1.0 + g);
}

// |H| of the comb in dB at a phase of the delay, straight from its transfer function.
double combLevelDb (double a, double phase)
{
    // One delay of the line is a turn by -phase. At phase 0 both forms give 1, thus 0 dB; at pi
    // both give (1 - a) / (1 + a), the full gain. The sign of a alone picks feed-forward or
    // feedback.
    const auto z = std::polar (1.0, -phase);
    const auto h = a > 0.0 ? (1.0 + a * z) / (1.0 + a) : (1.0 - a) / (1.0 - a * z);
    return toDb (std::abs (h));
}

// The share of the sample at `node` in an interpolation at u over the nodes
// 1 - n/2 .. n/2: up to 8 points the Lagrange polynomial (product form), for
// 12 points the barycentric rational form with its documented weights.
double interpolationWeight (int numPoints, int node, double u)
{
    // The nodes lie around the interval 0..1 in which u falls: 4 points use nodes -1, 0, 1 and 2.
    // A node outside the kernel contributes nothing, which the callers rely on for samples away
    // from the echo.
    const auto first = 1 - numPoints / 2;

    if (node < first || node >= first + numPoints)
        return 0.0;

    if (numPoints <= 8)
    {
        auto weight = 1.0;
        // Each factor is zero at its own node m and one at the wanted node. For 4 points at u =
        // 0.5 and node 0 this is 1.5 * 0.5 * 0.75 = 0.5625.
        for (int m = first; m < first + numPoints; ++m)
            if (m != node)
                weight *= (u - m) / (double) (node - m);
        return weight;
    }

    const double w[] = { -33.0 / 7429.0, 11.0 / 323.0, -231.0 / 1615.0, 33.0 / 85.0, -11.0 / 15.0, 1.0,
                         -1.0, 11.0 / 15.0, -33.0 / 85.0, 231.0 / 1615.0, -11.0 / 323.0, 33.0 / 7429.0 };
    // The sum normalises the weights so that they add up to 1. It divides by u minus each node, so
    // u must not be a whole number here; the 12-point cases use delays of 6.5 and 10.3 for which
    // it never is.
    auto sum = 0.0;
    for (int i = 0; i < 12; ++i)
        sum += w[i] / (u - (first + i));
    return w[node - first] / (u - node) / sum;
}
} // namespace

TEST (CombFilter, ZeroDbPassesAudioUnchanged)
{
    const auto comb = makeComb (700.0, 0.0, rate, 2);
    juce::AudioBuffer<float> buffer (2, 500);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 500; ++i)
            buffer.setSample (c, i, dist (rng));

    // The comb works in place, so the input has to be kept. The comparison is exact because 0 dB
    // makes the coefficient exactly zero, leaving no echo and no scaling to round.
    const auto input = buffer;
    comb->process (buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

// The rings are cleared lazily (only when something was written since the
// last clear): after any history a reset must leave the comb exactly as a
// new one, in both channels, also when the reset follows another reset.
TEST (CombFilter, ResetForgetsEveryEchoExactlyLikeANewComb)
{
    for (const auto db : { -6.0, 6.0 })
    {
        const auto fresh = makeComb (700.0, db, rate, 2);
        const auto used = makeComb (700.0, db, rate, 2);

        std::mt19937 rng (3);
        std::uniform_real_distribution<double> unit (-1.0, 1.0);
        // Longer than the ring, so that every slot a reset comb reads holds an old sample.
        juce::AudioBuffer<double> noise (2, used->getLineLength() + 1000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, unit (rng));

        // The same pair of combs serves both rounds. The used one gets the full noise again each
        // time, so the double reset also starts from a filled ring.
        for (const auto resets : { 1, 2 })
        {
            auto history = noise;
            used->process (history);
            for (int r = 0; r < resets; ++r)
                used->reset();
            // The reference comb is reset as well, since the previous round left echoes of its
            // impulse in it and both must start from the same state.
            fresh->reset();

            // At 700 Hz the delay is about 34.3 samples, so 400 samples hold some eleven passes
            // through the line, enough for a leftover to show up repeatedly in the boosting comb.
            juce::AudioBuffer<double> expected (2, 400), actual (2, 400);
            for (auto* b : { &expected, &actual })
            {
                b->clear();
                b->setSample (0, 0, 1.0);
                b->setSample (1, 3, -0.5);
            }
            fresh->process (expected);
            used->process (actual);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 400; ++i)
                    ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i))
                        << db << " dB, " << resets << " resets, channel " << c << " sample " << i;
        }
    }
}

TEST (CombFilter, NotchesOrPeaksOfTheGainFallOnOddMultiplesOfTheFrequency)
{
    for (const auto db : { -6.0, 6.0 })
    {
        const auto comb = makeComb (500.0, db);
        const auto a = comb->coefficient.target;
        const auto context = ::testing::Message() << db << " dB";

        EXPECT_NEAR (a, coefficientFor (db), 1.0e-6) << context;
        // The delay is half a period of the frequency: 0.5 * 48000 / 500 = 48 samples. That puts
        // the echo in opposite phase at 500 Hz and its odd multiples, and back in phase at the
        // even ones.
        EXPECT_NEAR (comb->delay.target, 48.0, 1.0e-9) << context;

        // Feed-forward for notches, feedback for peaks, both through a 48-sample delay.
        const auto h = impulseResponse (*comb, 200);
        // At -6 dB the response is 0.751 at sample 0 and 0.249 at sample 48: their difference is
        // 0.501 (the notch), their sum 1. At +6 dB the echoes recirculate with alternating sign,
        // 1.332, -0.443, 0.147 and so on, because a is negative.
        for (int n = 0; n < 200; ++n)
        {
            auto expected = 0.0;
            if (a > 0.0)
                expected = n == 0 ? 1.0 / (1.0 + a) : (n == 48 ? a / (1.0 + a) : 0.0);
            else if (n % 48 == 0)
                expected = (1.0 - a) * std::pow (a, n / 48);
            ASSERT_NEAR (h[(size_t) n], expected, 1.0e-9) << context << " at sample " << n;
        }

        for (const auto hz : { 500.0, 1500.0, 2500.0 })
        {
            // Drops the echoes of the impulse or of the previous sine, which would otherwise
            // disturb the level.
            comb->reset();
            EXPECT_NEAR (measureSineLevelDb<double> (*comb, hz, 1, 256, 4800, 4800), db, 0.01) << context << " at " << hz;
        }

        // Even multiples stay at 0 dB. This loop measures in float where the one above uses
        // double, so both sample types are covered.
        for (const auto hz : { 1000.0, 2000.0 })
        {
            comb->reset();
            EXPECT_NEAR (measureSineLevelDb<float> (*comb, hz, 1, 256, 4800, 4800), 0.0, 0.01) << context << " at " << hz;
        }

        // The analog and power responses show the same comb.
        const float x[] = { (float) (500.0 / rate), (float) (1000.0 / rate), (float) (1500.0 / rate) };
        // The arrays start as a unity response, 1 for power and 1 + 0i for the complex form, so
        // what they hold afterwards is the comb's own response.
        float power[] = { 1.0f, 1.0f, 1.0f }, re[] = { 1.0f, 1.0f, 1.0f }, im[] = { 0.0f, 0.0f, 0.0f };
        comb->applyPowerResponse (x, power, 3);
        comb->applyAnalogResponse (x, re, im, 3);
        const double expected[] = { db, 0.0, db };

        // Power needs 10 * log10, whereas the complex magnitude is an amplitude and goes through
        // toDb.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (10.0 * std::log10 (power[i]), expected[i], 0.05) << context << " power " << i;
            EXPECT_NEAR (toDb (std::hypot (re[i], im[i])), expected[i], 0.01) << context << " complex " << i;
        }
    }
}

TEST (CombFilter, InterpolationUsesAsManyPointsAsWrittenSamplesAllow)
{
    struct Case
    {
        double delay;
        int points;
    };

    // A kernel of N points reaches N/2 nodes ahead of the base sample and may not pass the newest
    // written one, n - 1. At a delay of 4.5 the base is n - 5 and node 4 is n - 1, so 8 points
    // fit; at 3.25 the base is n - 4, node 4 would be the sample still being computed, and 4
    // points remain.
    const Case cases[] = { { 1.5, 2 }, { 2.5, 4 }, { 3.25, 4 }, { 4.5, 8 }, { 5.75, 8 }, { 6.5, 12 }, { 10.3, 12 } };

    for (const auto c : cases)
    {
        // Turns the wanted delay back into a frequency. The cut keeps the comb feed-forward, so
        // the kernel appears once and does not recirculate.
        const auto comb = makeComb (0.5 * rate / c.delay, -6.0);
        const auto a = comb->coefficient.target;
        const auto d = comb->delay.target;
        ASSERT_NEAR (d, c.delay, 1.0e-9);

        // y = (x + a * line(n - d)) / (1 + a): the impulse response shows the kernel.
        const auto h = impulseResponse (*comb, 32);
        EXPECT_NEAR (h[0], 1.0 / (1.0 + a), 1.0e-12);

        for (int n = 1; n < 32; ++n)
        {
            // The line is read at n - d, split into a whole base and a fraction u. The impulse
            // sits at sample 0, which is node -base of the kernel. For d = 2.5 and n = 3 that is
            // base 0, u = 0.5, node 0.
            const auto base = (int) std::floor (n - d);
            const auto u = (n - d) - base;
            const auto expected = a / (1.0 + a) * interpolationWeight (c.points, -base, u);
            ASSERT_NEAR (h[(size_t) n], expected, 1.0e-12) << "delay " << c.delay << " sample " << n;
        }
    }
}

TEST (CombFilter, LineIsSizedAtPrepareForTheLowestFrequencySoProcessingNeverAllocates)
{
    struct Case
    {
        double sampleRate;
        int lineLength;
    };

    for (const auto c : { Case { 44100.0, 4096 }, Case { 48000.0, 4096 }, Case { 96000.0, 8192 }, Case { 192000.0, 16384 } })
    {
        const auto comb = makeComb (murl::CombFilter::lowestFrequency, -6.0, c.sampleRate);
        EXPECT_EQ (comb->getLineLength(), c.lineLength) << c.sampleRate;

        const auto lowestDelay = 0.5 / murl::CombFilter::lowestFrequency * c.sampleRate;
        EXPECT_NEAR (comb->delay.target, lowestDelay, 1.0e-9);

        // The echo of an impulse comes back after the full delay.
        const auto echoAt = (int) std::lround (lowestDelay);
        juce::AudioBuffer<double> impulse (1, echoAt + 10);
        impulse.clear();
        impulse.setSample (0, 0, 1.0);
        EXPECT_NO_ALLOCATION (comb->process (impulse));
        EXPECT_NEAR (impulse.getSample (0, echoAt), comb->coefficient.target / (1.0 + comb->coefficient.target), 1.0e-9) << c.sampleRate;

        // Settings below the range, none at all or nonsense keep the longest delay.
        for (const auto hz : { 1.0, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN() })
        {
            comb->frequency = hz;
            // Writing the field alone does not recompute anything; the flag makes the next process
            // call do it, inside the allocation check.
            comb->dirty = true;
            juce::AudioBuffer<double> block (1, 64);
            block.clear();
            EXPECT_NO_ALLOCATION (comb->process (block));
            // The target is compared, as it holds the clamped delay whatever state the ramp is in.
            EXPECT_NEAR (comb->delay.target, lowestDelay, 1.0e-9) << hz << " Hz";
        }

        EXPECT_NO_ALLOCATION (comb->setNumChannels (1));
    }

    // A rate written without prepare() limits the delay to the line instead of growing it.
    murl::Comb1Filter unprepared;
    unprepared.setSampleRate (192000.0);
    // Unlimited, this would ask for 0.5 * 192000 / 10 = 9600 samples, more than twice the line of
    // 4096.
    unprepared.frequency = 10.0;
    EXPECT_NO_ALLOCATION (unprepared.updateCoefficients());
    EXPECT_EQ (unprepared.getLineLength(), 4096);
    EXPECT_EQ (unprepared.delay.target, unprepared.getLongestDelay());
    // The rounded delay plus the interpolation margin must fit in the ring, or the kernel would
    // reach beyond the samples it holds.
    EXPECT_LE ((int) (unprepared.delay.target + 0.5) + murl::CombFilter::interpolationMargin, unprepared.getLineLength());
}

TEST (CombFilter, ChannelsBeyondThePreparedOnesPassWithoutAllocating)
{
    const auto comb = makeComb (500.0, -12.0, rate, 1);
    EXPECT_EQ (comb->getChannelCapacity(), 1);

    EXPECT_NO_ALLOCATION (comb->setNumChannels (2));
    EXPECT_EQ (comb->getNumChannels(), 1) << "no more channels than prepared";

    juce::AudioBuffer<double> block (2, 400);
    // A comb at -12 dB would scale these pulses to about 0.63 and add echoes, so exact equality in
    // the second channel shows that it was not filtered.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 400; ++i)
            block.setSample (c, i, i % 7 == 0 ? 1.0 : 0.0);
    EXPECT_NO_ALLOCATION (comb->process (block));
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ (block.getSample (1, i), i % 7 == 0 ? 1.0 : 0.0) << "the second channel passes, sample " << i;

    // prepare() makes the room; afterwards fewer and more channels up to it are free.
    comb->prepare (rate, 2);
    EXPECT_EQ (comb->getChannelCapacity(), 2);
    EXPECT_EQ (comb->getNumChannels(), 2);
    // Going to zero channels and back keeps the capacity, so the return to two needs no new
    // memory.
    EXPECT_NO_ALLOCATION (comb->setNumChannels (0));
    EXPECT_NO_ALLOCATION (comb->setNumChannels (2));
    EXPECT_EQ (comb->getNumChannels(), 2);
    EXPECT_NO_ALLOCATION (comb->prepare (rate, 1)); // preparing for less keeps the rings
}

TEST (CombFilter, DelayAndCoefficientRampOverAHundredSamples)
{
    const auto comb = makeComb (500.0, -6.0);
    // Kept because the update replaces the target, and the midpoint check needs the value the ramp
    // started from.
    const auto oldA = comb->coefficient.target;
    comb->frequency = 1000.0;
    comb->gain = 6.0;
    comb->dirty = true;

    juce::AudioBuffer<double> block (1, 50);
    block.clear();
    comb->process (block);
    // Halfway through the 100 samples the delay has moved linearly from 48 towards 24. The
    // coefficient is at the mean of its two targets, close to zero, since it crosses from a cut to
    // a boost.
    EXPECT_NEAR (comb->delay.current, 36.0, 1.0e-9);
    EXPECT_NEAR (comb->coefficient.current, (oldA + comb->coefficient.target) / 2.0, 1.0e-9);

    comb->process (block);
    EXPECT_NEAR (comb->delay.current, 24.0, 1.0e-9);
    EXPECT_NEAR (comb->coefficient.current, comb->coefficient.target, 1.0e-12);

    // A reset ends the delay ramp but lets the coefficient ramp run on.
    comb->frequency = 2000.0;
    comb->gain = -3.0;
    // Called directly, so the new ramps start without any sample being processed. That is why the
    // coefficient still has its full 100 samples left after the reset.
    comb->updateCoefficients();
    comb->reset();
    EXPECT_EQ (comb->delay.current, 12.0);
    EXPECT_EQ (comb->coefficient.remaining, 100.0);
}

TEST (CombFilter, CopiesTakeTheOtherCombsSettings)
{
    const auto comb = makeComb (500.0, -6.0);
    const auto source = makeComb (1000.0, 6.0);

    EXPECT_TRUE (comb->copyParametersFrom (*source));
    // The source is settled, so its target is also its current value and a valid reference for the
    // jump.
    EXPECT_EQ (comb->delay.target, source->delay.target);
    EXPECT_EQ (comb->delay.remaining, 100.0); // the delay ramps
    EXPECT_EQ (comb->coefficient.current, source->coefficient.target); // the coefficient jumps
    EXPECT_EQ (comb->coefficient.remaining, 0.0);

    murl::VariFilterPeak peak;
    // A filter of another kind is refused, and the refusal must leave the settings from the
    // earlier copy in place.
    EXPECT_FALSE (comb->copyParametersFrom (peak));
    EXPECT_EQ (comb->coefficient.target, source->coefficient.target);
}

TEST (CombFilter, ChannelsRunApartAndUnpreparedOnesPassUnchanged)
{
    const auto comb = makeComb (500.0, -6.0, rate, 2);
    juce::AudioBuffer<double> buffer (3, 100);
    buffer.clear();
    // The impulses sit at different positions, so each echo tells which channel it came from: 0 +
    // 48, 10 + 48 and, if the third channel were filtered, 20 + 48 = 68.
    buffer.setSample (0, 0, 1.0);
    buffer.setSample (1, 10, 1.0);
    buffer.setSample (2, 20, 1.0);
    comb->process (buffer);

    const auto a = comb->coefficient.target;
    EXPECT_NEAR (buffer.getSample (0, 48), a / (1.0 + a), 1.0e-9);
    EXPECT_NEAR (buffer.getSample (1, 58), a / (1.0 + a), 1.0e-9);
    // An echo here would have leaked from the second channel.
    EXPECT_NEAR (buffer.getSample (0, 58), 0.0, 1.0e-12);
    EXPECT_EQ (buffer.getSample (2, 20), 1.0);
    EXPECT_EQ (buffer.getSample (2, 68), 0.0);
}

TEST (CombFilter, DrawnResponseMarksEveryResolvableExtremeAtItsExactDepth)
{
    for (const auto db : { -6.0, 9.0 })
    {
        const auto comb = makeComb (500.0, db);
        const auto a = comb->coefficient.target;
        const auto context = ::testing::Message() << db << " dB";

        // 400 points spaced logarithmically from 20 Hz to 20 kHz, each about 1.7 % above the last,
        // so the spacing in Hz widens until it is too coarse for the evenly spaced teeth of the
        // comb.
        std::vector<float> grid;
        for (int i = 0; i < 400; ++i)
            grid.push_back ((float) (20.0 * std::pow (1000.0, i / 399.0)));

        const auto phaseOf = [&] (size_t i) { return 2.0 * std::numbers::pi * comb->delay.target * grid[i] / rate; };

        // Resolvable while the phase moves at most pi/2 from point to point.
        size_t resolvable = 1;
        while (resolvable < grid.size() - 1 && phaseOf (resolvable) - phaseOf (resolvable - 1) <= std::numbers::pi / 2.0)
            ++resolvable;

        // The grid point nearest to each multiple of 500 Hz in that range.
        std::map<size_t, int> extremes;
        for (int multiple = 1; multiple * 500.0 < grid.back(); ++multiple)
        {
            size_t nearest = 0;
            for (size_t i = 1; i < grid.size(); ++i)
                if (std::abs (grid[i] - multiple * 500.0) < std::abs (grid[nearest] - multiple * 500.0))
                    nearest = i;
            if (nearest < resolvable)
                extremes[nearest] = multiple;
        }
        EXPECT_GT (extremes.size(), 20u);

        // The call works in place: frequencies in Hz go in, levels in dB come out. The copy keeps
        // the grid for the checks below.
        auto values = grid;
        comb->getMagnitudeResponse (values);

        // A point marked as an extreme takes the exact depth, the gain at odd multiples and 0 dB
        // at even ones, although its own frequency is slightly off the multiple. Other resolvable
        // points follow the transfer function.
        for (size_t i = 0; i < grid.size(); ++i)
        {
            if (i >= resolvable)
                EXPECT_EQ (values[i], (float) db) << context << " beyond the resolvable range at " << grid[i];
            else if (extremes.count (i) != 0)
                EXPECT_EQ (values[i], extremes[i] % 2 == 1 ? (float) db : 0.0f) << context << " extreme at " << grid[i];
            else
                EXPECT_NEAR (values[i], combLevelDb (a, phaseOf (i)), 1.0e-3) << context << " at " << grid[i];
        }

        // The stereo form agrees where it resolves the comb and then shows the
        // band between 0 dB and the gain, always at the last point.
        auto stereoValues = grid;
        std::vector<murl::Filter::MagnitudePair> pairs (grid.size());
        comb->getStereoMagnitudeResponse (stereoValues, pairs);

        // The lower level comes first: -6 dB gives { -6, 0 } and +9 dB gives { 0, 9 }.
        const murl::Filter::MagnitudePair band { (float) std::min (db, 0.0), (float) std::max (db, 0.0) };
        EXPECT_EQ (pairs.back(), band);
        // Resolved pairs hold two equal levels and the band never does, so the first match is
        // where the drawing switches over. It may come one point before the resolvable range ends.
        size_t firstBand = 0;
        while (firstBand < pairs.size() && pairs[firstBand] != band)
            ++firstBand;
        EXPECT_GE (firstBand, resolvable - 1) << context;

        // The band is tested first because the switch can fall on an index still below resolvable.
        // From there on no pair may return to a single curve; between the two limits only the
        // equality of both levels is required.
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            if (i >= firstBand)
                EXPECT_EQ (pairs[i], band) << context << " at " << grid[i];
            else if (i < resolvable)
                EXPECT_EQ (pairs[i], (murl::Filter::MagnitudePair { values[i], values[i] })) << context << " at " << grid[i];
            else
                EXPECT_EQ (pairs[i][0], pairs[i][1]);
        }
    }
}
