/*
 * Assembles one plug-in instance and answers the host's questions about bypass, channel layouts
 * and the editor. The constructor works in a fixed order: buffers and display sources, the choke
 * group membership, the state tree, then the filter list and generator that attach to parts of
 * that tree, and at the end the default state and the first published audio settings. Tree nodes
 * are shared handles, so the members kept here and the nodes under the root are the same data. The
 * remaining functions pass rates to the analysers and build the tree that a detector preset is
 * saved from.
 */
#include "processor/Drumvex3AudioProcessor.h"

#include "gui/foundation/frame/ScalablePluginEditor.h"
#include "gui/pages/shell/Drumvex3GUI.h"
#include "processor/DataFolder.h"
#include "state/Identifiers.h"
#include "state/TreeHelpers.h"
#include "state/ranges/ProductParameterRanges.h"

namespace ids = murl::ids;
namespace pr = murl::pr;

namespace
{
constexpr int numHostParamSlots = 19;
// Slot indices count from 0, so this is the seventh slot. buildStateTree binds the bypass property
// to it and getBypassParameter hands the same slot to the host; both must use this constant.
constexpr int bypassSlot = 6;
constexpr int undoTransactionsKept = 10;
constexpr int workBufferLength = 2048;

/** A value stored as a double that the detector reads in single precision:
    0.1 is kept as 0.10000000149011612. */
double storedAsFloat (double value) noexcept
{
    // The round trip through float drops the digits that single precision cannot hold, so 0.71
    // becomes about 0.70999998 and compares equal to the same value read as a float.
    return (double) (float) value;
}

juce::ValueTree rangeNode (const juce::Identifier& type, double min, double max, double minWidth)
{
    juce::ValueTree node (type);
    node.setProperty (ids::min, min, nullptr);
    node.setProperty (ids::max, max, nullptr);
    node.setProperty (ids::minwidth, storedAsFloat (minWidth), nullptr);
    return node;
}
} // namespace

//==============================================================================
Drumvex3AudioProcessor::Drumvex3AudioProcessor()
    : murl::PluginProcessor (numHostParamSlots)
{
    // With a limit of one unit, the second argument decides: juce::UndoManager keeps at least that
    // many transactions however large they are, so about ten steps stay undoable.
    undoManager.setMaxNumberOfStoredUnits (1, undoTransactionsKept);

    // Not yet here: the transient detector, built before the input recorder
    // (a member, created empty and unarmed) once it exists.

    preEqAnalyser.setFFTSize (4096);
    postEqAnalyser.setFFTSize (4096);
    // Peaks are tracked after the EQ only, matching the tree, which has a peak switch for the
    // post-EQ analyser and none for the other.
    postEqAnalyser.setPeakTracking (true);

    // The detector's working buffers have one channel; only the wet buffer is stereo.
    sideChainBuffer.setSize (1, workBufferLength);
    levelBuffer.setSize (1, workBufferLength);
    transientBuffer.setSize (1, workBufferLength);
    wetBuffer.setSize (2, workBufferLength);

    signalHistory.prepare (10.1f, 1.0f, sampleRate, 400);

    // The detector display's events: room for 32768 over 11.1 s (kept in
    // single precision, as the display reads it).
    displayEvents.setCapacity (32768);
    displayEvents.setRetention ((double) 11.1f);

    // The new member starts in group 0, which agrees with the "chokegroup" value of 0 that
    // buildStateTree writes next.
    chokeMember = ChokeGroupRegistry::join();

    // Must run before the filter list and the generator are made: both are given children of the
    // tree, and looking these up earlier would yield invalid nodes.
    buildStateTree();
    setAnalyserSampleRate (sampleRate);
    setAnalyserGuiRate();

    // The factory is declared above the filter list in the class, so it is released after it.
    sideChainFilters = std::make_unique<murl::FilterListAudioProcessor> (eqTree.getChildWithName (ids::filters),
                                                                          detectorFilterFactory);

    // The look-ahead queue is a member, empty until the first prepare. The
    // generator takes "sampler" with its layer list and builds the sounds of
    // the layers already there.
    generator = std::make_unique<murl::drumvexGenerator>();
    generator->attachToTree (getRootTree().getChildWithName (ids::sampler), &getUndoManager(), generatorRange);
    generator->rebuildSoundPool (false);

    // Comes after the generator because this step may load the Init preset, and the stateLoaded
    // hook rebuilds the sounds through the generator.
    initDefaultState();
    // Prepare takes these settings as the message thread last published them.
    publishAudioSettings();
    constructionFinished();
}

