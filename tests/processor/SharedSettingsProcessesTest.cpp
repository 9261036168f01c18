// Two processes sharing the settings file: this test process, holding an
// instance as a host that stays open does, and a second program holding the
// settings as another host process (tests/partners/SharedSettingsPartner.cpp).
// Each changes a setting of its own; no save of one may undo the other's.

#include "support/BuildPaths.h"
#include "support/CommandedChildProcess.h"
#include "support/MessageLoop.h"
#include "support/TestProduct.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
/** The other process, answering one line for each command. */
class SettingsPartnerProcess
{
public:
    SettingsPartnerProcess() : process (juce::StringArray { settingsPartnerProgram().getFullPathName() }) {}

    void send (const juce::String& command)      { process.send (command); }
    juce::String answer()                        { return process.readLine().value_or ("(no answer)"); }
    juce::String ask (const juce::String& command) { send (command); return answer(); }

    CommandedChildProcess process;
};

class SharedSettingsProcessesTest : public FreshHomeTest
{
protected:
    static constexpr int rounds = 200;

    TestProduct product;             // this process's instance
    SettingsPartnerProcess partner;  // the other process, started with this test's home

    // Each round's values differ from every earlier one and from the defaults.
    static double tuningOfRound (int round)   { return 441.0 + round; }
    static double scaleOfRound (int round)    { return 126.0 + round; }

    void setTuningHere (int round)
    {
        product.getGlobalParamsTree().setProperty (ids::tuning, tuningOfRound (round), nullptr);
    }

    static bool saveHere()   { return murl::GlobalSettings::getSharedFile()->saveIfNeeded(); }

    /** How often a process's latest saved change was missing from the file
        right after a save. */
    struct LostChanges
    {
        int tuning = 0, guiscale = 0;
    };

    void countLosses (LostChanges& lost, double latestTuning, double latestScale) const
    {
        const auto saved = readSettings();
        lost.tuning += saved["tuning"].getDoubleValue() != latestTuning ? 1 : 0;
        lost.guiscale += saved["guiscale"].getDoubleValue() != latestScale ? 1 : 0;
    }

    /** After the rounds: the file, a fresh reader, both processes and this
        process's instance hold both last values. */
    void expectBothHoldTheLastValues()
    {
        const auto lastTuning = tuningOfRound (rounds - 1), lastScale = scaleOfRound (rounds - 1);

        const auto saved = readSettings();
        EXPECT_EQ (saved["tuning"].getDoubleValue(), lastTuning);
        EXPECT_EQ (saved["guiscale"].getDoubleValue(), lastScale);

        EXPECT_EQ (partner.ask ("read tuning").getDoubleValue(), lastTuning) << "the other process reads this one's change";

        murl::GlobalSettings::reloadSharedFile();
        EXPECT_EQ (murl::GlobalSettings::getSharedFile()->getValue ("guiscale").getDoubleValue(), lastScale)
            << "this process reads the other's change";
        EXPECT_TRUE (pumpUntil ([this, lastScale] { return (double) product.getGlobalParamsTree()[ids::guiscale] == lastScale; }))
            << "and its instance shows it";
    }
};

// A host that stays open changes one setting long after another process
// saved its change of another: the second save keeps the first change.
TEST_F (SharedSettingsProcessesTest, ChangesSavedInTurnAllSurvive)
{
    ASSERT_TRUE (partner.process.isRunning());
    LostChanges lost;
    auto latestScale = 125.0; // this instance's default

    for (int round = 0; round < rounds; ++round)
    {
        setTuningHere (round);
        ASSERT_TRUE (saveHere());
        countLosses (lost, tuningOfRound (round), latestScale);

        ASSERT_EQ (partner.ask ("set guiscale " + juce::String (scaleOfRound (round))), "ok");
        ASSERT_EQ (partner.ask ("save"), "saved");
        latestScale = scaleOfRound (round);
        countLosses (lost, tuningOfRound (round), latestScale);
    }

    EXPECT_EQ (lost.tuning, 0) << "of " << 2 * rounds << " saves lost this process's tuning";
    EXPECT_EQ (lost.guiscale, 0) << "of " << 2 * rounds << " saves lost the other process's GUI scale";
    expectBothHoldTheLastValues();
}

// Both processes save their change at the same moment.
TEST_F (SharedSettingsProcessesTest, ChangesSavedAtOnceAllSurvive)
{
    ASSERT_TRUE (partner.process.isRunning());
    LostChanges lost;
    int failedSaves = 0;

    for (int round = 0; round < rounds; ++round)
    {
        setTuningHere (round);
        ASSERT_EQ (partner.ask ("set guiscale " + juce::String (scaleOfRound (round))), "ok");

        partner.send ("save");
        failedSaves += saveHere() ? 0 : 1;
        failedSaves += partner.answer() == "saved" ? 0 : 1;
        countLosses (lost, tuningOfRound (round), scaleOfRound (round));
    }

    EXPECT_EQ (failedSaves, 0) << "of " << 2 * rounds << " saves failed";
    EXPECT_EQ (lost.tuning, 0) << "of " << rounds << " rounds lost this process's tuning";
    EXPECT_EQ (lost.guiscale, 0) << "of " << rounds << " rounds lost the other process's GUI scale";
    expectBothHoldTheLastValues();
}

// An open editor shows another process's change without anyone asking for a
// new read, and the change a process leaves unsaved when it ends is kept.
TEST_F (SharedSettingsProcessesTest, AnOpenInstanceTakesTheOtherProcesssChangesByItself)
{
    ASSERT_EQ (partner.ask ("set guiscale 150"), "ok");
    ASSERT_EQ (partner.ask ("save"), "saved");
    EXPECT_TRUE (pumpUntil ([this] { return (double) product.getGlobalParamsTree()[ids::guiscale] == 150.0; }, 10000));

    ASSERT_EQ (partner.ask ("set guicolorscheme Night"), "ok");
    partner.process.closeInput();
    ASSERT_EQ (partner.process.waitForExit (20000), 0);
    EXPECT_TRUE (pumpUntil ([this] { return product.getGlobalParamsTree()[ids::guicolorscheme].toString() == "Night"; }, 10000));
    EXPECT_EQ (static_cast<double> (product.getGlobalParamsTree()[ids::guiscale]), 150.0);
}
} // namespace
