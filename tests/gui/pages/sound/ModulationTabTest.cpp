/*
 * Tests the sound editor's Mod page: the fixed pitch, filter and level settings, the strip of rule
 * cards and the functions behind their menus and texts. A test stores rules in the layers' modlist
 * nodes, binds the page, edits through a control or card and compares the nodes afterwards. Cards
 * work by index across the layers, so lists of different length and the filling of shorter ones
 * are a recurring case. setRules() clears the undo history after its preparation, which lets
 * expectOneUndoStepRestores() prove that a gesture left exactly one step.
 */
#include "support/ProductEditorFixture.h"

#include "gui/pages/common/LayerPropertyAccessors.h"
#include "gui/pages/shell/GeneratorPane.h"
#include "gui/pages/sound/ModEnvPane.h"
#include "gui/pages/sound/ModulationCodes.h"
#include "gui/pages/sound/ModulationTab.h"
#include "gui/widgets/discrete/drumvexTabButton.h"
#include "gui/pages/shell/SoundEditor.h"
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
    // No range property is set; tests that need one add it. The minimum may exceed the maximum, as
    // in a rule from 7 to 0. Tests also compare filler rules with makeRule (0, 0, 0.0, 0.0), so an
    // extra property here would make those comparisons fail.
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
    std::vector<std::pair<juce::String, int>> items;
    // The iterator does not descend by default, so a sub-menu appears as one entry. Separators and
    // sub-menu headings that carry no id of their own show up with 0.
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

    // Binds the page to a fresh multi-tree over the current layer list, needed after layers were
    // added or removed.
    void rebind()   { tab().attachToMVT (murl::MultiValueTree (layerList(), true)); }

    static juce::ValueTree modList (const juce::ValueTree& layer)   { return layer.getChildWithName (ids::modlist); }

    /** Stores rules on a layer without undo and shows the page again. */
    void setRules (const juce::ValueTree& layer, const std::vector<juce::ValueTree>& rules)
    {
        auto list = modList (layer);
        // The old rules are dropped first, so the list holds exactly the given ones in their
        // order, and the position in the vector becomes the card index. An empty vector clears the
        // list.
        list.removeAllChildren (nullptr);
        // The nodes themselves are moved in, not copied. A rule meant for two layers must be
        // passed as createCopy() the second time, since a node has one parent.
        for (const auto& rule : rules)
            list.appendChild (rule, nullptr);
        rebind();
        // Cleared last, so the next gesture is the first entry in the history.
        undoManager().clearUndoHistory();
    }

    /** Undoes one step and checks that the state is as before the gesture. */
    void expectOneUndoStepRestores (const std::vector<juce::ValueTree>& layers, const std::vector<juce::String>& before)
    {
        // This ASSERT leaves just the helper, and the calling test goes on. The final canUndo()
        // check needs a history that was empty before the gesture: a second step, for instance one
        // per layer, would make it fail.
        ASSERT_TRUE (undoManager().canUndo());
        undoManager().undo();
        for (size_t i = 0; i < layers.size(); ++i)
            EXPECT_EQ (modList (layers[i]).toXmlString(), before[i]) << "layer " << i;
        EXPECT_FALSE (undoManager().canUndo());
    }

    static std::vector<juce::String> modListTexts (const std::vector<juce::ValueTree>& layers)
    {
        // Text is kept because a stored ValueTree would share its data with the layer and change
        // along with it. The XML covers the properties of the list and its rules, so any leftover
        // of an edit shows up as a difference.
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
    rangeRule.setProperty (ids::range, "0-4,6", nullptr);
    // The first layer gets four rules and the second three. The strip shows as many cards as the
    // longest list, and the fourth card appears in the picture as one that a layer lacks.
    setRules (layers[0], { makeRule (1, 1, -60.0, 30.0), makeRule (5, 2, 7.0, 0.0), rangeRule, makeRule (107, 3, -1.0, 2.0) });
    setRules (layers[1], { makeRule (1, 1, -60.0, 30.0), makeRule (5, 2, 7.0, 0.0), rangeRule.createCopy() });

    ASSERT_EQ (strip().getNumCards(), 4);
    EXPECT_LE (strip().getCard (3).getRight(), tab().getRuleViewport().getViewWidth()) << "four whole cards fit the page";
    EXPECT_TRUE (writePictures (*editor, "editor-mod-tab").isValid());

    // A scrolled view shows cut-off cards at the edges. It returns to 0 before the fifth card is
    // added, so that picture starts from the same position as the first.
    tab().getRuleViewport().setViewPosition (200, 0);
    EXPECT_TRUE (writePictures (*editor, "editor-mod-tab-scrolled").isValid());

    tab().getRuleViewport().setViewPosition (0, 0);
    strip().addRule (2);
    EXPECT_TRUE (writePictures (*editor, "editor-mod-tab-fifth-card").isValid());

    // Both lists have to be empty for the hint to appear in place of the cards, and the global
    // setting for hints must be on.
    setRules (layers[0], {});
    setRules (layers[1], {});
    processor->getGlobalParamsTree().setProperty (ids::showdisplayhints, true, nullptr);
    tab().repaint();
    EXPECT_TRUE (writePictures (*editor, "editor-mod-tab-hint").isValid());

    params().setProperty (ids::soundedittab, (int) SoundEditor::customEnvTab, nullptr);
    EXPECT_TRUE (writePictures (*editor, "editor-custom-env-tab").isValid());
}

