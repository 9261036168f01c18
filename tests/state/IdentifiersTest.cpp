#include "state/Identifiers.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

namespace ids = murl::ids;

// State chunks, presets and colour-scheme files written by any build of the
// product store these texts; a misspelt constant silently drops a user's setting.
// The documents below are written by hand with the stored spellings.

TEST (Identifiers, ReadStoredStatesThroughTheConstants)
{
    const auto state = juce::ValueTree::fromXml (R"(
        <plugindata magic="Drumvex3" version="3.5.1">
          <params dryWetMode="2" bypass="0"/>
          <sampler>
            <slist>
              <sgroup sgroupmode="1" triggerWeight="0.25" label="Group">
                <sample label="a" storloc="1" outfilbw="2.5" filtermodrand="0.1" filtmodmin="-3"/>
              </sgroup>
              <synth1 label="b" osctype="3" triggerWeight="0.75"/>
            </slist>
          </sampler>
        </plugindata>)");
    ASSERT_TRUE (state.hasType (ids::plugindata));

    struct Row
    {
        juce::ValueTree node;
        const juce::Identifier& property;
        juce::var expected;
    };

    const auto params = state.getChildWithName (ids::params);
    const auto slist = state.getChildWithName (ids::sampler).getChildWithName (ids::slist);
    const auto group = slist.getChildWithName (ids::sgroup);
    const auto layer = group.getChildWithName (ids::sample);
    const auto synth = slist.getChildWithName (ids::synth1);

    const std::vector<Row> rows {
        { state, ids::magic, "Drumvex3" },
        { state, ids::version, "3.5.1" },
        { params, ids::dryWetMode, 2 },          // camel case
        { group, ids::triggerWeight, 0.25 },     // camel case
        { synth, ids::triggerWeight, 0.75 },
        { group, ids::sgroupmode, 1 },
        { layer, ids::storloc, 1 },
        { layer, ids::outfilbw, 2.5 },           // "outfil", not "outfilt"
        { layer, ids::filtermodrand, 0.1 },      // "filter..." beside "filtmod..."
        { layer, ids::filtmodmin, -3 },
        { synth, ids::osctype, 3 },
    };

    for (const auto& row : rows)
    {
        ASSERT_TRUE (row.node.isValid()) << row.property.toString();
        EXPECT_TRUE (row.node.hasProperty (row.property)) << row.property.toString();
        EXPECT_EQ (row.node[row.property], row.expected) << row.property.toString();
    }
}

TEST (Identifiers, ReadColourSchemeEntriesThroughTheConstants)
{
    const auto scheme = juce::ValueTree::fromXml (R"(
        <scheme>
          <colour id="bandwithfilldisabled" ok_h="0.5" ok_s="0.25" ok_l="0.75" a="1"/>
          <colour id="bandwidthfill" r="10" g="20" b="30" a="0.5"/>
        </scheme>)");

    const auto disabledFill = scheme.getChild (0);
    EXPECT_EQ (juce::Identifier (disabledFill[ids::id].toString()), ids::bandwithfilldisabled);
    EXPECT_EQ ((double) disabledFill[ids::ok_h], 0.5);
    EXPECT_EQ ((double) disabledFill[ids::ok_s], 0.25);
    EXPECT_EQ ((double) disabledFill[ids::ok_l], 0.75);

    const auto fill = scheme.getChild (1);
    EXPECT_EQ (juce::Identifier (fill[ids::id].toString()), ids::bandwidthfill);
    EXPECT_EQ ((int) fill[ids::r] + (int) fill[ids::g] + (int) fill[ids::b], 60);
}

TEST (Identifiers, IdIsOneNameForTheFrameworkAndTheColourScheme)
{
    // A framework node and a colour entry written with the same constant share
    // the attribute, and the text "id" addresses both.
    juce::ValueTree colour ("colour");
    colour.setProperty (ids::id, "textmain", nullptr);
    juce::ValueTree filter (ids::filter);
    filter.setProperty (ids::id, 3, nullptr);

    EXPECT_EQ (colour.getPropertyName (0), juce::Identifier ("id"));
    EXPECT_EQ (filter.getPropertyName (0), colour.getPropertyName (0));
}
