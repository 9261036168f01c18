/*
 * Checks a spectrum analyser that collects samples in a ring, transforms them once per hop and
 * holds a decaying power per bin, from which a curve with logarithmic frequency steps is drawn.
 * The helpers feed sines or silence in small blocks, as an audio thread would, and read the curve
 * back. Size, decay and input counters belong to the audio side and act at once; rate changes and
 * resets are only requested and wait for the next push. The tests therefore depend on exact sample
 * counts, on both sides of a hop. The decibel conversion and the buffer for complex values are
 * tested first.
 */
#include "dsp/analysis/SpectrumAnalyser.h"
#include "dsp/analysis/SplitComplexBuffer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <thread>
#include <vector>

namespace
{
using murl::SpectrumAnalyser;
using Curve = std::vector<SpectrumAnalyser::CurvePoint>;

constexpr double analyserRate = 44100.0;
constexpr int hop = 2205; // 44100 / 20, the analyser's starting hop

/** Feeds a sine continuously across calls. */
struct SineSource
{
    // The phase is kept between calls, so successive blocks join without a jump. A jump would
    // spread energy over the spectrum and disturb the level checks.
    double frequency, amplitude;
    double phase = 0.0;

    std::vector<float> next (int count)
    {
        std::vector<float> block ((size_t) count);
        for (auto& s : block)
        {
            s = (float) (amplitude * std::sin (phase));
            phase += 2.0 * std::numbers::pi * frequency / analyserRate;
        }
        return block;
    }
};

// The last block may be shorter than the others. Analyses depend on the number of samples and not
// on the block size, so a hop may end in the middle of a block.
void push (SpectrumAnalyser& analyser, const std::vector<float>& samples, int blockSize = 64)
{
    for (size_t start = 0; start < samples.size(); start += (size_t) blockSize)
        analyser.pushSamples (samples.data() + start, (int) std::min<size_t> ((size_t) blockSize, samples.size() - start));
}

void pushSilence (SpectrumAnalyser& analyser, int count)
{
    push (analyser, std::vector<float> ((size_t) count, 0.0f));
}

Curve curveOf (SpectrumAnalyser& analyser, float fLow = 20.0f, float fHigh = 20000.0f)
{
    Curve curve;
    analyser.getSpectrumCurve (curve, fLow, fHigh);
    return curve;
}

// The curve must not be empty. The result refers into the curve, so when a temporary curve is
// passed, the level has to be read within the same expression.
const SpectrumAnalyser::CurvePoint& loudest (const Curve& curve)
{
    return *std::max_element (curve.begin(), curve.end(), [] (auto& a, auto& b) { return a.level < b.level; });
}

//==============================================================================
TEST (FastPowerToDb, ApproximatesTenLog10AndRejectsNonPositivePowers)
{
    struct Case { float power; float expected; };
    for (const auto& c : { Case { 1.0f, 0.0f }, Case { 10.0f, 10.0f }, Case { 2.0f, 3.0103f }, Case { 0.5f, -3.0103f },
                           Case { 1.0e-16f, -160.0f }, Case { 1.0e6f, 60.0f }, Case { 3.7e-3f, -24.318f } })
        EXPECT_NEAR (murl::fastPowerToDb (c.power), c.expected, 1.0e-3f) << c.power;

    // Comparisons with a not-a-number are false, so it needs the same rejection as zero and
    // negative powers. The fixed result of -1000 lies far below the levels that the other cases
    // produce.
    for (const auto bad : { 0.0f, -0.0f, -1.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (murl::fastPowerToDb (bad), -1000.0f) << bad;
}

//==============================================================================
TEST (SplitComplexBuffer, GrowsWithinItsCapacityWithoutMoving)
{
    murl::SplitComplexBuffer none (-1);
    EXPECT_EQ (none.size(), 0);

    murl::SplitComplexBuffer buffer (5);
    EXPECT_EQ (buffer.size(), 5);
    EXPECT_EQ (buffer.getReal()[4], 0.0f);
    EXPECT_EQ (buffer.getImag()[4], 0.0f);

    // The reservation comes before the pointers are taken, since it may move the storage. From
    // then on sizes up to 100 must leave both pointers unchanged.
    buffer.reserve (100);
    buffer.getReal()[2] = 1.5f;
    const auto* re = buffer.getReal();
    const auto* im = buffer.getImag();
    for (const auto n : { 100, 3, 64 })
    {
        buffer.resize (n);
        EXPECT_EQ (buffer.size(), n);
        EXPECT_EQ (buffer.getReal(), re) << "no reallocation within the capacity";
        EXPECT_EQ (buffer.getImag(), im);
    }
    // Index 2 lies inside even the smallest size of 3, so its value has to survive the shrinking
    // and growing.
    EXPECT_EQ (buffer.getReal()[2], 1.5f);

    buffer.resize (1000);
    EXPECT_GE (buffer.capacity(), 1000);
    EXPECT_EQ (buffer.getReal()[2], 1.5f) << "values survive a reallocation";
    // The low six bits of the address must be zero, which means that each part starts on a 64-byte
    // border.
    EXPECT_EQ ((reinterpret_cast<std::uintptr_t> (buffer.getReal()) & 63u), 0u);
    EXPECT_EQ ((reinterpret_cast<std::uintptr_t> (buffer.getImag()) & 63u), 0u);
}

//==============================================================================
struct SpectrumSineCase
{
    int fftSize;
    double frequency, amplitude;

    friend void PrintTo (const SpectrumSineCase& c, std::ostream* os)
    {
        *os << "N " << c.fftSize << ", " << c.frequency << " Hz, amplitude " << c.amplitude;
    }
};

class SpectrumAnalyserSines : public testing::TestWithParam<SpectrumSineCase>
{
};

TEST_P (SpectrumAnalyserSines, ReadTheirLevelAndFrequency)
{
    const auto& c = GetParam();
    SpectrumAnalyser analyser;
    analyser.setPeakTracking (true);
    // The size is set before any sample is pushed, because a change of size discards the collected
    // samples.
    analyser.setFFTSize (c.fftSize);
    ASSERT_EQ (analyser.getFFTSize(), c.fftSize);

    SineSource sine { c.frequency, c.amplitude };
    // The three extra hops make sure that an analysis sees a ring full of sine. With 4096 points,
    // 10711 samples are pushed and the last analysis comes at 8820.
    push (analyser, sine.next (c.fftSize + 3 * hop));
    EXPECT_TRUE (analyser.readAndClearNewDataFlag());

    // The Nuttall window loses at most 0.82 dB between two bins.
    const auto curve = curveOf (analyser);
    const auto expectedDb = 20.0 * std::log10 (c.amplitude);
    const auto& top = loudest (curve);
    // An amplitude of 0.25 is expected at -12.04 dB. The lower bound allows for the loss between
    // bins plus a small margin, the upper one only for rounding and ripple.
    EXPECT_LE (top.level, expectedDb + 0.05);
    EXPECT_GE (top.level, expectedDb - 0.85);
    // Curve points are about 2.7 % apart, so the loudest one can miss the sine by a step and by a
    // bin. The tracked peak below is far finer: a hundredth of a bin, 0.11 Hz at 4096 points.
    EXPECT_NEAR (top.frequency, c.frequency, c.frequency * 0.03 + analyserRate / c.fftSize);

    const auto binWidth = analyserRate / c.fftSize;
    EXPECT_NEAR (analyser.getPeakFrequency(), c.frequency, 0.01 * binWidth);
}

INSTANTIATE_TEST_SUITE_P (SizesAndLevels, SpectrumAnalyserSines,
                          testing::Values (SpectrumSineCase { 4096, 1000.0, 1.0 }, SpectrumSineCase { 4096, 12000.0, 0.25 },
                                           SpectrumSineCase { 8192, 440.0, 0.5 }, SpectrumSineCase { 8192, 3000.0, 1.0 },
                                           SpectrumSineCase { 16384, 5000.0, 0.1 }, SpectrumSineCase { 16384, 250.0, 1.0 }));

TEST (SpectrumAnalyser, FullScaleSineCentredOnABinReadsZeroDb)
{
    SpectrumAnalyser analyser;
    // Bin 93 of 4096 lies at 1001.3 Hz. A sine exactly there has no loss between bins, so the
    // tolerance can be as tight as 0.01 dB.
    SineSource sine { 93.0 * analyserRate / 4096.0, 1.0 };
    push (analyser, sine.next (4096 + hop));
    EXPECT_NEAR (loudest (curveOf (analyser)).level, 0.0f, 0.01f);
}

TEST (SpectrumAnalyser, PeakFrequencyStaysZeroWithoutTracking)
{
    // Peak tracking is not switched on here. The new-data check shows that analyses did run, so
    // the zero does not come from missing input.
    SpectrumAnalyser analyser;
    SineSource sine { 1000.0, 1.0 };
    push (analyser, sine.next (4096 + hop));
    EXPECT_TRUE (analyser.readAndClearNewDataFlag());
    EXPECT_EQ (analyser.getPeakFrequency(), 0.0f);
}

//==============================================================================
class SpectrumAnalyserDecay : public testing::TestWithParam<float>
{
};

TEST_P (SpectrumAnalyserDecay, LowersTheHeldPowerByDecayTimesHopPerAnalysis)
{
    const auto decay = GetParam();
    SpectrumAnalyser analyser;
    analyser.setDecay (decay);
    SineSource sine { 1000.0, 1.0 };
    push (analyser, sine.next (4096 + hop), hop);

    // Two hops of silence flush the sine out of the 4096-sample ring; from
    // then on only the decay moves the held power.
    pushSilence (analyser, 2 * hop);
    // The decay is in dB per second and a hop lasts 0.05 s, so 30 dB/s lowers the level by 1.5 dB
    // per analysis. With a decay of 0 the level must stay where it is.
    const auto expectedDrop = decay * (float) hop / (float) analyserRate;
    auto previous = loudest (curveOf (analyser)).level;
    for (int analysis = 0; analysis < 4; ++analysis)
    {
        pushSilence (analyser, hop);
        const auto level = loudest (curveOf (analyser)).level;
        EXPECT_NEAR (previous - level, expectedDrop, 1.0e-3f) << "analysis " << analysis;
        previous = level;
    }
}

INSTANTIATE_TEST_SUITE_P (OwnerValues, SpectrumAnalyserDecay, testing::Values (0.0f, 10.0f, 30.0f, 120.0f));

TEST (SpectrumAnalyser, SilenceDecaysToTheFloorAndStopsFlaggingNewData)
{
    SpectrumAnalyser analyser;
    analyser.setDecay (120.0f);
    SineSource sine { 1000.0, 1.0 };
    push (analyser, sine.next (4096 + hop));
    ASSERT_TRUE (analyser.readAndClearNewDataFlag());

    // 6 dB per analysis: from 0 dB the strongest bin passes -150 dB after about 25.
    int lastFlagged = -1;
    for (int analysis = 0; analysis < 60; ++analysis)
    {
        pushSilence (analyser, hop);
        if (analyser.readAndClearNewDataFlag())
            lastFlagged = analysis;
    }
    // The flag has to stop once the power is negligible, although analyses go on. The window of 20
    // to 30 leaves room for the loss between bins and for the first analyses, which still see some
    // of the sine.
    EXPECT_GE (lastFlagged, 20);
    EXPECT_LE (lastFlagged, 30);

    // Each step adds 1e-18 to the decayed power: it settles at 1e-18 / (1 - 0.25), -178.8 dB.
    for (const auto& p : curveOf (analyser))
    {
        EXPECT_GE (p.level, -180.0f) << p.frequency;
        EXPECT_LE (p.level, -178.0f) << p.frequency;
    }
}

//==============================================================================
TEST (SpectrumAnalyser, NothingIsAnalysedUntilOneHopArrivedAfterAReset)
{
    SpectrumAnalyser analyser;
    SineSource sine { 1000.0, 1.0 };

    // At reset the bins hold a power of 1e-16, which reads as -160 dB. A failed ASSERT leaves only
    // this lambda, so the test itself goes on to its next step.
    const auto expectAllAtReset = [&] (const char* when) {
        const auto curve = curveOf (analyser);
        ASSERT_FALSE (curve.empty());
        for (const auto& p : curve)
            ASSERT_NEAR (p.level, -160.0f, 0.01f) << when << ", " << p.frequency << " Hz";
    };

    expectAllAtReset ("after construction");
    push (analyser, sine.next (hop - 1));
    EXPECT_FALSE (analyser.readAndClearNewDataFlag());
    expectAllAtReset ("one sample short of a hop");

    push (analyser, sine.next (1));
    EXPECT_TRUE (analyser.readAndClearNewDataFlag());
    // The ring holds just 2205 samples of sine out of 4096, so the level is below that of a full
    // ring; the bound only tells it apart from the reset level.
    EXPECT_GT (loudest (curveOf (analyser)).level, -20.0f);

    // A reset is carried out by the next audio-side call.
    analyser.reset();
    // The first block carries out the reset before its samples are counted, so all 2204 count
    // towards the new hop and the analysis is still one sample away.
    push (analyser, sine.next (hop - 1));
    EXPECT_FALSE (analyser.readAndClearNewDataFlag());
    expectAllAtReset ("after a reset");
    EXPECT_EQ (analyser.getSamplesSinceAnalysis(), hop - 1);
}

TEST (SpectrumAnalyser, SizeChangeClearsTheHistoryAndSameSizeChangesNothing)
{
    SpectrumAnalyser analyser;
    SineSource sine { 1000.0, 1.0 };
    // 6401 samples leave the write position at 6401 - 4096 = 2305 and, after two analyses, 1991
    // samples towards the next hop.
    constexpr int pushed = 4096 + hop + 100;
    push (analyser, sine.next (pushed));
    analyser.readAndClearNewDataFlag();
    const auto before = curveOf (analyser);
    const auto position = analyser.getWritePosition();
    EXPECT_EQ (position, pushed % 4096);

    analyser.setFFTSize (4096);
    analyser.setFFTSize (4000); // rounds to the same size
    EXPECT_EQ (analyser.getWritePosition(), position);
    EXPECT_EQ (analyser.getSamplesSinceAnalysis(), pushed % hop);
    const auto same = curveOf (analyser);
    ASSERT_EQ (same.size(), before.size());
    for (size_t i = 0; i < same.size(); ++i)
        EXPECT_EQ (same[i].level, before[i].level);

    // A real change of size acts inside the call: position, counter and held power are back at
    // their starting values before another sample arrives.
    analyser.setFFTSize (16384);
    EXPECT_EQ (analyser.getFFTSize(), 16384);
    EXPECT_EQ (analyser.getWritePosition(), 0);
    EXPECT_EQ (analyser.getSamplesSinceAnalysis(), 0);
    for (const auto& p : curveOf (analyser))
        ASSERT_NEAR (p.level, -160.0f, 0.01f);

    push (analyser, sine.next (hop - 1));
    EXPECT_FALSE (analyser.readAndClearNewDataFlag());
    push (analyser, sine.next (1));
    EXPECT_TRUE (analyser.readAndClearNewDataFlag()) << "the next analysis comes one hop after the change";
}

TEST (SpectrumAnalyser, SizesRoundToThePreparedPowersOfTwo)
{
    struct Case { int requested, used; };
    SpectrumAnalyser analyser;
    // Rounding goes by the exponent, not by the distance in samples: 6000 is nearer to 4096, but
    // log2 (6000) is 12.55 and rounds to 13, hence 8192. For 5000 it is 12.29, hence 4096.
    // Requests beyond the limits, zero and negative ones included, take the nearest limit.
    for (const auto& c : { Case { 8192, 8192 }, Case { 5000, 4096 }, Case { 6000, 8192 }, Case { 16384, 16384 },
                           Case { 32768, 32768 }, Case { 1 << 20, SpectrumAnalyser::maxFFTSize },
                           Case { 100, SpectrumAnalyser::minFFTSize }, Case { 0, SpectrumAnalyser::minFFTSize },
                           Case { -4096, SpectrumAnalyser::minFFTSize } })
    {
        analyser.setFFTSize (c.requested);
        EXPECT_EQ (analyser.getFFTSize(), c.used) << c.requested;
    }
}

//==============================================================================
TEST (SpectrumAnalyser, RatesSetTheHopAndResetAtTheNextAudioCall)
{
    struct Case { double sampleRate, guiRate; int hop; };
    // The hop is the sample rate divided by the GUI rate, truncated: 44100 / 250 = 176.4 gives
    // 176. A zero rate or a not-a-number must give a hop of 1, since a hop of 0 would never let
    // the sample count advance.
    for (const auto& c : { Case { 44100.0, 20.0, 2205 }, Case { 48000.0, 30.0, 1600 }, Case { 44100.0, 250.0, 176 },
                           Case { 96000.0, 1.0, 96000 }, Case { 0.0, 20.0, 1 },
                           Case { 44100.0, std::numeric_limits<double>::quiet_NaN(), 1 } })
    {
        SpectrumAnalyser analyser;
        SineSource sine { 1000.0, 1.0 };
        // 300 samples stay below the starting hop of 2205, so the count is known and not zero when
        // the rates change.
        push (analyser, sine.next (300));

        analyser.setSampleRate (c.sampleRate);
        analyser.setGuiRate (c.guiRate);
        EXPECT_EQ (analyser.getHop(), c.hop);
        EXPECT_EQ (analyser.getSampleRate(), c.sampleRate);
        if (std::isnan (c.guiRate))
            EXPECT_TRUE (std::isnan (analyser.getGuiRate()));
        else
            EXPECT_EQ (analyser.getGuiRate(), c.guiRate) << "stored as given";
        EXPECT_EQ (analyser.getSamplesSinceAnalysis(), 300) << "nothing changes before the audio side runs";

        // The reset happens at the next audio call; the analysis one hop later.
        const auto shortOfAHop = sine.next (c.hop - 1);
        analyser.pushSamples (shortOfAHop.data(), (int) shortOfAHop.size());
        EXPECT_EQ (analyser.getSamplesSinceAnalysis(), c.hop - 1) << c.sampleRate << " / " << c.guiRate;
        push (analyser, sine.next (1));
        EXPECT_EQ (analyser.getSamplesSinceAnalysis(), 0) << c.sampleRate << " / " << c.guiRate;
    }

    // With a ring full of signal, that analysis shows as new data.
    SpectrumAnalyser analyser;
    SineSource sine { 1000.0, 1.0 };
    analyser.setSampleRate (48000.0);
    analyser.setGuiRate (30.0);
    // 4799 samples give analyses at 1600 and 3200 and leave 1599 towards the third, so the next
    // single sample must trigger it, this time with a full ring.
    push (analyser, sine.next (3 * 1600 - 1));
    EXPECT_TRUE (analyser.readAndClearNewDataFlag());
    EXPECT_EQ (analyser.getSamplesSinceAnalysis(), 1599);
    push (analyser, sine.next (1));
    EXPECT_TRUE (analyser.readAndClearNewDataFlag());
    push (analyser, sine.next (1599));
    EXPECT_FALSE (analyser.readAndClearNewDataFlag());
    push (analyser, sine.next (1));
    EXPECT_TRUE (analyser.readAndClearNewDataFlag());
}

// The sample rate comes from the host's prepare, the GUI rate from the
// message thread: each setter keeps the other rate, so two writers on two
// threads leave the hop of both their last values, whatever the interleaving.
TEST (SpectrumAnalyser, EachRateSetterKeepsTheOtherRate)
{
    SpectrumAnalyser analyser;
    analyser.setGuiRate (30.0);
    EXPECT_EQ (analyser.getSampleRate(), 44100.0);
    // Only the GUI rate was set, so the hop comes from the starting sample rate: 44100 / 30 =
    // 1470. Once the other rate follows, it is 96000 / 30 = 3200.
    EXPECT_EQ (analyser.getHop(), 1470);
    analyser.setSampleRate (96000.0);
    EXPECT_EQ (analyser.getGuiRate(), 30.0);
    EXPECT_EQ (analyser.getHop(), 3200);

    constexpr int writes = 2000;
    std::thread prepare ([&] {
        // Both loops count down to 0, so the last write of each thread is its even value, 48000
        // and 25, and the hop must be 48000 / 25 = 1920. A setter that wrote back an old copy of
        // the other rate would break this.
        for (int i = writes; --i >= 0;)
            analyser.setSampleRate (i % 2 == 0 ? 48000.0 : 88200.0);
    });
    for (int i = writes; --i >= 0;)
        analyser.setGuiRate (i % 2 == 0 ? 25.0 : 60.0);
    prepare.join();

    EXPECT_EQ (analyser.getSampleRate(), 48000.0);
    EXPECT_EQ (analyser.getGuiRate(), 25.0);
    EXPECT_EQ (analyser.getHop(), 1920);
}

TEST (SpectrumAnalyser, CopiedInputCountersMakeTwoAnalysersAnalyseTogether)
{
    SpectrumAnalyser first, second;
    SineSource sine { 700.0, 0.5 };
    push (first, sine.next (1000));
    push (second, sine.next (300));

    // The counters are copied before the shared input starts. Left alone, the second analyser
    // would reach each hop 700 samples after the first.
    second.setInputCounters (first.getWritePosition(), first.getSamplesSinceAnalysis());
    EXPECT_EQ (second.getWritePosition(), 1000);
    EXPECT_EQ (second.getSamplesSinceAnalysis(), 1000);

    int analyses = 0;
    for (int block = 0; block < 200; ++block)
    {
        const auto samples = sine.next (64);
        first.pushSamples (samples.data(), 64);
        second.pushSamples (samples.data(), 64);
        // Both flags are read on every block, so an analysis in only one of the two shows in the
        // very block where it happens. The 12800 shared samples plus the 1000 counted before cover
        // six hops.
        const auto a = first.readAndClearNewDataFlag(), b = second.readAndClearNewDataFlag();
        ASSERT_EQ (a, b) << "block " << block;
        analyses += a ? 1 : 0;
    }
    EXPECT_GE (analyses, 5);

    // Out-of-range counters are clamped: one sample short of the hop at most.
    second.setInputCounters (-5, 1 << 30);
    EXPECT_EQ (second.getWritePosition(), 0);
    EXPECT_EQ (second.getSamplesSinceAnalysis(), hop - 1);
    second.pushSamples (sine.next (1).data(), 1);
    EXPECT_TRUE (second.readAndClearNewDataFlag());
}

//==============================================================================
TEST (SpectrumAnalyser, CurveHasOnePointPerStepAndSkipsTheStepWhereThePartsMeet)
{
    SpectrumAnalyser analyser;
    SineSource sine { 1000.0, 1.0 };
    push (analyser, sine.next (4096 + hop));

    const auto curve = curveOf (analyser, 20.0f, 20000.0f);
    // The range is divided into 255 steps, one of which gets no point.
    ASSERT_EQ (curve.size(), 254u);

    // Steps are a factor r apart; the interpolated part has points at step
    // ends, the maximum part at step middles, and the step between gets none:
    // exactly one gap of r^1.5.
    const auto ratio = std::pow (1000.0, 1.0 / 255.0);
    int gaps = 0;
    for (size_t i = 1; i < curve.size(); ++i)
    {
        const auto r = curve[i].frequency / curve[i - 1].frequency;
        if (std::abs (r - std::pow (ratio, 1.5)) < 1.0e-4)
            ++gaps;
        else
            EXPECT_NEAR (r, ratio, 1.0e-4) << "point " << i;
        EXPECT_EQ (curve[i].unused, 0.0f);
    }
    EXPECT_EQ (gaps, 1);
    // The first point is the end of the first step, 20.55 Hz, and the last is the middle of the
    // final step, about 19731 Hz; neither end of the range gets a point of its own.
    EXPECT_NEAR (curve.front().frequency, 20.0 * ratio, 1.0e-3);
    EXPECT_NEAR (curve.back().frequency, 20000.0 / std::sqrt (ratio), 20000.0 * 1.0e-4);
}

TEST (SpectrumAnalyser, RangeNarrowerThanABinIsAllInterpolated)
{
    SpectrumAnalyser analyser;
    SineSource sine { 1000.0, 1.0 };
    push (analyser, sine.next (4096 + hop));

    // 10.77 Hz per bin at 4096 points.
    const auto curve = curveOf (analyser, 995.0f, 1003.0f);
    // The 8 Hz range is narrower than one bin, so there is no maximum part, no meeting place and
    // no skipped step.
    ASSERT_EQ (curve.size(), 255u);
    const auto ratio = std::pow (1003.0 / 995.0, 1.0 / 255.0);
    for (size_t i = 0; i < curve.size(); ++i)
        EXPECT_NEAR (curve[i].frequency, 995.0 * std::pow (ratio, (double) i + 1.0), 1.0e-3) << "step end " << i;

    // Smooth: neighbouring points of a B-spline are close, and near the sine's level.
    for (size_t i = 1; i < curve.size(); ++i)
        EXPECT_NEAR (curve[i].level, curve[i - 1].level, 0.05f);
    EXPECT_GT (curve.front().level, -3.0f);
}

TEST (SpectrumAnalyser, RangesThatAreEmptyOrInvalidGiveNoCurve)
{
    SpectrumAnalyser analyser;
    SineSource sine { 1000.0, 1.0 };
    push (analyser, sine.next (4096 + hop));

    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Case { float low, high; };
    for (const auto& c : { Case { 1000.0f, 1000.0f }, Case { 2000.0f, 1000.0f }, Case { 0.0f, 1000.0f },
                           Case { -5.0f, 1000.0f }, Case { nan, 1000.0f }, Case { 20.0f, nan }, Case { 20.0f, inf } })
    {
        // The three points put in beforehand must be removed: an invalid range has to empty the
        // curve, not leave an old one to be drawn.
        Curve curve (3, { 1.0, 2.0f, 0.0f });
        analyser.getSpectrumCurve (curve, c.low, c.high);
        EXPECT_TRUE (curve.empty()) << c.low << " .. " << c.high;
    }
}

TEST (SpectrumAnalyser, StepsTooSmallToMoveTheAxisStillGiveOnePointEach)
{
    SpectrumAnalyser analyser;
    Curve curve;
    // log2 of the two ends lies a few float steps apart, far less than 255 steps.
    analyser.getSpectrumCurve (curve, 1000.0f, 1000.001f);
    ASSERT_EQ (curve.size(), 255u);
    // Equal neighbours are allowed here, because many steps round to the same frequency. The point
    // count still has to come from the number of steps, not from the axis reaching its end.
    for (size_t i = 1; i < curve.size(); ++i)
        EXPECT_GE (curve[i].frequency, curve[i - 1].frequency);
}

//==============================================================================
TEST (SpectrumAnalyser, AudioSideNeitherAllocatesNorFrees)
{
    SpectrumAnalyser analyser;
    analyser.setPeakTracking (true);
    SineSource sine { 1000.0, 1.0 };
    const auto samples = sine.next (8 * hop);
    // This first push runs outside the measurement, so the next one shows the steady state with
    // its ring already filled.
    push (analyser, samples);

    EXPECT_NO_ALLOCATION (push (analyser, samples)); // several analyses at a steady size
    // Size changes must not allocate either, so the storage for the larger transforms has to exist
    // beforehand. Each push of 17640 samples is long enough for several analyses, even at 16384
    // points.
    EXPECT_NO_ALLOCATION ({
        analyser.setDecay (120.0f);
        analyser.setFFTSize (16384);
        push (analyser, samples);
        analyser.setFFTSize (8192);
        analyser.setInputCounters (5, 5);
        push (analyser, samples);
    });

    // The three requests are made outside the measurement; only their effect, carried out within
    // the push, has to be free of allocations.
    analyser.setSampleRate (48000.0);
    analyser.setGuiRate (30.0);
    analyser.reset();
    EXPECT_NO_ALLOCATION (push (analyser, samples)); // carrying out the reset
}

TEST (SpectrumAnalyser, ReaderAndSettingsRunBesideTheAudioThread)
{
    SpectrumAnalyser analyser;
    analyser.setPeakTracking (true);
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        SineSource sine { 1000.0, 0.5 };
        const int sizes[] { 4096, 8192, 16384 };
        for (int block = 0; ! stop.load(); ++block)
        {
            // The size really changes every 300 blocks; the calls between ask for the current size
            // and must change nothing. Size and decay are set on the pushing thread, whereas the
            // loop below uses the calls meant for other threads.
            analyser.setFFTSize (sizes[(block / 300) % 3]);
            analyser.setDecay ((float) (block % 4) * 40.0f);
            const auto samples = sine.next (256);
            analyser.pushSamples (samples.data(), 256);
        }
    });

    int curves = 0;
    Curve curve;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (400);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
    {
        // The different intervals let rate changes and resets fall together on some passes and
        // apart on others, so that the audio thread meets pending requests in several
        // combinations.
        if (i % 50 == 0)
            analyser.setSampleRate (i % 100 == 0 ? 48000.0 : 44100.0);
        if (i % 70 == 0)
            analyser.reset();
        analyser.readAndClearNewDataFlag();
        const auto peak = analyser.getPeakFrequency();
        // The bound is half of the higher of the two rates, whichever of them is in force when the
        // peak is read.
        ASSERT_TRUE (peak >= 0.0f && peak < 24000.0f);

        analyser.getSpectrumCurve (curve, 20.0f, 20000.0f);
        ASSERT_GE (curve.size(), 254u);
        for (size_t p = 0; p < curve.size(); ++p)
        {
            // A sine of amplitude 0.5 peaks near -6 dB and the lowest settled level is about -179
            // dB, so a value outside these wide limits would point to data read while it was being
            // changed.
            ASSERT_TRUE (curve[p].level >= -200.0f && curve[p].level < 1.0f) << curve[p].level;
            if (p > 0)
            {
                // Rates and sizes may change between two curves, but within one curve the
                // frequencies must still rise strictly.
                ASSERT_GT (curve[p].frequency, curve[p - 1].frequency);
            }
        }
        ++curves;
    }
    stop = true;
    audio.join();
    // Makes sure that the checks in the loop ran a fair number of times and were not held up by
    // the audio thread.
    EXPECT_GT (curves, 10);
}
} // namespace
