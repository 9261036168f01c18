/*
 * Checks analog filters held as lists of first- and second-order sections, from the low-pass
 * prototype through the frequency transforms to the finished curves. Results are compared with
 * closed formulas or with a reference computed straight from the roots. Frequencies are in cycles
 * per sample, so values in Hz are divided by the sample rate. Transforms change the list in place
 * and each starts from what the last one left, so their order counts: the prototype with cutoff 1
 * comes first, then the change of shape, then scaling and gain.
 */
#include "dsp/filters/FilterTestHelpers.h"

#include <gtest/gtest.h>

using drumvex3::test::analogResponse;
using murl::RootSection;
using murl::RootSectionList;

namespace
{
// Marks a root that is not there; the reference response leaves out its factor.
constexpr auto none = RootSection::none;

double powerDb (const RootSectionList& list, double x)
{
    // std::norm is already the squared magnitude, hence 10 and not 20.
    return 10.0 * std::log10 (std::norm (analogResponse (list, x)));
}

RootSectionList butterworth (int order, double resonanceDb = 0.0)
{
    RootSectionList list;
    list.makeButterworth (order, resonanceDb);
    return list;
}
} // namespace

//==============================================================================
TEST (RootSectionList, ButterworthPrototypesHaveTheButterworthMagnitude)
{
    // |H(jx)|^2 = 1 / (1 + x^2N) at unit cutoff: -3.01 dB at x = 1 for every order.
    for (int n = 1; n <= RootSectionList::maxPrototypeOrder; ++n)
    {
        const auto list = butterworth (n);
        ASSERT_EQ (list.order, n);
        // An odd order needs one more section for its single real pole: order 5 takes (5 + 1) / 2
        // = 3.
        ASSERT_EQ (list.getNumSectionsInUse(), (n + 1) / 2);

        for (const auto x : { 0.1, 0.5, 1.0, 1.7, 4.0 })
            EXPECT_NEAR (std::norm (analogResponse (list, x)), 1.0 / (1.0 + std::pow (x, 2.0 * n)), 1.0e-12)
                << "order " << n << " at " << x;
    }
}

TEST (RootSectionList, FirstOrderButterworthIsOneRealPoleAndIgnoresTheResonance)
{
    // The 12 dB are passed on purpose: a single real pole has no Q to raise, so it must stay at
    // -1.
    const auto list = butterworth (1, 12.0);
    const auto& s = list.sections[0];
    EXPECT_EQ (list.getNumSectionsInUse(), 1);
    EXPECT_FALSE (s.polesComplex);
    EXPECT_EQ (s.poleA, -1.0);
    EXPECT_EQ (s.poleB, none);
    EXPECT_EQ (s.zeroA, none);
    EXPECT_EQ (s.zeroB, none);
    EXPECT_EQ (s.gain, 1.0);
}

TEST (RootSectionList, PositiveResonanceRaisesTheQOfTheFirstPairOnTheUnitCircle)
{
    // The prototype raises the Q by more than the 12 dB asked for: 12 + 3.0103 * 0.5477 = 13.65
    // dB, which moves the real part from -0.7071 to about -0.147.
    const auto a = 12.0 + 3.01029995663981 * std::sqrt (0.3);
    const auto list = butterworth (2, 12.0);
    const auto& s = list.sections[0];
    ASSERT_TRUE (s.polesComplex);
    EXPECT_NEAR (s.poleA, -0.70710678118654752 * std::pow (10.0, -a / 20.0), 1.0e-15);
    // A pair at distance 1 from the origin keeps its natural frequency; only its damping changes.
    EXPECT_NEAR (std::hypot (s.poleA, s.poleB), 1.0, 1.0e-15);

    // With four poles the second pair keeps its place.
    const auto four = butterworth (4, 12.0);
    const auto plain = butterworth (4);
    EXPECT_NE (four.sections[0].poleA, plain.sections[0].poleA);
    EXPECT_EQ (four.sections[1].poleA, plain.sections[1].poleA);
}

