/*
 * Pins down what a processor sets up when it is built and how it reacts afterwards to its property
 * trees, its host and its timer. The constructor reads the host environment and the settings file,
 * so a test that needs either puts it in place before creating the TestProduct. After that, most
 * tests set a property on one of the trees or call a host entry point, then read the effect from
 * the processor, from a tree or from a recorder attached to it. Timer ticks are called by hand, so
 * nothing depends on a running message loop. The tuning is the exception to per-instance state: it
 * is shared by the whole process.
 */
#include "support/TestProduct.h"

#include "state/ranges/ReferenceTuning.h"

#include <cmath>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
using PluginProcessorTest = FreshHomeTest;

TEST_F (PluginProcessorTest, BuildsTheFrameworkTreeBusesAndPlaceholderSlots)
{
    FakeHostEnvironment environment;
    environment.wrapperType = juce::AudioProcessor::wrapperType_AAX;
    // Declared before the processor, so it is in force when the constructor runs and is lifted
    // only after the processor has been destroyed.
    const murl::HostEnvironment::ScopedOverride useEnvironment (environment);

    TestProduct processor;
    const auto root = processor.getRootTree();

    ASSERT_TRUE (root.hasType (ids::plugindata));
    // Asserted because the next lines address children by index. The first three have fixed
    // places, while a product may add further nodes behind them.
    ASSERT_GE (root.getNumChildren(), 3);
    EXPECT_TRUE (root.getChild (0).hasType (ids::guievents));
    EXPECT_TRUE (root.getChild (1).hasType (ids::params));
    EXPECT_TRUE (root.getChild (2).hasType (ids::globalparams));
    EXPECT_EQ (root.getChild (0).getNumChildren(), 0);

    const auto params = processor.getParamsTree();
    EXPECT_EQ (static_cast<int> (params[ids::wrappertype]), 5) << "the AAX wrapper-type code";
    // Checked apart from the value, because a missing property also reads as an empty string.
    EXPECT_TRUE (params.hasProperty (ids::presetdesc));
    EXPECT_EQ (params[ids::presetdesc].toString(), "");

    EXPECT_EQ (processor.getName(), "Drumvex3");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // Asserted first, since getBus returns null for a bus that does not exist and the lines below
    // dereference it.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());

    // Slots are registered with the host at their own index; the ones the
    // product did not bind keep their placeholder names.
    ASSERT_EQ (processor.getNumHostParams(), TestProduct::numSlots);
    ASSERT_EQ (processor.getParameters().size(), TestProduct::numSlots);

    for (int i = 0; i < TestProduct::numSlots; ++i)
    {
        auto* slot = processor.getHostParam (i);
        ASSERT_NE (slot, nullptr);
        // The host's parameter list and the processor's slot list must hold the same objects in
        // the same order, because a host addresses a parameter by its index.
        EXPECT_EQ (processor.getParameters()[i], slot);
        EXPECT_EQ (slot->getParameterIndex(), i);
        EXPECT_EQ (slot->getVersionHint(), 1);

        // These three slots are bound by the test product and so carry names of their own. The
        // others must still be registered, under names such as "reserve7" that come from their
        // index.
        if (i != TestProduct::thresholdSlot && i != TestProduct::bypassSlot && i != TestProduct::holdSlot)
        {
            EXPECT_EQ (slot->getName (1024), "reserve" + juce::String (i));
            EXPECT_FALSE (slot->isBound());
        }
    }

    // Valid indices run from 0 to numSlots - 1. The nearest one outside on either side must give
    // null and not read beyond the list.
    EXPECT_EQ (processor.getHostParam (-1), nullptr);
    EXPECT_EQ (processor.getHostParam (TestProduct::numSlots), nullptr);
}