//============================================================================== codes
TEST (ModulationCodes, SourceComboOffersTheCodesInOrderWithTheControllerSubMenu)
{
    juce::ValueTree names (ids::params);
    // With "mod1name" absent, the first user item must still be there, with an empty name after
    // "(user) ".
    names.setProperty (ids::mod2name, "drive", nullptr);   // no "mod1name"

    juce::ComboBox combo;
    // This item must be gone after the fill, which shows that filling replaces the old contents
    // and does not append to them.
    combo.addItem ("left over", 1);
    fillModulationSourceCombo (combo, names);

    // Ids are the source code plus 1000, so "const", code 5, is 1005. The order is the menu's own:
    // "const" stands before the two level sources.
    const std::vector<std::pair<juce::String, int>> expected {
        { "none", 1000 },         { "const", 1005 },        { "level abs", 1001 },    { "level rel", 1004 },
        { "(user) ", 1006 },      { "(user) drive", 1007 }, { "--", 0 },              { "random/event", 1010 },
        { "random/layer", 1011 }, { "random/param", 1012 }, { "--", 0 },              { "midi pitch", 1020 },
        { "midi pitchbend", 1021 }, { "midi cc", 0 },
    };
    EXPECT_EQ (topLevelItems (*combo.getRootMenu()), expected);

    juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu());
    // Borrowed from the combo's menu, which owns the sub-menu, so the pointer is good as long as
    // the combo is not filled again.
    const juce::PopupMenu* controllers = nullptr;
    while (it.next())
        if (it.getItem().text == "midi cc")
            controllers = it.getItem().subMenu.get();
    ASSERT_NE (controllers, nullptr);
    // A controller's code is 100 plus its number, and the item id adds 1000: #64 has code 164 and
    // id 1164.
    const std::vector<std::pair<juce::String, int>> controllerItems {
        { "#1", 1101 },  { "#2", 1102 },  { "#4", 1104 },  { "#7", 1107 },  { "#8", 1108 },
        { "#10", 1110 }, { "#11", 1111 }, { "#12", 1112 }, { "#13", 1113 }, { "#64", 1164 },
        { "#70", 1170 }, { "#71", 1171 }, { "#72", 1172 }, { "#73", 1173 }, { "#75", 1175 },
    };
    EXPECT_EQ (topLevelItems (*controllers), controllerItems);

    // A stored code that no item offers leaves the combo without a selection.
    combo.setSelectedId (3 + modulationItemOffset, juce::dontSendNotification);
    EXPECT_EQ (combo.getSelectedId(), 0);
    EXPECT_EQ (combo.getText(), "");
    combo.setSelectedId (164 + modulationItemOffset, juce::dontSendNotification);
    EXPECT_EQ (combo.getText(), "#64");
}

TEST (ModulationCodes, ControllerSourcesAreNamedByTheirNumber)
{
    // The accepted codes run from 100 to 228, for #0 to #128. 99 and 229 lie just outside and give
    // an empty text, as does 5, the constant source.
    const std::pair<int, const char*> cases[] = { { 107, "midi cc #7" }, { 100, "midi cc #0" }, { 228, "midi cc #128" },
                                                  { 99, "" },            { 229, "" },           { 5, "" } };
    for (const auto& [code, text] : cases)
        EXPECT_EQ (controllerSourceText (code), text) << code;
}

TEST (ModulationCodes, SourceHelpTextHasLeadListAndOptionalClosingLines)
{
    const auto pitch = modulationSourceHelpText ("The modulation source to use for pitch modulation.", true);
    EXPECT_TRUE (pitch.startsWith ("The modulation source to use for pitch modulation.\n\n**none**: disable this rule\n**const**:"));
    EXPECT_TRUE (pitch.endsWith ("**midi CC#**: some common midi controllers.\n\n"));
    EXPECT_TRUE (modulationSourceHelpText ("lead", false).endsWith ("some common midi controllers."));
    // The sum follows the text: the lead and a blank line, ten lines of list, and two empty
    // strings that the two closing line breaks produce.
    EXPECT_EQ (juce::StringArray::fromLines (pitch).size(), 2 + 10 + 2);
}

TEST (ModulationCodes, TargetMenuOutsideTheSoundEditorTicksTheCurrentCode)
{
    // This component has no sound editor among its parents, so the menu cannot name the custom
    // envelope after its target and falls back to "mod env".
    juce::Component loose;
    // The "fi" ligature is one character in most of the filter items, while "filt bw" is spelled
    // with two letters. The comparison is exact, so the two spellings must not be swapped.
    const auto fi = juce::String::charToString ((juce::juce_wchar) 0xFB01);

    juce::PopupMenu menu;
    addModulationTargetItems (menu, loose, 500);
    // For the three envelopes, the offset code is the speed code plus 300: volume 100 and 400,
    // custom 200 and 500, filter 300 and 600.
    const std::vector<std::pair<juce::String, int>> expected {
        { "gain", 1001 },             { "pitch", 1002 },          { "panorama", 1009 },       { "--", 0 },
        { fi + "lt freq", 1003 },     { fi + "lt gain", 1005 },   { "filt bw", 1004 },        { "--", 0 },
        { "vol env speed", 1100 },    { "vol env offset", 1400 }, { fi + "lt env speed", 1300 },
        { fi + "lt env offset", 1600 }, { "mod env speed", 1200 }, { "mod env offset", 1500 },
    };
    EXPECT_EQ (topLevelItems (menu), expected);

    // 500 ticks the item with id 1500. -1 gives 999, an id that no item has, so nothing may be
    // ticked.
    for (const auto current : { 500, -1 })
    {
        juce::PopupMenu m;
        addModulationTargetItems (m, loose, current);
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            EXPECT_EQ (it.getItem().isTicked, it.getItem().itemID == current + modulationItemOffset) << it.getItem().text;
            EXPECT_TRUE (it.getItem().isEnabled || it.getItem().isSeparator);
        }
    }
}

