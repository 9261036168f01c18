/*
 * Walks the band nodes and switches their selection flag off in the tree itself, so listeners see
 * ordinary property changes.
 */
#include "dsp/filters/FilterListUtilities.h"

#include "state/Identifiers.h"

namespace murl
{
FilterListUtilities::FilterListUtilities (juce::ValueTree list) : bandList (std::move (list)) {}

bool FilterListUtilities::deselectAllExcept (const juce::ValueTree& keep, juce::UndoManager* undoManager)
{
    auto changed = false;

    for (int i = bandList.getNumChildren(); --i >= 0;)
    {
        auto band = bandList.getChild (i);

        // ValueTree compares node identity, so a different band with equal values is still
        // deselected.
        if (band != keep && (bool) band.getProperty (ids::selected))
        {
            band.setProperty (ids::selected, false, undoManager);
            changed = true;
        }
    }

    return changed;
}
} // namespace murl
