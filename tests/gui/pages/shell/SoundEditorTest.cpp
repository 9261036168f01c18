/*
 * Checks the tab bar and the pages of the sound editor inside a complete product editor. A test
 * sets up layers and asks for a tab through the "soundedittab" property; the sound editor works
 * out from the selection which tabs to offer and which page to show. The requested and the shown
 * tab can therefore differ, and the tests read the shown one from getCurrentTab, the buttons and
 * the pages. Most results are read straight after a property changes, without running the message
 * loop, so the sound editor must update within the tree's callbacks. Clicks are wrapped in gesture
 * so that they can be undone.
 */
#include "support/ProductEditorFixture.h"

#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/shell/SoundEditor.h"
#include "gui/widgets/discrete/IconButtonVT.h"
#include "gui/widgets/discrete/drumvexTabButton.h"
#include "support/ComponentSnapshot.h"

#include <algorithm>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
class SoundEditorTest : public ProductEditorTest
{
protected:
    SoundEditor& soundEditor()   { return editor->getGeneratorPage().getSoundEditor(); }

    /** The texts of the visible tab buttons, left to right. */
    juce::StringArray visibleTabs()
    {
        std::vector<murl::drumvexTabButton*> shown;
        for (int i = 0; i < SoundEditor::numTabs; ++i)
            if (soundEditor().getTabButton (i).isVisible())
                shown.push_back (&soundEditor().getTabButton (i));
        // Sorted by position, so the test sees what is on the screen and doesn't rely on the tab
        // numbers.
        std::sort (shown.begin(), shown.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });

        juce::StringArray texts;
        for (auto* b : shown)
            texts.add (b->getButtonText());
        return texts;
    }

    // Written without the undo manager, so a request leaves no step in the history.
    void requestTab (int tab)    { params().setProperty (ids::soundedittab, tab, nullptr); }
};

const auto& sample = ids::sample;
const auto& synth = ids::synth1;
const auto& input = ids::input;
} // namespace

