#pragma once

#include "ModulationRule.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace murl
{
/** Keeps a sound's list of ModulationRule records in step with the "modrule"
    children of its layer's "modlist" node.

    A property change of a rule node updates that one field of its rule; when
    children are added, removed or moved the owner calls readAllRules(). The
    owner points `rules` at the list to keep (null: nothing is updated) and
    publishes the list to the audio thread after a change.

    Message thread only.
*/
class ModulationDataController : private juce::ValueTree::Listener
{
public:
    /** Binds the "modlist" node and listens to it; `rules` starts null. */
    explicit ModulationDataController (const juce::ValueTree& modlist);
    ~ModulationDataController() override;

    /** Binds another "modlist" node (the listener moves along). */
    void setTree (const juce::ValueTree& modlist);
    const juce::ValueTree& getTree() const noexcept { return tree; }

    /** Rebuilds the whole rule list from the children, in their order: the
        list is grown with empty rules or shortened from its end. A missing
        property reads as 0 or as an empty text. Nothing when `rules` is null. */
    void readAllRules();

    /** The list kept in step (not owned); null means there is nothing to update. */
    std::vector<ModulationRule>* rules = nullptr;

private:
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    static void readRule (const juce::ValueTree& node, ModulationRule& rule);

    juce::ValueTree tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationDataController)
};
} // namespace murl
