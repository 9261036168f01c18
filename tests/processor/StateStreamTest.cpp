/*
 * Exercises the reading of a saved state from bytes and the steps that bring the result into a
 * live tree. readStateTree takes a binary stream or XML text, told apart by the first bytes, and
 * gives either the whole tree or an invalid one. mergeTreeInto and moveTreeInto lay one tree over
 * another, while convertNumericStrings and sanitiseLoadedTree change values in place. The tests
 * share no state: trees are built in memory, and toStream and makeRichState supply valid input
 * that some tests then cut short or enlarge.
 */
#include "processor/StateStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string_view>

using namespace murl;

namespace
{
// Gives the binary form of a tree as a block of exactly the written size. Callers rely on that
// size: one cuts the stream at each length below it, another searches up to its end.
juce::MemoryBlock toStream (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    // The stream lets its block grow ahead of what is written, and flush trims it to the written
    // length. Without it the block could be returned with unwritten bytes at its end.
    out.flush();
    return block;
}

// Builds a valid state with a value of each kind the tests care about: text, 32-bit and 64-bit
// integers, a double, both booleans, binary data and a nested array. Handles to one node share
// that node, so the caller gets the tree itself and may change it freely; each call builds a new
// one.
juce::ValueTree makeRichState()
{
    juce::ValueTree root ("plugindata");
    root.setProperty ("magic", "Drumvex3", nullptr);
    root.setProperty ("count", 42, nullptr);
    // The cast binds before the shift, so the shift is done in 64 bits. The result, 1099511627776,
    // does not fit an int and must therefore be stored as a 64-bit value.
    root.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    // 0.125 is a power of two and so exact in binary; the comparison after reading needs no
    // tolerance.
    root.setProperty ("ratio", 0.125, nullptr);
    root.setProperty ("on", true, nullptr);
    root.setProperty ("off", false, nullptr);
    // The length is given because the third byte is zero; taken as a C string the blob would end
    // after two bytes.
    root.setProperty ("blob", juce::MemoryBlock ("\x01\x02\x00\x03", 4), nullptr);
    root.setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.5 } }, nullptr);
    // The two bytes c3 a9 are one character in UTF-8. The explicit pointer type makes JUCE decode
    // them as such, since a plain char pointer is meant for ASCII.
    root.setProperty ("label", juce::String (juce::CharPointer_UTF8 ("Kick \xc3\xa9")), nullptr);

    juce::ValueTree params ("params");
    params.setProperty ("progname", "Drums/Kick", nullptr);
    root.appendChild (params, nullptr);
    juce::ValueTree slist ("slist");
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree sample ("sample");
        sample.setProperty ("label", "layer " + juce::String (i), nullptr);
        slist.appendChild (sample, nullptr);
    }
    root.appendChild (slist, nullptr);
    return root;
}

// Lists the types of the direct children in order, so that one string comparison checks number,
// order and type. A node without children gives an empty string, and deeper levels are not
// visited.
juce::String typesOfChildren (const juce::ValueTree& node)
{
    juce::StringArray types;
    for (const auto& child : node)
        types.add (child.getType().toString());
    return types.joinIntoString (",");
}
} // namespace

TEST (StateStream, ReadsWhatTheTreeWriterWrites)
{
    const auto state = makeRichState();
    const auto stream = toStream (state);
    const auto read = readStateTree (stream.getData(), stream.getSize());
    ASSERT_TRUE (read.isValid());
    EXPECT_TRUE (read.isEquivalentTo (state));
    // JUCE compares values of different types by converting them, so equivalence alone would
    // accept the big integer read back as a double. These checks pin the stored types.
    EXPECT_TRUE (read["big"].isInt64());
    EXPECT_TRUE (read["ratio"].isDouble());
    EXPECT_TRUE (read["blob"].isBinaryData());
}

