#pragma once

#include "dsp/filters/FastHighpassFilter.h"
#include "engine/modulation/EnvelopeRunner.h"
#include "engine/sound/InputSound.h"
#include "engine/modulation/ModulationEngine.h"
#include "engine/voice/NoteFilterSet.h"
#include "engine/kernels/synth/PinkNoise.h"
#include "engine/kernels/synth/PolyBLEP.h"
#include "engine/sound/TriggerSample.h"
#include "engine/sound/TriggerSynth.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class SamplePoolManager;

namespace murl
{
class VoiceRenderContext;

/** One voice of the generator's pool: everything one playing note of one
    layer needs.

    A sound group (or the generator, for a layer preview) takes a free voice
    and calls startNote() with the sound and the hit's context. Note start
    copies the sound's three envelopes into the runners, routes the note's
    modulation, sets up the per-note filter, the oscillator and the noise high
    pass, computes gain, playback rate, start position and start delay, and
    last composes the render-mode word that selects the voice's kernel. The
    kernels (render<Mode>) then read and advance the public fields below.

    Real time: note start runs on the audio thread and neither allocates nor
    frees. The room it needs is made in advance on the message thread:
    provideFilters() offers per-note filters of the kinds the sounds use
    (prepare() sizes the comb for the rate), and makeRoom() grows the envelope
    copies, stage destinations and routes for the largest sound published. A
    sound (or sample audio) the voice stops holding is let go through the
    sound pool (its retire queue takes a last reference), never destroyed here.

    Threads: construction, prepare(), makeRoom(), provideFilters() and
    collectGarbage() on the message thread while the voice is not rendered
    concurrently with construction; everything else on the audio thread only.
*/
class GeneratorVoice
{
public:
    /** Runs one of the voice's three envelopes. */
    using EnvelopeRunner = murl::EnvelopeRunner;

    /** Allocates everything the voice will use, with per-note filters of
        `filterKinds` (see the field comments for the values after
        construction). A voice on its own is ready for every filter kind; the
        generator, which knows its sounds, provides the kinds they use. */
    explicit GeneratorVoice (NoteFilterSet::Kinds filterKinds = NoteFilterSet::allKinds);
    virtual ~GeneratorVoice();

    //==============================================================================
    /** Message thread: the pool that takes the references the voice drops.
        Without one (tests), dropped references are released in place. */
    void setSoundPool (SamplePoolManager* pool) noexcept { soundPool = pool; }

    /** Message thread, while the voice is not rendered: readies the per-note
        filters for notes at `sampleRate` (sizes the comb's delay line). */
    void prepare (double sampleRate);

    /** Message thread: makes sure later note starts can copy envelopes of up to
        `numStages` stages with their destinations, and route up to `numRoutes`
        routes (ModulationEngine::routesNeeded), without allocating (capacities
        only grow). The generator calls it for the largest sound published. */
    void makeRoom (int numStages, int numRoutes);

    /** Message thread: offers per-note filters of exactly `kinds` (grown or
        shrunk), which the voice takes at its next note start. A sound may
        switch to a kind only after it was provided. */
    void provideFilters (NoteFilterSet::Kinds kinds) { noteFilters.provide (kinds); }

    /** Message thread: the filter kinds provided last. */
    NoteFilterSet::Kinds getProvidedFilters() const noexcept { return noteFilters.getProvidedKinds(); }

    /** Message thread: frees storage the audio thread replaced in the hand-overs
        of makeRoom() and provideFilters(). */
    void collectGarbage();

    //==============================================================================
    /** Audio thread: starts a note of `sound` (not null).

        @param startOffset       seconds since the hit (0 at the hit and for previews)
        @param noteSampleRate    the generator's output rate, Hz
        @param delaySamples      the generator's transient-matching latency, samples
        @param hitIndex          the generator's hit count, or -1 for a layer preview
        @param keepVolumeLoop    keep the volume envelope's loop (polyphony "poly" 0)
        @param tuningRatio       2^(instance pitch / 12)
        @param noteLayerWeight   cross-fade share of the layer's group (1 for a preview)
        @param hitTime           the hit's stream time, seconds
        @param liveInputChannels channels of the live input (1 or 2)
        @param sourceValues      the generator's table of ModulationEngine::numSources values */
    void startNote (TriggerSound* sound, double startOffset, double noteSampleRate, int delaySamples, int hitIndex,
                    bool keepVolumeLoop, float tuningRatio, float noteLayerWeight, double hitTime,
                    int liveInputChannels, const float* sourceValues) noexcept;

    /** Audio thread: drops the voice's sound and sample audio (handing them to
        the sound pool's retire queue) and clears the views. The dispatcher
        calls it for a voice that finished, the generator for a voice it
        returns to the pool unrendered. */
    void releaseSound() noexcept;

    /** The start delay of a note in samples: delaySamples minus the sound's
        transient position (divided by the playback speed when `divideBySpeed`),
        not below 0 and not above delaySamples + 0.1 s; 0 when delaySamples < 1.
        A live input's transient is never earlier than 0. */
    static std::int32_t computeStartDelay (double transientMs, double noteSampleRate, int delaySamples,
                                           bool isLiveInput, bool divideBySpeed, float playbackSpeed) noexcept;

    //==============================================================================
    /** The render kernel of render-mode word Mode for sample, oscillator and
        noise words: renders the next numSamples samples into the workspace's
        voiceLeft / voiceRight and advances the voice. */
    template <std::int32_t Mode>
    void render (int numSamples, VoiceRenderContext& context) noexcept;

    /** The live-input kernels; streamTime is the span's first sample in seconds. */
    template <std::int32_t Mode>
    void render (int numSamples, VoiceRenderContext& context, double streamTime) noexcept;

