#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace murl
{
class MultiValueTree;
}

/** The edits of a sample layer's active range made on the Waveform page (its
    start, end and length labels and the display's markers), shared by both.
    Message thread. */
namespace SampleRangeEdits
{
/** The active range after its start moved to `start` (already at least 0 and
    within the sample): the end moves along to start + 1 when the start
    reaches it, and at the sample's last frame the start stops at len - 1. */
juce::Range<int> withStart (juce::Range<int> old, int length, int start);

/** The active range after its end moved to `end` (already within 0 .. len):
    the start moves back to end - 1 when the end reaches it; at least one
    frame stays. */
juce::Range<int> withEnd (juce::Range<int> old, int length, int end);

/** The active range with `frames` frames from its start, cut at the sample's end. */
juce::Range<int> withLength (juce::Range<int> old, int length, int frames);

/** Moves the start of every layer (with its own length) to the frame that
    `startOf` gives for its old range and rate; a layer leaving frame 0
    without a fade-in gets 0.5 ms; "transpos" moves back with the start so
    the transient keeps its frame. Then the view range moves by the smallest
    start shift so the waveform stays in place. Layers shorter than one frame
    are left alone. */
template <typename StartFunction>
void moveStarts (murl::MultiValueTree& layers, juce::ValueTree viewRange, juce::UndoManager* undo, StartFunction&& startOf);

/** Moves the end of every layer like moveStarts; a layer whose end leaves
    the sample's end without a fade-out gets 3 ms. */
template <typename EndFunction>
void moveEnds (murl::MultiValueTree& layers, juce::ValueTree viewRange, juce::UndoManager* undo, EndFunction&& endOf);

/** Sets every layer's active length to `frames` from its own start. */
void setLengths (murl::MultiValueTree& layers, int frames, juce::UndoManager* undo);

/** Shifts the view range node's "min" and "max" (ms) by -`shiftMs`, in single
    precision, "min" first. Nothing when the node is missing. */
void moveView (juce::ValueTree viewRange, double shiftMs, juce::UndoManager* undo);

/** The edit of one layer's start or end: the new range and its written side
    effects; returns the start shift in ms, or nothing for a layer left alone. */
std::optional<double> applyStart (juce::ValueTree layer, int start, juce::UndoManager* undo);
std::optional<double> applyEnd (juce::ValueTree layer, int end, juce::UndoManager* undo);

/** Keeps the shift of smallest magnitude (the first of equal ones). */
void keepSmallest (std::optional<double>& kept, std::optional<double> shift);
} // namespace SampleRangeEdits

//==============================================================================
#include "state/MultiValueTree.h"

template <typename StartFunction>
void SampleRangeEdits::moveStarts (murl::MultiValueTree& layers, juce::ValueTree viewRange, juce::UndoManager* undo,
                                   StartFunction&& startOf)
{
    std::optional<double> smallest;
    for (int i = 0; i < layers.size(); ++i)
        if (auto layer = layers.getTree (i); layer.isValid())
            keepSmallest (smallest, applyStart (layer, startOf (layer), undo));

    if (smallest.has_value())
        moveView (viewRange, *smallest, undo);
}

template <typename EndFunction>
void SampleRangeEdits::moveEnds (murl::MultiValueTree& layers, juce::ValueTree viewRange, juce::UndoManager* undo,
                                 EndFunction&& endOf)
{
    std::optional<double> smallest;
    for (int i = 0; i < layers.size(); ++i)
        if (auto layer = layers.getTree (i); layer.isValid())
            keepSmallest (smallest, applyEnd (layer, endOf (layer), undo));

    if (smallest.has_value())
        moveView (viewRange, *smallest, undo);
}
