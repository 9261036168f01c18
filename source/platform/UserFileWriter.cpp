#include "platform/UserFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murl
{
namespace
{
// The test seam's limit; negative while no failure is asked for.
std::atomic<juce::int64> writeFailureAfterBytes { -1 };
std::atomic<int> writeFailureError { 0 };

constexpr const char* unfinishedSaveSuffix = ".saving";

/** A file's name cut to at most `maxBytes` of UTF-8 without splitting a character. */
juce::String nameWithinBytes (const juce::String& name, size_t maxBytes)
{
    auto cut = name;
    while (cut.getNumBytesAsUTF8() > maxBytes)
        cut = cut.dropLastCharacters (1);
    return cut;
}

/** Hidden, and ending in a suffix no listing of the product asks for, so
    that a file a crash leaves behind never shows as a preset, a scheme or a
    sample. The target's name stays in it (shortened to keep the whole name
    within the 255 bytes file systems take) so a later save of the same
    target finds its own leftovers. */
juce::String unfinishedSavePrefix (const juce::File& target)
{
    return "." + nameWithinBytes (target.getFileName(), 200) + ".";
}

juce::File newTemporaryFileFor (const juce::File& target)
{
    const auto stamp = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return target.getSiblingFile (unfinishedSavePrefix (target) + stamp + unfinishedSaveSuffix);
}

/** Leftovers of earlier saves of `target` that a crash cut short. Only those
    an hour old go: a younger one may be another process's save in progress. */
void removeOldLeftovers (const juce::File& target)
{
    const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);
    const auto pattern = unfinishedSavePrefix (target) + "*" + unfinishedSaveSuffix;
    for (const auto& leftover : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern))
        if (leftover.getLastModificationTime() < anHourAgo)
            leftover.deleteFile();
}

juce::String reasonForError (int error)
{
    switch (error)
    {
        case ENOSPC: return "the disk is full";
#ifdef EDQUOT
        case EDQUOT: return "the disk quota is used up";
#endif
        case EFBIG:  return "the file is larger than the disk or the system allows";
        case EROFS:  return "the disk is read-only";
        case EACCES:
        case EPERM:  return "there is no permission to write there";
        case ENOENT:
        case ENOTDIR: return "the folder does not exist";
        case EISDIR: return "a folder of that name is in the way";
        case ENAMETOOLONG: return "the name is too long";
        case EIO:    return "the disk reported an input/output error";
        default:     return juce::String (std::strerror (error)).toLowerCase();
    }
}

/** A stream into an open file that remembers the first failure: a write the
    file system takes only in part counts as failed (JUCE's file stream lets a
    short write pass), and every write after a failure fails too. Buffered, so
    that a WAV writer's small writes do not each reach the disk. */
class CheckedFileStream final : public juce::OutputStream
{
public:
    explicit CheckedFileStream (int fileDescriptor) : fd (fileDescriptor) {}

    bool write (const void* data, size_t numBytes) override
    {
        if (error != 0)
            return false;

        if (used + numBytes > bufferSize && ! flushBuffer())
            return false;

        if (numBytes >= bufferSize)
        {
            if (! writeAll (static_cast<const char*> (data), numBytes, position))
                return false;
        }
        else
        {
            std::memcpy (buffer + used, data, numBytes);
            used += numBytes;
        }

        position += (juce::int64) numBytes;
        furthest = juce::jmax (furthest, position);
        return true;
    }

    juce::int64 getPosition() override  { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (error != 0 || newPosition < 0 || ! flushBuffer())
            return false;
        position = newPosition;
        return true;
    }

    void flush() override  { flushBuffer(); }

    /** Writes what is buffered and waits until the disk holds it all; the
        errno of the first failure, or 0. */
    int finish()
    {
        if (flushBuffer() && ::fsync (fd) != 0)
            error = errno;

        struct stat info {};
        if (error == 0 && (::fstat (fd, &info) != 0 || (juce::int64) info.st_size != furthest))
            error = EIO;
        return error;
    }

private:
    bool flushBuffer()
    {
        if (error != 0)
            return false;
        const auto start = position - (juce::int64) used;
        const auto ok = writeAll (buffer, used, start);
        used = 0;
        return ok;
    }