// The members go in reverse order of declaration, which is the release order.
Drumvex3AudioProcessor::~Drumvex3AudioProcessor()
{
    // Runs while all members are still alive, since C++ destroys them only after this body has
    // ended.
    holdMessageThreadUntilDestroyed();
}

//============================================================================== state tree
void Drumvex3AudioProcessor::buildStateTree()
{
    // Sets a property, then binds a host slot to it (the slot takes the value
    // as its default).
    const auto setAndBind = [this] (juce::ValueTree& node, const juce::Identifier& property, const juce::var& value,
                                    const murl::ParameterRange& range, const juce::String& name,
                                    const juce::String& shortName, int slot)
    {
        node.setProperty (property, value, nullptr);
        bindHostParam (node, property, &range, name, shortName, slot);
    };

    // Only the first entry spells out the pair type; the list deduces its element type from it and
    // the plain braces after it convert to that. Removing it from the first entry breaks the loop.
    for (const auto& [property, value] : { std::pair<const juce::Identifier&, juce::var> { ids::selectsamplesonload, false },
                                           { ids::showdisplayhints, true },
                                           { ids::defaultstorage, 1 },
                                           { ids::presetswitchtails, false } })
        getGlobalSettings().writeDefault (property, value);

    auto& params = paramsTree;
    params.setProperty (ids::timestamp, 0.0, nullptr);
    // The last argument is the host slot and does not follow the order of the calls. This function
    // fills slots 0 to 13 and 18 and leaves 14 to 17 unbound. Changing a number moves the setting
    // to another host parameter.
    setAndBind (params, ids::leveldry, -80.0, levelRange, "Dry Level", "DryLev", 0);
    setAndBind (params, ids::levelwet, 0.0, levelRange, "Volume", "Volume", 1);
    setAndBind (params, ids::drywet, 100.0, pr::percent, "Output Mix", "OutMix", 18);
    params.setProperty (ids::dryWetMode, 0, nullptr);
    params.setProperty (ids::recinput, false, nullptr);
    params.setProperty (ids::recpreroll, 250.0, nullptr);
    params.setProperty (ids::recpostroll, 500.0, nullptr);
    params.setProperty (ids::reccountlim, 10, nullptr);
    params.setProperty (ids::reclisten, false, nullptr);
    setAndBind (params, ids::bypass, false, pr::onOff, "Bypass", "Bypass", bypassSlot);
    params.setProperty (ids::progname, "Init", nullptr);
    params.setProperty (ids::presetdesc, "Click to edit this preset description.", nullptr);
    params.setProperty (ids::detectionlock, false, nullptr);

    //==========================================================================
    eqTree = juce::ValueTree (ids::eq);
    // Appended while still empty: the handle and the root share one node, so everything added to
    // eqTree below appears under the root as well.
    rootTree.appendChild (eqTree, nullptr);

    juce::ValueTree eqParamsNode (ids::params);
    eqTree.appendChild (eqParamsNode, nullptr);
    for (const auto& [property, value] : { std::pair<const juce::Identifier&, juce::var> { ids::listen, false },
                                           { ids::visible, false },
                                           { ids::analyzerpreenabled, false },
                                           { ids::analyzerpostenabled, true },
                                           { ids::analyzerpostpeaks, false },
                                           { ids::analyzerresolution, 0 },
                                           { ids::analyzerdecay, 2 },
                                           { ids::filtergainrange, 1 },
                                           { ids::midich, 0 },
                                           { ids::midinotelow, 0 },
                                           { ids::midinotehigh, 127 } })
        eqParamsNode.setProperty (property, value, nullptr);

    // Only the minimum width goes through storedAsFloat; the two limits stay doubles. Here 0.1 is
    // stored as 0.10000000149011612, while 50 and 15000 are kept as given.
    eqTree.appendChild (rangeNode (ids::freqrange, 50.0, 15000.0, 0.1), nullptr);
    eqTree.appendChild (rangeNode (ids::gainrange, -80.0, 0.0, 0.2), nullptr);

    juce::ValueTree filters (ids::filters);
    eqTree.appendChild (filters, nullptr);

    juce::ValueTree band (ids::filter);
    band.setProperty (ids::type, 0, nullptr);
    band.setProperty (ids::enabled, true, nullptr);
    band.setProperty (ids::freq, 1000.0, nullptr);
    band.setProperty (ids::gain, 0.0, nullptr);
    band.setProperty (ids::bw, 1.0, nullptr);
    band.setProperty (ids::q, storedAsFloat (0.71), nullptr);
    band.setProperty (ids::poles, 2.0, nullptr);
    band.setProperty (ids::slope, 1.0, nullptr);
    // The one append in this function that goes through the undo manager, so adding the band is
    // recorded as an undoable action while the nodes around it are not.
    filters.appendChild (band, &undoManager);

    eqTree.appendChild (juce::ValueTree (ids::anlzdatapre), nullptr);
    eqTree.appendChild (juce::ValueTree (ids::anlzdatapost), nullptr);

    //==========================================================================
    trigTree = juce::ValueTree (ids::trig);
    rootTree.appendChild (trigTree, nullptr);
    trigTree.appendChild (rangeNode (ids::dispvaluerange, -55.0, 5.0, 0.1), nullptr);
    trigTree.appendChild (rangeNode (ids::disptimerange, -5.0, 0.0, 0.1), nullptr);

    juce::ValueTree trigParamsNode (ids::params);
    trigTree.appendChild (trigParamsNode, nullptr);
    // Threshold and maximum level share one range object but have separate slots, 2 and 3. The
    // slots of the following calls jump (7, 5, 11, 4), so they cannot be replaced by a running
    // counter.
    setAndBind (trigParamsNode, ids::thresholdmin, -40.0, thresholdRange, "Threshold", "Thrshd", 2);
    setAndBind (trigParamsNode, ids::thresholdmax, 0.0, thresholdRange, "Trig Max Level", "TrgMax", 3);
    setAndBind (trigParamsNode, ids::holdtime, 20.0, holdTimeRange, "Holdtime", "HldTme", 7);
    setAndBind (trigParamsNode, ids::retriglev, 40.0, retriggerLevelRange, "Retrig Level", "RTgLev", 5);
    setAndBind (trigParamsNode, ids::sensitivity, 100.0, pr::percent200, "Trans Sens", "TrSens", 11);
    setAndBind (trigParamsNode, ids::hysteresis, 3.0, hysteresisRange, "Hysteresis", "Hyst", 4);
    trigParamsNode.setProperty (ids::timegrid, 0, nullptr);
    trigParamsNode.setProperty (ids::triggeralgorithm, 0, nullptr);
    trigParamsNode.setProperty (ids::transientdetection, false, nullptr);
    trigParamsNode.setProperty (ids::latencymode, 0, nullptr);

    trigTree.appendChild (juce::ValueTree (ids::events), nullptr);
    trigTree.appendChild (juce::ValueTree (ids::pretrigsignal), nullptr);
    trigTree.appendChild (juce::ValueTree (ids::playbackevents), nullptr);

    //==========================================================================
    juce::ValueTree sampler (ids::sampler);
    rootTree.appendChild (sampler, nullptr);
    sampler.appendChild (juce::ValueTree (ids::slist), nullptr);

    juce::ValueTree overview (ids::soverview);
    overview.appendChild (juce::ValueTree (ids::ch0), nullptr);
    overview.appendChild (juce::ValueTree (ids::ch1), nullptr);
    sampler.appendChild (overview, nullptr);

    juce::ValueTree samplerParamsNode (ids::params);
    sampler.appendChild (samplerParamsNode, nullptr);

    // "xfade" and "dynamics" are bound before they exist: their host
    // defaults are 0, their values follow the tree once set below.
    samplerParamsNode.setProperty (ids::poly, 8, nullptr);
    samplerParamsNode.setProperty (ids::wvzoom, 1.0, nullptr);
    samplerParamsNode.setProperty (ids::levelmod, 100.0, nullptr);
    bindHostParam (samplerParamsNode, ids::xfade, &pr::percent, "Crossfade", "XFade", 8);
    samplerParamsNode.setProperty (ids::pitchmodmin, 0.0, nullptr);
    bindHostParam (samplerParamsNode, ids::dynamics, &pr::percent200, "Dynamics", "Dyna", 9);
    // Has to stay below the bind: set earlier, 25 would become the slot's default in place of 0.
    // The same holds for "dynamics" and its 100.
    samplerParamsNode.setProperty (ids::xfade, 25.0, nullptr);
    setAndBind (samplerParamsNode, ids::mod1, 0.0, pr::zeroToOne, "Mod a", "Moda", 12);
    setAndBind (samplerParamsNode, ids::mod2, 0.0, pr::zeroToOne, "Mod b", "Modb", 13);
    samplerParamsNode.setProperty (ids::mod1name, "a", nullptr);
    samplerParamsNode.setProperty (ids::mod2name, "b", nullptr);
    setAndBind (samplerParamsNode, ids::pitch, 0.0, pitchRange, "Tuning", "Tuning", 10);
    samplerParamsNode.setProperty (ids::dynamics, 100.0, nullptr);

    juce::ValueTree visibleRange (ids::visrange);
    visibleRange.setProperty (ids::min, 0, nullptr);
    visibleRange.setProperty (ids::max, 1000, nullptr);
    samplerParamsNode.appendChild (visibleRange, nullptr);

    samplerParamsNode.setProperty (ids::showrefenv, true, nullptr);
    samplerParamsNode.setProperty (ids::showenvnumbers, false, nullptr);
    samplerParamsNode.setProperty (ids::chokegroup, 0, nullptr);

    // Until these assignments the three members are invalid trees, so nothing called while the
    // tree is being built may rely on them; the local nodes are used instead.
    eqParams = eqParamsNode;
    trigParams = trigParamsNode;
    samplerParams = samplerParamsNode;
}