TEST (ModulationCodes, FreshRuleTargetEditsMinusOneToOne)
{
    // Target 0 is a rule without a target. It still needs a range, since its values have to be
    // carried over when a target is chosen later.
    const auto* range = getModulationTargetRange (0, true);
    ASSERT_NE (range, nullptr);
    EXPECT_EQ (range->getMinimum(), -1.0f);
    EXPECT_EQ (range->getMaximum(), 1.0f);
}

TEST (ModulationCodes, RangeTextsAreNormalised)
{
    // Columns are the typed text, the stored text and the text the field shows. In "8, 2-3, x" the
    // numbers are sorted, the pair 2-3 is written out as "2,3" and x is dropped, while the longer
    // run 0-4 stays a range. Without a usable number nothing is stored and the field shows "full".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "0-4,6,8", "0-4,6,8", "0-4,6,8" },
        { "0-4, 6, 8", "0-4,6,8", "0-4,6,8" },   // pieces are trimmed, as the engine reads them
        { "6-7", "6,7", "6,7" },
        { "8, 2-3, x", "2,3,8", "2,3,8" },
        { "", "", "full" },
        { "abc", "", "full" },
    };
    for (const auto& [typed, stored, shown] : cases)
    {
        EXPECT_EQ (ModulationUserRule::normaliseRangeText (typed), stored) << typed;
        EXPECT_EQ (ModulationUserRule::rangeFieldText (typed), shown) << typed;
    }
}

TEST_F (ModulationTabTest, TargetMenuInsideTheSoundEditorNamesTheCustomEnvelope)
{
    showLayers ({ { ids::sample, true, 2 } });
    // The card comes from the live strip, so its chain of parents leads to the sound editor. That
    // is the one difference from the loose component above, and it turns "mod env" into "pitch
    // env".
    auto& card = [&]() -> ModulationUserRule&
    {
        strip().addRule (1);
        return strip().getCard (0);
    }();

    juce::PopupMenu menu;
    addModulationTargetItems (menu, card, -1);
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    EXPECT_TRUE (texts.contains ("pitch env speed"));
    EXPECT_TRUE (texts.contains ("pitch env offset"));
}

//============================================================================== the Mod tab
TEST_F (ModulationTabTest, MixedFilterModesDisableMinAndMaxAndOctConvertsOnlyTheLayersThatChange)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
    const auto& hertz = processor->getFrequencyRange();
    modList (layers[0]).setProperty (ids::filtermodmode, 0, nullptr);
    modList (layers[0]).setProperty (ids::filtmodmin, 200.0, nullptr);
    modList (layers[0]).setProperty (ids::filtmodmax, 5000.0, nullptr);
    modList (layers[1]).setProperty (ids::filtermodmode, 1, nullptr);
    // The second layer's octaves are where the first layer's frequencies land.
    const auto& octaves = murl::pr::octavesSym4;
    // Switching the mode keeps the knob position: hertz are mapped to 0 to 1, and that position is
    // read in the octave range. The expected values take the same float steps, so they can be
    // compared exactly later.
    const auto minimumOctaves = (double) octaves.convertFrom0to1 (hertz.convertTo0to1 (200.0f));
    const auto maximumOctaves = (double) octaves.convertFrom0to1 (hertz.convertTo0to1 (5000.0f));
    modList (layers[1]).setProperty (ids::filtmodmin, minimumOctaves, nullptr);
    modList (layers[1]).setProperty (ids::filtmodmax, maximumOctaves, nullptr);
    rebind();
    undoManager().clearUndoHistory();

    auto& t = tab();
    const auto plain = editor->getSchemeColour (ids::backgroundtopmost);
    // Half way between the plain button colour and the selection colour. The layers use different
    // modes, so neither button is on and both carry this tint.
    const auto tinted = plain.interpolatedWith (editor->getSchemeColour (ids::selectionmain), 0.5f);
    EXPECT_FALSE (t.getFilterMinKnob().isEnabled());
    EXPECT_FALSE (t.getFilterMaxKnob().isEnabled());
    EXPECT_TRUE (t.getFilterMinKnob().isShowingMixedValues());
    EXPECT_TRUE (t.getFilterMaxKnob().isShowingMixedValues());
    for (auto* button : { &t.getHzButton(), &t.getOctButton() })
    {
        EXPECT_FALSE (button->getToggleState());
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), tinted);
        // Guards the check above it: if the scheme gave both colours the same value, the tint
        // would prove nothing.
        EXPECT_NE (tinted, plain);
    }

    const auto before = modListTexts (layers);
    // The second layer is already relative, so only the first one's values are converted. If the
    // second were converted as well, its octaves would be read as hertz and both EXPECT_DOUBLE_EQ
    // checks could not hold.
    gesture ([&] { click (t.getOctButton(), t.getOctButton().getLocalBounds().getCentre().toFloat()); });

    for (const auto& layer : layers)
    {
        EXPECT_EQ ((int) modList (layer)[ids::filtermodmode], 1);
        EXPECT_DOUBLE_EQ ((double) modList (layer)[ids::filtmodmin], minimumOctaves);
        EXPECT_DOUBLE_EQ ((double) modList (layer)[ids::filtmodmax], maximumOctaves);
    }
    // An octave value of 0 could also come from a reset, so the chosen frequency has to land away
    // from the centre.
    EXPECT_NE (minimumOctaves, 0.0);
    EXPECT_TRUE (t.getOctButton().getToggleState());
    EXPECT_FALSE (t.getHzButton().getToggleState());
    EXPECT_TRUE (t.getFilterMinKnob().isEnabled());
    EXPECT_FALSE (t.getFilterMinKnob().isShowingMixedValues());
    EXPECT_EQ (t.getFilterMinKnob().getBinding().getRange(), &octaves);
    EXPECT_EQ (t.getHzButton().findColour (juce::TextButton::buttonColourId), plain);

    // Undo and redo restore the stored values and convert nothing again.
    const auto after = modListTexts (layers);
    expectOneUndoStepRestores (layers, before);
    undoManager().redo();
    EXPECT_EQ (modListTexts (layers), after);
    EXPECT_TRUE (t.getOctButton().getToggleState());
}

