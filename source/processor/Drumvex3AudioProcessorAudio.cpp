#include "processor/Drumvex3AudioProcessor.h"

#include "dsp/FastMath.h"
#include "trigger/QuietStretch.h"
#include "state/Identifiers.h"
#include "state/ranges/ReferenceTuning.h"

#include <algorithm>
#include <cmath>

namespace ids = murl::ids;

namespace
{
// Host parameter slots read by the audio side (units of the bound property).
enum Slot
{
    dryLevelSlot = 0, volumeSlot = 1, thresholdSlot = 2, triggerMaxSlot = 3, hysteresisSlot = 4,
    retriggerSlot = 5, holdTimeSlot = 7, crossfadeSlot = 8, dynamicsSlot = 9, tuningSlot = 10, sensitivitySlot = 11, knobASlot = 12, knobBSlot = 13, outputMixSlot = 18
};

constexpr float levelOff = -80.0f;    // the level range's "off"
constexpr float retriggerOff = 40.0f; // the retrigger-level range's "off"
constexpr double maxHoldMs = 500.0;   // the hold-time range's upper end

int readInt (const juce::ValueTree& node, const juce::Identifier& property, int fallback = 0)
{
    const auto& value = node[property];
    return value.isVoid() ? fallback : static_cast<int> (value);
}

float readFloat (const juce::ValueTree& node, const juce::Identifier& property)
{
    const auto value = (float) static_cast<double> (node[property]);
    return std::isfinite (value) ? value : 0.0f;
}

float clampedFloat (const juce::ValueTree& node, const juce::Identifier& property, float low, float high)
{
    return juce::jlimit (low, high, readFloat (node, property));
}

int samplesForMs (double ms, double sampleRate) noexcept
{
    return (int) (sampleRate * ms * 0.001 + 0.5);
}

/** A "latencymode"'s two terms: the detection look-ahead and the generator's adjustment window. */
struct LatencyTerms
{
    double detectionMs = 0.0, adjustmentMs = 0.0;
};

LatencyTerms latencyTerms (int mode) noexcept
{
    switch (mode)
    {
        case 1:  return { 2.0, 0.0 };
        case 2:  return { 5.0, 20.0 };
        case 3:  return { 10.0, 490.0 };
        default: return {};
    }
}

/** Multiplies the first n samples of every channel by a gain ramp: along the
    ramp for its remaining steps, then by the reached gain. */
void applyGainRamp (murl::LinearRamp<float>& ramp, juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto k = std::min ((int) ramp.remaining, n);
    const auto numChannels = buffer.getNumChannels();
    int i = 0;

    for (; i < k; ++i)
    {
        ramp.advance();
        for (int c = 0; c < numChannels; ++c)
            buffer.getWritePointer (c)[i] *= ramp.current;
    }

    if (i < n)
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c) + i, ramp.current, n - i);
}

void setRampTarget (murl::LinearRamp<float>& ramp, float gain, float length) noexcept
{
    if (gain != ramp.target)
        ramp.rampTo (gain, length);
}
} // namespace

//============================================================================== settings
Drumvex3AudioProcessor::AudioSettings Drumvex3AudioProcessor::AudioSettings::fromTree (const Drumvex3AudioProcessor& p)
{
    AudioSettings s;
    const auto& eq = p.eqParams;
    s.listen = eq[ids::listen];
    s.eqVisible = eq[ids::visible];
    s.analyserPreEnabled = eq[ids::analyzerpreenabled];
    s.analyserPostEnabled = eq[ids::analyzerpostenabled];
    s.analyserDecayIndex = juce::jlimit (0, 3, readInt (eq, ids::analyzerdecay));
    s.analyserResolutionIndex = juce::jlimit (0, 2, readInt (eq, ids::analyzerresolution));
    s.midiChannel = juce::jlimit (0, 16, readInt (eq, ids::midich));
    s.midiNoteLow = readInt (eq, ids::midinotelow);
    s.midiNoteHigh = readInt (eq, ids::midinotehigh);

    const auto& trig = p.trigParams;
    s.triggerAlgorithm = readInt (trig, ids::triggeralgorithm);
    s.transientDetection = trig[ids::transientdetection];
    s.timeGrid = clampedFloat (trig, ids::timegrid, 0.0f, 8.0f);
    s.thresholdMin = readFloat (trig, ids::thresholdmin);
    s.thresholdMax = readFloat (trig, ids::thresholdmax);

    s.poly = murl::drumvexGenerator::readPoly (p.samplerParams);

    const auto& params = p.paramsTree;
    s.editorOpen = readInt (params, ids::editorsopen) > 0;
    s.recordInput = params[ids::recinput];
    s.recordListen = params[ids::reclisten];
    s.recordPreRollMs = clampedFloat (params, ids::recpreroll, 0.0f, maxRollMs);
    s.recordPostRollMs = clampedFloat (params, ids::recpostroll, 0.0f, maxRollMs);
    s.dryWetMode = readInt (params, ids::dryWetMode);
    s.soundEditTab = readInt (params, ids::soundedittab);
    return s;
}