TEST (StateStream, ARepeatedPropertyNameKeepsTheLaterValue)
{
    // A damaged stream can name a property twice; the tree writer never does,
    // so the stream is written with two names and the second renamed.
    struct Case { const char* what; juce::var first, second; };
    // In each row the second value is the one expected to remain. The second row shows that an
    // empty blob replaces a filled one and is not taken for a missing value.
    const Case cases[] = {
        { "two empty blobs", juce::MemoryBlock(), juce::MemoryBlock() },
        { "a blob, then an empty one", juce::MemoryBlock ("\x01", 1), juce::MemoryBlock() },
        { "two numbers", 1, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree tree ("plugindata");
        // Both names have two characters and differ in the last one, so renaming changes one byte
        // and leaves every length in the stream as it was.
        tree.setProperty ("qa", c.first, nullptr);
        tree.setProperty ("qb", c.second, nullptr);
        auto stream = toStream (tree);
        auto* bytes = static_cast<char*> (stream.getData());
        const auto* end = bytes + stream.getSize();
        const std::string_view secondName = "qb";
        // A byte search over the whole range, because the stream contains zero bytes at which a C
        // string search would stop. Nothing written before the second name contains a 'q' followed
        // by a 'b', so the first hit is that name.
        auto* second = std::search (bytes, bytes + stream.getSize(), secondName.begin(), secondName.end());
        // Has to be fatal: with no hit, the write below would go past the end of the block.
        ASSERT_NE (second, end);
        second[1] = 'a';

        const auto read = readStateTree (stream.getData(), stream.getSize());
        ASSERT_TRUE (read.isValid());
        EXPECT_EQ (read.getNumProperties(), 1);
        // Compared as text: JUCE's own comparison of two empty blobs is what
        // this guards against.
        EXPECT_EQ (read["qa"].isBinaryData(), c.second.isBinaryData());
        EXPECT_EQ (read["qa"].toString(), c.second.toString());
    }
}

TEST (StateStream, ReadsXmlTextAndRecognisesItCaseSensitively)
{
    const juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<plugindata magic=\"Drumvex3\"><params progname=\"Init\"/><eq/></plugindata>");
    // The byte count leaves out the terminating zero, so the reader gets the text alone and must
    // go by the given length.
    const auto tree = readStateTree (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree["magic"].toString(), "Drumvex3");
    EXPECT_EQ (typesOfChildren (tree), "params,eq");
    // Attributes carry no type, so values from XML arrive as text. Turning number-like ones into
    // numbers is a separate step, tested under ConvertNumericStrings.
    EXPECT_TRUE (tree.getChild (0)["progname"].isString());

    struct Case { const char* text; bool isXml; };
    // The marker must be the very first five bytes. "<?xm" is one byte short, and a leading space
    // or a UTF-8 byte order mark moves the marker away from the start.
    for (const auto& c : { Case { "<?xml", true }, Case { "<?XML version", false }, Case { "<?xm", false },
                           Case { " <?xml", false }, Case { "\xef\xbb\xbf<?xml", false } })
        EXPECT_EQ (isXmlText (c.text, (int) std::strlen (c.text)), c.isXml) << c.text;

    // Upper-case XML is read as a binary stream, which gives no tree.
    const juce::String upper ("<?XML version=\"1.0\"?><plugindata magic=\"Drumvex3\"/>");
    EXPECT_FALSE (readStateTree (upper.toRawUTF8(), upper.getNumBytesAsUTF8()).isValid());
}