TEST_F (ModulationTabTest, ZeroOctavesSwitchedToHertzIsTheCentreOfTheFrequencyRange)
{
    auto layers = showLayers ({ { ids::synth1, true } });
    modList (layers[0]).setProperty (ids::filtermodmode, 1, nullptr);
    // In the octave range 0 lies at position 0.5 and 4 at position 1. Read in the frequency range,
    // these become its middle position and its maximum.
    modList (layers[0]).setProperty (ids::filtmodmin, 0.0, nullptr);
    modList (layers[0]).setProperty (ids::filtmodmax, 4.0, nullptr);

    gesture ([&] { tab().setFilterModMode (0); });

    const auto& hertz = processor->getFrequencyRange();
    EXPECT_NEAR ((double) modList (layers[0])[ids::filtmodmin], hertz.convertFrom0to1 (0.5f), 0.01);
    EXPECT_NEAR ((double) modList (layers[0])[ids::filtmodmax], hertz.getMaximum(), 0.01);
    EXPECT_EQ (tab().getFilterMinKnob().getBinding().getRange(), &hertz);
    EXPECT_TRUE (tab().getHzButton().getToggleState());

    // The mode it already has converts nothing.
    gesture ([&] { tab().setFilterModMode (0); });
    EXPECT_NEAR ((double) modList (layers[0])[ids::filtmodmin], hertz.convertFrom0to1 (0.5f), 0.01);
}

TEST_F (ModulationTabTest, LevelKnobResetsToHundredOnEveryLayerAndShowsOffAtZero)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::synth1, true } });
    // Two different values, so after the undo the knob must show the mixed state again, not just
    // some other number.
    modList (layers[0]).setProperty (ids::levelmod, 40.0, nullptr);
    modList (layers[1]).setProperty (ids::levelmod, 0.0, nullptr);

    const auto before = modListTexts (layers);
    auto& knob = tab().getLevelKnob();
    gesture ([&] { click (knob, knob.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::altModifier); });
    for (const auto& layer : layers)
        EXPECT_DOUBLE_EQ ((double) modList (layer)[ids::levelmod], 100.0);
    EXPECT_EQ (knob.getValueText(), "100");
    expectOneUndoStepRestores (layers, before);
    EXPECT_TRUE (knob.isShowingMixedValues());
    undoManager().redo();   // the knob's own write, done again
    EXPECT_EQ (knob.getValueText(), "100");
    EXPECT_FALSE (knob.isShowingMixedValues());

    modList (layers[1]).setProperty (ids::levelmod, 0.0, nullptr);
    // Only the layer with level 0 is left, so the knob has a single value to show, and the text
    // for 0 is "off" and not "0".
    layers[1].getParent().removeChild (layers[0], nullptr);
    rebind();
    EXPECT_EQ (knob.getValueText(), "off");
}

TEST_F (ModulationTabTest, SourceCombosShowAndWriteTheCodes)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
    auto& pitch = tab().getPitchSourceCombo();
    auto& filter = tab().getFilterSourceCombo();

    modList (layers[0]).setProperty (ids::pitchmodsource, 10, nullptr);
    // Only the first layer has source 10 so far. The combo must follow the tree on each write,
    // without a rebind.
    EXPECT_EQ (pitch.getText(), "...");
    modList (layers[1]).setProperty (ids::pitchmodsource, 10, nullptr);
    EXPECT_EQ (pitch.getText(), "random/event");

    for (const auto& layer : layers)
        modList (layer).setProperty (ids::filtermodsource, 3, nullptr);   // offered by no item
    // Both layers agree on code 3, so this is not the mixed state: the text is empty, where
    // differing layers would give "...".
    EXPECT_EQ (filter.getSelectedId(), 0);
    EXPECT_EQ (filter.getText(), "");

    gesture ([&] { filter.setSelectedId (164 + modulationItemOffset, juce::sendNotificationSync); });
    for (const auto& layer : layers)
        EXPECT_EQ ((int) modList (layer)[ids::filtermodsource], 164);
    // An id equal to the offset is code 0, "none". It must be written like any other code and not
    // be taken for a missing selection.
    gesture ([&] { pitch.setSelectedId (modulationItemOffset, juce::sendNotificationSync); });
    for (const auto& layer : layers)
        EXPECT_EQ ((int) modList (layer)[ids::pitchmodsource], 0);
    // Takes back the pitch edit alone, as the filter source was written in a gesture of its own.
    undoManager().undo();
    for (const auto& layer : layers)
        EXPECT_EQ ((int) modList (layer)[ids::pitchmodsource], 10);
}

