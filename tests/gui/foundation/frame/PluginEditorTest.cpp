/*
 * Opens PluginEditors through the fixture and checks what they share, count and decide. Settings
 * are written as properties of the global parameters, and the editor is then asked what it made of
 * them. Undo steps are tested by calling the timer callback by hand, with the mouse button and
 * busy state faked, and UndoGroupClock is also run alone with chosen periods. The look-and-feel
 * and the open-editor count outlast a single editor, so an editor left open would disturb later
 * tests. The last test covers GUIBlocker, which needs no editor.
 */
#include "gui/foundation/EditorTestFixture.h"
#include "gui/foundation/drawing/Fonts.h"
#include "gui/foundation/frame/GUIBlocker.h"
#include "gui/foundation/frame/LookNFeel.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"

namespace
{
using namespace drumvex3::test;
using murl::LookNFeel;
using murl::PluginEditor;
namespace ids = murl::ids;

//============================================================================== shared look-and-feel
TEST_F (EditorTest, EditorsShareOneLookAndFeelAndTheLastCloseFreesIt)
{
    // Created before the first editor and read after the last has closed, so assertions raised
    // while opening or closing are covered too.
    AssertionLog log;
    // The test depends on starting from zero, as otherwise the last close below would not be the
    // one that frees the shared object.
    ASSERT_EQ (PluginEditor::getOpenEditorCount(), 0);
    ASSERT_EQ (PluginEditor::getSharedLookAndFeel(), nullptr);

    auto first = openEditor();
    auto* shared = PluginEditor::getSharedLookAndFeel();
    ASSERT_NE (shared, nullptr);
    // Held by a counted pointer, so the face outlives the look-and-feel. The comparison after
    // closing therefore cannot be fooled by a new face at the same address.
    const auto embeddedBook = shared->getBookTypeface();
    ASSERT_EQ (murl::makeFont (13.0f).getTypefacePtr(), embeddedBook);
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), shared);
    EXPECT_EQ (&first->getLookAndFeel(), shared);
    EXPECT_EQ (juce::MouseEvent::getDoubleClickTimeout(), 300);
    EXPECT_EQ (shared->findColour (juce::PopupMenu::textColourId).getARGB(), 0xff000000u);

    // The second editor uses a scheme with other popup and tooltip colours:
    // they overwrite the first editor's on the shared object.
    ASSERT_TRUE (schemes.writeScheme ("Dark.xml", { R"(id="popuptext" r="200" g="201" b="202" a="255")",
                                                    R"(id="tooltipbackground" r="1" g="2" b="3" a="255")",
                                                    R"(id="popupbackground" r="10" g="20" b="30" a="255")" }));
    globalParams().setProperty (ids::guicolorscheme, "Dark", nullptr);

    auto second = openEditor();
    EXPECT_EQ (PluginEditor::getSharedLookAndFeel(), shared);
    EXPECT_EQ (PluginEditor::getOpenEditorCount(), 2);
    // Popup text 200, 201, 202 is c8, c9, ca in hex. The header and highlighted text colours are
    // taken from the same scheme entry.
    EXPECT_EQ (shared->findColour (juce::PopupMenu::textColourId).getARGB(), 0xffc8c9cau);
    EXPECT_EQ (shared->findColour (juce::PopupMenu::headerTextColourId).getARGB(), 0xffc8c9cau);
    EXPECT_EQ (shared->findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xffc8c9cau);
    // The red, green and blue parts 10, 20, 30 arrive unchanged as 0a, 14, 1e, but the alpha is fc
    // although the file says 255: the popup background is kept slightly see-through.
    EXPECT_EQ (shared->findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfc0a141eu);
    // This colour and the tooltip text below are not in the written scheme, so they show the
    // defaults.
    EXPECT_EQ (shared->findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff7fbf7fu);
    EXPECT_EQ (shared->findColour (LookNFeel::tooltipBackgroundColourId).getARGB(), 0xff010203u);
    EXPECT_EQ (shared->findColour (LookNFeel::tooltipTextColourId).getARGB(), 0xff000000u);

    // Closing the first editor must leave the object alone, because the second one still draws
    // with it.
    first.reset();
    EXPECT_EQ (PluginEditor::getSharedLookAndFeel(), shared);
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), shared);

    second.reset();
    EXPECT_EQ (PluginEditor::getSharedLookAndFeel(), nullptr);
    // Compared by type: shared now points to a deleted object, and JUCE supplies a default of its
    // own once none is installed.
    EXPECT_EQ (dynamic_cast<LookNFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (PluginEditor::getOpenEditorCount(), 0);

    // Fonts resolved while it was installed do not keep its faces.
    EXPECT_NE (murl::makeFont (13.0f).getTypefacePtr(), embeddedBook);

    // Opening again after the count reached zero has to build a new shared object, which starts at
    // scale 1.
    auto third = openEditor();
    ASSERT_NE (PluginEditor::getSharedLookAndFeel(), nullptr);
    EXPECT_EQ (PluginEditor::getSharedLookAndFeel()->guiScale, 1.0f);
    // Closed before the log is read, so that this close is checked as well.
    third.reset();

    EXPECT_TRUE (log.getAssertions().isEmpty()) << log.getAssertions().joinIntoString ("\n");
}