void Drumvex3AudioProcessor::publishAudioSettings()
{
    audioSettings.publish (std::make_unique<const AudioSettings> (AudioSettings::fromTree (*this)));
}

float Drumvex3AudioProcessor::hostSlot (int index) const noexcept
{
    // Slots are stored unclamped; a value that is not a number reads as 0.
    const auto* slot = getHostParam (index);
    const auto value = slot != nullptr ? slot->getPlainValue() : 0.0f;
    return std::isfinite (value) ? value : 0.0f;
}

void Drumvex3AudioProcessor::setTestTrigger (bool held, float gain) noexcept
{
    // The gain is written before the flags are raised with release order, so
    // the audio thread, which reads it after acquiring a raised flag, plays
    // the gain of the press that raised it.
    if (held)
        testTriggerGain.store (gain, std::memory_order_relaxed);
    testTriggerHeld.store (held, std::memory_order_release);
    if (held)
        testTriggerPulse.store (true, std::memory_order_release);
}

//============================================================================== latency
int Drumvex3AudioProcessor::latencyForMode (int mode, double rate) noexcept
{
    const auto terms = latencyTerms (mode);
    return samplesForMs (terms.detectionMs, rate) + samplesForMs (terms.adjustmentMs, rate);
}

int Drumvex3AudioProcessor::computeLatency() const noexcept
{
    return latencyForMode (latencyMode.load (std::memory_order_relaxed), sampleRate);
}

