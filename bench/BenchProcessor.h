#pragma once

#include "engine/sound/SamplePoolManager.h"
#include "engine/generator/SoundGroup.h"
#include "processor/Drumvex3AudioProcessor.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "support/TemporaryHome.h"

#include "SyntheticDrumTrack.h"
#include "support/SampleLayers.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>

/** What the processor benchmarks share: JUCE's message thread, a throw-away
    home folder for the data folder every instance writes its Init preset
    into, the 60 s kick track, and the settings a benchmark gives an instance.
    All on the benchmark's (message) thread. */
namespace bench_processor
{
inline constexpr double rate = 48000.0;

/** Starts JUCE's message thread on the calling thread and points HOME at a
    new empty folder, once per process; both last until exit. */
inline void initialiseOnce()
{
    // Never shut down: JUCE's shutdown walks its list of objects to delete,
    // a function-local static made after this one and so destroyed before it
    // at exit. The process ends right after the benchmarks anyway.
    [[maybe_unused]] static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static drumvex3::test::TemporaryHome home;
}

/** The 60 s mono kick track at 48 kHz (kick hits, snare bleed, noise floor). */
inline const drumvex3::signals::DrumTrack& kickTrack()
{
    static const auto track = []
    {
        drumvex3::signals::DrumTrackSettings settings;
        settings.sampleRate = rate;
        settings.seconds = 60.0;
        return drumvex3::signals::makeDrumTrack (settings);
    }();
    return track;
}

/** A new instance with a mono input and a stereo output, as a host builds it. */
inline std::unique_ptr<Drumvex3AudioProcessor> makeMonoToStereoProcessor()
{
    initialiseOnce();
    auto processor = std::make_unique<Drumvex3AudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor->setBusesLayout (layout))
        return nullptr;
    return processor;
}

/** Replaces the side-chain EQ's bands with four, as a kick channel uses
    them: high pass at 30 Hz, low pass at 2 kHz, a +6 dB peak at 60 Hz and a
    band stop on the snare's 190 Hz body. */
inline void setFourBandEq (Drumvex3AudioProcessor& processor)
{
    namespace ids = murl::ids;
    auto filters = processor.getEqTree().getChildWithName (ids::filters);
    filters.removeAllChildren (nullptr);

    struct Band { int type; double freq, gain, bw, poles; };
    for (const auto& b : { Band { 1, 30.0, 0.0, 1.0, 4.0 }, Band { 2, 2000.0, 0.0, 1.0, 4.0 },
                           Band { 3, 60.0, 6.0, 1.0, 2.0 }, Band { 4, 190.0, 0.0, 0.5, 2.0 } })
    {
        juce::ValueTree band (ids::filter);
        band.setProperty (ids::type, b.type, nullptr);
        band.setProperty (ids::enabled, true, nullptr);
        band.setProperty (ids::freq, b.freq, nullptr);
        band.setProperty (ids::gain, b.gain, nullptr);
        band.setProperty (ids::bw, b.bw, nullptr);
        band.setProperty (ids::q, 0.71, nullptr);
        band.setProperty (ids::poles, b.poles, nullptr);
        band.setProperty (ids::slope, 1.0, nullptr);
        filters.appendChild (band, nullptr);
    }
}

/** `seconds` of a stereo drum-like sample: a low sine under a slow decay that
    stays well above the denormal range, the channels slightly apart. */
inline juce::AudioBuffer<float> stereoSample (double seconds)
{
    const auto length = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / rate;
            audio.setSample (c, i, (float) (0.5 * std::exp (-t / (4.0 * seconds))
                                            * std::sin (2.0 * 3.141592653589793 * (60.0 + 3.0 * c) * t)));
        }
    return audio;
}

/** Appends a layer holding `audio` in the state (as a WAV image) to `parent`
    (a group, or the layer list when invalid). The pool loads it at the next
    rebuildSoundPool. */
inline void addSampleLayer (Drumvex3AudioProcessor& processor, const juce::AudioBuffer<float>& audio,
                            juce::ValueTree parent = {})
{
    const auto layer = drumvex3::test::storedSampleLayer (audio, rate, 32, "Bench");
    (parent.isValid() ? parent : processor.getRootGrandchild (murl::ids::sampler, murl::ids::slist)).appendChild (layer, nullptr);
}

/** Voices of the sound engine in use (playing, fading, or started by the
    current hit): the engine's voice count less its free ones. */
inline int voicesInUse (Drumvex3AudioProcessor& processor)
{
    auto& generator = processor.getGenerator();
    return murl::drumvexGenerator::numVoices - (int) generator.freeVoices.size();
}
} // namespace bench_processor
