#include "processor/Drumvex3AudioProcessor.h"
#include "support/TestProduct.h"

#include "processor/DataFolder.h"
#include "processor/StateStream.h"
#include "state/Identifiers.h"
#include "state/SampleListOperations.h"
#include "state/TreeHelpers.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using Drumvex3StateHooksTest = FreshHomeTest;

/** An incoming state of `version` (none when empty) with the nodes the rules read. */
juce::ValueTree oldState (const juce::String& version)
{
    auto state = juce::ValueTree::fromXml (R"(
        <plugindata magic="Drumvex3">
          <params midinotelow="36" midinotehigh="40" midich="2"/>
          <eq><params/><filters><filter type="1"/><filter/><filter type="99" poles="6.0"/></filters></eq>
          <trig><params playbackmode="2"/></trig>
          <sampler>
            <params levelmod="80.0" pitchmodmin="-1.0" pitchmodmax="2.0" pitchmodrand="0.5"
                    outfilttype="3" filtmodmin="-10.0" filtmodmax="10.0" outfilreso="0.7" outfilbw="2.0"
                    vrangelock="0"><visrange min="441" max="882"/></params>
            <slist>
              <sample label="a"><visrange min="4410" max="8820"/></sample>
              <sgroup><sample label="b" samplerate="48000"><visrange min="0" max="48000"/><modlist levelmod="1.0"/></sample></sgroup>
            </slist>
          </sampler>
        </plugindata>)");
    if (version.isNotEmpty())
        state.setProperty (ids::version, version, nullptr);
    return state;
}

juce::ValueTree layer (const juce::ValueTree& state, int index)
{
    std::vector<juce::ValueTree> layers;
    murl::collectLayers (murl::getChildOfChild (state, ids::sampler, ids::slist), layers, false);
    return layers[(size_t) index];
}

TEST_F (Drumvex3StateHooksTest, NewerStatesAreRefusedAndCurrentOnesSkipTheOldConversions)
{
    Drumvex3AudioProcessor processor;

    for (const auto* newer : { "3.7.6", "4.0", "3.8" })
    {
        auto state = oldState (newer);
        const auto before = state.createCopy();
        EXPECT_FALSE (processor.upgradeState (state)) << newer;
        EXPECT_TRUE (state.isEquivalentTo (before)) << newer;
    }

    for (const auto* current : { "3.7.5", "3.5.1", "3.4.0" })
    {
        auto state = oldState (current);
        ASSERT_TRUE (processor.upgradeState (state)) << current;
        EXPECT_FALSE (murl::getChildOfChild (state, ids::sampler, ids::params).hasProperty (ids::poly)) << current;
        EXPECT_FALSE (layer (state, 0).getChildWithName (ids::modlist).isValid()) << current;
        EXPECT_EQ ((double) layer (state, 0).getChildWithName (ids::visrange)[ids::max], 8820.0) << current;
    }
}

