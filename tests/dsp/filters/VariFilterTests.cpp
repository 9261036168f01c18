/*
 * Checks the low pass, high pass, band, peak and shelf filters, and a fast high pass, against
 * closed formulas, against each other and against their own processing. A filter is designed from
 * its parameters into an analog prototype, which gives the drawn curve, and that is turned into
 * cascade stages, which do the filtering. New coefficients are ramped in, and a reset makes them
 * current, so several tests depend on whether a reset came between design and processing. The last
 * part compares peaks and shelves at 0 dB, which may pass a block unchanged, with twins that are
 * made to run their stages.
 */
#include "dsp/filters/FilterTestHelpers.h"

#include "dsp/filters/FastHighpassFilter.h"
#include "dsp/filters/ShelvingFilters.h"
#include "dsp/filters/VariFilter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <typeinfo>

using namespace drumvex3::test;

namespace
{
constexpr double filterRate = 48000.0;

// The order matters: KindsIdentifyThemselves pairs the first seven entries with its table by
// index. A kind without a row there has to come after them, as the fast high pass does.
std::vector<std::unique_ptr<murl::Filter>> everyKind()
{
    std::vector<std::unique_ptr<murl::Filter>> kinds;
    kinds.push_back (std::make_unique<murl::VariFilterLowpass>());
    kinds.push_back (std::make_unique<murl::VariFilterHighpass>());
    kinds.push_back (std::make_unique<murl::VariFilterBandpass>());
    kinds.push_back (std::make_unique<murl::VariFilterBandstop>());
    kinds.push_back (std::make_unique<murl::VariFilterPeak>());
    kinds.push_back (std::make_unique<murl::VariFilterLowshelf>());
    kinds.push_back (std::make_unique<murl::VariFilterHighshelf>());
    kinds.push_back (std::make_unique<murl::FastHighpassFilter>());
    return kinds;
}

// getMagnitudeResponse overwrites the frequencies with levels in dB. Taking the vector by value
// keeps the caller's grid intact, so one grid can be drawn by several filters.
std::vector<float> drawn (murl::Filter& filter, std::vector<float> frequencies)
{
    filter.getMagnitudeResponse (frequencies);
    return frequencies;
}
} // namespace

TEST (VariFilter, KindsIdentifyThemselves)
{
    struct Expected
    {
        const char* name;
        unsigned code;
        float defaultPoles;
    };

    const Expected expected[] = {
        { "Low pass", 0x200024, 4.0f },  { "High pass", 0x100024, 4.0f }, { "Band pass", 0x400165, 2.0f },
        { "Band stop", 0x400061, 4.0f }, { "Peak", 0x4000065, 2.0f },     { "Low shelf", 0x4010024, 2.0f },
        { "High shelf", 0x4020024, 2.0f },
    };

    const auto kinds = everyKind();

    // The loop runs over the table's seven rows, not over kinds, which holds one filter more.
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_STREQ (kinds[i]->getName(), expected[i].name);
        EXPECT_EQ (kinds[i]->getTypeCode(), expected[i].code) << expected[i].name;
        EXPECT_EQ (kinds[i]->getDefaultPoles(), expected[i].defaultPoles) << expected[i].name;
    }

    for (const auto& kind : kinds)
    {
        const auto instance = kind->createInstance();
        ASSERT_NE (instance, nullptr);
        // typeid of a dereferenced polymorphic pointer gives the dynamic type, so a subclass that
        // inherits its parent's createInstance would be caught here.
        EXPECT_EQ (typeid (*instance), typeid (*kind));
        EXPECT_EQ (instance->frequency, 1000.0);
        // A new instance starts with 2 poles even where getDefaultPoles answers 4, as for the low
        // pass; the default count is not applied by construction.
        EXPECT_EQ (instance->poles, 2.0);
    }
}

TEST (VariFilter, NewFilterIsFlatUntilItsFirstUpdate)
{
    for (const auto& kind : everyKind())
    {
        const auto values = drawn (*kind, { 20.0f, 1000.0f, 20000.0f });
        for (const auto v : values)
            EXPECT_EQ (v, 0.0f) << kind->getName();
    }
}