// The analysers' two rates have two writers: prepare (on the host's thread)
// sets the sample rate, the message thread the GUI rate from the settings.
void Drumvex3AudioProcessor::setAnalyserSampleRate (double rate)
{
    // Each analyser is compared on its own and set only when its rate differs, so preparing again
    // at the same rate leaves both untouched.
    for (auto* analyser : { &postEqAnalyser, &preEqAnalyser })
        if (analyser->getSampleRate() != rate)
            analyser->setSampleRate (rate);
}

void Drumvex3AudioProcessor::setAnalyserGuiRate()
{
    // Read from the settings once, so both analysers get the same rate even though they are
    // compared one by one.
    const auto guiRate = (double) getGuiRate (globalParamsTree[ids::guirate]);

    for (auto* analyser : { &postEqAnalyser, &preEqAnalyser })
        if (analyser->getGuiRate() != guiRate)
            analyser->setGuiRate (guiRate);
}

double Drumvex3AudioProcessor::getMessageThreadRate() const noexcept
{
    // Fetched once so that the test and the result use the same value even if the host prepares in
    // between. Before the first prepare the result is 44100.
    const auto prepared = getPreparedRate();
    return prepared > 0.0 ? prepared : unpreparedRate;
}

//============================================================================== identity and buses
juce::AudioProcessorParameter* Drumvex3AudioProcessor::getBypassParameter() const
{
    return getNumHostParams() > bypassSlot ? getHostParam (bypassSlot) : nullptr;
}

