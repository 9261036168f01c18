#pragma once

#include "engine/modulation/ModulationTestVoice.h"

#include "dsp/filters/FastHighpassFilter.h"
#include "dsp/filters/SoundFilterFactory.h"
#include "engine/kernels/synth/PinkNoise.h"
#include "engine/kernels/synth/PolyBLEP.h"
#include "engine/sound/TriggerSynth.h"
#include "engine/voice/VoiceFilterStage.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace drumvex3::test
{
/** The fields of a generator voice that the oscillator, noise and live-input
    kernels read and advance, named as the voice names them, with a note start
    that sets them as the voice's does for a synth or live-input note. */
struct SynthKernelTestVoice : ModulationTestVoice
{
    static constexpr double rate = 48000.0;

    SynthKernelTestVoice() : pinkNoise (0x1234567u)
    {
        noiseHighpass.prepare (rate, 1);
        synth = new TriggerSynth (1);
        sound = synth;
    }

    /** The "osctype" of a synth render-mode word (-1 for none). */
    static int oscillatorTypeOf (std::int32_t word)
    {
        const std::pair<std::int32_t, int> bases[] = { { 0x4000, 0 }, { 0x8000, 1 }, { 0x20000, 2 }, { 0x10000, 3 },
                                                       { 0x10, 4 },   { 0x20, 5 },   { 0x40, 6 } };
        for (const auto& [bit, type] : bases)
            if ((word & bit) != 0)
                return type;
        return -1;
    }

    /** Note start of a synth with oscillator type `type` (0..6) at `frequency`
        Hz; `filterType` 0 for none, else a sound filter kind. */
    void startSynthNote (int type, double frequency, int filterType, const murl::MultiStageBezEnv& vol,
                         const murl::MultiStageBezEnv& mod, const murl::MultiStageBezEnv& filter,
                         const std::vector<murl::ModulationRule>& rules)
    {
        synth->frequency = frequency;
        synth->oscType = type;
        startNote (vol, mod, filter, rules);

        oscillator.setSampleRate (rate);
        constexpr int waveforms[] = { 0, 2, 6, 3, 0, 0, 0 };
        oscillator.waveform = waveforms[type];
        oscillator.phase = (type == 2 || type > 3) ? 0.0 : 0.25;
        brownNoiseLevel = 0.0;

        noiseHighpass.frequency = (double) pitchDest.value * frequency;
        noiseHighpass.gainDb = 0.0;
        noiseHighpass.q = 0.71;
        noiseHighpass.bandwidth = 1.0;
        noiseHighpass.updateCoefficients();
        noiseHighpass.reset();
        noiseHighpass.dirty = false;

        setUpFilter (filterType);
        controlCounter = 1;
        finished = false;
    }

    void setUpFilter (int filterType)
    {
        ownedFilter.reset();
        noteFilter = nullptr;
        if (filterType == 0)
            return;
        ownedFilter = murl::createSoundFilter (filterType);
        ownedFilter->prepare (rate, 2);
        // The parameters the filter stage's snapshots give for the current
        // controls, so that only a change of them moves the filter.
        ownedFilter->frequency = murl::VoiceFilterStage::cutoffToHz (cutoffDest.value, (float) synth->filterFrequency);
        ownedFilter->gainDb = murl::VoiceFilterStage::limitGain ((float) synth->filterGain, filterGainDest.value);
        ownedFilter->bandwidth =
            murl::VoiceFilterStage::limitBandwidth ((float) synth->filterBandwidth, bandwidthDest.value);
        ownedFilter->q = 0.71;
        ownedFilter->updateCoefficients();
        ownedFilter->reset();
        noteFilter = ownedFilter.get();
    }

    murl::ModulationDestination& volumeDest = gain;
    murl::ModulationDestination& pitchDest = pitch;
    murl::ModulationDestination& cutoffDest = cutoff;
    murl::ModulationDestination& filterGainDest = filterGain;
    murl::ModulationDestination& bandwidthDest = bandwidth;
    murl::ModulationDestination& panDest = pan;

    murl::TriggerSound::Ptr sound;
    TriggerSynth* synth = nullptr;
    PolyBLEP oscillator;
    murl::PinkNoise pinkNoise;
    juce::Random noiseRandom { 77 };
    double brownNoiseLevel = 0.0;
    murl::FastHighpassFilter noiseHighpass;
    murl::Filter* noteFilter = nullptr;
    std::unique_ptr<murl::Filter> ownedFilter;

    float baseRate = 1.0f;
    double sampleRate = rate;
    double inverseSampleRate = 1.0 / rate;
    float voiceGain = 1.0f;
    std::int32_t controlCounter = 1;
    float lastPan = 0.0f;
    float panMatrix[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
    float panLeft = 1.0f, panRight = 1.0f;
    bool finished = false;
    /** As the voice's: the envelopes may step through a call ahead of their pushes. */
    bool envelopesStepAhead = false;

    // Live input.
    double position = 0.0;
    double eventTime = 0.0;
    double inputEndTime = 0.0;
    std::int32_t startDelay = 0;
};
} // namespace drumvex3::test
