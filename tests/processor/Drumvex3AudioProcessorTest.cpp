/*
 * Builds real plugin processors and checks what a host, the editor and the rest of the program see
 * of them: the value tree, host slots, undo, analysers, bus layouts, AAX identifiers, editor,
 * choke groups, detector presets and threading. Much of the state under test lives in one
 * juce::ValueTree per processor, so many tests write a tree property and then read the object that
 * follows it. Tests that depend on stored settings or on the host environment put these in place
 * before constructing the processor, and that order must be kept. The last test runs instances on
 * two threads at once and compares their saved state.
 */
#include "processor/Drumvex3AudioProcessor.h"
#include "support/TestProduct.h"

#include "gui/foundation/frame/ScalablePluginEditor.h"
#include "processor/DataFolder.h"
#include "state/Identifiers.h"

#include <atomic>
#include <thread>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using Drumvex3AudioProcessorTest = FreshHomeTest;

// Keeps the children's own order, so comparing the result with a fixed list fails on a missing,
// extra or misplaced child alike. A node without children, or an invalid tree, gives an empty
// array.
juce::StringArray childTypes (const juce::ValueTree& node)
{
    juce::StringArray types;
    for (const auto& child : node)
        types.add (child.getType().toString());
    return types;
}

// Checks structure first and values second. The property table reads nodes by name, so a wrong
// child list would otherwise show up as a string of less clear property failures.
TEST_F (Drumvex3AudioProcessorTest, BuildsTheProductTreeInOrderWithItsInitialValues)
{
    Drumvex3AudioProcessor processor;
    const auto root = processor.getRootTree();

    EXPECT_EQ (childTypes (root), juce::StringArray ({ "guievents", "params", "globalparams", "eq", "trig", "sampler" }));
    EXPECT_EQ (childTypes (processor.getEqTree()),
               juce::StringArray ({ "params", "freqrange", "gainrange", "filters", "anlzdatapre", "anlzdatapost" }));
    EXPECT_EQ (childTypes (processor.getTrigTree()),
               juce::StringArray ({ "dispvaluerange", "disptimerange", "params", "events", "pretrigsignal", "playbackevents" }));
    EXPECT_EQ (childTypes (root.getChildWithName (ids::sampler)), juce::StringArray ({ "slist", "soverview", "params" }));
    EXPECT_EQ (childTypes (processor.getRootGrandchild (ids::sampler, ids::soverview)), juce::StringArray ({ "ch0", "ch1" }));
    EXPECT_EQ (childTypes (processor.getSamplerParams()), juce::StringArray ({ "visrange" }));
    // An invalid tree also reports zero children, so this check means something only because
    // "slist" was found among the sampler's children above.
    EXPECT_EQ (processor.getRootGrandchild (ids::sampler, ids::slist).getNumChildren(), 0);

    const auto filters = processor.getEqTree().getChildWithName (ids::filters);
    // Stops the test here if the list is empty, because the table below reads the properties of
    // band 0.
    ASSERT_EQ (filters.getNumChildren(), 1);

    // The literal's type is part of the expectation: 2 and 2.0 are different entries, as with
    // analyzerdecay (integer) and poles (double).
    struct Case { juce::ValueTree node; juce::Identifier property; juce::var value; };
    const auto params = processor.getParamsTree();
    const auto band = filters.getChild (0);
    // The long decimals are float constants widened to double: 0.1f becomes 0.10000000149011612
    // and 0.71f becomes 0.7099999785423279. The comparison is exact, so writing 0.1 or 0.71 here
    // would fail.
    const Case cases[] = {
        { params, ids::leveldry, -80.0 }, { params, ids::levelwet, 0.0 }, { params, ids::drywet, 100.0 },
        { params, ids::dryWetMode, 0 }, { params, ids::recpreroll, 250.0 }, { params, ids::recpostroll, 500.0 },
        { params, ids::reccountlim, 10 }, { params, ids::bypass, false }, { params, ids::progname, "Init" },
        { params, ids::presetdesc, "Click to edit this preset description." }, { params, ids::detectionlock, false },
        { processor.getEqParams(), ids::analyzerpostenabled, true }, { processor.getEqParams(), ids::analyzerdecay, 2 },
        { processor.getEqParams(), ids::midinotehigh, 127 },
        { processor.getEqTree().getChildWithName (ids::freqrange), ids::minwidth, 0.10000000149011612 },
        { processor.getEqTree().getChildWithName (ids::gainrange), ids::minwidth, 0.20000000298023224 },
        { band, ids::type, 0 }, { band, ids::enabled, true }, { band, ids::freq, 1000.0 }, { band, ids::q, 0.7099999785423279 },
        { band, ids::poles, 2.0 }, { band, ids::slope, 1.0 },
        { processor.getTrigTree().getChildWithName (ids::dispvaluerange), ids::min, -55.0 },
        { processor.getTrigParams(), ids::thresholdmin, -40.0 }, { processor.getTrigParams(), ids::retriglev, 40.0 },
        { processor.getTrigParams(), ids::hysteresis, 3.0 }, { processor.getTrigParams(), ids::latencymode, 0 },
        { processor.getSamplerParams(), ids::poly, 8 }, { processor.getSamplerParams(), ids::xfade, 25.0 },
        { processor.getSamplerParams(), ids::dynamics, 100.0 }, { processor.getSamplerParams(), ids::mod2name, "b" },
        { processor.getSamplerParams(), ids::showrefenv, true }, { processor.getSamplerParams(), ids::chokegroup, 0 },
        { processor.getSamplerParams().getChildWithName (ids::visrange), ids::max, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.node.getType().toString() + " " + c.property.toString());
        // Reading an absent property yields a void var rather than an error, so presence is
        // checked before the value.
        ASSERT_TRUE (c.node.hasProperty (c.property));
        EXPECT_EQ (c.node[c.property], c.value);
        // juce::var compares numbers across types, so an integer 2 equals a double 2.0 and the
        // check above would accept either. This one fails if a property changes between double and
        // another type.
        EXPECT_EQ (c.node[c.property].isDouble(), c.value.isDouble());
    }

    EXPECT_EQ (processor.getGeneratorRange().getMinimum(), 0.0f);
    EXPECT_EQ (processor.getGeneratorRange().getMaximum(), 1024.0f);
}

