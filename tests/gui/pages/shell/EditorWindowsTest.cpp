// The windows the product editor opens (dialogs, alerts, file choosers,
// call-outs, menus), with the editor in a window of its own inside the
// scalable frame the host receives, at GUI scales from 50 % to 200 %.
#include "support/ProductEditorFixture.h"

#include "gui/foundation/frame/ScalablePluginEditor.h"
#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/shell/PresetGUIManager.h"
#include "gui/pages/shell/PresetSection.h"
#include "gui/pages/shell/SoundEditor.h"
#include "gui/pages/sound/ModulationTab.h"
#include "gui/pages/sound/ModulationUserRule.h"

#include <functional>

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
const int editorScales[] = { 50, 100, 125, 200 };

class EditorWindowsTest : public ProductEditorTest
{
protected:
    void TearDown() override
    {
        closeWindows();
        frame.reset();
        ProductEditorTest::TearDown();
    }

    /** The editor as a host shows it: the scalable frame at `percent`, in a
        window of its own at `position` on the screen. */
    void openEditor (int percent, juce::Point<int> position = { 100, 100 })
    {
        closeWindows();
        frame.reset();
        processor->getGlobalParamsTree().setProperty (ids::guiscale, percent, nullptr);
        frame.reset (dynamic_cast<murl::ScalablePluginEditor*> (processor->createEditor()));
        ASSERT_NE (frame, nullptr);
        frame->setTopLeftPosition (position);
        frame->addToDesktop (0);
        frame->setVisible (true);
        pump (50);
    }

    Drumvex3GUI& mainEditor()   { return *dynamic_cast<Drumvex3GUI*> (frame->getMainEditor()); }

    /** The window a user now sees: the modal one. */
    static juce::Component* openWindow()   { return juce::Component::getCurrentlyModalComponent(); }

    static void closeWindows()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (30);
    }

    static juce::Rectangle<int> screenArea (juce::Rectangle<int> around)
    {
        return juce::Desktop::getInstance().getDisplays().getDisplayForRect (around)->userArea;
    }

    /** Wholly on the screen, and centred on the editor unless that would put
        it off the screen (then moved in by no more than it must, and JUCE's
        margin of 12 px). */
    void expectCentredOnTheEditorAndOnTheScreen (const juce::Component& window)
    {
        const auto editorArea = frame->getScreenBounds();
        const auto area = screenArea (editorArea);
        const auto bounds = window.getScreenBounds();
        EXPECT_TRUE (area.contains (bounds)) << bounds.toString() << " on " << area.toString();

        const auto expected = bounds.withCentre (editorArea.getCentre()).constrainedWithin (area);
        EXPECT_NEAR (bounds.getCentreX(), expected.getCentreX(), 13) << bounds.toString() << " over " << editorArea.toString();
        EXPECT_NEAR (bounds.getCentreY(), expected.getCentreY(), 13) << bounds.toString() << " over " << editorArea.toString();
    }

    std::unique_ptr<murl::ScalablePluginEditor> frame;
};
} // namespace

TEST_F (EditorWindowsTest, DialogsAlertsAndFileChoosersOpenOverTheEditorAndOnTheScreen)
{
    const std::pair<const char*, std::function<void()>> openers[] = {
        { "preset name dialog", [this]
          {
              // As "save current preset.." does: the menu first, which tells the manager its editor.
              auto& presets = *mainEditor().getPresetManager();
              presets.showPresetMenu (&mainEditor().getPresetBar(), "Kit");
              closeWindows();
              presets.saveCurrentProgramFlow (nullptr, "Kit");
          } },
        { "alert", [this] { mainEditor().makePresetPortable(); } },
        { "sample file chooser", [this] { mainEditor().addSamples(); } },
    };

    // At the screen's top left corner too, where a centred window would reach off the screen.
    const juce::Point<int> positions[] = { { 100, 100 }, { 0, 0 } };

    for (const auto percent : editorScales)
    {
        for (const auto position : positions)
        {
            openEditor (percent, position);

            for (const auto& [name, open] : openers)
            {
                SCOPED_TRACE (juce::String (name) + " at " + juce::String (percent) + " % from " + position.toString());
                open();
                pump (50);
                const auto* window = openWindow();
                ASSERT_NE (window, nullptr);
                ASSERT_TRUE (window->isOnDesktop());
                expectCentredOnTheEditorAndOnTheScreen (*window);
                closeWindows();
            }
        }
    }
}

TEST_F (EditorWindowsTest, TheDescriptionCallOutOpensInsideTheEditor)
{
    for (const auto percent : editorScales)
    {
        SCOPED_TRACE (percent);
        openEditor (percent);
        mainEditor().getPresetBar().showDescriptionEditor();
        pump (50);

        const auto* callOut = dynamic_cast<juce::CallOutBox*> (openWindow());
        ASSERT_NE (callOut, nullptr);
        EXPECT_TRUE (frame->getScreenBounds().contains (callOut->getScreenBounds()))
            << callOut->getScreenBounds().toString() << " in " << frame->getScreenBounds().toString();
        closeWindows();
    }
}

TEST_F (EditorWindowsTest, TheAddModulationTargetMenuFollowsTheGuiScale)
{
    setLayers ({ { ids::sample } });
    params().setProperty (ids::soundedittab, (int) SoundEditor::modTab, nullptr);

    for (const auto percent : editorScales)
    {
        SCOPED_TRACE (percent);
        openEditor (percent);
        auto& addButton = mainEditor().getGeneratorPage().getSoundEditor().getModulationPage().getRuleStrip().getAddButton();
        addButton.triggerClick();
        pump (50);

        const auto* menu = openWindow();
        ASSERT_NE (menu, nullptr);
        EXPECT_NEAR (juce::Component::getApproximateScaleFactorForComponent (menu), (float) percent / 100.0f, 0.01f);

        // It opens at the button, wherever the scale puts the button.
        const auto button = addButton.getScreenBounds();
        EXPECT_LE (std::abs (menu->getScreenBounds().getX() - button.getX()), 2 + button.getWidth()) << menu->getScreenBounds().toString();
        closeWindows();
    }
}
