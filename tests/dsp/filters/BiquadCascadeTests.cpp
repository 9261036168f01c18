/*
 * Checks the block cascade against a plain reference, and its other paths against the block path.
 * runScenario and the series test demand identical samples, so the order of arithmetic in sumStage
 * and ReferenceCascade is part of the check; the comparison of summation orders and the per-sample
 * test allow small rounding differences. Sections, ramp lengths and noise are drawn from
 * generators with fixed seeds, which makes a failure repeatable. KernelChoice switches a setting
 * shared by all cascades, so the tests that loop over kernel widths hold one for the length of
 * each pass.
 */
#include "dsp/filters/FilterTestHelpers.h"

#include "dsp/filters/BiquadCascade.h"
#include "dsp/filters/VariFilter.h"
#include "support/AllocationCounter.h"
#include "support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <random>
#include <vector>

using murl::BiquadCascade;
using murl::BiquadCoefficients;
using murl::RootSection;

namespace
{
// The orders in which a stage can sum its five products.
enum class Summation
{
    feedbackLast,     // ((b0 x + b1 x1) + (b2 x2 - a2 y2)) - a1 y1, the block kernels' order
    feedbackInFirst   // (b0 x + (b1 x1 - a1 y1)) + (b2 x2 - a2 y2), the order the kernels used before
};

// The parentheses matter: floating-point addition is not associative, so regrouping the terms can
// change the last bits of y. With feedbackLast the result has to equal the kernels' exactly, which
// makes even a harmless-looking rearrangement a reason for runScenario to fail.
double sumStage (Summation order, const BiquadCoefficients& k, double x, double x1, double x2, double y1, double y2)
{
    // Only the final subtraction needs y1, the output of the sample before; the rest can be summed
    // while that output is still being computed.
    if (order == Summation::feedbackLast)
        return ((k.b0 * x + k.b1 * x1) + (k.b2 * x2 - k.a2 * y2)) - k.a1 * y1;
    return (k.b0 * x + (k.b1 * x1 - k.a1 * y1)) + (k.b2 * x2 - k.a2 * y2);
}

// The cascade as plainly as it can be written: one stage after the other over
// the whole block, coefficients advanced by their increment after every
// sample of a ramp, each stage's output stored in the buffer's precision.
class ReferenceCascade
{
public:
    // The sizes are fixed here: maxStages stages with two channels each. Callers keep their
    // section lists and channel counts within them.
    explicit ReferenceCascade (int maxStages, Summation orderToUse = Summation::feedbackLast)
        : stages ((size_t) maxStages), state ((size_t) maxStages), order (orderToUse)
    {
    }

    /** Takes the stages a cascade ramps to, at once and with cleared state. */
    void copyTargetsOf (const BiquadCascade& cascade)
    {
        // Setting current and target to the same values and leaving no ramp makes the reference
        // steady from its first sample, so the increments are not used until the next setSections.
        numStages = cascade.getNumStages();
        for (int s = 0; s < numStages; ++s)
            stages[(size_t) s].current = stages[(size_t) s].target = cascade.getStage (s).target;
        for (auto& channels : state)
            channels = {};
        rampRemaining = 0;
    }

    // At least one sample, because setSections divides by this length.
    void setRampLength (int n) { rampLength = std::max (1, n); }

    void setSections (const std::vector<RootSection>& sections)
    {
        const auto n = (int) sections.size();

        for (int i = 0; i < n; ++i)
        {
            // Sections fill the stages from the back: of three sections, section 0 becomes stage 2
            // and runs last. The order matters for exact comparison, since each stage rounds its
            // output before the next one reads it.
            auto& s = stages[(size_t) (n - 1 - i)];
            s.target = murl::biquadFromSection (sections[(size_t) i]);
            // Multiplying by a rounded reciprocal can differ in the last bit from dividing by 7 or
            // 100. As the results are compared exactly, the two forms are not interchangeable
            // here.
            const auto step = 1.0 / rampLength;
            // The ramp starts from the current coefficients, not from the previous target, so a
            // reload during a ramp continues from wherever the stage has got to.
            s.increment = { (s.target.a1 - s.current.a1) * step, (s.target.a2 - s.current.a2) * step,
                            (s.target.b0 - s.current.b0) * step, (s.target.b1 - s.current.b1) * step,
                            (s.target.b2 - s.current.b2) * step };
        }

        // A shorter list leaves the stages above its count with the coefficients and state they
        // last had, and a later, longer list ramps them on from there. Scenarios with changing
        // stage counts compare this behaviour as well.
        numStages = n;
        rampRemaining = rampLength;
    }

