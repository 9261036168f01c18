/*
 * Prepares a voice to play a note of a sample, synth or live-input sound. startNote() takes
 * references to the sound and its current audio, starts the three envelopes from the published
 * shape and routes the modulation. From the destination values it then sets filters, playback
 * rate, position and delay, and ends by composing the render mode from these choices. The steps
 * build on each other, so their order matters. Sounds and audio the voice lets go of pass through
 * retire(), which leaves the release to the sound pool whenever it can.
 */
#include "engine/voice/GeneratorVoice.h"

#include "engine/kernels/synth/NoiseSources.h"
#include "engine/voice/RenderMode.h"
#include "engine/sound/SamplePoolManager.h"
#include "engine/voice/VoiceFilterStage.h"
#include "state/SharedRandom.h"

#include <cmath>

namespace murl
{
namespace
{
    constexpr double fallbackSampleRate = 44100.0;

    // A NaN rate fails the comparison too and gets the fallback.
    double usableRate (double rate) noexcept { return rate > 0.0 ? rate : fallbackSampleRate; }

    /** Designs a filter for the parameters just written and clears its state,
        leaving no update pending. */
    void applyFilterParameters (Filter& filter) noexcept
    {
        filter.dirty = false;
        filter.updateCoefficients();
        filter.reset();
    }

    /** Changes a filter's rate the way a host rate change does: coefficients
        recomputed, state cleared. Nothing when the rate is already in use. */
    void setFilterRate (Filter& filter, double rate) noexcept
    {
        if (filter.sampleRate == rate)
            return;

        filter.setSampleRate (rate);
        applyFilterParameters (filter);
    }

    /** Oscillator waveform code and start phase by the synth's oscillator type:
        sine, triangle and square start at their positive peak. */
    void setOscillatorShape (PolyBLEP& oscillator, int oscillatorType) noexcept
    {
        switch (oscillatorType)
        {
            case 0: oscillator.waveform = 0; oscillator.phase = 0.25; break;
            case 1: oscillator.waveform = 2; oscillator.phase = 0.25; break;
            case 2: oscillator.waveform = 6; oscillator.phase = 0.0; break;
            case 3: oscillator.waveform = 3; oscillator.phase = 0.25; break;
            // The noise types 4 to 6 land here, along with any unknown value.
            default: oscillator.waveform = 0; oscillator.phase = 0.0; break;
        }
    }