TEST_F (EditorTest, DefaultFontsDrawInTheEmbeddedFaceWhileAnEditorIsOpen)
{
    auto editor = openEditor();
    auto* shared = PluginEditor::getSharedLookAndFeel();

    // Comparing pointers shows that the very face held by the look-and-feel is used, not merely
    // one with the same name.
    EXPECT_EQ (murl::makeFont (13.0f).getTypefacePtr().get(), shared->getBookTypeface().get());
    EXPECT_EQ (murl::makeFont (13.0f, juce::Font::bold).getTypefacePtr().get(), shared->getBoldTypeface().get());
}

//============================================================================== editors-open count
TEST_F (EditorTest, EditorsOpenCountsOpenEditorsAndNeverGoesBelowZero)
{
    ASSERT_EQ (editorsOpen(), 0);
    {
        // Both editors close at the end of this block, which takes the count from 2 back to 0.
        auto a = openEditor();
        EXPECT_EQ (editorsOpen(), 1);
        auto b = openEditor();
        EXPECT_EQ (editorsOpen(), 2);
        EXPECT_TRUE (processor.isEditorOpen());
    }
    EXPECT_EQ (editorsOpen(), 0);
    EXPECT_FALSE (processor.isEditorOpen());

    auto c = openEditor();
    // The stored count is forced to 0 while an editor is open, so a plain subtraction on closing
    // would give -1.
    params().setProperty (ids::editorsopen, 0, nullptr);
    c.reset();
    EXPECT_EQ (editorsOpen(), 0);

    // A close without a matching open must not go below zero either.
    processor.editorClosed();
    EXPECT_EQ (editorsOpen(), 0);
}

//============================================================================== settings
TEST_F (EditorTest, GuiRateSetsTheTimerInterval)
{
    auto editor = openEditor();
    EXPECT_TRUE (editor->isTimerRunning());

    // The interval is 1000 ms divided by the rate, cut to whole milliseconds and kept within 4 to
    // 1000. A rate of 7 gives 142.86, so 142; a rate of 1000 would give 1 and is held at 4. Zero,
    // negative numbers, fractions below one and text end at the slowest interval.
    struct Case { juce::var rate; int interval; };
    const Case cases[] = { { 30, 33 }, { 60, 16 }, { 250, 4 }, { 1000, 4 }, { 0, 1000 }, { -5, 1000 },
                           { 0.5, 1000 }, { "abc", 1000 }, { 7, 142 } };

    for (const auto& c : cases)
    {
        // The tree tells its listeners within this call, so the open editor has its new interval
        // when the next line reads it.
        globalParams().setProperty (ids::guirate, c.rate, nullptr);
        EXPECT_EQ (editor->getTimerInterval(), c.interval) << c.rate.toString();
    }
}