    void reset()
    {
        // The state of all stages is cleared, but only the stages in use snap to their targets;
        // those above the count keep their coefficients.
        for (auto& channels : state)
            channels = {};
        for (int s = 0; s < numStages; ++s)
            stages[(size_t) s].current = stages[(size_t) s].target;
        rampRemaining = 0;
    }

    template <typename Sample>
    void process (std::vector<std::vector<Sample>>& channels, int length)
    {
        // Number of samples of this block that still lie on the ramp. With 32 remaining, a block
        // of 20 takes 20 steps and leaves 12, and a following block of 50 takes those 12 and then
        // runs steady.
        const auto ramp = rampRemaining >= 1 ? std::min (length, rampRemaining) : 0;

        for (int s = 0; s < numStages; ++s)
        {
            auto& stage = stages[(size_t) s];
            BiquadCoefficients advanced = stage.current;

            for (size_t c = 0; c < channels.size(); ++c)
            {
                // Each channel starts from its own copy of the stage's coefficients, so both go
                // through the same ramp. Writing back to stage.current inside the channel loop
                // would let the second channel start where the first one ended.
                auto coefficients = stage.current;
                auto& [x1, x2, y1, y2] = state[(size_t) s][c];

                for (int i = 0; i < length; ++i)
                {
                    const auto x = (double) channels[c][(size_t) i];
                    const auto y = sumStage (order, coefficients, x, x1, x2, y1, y2);
                    x2 = x1, x1 = x, y2 = y1, y1 = y;
                    // In a float buffer the next stage reads the rounded value, while y1 above
                    // keeps the full double. Rounding therefore happens between stages but not in
                    // a stage's own feedback.
                    channels[c][(size_t) i] = (Sample) y;

                    // The step comes after the sample, so the first sample of a ramp still uses
                    // the old coefficients. On a ramp of 32 the last sample uses the start plus
                    // 31/32 of the way, and the target is reached just after it.
                    if (i < ramp)
                    {
                        const auto& d = stage.increment;
                        coefficients.a1 += d.a1, coefficients.a2 += d.a2;
                        coefficients.b0 += d.b0, coefficients.b1 += d.b1, coefficients.b2 += d.b2;
                    }
                }

                // The channels have all taken the same steps, so it makes no difference that the
                // last one's result is kept.
                advanced = coefficients;
            }

            stage.current = advanced;
        }

        rampRemaining -= ramp;
    }

private:
    struct Stage
    {
        BiquadCoefficients current, increment { 0, 0, 0, 0, 0 }, target;
    };