    //==============================================================================
    /** Seconds: length of the kill fade. */
    double killFadeTime = 0.03;
    /** Kill-fade gain (-80 dB) below which the voice is finished. */
    double killFadeFloor = 0.0001;
    /** Routes and destinations of the voice. */
    ModulationEngine modulation;
    /** The generator's hit count when the voice started; -1 for a layer preview. */
    std::int32_t startHitIndex = 0;
    /** The sound played (the voice holds a reference from note start until released). */
    TriggerSound::Ptr sound;
    /** Views of `sound` as its kind (the others null). */
    TriggerSample* sample = nullptr;
    TriggerSynth* synth = nullptr;
    InputSound* input = nullptr;
    /** The audio a sample note plays, held for the note (a later reload
        publishes new audio without disturbing it); null for other sounds. */
    TriggerSample::SampleAudio::Ptr sampleAudio;
    /** Samples: read position in the source; the kernels advance it by
        pitchDest's value x baseRate per output sample. */
    double position = 0.0;
    /** Current kill-fade gain; 0 means none; the generator sets 1 to start one. */
    double killFadeGain = 0.0;
    /** Per-sample factor of the kill fade. */
    double killFadeFactor = 0.9599999785423279;
    /** Volume envelope (speed types 100 + i, level types 400 + i). */
    EnvelopeRunner volEnv { ModulationEngine::volumeSpeed, ModulationEngine::volumeLevel };
    /** Modulation envelope, modulation source 2 (types 200 + i, 500 + i). */
    EnvelopeRunner modEnv { ModulationEngine::modulationSpeed, ModulationEngine::modulationLevel };
    /** Filter envelope, modulation source 3 (types 300 + i, 600 + i). */
    EnvelopeRunner filterEnv { ModulationEngine::filterSpeed, ModulationEngine::filterLevel };
    /** The per-note filter, one of the voice's prepared filters; null when the sound has none. */
    Filter* noteFilter = nullptr;
    /** Generator of the white and brown noise kernels (randomly seeded). */
    juce::Random noiseRandom;
    /** Oscillator state of the oscillator kernels. */
    PolyBLEP oscillator;
    /** The voice's pink-noise source. */
    PinkNoise pinkNoise;
    /** High pass of the noise kernels, at the oscillator's base frequency. */
    FastHighpassFilter noiseHighpass;
    /** State of the brown-noise random walk. */
    double brownNoiseLevel = 0.0;
    /** The render-mode word (see RenderMode). */
    std::int32_t renderMode = 0;
    /** No route of the modulation or filter envelope feeds an envelope stage
        (its speed or level), so what they push never changes how the
        envelopes run: a kernel may step them through a whole call ahead of
        their pushes. Set at note start; false is always safe. */
    bool envelopesStepAhead = false;
    /** Samples: where the dispatcher adds the voice's output into the accumulation rings. */
    std::int32_t startDelay = 0;
    /** The sound's linear gain, negated for a phase-inverted sample. */
    float gain = 1.0f;
    /** Position increment per output sample before pitch modulation. */
    float baseRate = 1.0f;
    /** Hz: output rate of the note, and its inverse. */
    double sampleRate = 44100.0;
    double inverseSampleRate = 1.0 / 44100.0;
    /** Seconds of stream time: the hit; a live-input replay starts here. */
    double eventTime = 0.0;
    /** Seconds of stream time: end of a live-input replay; 0 means none yet. */
    double inputEndTime = 0.0;
    /** Share of the voice's layer in a cross-fade between two groups. */
    float layerWeight = 1.0f;
    /** gain x layerWeight, the constant gain the kernels apply. */
    float voiceGain = 1.0f;
    /** 0 to 31: place in the 32-sample control block (a filter snapshot at 0). */
    std::int32_t controlCounter = 0;
    /** Pan value the pan gains were last computed for. */
    float lastPan = 0.0f;
    /** Stereo pan gains: left to left, right to left, left to right, right to right. */
    float panMatrix[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
    /** Gains of a mono source into the left and right outputs. */
    float panLeft = 1.0f;
    float panRight = 1.0f;
    /** The voice has played out (set by the kernels and the dispatcher). */
    bool finished = false;
    /** The six fixed destinations: gain (type 1), pitch ratio (2), cutoff
        offset in octaves (3), filter gain offset in dB (5), bandwidth offset
        (4), pan (9). */
    ModulationDestination volumeDest { ModulationEngine::gain };
    ModulationDestination pitchDest { ModulationEngine::pitch };
    ModulationDestination cutoffDest { ModulationEngine::filterCutoff };
    ModulationDestination filterGainDest { ModulationEngine::filterGain };
    ModulationDestination bandwidthDest { ModulationEngine::filterBandwidth };
    ModulationDestination panDest { ModulationEngine::pan };
    /** Routes of source 3 (filter envelope) and of source 2 (modulation envelope). */
    ModulationRouteList filterEnvRoutes;
    ModulationRouteList modEnvRoutes;

private:
    void setSound (TriggerSound* newSound) noexcept;
    template <typename T>
    void retire (juce::ReferenceCountedObjectPtr<T>& object) noexcept;
    void setUpNoiseHighpass (double noteSampleRate, double baseFrequency) noexcept;
    void setUpNoteFilter (int filterType, double noteSampleRate) noexcept;

    NoteFilterSet noteFilters;
    SamplePoolManager* soundPool = nullptr;

    // References the pool's retire queue had no room for, offered again at the
    // next retirement (a full queue means the message thread is far behind).
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> heldBack[4];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorVoice)
};
} // namespace murl