TEST (VariFilter, FourPoleLowpassIsButterworth)
{
    murl::VariFilterLowpass filter;
    prepareFilter (filter, filterRate, 1, 4, 1000.0, 0.0);
    const auto values = drawn (filter, { 0.0f, 10.0f, 1000.0f, 2000.0f });
    EXPECT_NEAR (values[0], 0.0, 1.0e-6);
    EXPECT_NEAR (values[1], 0.0, 1.0e-6);
    EXPECT_NEAR (values[2], -3.0103, 1.0e-4);
    // At twice the cutoff a four-pole Butterworth has a power of 1 / (1 + 2^8) = 1/257, or -24.1
    // dB.
    EXPECT_NEAR (values[3], 10.0 * std::log10 (1.0 / (1.0 + std::pow (2.0, 8.0))), 1.0e-4);
}

TEST (VariFilter, FirstOrderLowpassGainMovesTheCutoffOrAddsAResonance)
{
    murl::VariFilterLowpass cut;
    // A negative gain scales the cutoff of a one-pole low pass: -6.02 dB is a factor of 0.5, so
    // 1000 Hz becomes 500 Hz and the -3.01 dB point is expected there.
    prepareFilter (cut, filterRate, 1, 1, 1000.0, -6.02);
    const auto values = drawn (cut, { 0.0f, 500.0f });
    EXPECT_NEAR (values[0], 0.0, 1.0e-6); // its unused resonance section is neutral
    EXPECT_NEAR (values[1], -3.0103, 0.01);

    murl::VariFilterLowpass boosted;
    prepareFilter (boosted, filterRate, 1, 1, 1000.0, 12.0);
    // A positive gain leaves the cutoff alone and puts a resonance in a second section. The
    // assertion guards the reads of sections[1] below.
    ASSERT_EQ (boosted.prototype.getNumSectionsInUse(), 2);
    // The resonance section's level at the cutoff, in dB: 12 + 3.0103 * 0.5477 = 13.65. The
    // first-order section still takes its 3.01 dB there, so the two together give about 10.64 dB.
    const auto b = 12.0 + 3.01029995663981 * std::sqrt (0.3);
    // sectionPower takes the frequency as a fraction of the sample rate, here 1000 / 48000 =
    // 0.0208.
    const auto w = 1000.0 / filterRate;
    EXPECT_NEAR (10.0 * std::log10 (murl::sectionPower (boosted.prototype.sections[1], w)), b, 0.001);
    EXPECT_NEAR (10.0 * std::log10 (murl::sectionPower (boosted.prototype.sections[0], w)), -3.0103, 1.0e-4);
}

TEST (VariFilter, HighpassResonancePeaksNearTheCutoffAndPlacesItOnTheGridAboveSixDecibels)
{
    std::vector<float> grid;
    for (auto f = 500.0f; f < 2000.0f; f *= 1.03f)
        grid.push_back (f);
    // The grid steps over 1000 Hz, from about 986.8 to 1016.4. If it held 1000 exactly, replacing
    // the nearest point would change nothing and the test below could not notice it.
    ASSERT_EQ (std::count (grid.begin(), grid.end(), 1000.0f), 0);

    murl::VariFilterHighpass at6;
    prepareFilter (at6, filterRate, 1, 2, 1000.0, 6.0);
    const auto values = drawn (at6, grid);
    const auto peak = std::max_element (values.begin(), values.end());
    EXPECT_GT (*peak, 3.0f);
    EXPECT_NEAR (grid[(size_t) (peak - values.begin())], 1000.0f, 300.0f);

    // Above 6 dB the cutoff replaces its nearest grid point.
    murl::VariFilterHighpass at65;
    prepareFilter (at65, filterRate, 1, 2, 1000.0, 6.5);
    auto withExact = grid;
    at65.getMagnitudeResponse (withExact);
    // The expected curve is made by putting 1000 Hz in the place of the nearest point, about 986.8
    // Hz, by hand. Drawing it with the same filter then replaces 1000 by itself, so both curves
    // must agree exactly, in every other point too.
    auto expected = grid;
    const auto nearest = std::min_element (grid.begin(), grid.end(), [] (float a, float b) { return std::abs (a - 1000.0f) < std::abs (b - 1000.0f); });
    expected[(size_t) (nearest - grid.begin())] = 1000.0f;
    at65.getMagnitudeResponse (expected);
    EXPECT_EQ (withExact, expected);

    auto withoutExact = grid;
    at6.getMagnitudeResponse (withoutExact);
    EXPECT_EQ (withoutExact, values);
}