    std::vector<Stage> stages;
    // Indexed by stage, then channel, then x1, x2, y1, y2, the order in which process unpacks
    // them.
    std::vector<std::array<std::array<double, 4>, 2>> state;
    Summation order;
    // The default of 32 equals the ramp that the tests below find in a cascade whose ramp length
    // was not set.
    int numStages = 0, rampRemaining = 0, rampLength = 32;
};

// A stable digital section: poles inside radius 0.995, zeros anywhere near the
// circle; every fourth one neutral, so pass-through stages sit in between.
RootSection randomSection (std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    if (unit (rng) < 0.25)
        return {};

    // The radius runs from 0.3 up to 0.995 and the angle over the upper half circle. Staying
    // inside the unit circle keeps the outputs bounded, so the comparisons work on finite numbers.
    const auto radius = 0.3 + 0.695 * unit (rng), angle = std::numbers::pi * unit (rng);
    RootSection s;
    s.poleA = radius * std::cos (angle);
    s.poleB = radius * std::sin (angle);
    s.polesComplex = true;

    // Half of the sections get two independent values between -1 and 1, the others a point on the
    // unit circle at half the pole's angle.
    if (unit (rng) < 0.5)
        s.zeroA = 2.0 * unit (rng) - 1.0, s.zeroB = 2.0 * unit (rng) - 1.0;
    else
        s.zeroA = std::cos (angle * 0.5), s.zeroB = std::sin (angle * 0.5), s.zerosComplex = true;

    s.gain = 0.2 + unit (rng);
    return s;
}

std::vector<RootSection> randomSections (std::mt19937& rng, int count)
{
    std::vector<RootSection> sections;
    for (int i = 0; i < count; ++i)
        sections.push_back (randomSection (rng));
    return sections;
}

template <typename Sample>
std::vector<std::vector<Sample>> noise (std::mt19937& rng, int numChannels, int length)
{
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<std::vector<Sample>> channels ((size_t) numChannels, std::vector<Sample> ((size_t) length));
    for (auto& channel : channels)
        for (auto& v : channel)
            v = (Sample) dist (rng);
    return channels;
}

template <typename Sample>
void processInCascade (BiquadCascade& cascade, std::vector<std::vector<Sample>>& channels, int length)
{
    // With one channel the second pointer stays null and the count passed on is 1. Processing
    // works in place, so callers copy the input first if they still need it.
    std::array<Sample*, 2> pointers {};
    for (size_t c = 0; c < std::min<size_t> (2, channels.size()); ++c)
        pointers[c] = channels[c].data();
    cascade.process (pointers.data(), (int) channels.size(), length);
}

void loadSections (BiquadCascade& cascade, const std::vector<RootSection>& sections)
{
    cascade.setSections (sections.data(), (int) sections.size());
}

// Random stage lists, block lengths, reloads in the middle of ramps and resets:
// the cascade's output must be exactly the reference's, sample for sample.
template <typename Sample>
void runScenario (unsigned seed, int numChannels)
{
    std::mt19937 rng (seed);
    // Zero stages are allowed and make the cascade a plain pass-through; 24 is the capacity both
    // cascades are built with. Blocks of 1 to 160 samples against ramps of up to 100 let a ramp
    // end inside a block or stretch over several.
    std::uniform_int_distribution<int> stageCount (0, 24), blockLength (1, 160), rampChoice (0, 3);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const int rampLengths[] = { 1, 7, 32, 100 };

    BiquadCascade cascade (24, 2);
    ReferenceCascade reference (24);

    const auto rampLength = rampLengths[rampChoice (rng)];
    cascade.setRampLength (rampLength);
    reference.setRampLength (rampLength);

    for (int block = 0; block < 40; ++block)
    {
        // The first block has to load sections, as nothing else gives the cascades any. Later
        // blocks reload with a chance of 0.3, which can fall within a running ramp when the ramp
        // is long and the blocks are short.
        if (block == 0 || unit (rng) < 0.3)
        {
            const auto sections = randomSections (rng, stageCount (rng));
            loadSections (cascade, sections);
            reference.setSections (sections);
        }

        if (unit (rng) < 0.05)
        {
            cascade.reset (numChannels);
            reference.reset();
        }

        const auto length = blockLength (rng);
        auto input = noise<Sample> (rng, numChannels, length);
        // Copied before processing, because both cascades overwrite their buffer.
        auto expected = input;
        processInCascade (cascade, input, length);
        reference.process (expected, length);

        // A failed assertion returns from this helper only, so the calling test still goes on to
        // its next scenario.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (input[(size_t) c][(size_t) i], expected[(size_t) c][(size_t) i])
                    << "seed " << seed << " block " << block << " channel " << c << " sample " << i;
    }
}
// Picks the kernel of single-channel steady stages for one scope and restores
// the processor's widest after.
class KernelChoice
{
public:
    // setWideLanes is static, so the choice holds for every cascade until it is changed again. The
    // name is built from the value it returns. Choices should not be nested: the end of an inner
    // one selects the widest kernel, not the one the outer scope asked for.
    explicit KernelChoice (int lanes) : inUse (BiquadCascade::setWideLanes (lanes)) {}
    ~KernelChoice() { BiquadCascade::setWideLanes (BiquadCascade::getWidestLanes()); }

    std::string name() const { return inUse == 0 ? "scalar groups" : std::to_string (inUse) + " wide lanes"; }

private:
    int inUse;
};

// Scalar groups and every register width this processor offers.
std::vector<int> kernelWidthsHere()
{
    // Zero is in the list whatever the processor offers, so the loops over it run at least once. A
    // widest width of 4 gives { 0, 4 }.
    std::vector<int> widths { 0 };
    for (const auto lanes : { 4, 8 })
        if (lanes <= BiquadCascade::getWidestLanes())
            widths.push_back (lanes);
    return widths;
}
} // namespace

//==============================================================================
TEST (BiquadCascade, BlockProcessingMatchesAPlainStageByStageCascade)
{
    for (const auto lanes : kernelWidthsHere())
    {
        const KernelChoice kernels (lanes);
        SCOPED_TRACE (kernels.name());

        // The seed also picks the ramp length, so the twelve seeds vary the ramp as well as the
        // sections and the audio.
        for (unsigned seed = 1; seed <= 12; ++seed)
        {
            {
                SCOPED_TRACE ("double mono");
                runScenario<double> (seed, 1);
            }
            {
                SCOPED_TRACE ("double stereo");
                runScenario<double> (seed, 2);
            }
            {
                SCOPED_TRACE ("float mono");
                runScenario<float> (seed, 1);
            }
            {
                SCOPED_TRACE ("float stereo");
                runScenario<float> (seed, 2);
            }
        }
    }
}

