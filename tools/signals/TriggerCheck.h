#pragma once

#include "SyntheticDrumTrack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace drumvex3::signals
{
/** One trigger seen in a rendered output: a burst of non-zero samples. */
struct FoundTrigger
{
    std::int64_t start = 0; ///< first non-zero sample of the burst
    float level = 0;        ///< largest magnitude in the burst, over all channels
};

/** The triggers in an output rendered with one layer holding a short click
    and the dry signal off, where every non-zero sample belongs to a trigger:
    bursts of non-zero samples separated by at least `minimumGap` samples of
    exact silence. */
std::vector<FoundTrigger> findTriggers (const juce::AudioBuffer<float>& output, int minimumGap);

/** Spearman's rank correlation of two equally long lists (tied values share
    their mean rank); 0 for fewer than two values. */
double rankCorrelation (const std::vector<float>& a, const std::vector<float>& b);

/** How the triggers of a render compare with a track's known hits. */
struct TriggerCheck
{
    /** A hit and the triggers that fell near it. */
    struct Match
    {
        DrumHit hit;
        std::int64_t peak = 0;        ///< the hit's loudest sample within the look-ahead
        int triggers = 0;             ///< triggers within the search window
        std::int64_t timingError = 0; ///< first trigger − (peak + offset), samples
        float triggerLevel = 0;       ///< the first trigger's level
    };

    std::vector<Match> hits;                  ///< one per hit of the track, in order
    std::vector<FoundTrigger> strayTriggers;  ///< triggers near no hit
    std::vector<DrumHit> bleedThatFired;      ///< bleed hits with a stray trigger near them

    std::vector<size_t> missed() const;       ///< hits without a trigger
    std::vector<size_t> doubled() const;      ///< hits with more than one trigger
    /** Hits whose first trigger is more than `tolerance` samples off. */
    std::vector<size_t> mistimed (std::int64_t tolerance) const;
    /** The largest timing error of the hits that fired (0 when none did). */
    std::int64_t worstTimingError() const;
    /** Rank correlation of the levels of the hits that fired and their first triggers'. */
    double levelRankCorrelation() const;
    /** True when every hit fired exactly once within `tolerance` and nothing else fired. */
    bool everyHitOnceAndNothingElse (std::int64_t tolerance) const;
    /** A few lines for a person: counts, the first problems, timing and levels. */
    juce::String describe (std::int64_t tolerance) const;
};

/** The sample where `hit` is loudest within `lookAhead` samples from its
    onset (the onset itself for 0 or 1): where a trigger that waits that long
    for the hit's loudest peak places it. The noise and bleed on a hit's flat
    top can move it a few samples past the onset. */
std::int64_t loudestSample (const DrumTrack& track, const DrumHit& hit, int lookAhead);

/** Compares `triggers` with the hits and bleed of `track`: each hit is
    expected at its loudest sample within `lookAhead` + `offset`; a trigger
    belongs to the hit expected nearest, when within `searchWindow` samples;
    otherwise it is stray, and it fired on the bleed when it lies within
    `searchWindow` of a bleed hit's onset + `offset`. */
TriggerCheck checkTriggers (const DrumTrack& track, const std::vector<FoundTrigger>& triggers, std::int64_t offset,
                            int lookAhead, std::int64_t searchWindow);
} // namespace drumvex3::signals
