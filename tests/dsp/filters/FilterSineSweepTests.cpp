/*
 * Measures sines played through real filters and compares their output level with two predictions.
 * A table supplies the kinds and their settings; each entry is built anew for every pair of sample
 * rate and corner frequency, prepared once, then swept from 25 Hz upwards. Each measured level is
 * held against the drawn response and against the response computed from the filter's cascade.
 */
#include "dsp/filters/FilterTestHelpers.h"

#include "dsp/filters/FastHighpassFilter.h"
#include "dsp/filters/ShelvingFilters.h"
#include "dsp/filters/VariFilter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace drumvex3::test;

namespace
{
// One filter to sweep. The label need not be unique, as failure messages add the poles and gain.
struct SweepSetting
{
    const char* kind;
    std::function<std::unique_ptr<murl::VariFilter>()> make;
    double poles, gain, bandwidth;
};

// Wraps the construction of one kind as a callable returning the base pointer, so different
// classes fit in one table. Kind must derive from VariFilter for the pointer to convert.
template <typename Kind>
std::function<std::unique_ptr<murl::VariFilter>()> maker()
{
    return [] { return std::make_unique<Kind>(); };
}

// The list is built on the first call and shared afterwards, so the returned reference stays
// valid.
const std::vector<SweepSetting>& settings()
{
    static const std::vector<SweepSetting> list {
        { "low pass", maker<murl::VariFilterLowpass>(), 1, 12.0, 1.0 },
        { "low pass", maker<murl::VariFilterLowpass>(), 1, -6.0, 1.0 },
        { "low pass", maker<murl::VariFilterLowpass>(), 2, 9.0, 1.0 },
        { "low pass", maker<murl::VariFilterLowpass>(), 4, 0.0, 1.0 },
        { "low pass", maker<murl::VariFilterLowpass>(), 8, 3.0, 1.0 },
        { "high pass", maker<murl::VariFilterHighpass>(), 1, 12.0, 1.0 },
        { "high pass", maker<murl::VariFilterHighpass>(), 2, 6.0, 1.0 },
        { "high pass", maker<murl::VariFilterHighpass>(), 4, 0.0, 1.0 },
        { "band pass", maker<murl::VariFilterBandpass>(), 2, 0.0, 1.0 },
        { "band pass", maker<murl::VariFilterBandpass>(), 4, -6.0, 0.5 },
        { "band stop", maker<murl::VariFilterBandstop>(), 2, 0.0, 1.0 },
        { "band stop", maker<murl::VariFilterBandstop>(), 4, 0.0, 2.0 },
        { "peak", maker<murl::VariFilterPeak>(), 2, 12.0, 1.0 },
        { "peak", maker<murl::VariFilterPeak>(), 4, -12.0, 0.5 },
        { "low shelf", maker<murl::VariFilterLowshelf>(), 2, 6.0, 1.0 },
        { "low shelf", maker<murl::VariFilterLowshelf>(), 4, -9.0, 1.0 },
        { "high shelf", maker<murl::VariFilterHighshelf>(), 2, -9.0, 1.0 },
        { "high shelf", maker<murl::VariFilterHighshelf>(), 4, 6.0, 1.0 },
        { "fast high pass", maker<murl::FastHighpassFilter>(), 2, 0.0, 1.0 },
    };
    return list;
}
} // namespace

// A sine through each kind comes out at the level that the drawn (analog)
// response predicts, and at the level of the digital response the cascade
// reports: the design, the conversion and the processing agree.
TEST (FilterSineSweep, EveryKindPassesASineAtTheLevelItsResponsePredicts)
{
    const std::pair<double, double> ratesAndCorners[] = { { 44100.0, 80.0 }, { 48000.0, 1000.0 }, { 44100.0, 6000.0 } };

    for (const auto& [rate, corner] : ratesAndCorners)
        for (const auto& setting : settings())
        {
            const auto filter = setting.make();
            prepareFilter (*filter, rate, 2, setting.poles, corner, setting.gain, setting.bandwidth);
            int point = 0;

            // Steps by a ratio of 1.5: 25, 37.5, 56.25 and so on up to about 16421 Hz. The next
            // step, about 24631 Hz, is past 0.46 of either rate, so each filter gets 17 sines.
            for (auto hz = 25.0; hz < 0.46 * rate; hz *= 1.5, ++point)
            {
                // The same filter serves the whole sweep, so it is reset to keep one sine's
                // leftovers out of the next measurement.
                filter->reset();

                // Alternate the paths: float stereo in blocks of 512, double mono in blocks of 100.
                const auto measured = point % 2 == 0 ? measureSineLevelDb<float> (*filter, hz, 2, 512, 16384, 8192)
                                                     : measureSineLevelDb<double> (*filter, hz, 1, 100, 16384, 8192);
                const auto drawnDb = drawnLevelDb (*filter, hz);
                const auto digitalDb = cascadeLevelDb (filter->cascade, hz, rate);
                const auto where = std::string (setting.kind) + " " + std::to_string ((int) setting.poles) + " poles, "
                                 + std::to_string (setting.gain) + " dB at " + std::to_string (corner) + " Hz, sine "
                                 + std::to_string (hz) + " Hz";

                // A decibel tolerance means little in the deep stop band.
                if (drawnDb > -60.0)
                {
                    EXPECT_NEAR (measured, drawnDb, 0.1) << where;
                }

                if (digitalDb > -80.0)
                {
                    // Ten times tighter than the check against the drawn curve, because this
                    // prediction comes from the very cascade that processed the sine.
                    EXPECT_NEAR (measured, digitalDb, 0.01) << where;
                }
            }
        }
}