// The block kernels sum a stage's products with its own feedback last, which
// shortens the wait of each sample on the one before. Only the rounding
// differs from the order they used before: over real designs (the detector
// EQ's bands and the steepest, narrowest and lowest ones the controls allow)
// and signals from noise to a lone impulse, every output sample stays within
// 1e-6 of the output's peak (-120 dB) of what the previous order gives.
TEST (BiquadCascade, FeedbackLastStaysWithinAMillionthOfThePreviousSummation)
{
    struct Design
    {
        const char* name;
        // A factory rather than a filter, so that each combination of signal, channel count and
        // block length starts with a new one and no state carries over.
        std::function<std::unique_ptr<murl::Filter>()> make;
        double poles, hz, gain, bandwidth;
    };
    // The pointer argument only tells the compiler which filter type F is; it is null and is not
    // used. The result is a factory for that type.
    const auto kind = [] <typename F> (F*) { return [] { return std::unique_ptr<murl::Filter> (new F()); }; };
    const Design designs[] = {
        { "high pass 30 Hz, 4 poles", kind ((murl::VariFilterHighpass*) nullptr), 4.0, 30.0, 0.0, 1.0 },
        { "low pass 2 kHz, 4 poles", kind ((murl::VariFilterLowpass*) nullptr), 4.0, 2000.0, 0.0, 1.0 },
        { "peak 60 Hz +6 dB", kind ((murl::VariFilterPeak*) nullptr), 2.0, 60.0, 6.0, 1.0 },
        { "band stop 190 Hz", kind ((murl::VariFilterBandstop*) nullptr), 2.0, 190.0, 0.0, 0.5 },
        { "low pass 20 Hz, 16 poles", kind ((murl::VariFilterLowpass*) nullptr), 16.0, 20.0, 0.0, 1.0 },
        { "high pass 18 kHz, 16 poles", kind ((murl::VariFilterHighpass*) nullptr), 16.0, 18000.0, 0.0, 1.0 },
        { "peak 40 Hz +24 dB, 0.05 octaves", kind ((murl::VariFilterPeak*) nullptr), 16.0, 40.0, 24.0, 0.05 },
        { "band pass 5 kHz, 0.1 octaves", kind ((murl::VariFilterBandpass*) nullptr), 8.0, 5000.0, 0.0, 0.1 },
        { "resonant low pass 1 kHz +30 dB", kind ((murl::VariFilterLowpass*) nullptr), 1.0, 1000.0, 30.0, 1.0 },
    };

    constexpr double rate = 48000.0;
    constexpr int length = 24000;
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    struct Signal
    {
        const char* name;
        std::function<double (int)> sample;
    };
    // The noise is drawn once and stored, so that asking for sample i again gives the same value
    // for each design, channel and block length.
    std::vector<double> white (length);
    for (auto& v : white)
        v = unit (rng);
    // The sweep's phase is chosen so that its derivative gives a frequency of 20 * 1000^(2t) Hz:
    // 20 Hz at the start and 20 kHz at 0.5 s, which is where the 24000 samples end.
    const Signal signals[] = {
        { "white noise", [&] (int i) { return white[(size_t) i]; } },
        { "quiet noise (-90 dB)", [&] (int i) { return 3.0e-5 * white[(size_t) i]; } },
        { "kick: 50 Hz under a 60 ms decay", [] (int i) { return std::exp (-i / (0.06 * rate)) * std::sin (2.0 * std::numbers::pi * 50.0 * i / rate); } },
        { "sweep 20 Hz to 20 kHz", [] (int i) { const auto t = i / rate; return 0.5 * std::sin (2.0 * std::numbers::pi * 20.0 * 0.5 / std::log (1000.0) * (std::pow (1000.0, 2.0 * t) - 1.0)); } },
        { "lone impulse", [] (int i) { return i == 100 ? 1.0 : 0.0; } },
        { "step", [] (int i) { return i >= 100 ? 0.8 : 0.0; } },
    };

    for (const auto& design : designs)
        for (const auto& signal : signals)
            for (const auto numChannels : { 1, 2 })
                for (const auto blockLength : { 512, 37 })
                {
                    auto filter = design.make();
                    drumvex3::test::prepareFilter (*filter, rate, numChannels, design.poles, design.hz, design.gain, design.bandwidth);
                    // The reference takes its coefficients from the filter's own cascade, so both
                    // run the same numbers and only the order of summation differs. It starts
                    // steady and with cleared state, and the prepared filter has to do the same
                    // for the outputs to agree.
                    auto& cascade = dynamic_cast<murl::VariFilter&> (*filter).cascade;
                    ReferenceCascade previous (24, Summation::feedbackInFirst);
                    previous.copyTargetsOf (cascade);

                    std::vector<std::vector<float>> input ((size_t) numChannels, std::vector<float> (length));
                    // The second channel carries the first one inverted and at half level, so
                    // mixing up the channels would show.
                    for (int c = 0; c < numChannels; ++c)
                        for (int i = 0; i < length; ++i)
                            input[(size_t) c][(size_t) i] = (float) signal.sample (i) * (c == 0 ? 1.0f : -0.5f);
                    auto expected = input;
                    previous.process (expected, length);

                    juce::AudioBuffer<float> buffer (numChannels, length);
                    for (int c = 0; c < numChannels; ++c)
                        buffer.copyFrom (c, 0, input[(size_t) c].data(), length);
                    // Each block is a view into buffer, so the filter's output lands there
                    // directly. Neither block length divides 24000: the last block has 448 samples
                    // for 512 and 24 for 37.
                    for (int start = 0; start < length; start += blockLength)
                    {
                        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, start,
                                                        std::min (blockLength, length - start));
                        filter->process (block);
                    }

                    for (int c = 0; c < numChannels; ++c)
                    {
                        const auto& old = expected[(size_t) c];
                        double peak = 0.0, worst = 0.0;
                        for (int i = 0; i < length; ++i)
                        {
                            peak = std::max (peak, (double) std::abs (old[(size_t) i]));
                            worst = std::max (worst, (double) std::abs (buffer.getSample (c, i) - old[(size_t) i]));
                        }
                        // The bound below is relative to the peak. With silent outputs on both
                        // sides it would be 0 <= 0 and prove nothing.
                        ASSERT_GT (peak, 0.0) << design.name << ", " << signal.name;
                        EXPECT_LE (worst, 1.0e-6 * peak) << design.name << ", " << signal.name << ", channel " << c
                                                         << " of " << numChannels << ", blocks of " << blockLength;
                    }
                }
}

