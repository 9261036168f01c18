/*
 * Renders the Mod page and the custom envelope page to picture files, with layers whose modlist
 * children hold the modulation rules. The fixture class reaches the tab through the editor, writes
 * rules straight into the layer trees and then binds the tab to the layer list again. Because
 * setRules also clears the undo history, a helper can demand that a later gesture adds exactly one
 * step. The picture test goes from filled cards to a scrolled view, then to empty lists with hints
 * on, and last to the other tab, each state building on the one before.
 */
#include "support/ProductEditorFixture.h"

#include "gui/pages/GeneratorPane.h"
#include "gui/pages/ModEnvPane.h"
#include "gui/pages/ModulationCodes.h"
#include "gui/pages/ModulationTab.h"
#include "gui/pages/SoundEditor.h"
#include "state/ranges/ParameterRangeCatalogue.h"
#include "state/ranges/ProductParameterRanges.h"
#include "support/ComponentSnapshot.h"
#include "support/SyntheticMouse.h"

using namespace drumvex3::test;
namespace ids = murl::ids;

namespace
{
/** A rule node as the tests store it (without undo). */
juce::ValueTree makeRule (int source, int target, double minimum, double maximum)
{
    // The limits are stored as given and not put in order: the picture test passes 7.0 as minimum
    // and 0.0 as maximum.
    juce::ValueTree rule (ids::modrule);
    rule.setProperty (ids::source, source, nullptr);
    rule.setProperty (ids::target, target, nullptr);
    rule.setProperty (ids::min, minimum, nullptr);
    rule.setProperty (ids::max, maximum, nullptr);
    return rule;
}

/** The texts and ids of a menu's top level, separators as "--". */
std::vector<std::pair<juce::String, int>> topLevelItems (const juce::PopupMenu& menu)
{
    // The iterator does not descend into submenus by default, so a submenu appears here only as
    // its own entry.
    std::vector<std::pair<juce::String, int>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.emplace_back (item.isSeparator ? juce::String ("--") : item.text, item.itemID);
    }
    return items;
}

class ModulationTabTest : public ProductEditorTest
{
protected:
    SoundEditor& soundEditor()          { return editor->getGeneratorPage().getSoundEditor(); }
    ModulationTab& tab()                { return soundEditor().getModulationPage(); }
    ModulationUserRuleContent& strip()  { return tab().getRuleStrip(); }
    juce::ValueTree samplerParams()     { return processor->getRootGrandchild (ids::sampler, ids::params); }

    /** The layers, shown on the Mod page (bound again, as the sound editor
        does each time it shows the page). */
    std::vector<juce::ValueTree> showLayers (const std::vector<LayerSpec>& specs)
    {
        auto layers = setLayers (specs);
        params().setProperty (ids::soundedittab, (int) SoundEditor::modTab, nullptr);
        rebind();
        return layers;
    }

    // The MultiValueTree is built from the layer list as it is now, so this has to run again after
    // setLayers has changed that list.
    void rebind()   { tab().attachToMVT (murl::MultiValueTree (layerList(), true)); }

    static juce::ValueTree modList (const juce::ValueTree& layer)   { return layer.getChildWithName (ids::modlist); }

    /** Stores rules on a layer without undo and shows the page again. */
    void setRules (const juce::ValueTree& layer, const std::vector<juce::ValueTree>& rules)
    {
        // A ValueTree is a handle to a shared node, so the local list changes the layer's own tree
        // although layer is const. The layer must already have its modlist child, since an invalid
        // tree cannot store anything.
        auto list = modList (layer);
        list.removeAllChildren (nullptr);
        for (const auto& rule : rules)
            list.appendChild (rule, nullptr);
        rebind();
        // Drops whatever the setup recorded, so that the next undo step can only come from what
        // the test does afterwards.
        undoManager().clearUndoHistory();
    }

    /** Undoes one step and checks that the state is as before the gesture. */
    void expectOneUndoStepRestores (const std::vector<juce::ValueTree>& layers, const std::vector<juce::String>& before)
    {
        // A failed ASSERT leaves only this helper, not the calling test. The texts in before must
        // cover the same layers in the same order, as both are read with one index.
        ASSERT_TRUE (undoManager().canUndo());
        undoManager().undo();
        for (size_t i = 0; i < layers.size(); ++i)
            EXPECT_EQ (modList (layers[i]).toXmlString(), before[i]) << "layer " << i;
        // Fails if the gesture was split into several transactions, or if the history was not
        // empty before it.
        EXPECT_FALSE (undoManager().canUndo());
    }

    static std::vector<juce::String> modListTexts (const std::vector<juce::ValueTree>& layers)
    {
        std::vector<juce::String> texts;
        for (const auto& layer : layers)
            texts.push_back (modList (layer).toXmlString());
        return texts;
    }
};
} // namespace

//============================================================================== pictures
TEST_F (ModulationTabTest, PicturesOfTheModAndCustomEnvPages)
{
    samplerParams().setProperty (ids::mod1name, "drive", nullptr);
    auto layers = showLayers ({ { ids::sample, true, 2 }, { ids::sample, true, 2 } });
    for (const auto& layer : layers)
    {
        modList (layer).setProperty (ids::pitchmodmax, 12.0, nullptr);
        modList (layer).setProperty (ids::filtmodmax, 2.0, nullptr);
    }
    auto rangeRule = makeRule (10, 400, -30.0, 50.0);
    // Set before the rules are stored, so that the copy made for the second layer carries it too.
    rangeRule.setProperty (ids::range, "0-4,6", nullptr);
    setRules (layers[0], { makeRule (1, 1, -60.0, 30.0), makeRule (5, 2, 7.0, 0.0), rangeRule, makeRule (107, 3, -1.0, 2.0) });
    // A node can have only one parent, and rangeRule already sits in the first layer's list, so
    // the second layer needs a copy.
    setRules (layers[1], { makeRule (1, 1, -60.0, 30.0), makeRule (5, 2, 7.0, 0.0), rangeRule.createCopy() });

    // Seven rules are stored but four cards expected: the first three are equal on both layers,
    // and the rule with source 107 is only on the first.
    ASSERT_EQ (strip().getNumCards(), 4);
    // Only the writing of the file is checked; how the picture looks is left to whoever opens it.
    EXPECT_TRUE (writeSnapshotPng (snapshot (*editor, 1.25f), "editor-mod-tab-125").existsAsFile());

    tab().getRuleViewport().setViewPosition (200, 0);
    EXPECT_TRUE (writeSnapshotPng (snapshot (*editor, 1.25f), "editor-mod-tab-scrolled-125").existsAsFile());

    setRules (layers[0], {});
    setRules (layers[1], {});
    processor->getGlobalParamsTree().setProperty (ids::showdisplayhints, true, nullptr);
    tab().repaint();
    EXPECT_TRUE (writeSnapshotPng (snapshot (*editor, 1.25f), "editor-mod-tab-hint-125").existsAsFile());

    params().setProperty (ids::soundedittab, (int) SoundEditor::customEnvTab, nullptr);
    EXPECT_TRUE (writeSnapshotPng (snapshot (*editor, 1.25f), "editor-custom-env-tab-125").existsAsFile());
}