void Drumvex3AudioProcessor::reportLatencyIfChanged (double rate)
{
    // JUCE 7's setLatencySamples takes a lock and notifies listeners: message
    // thread (or prepare) only. The audio side follows the mode by itself.
    // Each caller names the rate its thread may read.
    const auto latency = latencyForMode (latencyMode.load (std::memory_order_relaxed), rate);
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

int Drumvex3AudioProcessor::getMaximumLatencySamples (double rate) const
{
    return latencyForMode (3, rate);
}

//============================================================================== prepare and reset
void Drumvex3AudioProcessor::prepareAudio (double newSampleRate, int samplesPerBlock)
{
    murl::PluginProcessor::prepareAudio (newSampleRate, samplesPerBlock);

    // The state tree is the message thread's, and the host may prepare on
    // another thread without its lock: prepare reads only what the message
    // thread publishes (the audio settings' snapshot, the latency mode and the
    // GUI rate the analysers keep), as the blocks do.
    sampleRate = newSampleRate;
    preparedSize = samplesPerBlock;

    setAnalyserSampleRate (newSampleRate);
    if (signalHistory.getSampleRate() != newSampleRate)
        signalHistory.prepare (signalHistory.getHistoryLength(), signalHistory.getShortestRange(), newSampleRate,
                               signalHistory.getPointsPerRange());

    generator->prepare (newSampleRate, samplesPerBlock);
    lookAheadQueue.prepare (samplesPerBlock);
    sideChainFilters->prepare (newSampleRate);

    holdWindow.reserve (samplesForMs (maxHoldMs, newSampleRate));
    inputRecorder.clear();
    quadratureEnvelope.reset();
    transientDetector.prepare (newSampleRate, samplesPerBlock);
    transientDetector.reserveForHoldTime (maxHoldMs);

    // The first block starts at the gains of the current settings, without a ramp.
    gainRampLength = (float) std::max (1, (int) (0.002 * newSampleRate));
    if (const auto* settings = audioSettings.acquire())
        updateGainTargets (*settings);
    dryGain.finish();
    wetGain.finish();
    currentWetGain.store (wetGain.current, std::memory_order_relaxed);

    for (auto& line : dryDelays)
    {
        line.reserve (getMaximumLatencySamples (newSampleRate));
        line.restart();
    }

    clearHitState();
    lookAheadQueue.reset();

    // Filter frequencies end below Nyquist, on whole kilohertz, at most 25 kHz.
    setFrequencyRangeMaximum (std::min (25000.0f, 1000.0f * std::floor ((float) ((newSampleRate * 0.5 - 51.0) * 0.001))));

    // The block's own events may fill half the room (two knob ramps and two
    // detector events per sample, and a burst of MIDI); the other half takes
    // what the look-ahead carries over from the block before, and one place
    // stays for the end marker.
    blockEvents.reserve ((size_t) (2 * (4 * samplesPerBlock + 128) + 1));
    sideChainBuffer.setSize (1, samplesPerBlock, false, false, true);
    levelBuffer.setSize (1, samplesPerBlock, false, false, true);
    transientBuffer.setSize (1, samplesPerBlock, false, false, true);
    wetBuffer.setSize (std::max (1, getTotalNumOutputChannels()), samplesPerBlock, false, false, true);

    prepareKnobRamps();

    reportLatencyIfChanged (newSampleRate);
    for (auto& line : dryDelays)
        line.setDelay (computeLatency());
}

void Drumvex3AudioProcessor::reset()
{
    generator->reset();
    sideChainFilters->prepare (sampleRate);
    holdWindow.clear();
    transientDetector.prepare (sampleRate, preparedSize);
    inputRecorder.clear();
    quadratureEnvelope.reset();
    for (auto& ramp : knobRamps)
        ramp.finish();
    for (auto& line : dryDelays)
        line.restart();
    clearHitState();
    lookAheadQueue.reset();
}

void Drumvex3AudioProcessor::clearHitState() noexcept
{
    hit = HitState{}; // the stored program number stays for the timer
}

void Drumvex3AudioProcessor::prepareKnobRamps() noexcept
{
    knobRampLength = (float) std::max (1, (int) (sampleRate * 0.03));
    for (auto& ramp : knobRamps)
        ramp.finish();
}

//============================================================================== tree listener
void Drumvex3AudioProcessor::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    murl::PluginProcessor::valueTreePropertyChanged (node, property);

    if (node == samplerParams && property == ids::chokegroup)
        chokeMember->setGroup (static_cast<int> (node[property]));

    if (node == trigParams && property == ids::latencymode)
    {
        latencyMode.store (static_cast<int> (node[property]), std::memory_order_relaxed);
        reportLatencyIfChanged (getMessageThreadRate());
    }

    if (node == paramsTree && property == ids::recinput && static_cast<bool> (node[property]))
        inputRecorder.arm (juce::jlimit (0, 9999, readInt (node, ids::reccountlim)));

    if (node.hasType (ids::disptimerange))
        displayEvents.markDirty();

    if (node == globalParamsTree && property == ids::guirate)
        setAnalyserGuiRate();

    if (node == eqParams || node == trigParams || node == samplerParams || node == paramsTree)
        publishAudioSettings();
}