TEST (BiquadCascade, MonoAndStereoGiveTheSameSamples)
{
    std::mt19937 rng (7);
    const auto sections = randomSections (rng, 9);
    const auto more = randomSections (rng, 9);

    // Two cascades each process one side alone and the third processes both together. All get the
    // same loads in the same order, so their coefficients move in step.
    BiquadCascade mono (24, 2), stereo (24, 2), right (24, 2);

    for (auto* c : { &mono, &stereo, &right })
        loadSections (*c, sections);

    // At 23 samples a block, the first ramp of 32 spans blocks 0 and 1 and block 2 is steady. The
    // sections loaded before block 3 ramp over blocks 3 and 4.
    for (int block = 0; block < 6; ++block)
    {
        if (block == 3)
            for (auto* c : { &mono, &stereo, &right })
                loadSections (*c, more); // a reload in the middle of a ramp

        auto left = noise<float> (rng, 1, 23);
        auto rightOnly = noise<float> (rng, 1, 23);
        // The stereo input is copied here, before the single-channel runs overwrite left and
        // rightOnly.
        std::vector<std::vector<float>> both { left[0], rightOnly[0] };

        processInCascade (mono, left, 23);
        processInCascade (right, rightOnly, 23);
        processInCascade (stereo, both, 23);

        for (size_t i = 0; i < 23; ++i)
        {
            ASSERT_EQ (both[0][i], left[0][i]) << block << ":" << i;
            ASSERT_EQ (both[1][i], rightOnly[0][i]) << block << ":" << i;
        }
    }
}

TEST (BiquadCascade, EmptyCascadePassesAudioUnchanged)
{
    murl::VariFilterLowpass filter; // no sections before its first update
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, (float) i), buffer.setSample (1, i, -(float) i);

    filter.process (buffer);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), (float) i);
        EXPECT_EQ (buffer.getSample (1, i), -(float) i);
    }

    // JUCE drops a buffer's cleared flag once writable access to it is taken. The filter is
    // expected to do that even with no stages to run, here through the double precision path.
    juce::AudioBuffer<double> silent (1, 16);
    silent.clear();
    ASSERT_TRUE (silent.hasBeenCleared());
    filter.process (silent);
    EXPECT_FALSE (silent.hasBeenCleared());
}

