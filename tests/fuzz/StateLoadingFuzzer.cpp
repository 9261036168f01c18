// Fuzzes the loading of state chunks and preset files: every input must be
// read or refused without a crash, a hang or unbounded memory, and what is
// read must pass the product's upgrade and load preparation the same way.
// Run with HOME pointing at a scratch folder: the product writes its settings
// file and Init preset there.
#include "processor/Drumvex3AudioProcessor.h"
#include "processor/StateStream.h"
#include "state/Identifiers.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
struct Product
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<Drumvex3AudioProcessor> processor { std::make_unique<Drumvex3AudioProcessor>() };
    juce::ValueTree defaultState { processor->getRootTree().createCopy() };
};

void prepareAndRestoreLiveState (Product& product, const juce::ValueTree& incoming, bool detectionLock)
{
    auto& processor = *product.processor;
    processor.getParamsTree().setProperty (murl::ids::detectionlock, detectionLock, nullptr);

    auto upgraded = incoming.createCopy();
    if (processor.upgradeState (upgraded))
    {
        processor.stripRuntimeState (upgraded);
        auto merged = product.defaultState.createCopy();
        murl::mergeTreeInto (merged, upgraded, nullptr);
        processor.adjustLoadedState (merged);

        juce::MemoryBlock saved;
        juce::MemoryOutputStream out (saved, false);
        merged.writeToStream (out);
    }

    // Bands and layers removed from the live tree come back for the next input.
    processor.getUndoManager().undo();
    processor.getUndoManager().clearUndoHistory();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Product product;

    const auto tree = murl::readStateTree (data, size);
    if (tree.isValid())
    {
        juce::ValueTree base ("plugindata");
        base.appendChild (juce::ValueTree ("params"), nullptr);
        murl::mergeTreeInto (base, tree, nullptr);
        murl::convertNumericStrings (base);

        prepareAndRestoreLiveState (product, tree, size > 0 && (data[0] & 1) != 0);
    }
    return 0;
}