TEST_F (EditorTest, TooltipWindowFollowsTheSetting)
{
    // Counts the windows among the editor's direct children, since getTooltipWindow alone would
    // not reveal a second or left-over one.
    const auto countTooltipWindows = [] (juce::Component& editor)
    {
        int n = 0;
        for (auto* child : editor.getChildren())
            n += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
        return n;
    };

    globalParams().setProperty (ids::tooltips, true, nullptr);
    auto editor = openEditor();
    ASSERT_NE (editor->getTooltipWindow(), nullptr);
    EXPECT_FALSE (editor->getTooltipWindow()->isOpaque());
    EXPECT_EQ (countTooltipWindows (*editor), 1);

    globalParams().setProperty (ids::tooltips, false, nullptr);
    EXPECT_EQ (editor->getTooltipWindow(), nullptr);
    EXPECT_EQ (countTooltipWindows (*editor), 0);

    globalParams().setProperty (ids::tooltips, true, nullptr);
    // The callback takes a non-const reference, so a named tree is needed; it still refers to the
    // same node. The direct call is needed because setting an unchanged value sends no
    // notification.
    auto tree = globalParams();
    editor->valueTreePropertyChanged (tree, ids::tooltips); // told twice: still one window
    EXPECT_NE (editor->getTooltipWindow(), nullptr);
    EXPECT_EQ (countTooltipWindows (*editor), 1);

    globalParams().setProperty (ids::tooltips, false, nullptr);
    // Opened while the setting is already off, so this covers the start-up path and not the change
    // handler.
    auto quiet = openEditor();
    EXPECT_EQ (quiet->getTooltipWindow(), nullptr);
}

TEST_F (EditorTest, SchemeComesFromTheSelectedSchemeFile)
{
    // 17, 18, 19 is 11, 12, 13 in hex. The file sets this one colour, so the textmain check below
    // shows a default next to a loaded value.
    ASSERT_TRUE (schemes.writeScheme ("Dark.xml", { R"(id="backgroundmiddle" r="17" g="18" b="19" a="255")" }));
    globalParams().setProperty (ids::guicolorscheme, "Dark", nullptr);

    auto editor = openEditor();
    EXPECT_EQ (editor->getSchemeColour (ids::backgroundmiddle).getARGB(), 0xff111213u);
    EXPECT_EQ (editor->getSchemeColour (ids::textmain).getARGB(), 0xff141414u);
    EXPECT_EQ (editor->getSchemeColour ("nosuchcolour", ids::textmain).getARGB(), 0xff141414u);
    // With neither a known id nor a fallback, the answer is transparent black.
    EXPECT_EQ (editor->getSchemeColour ("nosuchcolour").getARGB(), 0x00000000u);
    EXPECT_EQ (editor->getColourScheme().getFolder(), schemes.getFolder());

    // A name that steps out of the scheme folder selects nothing, and the editor falls back to the
    // default background.
    globalParams().setProperty (ids::guicolorscheme, "../Dark", nullptr);
    auto refused = openEditor();
    EXPECT_EQ (refused->getSchemeColour (ids::backgroundmiddle).getARGB(), 0xffbebebeu);
}

//============================================================================== undo grouping
class UndoGroupingTest : public EditorTest
{
protected:
    // The rate is set before the editor opens, and the new transaction comes last, so that nothing
    // done while opening counts as part of a test's first step.
    void SetUp() override
    {
        globalParams().setProperty (ids::guirate, 10, nullptr); // 100 ms ticks
        editor = openEditor();
        // The test drives the ticks: no message loop runs, so the timer never fires by itself.
        ASSERT_EQ (editor->getTimerInterval(), 100);
        undoManager().beginNewTransaction();
    }

    juce::UndoManager& undoManager()   { return processor.getUndoManager(); }
    // JUCE returns 0 once a new transaction has been requested, so 0 here means that the step was
    // closed and 1 or more means that it is still open.
    int actionsInTransaction()         { return undoManager().getNumActionsInCurrentTransaction(); }

