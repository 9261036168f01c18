#include "StateStream.h"

#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace murl
{
namespace
{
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

        bool readString (juce::String& out)
        {
            const auto* terminator = static_cast<const std::uint8_t*> (std::memchr (position, 0, remaining()));
            if (terminator == nullptr)
                return false;
            out = juce::String::fromUTF8 (reinterpret_cast<const char*> (position), (int) (terminator - position));
            position = terminator + 1;
            return true;
        }

        bool readVar (juce::var& out, int depth)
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
                    out = v;
                    return true;
                }
                case trueMarker:  out = true;  return true;
                case falseMarker: out = false; return true;
                case stringMarker:
                {
                    const auto* text = reinterpret_cast<const char*> (position);
                    out = juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + payload));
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
                        if (! readVar (item, depth + 1))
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
            juce::String type;
            if (depth >= maxStateDepth || ! readString (type) || type.isEmpty())
                return false;

            juce::ValueTree tree (type);
            int numProperties = 0;
            if (! readCount (numProperties))
                return false;

            for (int i = 0; i < numProperties; ++i)
            {
                juce::String name;
                juce::var value;
                if (! readString (name) || name.isEmpty() || ! readVar (value, depth))
                    return false;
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
    };

    //==============================================================================
    /** Finds how deeply the elements of an XML text nest, without building
        anything; gives up (returns a depth above the limit) past `limit`. */
    int xmlNestingDepth (const juce::String& text, int limit)
    {
        auto p = text.getCharPointer();
        int depth = 0;

        const auto skipPast = [&p] (const char* terminator)
        {
            const auto found = p.indexOf (juce::CharPointer_UTF8 (terminator));
            if (found < 0)
                return false;
            p += found + (int) std::strlen (terminator);
            return true;
        };

        while (! p.isEmpty())
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII ("<!--"), 4) == 0)
            {
                if (! skipPast ("-->")) break;
            }
            else if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
            {
                if (! skipPast ("]]>")) break;
            }
            else if (p[1] == '?')
            {
                if (! skipPast ("?>")) break;
            }
            else if (p[1] == '/')
            {
                --depth;
                if (! skipPast (">")) break;
            }
            else
            {
                // A start tag: find its end outside quoted attribute values.
                juce::juce_wchar quote = 0, previous = 0;
                for (++p; ! p.isEmpty(); ++p)
                {
                    const auto c = *p;
                    if (quote != 0) { if (c == quote) quote = 0; }
                    else if (c == '"' || c == '\'') quote = c;
                    else if (c == '>') break;
                    previous = c;
                }
                if (previous != '/' && ++depth > limit)
                    return depth;
            }
        }
        return depth;
    }

    juce::ValueTree readXmlState (const void* data, size_t size)
    {
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);

        // Entities declared in a document type can refer to each other without
        // end; a saved state never has one.
        if (text.containsIgnoreCase ("<!DOCTYPE") || xmlNestingDepth (text, maxStateDepth) > maxStateDepth)
            return {};

        if (auto xml = juce::parseXML (text))
            return juce::ValueTree::fromXml (*xml);
        return {};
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

juce::ValueTree readStateTree (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};
    if (isXmlText (data, (int) size))
        return readXmlState (data, size);
    return BoundedTreeReader (data, size).readRoot();
}

void mergeTreeInto (juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undoManager)
{
    if (! target.isValid() || ! source.isValid())
        return;

    // Depth-first, each node before its children, carrying the node's path
    // from the source root: (type, ordinal among earlier siblings of that type).
    std::vector<std::pair<juce::ValueTree, NodePath>> stack { { source, { { source.getType(), 0 } } } };
    while (! stack.empty())
    {
        auto [node, path] = std::move (stack.back());
        stack.pop_back();

        std::map<juce::Identifier, int> ordinals;
        std::vector<std::pair<juce::ValueTree, NodePath>> children;
        for (int i = 0; i < node.getNumChildren(); ++i)
        {
            auto child = node.getChild (i);
            auto childPath = path;
            childPath.emplace_back (child.getType(), ordinals[child.getType()]++);
            children.emplace_back (child, std::move (childPath));
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back (std::move (*it));

        if (auto match = resolvePath (target, path, path.size()); match.isValid())
        {
            for (int i = 0; i < node.getNumProperties(); ++i)
            {
                const auto name = node.getPropertyName (i);
                match.setProperty (name, node[name], undoManager);
            }
        }
        else if (auto parent = resolvePath (target, path, path.size() - 1); parent.isValid())
        {
            juce::ValueTree created (node.getType());
            created.copyPropertiesFrom (node, nullptr);
            parent.appendChild (created, undoManager);
        }
    }
}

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
                node.setProperty (name, (double) value, nullptr);
            else
                node.setProperty (name, (int) value, nullptr);
        }
    });
}
} // namespace murl
