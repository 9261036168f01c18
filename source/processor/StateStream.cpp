#include "processor/StateStream.h"

#include "platform/UntrustedFiles.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <limits>
#include <map>
#include <vector>

namespace murl
{
namespace
{
    /** A string from bytes of the input. JUCE's string construction looks one
        byte past the range, so the bytes are first copied to a terminated buffer. */
    juce::String stringFromBytes (const void* bytes, size_t length)
    {
        const std::string terminated (static_cast<const char*> (bytes), length);
        return juce::String::fromUTF8 (terminated.c_str(), (int) length);
    }

    /** Strict UTF-8 check of the bytes up to the first NUL (what a string made
        from them holds). A sequence cut short would make text iteration step
        past the end of the string. */
    bool isValidUtf8 (const std::uint8_t* text, size_t length) noexcept
    {
        for (size_t i = 0; i < length && text[i] != 0;)
        {
            const auto lead = text[i];
            size_t extra = 0;
            std::uint32_t codePoint = 0, minimum = 0;
            if (lead < 0x80)      { ++i; continue; }
            else if ((lead & 0xe0) == 0xc0) { extra = 1; codePoint = lead & 0x1fu; minimum = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0fu; minimum = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07u; minimum = 0x10000; }
            else return false;

            if (length - i <= extra)
                return false;
            for (size_t k = 1; k <= extra; ++k)
            {
                if ((text[i + k] & 0xc0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (text[i + k] & 0x3fu);
            }
            if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;
            i += extra + 1;
        }
        return true;
    }

    /** The most bytes the value of the property `name` may hold. */
    size_t propertyLimit (const juce::String& name) noexcept
    {
        return name == "data" ? (size_t) maxSampleFileBytes : maxStatePropertyBytes;
    }

    /** Why a state with an oversized property is refused. */
    juce::String oversizedPropertyText (const juce::String& name)
    {
        const auto limit = propertyLimit (name);
        const auto limitText = limit >= ((size_t) 1 << 30) ? juce::String ((juce::int64) (limit >> 30)) + " GiB"
                                                            : juce::String ((juce::int64) (limit >> 20)) + " MiB";
        return (name == "data" ? "a sample image (\"data\")" : "the setting \"" + name.substring (0, 64) + "\"")
               + " holds more than " + limitText
               + (name == "data" ? ", the most a sample may hold" : ", the most a setting may hold");
    }

    //==============================================================================
    /** Reads JUCE's binary tree stream (the format `juce::ValueTree::writeToStream`
        writes) with every count and size checked against the bytes that remain. */
    class BoundedTreeReader
    {
    public:
        BoundedTreeReader (const void* data, size_t size)
            : position (static_cast<const std::uint8_t*> (data)), end (position + size) {}

        juce::ValueTree readRoot()
        {
            juce::ValueTree tree;
            if (! readTree (tree, 0))
                return {};
            return tree;
        }

        /** Why the stream was refused, when a value was too large; else empty. */
        juce::String refusal;

    private:
        // Markers of the stream's value records.
        enum Marker : std::uint8_t { intMarker = 1, trueMarker = 2, falseMarker = 3, doubleMarker = 4,
                                     stringMarker = 5, int64Marker = 6, arrayMarker = 7, binaryMarker = 8 };

        size_t remaining() const noexcept { return (size_t) (end - position); }

        bool readByte (std::uint8_t& out) noexcept
        {
            if (remaining() < 1)
                return false;
            out = *position++;
            return true;
        }

        template <typename Int>
        bool readLittleEndian (Int& out) noexcept
        {
            if (remaining() < sizeof (Int))
                return false;
            std::uint64_t bits = 0;
            for (size_t i = 0; i < sizeof (Int); ++i)
                bits |= (std::uint64_t) position[i] << (8 * i);
            position += sizeof (Int);
            out = (Int) bits;
            return true;
        }

        bool readCompressedInt (int& out) noexcept
        {
            std::uint8_t sizeByte = 0;
            if (! readByte (sizeByte))
                return false;
            const auto numBytes = (size_t) (sizeByte & 0x7f);
            if (numBytes > 4 || remaining() < numBytes)
                return false;
            std::uint32_t value = 0;
            for (size_t i = 0; i < numBytes; ++i)
                value |= (std::uint32_t) position[i] << (8 * i);
            position += numBytes;
            out = (sizeByte & 0x80) != 0 ? -(int) value : (int) value;
            return true;
        }

        /** A count of items that each take at least one byte cannot exceed the bytes left. */
        bool readCount (int& out) noexcept
        {
            return readCompressedInt (out) && out >= 0 && (size_t) out <= remaining();
        }

        /** A node's type or a property's name: a non-empty string, made an
            identifier once per distinct name. A state repeats a few hundred
            names for each of its thousands of nodes, and making an identifier
            looks its text up in JUCE's global string pool, under its lock. */
        bool readName (juce::Identifier& out)
        {
            const auto* terminator = static_cast<const std::uint8_t*> (std::memchr (position, 0, remaining()));
            if (terminator == nullptr || terminator == position)
                return false;
            const std::string_view bytes (reinterpret_cast<const char*> (position), (size_t) (terminator - position));
            if (const auto known = names.find (bytes); known != names.end())
                out = known->second;
            else if (isValidUtf8 (position, bytes.size()))
                out = names.emplace (bytes, juce::Identifier (stringFromBytes (position, bytes.size()))).first->second;
            else
                return false;
            position = terminator + 1;
            return true;
        }

        bool readVar (juce::var& out, int depth, size_t limit)
        {
            int numBytes = 0;
            if (! readCompressedInt (numBytes))
                return false;
            if (numBytes <= 0)
            {
                out = juce::var();
                return true;
            }
            if ((size_t) numBytes > remaining())
                return false;
            if ((size_t) numBytes > limit)
            {
                tooLarge = true;
                return false;
            }

            std::uint8_t marker = 0;
            readByte (marker);
            const auto payload = (size_t) numBytes - 1;

            switch (marker)
            {
                case intMarker:   { std::int32_t v; if (! readLittleEndian (v)) return false; out = (int) v; return true; }
                case int64Marker: { std::int64_t v; if (! readLittleEndian (v)) return false; out = (juce::int64) v; return true; }
                case doubleMarker:
                {
                    std::uint64_t bits;
                    if (! readLittleEndian (bits))
                        return false;
                    double v;
                    std::memcpy (&v, &bits, sizeof (v));
                    // No setting is ever infinite or not a number.
                    if (! std::isfinite (v))
                        return false;
                    out = v;
                    return true;
                }
                case trueMarker:  out = true;  return true;
                case falseMarker: out = false; return true;
                case stringMarker:
                {
                    if (! isValidUtf8 (position, payload))
                        return false;
                    out = stringFromBytes (position, payload);
                    position += payload;
                    return true;
                }
                case binaryMarker:
                    out = juce::MemoryBlock (position, payload);
                    position += payload;
                    return true;
                case arrayMarker:
                {
                    int count = 0;
                    if (depth >= maxStateDepth || ! readCount (count))
                        return false;
                    juce::Array<juce::var> items;
                    items.ensureStorageAllocated (count);
                    for (int i = 0; i < count; ++i)
                    {
                        juce::var item;
                        if (! readVar (item, depth + 1, limit))
                            return false;
                        items.add (std::move (item));
                    }
                    out = std::move (items);
                    return true;
                }
                default:
                    // Unknown kinds are skipped, as the writer's own reader does.
                    position += payload;
                    out = juce::var();
                    return true;
            }
        }

        bool readTree (juce::ValueTree& out, int depth)
        {
            juce::Identifier type;
            if (depth >= maxStateDepth || ! readName (type))
                return false;

            juce::ValueTree tree (type);
            int numProperties = 0;
            if (! readCount (numProperties))
                return false;

            for (int i = 0; i < numProperties; ++i)
            {
                juce::Identifier name;
                juce::var value;
                if (! readName (name))
                    return false;
                if (! readVar (value, depth, propertyLimit (name.toString())))
                {
                    if (tooLarge)
                        refusal = oversizedPropertyText (name.toString());
                    return false;
                }
                // A name repeated in a damaged stream: the later value wins.
                // Removing the earlier one first spares JUCE comparing the two,
                // which for two empty blobs hands null pointers to memcmp.
                tree.removeProperty (name, nullptr);
                tree.setProperty (name, std::move (value), nullptr);
            }

            int numChildren = 0;
            if (! readCount (numChildren))
                return false;

            for (int i = 0; i < numChildren; ++i)
            {
                juce::ValueTree child;
                if (! readTree (child, depth + 1))
                    return false;
                tree.appendChild (child, nullptr);
            }

            out = tree;
            return true;
        }

        const std::uint8_t* position;
        const std::uint8_t* const end;
        bool tooLarge = false;
        /** The names read so far, keyed by their bytes in the input. */
        std::unordered_map<std::string_view, juce::Identifier> names;
    };

    //==============================================================================
    /** Reads the XML form of a state: elements become nodes, attributes text
        properties; text, comments, CDATA and processing instructions are
        skipped. A reader of our own, strict and bounded, because state text
        comes from outside and general XML parsers can recurse or loop on
        hostile input. */
    class StateXmlReader
    {
    public:
        StateXmlReader (const char* data, size_t size) : position (data), end (data + size) {}

        /** Why the text was refused, when a value was too large; else empty. */
        juce::String refusal;

        juce::ValueTree readDocument()
        {
            if (! skipMisc() || ! startsWith ("<"))
                return {};
            juce::ValueTree root;
            if (! readElement (root, 0) || ! skipMisc() || position != end)
                return {};
            return root;
        }

    private:
        bool atEnd() const noexcept { return position >= end; }

        bool startsWith (const char* text) const noexcept
        {
            const auto length = std::strlen (text);
            return (size_t) (end - position) >= length && std::memcmp (position, text, length) == 0;
        }

        bool skipPast (const char* terminator) noexcept
        {
            const auto length = std::strlen (terminator);
            for (; (size_t) (end - position) >= length; ++position)
                if (std::memcmp (position, terminator, length) == 0)
                {
                    position += length;
                    return true;
                }
            return false;
        }

        void skipSpace() noexcept
        {
            while (! atEnd() && (*position == ' ' || *position == '\t' || *position == '\r' || *position == '\n'))
                ++position;
        }

        /** White space, comments and processing instructions. A document type
            declaration is refused: its entities can expand without limit. */
        bool skipMisc() noexcept
        {
            for (;;)
            {
                skipSpace();
                if (startsWith ("<?"))       { if (! skipPast ("?>")) return false; }
                else if (startsWith ("<!--")) { if (! skipPast ("-->")) return false; }
                else return ! startsWith ("<!");
            }
        }

        static bool isNameChar (char c) noexcept
        {
            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.'
                || (unsigned char) c >= 0x80;
        }

        bool readName (juce::String& name)
        {
            const auto* start = position;
            while (! atEnd() && isNameChar (*position))
                ++position;
            if (position == start)
                return false;
            name = stringFromBytes (start, (size_t) (position - start));
            return true;
        }

        bool readEntity (juce::String& out)
        {
            const auto* semicolon = static_cast<const char*> (std::memchr (position, ';', (size_t) std::min<std::ptrdiff_t> (end - position, 12)));
            if (semicolon == nullptr)
                return false;
            const auto entity = stringFromBytes (position + 1, (size_t) (semicolon - position - 1));
            position = semicolon + 1;

            if (entity == "amp")  { out << '&';  return true; }
            if (entity == "lt")   { out << '<';  return true; }
            if (entity == "gt")   { out << '>';  return true; }
            if (entity == "quot") { out << '"';  return true; }
            if (entity == "apos") { out << '\''; return true; }
            if (entity.startsWithChar ('#') && entity.length() > 1)
            {
                const auto hex = entity[1] == 'x' || entity[1] == 'X';
                const auto digits = entity.substring (hex ? 2 : 1);
                if (digits.isEmpty() || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
                    return false;
                const auto code = hex ? digits.getHexValue64() : digits.getLargeIntValue();
                if (code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                    return false;
                out << juce::String::charToString ((juce::juce_wchar) code);
                return true;
            }
            return false;
        }

        bool readAttributeValue (juce::String& value, size_t limit)
        {
            if (atEnd() || (*position != '"' && *position != '\''))
                return false;
            const auto quote = *position++;
            const auto* const valueStart = position;
            const auto* runStart = position;
            for (;;)
            {
                if (atEnd() || *position == '<')
                    return false;
                // The written text: what it stands for is never longer.
                if ((size_t) (position - valueStart) > limit)
                {
                    tooLarge = true;
                    return false;
                }
                if (*position == quote || *position == '&')
                {
                    value += stringFromBytes (runStart, (size_t) (position - runStart));
                    if (*position == quote)
                    {
                        ++position;
                        return true;
                    }
                    if (! readEntity (value))
                        return false;
                    runStart = position;
                    continue;
                }
                ++position;
            }
        }

        bool readElement (juce::ValueTree& out, int depth)
        {
            juce::String type;
            if (depth >= maxStateDepth || ! startsWith ("<") || (++position, ! readName (type)))
                return false;

            juce::ValueTree node (type);
            for (;;)
            {
                const auto* beforeSpace = position;
                skipSpace();
                if (startsWith ("/>"))
                {
                    position += 2;
                    out = node;
                    return true;
                }
                if (startsWith (">"))
                {
                    ++position;
                    break;
                }
                juce::String name, value;
                if (position == beforeSpace || ! readName (name))
                    return false;
                skipSpace();
                if (! startsWith ("="))
                    return false;
                ++position;
                skipSpace();
                if (! readAttributeValue (value, propertyLimit (name)))
                {
                    if (tooLarge)
                        refusal = oversizedPropertyText (name);
                    return false;
                }
                node.setProperty (name, value, nullptr);
            }

            // Content up to the matching end tag.
            for (;;)
            {
                if (atEnd())
                    return false;
                if (startsWith ("</"))
                {
                    position += 2;
                    juce::String closing;
                    if (! readName (closing) || closing != type)
                        return false;
                    skipSpace();
                    if (! startsWith (">"))
                        return false;
                    ++position;
                    out = node;
                    return true;
                }
                if (startsWith ("<!--"))          { if (! skipPast ("-->")) return false; }
                else if (startsWith ("<![CDATA[")) { if (! skipPast ("]]>")) return false; }
                else if (startsWith ("<?"))        { if (! skipPast ("?>")) return false; }
                else if (startsWith ("<!"))        { return false; }
                else if (startsWith ("<"))
                {
                    juce::ValueTree child;
                    if (! readElement (child, depth + 1))
                        return false;
                    node.appendChild (child, nullptr);
                }
                else
                {
                    ++position; // text content carries no settings
                }
            }
        }

        const char* position;
        const char* const end;
        bool tooLarge = false;
    };

    juce::ValueTree readXmlState (const void* data, size_t size, juce::String* refusal)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        if (std::memchr (bytes, 0, size) != nullptr || ! isValidUtf8 (bytes, size))
            return {};
        StateXmlReader reader (static_cast<const char*> (data), size);
        auto tree = reader.readDocument();
        if (refusal != nullptr)
            *refusal = reader.refusal;
        return tree;
    }

    //==============================================================================
    using NodePath = std::vector<std::pair<juce::Identifier, int>>;

    juce::ValueTree resolvePath (const juce::ValueTree& root, const NodePath& path, size_t length)
    {
        if (length == 0 || path.front().first != root.getType())
            return {};

        auto node = root;
        for (size_t step = 1; step < length && node.isValid(); ++step)
        {
            const auto& [type, ordinal] = path[step];
            juce::ValueTree found;
            for (int i = 0, seen = 0; i < node.getNumChildren(); ++i)
            {
                auto child = node.getChild (i);
                if (child.hasType (type) && seen++ == ordinal)
                {
                    found = child;
                    break;
                }
            }
            node = found;
        }
        return node;
    }

    template <typename Visitor>
    void walkPreOrder (const juce::ValueTree& root, Visitor&& visit)
    {
        std::vector<juce::ValueTree> stack { root };
        while (! stack.empty())
        {
            auto node = stack.back();
            stack.pop_back();
            for (int i = node.getNumChildren(); --i >= 0;)
                stack.push_back (node.getChild (i));
            visit (node);
        }
    }
} // namespace

//==============================================================================
bool isXmlText (const void* data, int size) noexcept
{
    return data != nullptr && size >= 5 && std::memcmp (data, "<?xml", 5) == 0;
}

juce::ValueTree readStateTree (const void* data, size_t size, juce::String* refusal)
{
    if (refusal != nullptr)
        refusal->clear();
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};
    if (isXmlText (data, (int) size))
        return readXmlState (data, size, refusal);

    BoundedTreeReader reader (data, size);
    auto tree = reader.readRoot();
    if (refusal != nullptr)
        *refusal = reader.refusal;
    return tree;
}

namespace
{
    enum class Unmatched { copied, moved };

    void layTreeOver (juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undoManager, Unmatched unmatched)
    {
        if (! target.isValid() || ! source.isValid() || target.getType() != source.getType())
            return;

        // Depth-first, each node before its children. Each source node is
        // matched among the children of its own parent's match only, so that
        // the merge costs the same for every node however many siblings it
        // has (a layer list holds thousands).
        struct Step
        {
            juce::ValueTree from, into, parent; ///< `into` is invalid when `from` has no match under `parent`
        };
        std::vector<Step> stack { { source, target, {} } };
        std::map<juce::Identifier, std::vector<juce::ValueTree>> targetChildrenByType;
        std::map<juce::Identifier, size_t> ordinals;
        std::vector<Step> children;

        while (! stack.empty())
        {
            auto [from, into, parent] = std::move (stack.back());
            stack.pop_back();

            if (! into.isValid())
            {
                parent.appendChild (unmatched == Unmatched::moved ? from : from.createCopy(), undoManager);
                continue;
            }

            for (int i = 0; i < from.getNumProperties(); ++i)
            {
                const auto name = from.getPropertyName (i);
                into.setProperty (name, from[name], undoManager);
            }

            // The k-th source child of a type meets the k-th target child of that type.
            targetChildrenByType.clear();
            for (const auto& child : into)
                targetChildrenByType[child.getType()].push_back (child);

            ordinals.clear();
            children.clear();
            for (const auto& child : from)
            {
                const auto& candidates = targetChildrenByType[child.getType()];
                const auto ordinal = ordinals[child.getType()]++;
                children.push_back ({ child, ordinal < candidates.size() ? candidates[ordinal] : juce::ValueTree(), into });
            }
            // A node moves only without a parent; matched ones are walked through their handles.
            if (unmatched == Unmatched::moved)
                from.removeAllChildren (nullptr);
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack.push_back (std::move (*it));
        }
    }
} // namespace

void mergeTreeInto (juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undoManager)
{
    layTreeOver (target, source, undoManager, Unmatched::copied);
}

void moveTreeInto (juce::ValueTree& target, juce::ValueTree source, juce::UndoManager* undoManager)
{
    layTreeOver (target, source, undoManager, Unmatched::moved);
}

namespace
{
// JUCE's own text-to-number conversion accumulates digits and exponents in an
// int, which overflows (undefined behaviour) on long runs of digits in outside
// input; from_chars is bounded and ignores the locale. Like JUCE's, it reads
// the leading number and gives 0 where there is none; a value beyond the
// type's range becomes its nearest end (0 for a vanishing exponent).
template <typename Number>
Number parseLeadingNumber (const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    std::string_view digits (utf8);
    if (digits.starts_with ('+'))
        digits.remove_prefix (1);

    Number value {};
    const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
    {
        if constexpr (std::is_floating_point_v<Number>)
            if (digits.find ("e-") != std::string_view::npos)
                return Number {};
        return digits.starts_with ('-') ? std::numeric_limits<Number>::lowest() : std::numeric_limits<Number>::max();
    }
    return error == std::errc() ? value : Number {};
}
} // namespace

void convertNumericStrings (juce::ValueTree& tree)
{
    walkPreOrder (tree, [] (juce::ValueTree node)
    {
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            const auto value = node[name];
            const auto text = value.toString();

            if (text.isEmpty() || text.length() > 63 || ! text.containsOnly ("0123456789,. +-e"))
                continue;

            if (text.containsAnyOf (".,e"))
                node.setProperty (name, parseLeadingNumber<double> (text), nullptr);
            else
                node.setProperty (name, parseLeadingNumber<int> (text), nullptr);
        }
    });
}

namespace
{
    /** The path of (type, ordinal among siblings of that type) from the root down to `node`. */
    NodePath pathFromRoot (juce::ValueTree node)
    {
        NodePath path;
        for (auto parent = node.getParent(); node.isValid(); node = parent, parent = node.getParent())
        {
            int ordinal = 0;
            for (int i = 0; parent.isValid() && i < parent.indexOf (node); ++i)
                ordinal += parent.getChild (i).hasType (node.getType()) ? 1 : 0;
            path.emplace_back (node.getType(), ordinal);
        }
        std::reverse (path.begin(), path.end());
        return path;
    }

