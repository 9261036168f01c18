#pragma once

#include "platform/UntrustedFiles.h"
#include "state/ranges/ParameterRange.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace murl
{
/** True when the bytes start with exactly "<?xml" (case-sensitive): the state
    is XML text; anything else is read as a binary tree stream. */
bool isXmlText (const void* data, int size) noexcept;

/** Deepest node nesting (and value-array nesting) a state may have; real states
    stay below ten levels. */
constexpr int maxStateDepth = 64;

/** The most bytes one property of a state may hold, but for a layer's sample
    image ("data"), which may hold as much as a sample file
    (maxSampleFileBytes): the limit of the other settings files users exchange
    (maxSettingsFileBytes). Real settings stay far below it. */
constexpr size_t maxStatePropertyBytes = (size_t) maxSettingsFileBytes;

/** Reads a state tree from a state chunk or preset file image: XML text or
    JUCE's binary tree stream.

    The bytes come from outside (hosts, files users exchange), so the reading is
    bounded: no count may exceed the bytes that remain, nesting deeper than
    `maxStateDepth` is refused, XML with a document type declaration (whose
    entities can expand without limit) is refused, and so is a state with a
    property larger than its limit (maxStatePropertyBytes). Malformed input
    gives an invalid tree, never a partly read one. When a property was too
    large, `refusal` (when given) says which; else it is left empty.
*/
juce::ValueTree readStateTree (const void* data, size_t size, juce::String* refusal = nullptr);

/** Lays `source` over `target` node by node.

    Nodes are matched by their path of (type, ordinal among siblings of that
    type); matched nodes take the source's properties, an unmatched one is
    appended at the end of its matched parent with its whole subtree (one
    child-added change). Nothing is ever removed. All writes go through
    `undoManager` (may be null). A source whose root type differs from the
    target's changes nothing. The cost grows in proportion to the nodes.
*/
void mergeTreeInto (juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undoManager);

/** mergeTreeInto, but taking `source` apart: an unmatched subtree moves into
    `target` instead of being copied (a state's sample images are never
    copied), and what stays of `source` is of no further use. */
void moveTreeInto (juce::ValueTree& target, juce::ValueTree source, juce::UndoManager* undoManager);

/** Turns number-like texts (1 to 63 characters of "0123456789,. +-e") in the
    whole tree into numbers, without undo: a double when the text holds one of
    ".,e", else an int. */
void convertNumericStrings (juce::ValueTree& tree);

/** A property of the live state tree whose values have a known range. */
struct RangedProperty
{
    juce::ValueTree node;         ///< in the live tree
    juce::Identifier property;
    const ParameterRange* range;  ///< not owned
};

/** Makes the numbers of a tree read from outside (a state chunk, a preset
    file) safe to use and to save again, without undo:

    - a property of `ranged` (found in `loaded` at its node's path of types and
      ordinals from `liveRoot`, as mergeTreeInto matches nodes) that reads as a
      finite number, as JUCE reads texts, is limited to its range; one that
      reads as no finite number is removed;
    - any other property holding a number, or a text that is a number written
      out ("-1.5e3", "nan", "inf", "-Infinity"), is removed when its value is
      not finite in single precision.

    A removed property keeps the value of the tree the loaded one is laid over.
    Texts that merely start with such a word (a name like "Nancy") stay. */
void sanitiseLoadedTree (juce::ValueTree& loaded, const juce::ValueTree& liveRoot, const std::vector<RangedProperty>& ranged);
} // namespace murl
