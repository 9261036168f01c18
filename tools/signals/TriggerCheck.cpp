/*
 * Recovers triggers from rendered audio and scores them against the known hits of a synthetic
 * track. findTriggers reduces the samples to bursts, and checkTriggers assigns each burst either
 * to the hit expected nearest or to the strays, so a TriggerCheck means something only once
 * checkTriggers has filled it. Its const queries then derive everything from those stored lists,
 * and describe builds its text from the same queries.
 */
#include "TriggerCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace drumvex3::signals
{
namespace
{
/** Ranks from 0, tied values sharing their mean rank. */
std::vector<double> ranksOf (const std::vector<float>& values)
{
    // Sorting indices rather than values lets each rank be written back to its value's original
    // place. For {3, 5, 3} the order puts both 3s first, at places 0 and 1, so they share rank 0.5
    // and the 5 gets rank 2.
    std::vector<size_t> order (values.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::sort (order.begin(), order.end(), [&] (size_t x, size_t y) { return values[x] < values[y]; });

    std::vector<double> ranks (values.size());
    for (size_t first = 0; first < order.size();)
    {
        auto last = first;
        while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]])
            ++last;
        const auto shared = 0.5 * (double) (first + last);
        for (auto k = first; k <= last; ++k)
            ranks[order[k]] = shared;
        first = last + 1;
    }
    return ranks;
}

/** Index of the one of `count` ascending positions nearest to `position`. */
template <typename Get>
size_t nearest (size_t count, std::int64_t position, Get positionOf)
{
    size_t low = 0, high = count;
    while (low < high)
    {
        const auto mid = (low + high) / 2;
        if (positionOf (mid) < position)
            low = mid + 1;
        else
            high = mid;
    }
    // A tie goes to the earlier position: with 100 and 200, a target of 150 gives index 0 and 151
    // gives index 1. Past the last position only the predecessor is left.
    if (low == count || (low > 0 && position - positionOf (low - 1) <= positionOf (low) - position))
        return low - 1;
    return low;
}
} // namespace

std::vector<FoundTrigger> findTriggers (const juce::AudioBuffer<float>& output, int minimumGap)
{
    std::vector<FoundTrigger> triggers;
    // Starting with a full gap makes the first non-zero sample open a trigger even at sample 0,
    // which also guarantees that back() below has an element.
    auto silentRun = minimumGap;
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        float magnitude = 0;
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            magnitude = std::max (magnitude, std::abs (output.getSample (ch, i)));
        // The comparison is exact, so even the faintest residue counts as sound and resets the
        // silent run. With a gap of 3, two zero samples keep a burst together and three end it.
        if (magnitude == 0.0f)
        {
            ++silentRun;
            continue;
        }
        if (silentRun >= minimumGap)
            triggers.push_back ({ i, 0.0f });
        triggers.back().level = std::max (triggers.back().level, magnitude);
        silentRun = 0;
    }
    return triggers;
}

double rankCorrelation (const std::vector<float>& a, const std::vector<float>& b)
{
    jassert (a.size() == b.size());
    if (a.size() < 2)
        return 0.0;

    // Pearson's correlation of the ranks, which stays exact with ties.
    const auto ra = ranksOf (a), rb = ranksOf (b);
    // Sharing ranks among ties leaves their sum unchanged, so both lists have the mean of 0 to n -
    // 1 whatever ties they hold.
    const auto mean = 0.5 * (double) (a.size() - 1);
    double covariance = 0, varianceA = 0, varianceB = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        covariance += (ra[i] - mean) * (rb[i] - mean);
        varianceA += (ra[i] - mean) * (ra[i] - mean);
        varianceB += (rb[i] - mean) * (rb[i] - mean);
    }
    // A list whose values are all equal has no variance; 0 is returned instead of dividing by
    // zero.
    return varianceA > 0 && varianceB > 0 ? covariance / std::sqrt (varianceA * varianceB) : 0.0;
}

//==============================================================================
std::vector<size_t> TriggerCheck::missed() const
{
    std::vector<size_t> result;
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i].triggers == 0)
            result.push_back (i);
    return result;
}

std::vector<size_t> TriggerCheck::doubled() const
{
    std::vector<size_t> result;
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i].triggers > 1)
            result.push_back (i);
    return result;
}

std::vector<size_t> TriggerCheck::mistimed (std::int64_t tolerance) const
{
    std::vector<size_t> result;
    // An error exactly equal to the tolerance still passes. Hits without a trigger are left to
    // missed(), as their timing error is just the default 0.
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i].triggers > 0 && std::abs (hits[i].timingError) > tolerance)
            result.push_back (i);
    return result;
}

std::int64_t TriggerCheck::worstTimingError() const
{
    std::int64_t worst = 0;
    for (const auto& match : hits)
        if (match.triggers > 0 && std::abs (match.timingError) > std::abs (worst))
            worst = match.timingError;
    return worst;
}

double TriggerCheck::levelRankCorrelation() const
{
    std::vector<float> hitLevels, triggerLevels;
    for (const auto& match : hits)
        if (match.triggers > 0)
        {
            // Both lists grow together, which keeps them equally long as rankCorrelation requires.
            hitLevels.push_back (match.hit.level);
            triggerLevels.push_back (match.triggerLevel);
        }
    return rankCorrelation (hitLevels, triggerLevels);
}