TEST (StateStream, ReadsTheXmlTheTreeWriterWritesWithEscapes)
{
    juce::ValueTree state ("plugindata");
    state.setProperty ("magic", "Drumvex3", nullptr);
    // Holds the five characters that XML escapes, a two-byte character, a line break and a tab.
    // The last two count because XML turns a raw line break or tab inside an attribute into a
    // space, so they survive only as character references.
    state.setProperty ("label", juce::String (juce::CharPointer_UTF8 ("a<b>&\"c' \xc3\xa9\nline\ttab")), nullptr);
    juce::ValueTree child ("params");
    child.setProperty ("progname", "Drums/Kick", nullptr);
    state.appendChild (child, nullptr);
    state.appendChild (juce::ValueTree ("eq"), nullptr);

    const auto xml = state.toXmlString();
    const auto read = readStateTree (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    ASSERT_TRUE (read.isValid()) << xml;
    EXPECT_TRUE (read.isEquivalentTo (state)) << xml;

    // Things the tree writer does not produce but XML allows: a comment before the root, single
    // quotes, character references, and text, CDATA and a processing instruction inside the root.
    // The references are decimal 65 for "A" and hexadecimal 42, which is 66, for "B".
    const juce::String withExtras ("<?xml version=\"1.0\"?>\n<!-- saved by hand -->\n"
                                   "<plugindata magic='Drumvex3' a=\"&#65;&#x42;\">text<![CDATA[<x>]]><?pi x?><params/></plugindata>\n");
    const auto extras = readStateTree (withExtras.toRawUTF8(), withExtras.getNumBytesAsUTF8());
    ASSERT_TRUE (extras.isValid());
    EXPECT_EQ (extras["a"].toString(), "AB");
    // Text, CDATA and the processing instruction leave no nodes behind; the element after them is
    // still found.
    EXPECT_EQ (typesOfChildren (extras), "params");
}

TEST (StateStream, RefusesMalformedAndHostileInput)
{
    const auto stream = toStream (makeRichState());
    const auto* bytes = static_cast<const char*> (stream.getData());

    // Every truncation of a valid stream is refused whole, never read in part.
    for (size_t length = 0; length < stream.getSize(); ++length)
        EXPECT_FALSE (readStateTree (bytes, length).isValid()) << "length " << length;

    // A child count far beyond the bytes that follow.
    juce::MemoryBlock inflated;
    {
        juce::MemoryOutputStream out (inflated, false);
        // A node is written as its type name, its property count, the properties, its child count
        // and then the children. Here there are no properties and 2147483647 children are
        // announced, followed by the two bytes of "x" and its zero. A reader that reserved room by
        // the count would ask for far too much memory.
        out.writeString ("plugindata");
        out.writeCompressedInt (0);
        out.writeCompressedInt (0x7fffffff);
        out.writeString ("x");
    }
    EXPECT_FALSE (readStateTree (inflated.getData(), inflated.getSize()).isValid());

    // Nesting far deeper than any state, in both formats.
    juce::MemoryBlock deep;
    {
        juce::MemoryOutputStream out (deep, false);
        // Each level takes five bytes: "n" with its zero, one byte for no properties and two for
        // one child. So 500000 bytes describe 100000 levels, and a reader that recursed without a
        // limit could exhaust the stack.
        for (int i = 0; i < 100000; ++i)
        {
            out.writeString ("n");
            out.writeCompressedInt (0);
            out.writeCompressedInt (1);
        }
    }
    EXPECT_FALSE (readStateTree (deep.getData(), deep.getSize()).isValid());

    juce::String deepXml ("<?xml version=\"1.0\"?>");
    // Start and end tags balance, so the text is well formed and the depth is what gets it
    // refused.
    deepXml << juce::String::repeatedString ("<n>", 100000) << juce::String::repeatedString ("</n>", 100000);
    EXPECT_FALSE (readStateTree (deepXml.toRawUTF8(), deepXml.getNumBytesAsUTF8()).isValid());

    // The entity refers to itself twice, so replacing it would double the work at each step and
    // never end.
    const juce::String entities ("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><a v=\"&x;\"/>");
    EXPECT_FALSE (readStateTree (entities.toRawUTF8(), entities.getNumBytesAsUTF8()).isValid());

    // Malformed XML of several kinds, including an attribute list that runs into
    // a processing instruction (a general-purpose parser loops forever on it).
    for (const char* text : { "<?xml version=\"1.0\"?><a><b></a></b>",
                              "<?xml version=\"1.0\"?><a x=\"1\"/>junk",
                              "<?xml version=\"1.0\"?><a x=\"&bogus;\"/>",
                              "<?xml version=\"1.0\"?><a x=\"1\"",
                              "<?xml version=\"1.0\"?><plugi><params prognater typ<?xml version=\"1.0\"?>\n<x/>",
                              "<?xml version=\"1.0\"?>" })
        EXPECT_FALSE (readStateTree (text, std::strlen (text)).isValid()) << text;

    // Text cut inside a multi-byte character, or not UTF-8 at all.
    for (const char* text : { "<?xml version=\"1.0\"?><a b=\"\xf0", "<?xml version=\"1.0\"?><a b=\"\xc0\xaf\"/>" })
        EXPECT_FALSE (readStateTree (text, std::strlen (text)).isValid()) << text;
    // The bytes e2 82 begin a three-byte character that the zero after them cuts off. As the data
    // has zeros inside, its length comes from sizeof, less the terminator of the literal; strlen
    // would stop after "plugindata".
    const char badName[] = "plugindata\0\x01x\xe2\x82\0\x00\x00";
    EXPECT_FALSE (readStateTree (badName, sizeof (badName) - 1).isValid());

    // Cases found by fuzzing: a text value that ends exactly at the end of the
    // data (read without a terminator), and a number that is not a number.
    const unsigned char textAtEnd[] = { 'p', 'l', 0, 1, 3, 'm', 'n', 0, 1, 1, 5 };
    EXPECT_FALSE (readStateTree (textAtEnd, sizeof (textAtEnd)).isValid());
    // The well-formed counterpart: type "pl", one property "v", a value of four bytes (the type
    // byte 5, "hi" and a zero), then no children. Counts are written as a length byte followed by
    // the number itself, hence the pair 1, 1.
    const unsigned char textValue[] = { 'p', 'l', 0, 1, 1, 'v', 0, 1, 4, 5, 'h', 'i', 0, 0 };
    const auto withText = readStateTree (textValue, sizeof (textValue));
    ASSERT_TRUE (withText.isValid());
    EXPECT_EQ (withText["v"].toString(), "hi");
    // The two bit patterns are a quiet NaN and positive infinity as IEEE 754 doubles.
    for (const auto bits : { 0x7ff8000000000000ull, 0x7ff0000000000000ull })
    {
        std::vector<unsigned char> number { 'p', 'l', 0, 1, 1, 'v', 0, 1, 9, 4 };
        // Appends the eight bytes of the double with the lowest first, the order in which JUCE
        // streams store it.
        for (int i = 0; i < 8; ++i)
            number.push_back ((unsigned char) (bits >> (8 * i)));
        number.push_back (0);
        EXPECT_FALSE (readStateTree (number.data(), number.size()).isValid());
        // The ten bytes of the header put the double at positions 10 to 17 and the child count at
        // 18. Zeroing just the double makes it 0.0, which must be read: that shows the refusal
        // above came from the value and not from the layout.
        std::fill (number.begin() + 10, number.begin() + 18, 0);
        EXPECT_TRUE (readStateTree (number.data(), number.size()).isValid()) << "0.0 reads";
    }

    // Just inside the depth limit still reads.
    juce::ValueTree root ("n"), node = root;
    // Counts from 1 because the root is the first level, so the tree ends up exactly maxStateDepth
    // nodes deep. The variable node is a handle that moves down to the newest child, while root
    // keeps the top.
    for (int i = 1; i < maxStateDepth; ++i)
    {
        juce::ValueTree child ("n");
        node.appendChild (child, nullptr);
        node = child;
    }
    const auto limitStream = toStream (root);
    EXPECT_TRUE (readStateTree (limitStream.getData(), limitStream.getSize()).isValid());
}

//==============================================================================
TEST (MergeTreeInto, MatchesNodesByTypeAndOrdinalAndAppendsTheRest)
{
    // [A, B] over [B]: B takes the source's properties, A goes to the end.
    juce::ValueTree target ("root"), source ("root");
    juce::ValueTree targetB ("B");
    targetB.setProperty ("kept", 1, nullptr);
    targetB.setProperty ("v", 1, nullptr);
    target.appendChild (targetB, nullptr);

    juce::ValueTree sourceA ("A"), sourceB ("B"), grandChild ("C");
    sourceA.setProperty ("v", "a", nullptr);
    // The grandchild gets its property only after being attached. This still reaches the source
    // because grandChild and the child inside sourceA are the same node.
    sourceA.appendChild (grandChild, nullptr);
    grandChild.setProperty ("deep", 3, nullptr);
    sourceB.setProperty ("v", 2, nullptr);
    source.appendChild (sourceA, nullptr);
    source.appendChild (sourceB, nullptr);

    // No transaction is begun, so everything the merge does falls into one and a single undo must
    // take all of it back.
    juce::UndoManager undo;
    mergeTreeInto (target, source, &undo);

    EXPECT_EQ (typesOfChildren (target), "B,A");
    EXPECT_EQ ((int) target.getChild (0)["v"], 2);
    // Merging sets what the source has and removes nothing: "kept" is missing in sourceB and
    // stays.
    EXPECT_EQ ((int) target.getChild (0)["kept"], 1);
    EXPECT_EQ (target.getChild (1)["v"].toString(), "a");
    EXPECT_EQ ((int) target.getChild (1).getChild (0)["deep"], 3) << "a missing subtree is rebuilt in full";

    // Takes back the appended A as well as the changed property of B, which returns from 2 to 1.
    undo.undo();
    EXPECT_EQ (typesOfChildren (target), "B");
    EXPECT_EQ ((int) target.getChild (0)["v"], 1);
}

TEST (MergeTreeInto, LeavesSurplusTargetNodesAndRefusesAnotherRoot)
{
    juce::ValueTree target ("root"), source ("root");
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree filter ("filter");
        filter.setProperty ("freq", 100 * (i + 1), nullptr);
        target.appendChild (filter, nullptr);
    }
    juce::ValueTree sourceFilter ("filter");
    sourceFilter.setProperty ("freq", 5000, nullptr);
    source.appendChild (sourceFilter, nullptr);

    // The one source filter meets the first target filter, so 100 becomes 5000. The second and
    // third have no partner and keep 200 and 300.
    mergeTreeInto (target, source, nullptr);
    ASSERT_EQ (target.getNumChildren(), 3);
    EXPECT_EQ ((int) target.getChild (0)["freq"], 5000);
    EXPECT_EQ ((int) target.getChild (1)["freq"], 200);
    EXPECT_EQ ((int) target.getChild (2)["freq"], 300);

    // The filter below this root would have a partner in the target, but the root types differ, so
    // nothing below them is compared or changed.
    juce::ValueTree other ("otherroot");
    other.setProperty ("freq", 1, nullptr);
    other.appendChild (juce::ValueTree ("filter"), nullptr);
    // Must be a deep copy. A second handle would follow any change to the target and the
    // comparison could not fail.
    const auto before = target.createCopy();
    mergeTreeInto (target, other, nullptr);
    EXPECT_TRUE (target.isEquivalentTo (before));
}