// The same query gives 1 under the AAX wrapper in the test above, so the count depends on the
// wrapper type the environment reports.
TEST_F (PluginProcessorTest, AnAudioUnitWrapperReportsNoPrograms)
{
    FakeHostEnvironment environment;
    environment.wrapperType = juce::AudioProcessor::wrapperType_AudioUnit;
    const murl::HostEnvironment::ScopedOverride useEnvironment (environment);

    TestProduct processor;
    EXPECT_EQ (processor.getNumPrograms(), 0);
}

TEST_F (PluginProcessorTest, FirstStartFillsTheSixGlobalDefaults)
{
    TestProduct processor;
    const auto global = processor.getGlobalParamsTree();

    EXPECT_TRUE (global[ids::tooltips].isBool());
    EXPECT_TRUE (static_cast<bool> (global[ids::tooltips]));
    // The type is checked as well, because a missing property also converts to false and would
    // pass the next line.
    EXPECT_TRUE (global[ids::cycleallpresets].isBool());
    EXPECT_FALSE (static_cast<bool> (global[ids::cycleallpresets]));
    EXPECT_EQ (static_cast<double> (global[ids::guiscale]), 125.0);
    EXPECT_EQ (static_cast<double> (global[ids::tuning]), 440.0);
    EXPECT_EQ (global[ids::guicolorscheme].toString(), "Bright");
    EXPECT_EQ (static_cast<double> (global[ids::guirate]), 30.0);
}

TEST_F (PluginProcessorTest, SettingsFromTheFileWinOverTheDefaults)
{
    // Covers a number, a text and a key without a default, and leaves guirate out. Values in the
    // file replace the defaults, the unknown key is carried along, and a default only fills a gap.
    writeSettings ({ { "guiscale", "150" }, { "guicolorscheme", "Dark" }, { "somethingelse", "kept" } });

    TestProduct processor;
    const auto global = processor.getGlobalParamsTree();

    EXPECT_EQ (static_cast<double> (global[ids::guiscale]), 150.0);
    EXPECT_EQ (global[ids::guicolorscheme].toString(), "Dark");
    EXPECT_EQ (global["somethingelse"].toString(), "kept");
    EXPECT_EQ (static_cast<double> (global[ids::guirate]), 30.0) << "missing keys still get their defaults";
}

//==============================================================================
struct TimerPeriodCase
{
    const char* guirate; // nullptr: the settings file lacks the key
    // Whole milliseconds between two ticks, as juce::Timer takes them.
    int expectedPeriodMs;
};

class TimerPeriodTest : public FreshHomeTest,
                        public ::testing::WithParamInterface<TimerPeriodCase>
{
};

TEST_P (TimerPeriodTest, FollowsGuiRateFromTheSettingsFile)
{
    const auto& testCase = GetParam();

    // With nullptr nothing is written, so the default rate of 30 has to produce the period.
    if (testCase.guirate != nullptr)
        writeSettings ({ { "guirate", testCase.guirate } });

    TestProduct processor;
    // The timer must already run after construction; no editor has been opened and prepareToPlay
    // has not been called.
    EXPECT_TRUE (processor.isTimerRunning());
    EXPECT_EQ (processor.getTimerInterval(), testCase.expectedPeriodMs);
}

INSTANTIATE_TEST_SUITE_P (GuiRates, TimerPeriodTest,
                          ::testing::Values (TimerPeriodCase { nullptr, 33 },
                                             TimerPeriodCase { "30", 33 },
                                             TimerPeriodCase { "60", 16 },
                                             TimerPeriodCase { "20", 50 },
                                             TimerPeriodCase { "250", 4 },
                                             TimerPeriodCase { "300", 4 },
                                             TimerPeriodCase { "1", 1000 },
                                             TimerPeriodCase { "0", 1000 },
                                             TimerPeriodCase { "-5", 1000 },
                                             TimerPeriodCase { "7.9", 126 },
                                             TimerPeriodCase { "fast", 1000 }),
                          [] (const ::testing::TestParamInfo<TimerPeriodCase>& paramInfo) {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names and needs them to be unique. Dropping the other characters
                              // turns "7.9" into "79" and "-5" into "5", so the case's index is
                              // appended, which gives guirate_79_9 and guirate_5_8.
                              return "guirate_" + juce::String (paramInfo.param.guirate != nullptr ? paramInfo.param.guirate : "absent")
                                                       .retainCharacters ("0123456789abcdefghijklmnopqrstuvwxyz")
                                                       .toStdString()
                                     + "_" + std::to_string (paramInfo.index);
                          });