TEST_F (SoundEditorTest, OfferedTabsAndShownPageFollowTheSelection)
{
    struct Case
    {
        const char* name;
        std::vector<LayerSpec> layers;
        // The number written to the property, which may name a tab that isn't offered or doesn't
        // exist.
        int requested;
        int shown;
        juce::StringArray tabs;
    };

    const juce::StringArray sampleTabs { "Waveform", "Vol Env", "FILTER", "cust env", "MOD" };
    // Samples alone offer Waveform; once a synth or an input is selected it disappears, and a
    // request for tab 0 shows tab 1. Sort/Mix needs at least two selected layers. Numbers out of
    // range, such as 12 or -3, are first read as 0 and then follow the same rules: with a synth
    // selected, 12 becomes 0 and ends at tab 1.
    const Case cases[] = {
        { "none selected", { { sample, false } }, 0, SoundEditor::levelsTab, {} },
        { "none selected, record requested", { { sample, false } }, 7, SoundEditor::recordTab, { "Record Samples" } },
        { "one input at tab 0", { { input, true } }, 0, SoundEditor::oscillatorTab, { "Vol Env", "FILTER", "cust env", "MOD" } },
        { "sample and synth at tab 0", { { sample, true }, { synth, true } }, 0, SoundEditor::oscillatorTab,
          { "Osc/Vol Env", "FILTER", "cust env", "MOD", "Sort/Mix" } },
        { "two samples at tab 6", { { sample, true }, { sample, true } }, 6, SoundEditor::sortMixTab,
          { "Waveform", "Vol Env", "FILTER", "cust env", "MOD", "Sort/Mix" } },
        { "one sample at tab 6 falls back", { { sample, true }, { sample, false } }, 6, SoundEditor::waveformTab, sampleTabs },
        { "one synth at tab 6 falls back", { { synth, true } }, 6, SoundEditor::oscillatorTab, { "Osc/Vol Env", "FILTER", "cust env", "MOD" } },
        { "tab 5 with a sample selected", { { sample, true } }, 5, SoundEditor::waveformTab, sampleTabs },
        { "tab 5 with an input selected", { { input, true } }, 5, SoundEditor::oscillatorTab, { "Vol Env", "FILTER", "cust env", "MOD" } },
        { "an offered tab is shown as asked", { { sample, true } }, 2, SoundEditor::filterTab, sampleTabs },
        { "a damaged request reads as 0", { { synth, true } }, 12, SoundEditor::oscillatorTab, { "Osc/Vol Env", "FILTER", "cust env", "MOD" } },
        { "a damaged request, none selected", { { sample, false } }, -3, SoundEditor::levelsTab, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The new layers first meet the request left by the previous case; only after requestTab
        // does the state match the row.
        setLayers (c.layers);
        requestTab (c.requested);

        EXPECT_EQ (soundEditor().getCurrentTab(), c.shown);
        EXPECT_EQ (visibleTabs(), c.tabs);
        for (int i = 0; i < SoundEditor::numTabs; ++i)
        {
            // Exactly one page is visible and one button is on, also when the button itself is
            // hidden.
            EXPECT_EQ (soundEditor().getPage (i).isVisible(), i == c.shown) << i;
            EXPECT_EQ (soundEditor().getTabButton (i).getToggleState(), i == c.shown) << i;
        }
        // The levels page is what remains when nothing is selected. It has no visible tab, and
        // nothing to close either.
        EXPECT_FALSE (soundEditor().getTabButton (SoundEditor::levelsTab).isVisible());
        EXPECT_EQ (soundEditor().getCloseButton().isVisible(), c.shown != SoundEditor::levelsTab);
    }
}

TEST_F (SoundEditorTest, PagesAndTheTabBarTakeTheirPlaces)
{
    const auto w = soundEditor().getWidth(), h = soundEditor().getHeight();
    // Fixes the size the rest is worked out from: with a width of 434, the close button starts at
    // 434 - 21 = 413.
    ASSERT_EQ (soundEditor().getBounds(), juce::Rectangle<int> (181, 0, 434, 242));

    setLayers ({ { sample, false } });
    EXPECT_EQ (soundEditor().getPage (SoundEditor::levelsTab).getBounds(), juce::Rectangle<int> (0, 0, w, h));

    requestTab (SoundEditor::recordTab);
    // The Record page starts one pixel below the 22 high tab bar, while the filter page further
    // down starts right at 22. The gap keeps the Record tab apart from its page.
    EXPECT_EQ (soundEditor().getPage (SoundEditor::recordTab).getBounds(), juce::Rectangle<int> (0, 23, w, h - 23));
    EXPECT_EQ (soundEditor().getTabButton (SoundEditor::recordTab).getBounds(), juce::Rectangle<int> (0, 0, w - 21, 22));
    EXPECT_EQ (soundEditor().getCloseButton().getBounds(), juce::Rectangle<int> (w - 21, 1, 20, 20));

    setLayers ({ { sample, true } });
    requestTab (SoundEditor::filterTab);
    EXPECT_EQ (soundEditor().getPage (SoundEditor::filterTab).getBounds(), juce::Rectangle<int> (0, 22, w, h - 22));
    // The tabs fill the bar up to the close button without gaps.
    int x = 0;
    // One selected sample offers tabs 0 to 4 and no Sort/Mix, so these five have to fill the bar.
    for (int tab : { 0, 1, 2, 3, 4 })
    {
        const auto bounds = soundEditor().getTabButton (tab).getBounds();
        EXPECT_EQ (bounds.getX(), x) << tab;
        x = bounds.getRight();
    }
    EXPECT_EQ (x, w - 21);
}

TEST_F (SoundEditorTest, OnlyAVisibleActiveTabIsJoinedToItsPage)
{
    const auto paintedBy = [this]
    {
        auto& e = soundEditor();
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g (image);
        // Calls paint alone, which leaves out the child components: whatever has the page colour
        // was drawn by the sound editor itself on the transparent image.
        e.paint (g);
        return image;
    };
    const auto top = editor->getSchemeColour (ids::backgroundtop);

    // Nothing selected: the hidden Levels & Output tab is the active one.
    setLayers ({ { sample, false } });
    EXPECT_TRUE (paintedArea (paintedBy(), top).isEmpty());

    requestTab (SoundEditor::recordTab);
    EXPECT_TRUE (paintedArea (paintedBy(), top).isEmpty()) << "the Record tab stands alone";

    setLayers ({ { sample, true } });
    requestTab (SoundEditor::filterTab);
    const auto tab = soundEditor().getTabButton (SoundEditor::filterTab).getBounds();
    // The join reaches two pixels into the tab and two into the page: with the tab's bottom at 22
    // it covers rows 20 to 23.
    EXPECT_EQ (paintedArea (paintedBy(), top), juce::Rectangle<int> (tab.getX(), tab.getBottom() - 2, tab.getWidth(), 4));
}

TEST_F (SoundEditorTest, TabsNarrowerThanTheirTextsShareTheShortfall)
{
    setLayers ({ { sample, true }, { sample, true } });
    // Too narrow for six tabs, so the width that is missing has to be shared out.
    soundEditor().setSize (150, 240);

    // The tabs from left to right; 5 is skipped because the levels tab is never shown.
    const int order[] = { 0, 1, 2, 3, 4, 6 };
    // Two tabs aren't measured by their own text: the filter tab gets 36 more, and the custom
    // envelope tab is measured as "PITCH ENV" whatever its current name is, so renaming it doesn't
    // shift the others.
    const auto measured = [&] (int tab)
    {
        if (tab == SoundEditor::filterTab)
            return SoundEditor::measureTabText ("FILTER") + 36;
        if (tab == SoundEditor::customEnvTab)
            return SoundEditor::measureTabText ("PITCH ENV");
        return SoundEditor::measureTabText (soundEditor().getTabButton (tab).getButtonText());
    };

    int sum = 0;
    for (int tab : order)
        sum += measured (tab);
    const auto available = 150 - 21;
    // Integer division rounds towards zero. With a sum of 300, (129 - 300) / 6 gives -28, so six
    // tabs would give up 168 of the 171 missing pixels.
    const auto extra = (available - sum) / 6;
    // If the texts fitted, the test would no longer cover the case it is meant for.
    ASSERT_LT (extra, 0);

    int remaining = available;
    // Laid out from the right: each tab takes its reduced width from what remains, and never less
    // than 0 or more than is left.
    for (int i = 5; i > 0; --i)
    {
        const auto bounds = soundEditor().getTabButton (order[i]).getBounds();
        const auto expected = std::max (0, std::min (remaining, measured (order[i]) + extra));
        EXPECT_EQ (bounds.getWidth(), expected) << order[i];
        EXPECT_EQ (bounds.getRight(), remaining) << order[i];
        remaining -= expected;
    }
    // The leftmost tab isn't measured but gets the rest, so the rounding difference ends up here
    // and the bar has no gap.
    EXPECT_EQ (soundEditor().getTabButton (0).getBounds(), juce::Rectangle<int> (0, 0, std::max (remaining, 0), 22));
}

TEST_F (SoundEditorTest, CustomEnvelopeTabIsNamedAfterTheCommonTarget)
{
    struct Case
    {
        const char* name;
        // The third value of a layer is its envelope target; in the cases below 0 is none, 2 pitch
        // and 5 filter gain.
        std::vector<LayerSpec> layers;
        const char* text;
    };

    // The tab takes a target's name only when all selected layers share it; otherwise it keeps the
    // general "cust env".
    const Case cases[] = {
        { "target none", { { sample, true, 0 } }, "cust env" },
        { "targets differ", { { sample, true, 2 }, { sample, true, 3 } }, "cust env" },
        { "target pitch", { { sample, true, 2 } }, "pitch env" },
        { "target filter gain on both", { { synth, true, 5 }, { sample, true, 5 } }, "f gain env" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setLayers (c.layers);
        EXPECT_EQ (soundEditor().getTabButton (SoundEditor::customEnvTab).getButtonText(), c.text);
        EXPECT_EQ (soundEditor().getCustomEnvelopeName(), c.text);
    }

    // A target changed later renames the tab.
    const auto layers = setLayers ({ { sample, true, 0 } });
    // The change is made two levels below the layer list, in the layer's "envmod" child, and must
    // still reach the tab's text.
    layers[0].getChildWithName (ids::envmod).setProperty (ids::target, 2, nullptr);
    EXPECT_EQ (soundEditor().getTabButton (SoundEditor::customEnvTab).getButtonText(), "pitch env");
}

TEST_F (SoundEditorTest, TabClicksAreUndoableRequests)
{
    setLayers ({ { sample, true } });
    requestTab (0);
    // Empties the history after the setup, so the one undo below can only take back the click.
    undoManager().clearUndoHistory();

    gesture ([&] { soundEditor().getTabButton (SoundEditor::filterTab).triggerClick(); });
    EXPECT_EQ ((int) params()[ids::soundedittab], SoundEditor::filterTab);
    EXPECT_EQ (soundEditor().getCurrentTab(), SoundEditor::filterTab);

    ASSERT_TRUE (undoManager().undo());
    EXPECT_EQ (soundEditor().getCurrentTab(), SoundEditor::waveformTab);
}

TEST_F (SoundEditorTest, ClosingTheRecordPageDeselectsAndStopsRecordingAlsoThroughUndo)
{
    const auto layers = setLayers ({ { sample, true } });
    requestTab (SoundEditor::recordTab);
    // Set without the undo manager, so recording is no part of any undo step and can't be started
    // again by one.
    params().setProperty (ids::recinput, true, nullptr);
    undoManager().clearUndoHistory();

    // One click does three things: it deselects the layer, requests the levels tab and stops
    // recording.
    gesture ([&] { soundEditor().getCloseButton().triggerClick(); });
    EXPECT_FALSE ((bool) layers[0][ids::selected]);
    EXPECT_EQ ((int) params()[ids::soundedittab], SoundEditor::levelsTab);
    EXPECT_EQ (soundEditor().getCurrentTab(), SoundEditor::levelsTab);
    EXPECT_FALSE ((bool) params()[ids::recinput]);

    // Undo returns to the Record page (recording is not restarted); a redo
    // that leaves it again stops a recording started meanwhile.
    ASSERT_TRUE (undoManager().undo());
    EXPECT_EQ (soundEditor().getCurrentTab(), SoundEditor::recordTab);
    // Passing the undo manager here would add a new action and discard the redo the next line
    // needs.
    params().setProperty (ids::recinput, true, nullptr);
    ASSERT_TRUE (undoManager().redo());
    EXPECT_EQ (soundEditor().getCurrentTab(), SoundEditor::levelsTab);
    EXPECT_FALSE ((bool) params()[ids::recinput]);

    // And an undo that leaves it.
    requestTab (SoundEditor::oscillatorTab);
    undoManager().clearUndoHistory();
    // This time the request goes through the undo manager, so that an undo is what leaves the
    // Record page.
    gesture ([&] { params().setProperty (ids::soundedittab, (int) SoundEditor::recordTab, &undoManager()); });
    params().setProperty (ids::recinput, true, nullptr);
    ASSERT_TRUE (undoManager().undo());
    // Only "not Record" is asked: the redo has deselected the layer, so the restored request for
    // the oscillator tab need not be the page that is shown.
    EXPECT_NE (soundEditor().getCurrentTab(), SoundEditor::recordTab);
    EXPECT_FALSE ((bool) params()[ids::recinput]);
}