//============================================================================== the block
void Drumvex3AudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto* settings = audioSettings.acquire();
    const auto n = buffer.getNumSamples();
    if (settings == nullptr || n <= 0)
        return;

    sideChainBuffer.setSize (1, n, false, false, true);
    levelBuffer.setSize (1, n, false, false, true);
    transientBuffer.setSize (1, n, false, false, true);
    wetBuffer.setSize (wetBuffer.getNumChannels(), n, false, false, true);

    // One reading of the mode serves the whole block.
    const auto mode = latencyMode.load (std::memory_order_relaxed);
    const auto terms = latencyTerms (mode);
    const auto latency = latencyForMode (mode, sampleRate);

    recordInput (buffer, *settings);
    processDetector (buffer, *settings);

    blockEvents.clear();
    receiveChokeCut();
    processTriggers (midi, *settings);
    announceHits();

    if (latency > 0)
    {
        const auto detection = samplesForMs (terms.detectionMs, sampleRate);
        lookAheadQueue.process (blockEvents, detection, detection, n);
    }

    // The sound engine's settings, groups, previews and live input.
    generator->updateSettings (terms.adjustmentMs, hostSlot (crossfadeSlot),
                               hostSlot (dynamicsSlot), hostSlot (tuningSlot));
    generator->rebuildGroupsWhenDue();
    generator->startPreviews (streamTime);
    if (generator->hasLiveInputSound())
    {
        // The input channels alone: a mono input's copy on the second output
        // channel would only double the replay's work for the same sound.
        const auto inputChannels = juce::jlimit (1, buffer.getNumChannels(), getTotalNumInputChannels());
        const juce::AudioBuffer<float> input (buffer.getArrayOfWritePointers(), inputChannels, n);
        generator->writeLiveInput (input, streamTime, latency);
    }

    // The dry path lines up with the sounds the look-ahead delays.
    for (auto& line : dryDelays)
        line.setDelay (latency); // within the reserved maximum: never allocates

    if (latency > 0)
        murl::LatencyDelayLine<float>::processChannels (dryDelays, buffer.getArrayOfWritePointers(),
                                                          std::min (2, buffer.getNumChannels()), n);

    renderGeneratorBlock (n, streamTime);
    processOutput (buffer, *settings);
    currentWetGain.store (wetGain.current, std::memory_order_relaxed);

    streamTime += (double) n / sampleRate;
    displayEvents.advanceTo (streamTime);
    generator->advancePlaybackLog (streamTime);
}

void Drumvex3AudioProcessor::recordInput (const juce::AudioBuffer<float>& buffer, const AudioSettings& settings) noexcept
{
    if (! settings.recordInput || ! inputRecorder.isArmed())
        return;

    const auto rate = (float) sampleRate;
    const auto toSamples = [rate] (float ms) noexcept { return (int) (ms * rate * 0.001f + 0.5f); };
    const auto* inputBus = getBus (true, 0);
    const auto numInputs = inputBus != nullptr ? inputBus->getNumberOfChannels() : 0;

    inputRecorder.writeBlock (buffer, buffer.getNumSamples(), numInputs,
                              toSamples (settings.recordPreRollMs), toSamples (settings.recordPostRollMs));
}

//============================================================================== detector
void Drumvex3AudioProcessor::processDetector (juce::AudioBuffer<float>& buffer, const AudioSettings& settings) noexcept
{
    static constexpr float decayTable[] = { 0.0f, 10.0f, 30.0f, 120.0f };
    static constexpr int fftSizeTable[] = { 4096, 8192, 16384 };

    const auto n = buffer.getNumSamples();
    const auto numInputs = std::max (1, std::min (getTotalNumInputChannels(), buffer.getNumChannels()));
    auto* side = sideChainBuffer.getWritePointer (0);

    // Mono mix of the inputs.
    juce::FloatVectorOperations::copy (side, buffer.getReadPointer (0), n);
    for (int c = 1; c < numInputs; ++c)
        juce::FloatVectorOperations::add (side, buffer.getReadPointer (c), n);
    if (numInputs > 1)
        juce::FloatVectorOperations::multiply (side, 1.0f / (float) numInputs, n);

    const auto analysersShown = settings.eqVisible && settings.editorOpen;
    const auto preRuns = analysersShown && settings.analyserPreEnabled;
    const auto postRuns = analysersShown && settings.analyserPostEnabled;
    const auto decay = decayTable[settings.analyserDecayIndex];
    const auto fftSize = fftSizeTable[settings.analyserResolutionIndex];

    if (preRuns)
    {
        preEqAnalyser.setDecay (decay);
        preEqAnalyser.setFFTSize (fftSize);
        if (postRuns)
        {
            // Both analyse the same moments.
            postEqAnalyser.setFFTSize (fftSize);
            postEqAnalyser.setInputCounters (preEqAnalyser.getWritePosition(), preEqAnalyser.getSamplesSinceAnalysis());
        }
        preEqAnalyser.pushSamples (side, n);
    }

    sideChainFilters->process (sideChainBuffer, streamTime);

    if (postRuns)
    {
        postEqAnalyser.setDecay (decay);
        postEqAnalyser.setFFTSize (fftSize);
        postEqAnalyser.pushSamples (side, n);
    }

    if (settings.listen)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (c), side, n);

    auto* level = levelBuffer.getWritePointer (0);
    auto* transient = transientBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (level, side, n);

    if (settings.triggerAlgorithm == 1)
        quadratureEnvelope.process (level, level, n);

    // Stored states may carry any hold time: outside 0..500 ms it would make
    // the window grow on the audio thread.
    const auto holdMs = juce::jlimit (0.0f, (float) maxHoldMs, hostSlot (holdTimeSlot));

    if (settings.transientDetection)
    {
        juce::FloatVectorOperations::copy (transient, level, n);
        transientDetector.update ((double) holdMs, (double) juce::jlimit (0.0f, 200.0f, hostSlot (sensitivitySlot)));
        transientDetector.detectTransients (transient, n);
    }

    juce::FloatVectorOperations::abs (level, level, n);

    const auto window = (int) ((double) holdMs * sampleRate * (double) 0.001f + 0.5);
    holdWindow.process (level, n, window);

    // A held trigger fills the block (and uses up the pulse); a pulse alone
    // sets the first sample. The gain is read after the flags.
    const auto held = testTriggerHeld.load (std::memory_order_acquire);
    if (testTriggerPulse.exchange (false, std::memory_order_acq_rel) || held)
    {
        const auto testGain = testTriggerGain.load (std::memory_order_relaxed);
        const auto length = held ? n : 1;
        juce::FloatVectorOperations::fill (level, testGain, length);
        juce::FloatVectorOperations::fill (transient, 1.0f, length);
    }

    signalHistory.pushBlock (level, n, streamTime);

    if (settings.transientDetection)
        juce::FloatVectorOperations::multiply (transient, level, n);
}