TEST_F (PluginProcessorTest, ChangingGuiRateRestartsTheTimer)
{
    TestProduct processor;

    processor.getGlobalParamsTree().setProperty (ids::guirate, 60, nullptr);
    EXPECT_EQ (processor.getTimerInterval(), 16);

    // Comparisons with NaN are false, so a plain range check can let it through, and converting it
    // to an integer is undefined. It must end at the slowest period, as unreadable text does.
    processor.getGlobalParamsTree().setProperty (ids::guirate, std::nan (""), nullptr);
    EXPECT_EQ (processor.getTimerInterval(), 1000);

    // The same property on another node is not the setting.
    processor.getParamsTree().setProperty (ids::guirate, 250, nullptr);
    // A listener that looked only at the property name would have switched to 4 ms here.
    EXPECT_EQ (processor.getTimerInterval(), 1000);
}

//==============================================================================
TEST_F (PluginProcessorTest, TuningSettingIsClampedIntoTheProcessWideReference)
{
    TestProduct processor;
    auto global = processor.getGlobalParamsTree();

    // The setting is limited to 400 to 500 Hz. Numbers outside go to the nearer limit, text that
    // is no number and NaN go to 400, and numeric text such as "432" is read as its number. As the
    // value is kept as a float, 440.3 comes back as about 440.299988, so the expected value takes
    // the same conversion for the exact comparison.
    const struct { juce::var setting; double expectedHz; } cases[] {
        { 1000.0, 500.0 },
        { 100, 400.0 },
        { "not a number", 400.0 },
        { std::nan (""), 400.0 },
        { 1.0e300, 500.0 },
        { "432", 432.0 },
        { 445.5, 445.5 },
        { 440.3, (double) 440.3f }, // kept in single precision
        { 500.0, 500.0 },
    };

    for (const auto& c : cases)
    {
        // A different value first, so every case is a real change.
        global.setProperty (ids::tuning, 450.25, nullptr);
        global.setProperty (ids::tuning, c.setting, nullptr);

        const auto tuning = murl::ReferenceTuning::get();
        EXPECT_EQ (tuning.frequency, c.expectedHz) << "setting " << c.setting.toString();
        // The logarithm is stored beside the frequency, so both must change together. It has to be
        // that of the limited frequency, not of the raw setting.
        EXPECT_DOUBLE_EQ (tuning.log2Frequency, std::log2 (c.expectedHz)) << "setting " << c.setting.toString();
    }

    // The reference is shared by the process, so without this the loop's last value, 500, would
    // stay in force after the test. The logarithm of 440 is written out as a number, which makes
    // this check independent of the std::log2 call used in the loop.
    global.setProperty (ids::tuning, 440.0, nullptr);
    EXPECT_NEAR (murl::ReferenceTuning::get().log2Frequency, 8.78135971352, 1.0e-11);
}

TEST_F (PluginProcessorTest, ANewInstanceTakesTheTuningFromTheSettingsFile)
{
    // The file is written before the processor exists, so the value must reach the shared
    // reference during construction, without a later property change to trigger it.
    writeSettings ({ { "tuning", "415" } });
    TestProduct processor;
    EXPECT_EQ (murl::ReferenceTuning::get().frequency, 415.0);
}