TEST_F (ModulationTabTest, SourceCombosKeepTheKnobNamesOfTheirConstruction)
{
    // Read before the name changes below. The page's two combos were filled when the editor was
    // built, and showing layers does not fill them again.
    const auto nameAtConstruction = samplerParams()[ids::mod1name].toString();
    samplerParams().setProperty (ids::mod1name, "late name", nullptr);
    showLayers ({ { ids::sample, true } });
    for (auto* combo : { &tab().getPitchSourceCombo(), &tab().getFilterSourceCombo() })
        EXPECT_EQ (combo->getItemText (combo->indexOfItemId (1006)), "(user) " + nameAtConstruction);

    // A rule card fills its combo when it is bound, so it shows the new name.
    strip().addRule (1);
    auto& cardCombo = strip().getCard (0).getSourceCombo();
    EXPECT_EQ (cardCombo.getItemText (cardCombo.indexOfItemId (1006)), "(user) late name");
}

TEST_F (ModulationTabTest, AddingARuleReattachesWithoutChangingTheFixedValues)
{
    auto layers = showLayers ({ { ids::sample, true } });
    auto list = modList (layers[0]);
    list.setProperty (ids::filtermodmode, 0, nullptr);
    list.setProperty (ids::filtmodmin, 300.0, nullptr);
    list.setProperty (ids::pitchmodmax, 7.0, nullptr);
    list.setProperty (ids::levelmod, 55.0, nullptr);
    rebind();
    // The copy is stripped of its rules, so the comparison covers the fixed values alone. Without
    // the copy it would follow the list's own changes.
    auto fixedValues = list.createCopy();
    fixedValues.removeAllChildren (nullptr);

    gesture ([&] { strip().addRule (2); });

    ASSERT_EQ (list.getNumChildren(), 1);
    auto afterwards = list.createCopy();
    afterwards.removeAllChildren (nullptr);
    // Adding a rule binds the page again with filter mode 0 in place. If that passed for a mode
    // switch, 300 would be converted as octaves.
    EXPECT_TRUE (afterwards.isEquivalentTo (fixedValues));
    EXPECT_EQ (strip().getNumCards(), 1);
    EXPECT_EQ (tab().getFilterMinKnob().getBinding().getRange(), &processor->getFrequencyRange());
    EXPECT_TRUE (tab().getHzButton().getToggleState());
}

//============================================================================== rule cards
TEST_F (ModulationTabTest, RaggedRuleListsShowMixedCardsAndASourceEditCompletesThem)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
    // The first layer has three rules and the second one. Three cards appear; the last two have no
    // rule in the second layer, so they show "..." and their knobs are disabled.
    setRules (layers[0], { makeRule (1, 1, -6.0, 6.0), makeRule (4, 2, 0.0, 12.0), makeRule (10, 9, -50.0, 50.0) });
    setRules (layers[1], { makeRule (1, 1, -6.0, 6.0) });

    ASSERT_EQ (strip().getNumCards(), 3);
    EXPECT_EQ (strip().getCard (0).getTargetCaption().getText(), "gain");
    EXPECT_TRUE (strip().getCard (0).getMinKnob().isEnabled());
    for (int i : { 1, 2 })
    {
        auto& card = strip().getCard (i);
        SCOPED_TRACE (i);
        EXPECT_EQ (card.getSourceCombo().getText(), "...");
        EXPECT_EQ (card.getTargetCaption().getText(), "...");
        EXPECT_FALSE (card.getMinKnob().isEnabled());
        EXPECT_FALSE (card.getMaxKnob().isEnabled());
    }

    const auto before = modListTexts (layers);
    // A source can be chosen although the card is incomplete. The edit reaches index 2 in both
    // layers, which forces the second layer's list to grow first.
    gesture ([&] { strip().getCard (2).getSourceCombo().setSelectedId (21 + modulationItemOffset, juce::sendNotificationSync); });

    const auto second = modList (layers[1]);
    ASSERT_EQ (second.getNumChildren(), 3);
    // Both new rules have target 0, as nothing is copied from the other layer. Index 1 is pure
    // filler with source 0, while index 2 carries the chosen source 21.
    for (int i : { 1, 2 })
        EXPECT_EQ ((int) second.getChild (i)[ids::target], 0) << i;
    EXPECT_EQ ((int) second.getChild (1)[ids::source], 0);
    EXPECT_EQ ((int) modList (layers[0]).getChild (2)[ids::source], 21);
    EXPECT_EQ ((int) second.getChild (2)[ids::source], 21);
    EXPECT_EQ (strip().getCard (2).getSourceCombo().getText(), "midi pitchbend");
    EXPECT_TRUE (strip().getCard (2).getRules().areAllValid());

    // Fillers and edit belong to one step, so a single undo removes the added nodes as well as the
    // new source.
    expectOneUndoStepRestores (layers, before);
    EXPECT_EQ (strip().getNumCards(), 3);
    EXPECT_EQ (strip().getCard (2).getSourceCombo().getText(), "...");
}

