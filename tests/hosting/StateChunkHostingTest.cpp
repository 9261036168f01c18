// State chunks a host hands the shipped module that do not hold what their
// sizes claim: the module reads no byte beyond what the host's stream held.
#include "HostedModule.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using namespace drumvex3::test::hosting;

constexpr char privateDataIdentifier[] = "JUCEPrivateData";

/** A product tree whose one property, a blob, claims 64 MiB of the few bytes
    that follow it. */
juce::MemoryBlock treeWithOversizedBlob()
{
    juce::MemoryOutputStream out;
    out.writeString ("plugindata");
    out.writeCompressedInt (1);
    out.writeString ("d");
    out.writeCompressedInt ((64 << 20) + 1);
    out.writeByte (8); // a blob follows
    for (int i = 0; i < 28; ++i)
        out.writeByte ((char) i);
    return out.getMemoryBlock();
}

/** `body` followed by the trailer the VST3 wrapper puts after its product's
    state (a zero word, no private data, the private data's size, the
    identifier), with `sizeField` as the size. */
juce::MemoryBlock withTrailer (const juce::MemoryBlock& body, std::uint64_t sizeField, bool withZeroWord = true)
{
    juce::MemoryOutputStream out;
    out.write (body.getData(), body.getSize());
    if (withZeroWord)
        out.writeInt64 (0);
    out.writeInt64 ((juce::int64) sizeField);
    out.write (privateDataIdentifier, std::strlen (privateDataIdentifier));
    return out.getMemoryBlock();
}

/** The module's chunk without its trailer, as its product wrote it. */
juce::MemoryBlock productPart (const juce::MemoryBlock& chunk)
{
    const auto trailer = 2 * sizeof (std::int64_t) + std::strlen (privateDataIdentifier);
    EXPECT_GT (chunk.getSize(), trailer);
    return { chunk.getData(), chunk.getSize() - trailer };
}

juce::MemoryBlock withPresetDescription (const juce::MemoryBlock& productState, const juce::String& description)
{
    auto state = juce::ValueTree::readFromData (productState.getData(), productState.getSize());
    state.getChildWithName ("params").setProperty ("presetdesc", description, nullptr);
    juce::MemoryOutputStream out;
    state.writeToStream (out);
    return out.getMemoryBlock();
}

juce::String presetDescription (juce::AudioPluginInstance& plugin)
{
    const auto chunk = readComponentState (plugin);
    return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()).getChildWithName ("params")["presetdesc"].toString();
}

} // namespace

// A trailer whose size field claims more than the chunk holds, the oversized
// blob read on its own, and a stream that overstates its reads: none loads,
// none reads outside the bytes the host passed, and the instance keeps the
// state it had. The module's own chunks, trailer and all, still load.
TEST (StateChunkHosting, ChunksClaimingMoreThanTheyHoldAreRefused)
{
    const auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr) << "could not load " << DRUMVEX3_VST3_BUNDLE;
    const auto ownState = productPart (readComponentState (*plugin));
    writeComponentState (*plugin, withTrailer (withPresetDescription (ownState, "kept"), 0));
    ASSERT_EQ (presetDescription (*plugin), "kept") << "a chunk as the module writes it loads";

    const auto blob = treeWithOversizedBlob();
    ASSERT_EQ (blob.getSize() + 23, 72u);

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    };
    // Subtracting this size from the chunk's wraps round to about 100 MB.
    const auto wrapsToAHundredMegabytes = (std::uint64_t) 0 - (std::uint64_t) (100'000'000 - 41);
    const Case cases[] = {
        { "trailer sized to wrap round", withTrailer (blob, wrapsToAHundredMegabytes, false) },
        { "trailer larger than the chunk", withTrailer (blob, 1u << 30) },
        { "trailer one byte larger than what precedes it", withTrailer (blob, blob.getSize() + 1) },
        { "oversized blob, no trailer", blob },
        { "oversized blob, empty trailer", withTrailer (blob, 0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReservedStream stream (c.chunk);
        getComponent (*plugin)->setState (&stream);
        EXPECT_EQ (presetDescription (*plugin), "kept");
    }

    SCOPED_TRACE ("a stream that overstates its reads");
    ReservedStream overstating (withTrailer (withPresetDescription (ownState, "overstated"), 0));
    overstating.overstateReadsBy (1 << 20);
    getComponent (*plugin)->setState (&overstating);
    EXPECT_EQ (presetDescription (*plugin), "kept");
}