//============================================================================== triggers and MIDI
void Drumvex3AudioProcessor::openHit (int kind, float peak, double time) noexcept
{
    hit.samplesSinceTrigger = 0;
    hit.hitKind = kind;
    hit.peak = peak;
    hit.duration = 1.0f;
    hit.hitStart = time;
    displayEvents.add ({ time, kind, peak, 1.0f, 0.0f });
}

void Drumvex3AudioProcessor::processTriggers (const juce::MidiBuffer& midi, const AudioSettings& settings) noexcept
{
    const auto n = levelBuffer.getNumSamples();
    const auto sr = sampleRate;
    const auto poly = settings.poly;
    const auto recording = settings.recordInput && inputRecorder.isArmed();
    const auto liveInput = generator->hasLiveInputSound();

    const auto thresholdDb = hostSlot (thresholdSlot);
    const auto maximumDb = hostSlot (triggerMaxSlot);
    const auto threshold = murl::fastDbToGain (thresholdDb);
    const auto maximum = murl::fastDbToGain (maximumDb);
    const auto releaseLevel = threshold * murl::fastDbToGain (-hostSlot (hysteresisSlot));
    const auto retriggerDb = hostSlot (retriggerSlot);
    const auto retriggerFactor = murl::fastDbToGain (retriggerDb);
    const auto retriggering = retriggerDb < retriggerOff && ! settings.transientDetection;
    const auto window = (int) (sr * 0.05 + 0.5);

    const auto* detector = settings.transientDetection ? transientBuffer.getReadPointer (0) : levelBuffer.getReadPointer (0);
    const auto* levels = levelBuffer.getReadPointer (0);

    // Time grid of the trigger display.
    const auto grid = (double) settings.timeGrid;
    double beatsPerSample = 0.0, position = -1.0;
    if (grid > 0.0)
    {
        murl::HostPosition host;
        if (getHostPosition (host))
        {
            beatsPerSample = host.bpm * (1.0 / 60.0) / sr;
            position = host.ppqPosition;
            const auto gridPoint = std::floor (grid * position) / grid;
            if (hit.nextGridTime == -1.0 || hit.nextGridTime > gridPoint)
                hit.nextGridTime = gridPoint;
        }
    }
    else
    {
        hit.nextGridTime = -1.0;
    }

    const int knobSlots[] = { knobASlot, knobBSlot };
    for (int k = 0; k < 2; ++k)
        setRampTarget (knobRamps[k], hostSlot (knobSlots[k]), knobRampLength);

    const auto appendHit = [&] (int i, float value) noexcept
    {
        if (recording)
        {
            inputRecorder.startTake();
            return;
        }
        addBlockEvent ({ TriggerEvent::hit, i, 0, value });
        hit.liveInputReleasePending = liveInput;
    };
    const auto endLiveInputIfPending = [&] (int i) noexcept
    {
        if (hit.liveInputReleasePending)
        {
            hit.liveInputReleasePending = false;
            addBlockEvent ({ TriggerEvent::endLiveInput, i });
        }
    };
    const auto endHeldHit = [&] (int i) noexcept
    {
        if (poly == 0)
            addBlockEvent ({ TriggerEvent::release, i });
        if (recording)
            inputRecorder.closeTake();
    };

    // Only channel messages reach it: system messages are skipped unread.
    const auto passesChannel = [&] (const juce::MidiMessage& m) noexcept
    {
        return settings.midiChannel == 0 || (m.getRawData()[0] & 0x0f) == settings.midiChannel - 1;
    };
    const auto inRange = [&] (int note) noexcept { return settings.midiNoteLow <= note && note <= settings.midiNoteHigh; };

    auto nextMidi = midi.cbegin();

    // While no hit sounds, no note is held and nothing runs per sample (time
    // grid, recording, knob ramps), a sample whose previous value is not above
    // the threshold changes nothing but the bookkeeping: such stretches up to
    // the next MIDI message are skipped with that bookkeeping alone.
    const auto quietStretchesPossible = beatsPerSample == 0.0 && ! recording && ! knobRamps[0].isRunning()
                                        && ! knobRamps[1].isRunning();
    const auto skipQuietStretch = [&] (int& i) noexcept
    {
        if (! quietStretchesPossible || hit.peak != 0.0f || hit.heldNotes != 0)
            return;
        const auto stop = nextMidi != midi.cend() ? std::min (n, (*nextMidi).samplePosition) : n;
        const auto start = i;
        i = murl::followQuietStretch (detector, start, stop, threshold, hit.previous, hit.valley);
        if (i == start)
            return;
        hit.midiLevel = 0.0f;
        hit.samplesSinceTrigger += i - start;
    };

    for (int i = 0; i < n; ++i)
    {
        skipQuietStretch (i);
        if (i == n)
            break;

        const auto t = (double) i / sr + streamTime;

        if (beatsPerSample != 0.0)
        {
            position += beatsPerSample;
            if (position > hit.nextGridTime + 1.0 / grid)
            {
                const auto g = (float) (hit.nextGridTime + 1.0 / grid);
                displayEvents.add ({ t, murl::DetectorDisplayEvent::gridMark,
                                     std::abs (g - std::floor (g)) < 0.01f ? 1.0f : 0.0f, 0.0f, 0.0f });
                hit.nextGridTime = std::round (grid * position) / grid;
            }
        }

        auto midiHitDue = false;
        int released = 0;

        for (; nextMidi != midi.cend() && (*nextMidi).samplePosition <= i; ++nextMidi)
        {
            // A system message (system exclusive above all) would be copied
            // to the heap by getMessage(); none of them triggers or controls.
            const auto metadata = *nextMidi;
            if (metadata.numBytes <= 0 || metadata.data[0] >= 0xf0)
                continue;

            const auto m = metadata.getMessage();

            if (m.isNoteOn() && passesChannel (m))
            {
                const auto note = m.getNoteNumber();
                const auto velocity = (float) m.getVelocity();
                const auto level = murl::fastExp2 (settings.thresholdMin * 0.1660964f
                                                   + velocity * (settings.thresholdMax - settings.thresholdMin) * 0.0013078457f);
                addBlockEvent ({ TriggerEvent::midiNote, i, 0, (float) note });
                displayEvents.add ({ t, murl::DetectorDisplayEvent::midiNoteOn, level, 1.0f,
                                     (float) (murl::ReferenceTuning::getFrequency() * std::exp2 ((note - 69) / 12.0)) });
                if (inRange (note))
                {
                    ++hit.heldNotes;
                    hit.midiLevel = level;
                    midiHitDue = true;
                }
            }
            else if (m.isNoteOff() && passesChannel (m))
            {
                if (inRange (m.getNoteNumber()))
                    ++released;
            }
            else if (m.isController())
            {
                const auto controller = m.getControllerNumber();
                if (controller == 120 || controller == 123)
                    released = hit.heldNotes;
                else if (passesChannel (m))
                    addBlockEvent ({ TriggerEvent::midiController, i, controller,
                                             (float) m.getControllerValue() * 0.007874016f });
            }
            else if (m.isPitchWheel() && passesChannel (m))
            {
                const auto v = m.getPitchWheelValue() - 8192;
                addBlockEvent ({ TriggerEvent::pitchBend, i, 0,
                                         (float) v * (v >= 0 ? 0.00012208521f : 0.00012207031f) });
            }
            else if (m.isProgramChange() && passesChannel (m))
            {
                midiProgram.store (m.getProgramChangeNumber(), std::memory_order_release);
            }
        }

        if (hit.heldNotes == 0)
            hit.midiLevel = 0.0f;

        const auto d = detector[i];
        const auto q = levels[i];
        auto inWindow = hit.samplesSinceTrigger <= window;

        if (midiHitDue)
        {
            hit.valley = hit.midiLevel;
            openHit (murl::DetectorDisplayEvent::midiHit, hit.midiLevel, t);
            if (! recording)
            {
                addBlockEvent ({ TriggerEvent::hit, i, 0, std::max (hit.midiLevel, d) });
                hit.liveInputReleasePending = liveInput;
            }
        }
        else if (hit.peak == 0.0f)
        {
            if (hit.previous > threshold)
            {
                endLiveInputIfPending (i);
                if (d <= hit.previous) // the signal stopped rising
                {
                    hit.valley = hit.previous;
                    openHit (murl::DetectorDisplayEvent::detectedHit, std::min (hit.previous, maximum), t);
                    appendHit (i, hit.previous);
                    if (settings.transientDetection)
                        hit.armed = false;
                }
            }
        }
        else
        {
            if (retriggering)
            {
                if (retriggerFactor * hit.valley < hit.previous)
                {
                    endLiveInputIfPending (i);
                    hit.armed = true;
                    inWindow = false;
                }
                if (hit.armed && d <= hit.previous)
                {
                    hit.armed = false;
                    endHeldHit (i);
                    hit.valley = hit.previous;
                    openHit (murl::DetectorDisplayEvent::retrigger, std::min (d, maximum), t);
                    appendHit (i, hit.previous);
                    inWindow = true;
                }
            }
            else if (settings.transientDetection)
            {
                if (hit.previous == 0.0f)
                    hit.armed = true;
                inWindow = inWindow && hit.previous != 0.0f;
                if (hit.armed && hit.previous > threshold)
                {
                    endLiveInputIfPending (i);
                    if (d <= hit.previous)
                    {
                        hit.armed = false;
                        endHeldHit (i);
                        openHit (murl::DetectorDisplayEvent::detectedHit, std::min (d, maximum), t);
                        appendHit (i, hit.previous);
                        inWindow = true;
                    }
                }
            }

            if (hit.peak < d && inWindow)
            {
                hit.valley = d;
                const auto p = std::min (d, maximum);
                if (hit.peak < p)
                {
                    hit.peak = p;
                    addBlockEvent ({ TriggerEvent::peak, i, 0, p });
                }
            }

            if (std::max (hit.midiLevel, q) < releaseLevel && hit.peak != 0.0f)
            {
                endHeldHit (i);
                hit.peak = 0.0f;
            }
        }

        hit.valley = std::min (hit.valley, d);
        ++hit.samplesSinceTrigger;

        if (hit.peak > 0.0f)
        {
            hit.duration = (float) ((double) hit.samplesSinceTrigger / sr);
            displayEvents.rewrite ({ hit.hitStart, hit.hitKind, hit.peak, hit.duration, 0.0f });
        }

        if (recording)
            inputRecorder.countSamples (1);

        if (released > 0)
            hit.heldNotes = std::max (0, hit.heldNotes - released);

        for (int k = 0; k < 2; ++k)
        {
            if (knobRamps[k].isRunning())
            {
                knobRamps[k].advance();
                addBlockEvent ({ TriggerEvent::knobRamp, i, k, knobRamps[k].current });
            }
        }

        hit.previous = d;
    }
}