// Interleaved types, nested matches and lists longer than the target's: each
// node meets the node of its type and ordinal under its own parent's match.
// Moving gives the same tree, with the unmatched subtrees themselves (their
// sample images not copied) instead of copies.
TEST (MergeTreeInto, NestedListsMatchUnderTheirParentsMatchAndMovingGivesTheSameTree)
{
    // Ordinals count within a type, not by position. The source's first group and first layer meet
    // tg0 and t0 although they stand in the other order, and its second layer meets t1. Its third
    // layer and second group have no partner and are appended. The target's order stays, giving
    // t0, tg0, s1, s2, sg1.
    const auto target = juce::ValueTree::fromXml (R"(
        <root><list n="t">
          <layer id="t0"><env a="1"/></layer><group id="tg0"><layer id="tg0-0"/></group><layer id="t1"/>
        </list></root>)");
    const auto source = juce::ValueTree::fromXml (R"(
        <root><list n="s">
          <group><layer id="sg0-0" v="1"/><layer id="sg0-1"/></group><layer v="2"><env b="2"/><env c="3"/></layer>
          <layer id="s1"/><layer id="s2"><env d="4"/></layer><group id="sg1"><layer id="sg1-0"/></group>
        </list><extra x="5"><deep/></extra></root>)");
    const auto expected = juce::ValueTree::fromXml (R"(
        <root><list n="s">
          <layer id="t0" v="2"><env a="1" b="2"/><env c="3"/></layer>
          <group id="tg0"><layer id="sg0-0" v="1"/><layer id="sg0-1"/></group><layer id="s1"/>
          <layer id="s2"><env d="4"/></layer><group id="sg1"><layer id="sg1-0"/></group>
        </list><extra x="5"><deep/></extra></root>)");

    auto merged = target.createCopy();
    mergeTreeInto (merged, source, nullptr);
    EXPECT_TRUE (merged.isEquivalentTo (expected)) << merged.toXmlString();

    auto moved = target.createCopy();
    auto taken = source.createCopy();
    // Child 3 of the source list is the layer s2, which has no partner. After the move it is also
    // child 3 of the target's list, behind the three nodes that were there before.
    auto image = taken.getChild (0).getChild (3);
    image.setProperty ("data", juce::MemoryBlock (1000, true), nullptr);
    // The address of the bytes is kept to compare after the move; equal contents would not show
    // whether the image had been copied.
    const auto* imageBytes = image["data"].getBinaryData()->getData();
    moveTreeInto (moved, taken, nullptr);
    auto movedImage = moved.getChild (0).getChild (3);
    // Two ValueTree handles are equal when they refer to the same node, so an equal copy would
    // fail here.
    EXPECT_EQ (movedImage, image) << "the unmatched layer itself moved";
    ASSERT_NE (movedImage["data"].getBinaryData(), nullptr);
    EXPECT_EQ (movedImage["data"].getBinaryData()->getData(), imageBytes);
    // The expected tree has no image, so it is taken off before the whole trees are compared.
    movedImage.removeProperty ("data", nullptr);
    EXPECT_TRUE (moved.isEquivalentTo (expected)) << moved.toXmlString();
}

