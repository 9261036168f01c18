/*
 * Limits what a file from outside can make the program do: stored paths must be absolute, bytes
 * come only from regular files within a size limit, and XML is scanned for nesting depth before
 * JUCE parses it. Each function reports refusal through its return value, as an empty file, false
 * or a null pointer. The reader and the XML check share no state, so a caller passes the bytes on
 * as text itself.
 */
#include "platform/UntrustedFiles.h"

#include <cstring>
#include <filesystem>
#include <string_view>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace murl
{
juce::File fileFromStoredPath (const juce::String& path)
{
    // A relative path gives the empty File, which isRegularFile() and readUntrustedFile() both
    // refuse.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool isRegularFile (const juce::File& file)
{
    // With an error code, a failed query returns false instead of throwing.
    std::error_code error;
    return file != juce::File() && std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
}

bool readUntrustedFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    data.reset();
    if (file == juce::File() || maxBytes < 0)
        return false;

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // Non-blocking open: opening a FIFO without a writer would otherwise wait.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info {};
    // Queried on the open descriptor, not the path, so the file checked is the file read even if
    // its name is replaced meanwhile.
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::int64) info.st_size <= maxBytes;

    if (ok)
    {
        data.setSize ((size_t) info.st_size);
        juce::int64 done = 0;

        // read() may deliver fewer bytes than asked, so it continues from `done`; 0 means that the
        // file ended before its reported size.
        while (ok && done < (juce::int64) info.st_size)
        {
            const auto got = ::read (fd, static_cast<char*> (data.getData()) + done, (size_t) (info.st_size - done));
            if (got <= 0)
                ok = false;
            else
                done += got;
        }

        // A file that changed length while it was read is refused, not cut.
        char extra;
        if (ok && ::read (fd, &extra, 1) != 0)
            ok = false;
    }

    ::close (fd);
#else
    bool ok = file.existsAsFile() && file.getSize() <= maxBytes;
    if (ok)
    {
        juce::FileInputStream in (file);
        // Asks for one byte beyond the limit to reveal growth after the size check: with maxBytes
        // 100, a result of 101 is refused.
        ok = in.openedOk() && in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1) <= (size_t) maxBytes;
    }
#endif

    // Drops a partial read, so that on failure the caller finds an empty block.
    if (! ok)
        data.reset();
    return ok;
}

namespace
{
    bool isXmlSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool isXmlNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == ':' || c == '.' || c == '-';
    }

    /** True when the text's elements nest no deeper than `maxDepth`. Where the
        scan could part from JUCE's parser (which ends an element early at a
        character it does not expect, and then reads what follows as content),
        the text is refused, so the depth it counts is never below the parser's. */
    bool xmlNestsWithin (const char* p, const char* const end, int maxDepth) noexcept
    {
        const auto startsWith = [&] (const char* at, std::string_view what)
        {
            // The length is compared first, so memcmp() never reads beyond `end`.
            return (size_t) (end - at) >= what.size() && std::memcmp (at, what.data(), what.size()) == 0;
        };
        const auto skipPast = [&] (const char* from, std::string_view what) -> const char*
        {
            for (auto* at = from; at < end; ++at)
                if (startsWith (at, what))
                    return at + what.size();
            return nullptr;
        };

        // Counts the elements open at `p`; comments, processing instructions and CDATA sections
        // are skipped whole, so tags inside them do not count.
        int depth = 0;

        while (p < end)
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (startsWith (p, "<!--"))
                p = skipPast (p + 4, "-->");
            else if (startsWith (p, "<?"))
                p = skipPast (p + 2, "?>");
            else if (startsWith (p, "<![CDATA["))
                p = skipPast (p + 9, "]]>");
            else if (startsWith (p, "<!"))
                return false; // a document type declaration, or nothing the parser reads
            else if (startsWith (p, "</"))
            {
                p = skipPast (p + 2, ">");
                // A closing tag with nothing open takes 0 to -1 and is refused. If its ">" is
                // missing, `p` is null here and the check after the branches refuses the text.
                if (--depth < 0)
                    return false;
            }
            else
            {
                // With maxDepth 2, "<a><b><c/>" is refused at c, because an element counts before
                // the scan knows that it closes itself.
                if (++depth > maxDepth)
                    return false;

                // The tag: a name, then name="value" pairs, then ">" or "/>".
                ++p;
                if (p == end || ! isXmlNameChar (*p))
                    return false;
                while (p < end && isXmlNameChar (*p))
                    ++p;

                for (;;)
                {
                    // Remembered because an attribute needs space before it, while the tag's end
                    // does not: <a x="1"y="2"> is refused, <a x="1"/> passes.
                    const bool spaced = p < end && isXmlSpace (*p);
                    while (p < end && isXmlSpace (*p))
                        ++p;
                    if (p == end)
                        return false;
                    if (*p == '>')
                    {
                        ++p;
                        break;
                    }
                    if (startsWith (p, "/>"))
                    {
                        p += 2;
                        --depth;
                        break;
                    }
                    if (! spaced || ! isXmlNameChar (*p))
                        return false;
                    while (p < end && isXmlNameChar (*p))
                        ++p;
                    while (p < end && isXmlSpace (*p))
                        ++p;
                    if (p == end || *p++ != '=')
                        return false;
                    while (p < end && isXmlSpace (*p))
                        ++p;
                    if (p == end || (*p != '"' && *p != '\''))
                        return false;
                    const auto quote = *p++;
                    // Skips to the matching quote, so a ">" or "<" within a value neither ends the
                    // tag nor opens an element.
                    while (p < end && *p != quote)
                        ++p;
                    if (p++ == end)
                        return false;
                }
            }

            if (p == nullptr)
                return false;
        }

        // Elements still open are accepted here, since only depth matters to this scan; the parser
        // judges the rest.
        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    // The scan must come first: JUCE's parser recurses for each nested element, so very deep text
    // could exhaust the stack.
    if (! xmlNestsWithin (utf8, utf8 + text.getNumBytesAsUTF8(), maxXmlFileDepth))
        return {};
    return juce::parseXML (text);
}
} // namespace murl