void Drumvex3AudioProcessor::addBlockEvent (const TriggerEvent& event) noexcept
{
    // The list never grows on the audio thread: once the block's half of the
    // room prepare reserved is used up, the newest events are refused.
    if (2 * blockEvents.size() + 1 < blockEvents.capacity())
        blockEvents.push_back (event);
}

//============================================================================== choke groups
void Drumvex3AudioProcessor::receiveChokeCut() noexcept
{
    if (chokeMember->takeDueCut())
        addBlockEvent ({ TriggerEvent::chokeCut, 0 });
}

void Drumvex3AudioProcessor::announceHits() noexcept
{
    const auto hasHit = std::any_of (blockEvents.begin(), blockEvents.end(),
                                     [] (const TriggerEvent& e) { return e.kind == TriggerEvent::hit; });
    // The preview flag is taken in every block, also outside a group, so a
    // preview heard long ago never cuts a group the instance joins later.
    const auto previewed = announcePreview.exchange (false, std::memory_order_relaxed);
    chokeMember->announce (hasHit || previewed);
}

//============================================================================== generator
void Drumvex3AudioProcessor::renderGeneratorBlock (int numSamples, double blockStartTime) noexcept
{
    // The hand-over of the block's events to the sound engine, which renders
    // its voices into the wet buffer while it dispatches them in time order.
    // The place kept free for the marker (taken only if the look-ahead
    // delivered more than its half of the room).
    const TriggerEvent end { TriggerEvent::endOfBlock, numSamples };
    if (blockEvents.size() == blockEvents.capacity() && ! blockEvents.empty())
        blockEvents.back() = end;
    else
        blockEvents.push_back (end);
    generator->renderBlock (numSamples, blockEvents.data(), (int) blockEvents.size(), wetBuffer.getArrayOfWritePointers(),
                            std::min (2, wetBuffer.getNumChannels()), blockStartTime);
}

