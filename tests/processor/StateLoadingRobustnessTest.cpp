// Feeds the state reader thousands of deterministic corruptions of a valid
// chunk: each must be accepted or refused without a crash, a hang or an
// allocation out of proportion to its size.
#include "processor/StateStream.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
// Builds the chunk that the corruptions start from. It mixes string, double, 64-bit integer, bool,
// binary and nested array values with nodes six levels deep, from the root down to `stage`, so
// that random damage can reach many paths of the reader.
juce::MemoryBlock validChunk()
{
    juce::ValueTree root ("plugindata");
    root.setProperty ("magic", "Drumvex3", nullptr);
    root.setProperty ("version", "3.5.1", nullptr);
    root.setProperty ("gain", 0.5, nullptr);
    // The cast binds before the shift, so the shift is done in 64 bits; the result does not fit in
    // an `int`.
    root.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("flag", true, nullptr);
    root.setProperty ("blob", juce::MemoryBlock (64, true), nullptr);
    root.setProperty ("list", juce::Array<juce::var> { 1, "x", juce::Array<juce::var> { 2.5 } }, nullptr);
    juce::ValueTree slist ("slist");
    for (int i = 0; i < 4; ++i)
    {
        juce::ValueTree sample ("sample");
        sample.setProperty ("label", "layer " + juce::String (i), nullptr);
        juce::ValueTree env ("envvol"), stages ("stages"), stage ("stage");
        stage.setProperty ("duration", 10.0 * i, nullptr);
        stages.appendChild (stage, nullptr);
        env.appendChild (stages, nullptr);
        sample.appendChild (env, nullptr);
        slist.appendChild (sample, nullptr);
    }
    root.appendChild (slist, nullptr);

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    root.writeToStream (out);
    // Trims the block to the bytes written. It is needed because `out` is still alive when the
    // block is returned, too early for its destructor to do this.
    out.flush();
    return block;
}

/** Reads one candidate; fails the test when reading it allocated far more than
    its size could justify. */
void readBounded (const juce::MemoryBlock& data, const juce::String& what)
{
    // Counts from here to the check below, so the merge and conversion afterwards do not use up
    // the limit.
    drumvex3::test::ScopedAllocationCounter counter;
    const auto tree = murl::readStateTree (data.getData(), data.getSize());
    // Each input byte may become a node, a property or a value of bounded size.
    const auto limit = 1024 * (data.getSize() + 64);
    // The added 64 leaves room for tiny inputs: 0 bytes may allocate 1024 * 64 = 65,536 bytes, and
    // 1,000 bytes 1024 * 1,064 = 1,089,536.
    ASSERT_LE (counter.bytesAllocated(), limit) << what;
    if (tree.isValid())
    {
        // Damage that still parses has to get through the later steps of a load too. Their result
        // is not compared with anything; they only have to finish.
        juce::ValueTree base ("plugindata");
        murl::mergeTreeInto (base, tree, nullptr);
        murl::convertNumericStrings (base);
    }
}
} // namespace