    // The value must differ from the present one, because setting an equal value adds no action to
    // the undo manager.
    void edit (double value, const juce::Identifier& property = ids::thresholdmin)
    {
        processor.getTrigParams().setProperty (property, value, &undoManager());
    }

    // One call stands for one timer period, so n ticks mean n times 100 ms.
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            editor->timerCallback();
    }

    // As a member of the derived class it is destroyed before the fixture's own members, among
    // them the processor it works with.
    std::unique_ptr<PaintingEditor> editor;
};

TEST_F (UndoGroupingTest, AnEditFollowedByIdleTimeBecomesItsOwnStep)
{
    edit (-20.0);
    ticks (5); // 500 ms: the countdown has reached 0, not run out
    EXPECT_EQ (actionsInTransaction(), 1);
    // The countdown goes from 0 to -100, and only below zero does the step close.
    ticks (1); // 600 ms
    EXPECT_EQ (actionsInTransaction(), 0);

    edit (-10.0);
    EXPECT_EQ (actionsInTransaction(), 1) << "the next edit starts a new step";
    // Closing put the countdown back to 500, so it again takes five ticks to reach 0 and a sixth
    // to close.
    ticks (6);
    EXPECT_EQ (actionsInTransaction(), 0);
    EXPECT_EQ (editor->ticks, 12) << "guiTick runs on every tick";
}

TEST_F (UndoGroupingTest, AHeldButtonKeepsEditsInOneStep)
{
    environment.mouseButtonDown = true;
    edit (-20.0);
    ticks (1);
    // A different property on purpose: JUCE merges successive changes of one property within a
    // transaction, which would leave one action to count, not two.
    edit (80.0, ids::holdtime);
    // Together with the tick before, 2100 ms have passed, so only the held button keeps the step
    // open.
    ticks (20);
    EXPECT_EQ (actionsInTransaction(), 2);

    environment.mouseButtonDown = false;
    ticks (1); // the countdown ran out long ago: the first tick without the button closes
    EXPECT_EQ (actionsInTransaction(), 0);

    // Undo takes back the whole last transaction, so both properties return to the values they had
    // before the test.
    undoManager().undo();
    EXPECT_DOUBLE_EQ (static_cast<double> (processor.getTrigParams()[ids::thresholdmin]), -30.0)
        << "one undo takes back both edits";
    EXPECT_DOUBLE_EQ (static_cast<double> (processor.getTrigParams()[ids::holdtime]), 50.0);
}

TEST_F (UndoGroupingTest, WheelMovementsAndBusyStateHoldTheStepOpen)
{
    juce::Component child;
    // Large enough to cover the point 50, 50, so the wheel event lands on the child and not on the
    // editor itself.
    child.setBounds (0, 0, 500, 500);
    editor->addAndMakeVisible (child);
    // The wheel event is sent through the native window, which exists only once the editor is on
    // the desktop.
    editor->addToDesktop (0);
    editor->setVisible (true);

    edit (-20.0);
    // Brings the countdown to exactly 0. Without the wheel movement the next tick would close the
    // step.
    ticks (5);
    // A wheel movement over a child reaches the editor's listener.
    ASSERT_TRUE (wheelThroughPeer (*editor, { 50.0f, 50.0f }, 0.5f));
    EXPECT_EQ (editor->getUndoGroupClock().getWheelCountdown(), 250.0);
    ticks (2); // wheel countdown 50: still within the quiet time
    EXPECT_EQ (actionsInTransaction(), 1);
    // The third tick takes the wheel countdown from 50 to -50, and the main countdown is already
    // below zero.
    ticks (1);
    EXPECT_EQ (actionsInTransaction(), 0);
    editor->removeFromDesktop();

    edit (-10.0);
    editor->busy = true;
    // 1000 ms take the countdown from 500 to -500, so busy is the only thing left that holds the
    // step.
    ticks (10);
    EXPECT_EQ (actionsInTransaction(), 1);
    editor->busy = false;
    ticks (1);
    EXPECT_EQ (actionsInTransaction(), 0);
}

