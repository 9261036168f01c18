// State chunks a host hands the shipped module that do not hold what their
// sizes claim, and host streams that take or give only part of a state: the
// module reads no byte beyond what the host's stream held, and tells the host
// when a save or load was not whole.
#include "support/BuildPaths.h"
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
    ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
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

// A host's stream that takes or gives a state in parts, or fails part of the way: a
// save is reported done only when the whole state is in the stream, a load
// only when the whole state was read, and a load that fails keeps the state
// the instance had.
TEST (StateChunkHosting, SavesAndLoadsAreReportedDoneOnlyWhenTheStreamTookOrGaveAllOfIt)
{
    const auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr) << "could not load " << drumvex3::test::builtBundlePath();
    auto* component = getComponent (*plugin);
    const auto whole = readComponentState (*plugin);
    ASSERT_GT (whole.getSize(), 1000u);

    struct SaveCase
    {
        const char* name;
        void (*behave) (ReservedStream&);
        size_t capacity;
        Steinberg::tresult expected;
    };
    const auto all = whole.getSize();
    const SaveCase saves[] = {
        { "takes all it is offered", [] (ReservedStream&) {}, all, Steinberg::kResultOk },
        { "takes half of each write", [] (ReservedStream& s) { s.takeHalfOfEachWrite(); }, all, Steinberg::kResultOk },
        { "takes half, then has no room", [] (ReservedStream& s) { s.takeHalfOfEachWrite(); }, all / 2, Steinberg::kResultFalse },
        { "has room for all but the last byte", [] (ReservedStream&) {}, all - 1, Steinberg::kResultFalse },
        { "reports -1 bytes written", [] (ReservedStream& s) { s.reportWritesAs (-1); }, all, Steinberg::kResultFalse },
        { "reports 0 bytes written", [] (ReservedStream& s) { s.reportWritesAs (0); }, all, Steinberg::kResultFalse },
        { "reports more than it was offered", [] (ReservedStream& s) { s.reportWritesAs (std::numeric_limits<Steinberg::int32>::max()); }, all, Steinberg::kResultFalse },
    };
    for (const auto& c : saves)
    {
        SCOPED_TRACE (c.name);
        ReservedStream stream (c.capacity);
        c.behave (stream);
        EXPECT_EQ (component->getState (&stream), c.expected);
        if (c.expected == Steinberg::kResultOk)
        {
            EXPECT_TRUE (stream.getContents() == whole) << "the stream holds " << stream.getContents().getSize() << " of " << all << " bytes";
        }
    }

    const auto ownState = productPart (whole);
    writeComponentState (*plugin, withTrailer (withPresetDescription (ownState, "kept"), 0));
    ASSERT_EQ (presetDescription (*plugin), "kept");
    const auto loaded = withTrailer (withPresetDescription (ownState, "loaded"), 0);

    for (const auto tellsSize : { false, true })
    {
        SCOPED_TRACE (tellsSize ? "a stream that tells its size" : "a stream that does not tell its size");
        for (const auto failFrom : { loaded.getSize() / 2, (size_t) 1, loaded.getSize() - 1 })
        {
            SCOPED_TRACE (testing::Message() << "reads fail from byte " << failFrom);
            ReservedStream stream (loaded);
            if (tellsSize)
                stream.tellSize();
            stream.failReadsFrom (failFrom);
            EXPECT_EQ (component->setState (&stream), Steinberg::kResultFalse);
            EXPECT_EQ (presetDescription (*plugin), "kept");
        }
        {
            SCOPED_TRACE ("reads report fewer bytes than none");
            ReservedStream stream (loaded);
            if (tellsSize)
                stream.tellSize();
            stream.overstateReadsBy (-(1 << 20));
            EXPECT_EQ (component->setState (&stream), Steinberg::kResultFalse);
            EXPECT_EQ (presetDescription (*plugin), "kept");
        }

        // A stream that gives part of what each read asks for still gives the
        // whole state, each part after the one before.
        for (const auto halfReads : { false, true })
        {
            SCOPED_TRACE (halfReads ? "gives half of each read" : "gives all of each read");
            ReservedStream good (loaded);
            if (tellsSize)
                good.tellSize();
            if (halfReads)
                good.giveHalfOfEachRead();
            EXPECT_EQ (component->setState (&good), Steinberg::kResultOk);
            EXPECT_EQ (presetDescription (*plugin), "loaded");
            writeComponentState (*plugin, withTrailer (withPresetDescription (ownState, "kept"), 0));
        }
    }
}