TEST (BiquadCascade, CoefficientChangeRampsLinearlyAcrossBlocks)
{
    std::mt19937 rng (3);
    BiquadCascade cascade (24, 2);
    loadSections (cascade, randomSections (rng, 3));
    // Finishes the first load at once, so the ramp measured below starts from settled
    // coefficients.
    cascade.reset (1);

    const auto start = cascade.getStage (1).current;
    const auto sections = randomSections (rng, 3);
    loadSections (cascade, sections);
    const auto target = cascade.getStage (1).target;
    // Random lists can contain neutral sections. If stage 1 had the same coefficients in both, the
    // checks on its movement would pass without any ramp.
    ASSERT_NE (start, target);
    ASSERT_EQ (cascade.getRampRemaining(), 32);

    // Blocks of 5, 20 and 7 samples: the ramp continues across them and the
    // last block ends exactly on the ramp's end.
    int done = 0;
    for (const auto length : { 5, 20, 7 })
    {
        std::vector<std::vector<double>> audio { std::vector<double> ((size_t) length, 0.1) };
        processInCascade (cascade, audio, length);
        done += length;

        EXPECT_EQ (cascade.getRampRemaining(), 32 - done);
        const auto& now = cascade.getStage (1).current;
        // The share of the way covered so far: 5/32, then 25/32, then 1. Coefficients get there by
        // repeated addition, hence a small tolerance rather than equality.
        const auto fraction = done / 32.0;
        EXPECT_NEAR (now.a1, start.a1 + (target.a1 - start.a1) * fraction, 1.0e-14);
        EXPECT_NEAR (now.b0, start.b0 + (target.b0 - start.b0) * fraction, 1.0e-14);
        EXPECT_NEAR (now.b2, start.b2 + (target.b2 - start.b2) * fraction, 1.0e-14);
    }

    // Steady afterwards: no further movement.
    const auto atEnd = cascade.getStage (1).current;
    std::vector<std::vector<double>> audio { std::vector<double> (50, 0.1) };
    processInCascade (cascade, audio, 50);
    EXPECT_EQ (cascade.getStage (1).current, atEnd);
    EXPECT_EQ (cascade.getRampRemaining(), 0);
}

TEST (BiquadCascade, ReloadInTheMiddleOfARampStartsFromTheCurrentCoefficients)
{
    std::mt19937 rng (11);
    BiquadCascade cascade (24, 2);
    loadSections (cascade, randomSections (rng, 2));
    cascade.reset (1);
    loadSections (cascade, randomSections (rng, 2));

    std::vector<std::vector<double>> audio { std::vector<double> (10, 0.2) };
    processInCascade (cascade, audio, 10);
    // 32 samples less the 10 just processed.
    ASSERT_EQ (cascade.getRampRemaining(), 22);

    // This has to be a copy; a reference would follow the stage and make the comparison below
    // trivially true.
    const auto midway = cascade.getStage (0).current;
    loadSections (cascade, randomSections (rng, 2));
    const auto& stage = cascade.getStage (0);

    EXPECT_EQ (stage.current, midway); // no jump
    // The new ramp has its full length again instead of the 22 samples that were left of the old
    // one.
    EXPECT_EQ (cascade.getRampRemaining(), 32);
    EXPECT_DOUBLE_EQ (stage.increment.a1, (stage.target.a1 - midway.a1) / 32.0);
    EXPECT_DOUBLE_EQ (stage.increment.b1, (stage.target.b1 - midway.b1) / 32.0);
}

TEST (BiquadCascade, ResetSnapsToTheTargetsAndClearsTheState)
{
    std::mt19937 rng (5);
    BiquadCascade cascade (24, 2);
    loadSections (cascade, randomSections (rng, 4));
    // Twelve samples of a 32-sample ramp leave the cascade midway, with coefficients short of
    // their targets and signal in its state, so that reset has both to undo.
    auto audio = noise<double> (rng, 2, 12);
    processInCascade (cascade, audio, 12);
    ASSERT_NE (cascade.getStage (2).current, cascade.getStage (2).target);

    cascade.reset (2);

    EXPECT_EQ (cascade.getRampRemaining(), 0);
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ (cascade.getStage (s).current, cascade.getStage (s).target);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ (cascade.getState (s, c, k), 0.0);
    }
}

TEST (BiquadCascade, RampLengthBelowOneCountsAsOneSample)
{
    std::mt19937 rng (9);

    for (const auto requested : { 0, -5 })
    {
        BiquadCascade cascade (24, 2);
        cascade.setRampLength (requested);
        EXPECT_EQ (cascade.getRampLength(), 1);

        loadSections (cascade, randomSections (rng, 2));
        EXPECT_EQ (cascade.getRampRemaining(), 1);

        auto audio = noise<double> (rng, 1, 8);
        processInCascade (cascade, audio, 8);
        EXPECT_EQ (cascade.getRampRemaining(), 0);

        for (int s = 0; s < 2; ++s)
        {
            // A ramp of one sample adds the whole difference in a single step. The sum can miss
            // the target by a rounding error, which the tolerance allows for.
            const auto& stage = cascade.getStage (s);
            EXPECT_NEAR (stage.current.a1, stage.target.a1, 1.0e-15);
            EXPECT_NEAR (stage.current.b0, stage.target.b0, 1.0e-15);
        }

        // A length of zero taken literally would divide by zero and put infinities or NaN into the
        // output.
        for (const auto v : audio[0])
            EXPECT_TRUE (std::isfinite (v));
    }
}