TEST (MergeTreeInto, EqualValuesRecordNoUndoStep)
{
    juce::ValueTree target ("root"), source ("root");
    target.setProperty ("x", 5, nullptr);
    source.setProperty ("x", 5, nullptr);
    juce::UndoManager undo;
    mergeTreeInto (target, source, &undo);
    // The properties were set without the undo manager, so any entry would come from the merge.
    // Loading the state already present must not give the user an empty step to undo.
    EXPECT_FALSE (undo.canUndo());
}

TEST (ConvertNumericStrings, TurnsNumberLikeTextsIntoNumbers)
{
    struct Case { juce::String text; juce::var expected; };
    // The type of the expected value counts as much as its value. A decimal point, comma or
    // exponent gives a double, so "1e3" becomes 1000.0 and not the integer 1000. Reading stops at
    // a comma or a second point: "2,5" gives 2.0 and "1.2.3" gives 1.2. A letter as in "12a"
    // leaves the text alone, as does the run of 64 digits, and a lone space becomes 0.
    const Case cases[] = {
        { "12", 12 },       { "-3", -3 },     { "0.5", 0.5 },     { "1e3", 1000.0 },
        { " ", 0 },         { "2,5", 2.0 },   { "abc", "abc" },   { "12a", "12a" },
        { "", "" },         { juce::String::repeatedString ("1", 64), juce::String::repeatedString ("1", 64) },
        { "+7", 7 },        { "1.2.3", 1.2 },
        // Beyond the types' ranges: the nearest end, never an overflow.
        { "99999999999", std::numeric_limits<int>::max() },
        { "-99999999999", std::numeric_limits<int>::lowest() },
        { "2e2222222222", std::numeric_limits<double>::max() },
        { "-2e2222222222", std::numeric_limits<double>::lowest() },
        { "1e-2222222222", 0.0 },
    };

    // The values sit on a child while the conversion is called on the root, so the test also
    // covers the descent into children.
    juce::ValueTree tree ("root"), child ("child");
    tree.appendChild (child, nullptr);
    for (int i = 0; i < (int) std::size (cases); ++i)
        child.setProperty ("p" + juce::String (i), cases[i].text, nullptr);

    convertNumericStrings (tree);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto value = child["p" + juce::String (i)];
        SCOPED_TRACE (c.text.toStdString());
        // The type is settled before the value is compared, since a var holding "12" also converts
        // to the number 12 and would hide a missed conversion.
        if (c.expected.isString())
        {
            EXPECT_TRUE (value.isString());
            EXPECT_EQ (value.toString(), c.expected.toString());
        }
        else if (c.expected.isDouble())
        {
            EXPECT_TRUE (value.isDouble());
            EXPECT_DOUBLE_EQ ((double) value, (double) c.expected);
        }
        else
        {
            EXPECT_TRUE (value.isInt());
            EXPECT_EQ ((int) value, (int) c.expected);
        }
    }
}