TEST_F (Drumvex3AudioProcessorTest, AddsMissingSharedSettingsAndKeepsStoredOnes)
{
    {
        // The inner scope destroys this instance before the settings are rewritten, so the second
        // processor is the only one alive when it reads them.
        Drumvex3AudioProcessor processor;
        const auto global = processor.getGlobalParamsTree();
        EXPECT_EQ (global[ids::showdisplayhints], juce::var (true));
        // The cast gives the same number whether the property holds an integer or its text form,
        // so the test does not fix how the setting is stored.
        EXPECT_EQ (static_cast<int> (global[ids::defaultstorage]), 1);
        EXPECT_FALSE ((bool) global[ids::selectsamplesonload]);
        EXPECT_FALSE ((bool) global[ids::presetswitchtails]);
    }

    // Stores the opposite of the value 1 seen above. If construction overwrote stored settings
    // with the initial ones, the last check would read 1 again.
    writeSettings ({ { "defaultstorage", "0" } });
    Drumvex3AudioProcessor processor;
    EXPECT_EQ (static_cast<int> (processor.getGlobalParamsTree()[ids::defaultstorage]), 0);
}

TEST_F (Drumvex3AudioProcessorTest, BindsFifteenHostSlotsAndLeavesFourPlaceholders)
{
    Drumvex3AudioProcessor processor;
    ASSERT_EQ (processor.getParameters().size(), 19);

    // Hosts asking for at most six characters get the short name when the long one is longer.
    struct Slot { const char* name; const char* shortName; };
    // The array index is the host slot number, so the order of entries matters. A host addresses
    // parameters by position, and moving an entry here means moving a parameter there.
    const Slot expected[19] = {
        { "Dry Level", "DryLev" }, { "Volume", "Volume" }, { "Threshold", "Thrshd" }, { "Trig Max Level", "TrgMax" },
        { "Hysteresis", "Hyst" }, { "Retrig Level", "RTgLev" }, { "Bypass", "Bypass" }, { "Holdtime", "HldTme" },
        { "Crossfade", "XFade" }, { "Dynamics", "Dyna" }, { "Tuning", "Tuning" }, { "Trans Sens", "TrSens" },
        { "Mod a", "Mod a" }, { "Mod b", "Mod b" }, { "reserve14", "reserv" }, { "reserve15", "reserv" },
        { "reserve16", "reserv" }, { "reserve17", "reserv" }, { "Output Mix", "OutMix" },
    };

    for (int i = 0; i < 19; ++i)
    {
        SCOPED_TRACE (i);
        const auto* slot = processor.getHostParam (i);
        EXPECT_EQ (slot->getName (100), expected[i].name);
        // Names of six characters or fewer, such as "Volume" and "Mod a", come back unchanged,
        // while "Crossfade" with nine gives way to "XFade".
        EXPECT_EQ (slot->getName (6), expected[i].shortName);
        // Slots 0 to 13 make fourteen and slot 18 the fifteenth; 14 to 17 are the four
        // placeholders.
        EXPECT_EQ (slot->isBound(), i < 14 || i == 18);
    }

    // Property and tree are checked separately, since the same property name may occur under more
    // than one node and a slot bound to the wrong node would still show the right name.
    EXPECT_EQ (processor.getHostParam (10)->getBoundProperty(), ids::pitch);
    EXPECT_EQ (processor.getHostParam (10)->getBoundTree(), processor.getSamplerParams());
    EXPECT_EQ (processor.getHostParam (6)->getBoundTree(), processor.getParamsTree());

    // Crossfade and Dynamics were bound before their properties existed, but
    // their values follow the tree; the Init step then makes every slot's
    // current value its default.
    EXPECT_FLOAT_EQ (processor.getHostParam (8)->getPlainValue(), 25.0f);
    EXPECT_FLOAT_EQ (processor.getHostParam (9)->getPlainValue(), 100.0f);
    // Both sides are on the host's normalised scale, unlike getPlainValue above, which gives 25
    // and 100 in the property's own units.
    for (const int slot : { 0, 2, 8, 9, 10, 18 })
        EXPECT_FLOAT_EQ (processor.getHostParam (slot)->getDefaultValue(), processor.getHostParam (slot)->getValue()) << slot;

    // Compares addresses: the host's bypass control has to be the very object in slot 6, not a
    // second parameter with the same meaning.
    EXPECT_EQ (processor.getBypassParameter(), processor.getHostParam (6));
}