TEST_F (ModulationTabTest, ARangeEditOnARaggedCardReachesEveryLayer)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
    // Only the first layer gets rules. Target 100 is an envelope speed, a kind of target for which
    // the card shows a range field.
    setRules (layers[0], { makeRule (1, 1, 0.0, 0.0), makeRule (1, 100, 1.0, 2.0) });

    // Fetched again for later edits instead of kept, because completing the second layer's list
    // changes the structure the cards are bound to.
    auto& field = strip().getCard (1).getRangeField();
    gesture ([&] { field.setText ("0-4, 6, 8", juce::sendNotificationSync); });

    for (const auto& layer : layers)
    {
        ASSERT_EQ (modList (layer).getNumChildren(), 2);
        EXPECT_EQ (modList (layer).getChild (1)[ids::range].toString(), "0-4,6,8");
    }
    EXPECT_EQ (strip().getCard (1).getRangeField().getText(), "0-4,6,8");

    gesture ([&] { strip().getCard (1).getRangeField().setText ("6-7", juce::sendNotificationSync); });
    EXPECT_EQ (modList (layers[1]).getChild (1)[ids::range].toString(), "6,7");
    // Clearing the field stores an empty text. "full" is only what the field displays and must not
    // end up in the rule.
    gesture ([&] { strip().getCard (1).getRangeField().setText ("", juce::sendNotificationSync); });
    EXPECT_EQ (modList (layers[1]).getChild (1)[ids::range].toString(), "");
    EXPECT_EQ (strip().getCard (1).getRangeField().getText(), "full");
}

TEST_F (ModulationTabTest, AddingARuleFillsShorterListsAndStartsAtTheMiddleOfTheRange)
{
    struct Case
    {
        const char* name;
        int target;
        double startValue;
    };
    // A new rule starts both values at the middle position of its target's range. That is 0 for
    // pitch, gain and the custom offset, but 1 for the envelope speed.
    const Case cases[] = { { "pitch", 2, 0.0 }, { "vol env speed", 100, 1.0 }, { "gain", 1, 0.0 }, { "custom offset", 500, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layers = showLayers ({ { ids::sample, true }, { ids::synth1, true } });
        // With no rules in the first layer and two in the second, the new rule must go to index 2
        // in both. Appending it to each list as it stands would give the first layer index 0 and
        // mix it with an unrelated rule.
        setRules (layers[0], {});
        setRules (layers[1], { makeRule (1, 1, -6.0, 6.0), makeRule (4, 2, 0.0, 12.0) });
        const auto before = modListTexts (layers);

        gesture ([&] { strip().addRule (c.target); });

        for (const auto& layer : layers)
        {
            const auto list = modList (layer);
            ASSERT_EQ (list.getNumChildren(), 3);
            EXPECT_EQ ((int) list.getChild (2)[ids::target], c.target);
            EXPECT_NEAR ((double) list.getChild (2)[ids::min], c.startValue, 1.0e-6);
            EXPECT_NEAR ((double) list.getChild (2)[ids::max], c.startValue, 1.0e-6);
        }
        // The two places before the new rule are filled with empty rules: source, target and both
        // values 0, and no range property.
        EXPECT_TRUE (modList (layers[0]).getChild (0).isEquivalentTo (makeRule (0, 0, 0.0, 0.0)));
        EXPECT_TRUE (modList (layers[0]).getChild (1).isEquivalentTo (makeRule (0, 0, 0.0, 0.0)));
        EXPECT_EQ (strip().getNumCards(), 3);
        // Each card takes its width plus one pixel, and the button follows 8 pixels after the
        // last. With no cards this leaves x at 8.
        EXPECT_EQ (strip().getAddButton().getX(), 3 * (strip().getCard (0).getWidth() + 1) + 8);
        expectOneUndoStepRestores (layers, before);
    }
}

TEST_F (ModulationTabTest, SourceArrowsKeepClearOfTheirWordsAndCombos)
{
    showLayers ({ { ids::sample, true } });
    struct Case
    {
        const char* name;
        juce::Label* caption;
        juce::Component* combo;
    };
    const auto arrows = tab().getSourceArrows();
    const Case cases[] = { { "pitch", &tab().getPitchCaption(), &tab().getPitchSourceCombo() },
                           { "filter", &tab().getFilterCaption(), &tab().getFilterSourceCombo() } };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        auto& lookAndFeel = c.caption->getLookAndFeel();
        // The caption can be wider than its word, so the word's end is worked out from the label's
        // left position, its left border and the measured text width.
        const auto wordRight = (float) (c.caption->getX() + lookAndFeel.getLabelBorderSize (*c.caption).getLeft())
                             + lookAndFeel.getLabelFont (*c.caption).getStringWidthFloat (c.caption->getText());
        const auto& arrow = arrows[i];
        // The line runs from the combo to the word, so its end, where the head sits, has the
        // smaller x.
        EXPECT_LT (arrow.getEndX(), arrow.getStartX()) << "the head points at the word";
        EXPECT_GE (arrow.getEndX(), wordRight + 3.0f) << "word ends at " << wordRight;
        EXPECT_LE (arrow.getStartX(), (float) c.combo->getX() - 2.0f);
        EXPECT_GE (arrow.getLength(), 4.0f);
    }
}

TEST_F (ModulationTabTest, AnAddedCardIsScrolledIntoView)
{
    auto layers = showLayers ({ { ids::sample, true } });
    setRules (layers[0], {});
    auto& viewport = tab().getRuleViewport();

    // Six cards: the fifth and sixth are added past the right edge of a view
    // that holds four.
    for (int count = 1; count <= 6; ++count)
    {
        SCOPED_TRACE (count);
        // Each new rule must scroll the view by itself; the test does not touch the position
        // inside the loop.
        gesture ([&] { strip().addRule (1); });
        ASSERT_EQ (strip().getNumCards(), count);
        // Card bounds and the view area are both in the strip's coordinates, so they can be
        // compared directly while the view is scrolled.
        const auto card = strip().getCard (count - 1).getBounds();
        EXPECT_TRUE (viewport.getViewArea().contains (card)) << card.toString() << " in " << viewport.getViewArea().toString();
    }
    EXPECT_GT (viewport.getViewPositionX(), 0);

    // A card added while the view shows the strip's start leaves the start in
    // view when the whole strip fits.
    setRules (layers[0], {});
    viewport.setViewPosition (0, 0);
    gesture ([&] { strip().addRule (1); });
    EXPECT_EQ (viewport.getViewPositionX(), 0);
}

