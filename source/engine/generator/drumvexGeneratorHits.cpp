// Hit handling of the generator: the poly limit, the level sources, the
// choice of the velocity groups and the first 50 ms of a hit.

#include "engine/generator/drumvexGenerator.h"

#include "engine/voice/RenderDispatcher.h"
#include "engine/voice/RenderMode.h"
#include "dsp/FastMath.h"
#include "state/SharedRandom.h"

#include <cmath>

namespace murl
{
namespace
{
// clamp to 0 ... 1, NaN counting as 0.
float clampUnit (float x) noexcept
{
    // NaN fails both comparisons and falls through to 0. This also lets groupPositionFor divide by
    // a crossfade of 0: a positive distance gives infinity and so 1, while 0 / 0 gives 0.
    if (x > 1.0f)
        return 1.0f;
    return x >= 0.0f ? x : 0.0f;
}

// Seconds after a hit during which its level may still choose the groups.
constexpr double hitWindowSeconds = 0.05;
// The poly setting from which on hits ring on in practice unlimited.
constexpr int polyUnlimitedFrom = drumvexGenerator::maxPoly, polyUnlimited = 48;
} // namespace

// Turns a level into the three level sources. Voices started later receive them from sourceValues;
// those already started in currentGroup get them pushed here.
void drumvexGenerator::setSourcesFromLevel (float levelDb) noexcept
{
    const auto d = std::min (thresholdMaxDb, levelDb);
    // The factor is 1/60, so c grows from 0 at the upper threshold to 1 at 60 dB below it, and
    // further beneath that. At 30 dB below with dynamics 0.5, the unscaled source is 0.5 and the
    // scaled one 0.75.
    const auto c = (d - thresholdMaxDb) * -0.016666668f;
    sourceValues[ModulationEngine::levelAbsoluteUnscaled] = 1.0f - c;
    sourceValues[ModulationEngine::levelAbsolute] = 1.0f - c * dynamics;

    auto g = (d - thresholdMinDb) / thresholdRangeDb;
    // Written as a negation so that NaN becomes 0 as well as negative values.
    if (! (g >= 0.0f))
        g = 0.0f;
    sourceValues[ModulationEngine::levelRelative] = 1.0f - (1.0f - g) * dynamics;

    if (currentGroup < numActiveGroups)
        for (auto* voice : groups.getUnchecked (currentGroup)->startedVoices)
            for (auto source : { ModulationEngine::levelAbsoluteUnscaled, ModulationEngine::levelAbsolute,
                                 ModulationEngine::levelRelative })
                voice->modulation.setSourceValue (source, sourceValues[source]);
}

// Maps a level to a position between groups: the whole part is the first group of the pair, the
// fraction is the share of the next one. A position of 1.25 means group 1 at 0.75 and group 2 at
// 0.25. Thresholds are expected to fall as the index rises.
float drumvexGenerator::groupPositionFor (float levelDb) const noexcept
{
    const auto d = std::min (thresholdMaxDb, levelDb);
    const auto n = numActiveGroups;
    if (n < 2)
        return 0.0f;

    const auto T = [this] (int k) { return groups.getUnchecked (k)->lowerThresholdDb; };

    // Takes the first group whose lower threshold lies under the level. The last group is the
    // fallback, so its own threshold is not read.
    int j = n - 1;
    for (int k = 0; k <= n - 2; ++k)
        if (d > T (k))
        {
            j = k;
            break;
        }

    float g, h;
    if (j == 0)
    {
        g = 0.0f;
        // At a threshold both neighbours weigh 0.5. With a maximum of 0 dB, T(0) = -20 and
        // crossfade 1, a level of -10 gives h = 0.75 and position 0.25; a smaller crossfade
        // narrows the blend around the threshold.
        h = 0.5f + 0.5f * clampUnit ((d - T (0)) / ((thresholdMaxDb - T (0)) * crossfade));
    }
    else if (j == n - 1)
    {
        g = (float) (n - 2);
        h = 0.5f - 0.5f * clampUnit ((T (n - 2) - d) / ((T (n - 2) - thresholdMinDb) * crossfade));
    }
    else
    {
        // An inner group blends with its louder neighbour above the midpoint and with its quieter
        // one below. For thresholds -20 and -40 and crossfade 1, -25 dB gives position 0.75, -30
        // gives 1 and -35 gives 1.25, so the two halves meet without a jump.
        const auto mid = (T (j - 1) + T (j)) * 0.5f;
        if (d > mid)
        {
            g = (float) (j - 1);
            h = 0.5f - 0.5f * clampUnit ((T (j - 1) - d) / ((T (j - 1) - mid) * crossfade));
        }
        else
        {
            g = (float) j;
            h = 0.5f + 0.5f * clampUnit ((d - T (j)) / ((mid - T (j)) * crossfade));
        }
    }

    if (h == 0.0f)
    {
        g += 1.0f;
        h = 1.0f;
    }
    return g + 1.0f - h;
}

// Puts ramp and group position straight on the hit's level, without a glide. Call it before
// starting the hit's voices, which need the sources, currentGroup and groupShare set here.
void drumvexGenerator::startLevelModulation (float level) noexcept
{
    rampRemaining = 0.0f;
    rampLevel = peakLevel = lastLevel = level;

    const auto levelDb = fastGainToDb (level);
    setSourcesFromLevel (levelDb);

    groupTarget = groupPosition = groupPositionFor (levelDb);
    currentGroup = (int) std::floor (groupPosition);
    groupShare = 1.0f - (groupPosition - std::floor (groupPosition));
}

// One step per sample inside the hit window. A new peak starts a ramp over rampLength samples,
// which renderHitWindow advances after each rendered sample; the group position follows its target
// by at most groupGlide per call and stops on it.
void drumvexGenerator::updateLevelModulation (float level) noexcept
{
    if (level > peakLevel)
    {
        peakLevel = level;
        rampRemaining = rampLength;
        rampStep = (level - rampLevel) / rampLength;
    }

    // The decibel conversion and the group search run only when the ramp has moved.
    if (rampLevel != lastLevel)
    {
        lastLevel = rampLevel;
        const auto levelDb = fastGainToDb (rampLevel);
        setSourcesFromLevel (levelDb);
        groupTarget = groupPositionFor (levelDb);
    }

    if (groupPosition < groupTarget)
        groupPosition = std::min (groupPosition + groupGlide, groupTarget);
    else if (groupPosition > groupTarget)
        groupPosition = std::max (groupPosition - groupGlide, groupTarget);

    currentGroup = (int) std::floor (groupPosition);
    groupShare = 1.0f - (groupPosition - std::floor (groupPosition));
}

void drumvexGenerator::startGroupVoices (int index, double startOffset, int hitIndex, float share,
                                         double eventTime) noexcept
{
    if (auto* g = group (index))
        g->startVoices (freeVoices, startOffset, sampleRate, startDelayBase, hitIndex, poly == 0, tuningRatio, share,
                        eventTime, inputChannels, sourceValues);
}

// The previous hit is finished first: its playback is logged and its voices move to activeVoices
// while currentGroup and groupShare still describe it. While suspended only hitLevel is updated.
void drumvexGenerator::startHit (const TriggerEvent& onset, double time) noexcept
{
    hitLevel = onset.value;
    if (suspended.load (std::memory_order_acquire))
        return;

    ++hitCount;
    lastHitTime = time;
    logPendingPlayback (time);

    const auto limit = poly >= polyUnlimitedFrom ? polyUnlimited : poly;
    takeStarted (currentGroup, activeVoices);
    takeStarted (currentGroup + 1, activeVoices);

    for (auto* voice : activeVoices)
    {
        if (limit <= 0)
            releaseVoice (*voice);
        else if (voice->startHitIndex <= hitCount - limit && voice->killFadeGain == 0.0)
            voice->killFadeGain = 1.0;
    }

    currentGroup = 0;
    playbackPending = true;
    startLevelModulation (hitLevel);
    // Drawn once before the voices start, so both groups of the hit share the same random value.
    sourceValues[ModulationEngine::randomPerEvent] = sharedRandom.nextFloat();
    timeSinceHit = 0.0;

    startGroupVoices (currentGroup, 0.0, hitCount, groupShare, time);
    if (groupShare < 1.0f)
        startGroupVoices (currentGroup + 1, 0.0, hitCount, 1.0f - groupShare, time);
}

// Moves the current hit's voices into activeVoices first, so the loop releases them along with
// those of earlier hits.
void drumvexGenerator::releaseHit (double time) noexcept
{
    logPendingPlayback (time);
    takeStarted (currentGroup, activeVoices);
    takeStarted (currentGroup + 1, activeVoices);

    for (auto* voice : activeVoices)
        releaseVoice (*voice);
}

void drumvexGenerator::releaseVoice (GeneratorVoice& voice) noexcept
{
    // Without a volume envelope there is no release stage to enter, so such a voice ends by the
    // kill fade.
    if ((voice.renderMode & RenderMode::noVolumeEnvelope) != 0)
    {
        if (voice.killFadeGain == 0.0)
            voice.killFadeGain = 1.0;
    }
    else
        voice.volEnv.release();
}

// A hit is reported once: by the window's close, a release or the next hit, whichever comes first.
// When the heavier group is not an active one, the flag stays set.
void drumvexGenerator::logPendingPlayback (double time) noexcept
{
    const auto dominant = groupShare < 0.5f ? currentGroup + 1 : currentGroup;
    if (dominant >= numActiveGroups || ! playbackPending)
        return;

    playbackPending = false;
    if (auto* g = group (currentGroup))
        g->reportPlaybackAndAdvance (&playbackEvents, time, groupShare);
    if (auto* g = group (currentGroup + 1))
        g->reportPlaybackAndAdvance (&playbackEvents, time, 1.0f - groupShare);
}

void drumvexGenerator::setGroupWeights (int index, float share) noexcept
{
    if (auto* g = group (index))
        for (auto* voice : g->startedVoices)
        {
            voice->layerWeight = share;
            // The render kernel multiplies by voiceGain, so the weights must be set before the
            // span is rendered.
            voice->voiceGain = voice->gain * share;
        }
}

void drumvexGenerator::renderGroupSpan (int index, int blockOffset, int numSamples, double time) noexcept
{
    if (auto* g = group (index))
        renderVoices (g->startedVoices, freeVoices, blockOffset, numSamples, time, renderContext);
}

void drumvexGenerator::renderHitWindow (int numSamples, double time) noexcept
{
    // Samples left in the window, 2400 at 48000 Hz right at the hit. Once negative, the window is
    // over and only the bookkeeping at the end runs.
    const auto remain = (int) ((lastHitTime + hitWindowSeconds - time) * sampleRate);
    int rendered = 0;

    if (remain >= 0)
    {
        const auto m = std::min (remain, numSamples);

        // With no ramp running and no new level, the shares hold for the span and each group
        // renders in one call. Otherwise the share or the group may change at any sample, so the
        // other branch renders one at a time.
        if (m > 0 && rampRemaining <= 0.0f && hitLevel == rampLevel)
        {
            setGroupWeights (currentGroup, groupShare);
            renderGroupSpan (currentGroup, 0, m, time);
            if (groupShare < 1.0f)
            {
                setGroupWeights (currentGroup + 1, 1.0f - groupShare);
                renderGroupSpan (currentGroup + 1, 0, m, time);
            }
            timeSinceHit += m * inverseSampleRate;
            rendered = m;
        }
        else if (m > 0)
        {
            for (int i = 0; i < m; ++i)
            {
                const auto old = currentGroup;
                updateLevelModulation (hitLevel);

                if (currentGroup != old)
                    moveHitToGroups (old);

                const auto sampleTime = time + i * inverseSampleRate;
                setGroupWeights (currentGroup, groupShare);
                renderGroupSpan (currentGroup, i, 1, sampleTime);
                if (groupShare < 1.0f)
                {
                    setGroupWeights (currentGroup + 1, 1.0f - groupShare);
                    renderGroupSpan (currentGroup + 1, i, 1, sampleTime);
                }

                timeSinceHit += inverseSampleRate;
                if (rampRemaining > 0.0f)
                {
                    rampRemaining -= 1.0f;
                    // Counting back from the peak makes the ramp land exactly on peakLevel at 0
                    // remaining, which the equality test above depends on.
                    rampLevel = peakLevel - rampRemaining * rampStep;
                }
            }
            rendered = m;
        }

        // The window ends within this block or at its end; closeHitWindow renders what follows.
        if (m == remain)
            closeHitWindow (m, numSamples, time + m * inverseSampleRate);
    }

    if (rendered < numSamples)
    {
        // Advances clock and ramp for samples not counted above, including those closeHitWindow
        // rendered: with 200 of 512 in the window, the other 312 are added here.
        timeSinceHit += (numSamples - rendered) * inverseSampleRate;
        rampRemaining = std::max (0.0f, rampRemaining - (float) (numSamples - rendered));
        rampLevel = peakLevel - rampRemaining * rampStep;
    }
}

void drumvexGenerator::moveHitToGroups (int old) noexcept
{
    int hitIndex = -1;
    double eventTime = 0.0, inputEnd = 0.0;
    // Read before any group is emptied, as the old group's voices may be among those returned
    // below.
    if (auto* g = group (old); g != nullptr && ! g->startedVoices.empty())
    {
        const auto* first = g->startedVoices.front();
        hitIndex = first->startHitIndex;
        eventTime = first->eventTime;
        inputEnd = first->inputEndTime;
    }

    for (int k = 0; k < currentGroup; ++k)
        returnGroupToFree (k);

    const auto start = [&] (int index, float share)
    {
        auto* g = group (index);
        if (g == nullptr || ! g->startedVoices.empty())
            return;

        // Starting at timeSinceHit makes the late voices join at the hit's present point instead
        // of its beginning. A group that already has voices keeps them: going from group 1 to 0
        // starts group 0 and leaves group 1 playing.
        startGroupVoices (index, timeSinceHit, hitIndex, share, eventTime);
        for (auto* voice : g->startedVoices)
            if (voice->inputEndTime == 0.0)
                voice->inputEndTime = inputEnd;
    };
    start (currentGroup, groupShare);
    start (currentGroup + 1, 1.0f - groupShare);

    for (int k = currentGroup + 2; k < numActiveGroups; ++k)
        returnGroupToFree (k);
}

// Fixes the group choice: the hit's voices get their final weights, render the rest of the block
// as one list and then join activeVoices.
void drumvexGenerator::closeHitWindow (int offset, int numSamples, double time) noexcept
{
    logPendingPlayback (time);
    playbackPending = false;

    windowScratch.clear();
    int k = 0;
    if (auto* g = group (currentGroup))
    {
        // Voices of currentGroup come first in the list, so k separates those that get groupShare
        // from those that get the remainder.
        k = (int) g->startedVoices.size();
        g->takeStartedVoices (windowScratch);
    }
    takeStarted (currentGroup + 1, windowScratch);

    for (size_t i = 0; i < windowScratch.size(); ++i)
    {
        auto* voice = windowScratch[i];
        voice->layerWeight = (int) i < k ? groupShare : 1.0f - groupShare;
        voice->voiceGain = voice->gain * voice->layerWeight;
    }

    if (numSamples > offset)
        renderVoices (windowScratch, freeVoices, offset, numSamples - offset, time, renderContext);

    for (auto* voice : windowScratch)
        activeVoices.push_back (voice);
    windowScratch.clear();
}
} // namespace murl