bool TriggerCheck::everyHitOnceAndNothingElse (std::int64_t tolerance) const
{
    // A track without hits passes too, as long as there are no strays.
    return missed().empty() && doubled().empty() && mistimed (tolerance).empty() && strayTriggers.empty();
}

juce::String TriggerCheck::describe (std::int64_t tolerance) const
{
    // Every trigger is either a stray or counted in exactly one match, so this sum is the number
    // given to checkTriggers.
    int triggers = (int) strayTriggers.size();
    for (const auto& match : hits)
        triggers += match.triggers;

    // Lists at most eight hits, while the counts printed before each list stay complete.
    const auto list = [this] (const std::vector<size_t>& indices) {
        juce::String text;
        for (size_t k = 0; k < std::min<size_t> (indices.size(), 8); ++k)
            text << " #" << (int) indices[k] << " (onset " << (juce::int64) hits[indices[k]].hit.onset << ", level "
                 << hits[indices[k]].hit.level << ")";
        return text;
    };

    juce::String text;
    std::int64_t latestPeak = 0;
    for (const auto& match : hits)
        latestPeak = std::max (latestPeak, match.peak - match.hit.onset);
    text << hits.size() << " hits, " << triggers << " triggers; worst timing error " << (juce::int64) worstTimingError()
         << " samples (loudest samples up to " << (juce::int64) latestPeak << " after the onsets); level rank correlation "
         << levelRankCorrelation() << "\n";
    if (const auto m = missed(); ! m.empty())
        text << m.size() << " missed:" << list (m) << "\n";
    if (const auto d = doubled(); ! d.empty())
        text << d.size() << " fired more than once:" << list (d) << "\n";
    if (const auto t = mistimed (tolerance); ! t.empty())
        text << t.size() << " more than " << (juce::int64) tolerance << " samples off:" << list (t) << "\n";
    if (! strayTriggers.empty())
    {
        text << strayTriggers.size() << " stray triggers (" << bleedThatFired.size() << " on the bleed), first at";
        for (size_t k = 0; k < std::min<size_t> (strayTriggers.size(), 8); ++k)
            text << " " << (juce::int64) strayTriggers[k].start;
        text << "\n";
    }
    return text;
}

std::int64_t loudestSample (const DrumTrack& track, const DrumHit& hit, int lookAhead)
{
    const auto* audio = track.audio.getReadPointer (0);
    // The range always includes the onset and stops at the end of the audio: onset 100 with a
    // look-ahead of 4 examines samples 100 to 103.
    const auto end = std::min<std::int64_t> (hit.onset + std::max (1, lookAhead), track.audio.getNumSamples());
    auto loudest = hit.onset;
    // Only channel 0 is read. The strict comparison keeps the earliest of equally loud samples.
    for (auto i = hit.onset + 1; i < end; ++i)
        if (std::abs (audio[i]) > std::abs (audio[loudest]))
            loudest = i;
    return loudest;
}

TriggerCheck checkTriggers (const DrumTrack& track, const std::vector<FoundTrigger>& triggers, std::int64_t offset,
                            int lookAhead, std::int64_t searchWindow)
{
    TriggerCheck check;
    for (const auto& hit : track.hits)
        check.hits.push_back ({ hit, loudestSample (track, hit, lookAhead) });

    // Both lambdas feed nearest(), so the peaks and the bleed onsets must ascend; adding one
    // constant offset keeps their order.
    const auto expectedHit = [&] (size_t i) { return check.hits[i].peak + offset; };
    const auto expectedBleed = [&] (size_t i) { return track.bleed[i].onset + offset; };
    std::vector<bool> bleedFired (track.bleed.size(), false);

    for (const auto& trigger : triggers)
    {
        if (! check.hits.empty())
        {
            const auto i = nearest (check.hits.size(), trigger.start, expectedHit);
            // Positive means late: a peak at 1000 with offset 64 is expected at 1064, so a trigger
            // at 1070 has error 6.
            const auto error = trigger.start - expectedHit (i);
            if (std::abs (error) <= searchWindow)
            {
                auto& match = check.hits[i];
                // Only the first trigger in list order sets the timing and level; later ones just
                // raise the count that doubled() reads. findTriggers delivers them by ascending
                // start, so the first is the earliest.
                if (match.triggers++ == 0)
                {
                    match.timingError = error;
                    match.triggerLevel = trigger.level;
                }
                continue;
            }
        }

        // Reached when there are no hits or the nearest is outside the window. Hits therefore take
        // precedence over bleed, and a trigger on the bleed is still a stray.
        check.strayTriggers.push_back (trigger);
        if (! track.bleed.empty())
        {
            const auto b = nearest (track.bleed.size(), trigger.start, expectedBleed);
            // Bleed is expected at its onset, not at a loudest sample. The flag lists each bleed
            // hit once, however many strays fall near it.
            if (std::abs (trigger.start - expectedBleed (b)) <= searchWindow && ! bleedFired[b])
            {
                bleedFired[b] = true;
                check.bleedThatFired.push_back (track.bleed[b]);
            }
        }
    }
    return check;
}
} // namespace drumvex3::signals