TEST (RootSectionList, NegativeResonanceActsOnTheLastPairAndCanSplitItIntoRealPoles)
{
    // A small cut keeps the last pair complex on the unit circle, further from the axis.
    const auto plain = butterworth (4);
    const auto lowered = butterworth (4, -0.2);
    EXPECT_EQ (lowered.sections[0].poleA, plain.sections[0].poleA);
    ASSERT_TRUE (lowered.sections[1].polesComplex);
    EXPECT_LT (lowered.sections[1].poleA, plain.sections[1].poleA);
    EXPECT_NEAR (std::hypot (lowered.sections[1].poleA, lowered.sections[1].poleB), 1.0, 1.0e-15);

    // A larger one splits it into two real poles whose product is 1.
    for (const auto& [order, resonance] : { std::pair { 2, -40.0 }, std::pair { 4, -6.0 } })
    {
        const auto split = butterworth (order, resonance);
        // The last pair: index 0 for order 2, index 1 for order 4.
        const auto& s = split.sections[(size_t) (order / 2 - 1)];
        ASSERT_FALSE (s.polesComplex) << order;
        // poleB is the outer pole. With a product of 1, poleA then lies between -1 and 0, so both
        // stay stable.
        EXPECT_LT (s.poleB, -1.0) << order;
        EXPECT_NEAR (s.poleA * s.poleB, 1.0, 1.0e-15) << order;
    }
}

TEST (RootSectionList, ShelvingPrototypeHasTheShelfBetweenDcAndHighFrequencies)
{
    for (const auto order : { 1, 2, 3, 8 })
        for (const auto shelfDb : { -12.0, 5.0 })
        {
            RootSectionList list;
            list.makeShelvingPrototype (order, shelfDb);
            // The prototype carries the shelf with its sign turned: a shelf of 5 dB reads -5 dB at
            // DC and returns to 0 dB far above the cutoff. The second check has a wider tolerance
            // because the response only approaches 0 dB.
            EXPECT_NEAR (powerDb (list, 0.0), -shelfDb, 1.0e-9) << order;
            EXPECT_NEAR (powerDb (list, 1.0e6), 0.0, 1.0e-4) << order;
        }
}

TEST (RootSectionList, HighpassAndFrequencyScalingMoveTheResponse)
{
    for (const auto order : { 1, 2, 5 })
    {
        auto list = butterworth (order);
        // Turned into a high pass while the cutoff is still 1, which this step keeps, and only
        // then moved to 0.01.
        list.toHighpass();
        list.scaleFrequency (0.01);

        // 1 / (1 + (w/x)^2N) with the cutoff at 0.01 cycles per sample.
        for (const auto x : { 0.002, 0.01, 0.03 })
            EXPECT_NEAR (std::norm (analogResponse (list, x)), 1.0 / (1.0 + std::pow (0.01 / x, 2.0 * order)), 1.0e-12)
                << order << " at " << x;
    }
}

TEST (RootSectionList, BandpassOfOneRealPoleGivesAPolePairWithProductOfTheCentreSquared)
{
    RootSectionList list;
    list.makeButterworth (1, 0.0);
    // The upper band edge follows from the centre: 0.02 * 0.02 / 0.015 = 0.0267.
    const auto w0 = 0.02, lower = 0.015;
    list.toBandpass (w0, lower);

    ASSERT_EQ (list.order, 2);
    const auto& s = list.sections[0];
    // Covers both forms the poles can take: a complex pair a ± jb has the product a^2 + b^2.
    const auto product = s.polesComplex ? s.poleA * s.poleA + s.poleB * s.poleB : s.poleA * s.poleB;
    EXPECT_NEAR (product, w0 * w0, 1.0e-18);
    // One zero at DC and one at infinity make the response fall off on both sides of the band.
    EXPECT_EQ (s.zeroA, 0.0);
    EXPECT_EQ (s.zeroB, none);
}

