// Opens the product editor of the shipped VST3 module as a host does: in a
// window of its own, twice, so the sanitizer build sees whatever one opening
// leaves behind.
#include "support/BuildPaths.h"
#include "HostedModule.h"

namespace
{
void pump (int ms)   { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
} // namespace

TEST (EditorHosting, TheProductEditorOpensInAWindowAndClosesTwice)
{
    auto plugin = drumvex3::test::hosting::loadPlugin();
    ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
    plugin->prepareToPlay (48000.0, 512);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // 640 x 270 at the default GUI scale of 125 %.
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 338);

        // In a window the module's view attaches, lays out and paints its editor.
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pump (300);
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (plugin->getActiveEditor(), editor.get());

        editor.reset();
        pump (50);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }

    plugin->releaseResources();
}
