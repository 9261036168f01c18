#include "processor/Drumvex3AudioProcessor.h"

#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "state/TextAndNumberHelpers.h"
#include "state/TreeHelpers.h"

#include <vector>

namespace ids = murl::ids;

namespace
{
/** Versions whose states need converting, as parseVersionNumber gives them. */
constexpr int version3_2_1 = 197121;
constexpr int version3_4_0 = 197632;

/** Multiplies "min" and "max" of `range` (read as numbers, 0 when missing) by `factor`. */
void scaleRange (juce::ValueTree range, double factor)
{
    for (const auto& bound : { ids::min, ids::max })
        range.setProperty (bound, (double) range.getProperty (bound, 0.0) * factor, nullptr);
}

/** Before 3.2.1 the voice count followed the playback mode. */
void convertPlaybackMode (juce::ValueTree& state)
{
    const auto trigParams = murl::getChildOfChild (state, ids::trig, ids::params);
    auto samplerParams = murl::getChildOfChild (state, ids::sampler, ids::params);
    if (! samplerParams.isValid())
        return;

    const auto mode = (int) trigParams.getProperty (ids::playbackmode, 0);
    samplerParams.setProperty (ids::poly, mode == 1 ? 1 : (mode == 2 ? 0 : 17), nullptr);
}

/** Before 3.4.0 modulation and the output filter were sampler-wide and view
    ranges counted samples; they move into each layer and into milliseconds. */
void moveSamplerSettingsIntoLayers (juce::ValueTree& state)
{
    auto samplerParams = murl::getChildOfChild (state, ids::sampler, ids::params);
    std::vector<juce::ValueTree> layers;
    murl::collectLayers (murl::getChildOfChild (state, ids::sampler, ids::slist), layers, false);

    const auto filterType = (int) samplerParams.getProperty (ids::outfilttype, 0);

    for (auto& layer : layers)
    {
        auto modList = layer.getChildWithName (ids::modlist);
        if (! modList.isValid())
        {
            modList = juce::ValueTree (ids::modlist);
            layer.appendChild (modList, nullptr);
        }

        modList.setProperty (ids::levelmod, samplerParams.getProperty (ids::levelmod, 100.0), nullptr);
        modList.setProperty (ids::pitchmodmin, samplerParams.getProperty (ids::pitchmodmin, 0.0), nullptr);
        modList.setProperty (ids::pitchmodmax, samplerParams.getProperty (ids::pitchmodmax, 0.0), nullptr);
        modList.setProperty (ids::pitchmodsource, 4, nullptr);
        modList.setProperty (ids::pitchmodrand, samplerParams.getProperty (ids::pitchmodrand, 0.0), nullptr);

        if (filterType != 0)
        {
            modList.setProperty (ids::filtmodmin, samplerParams.getProperty (ids::filtmodmin, 0.0), nullptr);
            modList.setProperty (ids::filtmodmax, samplerParams.getProperty (ids::filtmodmax, 0.0), nullptr);
            modList.setProperty (ids::filtermodrand, 0.0, nullptr);
            modList.setProperty (ids::filtermodmode, 0, nullptr);
            modList.setProperty (ids::filtermodsource, 4, nullptr);

            auto filter = layer.getChildWithName (ids::filter);
            if (! filter.isValid())
            {
                filter = juce::ValueTree (ids::filter);
                layer.appendChild (filter, nullptr);
            }
            filter.setProperty (ids::type, filterType, nullptr);
            filter.setProperty (ids::gain, samplerParams[ids::outfilreso], nullptr);
            filter.setProperty (ids::bw, samplerParams[ids::outfilbw], nullptr);
        }

        if (auto range = layer.getChildWithName (ids::visrange); range.isValid())
            scaleRange (range, 1000.0 / (double) layer.getProperty (ids::samplerate, 44100.0));
    }

    auto samplerRange = samplerParams.getChildWithName (ids::visrange);
    if (! samplerRange.isValid())
        return;

    scaleRange (samplerRange, 1000.0 / 44100.0);

    const auto firstRange = layers.empty() ? juce::ValueTree() : layers.front().getChildWithName (ids::visrange);
    if (! (bool) samplerParams.getProperty (ids::vrangelock, true) && firstRange.isValid())
        for (const auto& bound : { ids::min, ids::max })
            samplerRange.setProperty (bound, firstRange[bound], nullptr);
}

/** The MIDI note filter moved from the root "params" to "eq" "params". */
void moveMidiNoteFilter (juce::ValueTree& state)
{
    auto eqParams = murl::getChildOfChild (state, ids::eq, ids::params);
    if (! eqParams.isValid() || eqParams.hasProperty (ids::midinotelow))
        return;

    const auto params = state.getChildWithName (ids::params);
    for (const auto& property : { ids::midinotelow, ids::midinotehigh, ids::midich })
        eqParams.setProperty (property, (int) params.getProperty (property, 0), nullptr);
}

/** EQ bands from before "poles" existed get their kind's default. */
void addMissingPoleCounts (juce::ValueTree& state, const murl::FilterFactory& factory)
{
    for (auto band : murl::getChildOfChild (state, ids::eq, ids::filters))
    {
        if (! band.hasType (ids::filter) || band.hasProperty (ids::poles))
            continue;

        const auto position = juce::jlimit (0, factory.getNumPrototypes() - 1, (int) band.getProperty (ids::type, 0));
        band.setProperty (ids::poles, (double) factory.getPrototype (position).getDefaultPoles(), nullptr);
    }
}
} // namespace

