#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <utility>
#include <vector>

namespace drumvex3::test
{
/** The detector set as an engineer would for the synthetic drum track (state
    property paths and values), with the dry signal off:

    - threshold -14 dB: above the bleed with what is left of the kick's
      ringing under it (below -18 dB) and below the quietest hit (-10.5 dB);
    - hysteresis 3 dB: a hit ends once the level falls below -17 dB, still
      above the bleed, so the next hit can open a new one;
    - hold 10 ms: one period of the rectified 50 Hz end of the kick, so the
      held level follows the decay with little ripple, and far below the
      60 ms of the fast repeats;
    - retrigger level 2 dB: a fast repeat lands on the earlier hit's decay,
      which the 10 ms hold keeps at about 43 % of the earlier level; a
      repeat not much quieter than the hit before rises more than 2 dB above
      it, while the held level's ripple on this track stays below 2 dB. A
      repeat much quieter than the hit before does not rise above its decay
      at all and cannot retrigger (see repeatCanRetrigger). The defaults
      (retrigger off, threshold -40 dB) keep a hit open through the bleed
      into the next one and let a repeat only raise the open hit's peak. */
inline std::vector<std::pair<juce::String, juce::String>> drumTrackDetectorSettings()
{
    return { { "trig/params/thresholdmin", "-14" },
             { "trig/params/hysteresis", "3" },
             { "trig/params/holdtime", "10" },
             { "trig/params/retriglev", "2" },
             { "trig/params/triggeralgorithm", "0" },
             { "trig/params/transientdetection", "0" },
             { "params/leveldry", "-80" } };
}
/** Whether a hit that follows another by `gapSeconds` rises by the
    retrigger level above the earlier hit's decay (60 ms time constant) as
    the 10 ms hold keeps it, so that the settings above can retrigger on it. */
inline bool repeatCanRetrigger (float earlierLevel, float level, double gapSeconds)
{
    const auto heldDecay = earlierLevel * std::exp (-(gapSeconds - 0.010) / 0.060);
    return level > heldDecay * juce::Decibels::decibelsToGain (2.0);
}
} // namespace drumvex3::test