TEST_F (ModulationTabTest, ChangingTheTargetKeepsThePositionWithinTheRange)
{
    struct Case
    {
        const char* name;
        int from, to;
        double minimum, maximum, newMinimum, newMaximum;
    };
    // Values move by position, not by number. Gain runs from -60 to 60, so 30 is at 0.75, and in
    // the pitch range from -48 to 48 that is 24. Pan 0 is at 0.5, which is 1 for the envelope
    // speed. Where both targets share a range, the numbers stay.
    const Case cases[] = {
        { "gain to pitch", 1, 2, -60.0, 30.0, -48.0, 24.0 },
        { "gain to filter gain shares the range", 1, 5, -60.0, 30.0, -60.0, 30.0 },
        { "pan to vol env speed", 9, 100, -100.0, 0.0, 0.125, 1.0 },
        { "fresh rule to gain", 0, 1, -1.0, 1.0, -60.0, 60.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layers = showLayers ({ { ids::sample, true } });
        setRules (layers[0], { makeRule (1, c.from, c.minimum, c.maximum) });
        const auto before = modListTexts (layers);

        gesture ([&] { strip().getCard (0).changeTarget (c.to); });

        const auto rule = modList (layers[0]).getChild (0);
        EXPECT_EQ ((int) rule[ids::target], c.to);
        EXPECT_NEAR ((double) rule[ids::min], c.newMinimum, 1.0e-3);
        EXPECT_NEAR ((double) rule[ids::max], c.newMaximum, 1.0e-3);
        // Compares pointers: the card must use the very range object that the lookup returns for
        // the new target.
        EXPECT_EQ (strip().getCard (0).getValueRange(), getModulationTargetRange (c.to, true));
        expectOneUndoStepRestores (layers, before);
    }
}

TEST_F (ModulationTabTest, CardsShowControllersConstantsAndEnvelopeRanges)
{
    auto layers = showLayers ({ { ids::sample, true } });
    auto stored = makeRule (107, 1, 0.0, 0.0);
    auto constant = makeRule (5, 2, 3.0, 0.0);
    auto speed = makeRule (1, 300, 1.0, 2.0);
    // A range text without any number, which the field must show as "full".
    speed.setProperty (ids::range, "nothing", nullptr);
    // The five rules make five cards, in this order: controller source, constant source, envelope
    // target, no source, no target.
    setRules (layers[0], { stored, constant, speed, makeRule (0, 1, 0.0, 0.0), makeRule (1, 0, 0.0, 0.0) });

    auto& controller = strip().getCard (0);
    EXPECT_EQ (controller.getSourceCombo().getText(), "midi cc #7");
    EXPECT_FALSE (controller.getRangeField().isVisible());

    auto& offset = strip().getCard (1);
    // A constant source has one value, so the minimum knob serves as the offset and its caption
    // changes.
    EXPECT_EQ (offset.getMinCaption().getText(), "offset");
    EXPECT_TRUE (offset.getMinKnob().isEnabled());
    EXPECT_FALSE (offset.getMaxKnob().isVisible()) << "a constant has no maximum: no second knob";
    EXPECT_FALSE (offset.getMaxCaption().isVisible());

    auto& envelope = strip().getCard (2);
    EXPECT_TRUE (envelope.getRangeField().isVisible());
    EXPECT_TRUE (envelope.getRangeCaption().isVisible());
    EXPECT_EQ (envelope.getRangeField().getText(), "full");
    EXPECT_EQ (envelope.getMinCaption().getText(), "min");
    EXPECT_EQ (envelope.getMaxCaption().getText(), "max");
    EXPECT_TRUE (envelope.getMaxKnob().isVisible());
    EXPECT_TRUE (envelope.getMaxCaption().isVisible());

    EXPECT_FALSE (strip().getCard (3).getMinKnob().isEnabled());   // source none
    EXPECT_FALSE (strip().getCard (4).getMinKnob().isEnabled());   // no target
    // The layers agree that there is no target, so the caption is empty and not "...", the sign
    // for differing layers.
    EXPECT_EQ (strip().getCard (4).getTargetCaption().getText(), "");

    // A knob edit writes the rule of its index.
    auto& knob = strip().getCard (1).getMinKnob();
    gesture ([&] { click (knob, knob.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::altModifier); });
    // The rule started with a minimum of 3, so 0 shows that the reset reached index 1 and not a
    // neighbour.
    EXPECT_DOUBLE_EQ ((double) modList (layers[0]).getChild (1)[ids::min], 0.0);
}

TEST_F (ModulationTabTest, DeletingAndDuplicatingRules)
{
    processor->getGlobalParamsTree().setProperty (ids::showdisplayhints, true, nullptr);
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
    // The two layers hold different rules at index 1, so the card is mixed. Deleting and
    // duplicating go by index and must work all the same.
    setRules (layers[0], { makeRule (1, 1, -6.0, 6.0), makeRule (4, 2, 0.0, 12.0) });
    setRules (layers[1], { makeRule (1, 9, -6.0, 6.0), makeRule (10, 5, 1.0, 2.0) });

    // The card of the last index is deleted by the second removal.
    const auto before = modListTexts (layers);
    gesture ([&] { strip().getCard (1).deleteRule(); });
    EXPECT_EQ (strip().getNumCards(), 1);
    for (const auto& layer : layers)
        EXPECT_EQ (modList (layer).getNumChildren(), 1);
    expectOneUndoStepRestores (layers, before);
    ASSERT_EQ (strip().getNumCards(), 2);

    gesture ([&] { strip().getCard (1).duplicateRule(); });
    EXPECT_EQ (strip().getNumCards(), 3);
    for (const auto& layer : layers)
    {
        const auto list = modList (layer);
        ASSERT_EQ (list.getNumChildren(), 3);
        // Compared within one layer: each layer duplicates its own rule, so the copies differ from
        // layer to layer.
        EXPECT_TRUE (list.getChild (1).isEquivalentTo (list.getChild (2)));
    }
    // Drops the duplicates, so the next part does not start with that step undone by halves.
    undoManager().undo();

    // Deleting the only rule of one layer brings the hint back.
    auto single = showLayers ({ { ids::sample, true } });
    setRules (single[0], { makeRule (1, 1, -6.0, 6.0) });
    EXPECT_FALSE (strip().showsHint());
    gesture ([&] { strip().getCard (0).deleteRule(); });
    EXPECT_EQ (strip().getNumCards(), 0);
    EXPECT_TRUE (strip().showsHint());
    EXPECT_EQ (strip().getAddButton().getX(), 8);
}

TEST_F (ModulationTabTest, RuleMenuTicksTheTargetAndItsItemsAct)
{
    auto layers = showLayers ({ { ids::sample, true } });
    setRules (layers[0], { makeRule (1, 500, 10.0, 20.0) });

    auto menu = strip().getCard (0).createRuleMenu();
    // "target" is one entry here, because the list stays on the top level and leaves the
    // sub-menu's items out.
    const auto items = topLevelItems (menu);
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].first, "target");
    EXPECT_EQ (items[1].first, "duplicate rule");
    EXPECT_EQ (items[2].first, "delete rule");

    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    ASSERT_NE (it.getItem().subMenu, nullptr);
    juce::StringArray ticked;
    for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
        if (sub.getItem().isTicked)
            ticked.add (sub.getItem().text);
    // The whole list is compared, so a second ticked item would fail as well. Target 500 is the
    // custom envelope's offset.
    EXPECT_EQ (ticked, juce::StringArray ("cust env offset"));

    // The items carry their own actions; "delete rule" removes the rule.
    it.next();
    it.next();
    // Runs the item's action directly, without opening a menu. The menu object above must stay
    // alive, as the iterator refers to its items.
    gesture ([&] { it.getItem().customCallback->menuItemTriggered(); });
    EXPECT_EQ (modList (layers[0]).getNumChildren(), 0);
}