// The values written are 100 to 114. Ten undos take back 114 down to 105, leaving 104, the value
// written by the fifth transaction; the first five can no longer be undone.
TEST_F (Drumvex3AudioProcessorTest, UndoKeepsTheTenMostRecentTransactions)
{
    Drumvex3AudioProcessor processor;
    auto& undo = processor.getUndoManager();
    auto params = processor.getTrigParams();

    for (int i = 0; i < 15; ++i)
    {
        // Without a new transaction for each write, the undo manager would gather all fifteen into
        // one, and a single undo would revert them together.
        undo.beginNewTransaction();
        params.setProperty (ids::holdtime, 100.0 + i, &undo);
    }

    int undone = 0;
    // undo() returns false once nothing is left to revert, so the loop counts exactly the
    // transactions still held.
    while (undo.undo())
        ++undone;

    EXPECT_EQ (undone, 10);
    EXPECT_EQ (static_cast<double> (params[ids::holdtime]), 104.0);
}

// No prepareToPlay call is made, so the rates seen here are those set up by construction alone.
TEST_F (Drumvex3AudioProcessorTest, AnalysersAndHistoryStartAtTheGuiRateAnd44100Hz)
{
    struct Case { const char* guirate; double expectedGuiRate; int expectedHop; };
    // Requests outside the range end at its limits: 0 becomes 1 and 1000 becomes 250. The hop is
    // 44100 divided by the resulting rate with the fraction dropped, so 44100 / 250 = 176.4 gives
    // 176 and 44100 / 30 gives 1470.
    const Case cases[] = { { "0", 1.0, 44100 }, { "1000", 250.0, 176 }, { "30", 30.0, 1470 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.guirate);
        // Has to come before the constructor, as the analysers are inspected straight after it
        // with no further update.
        writeSettings ({ { "guirate", c.guirate } });
        Drumvex3AudioProcessor processor;

        for (const auto* analyser : { &processor.getPreEqAnalyser(), &processor.getPostEqAnalyser() })
        {
            EXPECT_EQ (analyser->getSampleRate(), 44100.0);
            EXPECT_EQ (analyser->getGuiRate(), c.expectedGuiRate);
            EXPECT_EQ (analyser->getHop(), c.expectedHop);
            EXPECT_EQ (analyser->getFFTSize(), 4096);
        }

        EXPECT_FALSE (processor.getPreEqAnalyser().isPeakTracking());
        EXPECT_TRUE (processor.getPostEqAnalyser().isPeakTracking());
        EXPECT_EQ (processor.getSignalHistory().getSampleRate(), 44100.0);
        EXPECT_FLOAT_EQ (processor.getSignalHistory().getHistoryLength(), 10.1f);
        EXPECT_EQ (processor.getSignalHistory().getPointsPerRange(), 400);
        EXPECT_EQ (processor.getDisplayEvents().getCapacity(), 32768);
        // This is 11.1f widened to double, one second more than the history length of 10.1 checked
        // above. The comparison is exact, so a plain 11.1 would fail.
        EXPECT_EQ (processor.getDisplayEvents().getRetention(), 11.100000381469727);
        EXPECT_FALSE (processor.getInputRecorder().isArmed());
        EXPECT_EQ (processor.getInputRecorder().getNumQueuedTakes(), 0);
    }
}