//============================================================================== output
void Drumvex3AudioProcessor::updateGainTargets (const AudioSettings& settings) noexcept
{
    float dry = 0.0f, wet = 0.0f;

    if (settings.dryWetMode == 0)
    {
        const auto dryDb = hostSlot (dryLevelSlot), wetDb = hostSlot (volumeSlot);
        dry = dryDb <= levelOff ? 0.0f : murl::fastDbToGain (dryDb);
        wet = wetDb <= levelOff ? 0.0f : murl::fastDbToGain (wetDb);
    }
    else
    {
        const auto mix = juce::jlimit (0.0f, 1.0f, hostSlot (outputMixSlot) * 0.01f);
        dry = 1.0f - mix;
        wet = murl::fastDbToGain (hostSlot (volumeSlot)) * mix;
    }

    setRampTarget (dryGain, dry, gainRampLength);
    setRampTarget (wetGain, wet, gainRampLength);
}

void Drumvex3AudioProcessor::processOutput (juce::AudioBuffer<float>& buffer, const AudioSettings& settings) noexcept
{
    const auto n = buffer.getNumSamples();

    // While a preset loads the targets keep their values; running ramps go on.
    if (! presetLoading.load (std::memory_order_acquire))
        updateGainTargets (settings);

    // Listening to the filtered side-chain, or to the recorder's input on the
    // Record tab: the buffer is heard as it is.
    static constexpr int recordTab = 7;
    if (settings.listen || (settings.soundEditTab == recordTab && settings.recordListen))
        return;

    const auto numOutputs = getTotalNumOutputChannels();
    const auto numInputs = std::max (1, std::min (getTotalNumInputChannels(), buffer.getNumChannels()));

    // A sample file the editor previews joins the voices, at the wet gain.
    if (generator->previewPlayer.isPlaying())
        generator->previewPlayer.addNextBlock (wetBuffer, numOutputs);

    applyGainRamp (wetGain, wetBuffer, n);
    applyGainRamp (dryGain, buffer, n);

    // The framework filled outputs without an input before the hook; the
    // dry gain and delay have kept them equal to the last input channel.
    for (int c = numInputs; c < std::min (numOutputs, buffer.getNumChannels()); ++c)
        buffer.copyFrom (c, 0, buffer, numInputs - 1, 0, n);

    for (int c = 0; c < std::min (numOutputs, buffer.getNumChannels()); ++c)
        buffer.addFrom (c, 0, wetBuffer, std::min (c, wetBuffer.getNumChannels() - 1), 0, n);
}