    /** True when a route of `list` feeds an envelope stage's speed or level
        (the stage types begin at the volume envelope's speeds). */
    bool feedsEnvelopeStages (const ModulationRouteList& list) noexcept
    {
        for (const auto* route : list.routes)
            if (route->destination->type >= ModulationEngine::volumeSpeed)
                return true;
        return false;
    }
} // namespace

//==============================================================================
GeneratorVoice::GeneratorVoice (NoteFilterSet::Kinds filterKinds) : noteFilters (filterKinds)
{
    for (auto* destination : { &volumeDest, &pitchDest, &cutoffDest, &filterGainDest, &bandwidthDest, &panDest })
        modulation.addDestination (destination);

    for (auto* runner : { &volEnv, &filterEnv, &modEnv })
        runner->registerDestinations (modulation);

    // The source lists collect the routes fed by these two envelopes; startNote() later checks
    // whether they are empty to choose the render mode.
    modEnvRoutes.source = ModulationEngine::modulationEnvelope;
    filterEnvRoutes.source = ModulationEngine::filterEnvelope;
    modulation.addSourceList (&modEnvRoutes);
    modulation.addSourceList (&filterEnvRoutes);

    noiseHighpass.setNumChannels (1);
}

GeneratorVoice::~GeneratorVoice() = default;

//==============================================================================
void GeneratorVoice::prepare (double noteSampleRate)
{
    noteFilters.prepare (noteSampleRate);
}

void GeneratorVoice::makeRoom (int numStages, int numRoutes)
{
    for (auto* runner : { &volEnv, &modEnv, &filterEnv })
        runner->makeRoom (numStages);

    // Must match the constructor: six destinations added directly, plus those that each of the
    // three envelope runners registers for its stages.
    constexpr int fixedDestinations = 6, envelopes = 3;
    modulation.makeRoom (numRoutes, fixedDestinations + envelopes * EnvelopeRunner::destinationsFor (numStages));
}

void GeneratorVoice::collectGarbage()
{
    for (auto* runner : { &volEnv, &modEnv, &filterEnv })
        runner->collectGarbage();
    modulation.collectGarbage();
    noteFilters.collectGarbage();
}

//==============================================================================
template <typename T>
void GeneratorVoice::retire (juce::ReferenceCountedObjectPtr<T>& object) noexcept
{
    if (object == nullptr)
        return;

    if (soundPool == nullptr)
    {
        // Without a pool the reference is simply dropped, which deletes the object here if it was
        // the last one.
        object = nullptr;
        return;
    }

    // Objects held back earlier go first, which also frees slots for this one. The first refusal
    // ends the loop, since the queue has no room for the others either.
    for (auto& held : heldBack)
        if (held != nullptr && ! soundPool->retire (held))
            break;

    if (soundPool->retire (object))
        return;

    for (auto& held : heldBack)
    {
        if (held == nullptr)
        {
            // The slot takes its reference before the caller's is dropped, so the count cannot
            // reach zero in between.
            held = object.get();
            object = nullptr; // the slot keeps a reference: never the last
            return;
        }
    }

    // Queue and slots full: nothing is left but to release it here.
    jassertfalse;
    object = nullptr;
}

void GeneratorVoice::releaseSound() noexcept
{
    retire (sampleAudio);
    retire (sound);
    // The typed pointers refer to the same object as `sound`, so they are cleared along with it.
    sample = nullptr;
    synth = nullptr;
    input = nullptr;
}

void GeneratorVoice::setSound (TriggerSound* newSound) noexcept
{
    // When the voice replays the same sound, its reference stays. The audio is still fetched again
    // below, because setAudio() may have published a newer snapshot since the last note.
    if (newSound != sound.get())
    {
        TriggerSound::Ptr previous (newSound);
        // After the swap `previous` holds the old sound, so that is the one retired.
        std::swap (previous, sound);
        retire (previous);
    }

    // At most the casts that fit the sound's kind succeed; a null sound leaves all three pointers
    // null.
    sample = dynamic_cast<TriggerSample*> (newSound);
    synth = dynamic_cast<TriggerSynth*> (newSound);
    input = dynamic_cast<InputSound*> (newSound);

    auto audio = sample != nullptr ? sample->acquireSharedAudio() : TriggerSample::SampleAudio::Ptr();
    // If the snapshot is unchanged, the extra reference just taken is dropped at the end of the
    // scope. That is never the last one, as sampleAudio holds another.
    if (audio != sampleAudio)
    {
        std::swap (audio, sampleAudio);
        retire (audio);
    }
}

//==============================================================================
void GeneratorVoice::setUpNoiseHighpass (double noteSampleRate, double baseFrequency) noexcept
{
    noiseHighpass.setNumChannels (1);
    setFilterRate (noiseHighpass, usableRate (noteSampleRate));

    // The pitch destination is a factor here: 2.0 on a base of 440 Hz puts the cutoff at 880 Hz.
    noiseHighpass.frequency = (double) pitchDest.value * baseFrequency;
    noiseHighpass.gainDb = 0.0;
    noiseHighpass.q = NoiseHighpassRuns::q;
    noiseHighpass.bandwidth = 1.0;
    // Needed even if setFilterRate() has just designed the filter, because it did so with the
    // previous note's frequency.
    applyFilterParameters (noiseHighpass);
}

void GeneratorVoice::setUpNoteFilter (int filterType, double noteSampleRate) noexcept
{
    // The prepared filters keep their two channels; only the rate may change here.
    noteFilter = noteFilters.get (filterType);
    // No filter for this kind means the note plays unfiltered: startNote() passes the null on as
    // hasNoteFilter.
    if (noteFilter == nullptr)
        return;

    auto& filter = *noteFilter;
    setFilterRate (filter, usableRate (noteSampleRate));
    filter.setPoles (sound->filterPoles.load (std::memory_order_relaxed));

    // The cutoff destination counts octaves: with 1000 Hz set, +1 gives 2000 Hz and -1 gives 500
    // Hz.
    const auto frequency = std::exp2 (cutoffDest.value)
                         * (float) sound->filterFrequency.load (std::memory_order_relaxed);
    // Limits the cutoff to 1 ... 40000 Hz: 1000 Hz raised by 6 octaves is 64000 and becomes 40000.
    // The comparisons are ordered so that a NaN fails both and ends up at 1 Hz.
    filter.frequency = frequency > 40000.0f ? 40000.0 : (frequency >= 1.0f ? (double) frequency : 1.0);
    filter.gainDb = juce::jlimit (Filter::lowestGain, Filter::highestGain,
                                  sound->filterGain.load (std::memory_order_relaxed) + (double) filterGainDest.value);
    // The sum is limited, not its parts: 1.0 with a modulation of -2.0 gives 0.01.
    filter.bandwidth = juce::jlimit (0.01, 8.0,
                                     sound->filterBandwidth.load (std::memory_order_relaxed) + (double) bandwidthDest.value);
    filter.q = VoiceFilterStage::q;
    applyFilterParameters (filter);
}

//==============================================================================
std::int32_t GeneratorVoice::computeStartDelay (double transientMs, double noteSampleRate, int delaySamples,
                                                bool isLiveInput, bool divideBySpeed, float playbackSpeed) noexcept
{
    if (delaySamples < 1)
        return 0;

    // Starts the sound early enough for its transient, not its first sample, to fall delaySamples
    // from now. At 48000 Hz a transient at 10 ms is 480 samples in, so a delay of 1000 becomes
    // 520.
    auto offset = transientMs * 0.001 * noteSampleRate;
    if (isLiveInput && offset < 0.0)
        offset = 0.0;
    // At double speed the transient comes after half the time: 480 samples become 240, and the
    // delay of 1000 becomes 760.
    if (divideBySpeed)
        offset /= (double) playbackSpeed;

    // Compared before truncating, so that no value out of int range is converted.
    const auto delay = std::trunc ((double) delaySamples - offset);
    // A negative transient position lengthens the delay, by at most 0.1 s: with 1000 samples at
    // 48000 Hz the limit is 5800.
    const auto limit = delaySamples + (int) (0.1 * noteSampleRate + 0.5);

    if (delay > (double) limit)
        return limit;
    if (delay >= 0.0)
        return (std::int32_t) delay;
    // Reached when the transient lies further in than the delay allows (1000 - 1440), and also for
    // a NaN, which fails both comparisons. The note then starts at once.
    return 0;
}

//==============================================================================
void GeneratorVoice::startNote (TriggerSound* newSound, double startOffset, double noteSampleRate, int delaySamples,
                                int hitIndex, bool keepVolumeLoop, float tuningRatio, float noteLayerWeight,
                                double hitTime, int liveInputChannels, const float* sourceValues) noexcept
{
    jassert (newSound != nullptr);

    startHitIndex = hitIndex;
    eventTime = hitTime;
    layerWeight = noteLayerWeight;
    finished = false;

    // Comes before everything below that reads `sound`, `sample`, `synth`, `input` or sampleAudio.
    setSound (newSound);

    sampleRate = noteSampleRate;
    inverseSampleRate = 1.0 / noteSampleRate;
    oscillator.setSampleRate (noteSampleRate);
    // The per-sample factor whose repeated product falls from 1 to killFadeFloor over killFadeTime
    // seconds, whatever the sample rate.
    killFadeFactor = std::pow (killFadeFloor, 1.0 / (noteSampleRate * killFadeTime));

    // Envelope copies, positioned at the note's start; only sample voices run
    // envelopes on playback time.
    const auto& shape = *sound->acquireShape();
    const auto startTimeMs = startOffset * 1000.0;
    const auto isSample = sample != nullptr;
    // Only the volume envelope takes the caller's loop choice; the other two are given a fixed
    // true.
    volEnv.startNote (shape.volumeEnvelope, noteSampleRate, keepVolumeLoop, isSample, startTimeMs);
    filterEnv.startNote (shape.filterEnvelope, noteSampleRate, true, isSample, startTimeMs);
    modEnv.startNote (shape.modEnvelope, noteSampleRate, true, isSample, startTimeMs);

    ModulationEngine::NoteConfiguration routing;
    // The configuration borrows the rules and routes from the shape, for which no reference is
    // taken, so neither may be kept beyond this call.
    routing.rules = &shape.rules;
    routing.fixedRoutes = shape.fixedRoutes.data();
    routing.numFixedRoutes = (int) shape.fixedRoutes.size();
    routing.levelRoute = input != nullptr ? &input->levelRoute : nullptr;
    // Has to precede the filter set-up, the start position and the start delay, which all read
    // modulation destinations.
    modulation.routeNote (routing, sourceValues, sharedRandom, { &volEnv, &filterEnv, &modEnv });

    const auto oscillatorType = synth != nullptr ? synth->oscType.load (std::memory_order_relaxed) : 0;
    if (synth != nullptr)
    {
        setOscillatorShape (oscillator, oscillatorType);
        brownNoiseLevel = 0.0;
        setUpNoiseHighpass (noteSampleRate, synth->frequency.load (std::memory_order_relaxed));
    }

    // The kind is read before the filters are adopted: a kind is stored only
    // after the filters holding it were offered.
    const auto filterType = sound->filterType.load (std::memory_order_acquire);
    noteFilters.adoptOffered();
    setUpNoteFilter (filterType, noteSampleRate);

    // Gain and playback rate.
    const auto pitchRatio = sound->pitchRatio.load (std::memory_order_relaxed);
    gain = sound->gain.load (std::memory_order_relaxed);
    baseRate = tuningRatio * pitchRatio;
    TriggerSample::PlaybackRange range;

    if (isSample)
    {
        if (sample->phaseInverted.load (std::memory_order_relaxed) != 0)
            gain = -gain;

        const auto fileRate = sampleAudio != nullptr ? sampleAudio->fileSampleRate : noteSampleRate;
        // Converts from output samples to file samples: a 44100 Hz file in a 48000 Hz note
        // advances 0.91875 frames per sample at ratios of 1. Without audio the fallback rate above
        // makes this factor about 1.
        baseRate = (float) ((double) (float) fileRate * inverseSampleRate) * baseRate;

        // Read from the audio this voice holds, so the range fits it even if newer audio has been
        // published meanwhile. Without audio the range stays empty at 0.
        if (sampleAudio != nullptr)
            range = sample->getPlaybackRange (*sampleAudio);
    }

    voiceGain = gain * layerWeight;

    // Start position; a late start continues as if the note had begun at the hit.
    position = isSample ? (double) range.activeStart : sound->getStartPosition();
    if (startOffset != 0.0)
    {
        // Skips what would already have been played: 0.01 s late at 48000 Hz with a base rate of
        // 0.91875 and a pitch factor of 1 moves 441 file frames ahead.
        position += ((double) pitchDest.value * startOffset) * (noteSampleRate * (double) baseRate);
        eventTime -= startOffset;
    }

    killFadeGain = 0.0;
    controlCounter = 1; // the first filter snapshot at the 32nd sample: the filter is set already

    // Evaluated only after volEnv.startNote(), as it depends on the envelope copied for this note.
    const auto divideBySpeed = volEnv.env.followsPlaybackTime || (isSample && volEnv.env.getNumStages() <= 1);
    // The speed passed leaves out the file-to-note rate ratio, because the transient position is
    // in milliseconds and so independent of the file's rate.
    startDelay = computeStartDelay (sound->transientPosition.load (std::memory_order_relaxed), noteSampleRate,
                                    delaySamples, input != nullptr, divideBySpeed,
                                    pitchDest.value * pitchRatio * tuningRatio);

    if (input != nullptr)
        input->stereo.store (liveInputChannels == 2, std::memory_order_relaxed);

    inputEndTime = 0.0;

    RenderMode::Setup setup;
    // A sound that is neither sample nor live input counts as a synth. It has no sampleAudio,
    // since setSound() clears that for other kinds, so twoChannels is false for it.
    setup.kind = isSample ? RenderMode::SourceKind::sample
                          : (input != nullptr ? RenderMode::SourceKind::liveInput : RenderMode::SourceKind::synth);
    // A sample's channel count is that of the audio this note plays.
    setup.twoChannels = input != nullptr ? liveInputChannels == 2
                                         : (sampleAudio != nullptr && sampleAudio->audio.getNumChannels() > 1);
    setup.oscillatorType = oscillatorType;
    setup.volumeEnvelope = &volEnv.env;
    setup.modulationEnvelope = &modEnv.env;
    setup.filterEnvelope = &filterEnv.env;
    setup.modulationRouted = ! modEnvRoutes.routes.empty();
    setup.filterRouted = ! filterEnvRoutes.routes.empty();
    setup.hasNoteFilter = noteFilter != nullptr;
    renderMode = RenderMode::compose (setup);
    // An envelope routed to a stage's speed or level makes that stage depend on its running value,
    // so stepping ahead is allowed only when neither envelope does this.
    envelopesStepAhead = ! feedsEnvelopeStages (modEnvRoutes) && ! feedsEnvelopeStages (filterEnvRoutes);
}
} // namespace murl