//==============================================================================
TEST_F (PluginProcessorTest, PrepareToPlayWithALargeBlockPreparesOnceForTheChunkSize)
{
    TestProduct processor;
    // Attached after construction, so it counts only the changes that prepareToPlay makes.
    PropertyRecorder params (processor.getParamsTree());

    processor.prepareToPlay (48000.0, 4096);

    ASSERT_EQ (processor.preparedCalls.size(), 1u);
    EXPECT_EQ (processor.preparedCalls[0].rate, 48000.0);
    // The host announces 4096 samples, but the product is prepared for at most 1024 at a time. A
    // smaller size is passed on as it is, as the 512 in the next test shows.
    EXPECT_EQ (processor.preparedCalls[0].samples, 1024);
    EXPECT_EQ (processor.getPreparedBlockSize(), 1024);

    EXPECT_EQ (params.count (ids::samplerate), 1);
    EXPECT_EQ (params.count (ids::numinch), 1);
    EXPECT_EQ (params.count (ids::numoutch), 1);

    const auto p = processor.getParamsTree();
    EXPECT_EQ (static_cast<double> (p[ids::samplerate]), 48000.0);
    EXPECT_EQ (static_cast<int> (p[ids::numinch]), 2);
    EXPECT_EQ (static_cast<int> (p[ids::numoutch]), 2);
    // Still present, so preparing updates single properties and does not replace the params node.
    EXPECT_TRUE (p.hasProperty (ids::wrappertype));
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

TEST_F (PluginProcessorTest, PrepareToPlayRecordsTheCurrentLayout)
{
    TestProduct processor;

    // The layout is changed before prepareToPlay, which records whatever is current at that
    // moment. The two sides differ on purpose: with equal counts, a mix-up of inputs and outputs
    // would go unnoticed.
    ASSERT_TRUE (setMainBusLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));

    processor.prepareToPlay (44100.0, 512);

    ASSERT_EQ (processor.preparedCalls.size(), 1u);
    EXPECT_EQ (processor.preparedCalls[0].samples, 512);
    EXPECT_EQ (processor.getPreparedBlockSize(), 512);
    EXPECT_EQ (static_cast<int> (processor.getParamsTree()[ids::numinch]), 1);
    EXPECT_EQ (static_cast<int> (processor.getParamsTree()[ids::numoutch]), 2);
}

//==============================================================================
TEST_F (PluginProcessorTest, SeveralProgramNameChangesGiveOneNotificationAtTheNextTick)
{
    TestProduct processor;
    HostRecorder host (processor);
    auto params = processor.getParamsTree();

    // A change of name only leaves a note for the next tick. Three changes before that tick
    // therefore cost the host one notification, and the tick uses the note up, so the following
    // one stays quiet.
    params.setProperty (ids::progname, "A", nullptr);
    params.setProperty (ids::progname, "B", nullptr);
    params.setProperty (ids::progname, "C", nullptr);
    EXPECT_EQ (host.programChangedReports, 0) << "only the timer tells the host";

    processor.timerCallback();
    EXPECT_EQ (host.programChangedReports, 1);

    processor.timerCallback();
    EXPECT_EQ (host.programChangedReports, 1);

    // A progname on another node is not the program name.
    processor.getTrigParams().setProperty (ids::progname, "X", nullptr);
    processor.timerCallback();
    EXPECT_EQ (host.programChangedReports, 1);
}

TEST_F (PluginProcessorTest, WhileAPresetLoadsTheTickWaitsWithTheProgramNotification)
{
    TestProduct processor;
    HostRecorder host (processor);

    processor.setPresetLoading (true);
    processor.getParamsTree().setProperty (ids::progname, "Kick", nullptr);
    // Two ticks pass during the load. Neither may report, and neither may drop the pending change,
    // which the first tick after the load still has to deliver.
    processor.timerCallback();
    processor.timerCallback();
    EXPECT_EQ (host.programChangedReports, 0);

    processor.setPresetLoading (false);
    processor.timerCallback();
    EXPECT_EQ (host.programChangedReports, 1);
}