TEST (VariFilter, BandKindsTakeOddPoleCountsAsTheNextEvenOne)
{
    const std::vector<float> grid { 100.0f, 700.0f, 1000.0f, 1400.0f, 8000.0f };

    murl::VariFilterBandstop stop3, stop4;
    prepareFilter (stop3, filterRate, 1, 3, 1000.0, 0.0);
    prepareFilter (stop4, filterRate, 1, 4, 1000.0, 0.0);
    // The rounded count is written back to the public field, so a caller who asked for 3 poles
    // reads 4.
    EXPECT_EQ (stop3.poles, 4.0);
    EXPECT_EQ (drawn (stop3, grid), drawn (stop4, grid));

    murl::VariFilterBandpass pass3, pass4;
    prepareFilter (pass3, filterRate, 1, 3, 1000.0, 0.0);
    prepareFilter (pass4, filterRate, 1, 4, 1000.0, 0.0);
    EXPECT_EQ (drawn (pass3, grid), drawn (pass4, grid));
    EXPECT_EQ (pass3.cascade.getNumStages(), pass4.cascade.getNumStages());
}

// The bottom of the range is a switch, not one more step: -40 dB draws as -175 dB, while -39.9 dB
// is still taken literally. The measured sine shows that the stages follow the drawn curve into
// silence, with 5 dB of margin.
TEST (VariFilter, BandpassAtTheBottomOfItsGainRangeIsSilent)
{
    murl::VariFilterBandpass silent, quiet;
    prepareFilter (silent, filterRate, 1, 2, 1000.0, -40.0);
    prepareFilter (quiet, filterRate, 1, 2, 1000.0, -39.9);

    EXPECT_NEAR (drawn (silent, { 1000.0f })[0], -175.0, 0.001);
    EXPECT_NEAR (drawn (quiet, { 1000.0f })[0], -39.9, 0.001);
    EXPECT_LT (measureSineLevelDb<double> (silent, 1000.0, 1, 256, 4800, 4800), -170.0);
}

TEST (VariFilter, PeakWithoutGainIsFlatAndWithGainReachesItAtTheCentre)
{
    murl::VariFilterPeak flat;
    prepareFilter (flat, filterRate, 1, 4, 1000.0, 0.0, 1.0);
    for (const auto v : drawn (flat, { 10.0f, 500.0f, 1000.0f, 2000.0f, 20000.0f }))
        EXPECT_NEAR (v, 0.0, 1.0e-9);

    for (const auto gain : { -12.0, 9.0 })
    {
        murl::VariFilterPeak peak;
        prepareFilter (peak, filterRate, 1, 2, 1000.0, gain, 1.0);
        const auto values = drawn (peak, { 10.0f, 1000.0f, 20000.0f });
        // Far from the centre a bell only approaches 0 dB, hence the wider tolerance at both ends
        // than at the centre.
        EXPECT_NEAR (values[0], 0.0, 0.05) << gain;
        EXPECT_NEAR (values[1], gain, 1.0e-4) << gain;
        EXPECT_NEAR (values[2], 0.0, 0.05) << gain;
    }
}

TEST (VariFilter, ShelvesHaveTheirGainAtOneEndAndHalfOfItAtTheCorner)
{
    // After their defaults: 4 poles, +5 dB, each at its own corner.
    struct Case
    {
        std::unique_ptr<murl::Filter> shelf;
        double corner, atDc, atTop;
    };

    Case cases[2] = {
        { std::make_unique<murl::VariFilterLowshelf>(), 666.0, 5.0, 0.0 },
        { std::make_unique<murl::VariFilterHighshelf>(), 1500.0, 0.0, 5.0 },
    };

    // Taken by reference because a Case owns its filter through a unique_ptr and cannot be copied.
    for (auto& c : cases)
    {
        auto& shelf = *c.shelf;
        SCOPED_TRACE (shelf.getName());
        shelf.setSampleRate (filterRate);
        // Sets the parameters and designs from them, so the curve can be drawn with no further
        // call.
        shelf.resetToDefaults();
        EXPECT_EQ (shelf.poles, 4.0);
        EXPECT_EQ (shelf.frequency, c.corner);
        EXPECT_EQ (shelf.gain, 5.0);
        const auto values = drawn (shelf, { 10.0f, (float) c.corner, 20000.0f });
        EXPECT_NEAR (values[0], c.atDc, 0.01);
        // The corner is the point of half the gain in dB, 5 / 2 = 2.5, not a -3 dB point.
        EXPECT_NEAR (values[1], 2.5, 1.0e-4);
        EXPECT_NEAR (values[2], c.atTop, 0.01);
    }

    murl::VariFilterHighshelf flat;
    prepareFilter (flat, filterRate, 1, 3, 1500.0, 0.0);
    for (const auto v : drawn (flat, { 10.0f, 1500.0f, 20000.0f }))
        EXPECT_NEAR (v, 0.0, 1.0e-9);
}