TEST (StateLoadingRobustness, SurvivesThousandsOfCorruptions)
{
    const auto original = validChunk();
    const auto size = (int) original.getSize();
    // The fixed seed makes every run draw the same corruptions, so the round number in a failure
    // message is enough to find the case again.
    juce::Random random (20261217);

    for (int round = 0; round < 4000; ++round)
    {
        auto mutated = original;
        auto* bytes = static_cast<std::uint8_t*> (mutated.getData());
        juce::String what;

        switch (round % 5)
        {
            case 0: // flip a few bits
                // The bound is drawn anew before each pass, giving one to four flips. Drawing it
                // once instead would shift the random sequence and so change all later rounds.
                for (int i = 0; i < 1 + random.nextInt (4); ++i)
                    bytes[random.nextInt (size)] ^= (std::uint8_t) (1 << random.nextInt (8));
                what = "bit flips";
                break;
            case 1: // overwrite a byte with a boundary value
                bytes[random.nextInt (size)] = (std::uint8_t) juce::Array<int> { 0, 1, 0x7f, 0x80, 0x84, 0xff }[random.nextInt (6)];
                what = "boundary byte";
                break;
            case 2: // truncate
                // The new size runs from 0 to `size - 1`, so at least one byte goes and the input
                // may become empty.
                mutated.setSize ((size_t) random.nextInt (size));
                what = "truncation";
                break;
            case 3: // a count inflated to the largest 32-bit value
            {
                // The largest start is `size - 6`, so the five bytes written end at `size - 2` at
                // the latest and stay inside the block.
                const auto at = random.nextInt (size - 5);
                // JUCE's compressed integer form: the first byte says that four bytes follow,
                // lowest first, which gives 0x7fffffff.
                const std::uint8_t huge[] = { 0x04, 0xff, 0xff, 0xff, 0x7f };
                std::memcpy (bytes + at, huge, sizeof (huge));
                what = "inflated count at " + juce::String (at);
                break;
            }
            case 4: // splice a copy of one region into another place
            {
                // The length depends on `from`, which is drawn first: with a size of 100 and
                // `from` at 90 it is 0 to 10, so the region never runs past the end.
                const auto from = random.nextInt (size), length = random.nextInt (size - from + 1);
                // Keeps a random prefix and drops the rest, so the result may be shorter or longer
                // than the original. `bytes` points into `mutated`, which is therefore replaced
                // only after the region is copied.
                juce::MemoryBlock spliced (bytes, (size_t) random.nextInt (size));
                spliced.append (bytes + from, (size_t) length);
                mutated = spliced;
                what = "splice";
                break;
            }
        }
        readBounded (mutated, what + " (round " + juce::String (round) + ")");
        // A failed ASSERT returns only from `readBounded`, so the loop has to stop itself here.
        if (HasFatalFailure())
            return;
    }
}

TEST (StateLoadingRobustness, SurvivesDeepNestingInBothFormats)
{
    for (const int depth : { 10, 63, 64, 65, 1000, 200000 })
    {
        juce::MemoryBlock binary;
        {
            juce::MemoryOutputStream out (binary, false);
            for (int i = 0; i < depth; ++i)
            {
                // A node is its name, its property count and its child count. At depth 10, nine
                // nodes announce one child and the tenth none, so the data is well formed and only
                // its depth can get it refused.
                out.writeString ("n");
                out.writeCompressedInt (0);
                out.writeCompressedInt (i + 1 < depth ? 1 : 0);
            }
        }
        const auto tree = murl::readStateTree (binary.getData(), binary.getSize());
        EXPECT_EQ (tree.isValid(), depth <= murl::maxStateDepth) << "binary depth " << depth;

        juce::String xml ("<?xml version=\"1.0\"?>");
        // The attribute holds a `>` inside quotes, so measuring depth by looking for that
        // character alone would misjudge the tags.
        xml << juce::String::repeatedString ("<n a=\"x>y\">", depth) << juce::String::repeatedString ("</n>", depth);
        const auto xmlTree = murl::readStateTree (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        EXPECT_EQ (xmlTree.isValid(), depth <= murl::maxStateDepth) << "xml depth " << depth;
    }

    // Value arrays nest as well.
    juce::MemoryBlock arrays;
    {
        juce::MemoryOutputStream out (arrays, false);
        out.writeString ("plugindata");
        out.writeCompressedInt (1);
        out.writeString ("list");
        for (int i = 0; i < 100000; ++i)
        {
            // Each pass opens an array of one element, which is the next array. The 3 counts the
            // type byte and the two bytes of the compressed 1 after it.
            out.writeCompressedInt (3);
            out.writeByte (7);
            out.writeCompressedInt (1);
        }
    }
    EXPECT_FALSE (murl::readStateTree (arrays.getData(), arrays.getSize()).isValid());
}
