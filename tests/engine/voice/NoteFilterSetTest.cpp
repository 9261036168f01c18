/*
 * Checks a set that owns at most one filter per type from 1 to 8 and hands them out by type. The
 * set changes in two steps: provide offers a new selection of kinds, and get keeps returning the
 * old filters until adoptOffered or prepare takes the offer. Adoption must allocate nothing and
 * must keep filters present on both sides, while collectGarbage follows on the side that provides.
 * Filters must also match the prepared rate, with a comb long enough for its lowest frequency.
 */
#include "engine/voice/NoteFilterSet.h"

#include "dsp/filters/CombFilter.h"
#include "dsp/filters/SoundFilterFactory.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

using murl::NoteFilterSet;

TEST (NoteFilterSet, HoldsOneFilterOfEachKind)
{
    // Built without an argument, the set holds all eight kinds. The tests below pass a mask to
    // start with fewer.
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
    // Eight different addresses, so no two types share a filter and its state.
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
        // Runs a whole setup in the order of a note: channels and poles first, then the
        // parameters, then updateCoefficients, which has to see them, and reset before the first
        // block.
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

TEST (NoteFilterSet, AnOfferedSetArrivesAtTheNextAdoptionKeepingTheFiltersHeld)
{
    // Each kind is one bit of a mask, so kinds combine with | and 0 stands for an empty set.
    constexpr auto lowPass = NoteFilterSet::kindOf (1), peak = NoteFilterSet::kindOf (5),
                   comb = NoteFilterSet::kindOf (8);
    struct Case
    {
        const char* change;
        NoteFilterSet::Kinds from, to;
    };
    const Case cases[] = {
        { "none to a comb", 0, comb },
        { "a low pass to a low pass and a comb", lowPass, lowPass | comb },
        { "every kind to a peak", NoteFilterSet::allKinds, peak },
        { "a comb and a peak to a low pass", comb | peak, lowPass },
        { "a low pass to none", lowPass, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        NoteFilterSet set (c.from);
        set.prepare (48000.0);
        // Nine entries, so a filter type indexes the array directly and entry 0 stays unused.
        std::array<murl::Filter*, 9> before {};
        for (int type = 1; type <= 8; ++type)
        {
            before[(size_t) type] = set.get (type);
            EXPECT_EQ (before[(size_t) type] != nullptr, (c.from & NoteFilterSet::kindOf (type)) != 0) << type;
        }

        // Building the offered filters may allocate, which is why this call stands outside the
        // allocation check and adoptOffered inside it.
        set.provide (c.to);
        EXPECT_EQ (set.getProvidedKinds(), c.to);
        for (int type = 1; type <= 8; ++type)
            EXPECT_EQ (set.get (type), before[(size_t) type]) << "offered, not taken yet: " << type;

        EXPECT_NO_ALLOCATION (set.adoptOffered());
        for (int type = 1; type <= 8; ++type)
        {
            const auto wanted = (c.to & NoteFilterSet::kindOf (type)) != 0;
            auto* filter = set.get (type);
            ASSERT_EQ (filter != nullptr, wanted) << type;
            if (wanted && before[(size_t) type] != nullptr)
            {
                // The same object, not just the same kind: a fresh filter would lose the state of
                // a sounding one.
                EXPECT_EQ (filter, before[(size_t) type]) << "a kind held on both sides keeps its filter: " << type;
            }
            if (filter != nullptr)
            {
                EXPECT_EQ (filter->sampleRate, 48000.0) << type;
                EXPECT_STREQ (filter->getName(), murl::createSoundFilter (type)->getName());
            }
        }
        set.collectGarbage();

        // The same set again offers nothing: a later adoption changes nothing.
        std::array<murl::Filter*, 9> adopted {};
        for (int type = 1; type <= 8; ++type)
            adopted[(size_t) type] = set.get (type);
        set.provide (c.to);
        set.adoptOffered();
        for (int type = 1; type <= 8; ++type)
            EXPECT_EQ (set.get (type), adopted[(size_t) type]) << type;
    }
}

TEST (NoteFilterSet, PrepareTakesAPendingOfferAndSizesItsComb)
{
    // Starts empty, so the comb and the high pass found below can only come from the offer. There
    // is no adoptOffered call here because prepare has to take it.
    NoteFilterSet set (0);
    set.provide (NoteFilterSet::kindOf (8) | NoteFilterSet::kindOf (3));
    set.prepare (192000.0);

    auto* comb = dynamic_cast<murl::CombFilter*> (set.get (8));
    ASSERT_NE (comb, nullptr);
    EXPECT_EQ (comb->sampleRate, 192000.0);
    EXPECT_GE (comb->getLongestDelay(), 0.5 * 192000.0 / murl::CombFilter::lowestFrequency);
    ASSERT_NE (set.get (3), nullptr);
    EXPECT_EQ (set.get (3)->sampleRate, 192000.0);

    // Offered after a prepare: built for the prepared rate.
    set.provide (NoteFilterSet::allKinds);
    // The comb and the high pass are already held, so the other six are the ones that show the
    // rate given to new filters.
    set.adoptOffered();
    for (int type = 1; type <= 8; ++type)
        EXPECT_EQ (set.get (type)->sampleRate, 192000.0) << type;
    set.collectGarbage();
}