TEST (VariFilter, BandpassDefaultsAreItsOwn)
{
    murl::VariFilterBandpass filter;
    // Moves the pole count off 2, which a new filter has anyway; without this the check of poles
    // below would prove nothing.
    filter.setPoles (6.0);
    filter.resetToDefaults();
    EXPECT_EQ (filter.poles, 2.0);
    EXPECT_EQ (filter.gain, 0.0);
    EXPECT_EQ (filter.bandwidth, 2.0);
    EXPECT_EQ (filter.q, 0.71);
    EXPECT_NEAR (drawn (filter, { 1000.0f })[0], 0.0, 1.0e-6);
}

// The copy replaces what is drawn at once, while the coefficients in use stay until a reset. The
// twin is set up like the receiver but never copied into, so it shows what the receiver would have
// sounded like untouched.
TEST (VariFilter, CopiedResponseIsDrawnAtOnceButHeardFromTheNextReset)
{
    murl::VariFilterPeak source, receiver, twin;
    prepareFilter (source, filterRate, 1, 2, 3000.0, 12.0, 0.5);
    prepareFilter (receiver, filterRate, 1, 2, 500.0, -6.0, 2.0);
    prepareFilter (twin, filterRate, 1, 2, 500.0, -6.0, 2.0);

    EXPECT_TRUE (receiver.copyParametersFrom (source));
    EXPECT_EQ (drawn (receiver, { 500.0f, 3000.0f }), drawn (source, { 500.0f, 3000.0f }));
    EXPECT_EQ (receiver.frequency, 500.0); // its own parameters stay
    EXPECT_EQ (receiver.gain, -6.0);

    const auto run = [] (murl::Filter& filter)
    {
        juce::AudioBuffer<double> buffer (1, 64);
        // 0.3 radians per sample is about 2292 Hz at 48 kHz, between the two centres at 500 and
        // 3000 Hz, so the two designs give different output.
        for (int i = 0; i < 64; ++i)
            buffer.setSample (0, i, std::sin (0.3 * i));
        filter.process (buffer);
        return std::vector<double> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 64);
    };

    EXPECT_EQ (run (receiver), run (twin)); // still the old coefficients

    // Both are reset, so that both start with the same coefficients and no memory of earlier
    // input; the outputs are compared bit for bit.
    receiver.reset();
    source.reset();
    EXPECT_EQ (run (receiver), run (source));

    // Other families are answered with true and nothing is copied.
    murl::VariFilterLowpass lowpass;
    // A Filter outside the family with empty overrides, so it has no prototype to hand over.
    struct Other : murl::Filter
    {
        void setNumChannels (int) noexcept override {}
        void getMagnitudeResponse (std::span<float>) noexcept override {}
    } other;
    EXPECT_TRUE (lowpass.copyParametersFrom (other));
    // Order 0 means that the low pass still has no design: the refused copy did not touch it.
    EXPECT_EQ (lowpass.prototype.order, 0);
}

TEST (VariFilter, PoleCountsStayInsideTheDesignTables)
{
    murl::VariFilterLowpass filter;
    filter.setPoles (40.0);
    // setPoles limits the count to 1 to 16 at once, before a design is made, so tables indexed by
    // order are not overrun.
    EXPECT_EQ (filter.order, 16);
    filter.setPoles (0.0);
    EXPECT_EQ (filter.order, 1);

    murl::VariFilterBandstop band;
    prepareFilter (band, filterRate, 2, 99.0, 1000.0, 0.0);
    EXPECT_EQ (band.order, 16);
    // A band transformation doubles the order, so 16 poles need 16 second-order stages, where a
    // high pass of 4 poles needs only 2.
    EXPECT_EQ (band.cascade.getNumStages(), 16);
}

