/*
 * Carries out the layer list's add, duplicate, remove and preview commands. Edits go through the
 * undo manager to the state tree, and those that add or remove layers then have the generator
 * rebuild its sound pool, so that sounds follow the list.
 */
#include "gui/pages/common/LayerPropertyAccessors.h"
#include "SampleListDisplay.h"
#include "SampleListRows.h"
#include "engine/generator/drumvexGenerator.h"
#include "processor/Drumvex3AudioProcessor.h"
#include "state/Identifiers.h"
#include "state/LayerListEdits.h"
#include "state/SampleListOperations.h"
#include "state/TreeHelpers.h"

namespace ids = murl::ids;

namespace murl
{
void SampleListDisplay::addSynthLayer()
{
    addLayer (ids::synth1, "Synth");
}

void SampleListDisplay::addInputLayer()
{
    addLayer (ids::input, "Input");
}

void SampleListDisplay::addLayer (const juce::Identifier& type, const juce::String& label)
{
    std::vector<juce::ValueTree> selected;
    // Collected before the deselection below, which would lose the insert position. With the last
    // selected layer at index 2 the new one goes to 3; without a selection, -1 appends.
    collectLayers (layerList, selected, true);
    auto parent = layerList;
    int index = -1;
    if (! selected.empty())
    {
        parent = selected.back().getParent();
        index = parent.indexOf (selected.back()) + 1;
    }

    const bool selectNew = getDataChild (ids::globalparams)[ids::selectsamplesonload];
    if (selectNew)
        setAllSelectedExcept (layerList, false, getUndoManager(), {});

    juce::ValueTree layer (type);
    // Not yet in the list, so the label needs no undo step of its own.
    layer.setProperty (ids::label, label, nullptr);
    if (parent.isValid())
        parent.addChild (layer, index, getUndoManager());

    rebuildSoundPool();

    if (selectNew && layer.getParent().isValid())
        layer.setProperty (ids::selected, true, getUndoManager());
}

void SampleListDisplay::showRecordTab()
{
    setAllSelectedExcept (layerList, false, getUndoManager(), {});
    // Written without the undo manager: undo does not switch the tab back.
    params.setProperty (ids::soundedittab, 7, nullptr);
}

void SampleListDisplay::duplicateSelection()
{
    const auto rows = getSelectedTrees (treeView);
    if (rows.empty())
        return;

    // Last to first: each copy lands after the rows still to be copied.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        auto source = *it;
        auto parent = source.getParent();
        // A selected group is copied whole, so its layers are skipped. The backward walk meets
        // them while the group is still selected.
        if (! parent.isValid() || (parent.hasType (ids::sgroup) && (bool) parent.getProperty (ids::selected, false)))
            continue;

        // Copied before the source is deselected, so the copy keeps the selection. Without
        // "storage" it does not share the source's sound.
        auto copy = source.createCopy();
        removePropertyRecursively (copy, ids::storage, nullptr);
        setPropertyRecursively (source, ids::selected, false, getUndoManager());
        parent.addChild (copy, parent.indexOf (source) + 1, getUndoManager());
    }
    rebuildSoundPool();
}

void SampleListDisplay::removeSelection()
{
    const auto rows = getSelectedTrees (treeView);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        auto node = *it;
        if (auto parent = node.getParent(); parent.isValid())
            parent.removeChild (node, getUndoManager());
    }
    rebuildSoundPool();
    // Runs last because group sizes are final only after the removals.
    dissolveSmallGroups (layerList, getUndoManager());
}

bool SampleListDisplay::previewSelection()
{
    const auto values = selectionPreviewValues (layerList);
    for (const auto value : values)
        sendLayerPreview (value);
    return ! values.empty();
}

void SampleListDisplay::sendLayerPreview (int value)
{
    sendPreviewCommand (getDataChild (ids::guievents), value);
}

void SampleListDisplay::rebuildSoundPool()
{
    // With another processor type, or none, the pool is left alone.
    if (auto* product = dynamic_cast<Drumvex3AudioProcessor*> (getProcessor()))
        product->getGenerator().rebuildSoundPool (false);
}
} // namespace murl