//==============================================================================
TEST_F (PluginProcessorTest, OpenEditorsAreCountedWithoutUndo)
{
    TestProduct processor;
    EXPECT_FALSE (processor.isEditorOpen());

    // Two editors are open at once, so after one closes the processor must still count as open. A
    // plain on/off flag would fail here.
    processor.editorOpened();
    processor.editorOpened();
    EXPECT_TRUE (processor.isEditorOpen());
    EXPECT_EQ (static_cast<int> (processor.getParamsTree()[ids::editorsopen]), 2);

    processor.editorClosed();
    EXPECT_TRUE (processor.isEditorOpen());
    processor.editorClosed();
    EXPECT_FALSE (processor.isEditorOpen());
    EXPECT_EQ (static_cast<int> (processor.getParamsTree()[ids::editorsopen]), 0);

    // The count lives in a tree that can be undone, so it has to be written without the undo
    // manager. Otherwise opening a window would become a step for the user to undo.
    EXPECT_FALSE (processor.getUndoManager().canUndo());
    EXPECT_EQ (processor.getUndoManager().getNumActionsInCurrentTransaction(), 0);

    // Whoever writes the count, the audio-side flag follows the tree.
    processor.getParamsTree().setProperty (ids::editorsopen, "3", nullptr);
    // The flag is derived from the property, whatever its type: the text "3" counts as three
    // editors, and a removed property counts as none.
    EXPECT_TRUE (processor.isEditorOpen());
    processor.getParamsTree().removeProperty (ids::editorsopen, nullptr);
    EXPECT_FALSE (processor.isEditorOpen());
}

//==============================================================================
class StereoOnlyExtension final : public murl::AAXClientExtensions
{
public:
    // Knows stereo to stereo only and answers 0 for other layouts. Its stereo numbers differ from
    // what the default scheme below would give, so a test can tell which of the two answered.
    juce::int32 getPluginIDForMainBusConfig (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out,
                                             bool audioSuite) const override
    {
        ++calls;
        return in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo()
                   ? (audioSuite ? 0x6a796163 : 0x6a636163)
                   : 0;
    }

    // Mutable because the overridden method is const and still has to count.
    mutable int calls = 0;
};

TEST_F (PluginProcessorTest, AAXIdentifiersComeFromTheClientExtension)
{
    TestProduct framework;
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();

    // Without its own extension the processor answers with JUCE's scheme:
    // 'jcaa' / 'jyaa' plus one byte per bus naming the layout.
    EXPECT_EQ (framework.getAAXPluginIDForMainBusConfig (mono, mono, false), 0x6a636161 + 0x0101);
    // The input's byte comes before the output's: mono is 1 and stereo is 2, so mono to stereo
    // adds 0x0102, which makes 0x6a796263 with the AudioSuite base.
    EXPECT_EQ (framework.getAAXPluginIDForMainBusConfig (mono, stereo, true), 0x6a796161 + 0x0102);
    // The processor is its own default extension. The cast makes the comparison use the address of
    // that base class part, which may differ from the address of the whole object.
    EXPECT_EQ (&framework.getAAXClientExtensions(), static_cast<const murl::AAXClientExtensions*> (&framework));

    // A product that hands out its own extension answers through it alone.
    StereoOnlyExtension extension;
    // The product keeps only a pointer to the extension, so the extension is declared first and is
    // destroyed last.
    TestProduct product;
    product.ownAAXExtension = &extension;

    EXPECT_EQ (product.getAAXPluginIDForMainBusConfig (stereo, stereo, false), 0x6a636163);
    EXPECT_EQ (product.getAAXPluginIDForMainBusConfig (stereo, stereo, true), 0x6a796163);
    EXPECT_EQ (product.getAAXPluginIDForMainBusConfig (stereo, mono, false), 0);
    // Three questions, three calls: the 0 for stereo to mono also came from the extension, with no
    // fallback to the default scheme.
    EXPECT_EQ (extension.calls, 3);
}
} // namespace
