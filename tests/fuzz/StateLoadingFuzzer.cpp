// Fuzzes the loading of state chunks and preset files: every input must be
// read or refused without a crash, a hang or unbounded memory.
#include "processor/StateStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto tree = murl::readStateTree (data, size);
    if (tree.isValid())
    {
        juce::ValueTree base ("plugindata");
        base.appendChild (juce::ValueTree ("params"), nullptr);
        murl::mergeTreeInto (base, tree, nullptr);
        murl::convertNumericStrings (base);

        juce::MemoryBlock saved;
        juce::MemoryOutputStream out (saved, false);
        base.writeToStream (out);
    }
    return 0;
}