bool Drumvex3AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;

    const auto numIn = layouts.getMainInputChannels();
    const auto numOut = layouts.getMainOutputChannels();
    // Subtracting 1 maps the allowed counts 1 and 2 to 0 and 1, so a main bus with no channels
    // gives -1 and is refused. Mono to stereo passes; stereo to mono fails the last test. Further
    // buses are not looked at.
    return juce::isPositiveAndBelow (numIn - 1, 2) && juce::isPositiveAndBelow (numOut - 1, 2) && numOut >= numIn;
}

juce::AudioProcessorEditor* Drumvex3AudioProcessor::createEditor()
{
    // The scalable wrapper declares itself resizable in the hosts that need it.
    auto editor = std::make_unique<murl::ScalablePluginEditor> (*this, std::make_unique<Drumvex3GUI> (*this));

    // The last flag is false so that opening an editor is not reported to the host as a change of
    // the saved state.
    updateHostDisplay (ChangeDetails().withLatencyChanged (true)
                                      .withParameterInfoChanged (true)
                                      .withProgramChanged (true)
                                      .withNonParameterStateChanged (false));
    // Until this point the unique_ptr would free the editor if the host notification threw;
    // release passes ownership to the caller.
    return editor.release();
}

//============================================================================== tree access
juce::ValueTree Drumvex3AudioProcessor::getRootGrandchild (const juce::Identifier& a, const juce::Identifier& b) const
{
    return murl::getChildOfChild (rootTree, a, b);
}

juce::File Drumvex3AudioProcessor::getDetectorPresetFolder()
{
    const auto path = murl::getDataFolderChildPath ("Detector");
    return path.isEmpty() ? juce::File() : juce::File (path);
}

juce::ValueTree Drumvex3AudioProcessor::createDetectorPresetTree (const juce::ValueTree& root)
{
    juce::ValueTree preset (ids::plugindata);

    // A node can have only one parent, so the children are copied rather than moved out of the
    // given root. The copies also let the removals below leave the live settings alone. A missing
    // "eq" or "trig" is simply left out.
    for (const auto& type : { ids::eq, ids::trig })
        if (const auto child = root.getChildWithName (type); child.isValid())
            preset.appendChild (child.createCopy(), nullptr);

    murl::getChildOfChild (preset, ids::trig, ids::params).removeProperty (ids::playbackmode, nullptr);
    murl::getChildOfChild (preset, ids::eq, ids::params).removeProperty (ids::visible, nullptr);
    // Runs last and over the whole copy, because "vd" may sit at any depth, unlike the two
    // properties above, which are removed from one known node each.
    murl::removePropertyRecursively (preset, ids::vd, nullptr);
    return preset;
}