TEST_F (Drumvex3StateHooksTest, AStateWithoutVersionGetsEveryConversion)
{
    Drumvex3AudioProcessor processor;
    auto state = oldState ({});
    ASSERT_TRUE (processor.upgradeState (state));

    const auto samplerParams = murl::getChildOfChild (state, ids::sampler, ids::params);
    EXPECT_EQ (samplerParams[ids::poly], juce::var (0));

    const auto first = layer (state, 0), second = layer (state, 1);
    const auto modList = first.getChildWithName (ids::modlist);
    EXPECT_EQ ((double) modList[ids::levelmod], 80.0);
    EXPECT_EQ ((double) modList[ids::pitchmodmin], -1.0);
    EXPECT_EQ ((double) modList[ids::pitchmodmax], 2.0);
    EXPECT_EQ ((int) modList[ids::pitchmodsource], 4);
    EXPECT_EQ ((double) modList[ids::filtmodmax], 10.0);
    EXPECT_EQ ((int) modList[ids::filtermodsource], 4);
    EXPECT_EQ ((int) first.getChildWithName (ids::filter)[ids::type], 3);
    EXPECT_EQ ((double) first.getChildWithName (ids::filter)[ids::bw], 2.0);
    EXPECT_EQ (second.getNumChildren(), 3) << "an existing modlist is reused, the filter appended";

    // View ranges from samples to milliseconds at each layer's rate.
    EXPECT_DOUBLE_EQ ((double) first.getChildWithName (ids::visrange)[ids::min], 100.0);
    EXPECT_DOUBLE_EQ ((double) first.getChildWithName (ids::visrange)[ids::max], 200.0);
    EXPECT_DOUBLE_EQ ((double) second.getChildWithName (ids::visrange)[ids::max], 1000.0);
    // Unlocked: the sampler's range follows the first layer.
    EXPECT_DOUBLE_EQ ((double) samplerParams.getChildWithName (ids::visrange)[ids::max], 200.0);

    const auto eqParams = murl::getChildOfChild (state, ids::eq, ids::params);
    EXPECT_EQ (eqParams[ids::midinotelow], juce::var (36));
    EXPECT_EQ (eqParams[ids::midich], juce::var (2));
    EXPECT_TRUE (state.getChildWithName (ids::params).hasProperty (ids::midinotelow)) << "the root keeps its values";

    const auto bands = murl::getChildOfChild (state, ids::eq, ids::filters);
    murl::DetectorFilterFactory factory;
    EXPECT_EQ (bands.getChild (0)[ids::poles], juce::var ((double) factory.getPrototype (1).getDefaultPoles()));
    EXPECT_EQ (bands.getChild (1)[ids::poles], juce::var ((double) factory.getPrototype (0).getDefaultPoles()));
    EXPECT_EQ (bands.getChild (2)[ids::poles], juce::var (6.0)) << "a stored pole count stays";
}

TEST_F (Drumvex3StateHooksTest, OldConversionsFollowTheirRules)
{
    Drumvex3AudioProcessor processor;

    struct Case { int playbackMode; int poly; };
    for (const auto c : { Case { 0, 17 }, Case { 1, 1 }, Case { 2, 0 }, Case { 7, 17 } })
    {
        auto state = oldState ("3.1");
        murl::getChildOfChild (state, ids::trig, ids::params).setProperty (ids::playbackmode, c.playbackMode, nullptr);
        ASSERT_TRUE (processor.upgradeState (state));
        EXPECT_EQ ((int) murl::getChildOfChild (state, ids::sampler, ids::params)[ids::poly], c.poly) << c.playbackMode;
        EXPECT_TRUE (murl::getChildOfChild (state, ids::trig, ids::params).hasProperty (ids::playbackmode));
    }

    // 3.3: no playback conversion; without an output filter no filter settings;
    // a locked view range is only scaled.
    auto state = oldState ("3.3");
    auto samplerParams = murl::getChildOfChild (state, ids::sampler, ids::params);
    samplerParams.setProperty (ids::outfilttype, 0, nullptr);
    samplerParams.setProperty (ids::vrangelock, true, nullptr);
    ASSERT_TRUE (processor.upgradeState (state));
    EXPECT_FALSE (samplerParams.hasProperty (ids::poly));
    EXPECT_FALSE (layer (state, 0).getChildWithName (ids::filter).isValid());
    EXPECT_FALSE (layer (state, 0).getChildWithName (ids::modlist).hasProperty (ids::filtmodmin));
    EXPECT_DOUBLE_EQ ((double) samplerParams.getChildWithName (ids::visrange)[ids::min], 441.0 * 1000.0 / 44100.0);
}

TEST_F (Drumvex3StateHooksTest, StrippingRemovesEveryRunTimeValue)
{
    Drumvex3AudioProcessor processor;
    auto sampleList = processor.getRootGrandchild (ids::sampler, ids::slist);
    auto sample = murl::createSampleNode ("x", {});
    sample.setProperty (ids::storage, 3, nullptr);
    sample.setProperty (ids::selected, true, nullptr);
    sample.setProperty (ids::samplenotfound, true, nullptr);
    sampleList.appendChild (sample, nullptr);
    processor.getEqTree().getChildWithName (ids::filters).getChild (0).setProperty (ids::selected, true, nullptr);
    processor.getParamsTree().setProperty (ids::recinput, true, nullptr);
    processor.getParamsTree().setProperty (ids::testsignal, true, nullptr);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto saved = murl::readStateTree (chunk.getData(), chunk.getSize());
    ASSERT_TRUE (saved.isValid());

    const auto xml = saved.toXmlString();
    for (const auto* word : { "storage=", "selected=", "samplenotfound=", "recinput=", "testsignal=", "<soverview" })
        EXPECT_FALSE (xml.contains (word)) << word;
    EXPECT_TRUE (xml.contains ("label=\"x\""));
}