TEST (BiquadCascade, PerSamplePathFollowsTheBlockPath)
{
    std::mt19937 rng (13);
    BiquadCascade block (24, 2), perSample (24, 2);
    const auto sections = randomSections (rng, 6);
    loadSections (block, sections);
    loadSections (perSample, sections);
    block.reset (2);
    perSample.reset (2);

    // Steady: the stages run in the other order and sum in another order, so
    // the paths agree up to rounding.
    auto audio = noise<double> (rng, 2, 200);
    auto expected = audio;
    processInCascade (block, expected, 200);

    for (size_t i = 0; i < 200; ++i)
    {
        // Called once per frame, ahead of all its channels. Calling it for each channel would move
        // a ramp twice as fast in stereo.
        perSample.advanceRamps();
        for (int c = 0; c < 2; ++c)
            audio[(size_t) c][i] = perSample.processSample (audio[(size_t) c][i], c);
    }

    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < 200; ++i)
            ASSERT_NEAR (audio[(size_t) c][i], expected[(size_t) c][i], 1.0e-9) << c << ":" << i;

    // A ramp: the per-sample path moves a step before each frame, and after
    // the ramp both have taken the same steps.
    const auto next = randomSections (rng, 6);
    loadSections (block, next);
    loadSections (perSample, next);
    // Forty samples are enough to complete the ramp of 32. The audio is not compared this time:
    // the block path steps after each sample and the per-sample path before it, so during the ramp
    // they filter with coefficients one step apart.
    processInCascade (block, expected, 40);

    for (size_t i = 0; i < 40; ++i)
    {
        perSample.advanceRamps();
        audio[0][i] = perSample.processSample (audio[0][i], 0);
    }

    EXPECT_EQ (perSample.getRampRemaining(), 0);
    EXPECT_EQ (block.getRampRemaining(), 0);
    // Exact equality is expected, as both paths have added the same increments to the same
    // starting values equally often.
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ (perSample.getStage (s).current, block.getStage (s).current) << s;
}

TEST (BiquadCascade, ChannelsBeyondTheMaximumAreLeftUntouched)
{
    std::mt19937 rng (17);
    murl::VariFilterLowpass filter;
    // Prepared for two channels, while the buffer below has three; the third holds 0.25 * 3 =
    // 0.75.
    drumvex3::test::prepareFilter (filter, 48000.0, 2, 4, 500.0, 0.0);

    juce::AudioBuffer<float> buffer (3, 32);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 32; ++i)
            buffer.setSample (c, i, 0.25f * (float) (c + 1));

    filter.process (buffer);

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (buffer.getSample (2, i), 0.75f);
    // Shows that the filter did run on the channels it was prepared for. Without this, a filter
    // that did nothing would pass.
    EXPECT_NE (buffer.getSample (0, 31), 0.25f);
}

TEST (BiquadCascade, BlocksAreAlignedAndAllocationFailureThrows)
{
    BiquadCascade cascade (24, 2);
    // Checked on the first stage, where the block begins; 64 bytes hold eight doubles.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (&cascade.getStage (0)) % 64, 0u);

#if ! DRUMVEX3_SANITIZER_ALLOCATOR
    // Far more than the machine has: the allocator reports it instead of handing
    // back null. Sanitizer allocators abort on such a request instead.
    EXPECT_THROW (BiquadCascade (1 << 30, 8), std::bad_alloc);
#endif
}

