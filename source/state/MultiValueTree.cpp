/*
 * Holds handles to several tree nodes and lets them be read, written and watched as one. A read
 * takes the first entry's value and a cached flag for disagreement; a write walks the entries and
 * ends in one announcement. Changes made elsewhere arrive through the tree callbacks, which
 * refresh the flag and inform the listeners. During a write, a node and property pair marks the
 * change in progress so that its callback is skipped. Derived lists keep one entry per source
 * entry, even where the node is missing.
 */
#include "state/MultiValueTree.h"

#include "state/Identifiers.h"
#include "state/SampleListOperations.h"

namespace murl
{
//==============================================================================
MultiValueTree::MultiValueTree (const juce::ValueTree& sampleList, bool selectedOnly)
{
    // Top-level children and group members pass the same filter, and a missing "selected" converts
    // to false. The result is a snapshot: a layer added or selected later does not join the list.
    const auto addLayer = [this, selectedOnly] (const juce::ValueTree& node)
    {
        if (isLayer (node) && (! selectedOnly || static_cast<bool> (node.getProperty (ids::selected))))
            addTree (node);
    };

    for (const auto& child : sampleList)
    {
        // A group inside a group is not a layer, so nothing deeper than one level is reached.
        if (child.hasType (ids::sgroup))
            for (const auto& member : child)
                addLayer (member);
        else
            addLayer (child);
    }
}

// The mixed states stay valid because the nodes are the same ones. appendHandle() is used here
// since addTree() would clear them.
MultiValueTree::MultiValueTree (const MultiValueTree& other)
    : juce::ValueTree::Listener(),
      mixedCache (other.mixedCache),
      allValid (other.allValid)
{
    for (const auto& tree : other.trees)
        appendHandle (*tree);
}

MultiValueTree& MultiValueTree::operator= (const MultiValueTree& other)
{
    // Without this test, clear() would empty the source of a self-assignment before it is copied.
    if (this != &other)
    {
        clear();

        for (const auto& tree : other.trees)
            appendHandle (*tree);

        mixedCache = other.mixedCache;
        allValid = other.allValid;
    }

    return *this;
}

MultiValueTree::~MultiValueTree()
{
    clear();
}

//==============================================================================
void MultiValueTree::appendHandle (const juce::ValueTree& node)
{
    auto& handle = trees.emplace_back (std::make_unique<juce::ValueTree> (node));

    // An invalid node still gets its entry, which keeps indices in step with the source entries,
    // but there is nothing to listen to.
    if (handle->isValid())
        handle->addListener (this);
}

void MultiValueTree::addTree (const juce::ValueTree& node)
{
    appendHandle (node);
    // One more node can turn agreement into disagreement, so the cached answers no longer hold.
    mixedCache.clear();
}

void MultiValueTree::clear()
{
    for (auto& tree : trees)
        tree->removeListener (this);

    trees.clear();
    mixedCache.clear();
}

juce::ValueTree MultiValueTree::getTree (int index) const
{
    return juce::isPositiveAndBelow (index, size()) ? *trees[(size_t) index] : juce::ValueTree();
}

//==============================================================================
bool MultiValueTree::computeIsMixed (const juce::Identifier& property) const
{
    if (! allValid)
        return true;

    if (trees.size() < 2)
        return false;

    const auto first = trees.front()->getProperty (property);

    for (size_t i = 1; i < trees.size(); ++i)
        if (trees[i]->getProperty (property) != first)
            return true;

    return false;
}

juce::var MultiValueTree::getProperty (const juce::Identifier& property, bool& isMixed)
{
    if (trees.empty())
        return {};

    if (const auto cached = mixedCache.find (property); cached != mixedCache.end())
        isMixed = cached->second;
    else
        isMixed = mixedCache[property] = computeIsMixed (property);

    return trees.front()->getProperty (property);
}

void MultiValueTree::setProperty (const juce::Identifier& property, const juce::var& value,
                                  juce::UndoManager* undoManager)
{
    // Sent before the loop, so listeners hear it even when no node turns out to need the write.
    if (! allValid)
        listeners.call ([&] (Listener& l) { l.multiValueTreeWillChange (*this, property); });

    juce::ValueTree firstValid;
    auto anyChanged = false;

    for (auto& tree : trees)
    {
        if (! tree->isValid())
            continue;

        if (! firstValid.isValid())
            firstValid = *tree;

        // Equal values (by juce::var equality, so 1 and 1.0) are left alone:
        // no change, no undo action, no notification of other listeners.
        if (tree->getProperty (property) != value)
        {
            anyChanged = true;
            // Not excluded through JUCE: the undo manager would keep excluding
            // this list when it redoes the write, leaving it and its listeners
            // showing the undone value. The write is skipped by identity instead.
            const juce::ScopedValueSetter<juce::ValueTree> writing (ownWriteNode, *tree);
            // Both setters put the former values back when the scope ends. A later undo or redo
            // therefore finds no mark in valueTreePropertyChanged() and is passed on like a change
            // from elsewhere.
            const juce::ScopedValueSetter<juce::Identifier> writingProperty (ownWriteProperty, property);
            tree->setProperty (property, value, undoManager);
        }
    }

    // A listener that answers an announcement by writing the same value again ends here, so the
    // two do not call each other endlessly.
    if (! anyChanged)
        return;

    // The callbacks of the writes above returned before touching the cache, so it is set here,
    // ahead of the listeners that may read it.
    mixedCache[property] = false;
    // With entries 0.5, 0.5 and 0.8 set to 0.5, only the third is written, giving one undo action
    // and one announcement that names the first entry.
    listeners.call ([&] (Listener& l) { l.multiValueTreePropertyChanged (*this, firstValid, property); });
}

//==============================================================================
void MultiValueTree::addListener (Listener* listener)
{
    listeners.add (listener); // ignores a listener that is registered already
}

void MultiValueTree::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
template <typename DeriveFunction>
MultiValueTree MultiValueTree::derive (DeriveFunction&& derivedNodeOf) const
{
    MultiValueTree result;

    for (const auto& tree : trees)
    {
        // An entry that is already invalid yields another invalid one instead of being dropped, so
        // entry i of the result belongs to entry i of this list.
        const auto node = tree->isValid() ? derivedNodeOf (*tree) : juce::ValueTree();
        result.addTree (node);

        if (! node.isValid())
            result.allValid = false;
    }

    return result;
}

MultiValueTree MultiValueTree::getChildWithName (const juce::Identifier& type) const
{
    return derive ([&type] (const juce::ValueTree& node) { return node.getChildWithName (type); });
}

MultiValueTree MultiValueTree::getChild (int index) const
{
    return derive ([index] (const juce::ValueTree& node) { return node.getChild (index); });
}

MultiValueTree MultiValueTree::getParent() const
{
    return derive ([] (const juce::ValueTree& node) { return node.getParent(); });
}

//==============================================================================
void MultiValueTree::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    // Both parts must match: if another listener reacts to the write by changing a different
    // property or node, that change is still passed on.
    if (property == ownWriteProperty && node == ownWriteNode)
        return;   // this list's own write: announced once when it is done

    const auto isMixed = computeIsMixed (property);
    auto stayedMixed = false;

    // The tree already holds the new value, so the cache is the only record of the earlier state
    // and is read before it is overwritten. Values 1 and 2 changing to 1 and 3 stay mixed;
    // changing to 1 and 1 ends the mix and reaches every listener. Without a cached state, all are
    // told.
    if (const auto cached = mixedCache.find (property); cached != mixedCache.end())
    {
        stayedMixed = cached->second && isMixed;
        cached->second = isMixed;
    }
    else
    {
        mixedCache[property] = isMixed;
    }

    // A value that differed before and still differs changes nothing a plain
    // control shows; only listeners that draw each layer want to hear it.
    listeners.call ([&] (Listener& l)
    {
        if (! stayedMixed || l.wantsMixedChanges())
            l.multiValueTreePropertyChanged (*this, node, property);
    });
}

// The entries stay as they are: a list derived earlier does not pick up a child that is added
// later.
void MultiValueTree::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    listeners.call ([&] (Listener& l) { l.multiValueTreeChildAdded (*this, parent, child); });
}

void MultiValueTree::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    listeners.call ([&] (Listener& l) { l.multiValueTreeChildRemoved (*this, parent, child); });
}
} // namespace murl