// Numbers read from outside: a ranged property is limited to its range or,
// read as no finite number, removed; any other number or written-out number
// that is not finite in single precision is removed; other texts stay.
TEST (SanitiseLoadedTree, LimitsRangedPropertiesAndRemovesNumbersThatAreNotFinite)
{
    juce::ValueTree live ("plugindata"), liveTrig ("trig"), liveParams ("params");
    live.appendChild (juce::ValueTree ("params"), nullptr);
    live.appendChild (liveTrig, nullptr);
    liveTrig.appendChild (juce::ValueTree ("params"), nullptr);
    liveTrig.appendChild (liveParams, nullptr); // the second "params": ordinals count
    // The entries below hold pointers to these two ranges, so the ranges must outlive the list.
    // The second one runs from 40 down to 1 and must still limit to the span between them: 50
    // becomes 40 and 0.5 becomes 1.
    const ParameterRange thresholds (-100.0f, 20.0f, "dB"), inverted (40.0f, 1.0f, "dB");
    const std::vector<RangedProperty> ranged { { liveParams, "threshold", &thresholds },
                                               { liveParams, "retrigger", &inverted } };

    struct Case { const char* property; juce::var loaded; juce::var expected; }; // void: removed
    // A value inside its range stays as it was, text included, while a limited one becomes a
    // number: "1e30" turns into 20.0. Single precision ends near 3.4e38, so 1e39 is removed and
    // 1e30 stays. "Nancy" is removed from the ranged property, where it reads as not a number, but
    // stays as a label.
    const Case cases[] = {
        { "threshold", "-14", "-14" },       { "threshold", -14.0, -14.0 },     { "threshold", "1e30", 20.0 },
        { "threshold", -1000, -100.0 },      { "threshold", "nan", {} },        { "threshold", "-inf", {} },
        { "threshold", "Nancy", {} },        { "threshold", 1.0e300, {} },      { "threshold", "abc", "abc" },
        { "retrigger", 50.0, 40.0 },         { "retrigger", 0.5, 1.0 },         { "retrigger", "20", "20" },
        { "gain", "nan", {} },               { "gain", " -Infinity ", {} },     { "gain", "+INF", {} },
        { "gain", "1e39", {} },              { "gain", 1.0e39, {} },            { "gain", "-3.5e2", "-3.5e2" },
        { "gain", 1.0e30, 1.0e30 },          { "gain", 7, 7 },                  { "label", "Nancy", "Nancy" },
        { "label", "inferno", "inferno" },   { "label", "nan kick", "nan kick" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.property) + " = " + c.loaded.toString());
        // A fresh copy for each row, so no value of an earlier row is left. The handle taken next
        // points into this copy and therefore shows what the call did.
        auto loaded = live.createCopy();
        auto node = loaded.getChildWithName ("trig").getChild (1);
        node.setProperty (c.property, c.loaded, nullptr);

        sanitiseLoadedTree (loaded, live, ranged);

        EXPECT_EQ (node.hasProperty (c.property), ! c.expected.isVoid());
        if (! c.expected.isVoid())
        {
            // The texts of "-14" and a number can agree, so whether the value is still text is
            // checked separately.
            EXPECT_EQ (node[c.property].isString(), c.expected.isString());
            EXPECT_EQ (node[c.property].toString(), c.expected.toString());
        }
    }

    // Nodes are matched by type and ordinal: the first "params" under "trig"
    // is not the ranged one.
    auto loaded = live.createCopy();
    auto first = loaded.getChildWithName ("trig").getChild (0);
    // 1e30 is finite in single precision, so without a range nothing touches it. On the second
    // "params" it would have become 20.
    first.setProperty ("threshold", "1e30", nullptr);
    sanitiseLoadedTree (loaded, live, ranged);
    EXPECT_EQ (first["threshold"].toString(), "1e30");
}