TEST_F (Drumvex3AudioProcessorTest, SideChainFiltersFollowTheEqBandList)
{
    Drumvex3AudioProcessor processor;
    auto& sideChain = processor.getSideChainFilters();
    juce::AudioBuffer<float> block (1, 64);
    // A new AudioBuffer holds uninitialised samples, so it is zeroed before the filters run over
    // it.
    block.clear();
    sideChain.prepare (44100.0);
    // The band count is read after a block has been processed, here and below, so the test does
    // not depend on whether the tree change or the next block updates it.
    sideChain.process (block, 0.0);
    EXPECT_EQ (sideChain.getNumBands(), 1);

    auto filters = processor.getEqTree().getChildWithName (ids::filters);
    // A ValueTree node can have only one parent, so the existing band is copied before being added
    // to the same list again.
    filters.appendChild (filters.getChild (0).createCopy(), nullptr);
    sideChain.process (block, 0.0);
    EXPECT_EQ (sideChain.getNumBands(), 2);
}

TEST_F (Drumvex3AudioProcessorTest, AcceptsMonoAndStereoWithoutNarrowingTheOutput)
{
    Drumvex3AudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const auto disabled = juce::AudioChannelSet::disabled(), quad = juce::AudioChannelSet::quadraphonic();

    struct Case { juce::AudioChannelSet in, out; bool supported; };
    // Stereo into mono is the rejected pair that would narrow the output. The other refusals have
    // a disabled side or more than two channels.
    const Case cases[] = { { mono, mono, true }, { mono, stereo, true }, { stereo, stereo, true },
                           { stereo, mono, false }, { disabled, stereo, false }, { stereo, disabled, false },
                           { quad, quad, false }, { mono, quad, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        // JUCE compares the bus counts with the processor's own before asking about channel sets.
        // The accepted rows therefore also show that the processor has exactly one input and one
        // output bus.
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
    }

    EXPECT_FALSE (processor.checkBusesLayoutSupported ({})) << "a layout without buses";
}

TEST (Wbx5AAXClientExtension, NamesOneIdentifierPerSupportedLayout)
{
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    struct Case { juce::AudioChannelSet in, out; const char* native; const char* audioSuite; };
    // The last letter follows the layout and the second the processing kind: "jcab" and "jyab" are
    // both mono to stereo. A null text marks a layout with no identifier, which is expected as 0.
    const Case cases[] = { { mono, mono, "jcaa", "jyaa" }, { mono, stereo, "jcab", "jyab" },
                           { stereo, stereo, "jcac", "jyac" }, { stereo, mono, nullptr, nullptr },
                           { juce::AudioChannelSet::quadraphonic(), stereo, nullptr, nullptr } };

    // Packs four characters into one integer with the first in the highest byte, so the result is
    // the same on any machine. The text must hold at least four characters.
    const auto code = [] (const char* text)
    { return text == nullptr ? 0 : (juce::int32) juce::ByteOrder::bigEndianInt (text); };

    const murl::wbx5AAXClientExtension extension;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        EXPECT_EQ (extension.getPluginIDForMainBusConfig (c.in, c.out, false), code (c.native));
        EXPECT_EQ (extension.getPluginIDForMainBusConfig (c.in, c.out, true), code (c.audioSuite));
    }
}