//==============================================================================
TEST (FastHighpassFilter, FarBelowNyquistItKeepsTheMappedSection)
{
    murl::FastHighpassFilter filter;
    prepareFilter (filter, filterRate, 1, 2, 100.0, 0.0);
    ASSERT_EQ (filter.cascade.getNumStages(), 1);

    // Repeats the mapping from the analog section by hand. The exact comparison shows that at 100
    // Hz the stage is this mapping itself and not a fit that comes close to it.
    const auto mapped = murl::biquadFromSection (murl::matchSection (filter.prototype.sections[0], false));
    EXPECT_EQ (filter.cascade.getStage (0).target, mapped);
}

TEST (FastHighpassFilter, NearNyquistItMatchesTheAnalogPowerAtItsThreeFitFrequencies)
{
    for (const auto hz : { 12000.0, 20000.0, 23000.0 })
    {
        murl::FastHighpassFilter filter;
        prepareFilter (filter, filterRate, 1, 2, hz, 0.0);
        const auto& analog = filter.prototype.sections[0];
        const auto& stage = filter.cascade.getStage (0).target;
        // Makes sure that the fit was used at all; the loop below would otherwise test the plain
        // mapping.
        ASSERT_NE (stage, murl::biquadFromSection (murl::matchSection (analog, false))) << hz;

        // Fractions of the sample rate: 235.2, 2352 and 23520 Hz at 48 kHz.
        for (const auto f : { 0.0049, 0.049, 0.49 })
        {
            const auto analogPower = murl::sectionPower (analog, f);
            // The tolerance is relative because the power gets tiny far below the cutoff: with 23
            // kHz at 235.2 Hz it is about 1.1e-8, where a fixed tolerance of 1e-9 would allow an
            // error of a tenth.
            EXPECT_NEAR (std::norm (stageResponse (stage, f)), analogPower, 1.0e-9 * analogPower) << hz << " at " << f;
        }
    }
}

TEST (FastHighpassFilter, FrequencyChangeRampsOverTheRampLength)
{
    murl::FastHighpassFilter filter;
    prepareFilter (filter, filterRate, 1, 2, 200.0, 0.0);
    // A copy, not a reference: current moves with the ramp, and the start value is needed
    // afterwards.
    const auto before = filter.cascade.getStage (0).current;

    filter.frequency = 2000.0;
    // Writing the field alone does not redesign. The flag makes the next process call do it and
    // start the ramp.
    filter.dirty = true;
    juce::AudioBuffer<float> buffer (1, 10);
    buffer.clear();
    filter.process (buffer);

    EXPECT_EQ (filter.cascade.getRampRemaining(), 22);
    const auto& stage = filter.cascade.getStage (0);
    // The ramp is linear over 32 samples. After 10 of them a1 has gone 10/32 = 0.3125 of the way
    // to its target, and 22 are left.
    EXPECT_NEAR (stage.current.a1, before.a1 + (stage.target.a1 - before.a1) * 10.0 / 32.0, 1.0e-14);

    // Exactly the samples that remain, so the ramp has to end with this block.
    buffer.setSize (1, 22);
    buffer.clear();
    filter.process (buffer);
    EXPECT_EQ (filter.cascade.getRampRemaining(), 0);
    EXPECT_NEAR (stage.current.a1, stage.target.a1, 1.0e-14);
}

TEST (FastHighpassFilter, HigherOrdersKeepTheMappedSectionWhereThePowerHasAPeak)
{
    murl::FastHighpassFilter filter;
    prepareFilter (filter, filterRate, 1, 4, 15000.0, 0.0);
    ASSERT_EQ (filter.cascade.getNumStages(), 2);

    // The pair nearest the axis has a resonance peak; the other is fitted.
    EXPECT_TRUE (murl::hasPowerExtremum (filter.prototype.sections[0]));
    EXPECT_FALSE (murl::hasPowerExtremum (filter.prototype.sections[1]));
    // Section 0 is found in stage 1: the stages do not follow the order of the sections, so an
    // index must not be carried from one to the other.
    EXPECT_EQ (filter.cascade.getStage (1).target,
               murl::biquadFromSection (murl::matchSection (filter.prototype.sections[0], false)));
}

