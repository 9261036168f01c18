#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** What processes that share a file need: a lock that lets one of them at a
    time read, change and write it, and a way to tell that another replaced
    it since it was last read. Any thread; never the audio thread. */
namespace murl
{
/** An exclusive lock on a lock file, held from construction to destruction.

    It is an flock() lock, which belongs to the open file: it ends with its
    holder even when that process crashes, and two objects of one process
    exclude each other as two processes do (a POSIX record lock, as JUCE's
    InterProcessLock and Boost's file_lock take, would let two objects of one
    process both hold it). The lock file is made when missing and never
    removed: a holder and a newcomer could otherwise lock two different files
    of one name. Its content is never read or written.

    Waits at most `timeoutMs` for another holder, so a process that hangs
    while holding the lock cannot hang the others. */
class InterProcessFileLock
{
public:
    InterProcessFileLock (const juce::File& lockFile, int timeoutMs);
    ~InterProcessFileLock();

    bool isHeld() const noexcept                        { return fileDescriptor >= 0; }

    /** Why the lock was not taken, in a few words a user understands; empty when it was. */
    const juce::String& getFailureReason() const noexcept   { return failureReason; }

    JUCE_DECLARE_NON_COPYABLE (InterProcessFileLock)

private:
    int fileDescriptor = -1;
    juce::String failureReason;
};

/** What tells one version of a file from the next. A save that renames a new
    file over the old one gives it a new inode; the change time in
    nanoseconds and the size tell writes in place apart. A missing file has a
    version of its own. */
struct FileVersion
{
    dev_t device = 0;
    ino_t inode = 0;
    juce::int64 size = -1;
    juce::int64 changeTimeNs = 0;

    static FileVersion of (const juce::File& file);

    bool operator== (const FileVersion&) const = default;
};
} // namespace murl