// Asks the processor instead of the extension object, which shows that the processor hands out the
// extension's identifiers. One supported and one refused layout are enough, as the full table is
// checked above.
TEST_F (Drumvex3AudioProcessorTest, AnswersTheAAXLayerWithTheProductIdentifiers)
{
    Drumvex3AudioProcessor processor;
    const auto stereo = juce::AudioChannelSet::stereo();
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (stereo, stereo, false), (juce::int32) juce::ByteOrder::bigEndianInt ("jcac"));
    EXPECT_EQ (processor.getAAXPluginIDForMainBusConfig (stereo, juce::AudioChannelSet::mono(), false), 0);
}

TEST_F (Drumvex3AudioProcessorTest, EditorHasTheProductSizeAndFollowsTheVst3HostRule)
{
    struct Case { juce::AudioProcessor::WrapperType wrapper; juce::PluginHostType::HostType host; bool resizable; };
    // Resizing needs both conditions, VST3 and one of the three listed hosts. The last three rows
    // break one condition at a time: a different host under VST3, then listed hosts under AAX and
    // VST.
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::MagixSequoia, true },
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::MagixSamplitude, true },
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::MergingPyramix, true },
        { juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType::SteinbergCubase10, false },
        { juce::AudioProcessor::wrapperType_AAX, juce::PluginHostType::MagixSequoia, false },
        { juce::AudioProcessor::wrapperType_VST, juce::PluginHostType::MergingPyramix, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.host);
        FakeHostEnvironment environment;
        environment.wrapperType = c.wrapper;
        environment.hostType = c.host;
        // Installed before the processor is built and declared after the environment it refers to.
        // Destruction runs in reverse, so the override ends while that environment still exists,
        // and each row starts afresh.
        const murl::HostEnvironment::ScopedOverride useEnvironment (environment);

        Drumvex3AudioProcessor processor;
        EXPECT_TRUE (processor.hasEditor());

        int reportsWithAllThree = 0;
        struct DetailsRecorder final : juce::AudioProcessorListener
        {
            int* count;
            explicit DetailsRecorder (int* c) : count (c) {}
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
            {
                // Counts a report only if latency, parameter info and program are all flagged in
                // one call without the non-parameter state flag. Three separate reports with one
                // flag each would count as zero.
                if (d.latencyChanged && d.parameterInfoChanged && d.programChanged && ! d.nonParameterStateChanged)
                    ++*count;
            }
        } details (&reportsWithAllThree);
        // Added after construction and removed right after createEditor, so the count covers only
        // what opening the editor reports.
        processor.addListener (&details);

        // Declared after the processor and therefore destroyed before it, as JUCE requires of an
        // editor, which keeps a reference to its processor.
        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        processor.removeListener (&details);

        auto* wrapper = dynamic_cast<murl::ScalablePluginEditor*> (editor.get());
        ASSERT_NE (wrapper, nullptr);
        EXPECT_EQ (wrapper->getBaseWidth(), Drumvex3AudioProcessor::editorWidth);
        EXPECT_EQ (wrapper->getBaseHeight(), Drumvex3AudioProcessor::editorHeight);
        EXPECT_TRUE (processor.isEditorOpen());
        EXPECT_EQ (editor->isResizable(), c.resizable);
        // Holds for the resizable rows too: resizing is left to the host window, with no corner
        // grip drawn inside the editor.
        EXPECT_EQ (editor->resizableCorner, nullptr);
        EXPECT_EQ (reportsWithAllThree, 1);
    }
}

