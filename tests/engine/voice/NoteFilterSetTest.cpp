#include "engine/voice/NoteFilterSet.h"

#include "dsp/filters/CombFilter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <set>

using murl::NoteFilterSet;

TEST (NoteFilterSet, HoldsOneFilterOfEachKind)
{
    NoteFilterSet set;
    std::set<murl::Filter*> distinct;
    const char* names[] = { "Low pass", "Band pass", "High pass", "Band stop", "Peak", "Low shelf", "High shelf", "Comb" };

    for (int type = 1; type <= 8; ++type)
    {
        auto* filter = set.get (type);
        ASSERT_NE (filter, nullptr) << type;
        EXPECT_STREQ (filter->getName(), names[type - 1]);
        EXPECT_EQ (filter->sampleRate, 44100.0);
        distinct.insert (filter);
    }
    EXPECT_EQ (distinct.size(), 8u);

    for (int type : { 0, 9, -1, 1000 })
        EXPECT_EQ (set.get (type), nullptr) << type;
}

TEST (NoteFilterSet, PrepareSizesTheCombForItsLowestFrequency)
{
    NoteFilterSet set;
    set.prepare (192000.0);
    auto* comb = dynamic_cast<murl::CombFilter*> (set.get (8));
    ASSERT_NE (comb, nullptr);
    EXPECT_EQ (comb->sampleRate, 192000.0);
    EXPECT_EQ (comb->getNumChannels(), 2);
    // Half a period of 10 Hz fits.
    EXPECT_GE (comb->getLongestDelay(), 0.5 * 192000.0 / murl::CombFilter::lowestFrequency);

    for (int type = 1; type <= 7; ++type)
        EXPECT_EQ (set.get (type)->sampleRate, 192000.0) << type;
}

TEST (NoteFilterSet, SettingUpAPreparedFilterAllocatesNothing)
{
    NoteFilterSet set;
    set.prepare (96000.0);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int type = 1; type <= 8; ++type)
    {
        auto* filter = set.get (type);
        buffer.clear();
        EXPECT_NO_ALLOCATION ({
            filter->setNumChannels (2);
            filter->setPoles (8.0);
            filter->frequency = 10.0; // the comb's longest delay
            filter->gainDb = -30.0;
            filter->bandwidth = 2.0;
            filter->q = 0.71;
            filter->updateCoefficients();
            filter->reset();
            filter->process (buffer);
        });
    }
}
