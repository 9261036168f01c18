/*
 * Checks the free functions that read and write layer properties on a ValueTree, and the lookup
 * that gives a modulation target its value range. Reading has to cope with absent properties,
 * absent children and invalid trees by giving defaults. Writing has to go through the UndoManager,
 * so the tests undo a change and read the tree again. The range lookup is checked for its limits
 * and also for object identity, because equal kinds share one range object.
 */
#include "gui/pages/common/LayerPropertyAccessors.h"

#include "state/Identifiers.h"
#include "state/ranges/ParameterRange.h"
#include "state/ranges/ParameterRangeCatalogue.h"
#include "state/ranges/ProductParameterRanges.h"

#include <gtest/gtest.h>

#include <set>

namespace ids = murl::ids;

namespace
{
// Takes var instead of int so that a case can store doubles or an empty value as a limit.
juce::ValueTree layerWithRange (const juce::var& min, const juce::var& max)
{
    juce::ValueTree layer (ids::sample), range (ids::actrange);
    range.setProperty (ids::min, min, nullptr).setProperty (ids::max, max, nullptr);
    layer.appendChild (range, nullptr);
    return layer;
}
} // namespace

TEST (LayerPropertyAccessors, ActiveRangeIsNeverReversedAndReadsAsInt)
{
    struct Case
    {
        const char* name;
        juce::ValueTree layer;
        juce::Range<int> expected;
    };

    // An end below the start is raised to the start, so 5000 to 1000 becomes an empty range at
    // 5000. The "no max" row stores an empty var, which converts to 0 and so ends up as 300 to
    // 300. Doubles are cut, not rounded: 100.9 reads as 100.
    const Case cases[] = {
        { "in order", layerWithRange (100, 2000), { 100, 2000 } },
        { "end before start", layerWithRange (5000, 1000), { 5000, 5000 } },
        { "double truncated", layerWithRange (12.7, 100.9), { 12, 100 } },
        { "no max", layerWithRange (300, juce::var()), { 300, 300 } },
        { "no actrange child", juce::ValueTree (ids::sample), { 0, 0 } },
        { "invalid tree", juce::ValueTree(), { 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getSampleActiveRange (c.layer), c.expected) << c.name;
}

TEST (LayerPropertyAccessors, AbsentPropertiesReadAsTheirDefaults)
{
    // One valid layer without the properties and one invalid tree must read alike, so callers need
    // not check first.
    for (const auto& layer : { juce::ValueTree (ids::synth1), juce::ValueTree() })
    {
        EXPECT_EQ (getSampleStorageIndex (layer), 0);
        EXPECT_EQ (getSampleNumChannels (layer), 1);
        EXPECT_EQ (getSampleLabel (layer), "");
        EXPECT_EQ (getSampleFilePath (layer), "");
        EXPECT_EQ (getSampleFadeInTime (layer), 0.0);
        EXPECT_EQ (getSampleFadeOutTime (layer), 0.0);
    }

    // numchannels is set twice and the later 0 replaces the 2, which is why 0 is expected below.
    juce::ValueTree layer (ids::sample);
    layer.setProperty (ids::storage, 7, nullptr).setProperty (ids::numchannels, 2, nullptr)
         .setProperty (ids::label, "Kick", nullptr).setProperty (ids::filepath, "/s/k.wav", nullptr)
         .setProperty (ids::fadeintime, 1.5, nullptr).setProperty (ids::fadeouttime, 20.25, nullptr)
         .setProperty (ids::numchannels, 0, nullptr);
    EXPECT_EQ (getSampleStorageIndex (layer), 7);
    EXPECT_EQ (getSampleNumChannels (layer), 0) << "a stored 0 is not the default";
    EXPECT_EQ (getSampleLabel (layer), "Kick");
    EXPECT_EQ (getSampleFilePath (layer), "/s/k.wav");
    EXPECT_EQ (getSampleFadeInTime (layer), 1.5);
    EXPECT_EQ (getSampleFadeOutTime (layer), 20.25);
}

TEST (LayerPropertyAccessors, SettingTheActiveRangeIsUndoableAndNeedsTheChild)
{
    juce::UndoManager undoManager;
    auto layer = layerWithRange (0, 10);
    // Both limits are written in the same transaction, so the single undo below brings back 0 as
    // well as 10.
    setSampleActiveRange (layer, { 40, 400 }, &undoManager);
    EXPECT_EQ (getSampleActiveRange (layer), juce::Range<int> (40, 400));
    undoManager.undo();
    EXPECT_EQ (getSampleActiveRange (layer), juce::Range<int> (0, 10));

    // Without an actrange child the call must do nothing: it neither creates the child nor puts
    // the limits on the layer itself.
    juce::ValueTree bare (ids::sample);
    setSampleActiveRange (bare, { 40, 400 }, &undoManager);
    EXPECT_EQ (bare.getNumChildren(), 0);
    EXPECT_EQ (bare.getNumProperties(), 0);
}

TEST (LayerPropertyAccessors, SetPropertyRecursivelyReachesEveryNodeAsSeparateSteps)
{
    // The nodes lie up to three levels below the group: group, first, envelope, point. The
    // variables stay handles to these nodes, so the loops below see what the recursion changed.
    juce::UndoManager undoManager;
    juce::ValueTree group (ids::sgroup), first (ids::sample), second (ids::synth1), envelope (ids::envvol), point ("stage");
    envelope.appendChild (point, nullptr);
    first.appendChild (envelope, nullptr);
    group.appendChild (first, nullptr);
    group.appendChild (second, nullptr);
    // Every node starts as true because writing an equal value records no undo action, which would
    // upset the count of five below.
    for (auto node : { group, first, second, envelope, point })
        node.setProperty (ids::selected, true, nullptr);

    // Separates the call from anything recorded earlier, so that the count covers this call alone.
    undoManager.beginNewTransaction();
    setPropertyRecursively (group, ids::selected, false, &undoManager);
    for (const auto& node : { group, first, second, envelope, point })
        EXPECT_FALSE ((bool) node[ids::selected]) << node.getType().toString();

    // One action for each of the five nodes, all in one transaction, so one undo restores the
    // whole tree.
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 5);
    undoManager.undo();
    for (const auto& node : { group, first, second, envelope, point })
        EXPECT_TRUE ((bool) node[ids::selected]) << node.getType().toString();
}

TEST (LayerPropertyAccessors, ModulationTargetsChooseTheirRanges)
{
    struct Case
    {
        int code;
        bool userRule;
        float min, max;
        const char* unit;
    };

    // For most kinds a user rule spans both signs while an envelope starts at or above zero: code
    // 2 gives 0.1 to 48 st for an envelope and -48 to 48 st for a rule. The "x" kind, tested at
    // 100, 250 and 399, has the same limits for both. Codes such as 0, 700 and -5 get a plain
    // range without a unit.
    const Case cases[] = {
        { 1, false, 1.0f, 60.0f, "dB" },       { 5, true, -60.0f, 60.0f, "dB" },
        { 2, false, 0.1f, 48.0f, "st" },       { 2, true, -48.0f, 48.0f, "st" },
        { 3, false, 0.1f, 4.0f, "oct" },       { 4, true, -4.0f, 4.0f, "oct" },
        { 9, false, 10.0f, 100.0f, "" },       { 9, true, -100.0f, 100.0f, "" },
        { 250, false, 0.125f, 8.0f, "x" },     { 250, true, 0.125f, 8.0f, "x" },
        { 100, true, 0.125f, 8.0f, "x" },      { 399, false, 0.125f, 8.0f, "x" },
        { 450, false, 0.0f, 100.0f, "%" },     { 450, true, -100.0f, 100.0f, "%" },
        { 700, false, 0.0f, 1.0f, "" },        { -5, true, -1.0f, 1.0f, "" },
        { 0, false, 0.0f, 1.0f, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.code) + (c.userRule ? " rule" : " envelope"));
        const auto* range = getModulationTargetRange (c.code, c.userRule);
        // The pointer is read right below, so a null result has to end the test here.
        ASSERT_NE (range, nullptr);
        EXPECT_FLOAT_EQ (range->getMinimum(), c.min);
        EXPECT_FLOAT_EQ (range->getMaximum(), c.max);
        EXPECT_EQ (range->getUnitText(), c.unit);
    }

    // Code 13 has no range at all, so callers must be ready for null.
    EXPECT_EQ (getModulationTargetRange (13, true), nullptr);
    EXPECT_EQ (getModulationTargetRange (13, false), nullptr);

    // Shared objects: one per kind, whichever code or call asks.
    EXPECT_EQ (getModulationTargetRange (1, false), getModulationTargetRange (5, false));
    EXPECT_EQ (getModulationTargetRange (250, false), getModulationTargetRange (250, true));
    EXPECT_EQ (getModulationTargetRange (700, true), getModulationTargetRange (-1, true));
    std::set<const murl::ParameterRange*> distinct;
    for (int code : { 1, 2, 3, 9, 100, 400, 700 })
        for (bool rule : { false, true })
            distinct.insert (getModulationTargetRange (code, rule));
    // Seven codes asked in two ways make 14 lookups, and only code 100 returns the same object
    // both times, which leaves 13.
    EXPECT_EQ (distinct.size(), 13u);
}
