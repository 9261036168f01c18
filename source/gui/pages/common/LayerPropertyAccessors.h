#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace murl
{
class ParameterRange;
}

/** Typed reads of a layer node's properties, shared by the sound editor's
    pages and the layer list. An absent property (or an invalid node) gives
    the default named with each function; values convert as juce::var does
    (a stored double read as int is truncated toward zero). Message thread. */

/** "storage", the layer's sound id in the sample pool; 0 when absent. */
int getSampleStorageIndex (const juce::ValueTree& layer);
/** "label"; empty when absent. */
juce::String getSampleLabel (const juce::ValueTree& layer);
/** "numchannels"; 1 when absent. */
int getSampleNumChannels (const juce::ValueTree& layer);
/** "fadeintime"; 0 when absent. */
double getSampleFadeInTime (const juce::ValueTree& layer);
/** "fadeouttime"; 0 when absent. */
double getSampleFadeOutTime (const juce::ValueTree& layer);
/** "filepath"; empty when absent. */
juce::String getSampleFilePath (const juce::ValueTree& layer);

/** The "actrange" child's "min" and "max" in sample frames; the end is raised
    to the start, so the range is never reversed; (0, 0) without the child. */
juce::Range<int> getSampleActiveRange (const juce::ValueTree& layer);

/** Writes "min" and then "max" of the "actrange" child, each through the undo
    manager (none when null); nothing without the child. */
void setSampleActiveRange (const juce::ValueTree& layer, juce::Range<int> range, juce::UndoManager* undoManager);

/** Writes the property on the tree and then on every node below it, depth
    first, each write its own step of the current undo transaction. */
void setPropertyRecursively (juce::ValueTree tree, juce::Identifier property, juce::var value,
                             juce::UndoManager* undoManager);

/** The amount range of a modulation target code: the envelope amount (always
    positive) or, with `forUserRule`, a user rule's range centred on 0.
    Gains 1 and 5, pitch 2, filter frequency and bandwidth 3 and 4, pan 9,
    envelope speeds 100..399 and offsets 400..699; code 13 has no range (null);
    every other code the plain 0..1 (or -1..1). The ranges live for the whole
    process; the caller never deletes them. */
const murl::ParameterRange* getModulationTargetRange (int targetCode, bool forUserRule);

/** Transient positions later than this (ms) cannot be made up for in the
    detector's latency mode "latencymode" (2: 20 ms, 3: 490 ms, else 0). */
double transientLimitForMode (int latencyMode);