TEST_F (ModulationTabTest, CardAndTabShowTheirOwnEditsAgainAfterUndoAndRedo)
{
    auto layers = showLayers ({ { ids::sample, true }, { ids::sample, true } });
    setRules (layers[0], { makeRule (1, 1, 0.0, 0.0) });
    setRules (layers[1], { makeRule (1, 1, 0.0, 0.0) });
    auto& source = strip().getCard (0).getSourceCombo();
    auto& pitch = tab().getPitchSourceCombo();

    // Card and tab are edited in one gesture, so a single undo or redo has to bring both back.
    gesture ([&] {
        source.setSelectedId (10 + modulationItemOffset, juce::sendNotificationSync);
        pitch.setSelectedId (20 + modulationItemOffset, juce::sendNotificationSync);
    });
    undoManager().undo();
    // The same combo references are used after the undo and the redo. A control that ignored
    // changes caused by its own earlier write would still show the new text here.
    EXPECT_EQ (source.getText(), "level abs");
    EXPECT_EQ (pitch.getText(), "level rel");
    undoManager().redo();
    EXPECT_EQ (source.getText(), "random/event");
    EXPECT_EQ (pitch.getText(), "midi pitch");
    EXPECT_EQ ((int) modList (layers[1]).getChild (0)[ids::source], 10);
}

TEST_F (ModulationTabTest, CustomEnvPageOffersItsTargetsAndNamesTheTab)
{
    auto layers = showLayers ({ { ids::sample, true, 0 }, { ids::synth1, true, 0 } });
    auto& section = soundEditor().getCustomEnvPage().getEnvelopeSection();
    auto& combo = section.getTargetCombo();

    // Ids are target codes plus 1000, as in the rule menu, but the texts are shorter and the
    // envelope targets are left out.
    const std::vector<std::pair<juce::String, int>> expected { { "none", 1000 },  { "gain", 1001 },   { "pitch", 1002 },
                                                               { "pan", 1009 },   { "f frq", 1003 },  { "f gain", 1005 },
                                                               { "f bw", 1004 } };
    EXPECT_EQ (topLevelItems (*combo.getRootMenu()), expected);
    EXPECT_TRUE (section.hasTargetColumn());

    gesture ([&] { combo.setSelectedId (1009, juce::sendNotificationSync); });
    for (const auto& layer : layers)
        EXPECT_EQ ((int) layer.getChildWithName (ids::envmod)[ids::target], 9);
    // The tab takes its name from the chosen target, code 9.
    EXPECT_EQ (soundEditor().getTabButton (SoundEditor::customEnvTab).getButtonText(), "pan env");

    // A rule card's target items follow the new name.
    strip().addRule (1);
    auto& cardTargets = *strip().getCard (0).getTargetCombo().getRootMenu();
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (cardTargets); it.next();)
        texts.add (it.getItem().text);
    EXPECT_TRUE (texts.contains ("pan env offset"));
}
