/*
 * Binds a StageTreeBinding to a stage tree and checks that its members read the tree's properties
 * as doubles. Properties are changed after the binding exists, so a binding that kept copies of
 * the values would fail.
 */
#include "state/Identifiers.h"
#include "state/StageTreeBinding.h"

#include <gtest/gtest.h>

namespace ids = murl::ids;

TEST (StageTreeBinding, ReadsTheStagePropertiesAsDoubles)
{
    juce::ValueTree stage (ids::stage);
    stage.setProperty (ids::target, 0.8, nullptr);
    stage.setProperty (ids::duration, 25, nullptr); // an int reads as a double too
    stage.setProperty (ids::selected, true, nullptr);

    murl::StageTreeBinding binding (stage);
    EXPECT_EQ (binding.target.getValue(), 0.8);
    EXPECT_EQ (binding.duration.getValue(), 25.0);
    EXPECT_EQ (binding.selected.getValue(), 1.0);
    // Without control-point properties all four read 0.
    EXPECT_EQ (binding.c1x.getValue(), 0.0);
    EXPECT_EQ (binding.c1y.getValue(), 0.0);
    EXPECT_EQ (binding.c2x.getValue(), 0.0);
    EXPECT_EQ (binding.c2y.getValue(), 0.0);

    // Reads are live.
    stage.setProperty (ids::c1x, 0.3, nullptr);
    stage.setProperty (ids::c1y, 0.2, nullptr);
    stage.setProperty (ids::c2x, 0.7, nullptr);
    stage.setProperty (ids::c2y, 0.9, nullptr);
    stage.setProperty (ids::selected, false, nullptr);
    EXPECT_EQ (binding.c1x.getValue(), 0.3);
    EXPECT_EQ (binding.c1y.getValue(), 0.2);
    EXPECT_EQ (binding.c2x.getValue(), 0.7);
    EXPECT_EQ (binding.c2y.getValue(), 0.9);
    EXPECT_EQ (binding.selected.getValue(), 0.0);
    // ValueTree's == is true only for handles to the same node, so an equal copy of the stage
    // would not pass.
    EXPECT_EQ (binding.getStage(), stage);
}

TEST (StageTreeBinding, InvalidStageReadsZero)
{
    // The braces are needed: with parentheses this line would declare a function instead of
    // creating a binding.
    murl::StageTreeBinding binding { juce::ValueTree() };
    // The loop goes over addresses, so it reads the binding's own members without copying them.
    for (const auto* p : { &binding.selected, &binding.duration, &binding.target, &binding.c1x, &binding.c1y, &binding.c2x, &binding.c2y })
        EXPECT_EQ (p->getValue(), 0.0);
}