    /** True for a text that is a number written out: an optional sign, then
        "nan", "inf" or "infinity" in any case, or digits with an optional
        point and exponent. Blanks around it are allowed. */
    bool isWrittenNumber (const juce::String& text)
    {
        // A number is short; a long text is not looked through.
        if (text.getNumBytesAsUTF8() > 64)
            return false;
        auto t = text.trim();
        if (t.startsWithChar ('-') || t.startsWithChar ('+'))
            t = t.substring (1);
        if (t.equalsIgnoreCase ("nan") || t.equalsIgnoreCase ("inf") || t.equalsIgnoreCase ("infinity"))
            return true;
        return t.containsAnyOf ("0123456789") && t.containsOnly ("0123456789.eE+-");
    }

    bool isFiniteAsFloat (double value) noexcept
    {
        return std::isfinite (value) && std::abs (value) <= (double) FLT_MAX;
    }

    void limitToRange (juce::ValueTree node, const juce::Identifier& property, const ParameterRange& range)
    {
        if (! node.hasProperty (property))
            return;

        // Read as every reader of the tree reads it: a text through JUCE's
        // conversion, which takes "nan" and "inf" for numbers.
        const auto value = static_cast<double> (node[property]);
        if (! isFiniteAsFloat (value))
        {
            node.removeProperty (property, nullptr);
            return;
        }

        if (const auto limited = range.getBounds().limit (value); limited != value)
            node.setProperty (property, limited, nullptr);
    }
} // namespace

void sanitiseLoadedTree (juce::ValueTree& loaded, const juce::ValueTree& liveRoot, const std::vector<RangedProperty>& ranged)
{
    if (! loaded.isValid())
        return;

    for (const auto& [node, property, range] : ranged)
    {
        if (range == nullptr || ! node.isValid() || (node != liveRoot && ! node.isAChildOf (liveRoot)))
            continue;
        const auto path = pathFromRoot (node);
        limitToRange (resolvePath (loaded, path, path.size()), property, *range);
    }

    walkPreOrder (loaded, [] (juce::ValueTree node)
    {
        for (int i = node.getNumProperties(); --i >= 0;)
        {
            const auto name = node.getPropertyName (i);
            const auto& value = node[name];
            const auto isNumber = value.isDouble() || (value.isString() && isWrittenNumber (value.toString()));
            if (isNumber && ! isFiniteAsFloat (static_cast<double> (value)))
                node.removeProperty (name, nullptr);
        }
    });
}
} // namespace murl