//==============================================================================
TEST (VariFilter, CoefficientUpdatesAndProcessingDoNotAllocate)
{
    for (const auto& kind : everyKind())
    {
        // Preparing and creating the buffer come first, outside the checked calls, since they may
        // allocate. Only what can happen while audio is running is held to the rule.
        prepareFilter (*kind, filterRate, 2, 8, 1000.0, 6.0, 1.5);
        juce::AudioBuffer<float> buffer (2, 128);
        buffer.clear();

        kind->frequency = 15000.0;
        EXPECT_NO_ALLOCATION (kind->updateCoefficients());
        kind->gain = -9.0;
        // The first redesign was called directly; this one goes through the flag, so process has
        // to do both the design and the filtering without allocating.
        kind->dirty = true;
        EXPECT_NO_ALLOCATION (kind->process (buffer));
        EXPECT_FALSE (kind->dirty) << kind->getName();
        EXPECT_NO_ALLOCATION (kind->setPoles (3.0));
        EXPECT_NO_ALLOCATION (kind->reset());
    }
}

namespace
{
// The same kind, but every design is loaded a second time, which clears the
// identity mark and leaves the ramp exactly as the first load started it: at
// 0 dB its stages are run, not passed.
template <typename Kind>
class AlwaysComputed : public Kind
{
public:
    void updateCoefficients() noexcept override
    {
        Kind::updateCoefficients();
        // this-> is needed because the base class depends on the template parameter; a plain call
        // would not be looked up there.
        this->loadPrototype();
    }
};

// Runs a kind and its AlwaysComputed twin side by side over the same input and the same gain
// moves, and compares the outputs sample by sample. Each of the 25 pairs of setting and signal
// gets new filters, so nothing rings over from one case into the next.
template <typename Kind>
void compareIdentityPassWithComputedStages (const char* kindName)
{
    // settles: its ringing falls below the share the short way waits for
    // within a second (a band reaching down to 1.6 Hz rings longer).
    struct Setting { double freq, bw, poles; bool settles; };
    // In the last setting a width of 8 octaves around 25 Hz reaches down to 25 / 2^4 = 1.56 Hz,
    // which is why it is marked as not settling.
    const Setting settings[] = { { 60.0, 1.0, 2.0, true }, { 190.0, 0.5, 4.0, true }, { 1000.0, 2.0, 2.0, true },
                                 { 12000.0, 0.1, 8.0, true }, { 25.0, 8.0, 6.0, false } };

    // Signals of 48 kHz: noise, a lone impulse, a low sine, a decaying kick-like tone, a step.
    const auto makeSignal = [] (int kind, int length)
    {
        // The generator is seeded anew in each call, so the noise is the same every time and a
        // failure can be repeated.
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> x ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / filterRate;
            x[(size_t) i] = kind == 0   ? noise (rng)
                          : kind == 1 ? (i == 100 ? 1.0f : 0.0f)
                          : kind == 2 ? (float) std::sin (2.0 * std::numbers::pi * 50.0 * t)
                          : kind == 3 ? (float) (std::exp (-t * 20.0) * std::sin (2.0 * std::numbers::pi * 55.0 * t))
                                      : (i < length / 2 ? 0.0f : 0.5f);
        }
        return x;
    };

    // Gains over the run: long stretches at 0 dB between moves away and back,
    // each move ramped as ever.
    const double gains[] = { 0.0, 6.0, 0.0, -3.0, 0.0, 0.0, 12.0, 0.0 };
    // Uneven lengths, down to a single sample, so that passing starts and stops at many block
    // sizes. Four blocks make 910 samples.
    const int blockLengths[] = { 512, 64, 1, 333 };

