/*
 * Builds small sample-layer trees by hand, wraps each in a SampleLayerRef and checks the numbers
 * it reads back. Both table tests run every row on a fresh tree, so no property carries over from
 * the row before. The rate fallback of 44100 matters to both, since the millisecond range divides
 * sample positions by that same rate.
 */
#include "state/Identifiers.h"
#include "state/SampleLayerRef.h"

#include <gtest/gtest.h>

#include <limits>

namespace ids = murl::ids;

TEST (SampleLayerRef, LengthAndSampleRate)
{
    struct Case
    {
        const char* name;
        juce::var rate;
        double expected;
    };

    const Case cases[] = {
        { "missing", {}, 44100.0 },
        { "zero", 0, 44100.0 },
        { "negative", -48000.0, 44100.0 },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 44100.0 },
        { "text", "fast", 44100.0 },
        { "set", 96000.0, 96000.0 },
        { "set as int", 48000, 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree layer (ids::sample);
        // A void rate is not stored at all, so the "missing" row tests an absent property; the
        // later rows test stored values that are unusable as a rate.
        if (! c.rate.isVoid())
            layer.setProperty (ids::samplerate, c.rate, nullptr);
        EXPECT_EQ (murl::SampleLayerRef (layer).getSamplerate(), c.expected);
    }

    juce::ValueTree layer (ids::sample);
    EXPECT_EQ (murl::SampleLayerRef (layer).getLength(), 0);
    layer.setProperty (ids::len, 12345, nullptr);
    EXPECT_EQ (murl::SampleLayerRef (layer).getLength(), 12345);
}

TEST (SampleLayerRef, ActiveRangeInMilliseconds)
{
    struct Case
    {
        const char* name;
        juce::var rate, min, max;
        bool hasRange;
        double start, end;
    };

    // Positions are in samples, so milliseconds are position / rate * 1000: 4410 / 44100 gives 100
    // ms, and 24000 / 48000 gives 500 ms. A missing max behaves like an end before the start: the
    // range is empty at its start.
    const Case cases[] = {
        { "plain", 44100.0, 4410, 8820, true, 100.0, 200.0 },
        { "other rate", 48000.0, 0, 24000, true, 0.0, 500.0 },
        { "end before start: empty at the start", 44100.0, 8820, 4410, true, 200.0, 200.0 },
        { "missing max", 44100.0, 4410, {}, true, 100.0, 100.0 },
        { "rate 0 counts as 44100", 0, 441, 882, true, 10.0, 20.0 },
        { "no range child", 44100.0, {}, {}, false, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree layer (ids::sample);
        layer.setProperty (ids::samplerate, c.rate, nullptr);
        if (c.hasRange)
        {
            juce::ValueTree range (ids::actrange);
            if (! c.min.isVoid())
                range.setProperty (ids::min, c.min, nullptr);
            if (! c.max.isVoid())
                range.setProperty (ids::max, c.max, nullptr);
            layer.appendChild (range, nullptr);
        }

        const auto ms = murl::SampleLayerRef (layer).getActiveRangeMs();
        EXPECT_DOUBLE_EQ (ms.getStart(), c.start);
        EXPECT_DOUBLE_EQ (ms.getEnd(), c.end);
    }
}