// Both instances live in one process and hold separate trees, so a cut that passes from one to the
// other has to travel through something they share.
TEST_F (Drumvex3AudioProcessorTest, ChokeGroupFollowsTheTreeAndCutsAcrossInstances)
{
    Drumvex3AudioProcessor first, second;
    EXPECT_EQ (first.getChokeMember().getGroup(), 0);

    first.getSamplerParams().setProperty (ids::chokegroup, 3, nullptr);
    second.getSamplerParams().setProperty (ids::chokegroup, 3, nullptr);
    EXPECT_EQ (second.getChokeMember().getGroup(), 3);

    // Takes any cut already due in both members, so that the results below can come only from the
    // announcement that follows.
    first.getChokeMember().takeDueCut();
    second.getChokeMember().takeDueCut();
    first.getChokeMember().announce (true);
    EXPECT_TRUE (second.getChokeMember().takeDueCut());
    // The announcing instance belongs to the same group but must not cut its own sound.
    EXPECT_FALSE (first.getChokeMember().takeDueCut());

    // Leaving the group takes effect through the tree alone. The first instance stays in group 3
    // and announces again, yet nothing falls due here.
    second.getSamplerParams().setProperty (ids::chokegroup, 0, nullptr);
    first.getChokeMember().announce (true);
    EXPECT_FALSE (second.getChokeMember().takeDueCut());
}

TEST_F (Drumvex3AudioProcessorTest, DetectorPresetTreeCopiesEqAndTrigWithoutDisplayState)
{
    Drumvex3AudioProcessor processor;
    auto root = processor.getRootTree();
    // Sets the property, and the event data on the next line, so that their absence from the
    // preset proves removal and not that they were never there.
    processor.getTrigParams().setProperty (ids::playbackmode, 1, nullptr);
    processor.getTrigTree().getChildWithName (ids::events).setProperty (ids::vd, juce::var (juce::MemoryBlock (16)), nullptr);

    const auto preset = Drumvex3AudioProcessor::createDetectorPresetTree (root);
    EXPECT_TRUE (preset.hasType (ids::plugindata));
    EXPECT_EQ (childTypes (preset), juce::StringArray ({ "eq", "trig" }));
    EXPECT_FALSE (preset.getChildWithName (ids::trig).getChildWithName (ids::params).hasProperty (ids::playbackmode));
    EXPECT_FALSE (preset.getChildWithName (ids::eq).getChildWithName (ids::params).hasProperty (ids::visible));
    EXPECT_FALSE (preset.getChildWithName (ids::trig).getChildWithName (ids::events).hasProperty (ids::vd));
    // Guards against dropping too much: a real detector setting has to survive in the same
    // "params" node that lost playbackmode.
    EXPECT_TRUE (preset.getChildWithName (ids::trig).getChildWithName (ids::params).hasProperty (ids::thresholdmin));

    // The live tree keeps what the copy dropped.
    EXPECT_TRUE (processor.getTrigParams().hasProperty (ids::playbackmode));
    EXPECT_TRUE (processor.getEqParams().hasProperty (ids::visible));

    // A "trig" without "params" is copied as it is, after "eq".
    juce::ValueTree bare (ids::plugindata);
    // The children are added as "trig" then "eq", the reverse of the expected result, so the order
    // in the preset cannot simply come from the source.
    juce::ValueTree trig (ids::trig);
    trig.setProperty (ids::min, 1, nullptr);
    bare.appendChild (trig, nullptr);
    bare.appendChild (juce::ValueTree (ids::eq), nullptr);
    const auto fromBare = Drumvex3AudioProcessor::createDetectorPresetTree (bare);
    EXPECT_EQ (childTypes (fromBare), juce::StringArray ({ "eq", "trig" }));
    // Compares type, properties and children in depth, so the min property set directly on "trig"
    // has to come through as well.
    EXPECT_TRUE (fromBare.getChildWithName (ids::trig).isEquivalentTo (trig));
}