    for (const auto& setting : settings)
        for (int signal = 0; signal < 5; ++signal)
        {
            SCOPED_TRACE (std::string (kindName) + " at " + std::to_string (setting.freq) + " Hz, "
                          + std::to_string (setting.poles) + " poles, signal " + std::to_string (signal));
            Kind passed;
            AlwaysComputed<Kind> computed;
            // The casts give the list one element type. The calls are virtual, so the twin still
            // reaches its own updateCoefficients.
            for (murl::Filter* f : { (murl::Filter*) &passed, (murl::Filter*) &computed })
            {
                f->prepare (filterRate, 1);
                f->frequency = setting.freq;
                f->bandwidth = setting.bw;
                f->setPoles (setting.poles);
                f->gain = 0.0;
                f->updateCoefficients();
                // Ends the ramp of the first design, so both filters begin settled at 0 dB rather
                // than on the way there.
                f->reset();
            }

            const auto input = makeSignal (signal, 48000);
            std::vector<float> a = input, b = input;
            double peak = 0.0, worst = 0.0;
            int done = 0, move = 0;

            for (int block = 0; done < (int) input.size(); ++block)
            {
                // One move every 12 blocks, or 2730 samples. The second of signal takes 212 blocks
                // and so 17 moves: twice through the eight gains and one step on, which leaves the
                // filters at 6 dB.
                if (block % 12 == 11)
                {
                    move = (move + 1) % (int) std::size (gains);
                    // Both filters get the move before the same block, so their ramps start on the
                    // same sample and the difference comes from passing alone.
                    for (murl::Filter* f : { (murl::Filter*) &passed, (murl::Filter*) &computed })
                        f->gain = gains[move], f->dirty = true;
                }

                // The last block is cut to what is left, here 103 samples, so the buffers never
                // reach past the vectors.
                const auto length = std::min (blockLengths[block % 4], (int) input.size() - done);
                // The buffers refer to the vectors' samples, so process works in place and a and b
                // hold the outputs after the loop.
                juce::AudioBuffer<float> bufferA (std::array<float*, 1> { a.data() + done }.data(), 1, length);
                juce::AudioBuffer<float> bufferB (std::array<float*, 1> { b.data() + done }.data(), 1, length);
                passed.process (bufferA);
                computed.process (bufferB);
                done += length;
            }

            for (size_t i = 0; i < a.size(); ++i)
            {
                // The peak is taken from the computed output, which is the reference, and sets the
                // scale for the allowed difference.
                peak = std::max (peak, (double) std::abs (b[i]));
                worst = std::max (worst, (double) std::abs (a[i] - b[i]));
            }

            EXPECT_LE (worst, 1e-6 * peak);
            // Two silent outputs would satisfy the check above with 0 <= 0; this one rules that
            // out.
            EXPECT_GT (peak, 0.0);

            // Back at 0 dB for a second of noise: the ringing settles and the
            // passing filter takes its short way (its stages keep x = y).
            passed.gain = 0.0, passed.dirty = true;
            auto tail = makeSignal (0, 48000);
            for (int start = 0; start < 48000; start += 480)
            {
                juce::AudioBuffer<float> block (std::array<float*, 1> { tail.data() + start }.data(), 1, 480);
                passed.process (block);
            }
            // Having settles in the condition skips the loop for the setting that still rings,
            // whose stages may not have reached the short way.
            for (int stage = 0; setting.settles && stage < passed.cascade.getNumStages(); ++stage)
            {
                // Exact equality is meant: slots 0 and 1 match slots 2 and 3 to the last bit when
                // the input is stored as the output too, whereas computed stages would leave
                // rounding differences.
                EXPECT_EQ (passed.cascade.getState (stage, 0, 0), passed.cascade.getState (stage, 0, 2)) << "stage " << stage;
                EXPECT_EQ (passed.cascade.getState (stage, 0, 1), passed.cascade.getState (stage, 0, 3)) << "stage " << stage;
            }
        }
}
} // namespace

// A peak or shelf at 0 dB passes blocks unchanged instead of running its
// stages. Over designs from narrow to wide and low to high, signals from noise
// to a lone impulse, and gains that move away from 0 dB and back (ramped as
// ever), every output sample stays within 1e-6 of the output's peak (-120 dB)
// of what running the stages gives.
TEST (VariFilter, ZeroDecibelPeaksAndShelvesPassWithinAMillionthOfTheirStages)
{
    // Only these three kinds are compared, as their response at 0 dB gain is flat; a low pass or a
    // band filter still shapes the signal at that gain.
    compareIdentityPassWithComputedStages<murl::VariFilterPeak> ("peak");
    compareIdentityPassWithComputedStages<murl::VariFilterLowshelf> ("low shelf");
    compareIdentityPassWithComputedStages<murl::VariFilterHighshelf> ("high shelf");
}
