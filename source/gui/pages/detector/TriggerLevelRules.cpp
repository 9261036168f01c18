/*
 * Works out the trigger view's numbers from the values passed in and keeps no state between calls.
 * zonesOfLayerList() turns the layer list into zones that carry only weights, layOutLevelZones()
 * then gives them their levels and returns the weight total, and transferWeight() needs such a
 * total to turn a drag in dB into weight. Threshold edits, drags and view ranges that are not
 * finite get an empty result, so a caller has to check before it writes.
 */
#include "TriggerLevelRules.h"

#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "state/ranges/ProductParameterRanges.h"

#include <algorithm>
#include <cmath>

namespace ids = murl::ids;

namespace triggerlevels
{
namespace
{
float lowestThreshold()    { return thresholdRange.getMinimum(); }
float highestThreshold()   { return thresholdRange.getMaximum(); }

/** The smallest weight a drag leaves on a giving zone. */
constexpr float smallestWeight = 0.1f;
} // namespace

// With a pair of -40 and -10 dB, a new minimum of -10.5 leaves less than the gap, so the maximum
// moves to -9.5; a new minimum of -20 leaves it at -10.
std::optional<Thresholds> withNewMinimum (Thresholds current, double v)
{
    // std::clamp hands a NaN through unchanged, so the limits below would not stop one.
    if (! std::isfinite (v))
        return std::nullopt;

    Thresholds result;
    result.lo = (float) std::clamp (v, (double) lowestThreshold(), (double) (highestThreshold() - thresholdGap));
    // Written so that a stored maximum that is not a number is replaced too.
    result.hi = current.hi >= result.lo + thresholdGap ? std::min (current.hi, highestThreshold()) : result.lo + thresholdGap;
    return result;
}

std::optional<Thresholds> withNewMaximum (Thresholds current, double v)
{
    if (! std::isfinite (v))
        return std::nullopt;

    Thresholds result;
    result.hi = (float) std::clamp (v, (double) (lowestThreshold() + thresholdGap), (double) highestThreshold());
    // A stored minimum that is NaN fails this comparison and is replaced as well. From -10 and 0
    // dB, a new maximum of -9.5 puts the minimum at -10.5.
    result.lo = current.lo <= result.hi - thresholdGap ? std::max (current.lo, lowestThreshold()) : result.hi - thresholdGap;
    return result;
}

double readTypedThreshold (const juce::String& text)
{
    // Only the first comma becomes a decimal point: "-12,5 dB" reads as -12.5.
    return text.replaceFirstOccurrenceOf (",", ".").getDoubleValue();
}

//==============================================================================
std::vector<LevelZone> zonesOfLayerList (const juce::ValueTree& layerList)
{
    std::vector<LevelZone> zones;

    for (const auto& entry : layerList)
    {
        const auto isGroup = entry.hasType (ids::sgroup);
        if (! murl::isLayer (entry) && ! (isGroup && entry.getNumChildren() > 0))
            continue;

        LevelZone zone;
        zone.node = entry;
        zone.weight = (float) (double) entry.getProperty (ids::triggerWeight, 1.0);
        zones.push_back (zone);
    }

    return zones;
}

// Weights 1 and 3 over 0 .. -40 dB put the boundaries at -10 and -40. A crossfade of 50 then lifts
// the first zone's bottom to -5 and lowers the last one's top to -25, while boundary and centre
// stay as they were.
float layOutLevelZones (std::vector<LevelZone>& zones, Thresholds thresholds, float xfade)
{
    float sum = 0.0f;
    for (const auto& zone : zones)
        sum += zone.weight;

    // Boundaries divide by the sum: without a usable one they would be no
    // numbers, and become pixel positions.
    if (! (std::isfinite (sum) && sum > 0.0f))
    {
        zones.clear();
        return 0.0f;
    }

    const auto [lo, hi] = thresholds;
    float cumulative = 0.0f, reached = hi;

    for (auto& zone : zones)
    {
        // Adds the same weights in the same order as the sum above, so the last ratio is 1 and the
        // last zone ends at lo.
        cumulative += zone.weight;
        zone.top = reached;
        zone.boundary = zone.bottom = hi + (cumulative / sum) * (lo - hi);
        zone.centre = (zone.top + zone.bottom) * 0.5f;
        reached = zone.boundary;
    }

    if (zones.size() >= 2)
    {
        auto& first = zones.front();
        first.bottom += (hi - first.bottom) * xfade * 0.01f;
        auto& last = zones.back();
        last.top += (lo - last.top) * xfade * 0.01f;

        for (size_t k = 1; k + 1 < zones.size(); ++k)
        {
            auto& zone = zones[k];
            // Half of the crossfade goes off each side: a 20 dB zone at 50 percent loses 5 dB
            // above and below, and at 100 percent it shrinks to its centre.
            const auto d = (zone.top - zone.bottom) * xfade * 0.005f;
            zone.top -= d;
            zone.bottom += d;
        }
    }

    return sum;
}

// Weights 1, 1, 2 over 40 dB with boundary 1 dragged up by 10 dB: 10 * 4 / 40 = 1 has to move.
// Zone 1 gives 0.9 and stops at 0.1, zone 0 gives the other 0.1, and zone 2 grows to 3, so the
// total stays 4.
std::vector<float> transferWeight (const std::vector<float>& weights, int boundary, double d, float totalWeight,
                                   Thresholds thresholds, bool equalShares)
{
    const auto span = (double) thresholds.hi - (double) thresholds.lo;
    const auto m = (int) weights.size();

    // The boundary needs a zone on both sides, so neither list below is empty when its size
    // becomes a divisor.
    if (! (span > 0.0) || ! std::isfinite (totalWeight) || ! std::isfinite (d) || ! juce::isPositiveAndBelow (boundary, m - 1))
        return {};

    auto result = weights;
    const auto i = boundary;
    const auto u = std::abs (d * totalWeight / span);
    const bool up = d >= 0.0;

    // Moving up the boundary shrinks the zones above it (i .. 0) in favour of
    // those below (i + 1 .. m - 1); moving it down the other way round.
    std::vector<int> giving, receiving;
    for (int k = i; k >= 0; --k)     (up ? giving : receiving).push_back (k);
    for (int k = i + 1; k < m; ++k)  (up ? receiving : giving).push_back (k);

    const auto takingShare = u / (double) giving.size();
    auto rest = u;
    for (const auto k : giving)
    {
        if (! (rest > 0.0))
            break;
        const auto w = (double) result[(size_t) k];
        // With equal shares, what a zone cannot give because of the floor is not asked of the
        // others, so less than the full drag may move.
        const auto t = std::min (w - smallestWeight, equalShares ? takingShare : rest);
        result[(size_t) k] = (float) (w - t);
        rest -= t;
    }

    // Only what was really given is handed out, which keeps the total unchanged.
    const auto taken = u - rest;
    const auto receivingShare = taken / (double) receiving.size();
    rest = taken;
    for (const auto k : receiving)
    {
        if (! (rest > 0.0))
            break;
        const auto a = equalShares ? receivingShare : rest;
        result[(size_t) k] = (float) ((double) result[(size_t) k] + a);
        rest -= a;
    }

    return result;
}

//==============================================================================
std::optional<ViewRange> matchedViewRange (Thresholds thresholds, float hysteresis)
{
    // For -40 and 6 dB with a hysteresis of 4, the bottom is -44, the margin 4.5 and the view
    // -48.5 .. 10.5.
    const auto bottom = thresholds.lo - hysteresis;
    const auto margin = (thresholds.hi - bottom) * 0.09f;
    const ViewRange range { std::clamp (bottom - margin, lowestThreshold(), highestThreshold()),
                            std::clamp (thresholds.hi + margin, lowestThreshold(), highestThreshold()) };

    if (! std::isfinite (range.min) || ! std::isfinite (range.max))
        return std::nullopt;
    return range;
}
} // namespace triggerlevels