TEST_F (Drumvex3AudioProcessorTest, DetectorPresetFolderIsCreatedInTheDataFolder)
{
    // Called without a processor instance. The function must return a folder that already exists,
    // next to the general preset folder and not inside it.
    const auto folder = Drumvex3AudioProcessor::getDetectorPresetFolder();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getFileName(), "Detector");
    EXPECT_EQ (folder.getParentDirectory(), murl::getPresetFolder().getParentDirectory());
}
// A host may build, save, load and release instances on a thread of its own
// while the module's message thread broadcasts a shared setting into every
// live instance. Each host call must find the instance to itself (run under
// the sanitizers, an unguarded tree write here is a use after free).
TEST_F (Drumvex3AudioProcessorTest, InstancesBuiltSavedAndLoadedOnAHostThreadShareNoTreeWithTheMessageThread)
{
    Drumvex3AudioProcessor onMessageThread;
    std::atomic<bool> hostDone { false };
    // Neither vector needs a lock: the host thread alone writes them, and this thread reads them
    // only after join().
    std::vector<juce::MemoryBlock> saved, savedAfterLoad;

    std::thread host ([&]
    {
        for (int round = 0; round < 20; ++round)
        {
            Drumvex3AudioProcessor instance;
            juce::MemoryBlock chunk, again;
            instance.getStateInformation (chunk);
            // Each instance loads the state it has just saved, so the second save should match the
            // first byte for byte. A value arriving from the other thread in between could make
            // them differ.
            instance.setStateInformation (chunk.getData(), (int) chunk.getSize());
            instance.getStateInformation (again);
            saved.push_back (chunk);
            savedAfterLoad.push_back (again);
        }
        // Set after the last instance is destroyed, so broadcasts keep running through every
        // construction and destruction on the host thread.
        hostDone = true;
    });

    // Each change goes through the settings file and comes back to every
    // instance as a broadcast delivered on this thread.
    for (int change = 0; ! hostDone; ++change)
    {
        // Setting a property to its present value sends no notification. The remainder cycles
        // through 100 to 149, so every pass differs from the one before and causes a real change.
        onMessageThread.getGlobalParamsTree().setProperty (ids::guiscale, 100.0 + change % 50, nullptr);
        // Lets queued messages run for about a millisecond; without it this thread would never
        // deliver the broadcasts that the host thread has to withstand.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    host.join();

    // Both vectors grow together, one entry per round, so this size check also covers the indexing
    // of savedAfterLoad below.
    ASSERT_EQ (saved.size(), 20u);
    for (size_t round = 0; round < saved.size(); ++round)
        EXPECT_EQ (saved[round], savedAfterLoad[round]) << "round " << round;
}
} // namespace