    /** Writes the bytes at `offset`, retrying interrupted and partial writes
        until the file system refuses one. */
    bool writeAll (const char* data, size_t numBytes, juce::int64 offset)
    {
        const auto failAfter = writeFailureAfterBytes.load (std::memory_order_relaxed);
        while (numBytes > 0)
        {
            auto chunk = numBytes;
            if (failAfter >= 0)
            {
                if (offset >= failAfter)
                {
                    error = writeFailureError.load (std::memory_order_relaxed);
                    return false;
                }
                chunk = (size_t) juce::jmin ((juce::int64) chunk, failAfter - offset);
            }

            const auto written = ::pwrite (fd, data, chunk, (off_t) offset);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                error = written < 0 ? errno : EIO;
                return false;
            }
            data += written;
            numBytes -= (size_t) written;
            offset += written;
        }
        return true;
    }

    static constexpr size_t bufferSize = 64 * 1024;

    int fd;
    char buffer[bufferSize];
    size_t used = 0;
    juce::int64 position = 0, furthest = 0;
    int error = 0;
};

/** Makes the folder's new entry last through a power cut; a folder that
    cannot be synced leaves the file written all the same. */
void syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

UserFileWrite writeUserFile (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& writeContent)
{
    const auto failed = [] (const juce::String& reason) { return UserFileWrite { false, reason }; };

    if (target == juce::File())
        return failed ("the path is not an absolute path");
    if (target.isDirectory())
        return failed (reasonForError (EISDIR));

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return failed (reasonForError (ENOENT));

    removeOldLeftovers (target);

    // A file the user made private stays private.
    struct stat existing {};
    const auto mode = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode)
                          ? (mode_t) (existing.st_mode & 07777) : (mode_t) 0666;

    // A name taken already (a process forked with the same random state)
    // is passed over.
    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporary = newTemporaryFileFor (target);
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failed (reasonForError (errno));
    if (existing.st_mode != 0)
        ::fchmod (fd, mode);

    juce::String reason;
    {
        // Large enough to live on the heap: the stream holds its buffer.
        auto stream = std::make_unique<CheckedFileStream> (fd);
        const auto content = writeContent (*stream);
        if (const auto error = stream->finish(); error != 0)
            reason = reasonForError (error);
        else if (content.failed())
            reason = content.getErrorMessage();
    }

    if (::close (fd) != 0 && reason.isEmpty())
        reason = reasonForError (errno);

    if (reason.isEmpty() && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        reason = reasonForError (errno);

    if (reason.isNotEmpty())
    {
        temporary.deleteFile();
        return failed (reason);
    }

    syncFolder (folder);
    return { true, {} };
}

UserFileWrite writeUserFile (const juce::File& target, const void* data, size_t numBytes)
{
    return writeUserFile (target, [data, numBytes] (juce::OutputStream& stream)
                          {
                              // A failed write is caught by the stream itself.
                              if (numBytes > 0)
                                  stream.write (data, numBytes);
                              return juce::Result::ok();
                          });
}

UserFileWrite writeUserFile (const juce::File& target, const juce::MemoryBlock& data)
{
    return writeUserFile (target, data.getData(), data.getSize());
}

UserFileWrite writeUserFile (const juce::File& target, const juce::String& text)
{
    return writeUserFile (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool isUnfinishedSave (const juce::File& file)
{
    const auto name = file.getFileName();
    return name.startsWithChar ('.') && name.endsWith (unfinishedSaveSuffix);
}

juce::String describeFailedSave (const juce::String& what, const juce::File& target, const UserFileWrite& result)
{
    const auto kept = target.existsAsFile() ? "The file that was there is kept as it was."
                                            : "Nothing was written.";
    const auto reason = result.reason.isEmpty() ? juce::String ("the save did not run") : result.reason;
    return what + " could not be saved to\n" + target.getFullPathName() + "\n\n"
           + reason.substring (0, 1).toUpperCase() + reason.substring (1) + ". " + kept;
}

ScopedUserFileWriteFailure::ScopedUserFileWriteFailure (juce::int64 bytesBeforeFailure, int errorNumber)
{
    writeFailureError.store (errorNumber, std::memory_order_relaxed);
    writeFailureAfterBytes.store (bytesBeforeFailure, std::memory_order_relaxed);
}

ScopedUserFileWriteFailure::~ScopedUserFileWriteFailure()
{
    writeFailureAfterBytes.store (-1, std::memory_order_relaxed);
}
} // namespace murl