TEST (UndoGroupClock, ClosesOnlyAfterCountdownButtonWheelAndBusyAllal1ow)
{
    // The period is in milliseconds, and the wheel flag means a movement just before the tick.
    struct Step { int period; bool held; bool busy; bool wheel; bool expected; };
    // The rows run in order on one clock and start from what the row before left, so none can be
    // moved or removed alone. The last two show the restart after closing: 500 - 499 leaves 1,
    // then 1 - 2 gives -1 and closes.
    const Step steps[] = {
        { 200, false, false, false, false }, // 300 left
        { 200, false, false, false, false }, // 100 left
        { 100, false, false, false, false }, // 0: not yet run out
        { 1,   true,  false, false, false }, // run out, button held
        { 1,   false, true,  false, false }, // busy
        { 1,   false, false, true,  false }, // wheel just moved
        { 249, false, false, false, false }, // wheel countdown 249 -> 0: not yet below zero
        { 2,   false, false, false, true  }, // wheel quiet: closes, countdown back to 500
        { 499, false, false, false, false },
        { 2,   false, false, false, true  },
    };

    murl::UndoGroupClock clock;
    int i = 0;
    for (const auto& s : steps)
    {
        // The movement comes first, so the same tick already counts against it: 250 - 1 leaves 249
        // for the next row.
        if (s.wheel)
            clock.wheelMoved();
        EXPECT_EQ (clock.tick (s.period, s.held, s.busy), s.expected) << "step " << i++;
    }
}

//============================================================================== host query
TEST_F (EditorTest, HostQueryAnswersTheNearestVisibleControlUnlessOnlyAltIsHeld)
{
    auto editor = openEditor();
    juce::Component pane, knob, hiddenKnob;
    editor->addAndMakeVisible (pane);
    pane.addAndMakeVisible (knob);
    // Added without being made visible, so its own index 9 must not be reported.
    pane.addChildComponent (hiddenKnob);
    murl::setControlParameterIndex (knob, 7);
    murl::setControlParameterIndex (hiddenKnob, 9);

    struct Case { int modifiers; int expected; };
    // Alt alone gives no answer, and a mouse button does not change that. Shift or ctrl held with
    // alt brings the index back.
    const Case cases[] = {
        { 0, 7 },
        { juce::ModifierKeys::altModifier, -1 },
        { juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier, -1 },
        { juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 7 },
        { juce::ModifierKeys::altModifier | juce::ModifierKeys::ctrlModifier, 7 },
        { juce::ModifierKeys::shiftModifier, 7 },
    };

    for (const auto& c : cases)
    {
        // The modifiers stay in force until the end of this loop round, so the cases do not affect
        // one another.
        ScopedModifiers held { juce::ModifierKeys (c.modifiers) };
        EXPECT_EQ (editor->getControlParameterIndex (knob), c.expected) << c.modifiers;
    }

    EXPECT_EQ (editor->getControlParameterIndex (hiddenKnob), -1) << "no visible ancestor has an index";
    // With an index on the pane, the hidden knob answers with that of its nearest visible
    // ancestor.
    murl::setControlParameterIndex (pane, 3);
    EXPECT_EQ (editor->getControlParameterIndex (hiddenKnob), 3);
    EXPECT_EQ (editor->getControlParameterIndex (*editor), -1);
}

//============================================================================== commands, tree access, build line
TEST_F (EditorTest, PostGuiEventRunsTheCommandOrDropsItWithoutChannel)
{
    auto editor = openEditor();
    // The type of the tree names the command. It has run by the time the call returns, and no
    // event node stays behind in the channel.
    editor->postGuiEvent (juce::ValueTree (ids::midipresetchange));
    ASSERT_EQ (processor.commandsRun.size(), 1u);
    EXPECT_EQ (processor.commandsRun[0], ids::midipresetchange);
    EXPECT_EQ (processor.getGuiEventsTree().getNumChildren(), 0);

    processor.getRootTree().removeChild (processor.getGuiEventsTree(), nullptr);
    // Copied after the channel was removed, so that the comparison below sees only what the second
    // post did.
    const auto before = processor.getRootTree().createCopy();
    editor->postGuiEvent (juce::ValueTree (ids::midipresetchange));
    EXPECT_EQ (processor.commandsRun.size(), 1u);
    EXPECT_TRUE (processor.getRootTree().isEquivalentTo (before));
}

