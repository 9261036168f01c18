#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>
#include <vector>

namespace murl
{
/** Several tree nodes edited as one: the model behind a control that edits a
    setting of every selected layer at once.

    Holds an ordered list of node handles (layers, or the same child of each
    layer: their envelopes, filters, ...). A property reads as the first node's
    value plus a "mixed" flag telling whether the nodes disagree; a write goes
    to every node in one gesture. Changes of the nodes made elsewhere are passed
    on to this list's own listeners, where a property that was mixed and stays
    mixed reaches only listeners that ask for such changes. The list's own
    writes are not passed on to its own listeners (other lists over the same
    nodes hear them).

    An entry may hold an invalid handle (a layer lacking the requested child);
    a list derived with such an entry reports every property as mixed and
    announces writes with multiValueTreeWillChange.

    Copies share the nodes but not the listeners. Message thread only; no lock.
*/
class MultiValueTree : private juce::ValueTree::Listener
{
public:
    /** Receives the list's change notifications. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A property of `node` (a held node or one below it) changed, or this
            list wrote it (then `node` is the first valid entry). */
        virtual void multiValueTreePropertyChanged (MultiValueTree& list, juce::ValueTree& node,
                                                    const juce::Identifier& property) = 0;

        /** A child was added under a held node (at any depth). */
        virtual void multiValueTreeChildAdded (MultiValueTree&, juce::ValueTree& /*parent*/,
                                               juce::ValueTree& /*child*/) {}

        /** A child was removed under a held node (at any depth). */
        virtual void multiValueTreeChildRemoved (MultiValueTree&, juce::ValueTree& /*parent*/,
                                                 juce::ValueTree& /*child*/) {}

        /** A write is about to happen on a list where some entry lacks its node. */
        virtual void multiValueTreeWillChange (MultiValueTree&, const juce::Identifier&) {}

        /** True to hear changes of a property that was mixed and stays mixed. */
        virtual bool wantsMixedChanges() { return false; }
    };

    //==============================================================================
    /** An empty list. */
    MultiValueTree() = default;

    /** The layers of a sample list ("sample", "synth1" and "input" children, and
        those inside its "sgroup" children, one level deep), in list order; with
        `selectedOnly`, only those whose "selected" is true. */
    MultiValueTree (const juce::ValueTree& sampleList, bool selectedOnly);

    /** Shares the source's nodes, mixed states and validity; starts without listeners. */
    MultiValueTree (const MultiValueTree& other);
    /** Takes the source's nodes, mixed states and validity; keeps its own listeners. */
    MultiValueTree& operator= (const MultiValueTree& other);

    ~MultiValueTree() override;

    //==============================================================================
    /** Appends a node (also an invalid one) and forgets the mixed states. */
    void addTree (const juce::ValueTree& node);

    /** Drops every node and the mixed states. */
    void clear();

    /** The node of entry `index` (invalid when out of range). */
    juce::ValueTree getTree (int index) const;

    /** Number of entries. */
    int size() const noexcept { return (int) trees.size(); }

    /** False when a derived list has an entry without its node. */
    bool areAllValid() const noexcept { return allValid; }

    //==============================================================================
    /** The first entry's value of the property (void when it lacks it); sets
        `isMixed` to whether the entries disagree. With no entries returns void
        and leaves `isMixed` alone. */
    juce::var getProperty (const juce::Identifier& property, bool& isMixed);

    /** Writes the value into every valid node (through the undo manager, one
        action per node that changes, in its current transaction). Nodes that
        already hold an equal value are not touched; when none changes nothing
        is stored or announced. */
    void setProperty (const juce::Identifier& property, const juce::var& value, juce::UndoManager* undoManager);

    /** Whether the entries disagree on the property: always with an entry that
        lacks its node, never with fewer than two entries; values compare as
        juce::var does (1 equals 1.0). */
    bool computeIsMixed (const juce::Identifier& property) const;

    //==============================================================================
    /** Adds a listener unless it is registered already. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    /** The list of each entry's first child of `type` (invalid where none). */
    MultiValueTree getChildWithName (const juce::Identifier& type) const;
    /** The list of each entry's child at `index` (invalid where none). */
    MultiValueTree getChild (int index) const;
    /** The list of each entry's parent (invalid where none). */
    MultiValueTree getParent() const;

private:
    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int formerIndex) override;

    void appendHandle (const juce::ValueTree& node);
    template <typename DeriveFunction>
    MultiValueTree derive (DeriveFunction&& derivedNodeOf) const;

    juce::ListenerList<Listener> listeners;
    // Each handle lives on the heap: a ValueTree's listener registration
    // belongs to the handle object, so handles must never move.
    std::vector<std::unique_ptr<juce::ValueTree>> trees;
    std::map<juce::Identifier, bool> mixedCache; // ordered by the identifiers' texts
    bool allValid = true;
    juce::ValueTree ownWriteNode;   ///< the node this list is writing, whose change it does not pass on
    juce::Identifier ownWriteProperty;

    JUCE_LEAK_DETECTOR (MultiValueTree)
};
} // namespace murl