/** Five live bands and a layer; returns the state of two bands to load. */
juce::ValueTree prepareLoad (Drumvex3AudioProcessor& processor)
{
    auto bands = processor.getEqTree().getChildWithName (ids::filters);
    const auto stateWithTwoBands = [&]
    {
        juce::MemoryBlock chunk;
        bands.appendChild (bands.getChild (0).createCopy(), nullptr);
        bands.getChild (1).setProperty (ids::freq, 250.0, nullptr);
        processor.getStateInformation (chunk);
        return chunk;
    }();
    while (bands.getNumChildren() < 5)
        bands.appendChild (bands.getChild (0).createCopy(), nullptr);
    processor.getRootGrandchild (ids::sampler, ids::slist).appendChild (murl::createSampleNode ("live", {}), nullptr);
    processor.getTrigParams().setProperty (ids::thresholdmin, -12.0, nullptr);
    processor.getEqParams().setProperty (ids::visible, true, nullptr);
    return murl::readStateTree (stateWithTwoBands.getData(), stateWithTwoBands.getSize());
}

TEST_F (Drumvex3StateHooksTest, ALoadReplacesLayersAndBandsUndoably)
{
    Drumvex3AudioProcessor processor;
    const auto incoming = prepareLoad (processor);
    auto& undo = processor.getUndoManager();
    undo.beginNewTransaction();

    // The product's own load path of a preset (through the command channel)
    // stays undoable; a host restore is not.
    const auto file = murl::getPresetFolder().getChildFile ("two.wbx5preset");
    ASSERT_TRUE (file.replaceWithText (incoming.toXmlString()));
    juce::ValueTree command (ids::loadprogram);
    command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
    processor.postGuiEvent (command);

    const auto bands = processor.getEqTree().getChildWithName (ids::filters);
    ASSERT_EQ (bands.getNumChildren(), 2);
    EXPECT_EQ ((double) bands.getChild (1)[ids::freq], 250.0);
    EXPECT_EQ (processor.getRootGrandchild (ids::sampler, ids::slist).getNumChildren(), 0);
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -40.0);
    EXPECT_TRUE ((bool) processor.getEqParams()[ids::visible]) << "a preset keeps the EQ visibility";

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (bands.getNumChildren(), 5);
    EXPECT_EQ (processor.getRootGrandchild (ids::sampler, ids::slist).getNumChildren(), 1);
}

TEST_F (Drumvex3StateHooksTest, TheDetectionLockKeepsTheLiveDetectorSettings)
{
    Drumvex3AudioProcessor processor;
    const auto incoming = prepareLoad (processor);
    processor.getParamsTree().setProperty (ids::detectionlock, true, nullptr);
    const auto liveEq = processor.getEqTree().createCopy();
    const auto liveTrig = processor.getTrigTree().createCopy();

    const auto file = murl::getPresetFolder().getChildFile ("locked.wbx5preset");
    auto unlocked = incoming.createCopy();
    unlocked.getChildWithName (ids::params).setProperty (ids::detectionlock, false, nullptr);
    ASSERT_TRUE (file.replaceWithText (unlocked.toXmlString()));
    juce::ValueTree command (ids::loadprogram);
    command.setProperty (ids::filepath, file.getFullPathName(), nullptr);
    processor.postGuiEvent (command);

    EXPECT_TRUE (processor.getEqTree().isEquivalentTo (liveEq));
    EXPECT_TRUE (processor.getTrigTree().isEquivalentTo (liveTrig));
    EXPECT_TRUE ((bool) processor.getParamsTree()[ids::detectionlock]);
    EXPECT_EQ (processor.getRootGrandchild (ids::sampler, ids::slist).getNumChildren(), 0) << "layers are still replaced";

    // A host restore with the lock on keeps them as well.
    const auto xml = incoming.toXmlString();
    processor.setStateInformation (xml.toRawUTF8(), (int) xml.getNumBytesAsUTF8());
    EXPECT_EQ (processor.getEqTree().getChildWithName (ids::filters).getNumChildren(), 5);
    EXPECT_EQ ((double) processor.getTrigParams()[ids::thresholdmin], -12.0);
}
} // namespace