// Cascades run in series give exactly the samples of running them one after
// the other, whichever cascades ramp, whatever the block length (shorter and
// longer than the wide groups' skew), with pass-through stages at the start,
// between and at the end of cascades, and with either kernel family.
TEST (BiquadCascade, InSeriesGivesTheSamplesOfOneCascadeAfterAnother)
{
    struct Case
    {
        const char* name;
        int numCascades, numChannels;
        std::vector<int> blockLengths;
        std::vector<int> reloadBefore; // blocks before which every second cascade takes new sections
    };

    // In the last case the cascades that reload restart their ramp before block 1, have 22 samples
    // left after two blocks of 5, and finish within the block of 40.
    const Case cases[] = {
        { "one cascade", 1, 1, { 512, 64, 1, 2, 300 }, {} },
        { "equaliser of four", 4, 1, { 512, 512, 64, 3, 1, 1, 700 }, { 2 } },
        { "many short ones", 12, 1, { 64, 1, 2, 5, 33, 512 }, { 1, 4 } },
        { "stereo", 5, 2, { 64, 7, 512 }, { 1 } },
        { "ramp across blocks", 3, 1, { 5, 5, 5, 40, 128 }, { 0, 1 } },
    };

    for (const auto lanes : kernelWidthsHere())
    {
        const KernelChoice kernels (lanes);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (kernels.name() + ", " + c.name);
            std::mt19937 rng (99);
            std::uniform_int_distribution<int> stageCount (0, 9);

            std::vector<std::unique_ptr<BiquadCascade>> inSeries, oneByOne;
            for (int k = 0; k < c.numCascades; ++k)
            {
                // Up to 9 random sections plus the neutral ones added below. Cascade 9 of the
                // twelve gets both, which makes at most 11, within the capacity of 24.
                auto sections = randomSections (rng, stageCount (rng));
                if (k % 3 == 0)
                    sections.insert (sections.begin(), RootSection {}); // starts with a pass-through stage
                if (k % 4 == 1)
                    sections.push_back (RootSection {}); // and ends with one

                // Processing changes a cascade's state, so each method needs its own set with
                // identical contents. The reset ends the ramp of this first load, leaving ramps
                // only where the case asks for a reload.
                for (auto* list : { &inSeries, &oneByOne })
                {
                    list->push_back (std::make_unique<BiquadCascade> (24, 2));
                    loadSections (*list->back(), sections);
                    list->back()->reset (2);
                }
            }

            std::vector<BiquadCascade*> series;
            for (auto& cascade : inSeries)
                series.push_back (cascade.get());

            for (size_t block = 0; block < c.blockLengths.size(); ++block)
            {
                if (std::find (c.reloadBefore.begin(), c.reloadBefore.end(), (int) block) != c.reloadBefore.end())
                {
                    // Reloading every other cascade puts ramping ones next to steady ones in the
                    // same series. Both sets must receive the same list.
                    for (int k = 0; k < c.numCascades; k += 2)
                    {
                        const auto sections = randomSections (rng, stageCount (rng));
                        loadSections (*inSeries[(size_t) k], sections);
                        loadSections (*oneByOne[(size_t) k], sections);
                    }
                }

                const auto length = c.blockLengths[block];
                auto actual = noise<float> (rng, c.numChannels, length);
                auto expected = actual;

                // For mono both entries point at the same channel; the channel count passed along
                // tells how many are to be processed.
                float* pointers[] = { actual[0].data(), actual[(size_t) c.numChannels - 1].data() };
                EXPECT_NO_ALLOCATION (BiquadCascade::processInSeries (series.data(), (int) series.size(), pointers,
                                                                        c.numChannels, length));
                // Each cascade finishes the whole block before the next one starts, which is the
                // result the series call has to reproduce.
                for (auto& cascade : oneByOne)
                    processInCascade (*cascade, expected, length);

                for (int ch = 0; ch < c.numChannels; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (actual[(size_t) ch][(size_t) i], expected[(size_t) ch][(size_t) i])
                            << "block " << block << " channel " << ch << " sample " << i;
            }
        }
    }
}

TEST (BiquadCascade, LoadingAndProcessingDoNotAllocate)
{
    // The analog sections are built before the checked calls, so only loading them into the
    // cascade is held to making no allocation.
    murl::RootSectionList analog;
    analog.makeButterworth (16, 3.0);
    analog.scaleFrequency (0.3);
    analog.normaliseGain (0.0, 1.0);

    BiquadCascade cascade (24, 2);
    std::vector<std::vector<float>> audio (2, std::vector<float> (256, 0.5f));
    float* pointers[] = { audio[0].data(), audio[1].data() };
    double sample = 0.25;

    EXPECT_NO_ALLOCATION (cascade.setFromAnalog (analog));
    // The 256 samples contain the whole 32-sample ramp and steady processing after it, so a single
    // call covers both.
    EXPECT_NO_ALLOCATION (cascade.process (pointers, 2, 256));
    EXPECT_NO_ALLOCATION (cascade.advanceRamps());
    EXPECT_NO_ALLOCATION (sample = cascade.processSample (sample, 1));
    EXPECT_NO_ALLOCATION (cascade.reset (2));
    EXPECT_TRUE (std::isfinite (sample));
}