// A state's settings may hold as much as the other settings files users
// exchange (1 MiB a property); its sample images as much as a sample file. A
// state with a larger setting is refused whole, in either form, saying which.
TEST (StateStream, RefusesASettingLargerThanASettingsFileAndSaysWhich)
{
    const auto stateWith = [] (const juce::Identifier& name, const juce::var& value)
    {
        auto state = makeRichState();
        state.getChildWithName ("slist").getChild (1).setProperty (name, value, nullptr);
        return state;
    };
    const auto text = [] (size_t bytes) { return juce::String::repeatedString ("x", (int) bytes); };

    struct Case { const char* what; juce::ValueTree state; bool accepted; const char* refusal; };
    // A text value takes two bytes more in the stream than its characters, one for the type and
    // one for the closing zero. So maxStatePropertyBytes - 2 characters fill the limit exactly,
    // and this row must pass. The last row is three times the limit but is named "data", which
    // falls under the larger allowance for images.
    const Case cases[] = {
        { "a setting of 1 MiB", stateWith ("junk", text (maxStatePropertyBytes - 2)), true, "" },
        { "a setting over 1 MiB", stateWith ("junk", text (maxStatePropertyBytes + 1)), false,
          "the setting \"junk\" holds more than 1 MiB, the most a setting may hold" },
        { "a blob over 1 MiB", stateWith ("junk", juce::MemoryBlock (maxStatePropertyBytes + 1, true)), false,
          "the setting \"junk\" holds more than 1 MiB, the most a setting may hold" },
        { "a sample image of 3 MiB", stateWith ("data", juce::MemoryBlock (3 * maxStatePropertyBytes, true)), true, "" },
    };

    for (const auto& c : cases)
    {
        const auto binary = toStream (c.state);
        const auto xml = c.state.createXml()->toString();
        const std::pair<const char*, juce::MemoryBlock> forms[] { { "binary", binary }, { "XML", { xml.toRawUTF8(), xml.getNumBytesAsUTF8() } } };
        for (const auto& [form, bytes] : forms)
        {
            const auto layer = c.state.getChildWithName ("slist").getChild (1);
            if (std::string (form) == "XML" && (layer["junk"].isBinaryData() || layer["data"].isBinaryData()))
                continue; // the XML form holds no binary values
            SCOPED_TRACE (std::string (c.what) + ", " + form);
            // Starts with a text that no result can equal, so an accepted state passes only if the
            // reader empties the message itself.
            juce::String refusal = "not cleared";
            const auto tree = readStateTree (bytes.getData(), bytes.getSize(), &refusal);
            EXPECT_EQ (tree.isValid(), c.accepted);
            EXPECT_EQ (refusal, c.refusal);
        }
    }
}