TEST (RootSectionList, BandpassTransformMapsTheLowpassShapeOntoTheBand)
{
    // H_bp(jx) = H_lp(j (x^2 - w0^2) / (B x)) with B = w0^2 / lower - lower.
    const auto w0 = 0.05, lower = 0.03, bandwidth = w0 * w0 / lower - lower;

    for (const auto order : { 1, 2, 3, 4, 8 })
    {
        const auto prototype = butterworth (order);
        // The transform works in place, so the prototype is kept aside for the comparison.
        auto list = prototype;
        list.toBandpass (w0, lower);
        // The centre corresponds to the prototype's DC, where its gain is 1, so the two responses
        // can be compared directly. For example, x = 0.07 maps to 0.0024 / (0.05333 * 0.07) =
        // 0.643 on the prototype.
        list.normaliseGain (w0, 1.0);
        ASSERT_EQ (list.order, 2 * order);

        for (const auto x : { 0.01, 0.029, 0.04, 0.05, 0.07, 0.2 })
            EXPECT_NEAR (std::abs (analogResponse (list, x)),
                         std::abs (analogResponse (prototype, (x * x - w0 * w0) / (bandwidth * x))), 1.0e-9)
                << order << " at " << x;
    }
}

TEST (RootSectionList, NormaliseGainMeetsTheTargetAtTheGivenFrequency)
{
    auto list = butterworth (6, 3.0);
    list.scaleFrequency (0.1);

    for (const auto& [x, target] : { std::pair { 0.0, 1.0 }, { 0.05, 0.25 }, { 0.1, 4.0 } })
    {
        // The target is an amplitude, not dB. Each pass works on the same list, so a call must
        // replace the gain set before it and not add to it.
        list.normaliseGain (x, target);
        EXPECT_NEAR (std::abs (analogResponse (list, x)), target, 1.0e-12 * target);
    }
}

//==============================================================================
TEST (RootSectionList, MagnitudeInDecibelsMatchesTheResponseOfTheRoots)
{
    auto list = butterworth (3);
    list.toBandpass (0.02, 0.012);
    list.normaliseGain (0.02, 2.0);

    std::vector<float> values { 10.0f, 100.0f, 500.0f, 960.0f, 3000.0f, 20000.0f };
    // The call overwrites the frequencies with levels, so a copy is kept. The 960 Hz entry is the
    // band centre, 0.02 * 48000, and reads about 6 dB for a gain of 2.
    const auto hz = values;
    list.getMagnitudeDb (values, 48000.0, 0.0);

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], powerDb (list, hz[i] / 48000.0), 1.0e-4) << hz[i];
}

TEST (RootSectionList, ExactFrequencyReplacesTheNearerGridValue)
{
    struct Case
    {
        double exact;
        std::vector<float> expected;
    };

    const std::vector<float> grid { 100.0f, 200.0f, 300.0f, 400.0f };
    // 240 is 40 away from 200 and 60 from 300, so it takes the place of 200; 260 takes that of
    // 300.
    const Case cases[] = {
        { 240.0, { 100.0f, 240.0f, 300.0f, 400.0f } },
        { 260.0, { 100.0f, 200.0f, 260.0f, 400.0f } },
        { 250.0, { 100.0f, 250.0f, 300.0f, 400.0f } }, // equally near: the lower one
        { 400.0, { 100.0f, 200.0f, 300.0f, 400.0f } },
        { 50.0, { 100.0f, 200.0f, 300.0f, 400.0f } },  // below the grid
        { 450.0, { 100.0f, 200.0f, 300.0f, 400.0f } }, // above the grid
        { 0.0, { 100.0f, 200.0f, 300.0f, 400.0f } },   // none
    };

    // A neutral-free flat list: each grid value's answer shows which frequency it held.
    RootSectionList list;
    list.makeButterworth (1, 0.0);
    // A one-pole low pass at 1000 Hz falls steadily with frequency, so a different frequency at a
    // point gives a different level.
    list.scaleFrequency (1000.0 / 48000.0);

    for (const auto& c : cases)
    {
        auto values = grid;
        list.getMagnitudeDb (values, 48000.0, c.exact);
        auto expected = c.expected;
        // The expected levels come from the same function with no exact frequency, so they can be
        // compared bit for bit.
        list.getMagnitudeDb (expected, 48000.0, 0.0);

        for (size_t i = 0; i < grid.size(); ++i)
            EXPECT_EQ (values[i], expected[i]) << "exact " << c.exact << " point " << i;
    }
}

