#include "gui/pages/detector/TriggerLevelRules.h"
#include "state/Identifiers.h"
#include "support/NonFiniteValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace triggerlevels;
using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{

/** A layer list of sample layers with the given "triggerWeight"s (NaN: none stored). */
juce::ValueTree layerListWithWeights (const std::vector<double>& weights)
{
    juce::ValueTree list (ids::slist);
    for (const auto weight : weights)
    {
        juce::ValueTree layer (ids::sample);
        if (! std::isnan (weight))
            layer.setProperty (ids::triggerWeight, weight, nullptr);
        list.appendChild (layer, nullptr);
    }
    return list;
}
} // namespace

TEST (TriggerLevelRules, ThresholdEditsStayInRangeAndKeepTheGap)
{
    struct Case
    {
        const char* name;
        bool minimum;   // which threshold is edited
        Thresholds before;
        double v;
        Thresholds after;
    };

    const Case cases[] = {
        { "min 5 dB above max pushes max to min + 1", true, { -40, 0 }, 5.0, { 5, 6 } },
        { "min below max leaves max", true, { -40, 0 }, -20.0, { -20, 0 } },
        { "min to 19.5 with hi 20", true, { -40, 20 }, 19.5, { 19, 20 } },
        { "min typed -150 with hi 0", true, { -40, 0 }, -150.0, { -100, 0 } },
        { "min far above the range", true, { -40, 0 }, 400.0, { 19, 20 } },
        { "min over a stored max beyond the range", true, { -40, 35 }, -10.0, { -10, 20 } },
        { "max below -99", false, { -40, 0 }, -105.0, { -100, -99 } },
        { "max below min pushes min to max - 1", false, { -40, 0 }, -50.0, { -51, -50 } },
        { "max above min leaves min", false, { -40, 0 }, 12.5, { -40, 12.5f } },
        { "max beyond 20", false, { -40, 0 }, 30.0, { -40, 20 } },
        { "max over a stored min below the range", false, { -130, 0 }, -10.0, { -100, -10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = c.minimum ? withNewMinimum (c.before, c.v) : withNewMaximum (c.before, c.v);
        ASSERT_TRUE (result.has_value());
        EXPECT_FLOAT_EQ (result->lo, c.after.lo);
        EXPECT_FLOAT_EQ (result->hi, c.after.hi);
    }

    // A stored partner that is no number is replaced, never kept.
    const auto fromDamagedMax = withNewMinimum ({ -40, notANumber }, -30.0);
    ASSERT_TRUE (fromDamagedMax.has_value());
    EXPECT_FLOAT_EQ (fromDamagedMax->hi, -29.0f);
    const auto fromDamagedMin = withNewMaximum ({ notANumber, 0 }, -30.0);
    ASSERT_TRUE (fromDamagedMin.has_value());
    EXPECT_FLOAT_EQ (fromDamagedMin->lo, -31.0f);

    for (const auto v : { infinity, -infinity, notANumber })
    {
        EXPECT_FALSE (withNewMinimum ({ -40, 0 }, v).has_value()) << v;
        EXPECT_FALSE (withNewMaximum ({ -40, 0 }, v).has_value()) << v;
    }
}

TEST (TriggerLevelRules, TypedThresholdTextsReadTheirLeadingNumber)
{
    EXPECT_DOUBLE_EQ (readTypedThreshold ("12.5"), 12.5);
    EXPECT_DOUBLE_EQ (readTypedThreshold ("-3,5 dB"), -3.5);
    EXPECT_DOUBLE_EQ (readTypedThreshold ("abc"), 0.0);
    EXPECT_TRUE (std::isinf (readTypedThreshold ("inf")));
    EXPECT_TRUE (std::isnan (readTypedThreshold ("nan")));
}

TEST (TriggerLevelRules, LevelZonesSplitTheThresholdSpanByWeight)
{
    struct Case
    {
        const char* name;
        std::vector<double> weights;   // NaN: no "triggerWeight" stored
        float xfade;
        std::vector<LevelZone> expected;   // weight, centre, top, bottom, boundary
        float total;
    };

    const Case cases[] = {
        { "one entry: one zone over the whole span", { notANumber }, 25.0f, { { {}, 1.0f, -20.0f, 0.0f, -40.0f, -40.0f } }, 1.0f },
        { "two equal, no crossfade", { 1.0, 1.0 }, 0.0f,
          { { {}, 1.0f, -10.0f, 0.0f, -20.0f, -20.0f }, { {}, 1.0f, -30.0f, -20.0f, -40.0f, -40.0f } }, 2.0f },
        { "two equal, crossfade 25 narrows the solid parts, not the boundaries", { 1.0, 1.0 }, 25.0f,
          { { {}, 1.0f, -10.0f, 0.0f, -15.0f, -20.0f }, { {}, 1.0f, -30.0f, -25.0f, -40.0f, -40.0f } }, 2.0f },
        { "four zones: inner ones lose half the crossfade at each end", { 1.0, 1.0, 1.0, 1.0 }, 20.0f,
          { { {}, 1.0f, -5.0f, 0.0f, -8.0f, -10.0f }, { {}, 1.0f, -15.0f, -11.0f, -19.0f, -20.0f },
            { {}, 1.0f, -25.0f, -21.0f, -29.0f, -30.0f }, { {}, 1.0f, -35.0f, -32.0f, -40.0f, -40.0f } }, 4.0f },
        { "weights 3 and 1", { 3.0, 1.0 }, 0.0f,
          { { {}, 3.0f, -15.0f, 0.0f, -30.0f, -30.0f }, { {}, 1.0f, -35.0f, -30.0f, -40.0f, -40.0f } }, 4.0f },
        { "weights 0 and 0", { 0.0, 0.0 }, 25.0f, {}, 0.0f },
        { "weights cancelling out", { 1.0, -1.0 }, 25.0f, {}, 0.0f },
        { "an infinity weight", { 1.0, infinity }, 25.0f, {}, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto list = layerListWithWeights (c.weights);

        auto zones = zonesOfLayerList (list);
        EXPECT_FLOAT_EQ (layOutLevelZones (zones, { -40.0f, 0.0f }, c.xfade), c.total);
        ASSERT_EQ (zones.size(), c.expected.size());

        for (size_t k = 0; k < zones.size(); ++k)
        {
            SCOPED_TRACE (k);
            EXPECT_EQ (zones[k].node, list.getChild ((int) k));
            EXPECT_FLOAT_EQ (zones[k].weight, c.expected[k].weight);
            EXPECT_NEAR (zones[k].centre, c.expected[k].centre, 1e-4);
            EXPECT_NEAR (zones[k].top, c.expected[k].top, 1e-4);
            EXPECT_NEAR (zones[k].bottom, c.expected[k].bottom, 1e-4);
            EXPECT_NEAR (zones[k].boundary, c.expected[k].boundary, 1e-4);
        }
    }

    auto damaged = layerListWithWeights ({ 1.0, 1.0 });
    damaged.getChild (1).setProperty (ids::triggerWeight, notANumber, nullptr);
    auto zones = zonesOfLayerList (damaged);
    EXPECT_EQ (layOutLevelZones (zones, { -40.0f, 0.0f }, 0.0f), 0.0f);
    EXPECT_TRUE (zones.empty()) << "a stored weight that is no number";
}

TEST (TriggerLevelRules, OnlyLayersAndGroupsThatHoldSomethingGetZones)
{
    juce::ValueTree list (ids::slist);
    juce::ValueTree emptyGroup (ids::sgroup);
    list.appendChild (emptyGroup, nullptr);
    list.appendChild (juce::ValueTree (ids::synth1), nullptr);
    list.appendChild (juce::ValueTree (ids::params), nullptr);   // not an entry of the list
    list.appendChild (juce::ValueTree (ids::input), nullptr);

    auto zones = zonesOfLayerList (list);
    ASSERT_EQ (zones.size(), 2u);
    EXPECT_EQ (zones[0].node, list.getChild (1));
    EXPECT_EQ (zones[1].node, list.getChild (3));

    emptyGroup.appendChild (juce::ValueTree (ids::sample), nullptr);
    zones = zonesOfLayerList (list);
    ASSERT_EQ (zones.size(), 3u);
    EXPECT_EQ (zones[0].node, emptyGroup);
}

TEST (TriggerLevelRules, DraggingABoundaryMovesWeightBetweenTheZones)
{
    struct Case
    {
        const char* name;
        std::vector<float> weights;
        int boundary;
        double d;
        bool equalShares;
        std::vector<float> expected;
    };

    const Case cases[] = {
        { "up 10 dB over two equal zones", { 1, 1 }, 0, 10.0, false, { 0.5f, 1.5f } },
        { "down 10 dB over two equal zones", { 1, 1 }, 0, -10.0, false, { 1.5f, 0.5f } },
        { "more than the nearest zone can give: the next gives the rest", { 1, 1, 1 }, 1, 20.0, false, { 0.4f, 0.1f, 2.5f } },
        { "the whole amount goes to the zone beside the boundary", { 1, 1, 1 }, 0, -10.0, false, { 1.75f, 0.25f, 1.0f } },
        { "equal shares on both sides", { 1, 1, 1, 1 }, 1, 10.0, true, { 0.5f, 0.5f, 1.5f, 1.5f } },
        { "no weight taken below 0.1", { 1, 1 }, 0, 40.0, false, { 0.1f, 1.9f } },
        { "a weight below 0.1 is raised and the next gives more", { 1, 0.05f, 1 }, 1, 2.0, false, { 0.8475f, 0.1f, 1.1025f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        float total = 0.0f;
        for (auto w : c.weights)
            total += w;

        const auto result = transferWeight (c.weights, c.boundary, c.d, total, { -40.0f, 0.0f }, c.equalShares);
        ASSERT_EQ (result.size(), c.expected.size());
        float sum = 0.0f;
        for (size_t k = 0; k < result.size(); ++k)
        {
            EXPECT_NEAR (result[k], c.expected[k], 1e-5) << k;
            sum += result[k];
        }
        EXPECT_NEAR (sum, total, 1e-5) << "weight is moved, never made";
    }
}

TEST (TriggerLevelRules, WeightTransferWritesNothingWithoutAUsableSpanOrTotal)
{
    const std::vector<float> weights { 1, 1 };
    EXPECT_TRUE (transferWeight (weights, 0, 10.0, 2.0f, { 0.0f, 0.0f }, false).empty());
    EXPECT_TRUE (transferWeight (weights, 0, 10.0, 2.0f, { 0.0f, -40.0f }, false).empty());
    EXPECT_TRUE (transferWeight (weights, 0, 10.0, infinity, { -40.0f, 0.0f }, false).empty());
    EXPECT_TRUE (transferWeight (weights, 0, notANumber, 2.0f, { -40.0f, 0.0f }, false).empty());
    EXPECT_TRUE (transferWeight (weights, 1, 10.0, 2.0f, { -40.0f, 0.0f }, false).empty()) << "no boundary below the last zone";
}

TEST (TriggerLevelRules, TheMatchedViewShowsTheTriggerSpanWithAMargin)
{
    struct Case
    {
        const char* name;
        Thresholds thresholds;
        float hysteresis;
        float min, max;
    };

    const Case cases[] = {
        { "-40 / 0 / 3", { -40, 0 }, 3.0f, -46.87f, 3.87f },
        { "lo -98, hysteresis 10: limited below", { -98, 0 }, 10.0f, -100.0f, 9.72f },
        { "hi 20: limited above", { -10, 20 }, 0.0f, -12.7f, 20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto range = matchedViewRange (c.thresholds, c.hysteresis);
        ASSERT_TRUE (range.has_value());
        EXPECT_NEAR (range->min, c.min, 1e-4);
        EXPECT_NEAR (range->max, c.max, 1e-4);
    }

    EXPECT_FALSE (matchedViewRange ({ notANumber, 0.0f }, 3.0f).has_value());
}