TEST_F (EditorTest, ReachesStateNodes)
{
    auto editor = openEditor();
    // Comparing two ValueTrees with == asks whether they are the same node, not whether their
    // contents are equal.
    EXPECT_EQ (editor->getDataChild (ids::params), processor.getParamsTree());
    EXPECT_EQ (editor->getDataGrandchild (ids::trig, ids::params), processor.getTrigParams());
    // A missing node at any level gives an invalid tree; nothing is created on the way.
    EXPECT_FALSE (editor->getDataGrandchild (ids::sampler, ids::params).isValid());
    EXPECT_FALSE (editor->getDataGreatGrandchild (ids::trig, ids::params, ids::events).isValid());

    processor.getTrigParams().appendChild (juce::ValueTree (ids::events), nullptr);
    EXPECT_TRUE (editor->getDataGreatGrandchild (ids::trig, ids::params, ids::events).isValid());
}

TEST_F (EditorTest, BuildDescriptionNamesFormatPlatformAndDate)
{
    // Two digits each for year, month and day plus a closing space, hence the length of 7 checked
    // at the end.
    const auto date = juce::Time::getCompilationDate().formatted ("%y%m%d ");

    struct Case { juce::AudioProcessor::WrapperType wrapper; const char* prefix; };
    const Case cases[] = { { juce::AudioProcessor::wrapperType_VST3, "vst3 " },
                           { juce::AudioProcessor::wrapperType_VST, "vst " },
                           { juce::AudioProcessor::wrapperType_AudioUnit, "au " },
                           { juce::AudioProcessor::wrapperType_AAX, "aax " },
                           { juce::AudioProcessor::wrapperType_Standalone, " " } };

    auto editor = openEditor();
    for (const auto& c : cases)
    {
        // Changed while the editor is open: the wrapper type is read on each call, not kept from
        // the time of opening.
        environment.wrapperType = c.wrapper;
        EXPECT_EQ (editor->getWrapperType(), (int) c.wrapper);
        // The expected text fixes processor and system, so this check holds only for a 64-bit x86
        // build on Linux. The standalone row has no format name and leaves just the space.
        EXPECT_EQ (editor->getBuildDescription(), juce::String (c.prefix) + "x64 linux " + date);
    }
    EXPECT_EQ (date.length(), 7);
}

//============================================================================== blocker
TEST (GUIBlocker, DimsItsAreaAndReportsReleases)
{
    murl::GUIBlocker blocker;
    // Read before any size is set, so the constructor must have given it this area.
    EXPECT_EQ (blocker.getBounds(), juce::Rectangle<int> (0, 0, 600, 400));

    juce::Image image (juce::Image::ARGB, 600, 400, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        blocker.paintEntireComponent (g, false);
    }
    // Black with alpha 3f, 63 of 255, leaves white at about 192 per channel, roughly a quarter
    // darker.
    const auto expected = juce::Colours::white.overlaidWith (juce::Colour (0x3f000000));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 0), expected)) << image.getPixelAt (0, 0).toDisplayString (true);
    // The last pixel of the opposite corner shows that the dimming covers the full area.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (599, 399), expected));

    click (blocker, { 10.0f, 10.0f }); // no action set: ignored

    int clicks = 0;
    blocker.onClick = [&] { ++clicks; };
    // Press and release are sent separately to show that the action belongs to the release.
    blocker.mouseDown (makeMouseEvent (blocker, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (clicks, 0) << "a press alone does nothing";
    blocker.mouseUp (makeMouseEvent (blocker, { 5.0f, 5.0f }));
    EXPECT_EQ (clicks, 1);
}
} // namespace
