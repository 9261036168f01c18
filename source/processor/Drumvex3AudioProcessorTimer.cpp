#include "processor/Drumvex3AudioProcessor.h"

#include "engine/sound/SamplePoolManager.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "state/TextAndNumberHelpers.h"

namespace ids = murl::ids;

namespace
{
constexpr int maxLabelNumber = 1023;

/** The first of "<base>1" … "<base>1023" that no layer of the list carries;
    the last one when all are taken. */
juce::String firstFreeLabel (const juce::ValueTree& sampleList, const juce::String& base)
{
    for (int i = 1; i < maxLabelNumber; ++i)
        if (! murl::isLayerLabelUsed (sampleList, base + juce::String (i)))
            return base + juce::String (i);

    return base + juce::String (maxLabelNumber);
}
} // namespace

//==============================================================================
void Drumvex3AudioProcessor::timerTick()
{
    murl::PluginProcessor::timerTick();

    // Sounds, snapshots and voice storage the audio thread let go of are freed
    // here, so nothing the audio side retired outlives a tick.
    generator->collectGarbage();
    sideChainFilters->collectGarbage();
    audioSettings.collectGarbage();

    // The stream time as the audio side last published it with its display events.
    paramsTree.setProperty (ids::timestamp, displayEvents.getLatestTime(), nullptr);

    // Without an editor nobody draws: the new-data flags stay set, so the
    // first tick after an editor opens publishes everything that changed.
    if (isEditorOpen())
        publishDisplayData();

    turnTakesIntoLayers();
    postMidiProgramChange();
}

juce::String Drumvex3AudioProcessor::getRecordingLabelBase() const
{
    auto base = paramsTree[ids::reclabel].toString();
    if (base.isEmpty())
        base = murl::presetShortName (paramsTree[ids::progname].toString());
    return base.trim() + " ";
}

void Drumvex3AudioProcessor::publishDisplayData()
{
    const auto timeRange = trigTree.getChildWithName (ids::disptimerange);
    const auto timeMin = (double) timeRange[ids::min];

    if (displayEvents.consumeDirty())
    {
        // Marks are kept for 0.1 s after they end, so one that just left the
        // view is not cut off at its edge.
        displayEvents.getRecent (displayEventScratch, (double) (0.1f - (float) timeMin));
        trigTree.getChildWithName (ids::events).setProperty (ids::vd, murl::toDisplayBlob (displayEventScratch), nullptr);
    }

    if (signalHistory.readAndClearNewDataFlag())
    {
        const auto now = signalHistory.getNow();
        const auto timeMax = juce::jmax (timeMin, (double) timeRange[ids::max]);
        if (signalHistory.getMinMaxPoints (signalScratch, timeMin + now, timeMax + now))
            trigTree.getChildWithName (ids::pretrigsignal).setProperty (ids::vd, murl::toDisplayBlob (signalScratch), nullptr);
    }

    auto& playbackEvents = generator->playbackEvents;
    if (playbackEvents.consumeDirty())
    {
        playbackEvents.getRecent (playbackEventScratch, playbackEvents.getRetention());
        trigTree.getChildWithName (ids::playbackevents).setProperty (ids::vd, murl::toDisplayBlob (playbackEventScratch), nullptr);
    }

    const auto freqRange = eqTree.getChildWithName (ids::freqrange);
    const auto low = (float) freqRange[ids::min], high = (float) freqRange[ids::max];

    if (preEqAnalyser.readAndClearNewDataFlag())
    {
        preEqAnalyser.getSpectrumCurve (spectrumScratch, low, high);
        eqTree.getChildWithName (ids::anlzdatapre).setProperty (ids::vd, murl::toDisplayBlob (spectrumScratch), nullptr);
    }

    if (postEqAnalyser.readAndClearNewDataFlag())
    {
        postEqAnalyser.getSpectrumCurve (spectrumScratch, low, high);
        auto post = eqTree.getChildWithName (ids::anlzdatapost);
        post.setProperty (ids::vd, murl::toDisplayBlob (spectrumScratch), nullptr);
        post.setProperty (ids::peakfreq, (double) postEqAnalyser.getPeakFrequency(), nullptr);
    }
}

void Drumvex3AudioProcessor::turnTakesIntoLayers()
{
    if (! (bool) paramsTree[ids::recinput] || ! inputRecorder.isArmed())
        return;

    if (inputRecorder.getRemainingTakes() <= 0 && inputRecorder.getPendingTakeStart() < 0 && inputRecorder.getNumQueuedTakes() == 0)
        paramsTree.setProperty (ids::recinput, false, nullptr);

    auto sampleList = getRootGrandchild (ids::sampler, ids::slist);
    const auto labelBase = getRecordingLabelBase();
    const auto takeRate = getMessageThreadRate();

    int activeStart = 0, activeEnd = 0;
    while (const auto take = inputRecorder.popRecording (activeStart, activeEnd))
    {
        auto layer = murl::createSampleNode (firstFreeLabel (sampleList, labelBase), {});
        sampleList.appendChild (layer, &undoManager);

        juce::MemoryBlock wav;
        murl::writeWavToMemory (*take, 32, takeRate, wav);

        juce::ValueTree activeRange (ids::actrange);
        activeRange.setProperty (ids::min, activeStart, nullptr);
        activeRange.setProperty (ids::max, activeEnd, nullptr);
        layer.appendChild (activeRange, &undoManager);

        layer.setProperty (ids::fadeintime, (double) 0.1f, nullptr);
        layer.setProperty (ids::fadeouttime, 3.0, nullptr);
        layer.setProperty (ids::data, wav, &undoManager);

        // Adding a layer does not make a sound by itself: the take is heard
        // from the next block on, not only after the next rebuild.
        generator->poolManager.loadSample (layer);
    }
}

void Drumvex3AudioProcessor::postMidiProgramChange()
{
    // Taking the number clears it, so each change is posted once; changes
    // that arrived since the last tick leave only the latest.
    const auto program = takeMidiProgram();
    if (program < 0)
        return;

    juce::ValueTree command (ids::midipresetchange);
    command.setProperty (ids::val, program, nullptr);
    postGuiEvent (command);
}