TEST (RootSectionList, ZeroResponseReadsMinusThousandAndTinyResponseMinusTwoHundred)
{
    RootSectionList notch;
    notch.order = 2;
    // Poles come first, then zeros, then the gain. 480 Hz at 48 kHz is 0.01, right on the zero,
    // where a plain logarithm would give minus infinity.
    notch.sections[0] = { -0.001, 0.01, true, 0.0, 0.01, true, 1.0 }; // zeros on the axis at 0.01

    std::vector<float> values { 480.0f, 1000.0f };
    notch.getMagnitudeDb (values, 48000.0, 0.0);
    EXPECT_EQ (values[0], -1000.0f);
    EXPECT_GT (values[1], -200.0f);

    RootSectionList deep;
    deep.order = 2;
    // The gain of 1e-20 puts the level near -326 dB at 100 Hz, well under the floor of -200 dB.
    deep.sections[0] = { -0.01, 0.01, true, none, none, false, 1.0e-20 };
    std::vector<float> low { 100.0f };
    deep.getMagnitudeDb (low, 48000.0, 0.0);
    EXPECT_EQ (low[0], -200.0f);

    RootSectionList onAxis;
    onAxis.order = 2;
    onAxis.sections[0] = { 0.0, 0.01, true, none, none, false, 1.0 }; // poles on the axis at 0.01
    std::vector<float> pole { 480.0f };
    // On the pole the denominator is zero and there is no finite level, so this point reads -1000
    // as well.
    onAxis.getMagnitudeDb (pole, 48000.0, 0.0);
    EXPECT_EQ (pole[0], -1000.0f);
}

TEST (RootSectionList, ComplexAndPowerResponsesMatchTheRoots)
{
    auto list = butterworth (5, 0.0);
    list.toHighpass();
    list.scaleFrequency (0.01);
    // Appended after the scaling, so its roots are already in cycles per sample and are not scaled
    // again.
    list.appendSection ({ -0.002, 0.02, true, -0.0005, 0.021, true, 1.0 });
    list.appendSection ({}); // neutral sections are skipped

    const std::vector<float> x { 0.001f, 0.005f, 0.01f, 0.02f, 0.1f, 0.4f, 0.5f };
    // Starting values other than 1 and 0 show that the responses are multiplied into the arrays
    // and do not overwrite them.
    std::vector<float> re (x.size(), 0.5f), im (x.size(), -0.25f), power (x.size(), 2.0f);
    list.applyComplexResponse (x.data(), re.data(), im.data(), (int) x.size());
    list.applyPowerResponse (x.data(), power.data(), (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto expected = std::complex<double> (0.5, -0.25) * analogResponse (list, x[i]);
        // The tolerance is relative because the fifth-order high pass is down to about 1e-5 at x =
        // 0.001, where a fixed tolerance of 1e-4 would accept anything small.
        const auto tolerance = 1.0e-4 * std::abs (expected);
        EXPECT_NEAR (re[i], expected.real(), tolerance) << x[i];
        EXPECT_NEAR (im[i], expected.imag(), tolerance) << x[i];
        EXPECT_NEAR (power[i], 2.0 * std::norm (analogResponse (list, x[i])), 1.0e-4 * power[i]) << x[i];
    }
}
