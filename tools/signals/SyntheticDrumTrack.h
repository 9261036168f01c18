#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace drumvex3::signals
{
/** One hit placed in a synthetic track. */
struct DrumHit
{
    std::int64_t onset = 0; ///< first sample of the hit, which is also its peak
    float level = 0;        ///< peak amplitude
};

/** A mono drum track with known answers: the target drum's hits, which a
    trigger should fire on exactly once each, and the other drum's bleed, on
    which it should stay silent. */
struct DrumTrack
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 48000.0;
    std::vector<DrumHit> hits;  ///< the target drum (kick-like), ordered by onset
    std::vector<DrumHit> bleed; ///< the other drum (snare-like), ordered by onset
};

/** What to put into a track. */
struct DrumTrackSettings
{
    double sampleRate = 48000.0;
    double seconds = 10.0;
    std::uint32_t seed = 1;
    float quietestHit = 0.2f, loudestHit = 0.95f; ///< peak levels of the target hits
    float bleedLevel = 0.04f;                     ///< peak level of the other drum
    float noiseFloor = 0.001f;                    ///< peak level of the steady noise
    double fastRepeatSeconds = 0.060;             ///< gap of the fast double hits
};

/** Builds a kick-like target (a sine gliding from 150 Hz down to 50 Hz under
    a 60 ms decay, starting at its peak; the next hit cuts its ringing) every
    300 to 600 ms with a fast repeat now and then, snare-like bleed (a
    band-limited noise burst with a 190 Hz body, 70 ms decay) between them,
    and a steady noise floor.
    Deterministic for a seed. */
DrumTrack makeDrumTrack (const DrumTrackSettings& settings);
} // namespace drumvex3::signals
