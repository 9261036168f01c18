#include "platform/UntrustedFiles.h"

#include <filesystem>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace murl
{
juce::File fileFromStoredPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool isRegularFile (const juce::File& file)
{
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
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::int64) info.st_size <= maxBytes;

    if (ok)
    {
        data.setSize ((size_t) info.st_size);
        juce::int64 done = 0;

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
        ok = in.openedOk() && in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1) <= (size_t) maxBytes;
    }
#endif

    if (! ok)
        data.reset();
    return ok;
}
} // namespace murl
