/*
 * Turns rule nodes of a value tree into entries of a plain vector and checks the result field by
 * field. The tests put `modrule` children under a `modlist` node, bind a controller to that node
 * and point `controller.rules` at a vector which the test owns. A full read sizes and fills the
 * vector; after that, a property change reaches the entry at the same position as the changed
 * child.
 */
#include "engine/modulation/ModulationDataController.h"
#include "state/Identifiers.h"

#include <gtest/gtest.h>

namespace ids = murl::ids;

namespace
{
juce::ValueTree makeRuleNode (int source, int target, double min, double max, const juce::String& range)
{
    juce::ValueTree rule { ids::modrule };
    rule.setProperty (ids::source, source, nullptr);
    rule.setProperty (ids::target, target, nullptr);
    rule.setProperty (ids::min, min, nullptr);
    rule.setProperty (ids::max, max, nullptr);
    rule.setProperty (ids::range, range, nullptr);
    return rule;
}
} // namespace

TEST (ModulationRule, RangeTextsGiveAscendingIndices)
{
    struct Case
    {
        const char* text;
        std::vector<int> indices;
    };

    // The fourth text joins three rules: reversed bounds 5-3 still mean 3 to 5, the repeated 1 is
    // kept once, and the result is sorted to 1, 3, 4, 5.
    const Case cases[] = {
        { "", {} },
        { "1,7", { 1, 7 } },
        { "0-4, 6, 8", { 0, 1, 2, 3, 4, 6, 8 } }, // pieces are trimmed: users' blanks lose nothing
        { "5-3,1,1", { 1, 3, 4, 5 } },
        { "x", {} },
    };

    for (const auto& c : cases)
    {
        murl::ModulationRule rule;
        // The old index 99 must disappear even when the text yields no index, so setRange replaces
        // the list and does not add to it.
        rule.indices = { 99 };
        rule.setRange (c.text);
        EXPECT_EQ (rule.indices, c.indices) << "\"" << c.text << "\"";
    }
}

TEST (ModulationDataController, ReadAllRulesFollowsTheChildren)
{
    juce::ValueTree modlist { ids::modlist };
    modlist.appendChild (makeRuleNode (1, 2, -12.5, 12.5, "1,3"), nullptr);
    // With only a source set, this node shows what missing properties read as: target 0, max 0 and
    // no indices.
    modlist.appendChild (juce::ValueTree { ids::modrule }.setProperty (ids::source, 6, nullptr), nullptr);

    // One entry more than there are children, so the read has to shrink the vector to 2 as well as
    // fill it.
    std::vector<murl::ModulationRule> rules (3);
    rules[2].source = 77;
    murl::ModulationDataController controller { modlist };
    controller.readAllRules(); // without a list: nothing to do
    EXPECT_EQ (rules[2].source, 77);

    controller.rules = &rules;
    controller.readAllRules();

    ASSERT_EQ (rules.size(), 2u);
    EXPECT_EQ (rules[0].source, 1);
    EXPECT_EQ (rules[0].target, 2);
    EXPECT_EQ (rules[0].min, -12.5f);
    EXPECT_EQ (rules[0].max, 12.5f);
    EXPECT_EQ (rules[0].indices, (std::vector<int> { 1, 3 }));
    EXPECT_EQ (rules[1].source, 6);
    EXPECT_EQ (rules[1].target, 0);
    EXPECT_EQ (rules[1].max, 0.0f);
    EXPECT_TRUE (rules[1].indices.empty());

    modlist.appendChild (makeRuleNode (4, 9, 0, 100, ""), nullptr);
    controller.readAllRules();
    ASSERT_EQ (rules.size(), 3u);
    EXPECT_EQ (rules[2].target, 9);
}

TEST (ModulationDataController, PropertyChangesUpdateOneFieldOfOneRule)
{
    juce::ValueTree modlist { ids::modlist };
    modlist.appendChild (makeRuleNode (1, 2, 0, 1, ""), nullptr);
    modlist.appendChild (makeRuleNode (4, 3, 0, 2, ""), nullptr);

    std::vector<murl::ModulationRule> rules;
    murl::ModulationDataController controller { modlist };
    controller.rules = &rules;
    controller.readAllRules();

    // A ValueTree is a handle to shared data, so setting properties on this copy changes the child
    // inside modlist and notifies its listeners.
    auto second = modlist.getChild (1);
    second.setProperty (ids::source, 107, nullptr);
    second.setProperty (ids::target, 400, nullptr);
    second.setProperty (ids::min, 0.1, nullptr);
    second.setProperty (ids::max, -0.25, nullptr);
    second.setProperty (ids::range, "2-3", nullptr);
    second.setProperty (ids::selected, true, nullptr);

    EXPECT_EQ (rules[1].source, 107);
    EXPECT_EQ (rules[1].target, 400);
    EXPECT_EQ (rules[1].min, 0.1f);
    EXPECT_EQ (rules[1].max, -0.25f);
    EXPECT_EQ (rules[1].indices, (std::vector<int> { 2, 3 }));
    EXPECT_EQ (rules[0].source, 1) << "the other rule is untouched";

    // The node itself and nodes beyond the rule list are ignored.
    modlist.setProperty (ids::source, 5, nullptr);
    // The new child does not grow the vector, which stays at 2 entries. The change to child 2
    // therefore has no entry to go to and must not write past the end.
    modlist.appendChild (makeRuleNode (1, 2, 0, 1, ""), nullptr);
    modlist.getChild (2).setProperty (ids::source, 9, nullptr);
    EXPECT_EQ (rules.size(), 2u);

    // A rebound controller listens to the new node only.
    juce::ValueTree other { ids::modlist };
    other.appendChild (makeRuleNode (8, 1, 0, 1, ""), nullptr);
    controller.setTree (other);
    modlist.getChild (0).setProperty (ids::source, 55, nullptr);
    // The value is still 1 and not the 8 of the new child: setTree binds the node without reading
    // its rules.
    EXPECT_EQ (rules[0].source, 1);
    other.getChild (0).setProperty (ids::source, 21, nullptr);
    EXPECT_EQ (rules[0].source, 21);
}