//==============================================================================
void Drumvex3AudioProcessor::stripRuntimeState (juce::ValueTree& state)
{
    murl::PluginProcessor::stripRuntimeState (state);

    auto sampler = state.getChildWithName (ids::sampler);
    sampler.removeChild (murl::getChildWithType (sampler, ids::soverview), nullptr);

    auto sampleList = sampler.getChildWithName (ids::slist);
    for (const auto& property : { ids::storage, ids::selected, ids::samplenotfound })
        murl::removePropertyRecursively (sampleList, property, nullptr);
    // The live tree holds a layer's audio in place of a WAV image it re-encodes exactly.
    SamplePoolManager::encodeKeptAudio (sampleList);

    murl::removePropertyRecursively (murl::getChildOfChild (state, ids::eq, ids::filters), ids::selected, nullptr);
    murl::removePropertyRecursively (murl::getChildOfChild (state, ids::eq, ids::params), ids::selected, nullptr);

    auto params = state.getChildWithName (ids::params);
    params.removeProperty (ids::recinput, nullptr);
    params.removeProperty (ids::testsignal, nullptr);
}

bool Drumvex3AudioProcessor::upgradeState (juce::ValueTree& state)
{
    if (! murl::PluginProcessor::upgradeState (state))
        return false;

    // A state from a newer program than this one is refused.
    const auto version = murl::parseVersionNumber (state[ids::version].toString());
    if (version > murl::parseVersionNumber (pluginVersion))
        return false;

    if (version < version3_2_1)
        convertPlaybackMode (state);

    if (version < version3_4_0)
        moveSamplerSettingsIntoLayers (state);

    moveMidiNoteFilter (state);
    addMissingPoleCounts (state, detectorFilterFactory);
    return true;
}

void Drumvex3AudioProcessor::adjustLoadedState (juce::ValueTree& state)
{
    murl::PluginProcessor::adjustLoadedState (state);

    savedDetectionLock = (bool) paramsTree[ids::detectionlock];
    savedEqVisible = (bool) eqParams[ids::visible];
    savedWetGain = currentWetGain.load (std::memory_order_relaxed);

    // The audio side must not build groups from a half-emptied or half-merged list.
    generator->setSuspended (true);
    loadPublishing.emplace (*generator);

    // The merge appends the incoming layers anew, so the live list must be
    // empty for it to become exactly the incoming one.
    getRootGrandchild (ids::sampler, ids::slist).removeAllChildren (&undoManager);

    if (savedDetectionLock)
    {
        state.removeChild (state.getChildWithName (ids::eq), nullptr);
        state.removeChild (state.getChildWithName (ids::trig), nullptr);
        return;
    }

    auto liveBands = eqTree.getChildWithName (ids::filters);
    const auto incomingBands = murl::getChildOfChild (state, ids::eq, ids::filters).getNumChildren();
    while (liveBands.getNumChildren() > incomingBands)
        liveBands.removeChild (liveBands.getNumChildren() - 1, &undoManager);
}

void Drumvex3AudioProcessor::stateLoaded()
{
    murl::PluginProcessor::stateLoaded();

    // A preset switch keeps the user's detection lock and EQ visibility.
    if (presetLoading.load (std::memory_order_acquire))
    {
        paramsTree.setProperty (ids::detectionlock, savedDetectionLock, nullptr);
        eqParams.setProperty (ids::visible, savedEqVisible, nullptr);
    }

    // The previous preset's voices go on scaled by the wet gain they were heard at.
    // A muted output has nothing to ring out: a tail gain of 0 would mean "no
    // tails" to the generator and leave them playing at the new preset's level.
    const auto keepTails = presetLoading.load (std::memory_order_acquire)
                           && (bool) globalParamsTree[ids::presetswitchtails] && savedWetGain > 0.0f;
    generator->rebuildSoundPool (keepTails);
    loadPublishing.reset(); // the new table is out before the forced rebuild below takes it
    if (keepTails)
        generator->setTailGain (savedWetGain);

    generator->forceRebuild();
}
