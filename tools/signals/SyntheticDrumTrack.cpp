#include "SyntheticDrumTrack.h"

#include <cmath>
#include <random>

namespace drumvex3::signals
{
namespace
{
constexpr double twoPi = 6.283185307179586;

/** A kick from `onset` until 600 ms later or `end`, whichever comes first. */
void addKick (juce::AudioBuffer<float>& audio, double rate, std::int64_t onset, std::int64_t end, float level)
{
    const auto length = std::min<std::int64_t> ((std::int64_t) (0.6 * rate), std::min<std::int64_t> (end, audio.getNumSamples()) - onset);
    double phase = 0;
    for (std::int64_t i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        const auto frequency = 50.0 + 100.0 * std::exp (-t / 0.03);
        const auto envelope = std::exp (-t / 0.06);
        audio.addSample (0, (int) (onset + i), (float) (level * envelope * std::cos (phase)));
        phase += twoPi * frequency / rate;
    }
}

void addSnare (juce::AudioBuffer<float>& audio, double rate, std::int64_t onset, float level, std::mt19937& random)
{
    const auto length = std::min<std::int64_t> ((std::int64_t) (0.4 * rate), audio.getNumSamples() - onset);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // One-pole high pass at ~300 Hz and low pass at ~6 kHz shape the burst.
    const auto hp = (float) std::exp (-twoPi * 300.0 / rate), lp = (float) std::exp (-twoPi * 6000.0 / rate);
    float lastIn = 0, highPassed = 0, lowPassed = 0;
    for (std::int64_t i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        const auto in = noise (random);
        highPassed = hp * (highPassed + in - lastIn);
        lastIn = in;
        lowPassed = (1.0f - lp) * highPassed + lp * lowPassed;
        const auto body = 0.5 * std::sin (twoPi * 190.0 * t);
        const auto envelope = std::exp (-t / 0.07);
        audio.addSample (0, (int) (onset + i), (float) (level * envelope * (0.8 * lowPassed + body)));
    }
}
} // namespace

DrumTrack makeDrumTrack (const DrumTrackSettings& settings)
{
    DrumTrack track;
    track.sampleRate = settings.sampleRate;
    const auto length = (int) (settings.seconds * settings.sampleRate);
    track.audio.setSize (1, length);
    track.audio.clear();

    std::mt19937 random (settings.seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto seconds = [&] (double s) { return (std::int64_t) std::llround (s * settings.sampleRate); };

    // Target hits: a new beat every 300..600 ms, one in five followed by a fast repeat.
    for (auto onset = seconds (0.1); onset < length - seconds (0.7);)
    {
        const auto level = settings.quietestHit + (float) unit (random) * (settings.loudestHit - settings.quietestHit);
        track.hits.push_back ({ onset, level });
        if (unit (random) < 0.2)
        {
            const auto repeat = onset + seconds (settings.fastRepeatSeconds);
            track.hits.push_back ({ repeat, settings.quietestHit + (float) unit (random) * (settings.loudestHit - settings.quietestHit) });
        }
        onset += seconds (0.3 + 0.3 * unit (random));
    }

    // Bleed halfway between beats, where the kick has decayed.
    for (size_t i = 0; i + 1 < track.hits.size(); ++i)
    {
        const auto gap = track.hits[i + 1].onset - track.hits[i].onset;
        if (gap >= seconds (0.3))
            track.bleed.push_back ({ track.hits[i].onset + gap / 2, settings.bleedLevel });
    }

    // A new stroke restarts the drum: the earlier hit's ringing stops there,
    // so that every hit peaks at its onset with its level, also a fast repeat
    // that falls on the earlier hit's ringing in opposite phase.
    for (size_t i = 0; i < track.hits.size(); ++i)
    {
        const auto end = i + 1 < track.hits.size() ? track.hits[i + 1].onset : (std::int64_t) length;
        addKick (track.audio, settings.sampleRate, track.hits[i].onset, end, track.hits[i].level);
    }
    for (const auto& hit : track.bleed)
        addSnare (track.audio, settings.sampleRate, hit.onset, hit.level / 1.3f, random);

    std::uniform_real_distribution<float> noise (-settings.noiseFloor, settings.noiseFloor);
    for (int i = 0; i < length; ++i)
        track.audio.addSample (0, i, noise (random));
    return track;
}
} // namespace drumvex3::signals
